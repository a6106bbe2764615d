// vund_ops.cpp - the request sequences against the three services.
//
// Every request goes through vund_http; every answer that becomes rows is
// kept as a document (rs.doc, lkdoc), every other answer is read, used and
// released at once. Memory exhaustion anywhere is ERR_OOM "out of memory"
// and leaves the context in a state its release functions accept.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vund_internal.h"

static constexpr int k_max_profiles = VUND_MAX_PROFILES;
static constexpr int k_max_lookup_rows = VUND_MAX_LOOKUP_ROWS;
static constexpr long long k_max_libid = 2147483646;

static constexpr const char k_not_armed[] =
    "library writes are not armed (vund_arm_library_writes)";

static int oom(vund_ctx *c) { return vund_fail(c, ERR_OOM, "out of memory"); }

// Reads an answer body (copied, never modified). *nomem tells a document
// that could not be built for memory apart from one that is not JSON.
static yyjson_doc *read_json(const char *body, bool *nomem) {
  *nomem = false;
  if (!body) return nullptr;
  yyjson_read_err e{};
  yyjson_doc *d =
      yyjson_read_opts(const_cast<char *>(body), strlen(body), 0, nullptr, &e);
  if (!d && e.code == YYJSON_READ_ERROR_MEMORY_ALLOCATION) *nomem = true;
  return d;
}

// GETs path and reads the answer, which must be a JSON array: "%s %s: not a
// JSON array" with the service and request names otherwise. The document
// goes to *doc, which the caller releases in every case.
static int get_array(vund_ctx *c, int svc, const char *path, const char *q,
                     const char *what, yyjson_doc **doc, yyjson_val **arr) {
  *doc = nullptr;
  *arr = nullptr;
  vund_heap<char> body;
  int rc = vund_http(c, svc, 0, path, q, nullptr, what, &body.p);
  if (rc != OK) return rc;
  bool nomem = false;
  *doc = read_json(body.p, &nomem);
  body.reset();
  if (nomem) return oom(c);
  yyjson_val *root = yyjson_doc_get_root(*doc);
  if (!yyjson_is_arr(root))
    return vund_fail(c, ERR_JSON, "%s %s: not a JSON array", vund_svc_name(svc),
                     what);
  *arr = root;
  return OK;
}

// Appends "name=" and the percent-encoded value to q; false when memory ran
// out.
static bool enc_query(vund_buf *q, const char *name, const char *value) {
  vund_heap<char> enc(vund_enc(value));
  if (!enc.p) return false;
  vund_buf_printf(q, "%s=%s", name, enc.p);
  return !q->bad;
}

// Integer member k of o; 0 when absent, not convertible or beyond int (never
// cut to 32 bits: 4294967899 must not read as 603).
static int int_member(yyjson_val *o, const char *k) {
  long long v = 0;
  if (!vund_val_int(vund_obj_iget(o, k), &v)) return 0;
  return v >= INT_MIN && v <= INT_MAX ? static_cast<int>(v) : 0;
}

// An id member of a lookup row: 1 .. INT_MAX, else 0 (absent).
static int row_id_member(yyjson_val *o, const char *k) {
  int v = int_member(o, k);
  return v >= 1 ? v : 0;
}

// Integer member k of o when it converts to 1 .. 2147483646, else 0.
static int id_member(yyjson_val *o, const char *k) {
  long long v = 0;
  if (!vund_val_int(vund_obj_iget(o, k), &v)) return 0;
  return v >= 1 && v <= k_max_libid ? static_cast<int>(v) : 0;
}

// ---- Connection tests, root folder, quality profiles ------------------------

// Trailing backslashes first, then trailing slashes: "D:\x\/" keeps its
// backslash, "/" becomes "".
static size_t trimmed_len(const char *p) {
  size_t n = strlen(p);
  while (n > 0 && p[n - 1] == '\\') n--;
  while (n > 0 && p[n - 1] == '/') n--;
  return n;
}

static void trim_root(char *p) { p[trimmed_len(p)] = '\0'; }

static void log_no_root(vund_ctx *c, const vund_service &sd) {
  vund_logf(c, step_key(sd, "NoRootfolder").k, "rootfolder is not set for %s",
            sd.word);
}

static int fetch_root(vund_ctx *c, int svc) {
  const vund_service &sd = vund_arr_service(svc);
  free(c->root);
  c->root = nullptr;
  vund_logf(c, step_key(sd, "Get_Rootfolder").k, "Get first %s Rootfolder",
            sd.name);

  yyjson_doc *d;
  yyjson_val *arr;
  int rc = get_array(c, sd.svc, "/api/v3/rootfolder", nullptr, "rootfolder", &d,
                     &arr);
  vund_doc_guard doc(d);
  if (rc != OK) return rc;

  // Only the first entry counts, even when its path is empty.
  yyjson_val *first = yyjson_arr_get_first(arr);
  c->root = vund_val_str(vund_obj_iget(first, "path"), nullptr);
  if (!c->root) return oom(c);
  trim_root(c->root);
  if (*c->root)
    vund_logf(c, step_key(sd, "Rootfolder").k, "rootfolder: %s", c->root);
  else
    log_no_root(c, sd);
  return OK;
}

static int fetch_profiles(vund_ctx *c, int svc) {
  const vund_service &sd = vund_arr_service(svc);
  char *keep = c->root;  // only the profile list is replaced
  c->root = nullptr;
  vund_qp_free(c);
  c->root = keep;
  vund_logf(c, step_key(sd, "Get_QualityProfile").k,
            "Getting quality profiles...");

  yyjson_doc *d;
  yyjson_val *arr;
  int rc = get_array(c, sd.svc, "/api/v3/qualityprofile", nullptr,
                     "qualityprofile", &d, &arr);
  vund_doc_guard doc(d);
  if (rc != OK) return rc;

  size_t len = yyjson_arr_size(arr);
  size_t slots = len > static_cast<size_t>(k_max_profiles)
                     ? static_cast<size_t>(k_max_profiles)
                     : len;
  if (slots < 1) slots = 1;
  vund_heap<int> ids(static_cast<int *>(malloc(slots * sizeof(int))));
  vund_heap<char *> names(static_cast<char **>(malloc(slots * sizeof(char *))));
  if (!ids.p || !names.p) return oom(c);
  c->qp_id = ids.release();
  c->qp_name = names.release();

  vund_buf joined{};
  vund_buf_guard joined_guard(&joined);
  int taken = 0;
  size_t i, max;
  yyjson_val *el;
  yyjson_arr_foreach(arr, i, max, el) {
    if (taken >= k_max_profiles) break;
    if (!yyjson_is_obj(el)) continue;
    long long id = 0;
    if (!vund_val_int(vund_obj_iget(el, "id"), &id)) continue;
    if (id < INT_MIN || id > INT_MAX) continue;  // not an id we could send
    char *pname = vund_val_str(vund_obj_iget(el, "name"), nullptr);
    if (!pname) {
      c->nqp = taken;
      return oom(c);
    }
    c->qp_id[taken] = static_cast<int>(id);
    c->qp_name[taken] = pname;
    taken++;
    if (taken > 1) vund_buf_puts(&joined, ", ");
    vund_buf_puts(&joined, pname);
  }
  c->nqp = taken;
  if (joined.bad) return oom(c);
  if (taken > 0)
    vund_logf(c, step_key(sd, "QualityProfile").k, "profile: %s",
              joined.p ? joined.p : "");
  else
    vund_logf(c, step_key(sd, "NoQualityProfile").k,
              "not quality profiles availble");
  return OK;
}

// ---- Jackett search --------------------------------------------------------

static int classify(vund_ctx *c) { return vund_rset_classify(c); }

// One request to the aggregate results endpoint for the text q.
static int jackett_query(vund_ctx *c, const char *q, vund_rset *out) {
  *out = vund_rset{};
  vund_buf qs{};
  vund_buf_guard qs_guard(&qs);
  if (!enc_query(&qs, "Query", q)) return oom(c);

  vund_heap<char> body;
  int rc = vund_http(c, VUND_SVC_JACKETT, 0, "/api/v2.0/indexers/all/results",
                     qs.p, nullptr, "search", &body.p);
  if (rc != OK) {
    if (rc == ERR_HTTP && c->last_http == 404)
      return vund_fail(c, ERR_NOT_FOUND, "Jackett search: HTTP 404");
    return rc;
  }
  rc = vund_rset_parse_jackett(c, out, body.p, strlen(body.p));
  body.reset();
  if (rc != OK) {
    vund_rset_free(out);
    return rc;
  }
  return OK;
}

// ---- Series and movie lookup
// -------------------------------------------------

static bool is_not_found_500(const char *body) {
  return body &&
         (strstr(body, "NotFoundException") || strstr(body, "was not found"));
}

// A Radarr movie lookup that the service answered "not found": HTTP 404, or
// HTTP 500 with a not-found text in the body.
static bool movie_not_found(const vund_ctx *c, int rc, const char *body) {
  return rc == ERR_HTTP && (c->last_http == 404 ||
                            (c->last_http == 500 && is_not_found_500(body)));
}

// One Sonarr series lookup; *body may hold an answer even on failure.
static int sonarr_term(vund_ctx *c, const char *term, char **body) {
  *body = nullptr;
  vund_buf qs{};
  vund_buf_guard qs_guard(&qs);
  if (!enc_query(&qs, "term", term)) return oom(c);
  return vund_http(c, VUND_SVC_SONARR, 0, "/api/v3/series/lookup", qs.p,
                   nullptr, "series lookup", body);
}

static int lk_fill_one(vund_ctx *c, vund_lrow *w, yyjson_val *o) {
  w->raw = o;
  w->title = vund_val_str(vund_obj_iget(o, "title"), nullptr);
  w->clean = vund_val_str(vund_obj_iget(o, "cleanTitle"), nullptr);
  w->imdb = vund_val_str(vund_obj_iget(o, "imdbId"), nullptr);
  w->tvdb = row_id_member(o, "tvdbId");
  w->tmdb = row_id_member(o, "tmdbId");
  w->year = int_member(o, "year");
  w->libid = row_id_member(o, "id");
  if (!w->title || !w->clean || !w->imdb) return oom(c);
  return OK;
}

// Replaces the lookup state by the rows of body, which it takes over.
static int lk_parse(vund_ctx *c, char *body, int svc) {
  vund_heap<char> owned(body);
  vund_lookup_free(c);
  bool nomem = false;
  c->lkdoc = read_json(owned.p, &nomem);
  owned.reset();
  if (nomem) return oom(c);
  const char *name = vund_arr_service(svc).name;
  if (!c->lkdoc) return vund_fail(c, ERR_JSON, "%s lookup: not JSON", name);
  yyjson_val *root = yyjson_doc_get_root(c->lkdoc);

  if (yyjson_is_arr(root)) {
    size_t len = yyjson_arr_size(root);
    size_t slots = len > static_cast<size_t>(k_max_lookup_rows)
                       ? static_cast<size_t>(k_max_lookup_rows)
                       : len;
    if (slots < 1) slots = 1;
    c->lk = static_cast<vund_lrow *>(calloc(slots, sizeof(vund_lrow)));
    if (!c->lk) return oom(c);
    size_t i, max;
    yyjson_val *el;
    yyjson_arr_foreach(root, i, max, el) {
      if (c->nlk >= k_max_lookup_rows) break;
      if (!yyjson_is_obj(el)) continue;
      // Counted before filling, so a half-filled row is still released.
      vund_lrow *w = &c->lk[c->nlk++];
      int rc = lk_fill_one(c, w, el);
      if (rc != OK) return rc;
    }
    return OK;
  }
  if (yyjson_is_obj(root)) {
    c->lk = static_cast<vund_lrow *>(calloc(1, sizeof(vund_lrow)));
    if (!c->lk) return oom(c);
    c->nlk = 1;
    return lk_fill_one(c, &c->lk[0], root);
  }
  return vund_fail(c, ERR_JSON, "%s lookup: not JSON", name);
}

// ---- Library membership and release search ---------------------------------

// One release search into rs.
static int releases_get(vund_ctx *c, int svc, const char *q) {
  const vund_service &sd = vund_arr_service(svc);
  vund_rset_free(&c->rs);
  c->stage = 0;
  vund_heap<char> body;
  int rc = vund_http(c, sd.svc, 0, "/api/v3/release", q, nullptr,
                     "release search", &body.p);
  if (rc != OK) return rc;
  vund_rset_guard fresh;
  rc = vund_rset_parse_arr(c, &fresh.r, body.p, strlen(body.p));
  body.reset();
  if (rc != OK) return rc;
  vund_rset_store(c, fresh);
  c->rs.svc = svc;  // only this service can be asked to grab these rows
  c->rs.svc_gen = c->svc[svc].gen;  // and only as it was configured now
  if (c->rs.n == 0) return vund_fail(c, ERR_EMPTY, "%s: no releases", sd.name);
  return OK;
}

// ---- Adding to the library -------------------------------------------------

// Library id from an add answer (an object, or an array whose first element
// is one); 0 when there is none. *nomem is set when the answer could not be
// read for memory.
static int id_from_body(const char *body, bool *nomem) {
  vund_doc_guard doc(read_json(body, nomem));
  yyjson_val *v = yyjson_doc_get_root(doc.p);
  if (yyjson_is_arr(v)) v = yyjson_arr_get_first(v);
  return id_member(v, "id");
}

// Builds the add body from a copy of the lookup object, with Sonarr's own
// members for a series; null only for memory
// (the caller has made sure every text is UTF-8).
static char *add_body(bool series, yyjson_val *lookup, const char *path,
                      const char *root, int qp, int lang) {
  vund_mdoc_guard doc(yyjson_mut_doc_new(nullptr));
  yyjson_mut_doc *m = doc.p;
  if (!m) return nullptr;
  yyjson_mut_val *o = yyjson_val_mut_copy(m, lookup);
  if (!o) return nullptr;
  yyjson_mut_doc_set_root(m, o);

  static constexpr const char *k_replaced[] = {
      "path", "rootFolderPath", "qualityProfileId", "monitored", "addOptions"};
  for (const char *k : k_replaced) yyjson_mut_obj_remove_key(o, k);
  if (series) {
    yyjson_mut_obj_remove_key(o, "seasonFolder");
    yyjson_mut_obj_remove_key(o, "monitorNewItems");
    // The series is added unmonitored, season by season too.
    yyjson_mut_val *seasons = yyjson_mut_obj_get(o, "seasons");
    if (yyjson_mut_is_arr(seasons)) {
      size_t i, max;
      yyjson_mut_val *s;
      yyjson_mut_arr_foreach(seasons, i, max, s) {
        if (!yyjson_mut_is_obj(s)) continue;
        yyjson_mut_obj_remove_key(s, "monitored");
        if (!yyjson_mut_obj_add_bool(m, s, "monitored", false)) return nullptr;
      }
    }
  }

  bool ok = yyjson_mut_obj_add_strcpy(m, o, "path", path) &&
            yyjson_mut_obj_add_strcpy(m, o, "rootFolderPath", root) &&
            yyjson_mut_obj_add_int(m, o, "qualityProfileId", qp) &&
            yyjson_mut_obj_add_bool(m, o, "monitored", false);
  if (ok && lang > 0) {
    yyjson_mut_obj_iter it = yyjson_mut_obj_iter_with(o);
    while (yyjson_mut_val *k = yyjson_mut_obj_iter_next(&it))
      if (vund_ieq(yyjson_mut_get_str(k), "languageProfileId"))
        yyjson_mut_obj_iter_remove(&it);
    ok = yyjson_mut_obj_add_int(m, o, "languageProfileId", lang);
  }
  if (ok && series)
    ok = yyjson_mut_obj_add_bool(m, o, "seasonFolder", true) &&
         yyjson_mut_obj_add_str(m, o, "monitorNewItems", "none");
  yyjson_mut_val *opts = ok ? yyjson_mut_obj(m) : nullptr;
  if (!opts) return nullptr;
  if (series)
    ok =
        yyjson_mut_obj_add_str(m, opts, "monitor", "none") &&
        yyjson_mut_obj_add_bool(m, opts, "searchForMissingEpisodes", false) &&
        yyjson_mut_obj_add_bool(m, opts, "searchForCutoffUnmetEpisodes", false);
  else
    ok = yyjson_mut_obj_add_bool(m, opts, "searchForMovie", false) &&
         yyjson_mut_obj_add_str(m, opts, "monitor", "none");
  if (!ok || !yyjson_mut_obj_add_val(m, o, "addOptions", opts)) return nullptr;
  return yyjson_mut_write(m, 0, nullptr);
}

// Sonarr v3 refuses an add whose languageProfileId is 0, and its lookup rows
// carry exactly that (newer ones ignore the member and carry 1). For a number
// below 1, *lang is the first language profile the service lists; 0 when
// there is none to be had, and the body goes out as it always did. Fails
// only for memory.
static int language_profile(vund_ctx *c, yyjson_val *lookup, int *lang) {
  *lang = 0;
  yyjson_val *v = vund_obj_iget(lookup, "languageProfileId");
  if (!yyjson_is_num(v) || yyjson_get_num(v) >= 1) return OK;
  yyjson_doc *d;
  yyjson_val *arr;
  int rc = get_array(c, VUND_SVC_SONARR, "/api/v3/languageprofile", nullptr,
                     "languageprofile", &d, &arr);
  vund_doc_guard doc(d);
  if (rc == ERR_OOM) return rc;
  if (rc == OK) *lang = row_id_member(yyjson_arr_get_first(arr), "id");
  if (*lang > 0) {
    vund_logf(c, "SonarrV3_LanguageProfile",
              "Lookup has no language profile, using language profile %d",
              *lang);
    return OK;
  }
  vund_logf(c, "SonarrV3_LanguageProfile",
            "No language profile to use (%s), adding as looked up",
            rc == OK ? "none listed" : c->err);
  c->err[0] = '\0';  // the add's own outcome is what counts
  return OK;
}

// Posts a copy of the lookup object with the storage members replaced.
// Returns the new library id or a negative code.
static int add_from_lookup(vund_ctx *c, int svc, yyjson_val *lookup,
                           const char *root, int qp,
                           const char *imdb_for_path) {
  const vund_service &sd = vund_arr_service(svc);
  const char *name = sd.name;
  if (!c->armed) return vund_fail(c, ERR_NOT_ARMED, k_not_armed);
  if (!lookup || !yyjson_is_obj(lookup))
    return vund_fail(c, ERR_NOT_FOUND, "%s add: no lookup object", name);
  if (!root || !*root)
    return vund_fail(c, ERR_INVALID_ARG, "%s add: empty root folder (F11)",
                     name);
  // "/" or "\" would put the item at /<title> with an empty root folder.
  if (trimmed_len(root) == 0)
    return vund_fail(c, ERR_EMPTY,
                     "%s: no root folder, refusing to add at '/' (F11)", name);
  // The body writer would refuse these; say which text is at fault.
  if (!vund_utf8_valid(root, strlen(root)))
    return vund_fail(c, ERR_INVALID_ARG,
                     "%s add: root folder is not valid UTF-8", name);
  if (imdb_for_path && !vund_utf8_valid(imdb_for_path, strlen(imdb_for_path)))
    return vund_fail(c, ERR_INVALID_ARG, "%s add: IMDb id is not valid UTF-8",
                     name);
  const char *idkey = sd.ext_member;
  int ext = id_member(lookup, idkey);
  if (ext == 0)
    return vund_fail(c, ERR_NOT_FOUND, "%s add: lookup object has no %s", name,
                     idkey);

  yyjson_val *cv = vund_obj_iget(lookup, "cleanTitle");
  const char *clean = yyjson_is_str(cv) && yyjson_get_len(cv) > 0
                          ? yyjson_get_str(cv)
                          : "untitled";
  vund_heap<char> trimmed(vund_strdup(root));
  if (!trimmed.p) return oom(c);
  trim_root(trimmed.p);

  vund_buf path{};
  vund_buf_guard path_guard(&path);
  vund_buf_printf(&path, "%s/%s", trimmed.p, clean);
  if (imdb_for_path && *imdb_for_path)
    vund_buf_printf(&path, "-%s", imdb_for_path);
  if (path.bad) return oom(c);

  const bool series = sd.svc == VUND_SVC_SONARR;
  int lang = 0;
  if (series) {
    int rc = language_profile(c, lookup, &lang);
    if (rc != OK) return rc;
  }
  vund_heap<char> json(add_body(series, lookup, path.p, trimmed.p, qp, lang));
  if (!json.p) return oom(c);

  vund_logf(c, step_key(sd, sd.item_key, "_Add").k,
            "Adding %s details to library for %s and %s is %d", sd.item, clean,
            sd.add_log_id, ext);
  // Sonarr names the series in the query as well.
  char q[32] = "";
  if (series) snprintf(q, sizeof q, "%s=%d", sd.ext_member, ext);
  char what[32];
  snprintf(what, sizeof what, "add %s", sd.item);
  vund_heap<char> body;
  int rc = vund_http(c, sd.svc, 1, sd.library, q, json.p, what, &body.p);
  if (rc != OK) return rc;
  bool nomem = false;
  int id = id_from_body(body.p, &nomem);
  if (nomem) return oom(c);
  if (id > 0) return id;
  return vund_fail(c, ERR_JSON, "%s add: the answer carries no id", name);
}

// ---- Connection tests, root folder, quality profiles ------------------------

int vund_do_jackett_test(vund_ctx *c) {
  vund_log_clear(c);
  vund_rset_free(&c->rs);
  vund_logf(c, "JackettV2_Test_Indexers",
            "Listing configured Jackett indexers (no search)...");
  vund_heap<char> body;
  int rc = vund_http(
      c, VUND_SVC_JACKETT, 0, "/api/v2.0/indexers/all/results/torznab/api",
      "t=indexers&configured=true", nullptr, "indexer list", &body.p);
  if (rc != OK) return rc;
  vund_rset_guard fresh;
  rc = vund_torznab_parse(c, &fresh.r, body.p);
  body.reset();
  if (rc != OK) return rc;
  vund_rset_store(c, fresh);

  if (c->rs.nidx == 0) {
    vund_warnf(c, "Jackett: no indexer is configured");
    vund_logf(c, "JackettV2_NoIndexers", "no indexer is configured in Jackett");
    return OK;
  }
  vund_buf joined{};
  vund_buf_guard joined_guard(&joined);
  for (int i = 0; i < c->rs.nidx; i++) {
    if (i) vund_buf_puts(&joined, ", ");
    vund_buf_puts(&joined, c->rs.idx[i].name ? c->rs.idx[i].name : "");
  }
  if (joined.bad) return oom(c);
  vund_logf(c, "JackettV2_Indexers", "indexers: %s", joined.p ? joined.p : "");
  return OK;
}

int vund_do_arr_test(vund_ctx *c, int svc) {
  const vund_service &sd = vund_arr_service(svc);
  vund_log_clear(c);
  vund_qp_free(c);
  int rc = fetch_root(c, sd.svc);
  if (rc == ERR_NO_IO || rc == ERR_NOT_CONFIGURED) return rc;
  if (rc != OK) {
    log_no_root(c, sd);
    return rc;
  }
  rc = fetch_profiles(c, sd.svc);
  if (rc != OK) return rc;

  const char *name = sd.name;
  bool has_root = c->root && *c->root;
  if (has_root && c->nqp > 0) return OK;
  if (has_root) return vund_fail(c, ERR_EMPTY, "%s: no quality profile", name);
  if (c->nqp > 0)
    return vund_fail(c, ERR_EMPTY, "%s: no root folder configured", name);
  return vund_fail(c, ERR_EMPTY, "%s: no root folder and no quality profile",
                   name);
}

// Ids are tried over the whole list before names, so "4" means id 4 even
// when another profile is named "4".
int vund_qp_pick(vund_ctx *c, const char *wanted) {
  if (c->nqp <= 0) return -1;
  if (wanted && *wanted) {
    for (int i = 0; i < c->nqp; i++) {
      char num[24];
      snprintf(num, sizeof num, "%d", c->qp_id[i]);
      if (strcmp(num, wanted) == 0) return c->qp_id[i];
    }
    for (int i = 0; i < c->nqp; i++)
      if (c->qp_name[i] && strcmp(c->qp_name[i], wanted) == 0)
        return c->qp_id[i];
  }
  return c->qp_id[0];
}

// ---- Jackett search --------------------------------------------------------

int vund_do_jackett_search(vund_ctx *c, const char *imdb, const char *title,
                           const char *query) {
  bool have_imdb = imdb && *imdb;
  bool have_title = title && *title;
  bool have_q = query && *query;
  vund_log_clear(c);
  vund_rset_free(&c->rs);
  c->stage = 0;
  if (!have_imdb && !have_q)
    return vund_fail(c, ERR_INVALID_ARG,
                     "Jackett search: no IMDb id and no query");
  if (!c->svc[VUND_SVC_JACKETT].set)
    return vund_fail(c, ERR_NOT_CONFIGURED, "Jackett is not configured");

  if (have_imdb) {
    vund_logf(c, "JackettV3_Movie_Lookup_By_IMDbID",
              "Searching movie by using IMDbID:%s...", imdb);
    vund_rset_guard fresh;
    int rc = jackett_query(c, imdb, &fresh.r);
    if (rc != OK) return rc;
    vund_rset_store(c, fresh);
    if (c->rs.n > 0) {
      c->stage = 1;
      return classify(c);
    }
    if (have_title) {
      char num[64];
      vund_imdb_norm(imdb, num, sizeof num);
      vund_logf(c, "JackettV2_Lookup_By_Title", "Searching by title:%s...",
                title);
      vund_rset_guard by_title;
      rc = jackett_query(c, title, &by_title.r);
      if (rc != OK) return rc;
      vund_rset_store(c, by_title);
      vund_rset_filter_imdb(c, &c->rs, num);
      if (c->rs.n > 0) {
        c->stage = 2;
        return classify(c);
      }
    }
  }
  if (have_q) {
    vund_logf(c, "JackettV2_Lookup_By_Query", "Searching by query:%s...",
              query);
    vund_rset_guard by_query;
    int rc = jackett_query(c, query, &by_query.r);
    if (rc != OK) return rc;
    vund_rset_store(c, by_query);
    if (c->rs.n > 0) c->stage = 3;
  }
  return classify(c);
}

// ---- Series and movie lookup
// -------------------------------------------------

int vund_do_sonarr_lookup(vund_ctx *c, const char *imdb, const char *title) {
  vund_lookup_free(c);
  bool have_imdb = imdb && *imdb;
  bool have_title = title && *title;
  if (!have_imdb && !have_title)
    return vund_fail(c, ERR_INVALID_ARG,
                     "Sonarr lookup: no IMDb id and no title");

  if (have_imdb) {
    vund_logf(c, "SonarrV3_Series_Lookup_By_IMDbID",
              "Searching series by using IMDbID:%s...", imdb);
    vund_heap<char> body;
    int rc = sonarr_term(c, imdb, &body.p);
    if (rc != OK) return rc;
    rc = lk_parse(c, body.release(), VUND_SVC_SONARR);
    if (rc != OK) return rc;
  }
  // The title only finds candidates when the IMDb id found none.
  if (have_title && c->nlk == 0) {
    vund_logf(c, "SonarrV3_Series_Lookup_By_Title",
              "Searching series by using Title:%s...", title);
    vund_heap<char> body;
    int rc = sonarr_term(c, title, &body.p);
    if (rc != OK) return rc;
    rc = lk_parse(c, body.release(), VUND_SVC_SONARR);
    if (rc != OK) return rc;
  }

  c->lkmatch = -1;
  if (have_imdb)
    for (int i = 0; i < c->nlk; i++)
      if (strcmp(c->lk[i].imdb, imdb) == 0 && c->lk[i].tvdb > 0) {
        c->lkmatch = i;
        break;
      }
  if (c->nlk == 0)
    return vund_fail(c, ERR_EMPTY, "Sonarr lookup: no series found");
  if (c->lkmatch < 0)
    return vund_fail(
        c, ERR_NOT_FOUND,
        "Sonarr lookup: %d series, none with that IMDb id and a TVDB id",
        c->nlk);
  const vund_lrow &m = c->lk[c->lkmatch];
  vund_logf(c, "SonarrV3_Series_Found", "Found series %s and tvdbId is %d",
            m.clean, m.tvdb);
  return OK;
}

int vund_do_radarr_lookup(vund_ctx *c, const char *imdb) {
  vund_lookup_free(c);
  if (!imdb || !*imdb)
    return vund_fail(c, ERR_INVALID_ARG, "Radarr lookup: no IMDb id");
  vund_logf(c, "RadarrV3_Movie_Lookup_By_IMDbID",
            "Searching movie by using IMDbID:%s...", imdb);

  vund_buf qs{};
  vund_buf_guard qs_guard(&qs);
  if (!enc_query(&qs, "imdbId", imdb)) return oom(c);

  vund_heap<char> body;
  int rc = vund_http(c, VUND_SVC_RADARR, 0, "/api/v3/movie/lookup/imdb", qs.p,
                     nullptr, "movie lookup", &body.p);
  if (rc != OK) {
    if (movie_not_found(c, rc, body.p))
      return vund_fail(c, ERR_NOT_FOUND,
                       "Radarr lookup: movie not found (HTTP %ld)",
                       c->last_http);
    return rc;
  }
  rc = lk_parse(c, body.release(), VUND_SVC_RADARR);
  if (rc != OK) return rc;

  c->lkmatch = -1;
  if (c->nlk > 0 && strcmp(c->lk[0].imdb, imdb) == 0 && c->lk[0].tmdb > 0) {
    c->lkmatch = 0;
    vund_logf(c, "RadarrV3_Movie_Found", "Found movie %s and tmdbId is %d",
              c->lk[0].title, c->lk[0].tmdb);
    return OK;
  }
  return vund_fail(
      c, ERR_NOT_FOUND,
      "Radarr lookup: the answer is for a different IMDb id or has no TMDb id");
}

// ---- Library membership and release search ---------------------------------

int vund_do_library_find(vund_ctx *c, int svc, int ext_id) {
  const vund_service &sd = vund_arr_service(svc);
  const char *name = sd.name;
  const char *key = sd.ext_member;
  if (ext_id <= 0)
    return vund_fail(c, ERR_INVALID_ARG, "%s: invalid %s", name, key);
  char q[64];
  snprintf(q, sizeof q, "%s=%d", key, ext_id);
  yyjson_doc *d;
  yyjson_val *arr;
  int rc = get_array(c, sd.svc, sd.library, q, "library", &d, &arr);
  vund_doc_guard doc(d);
  if (rc != OK) return rc;

  // Every element is examined: an answer listing the whole library still
  // gives the right item.
  size_t i, max;
  yyjson_val *el;
  yyjson_arr_foreach(arr, i, max, el) {
    if (!yyjson_is_obj(el)) continue;
    long long ext = 0;
    if (!vund_val_int(vund_obj_iget(el, key), &ext) || ext != ext_id) continue;
    int id = id_member(el, "id");
    if (id > 0) return id;
  }
  return 0;
}

int vund_do_sonarr_releases(vund_ctx *c, int series_id, int season,
                            int episode) {
  if (series_id <= 0 || season < 0 || episode < 0)
    return vund_fail(c, ERR_INVALID_ARG,
                     "Sonarr releases: invalid series/season/episode");
  char q[96];
  if (episode > 0) {
    vund_logf(c, "SonarrV3_Series_Get_All_Episode",
              "Get all episodes for series %d", series_id);
    snprintf(q, sizeof q, "seriesId=%d&seasonNumber=%d", series_id, season);
    yyjson_doc *d;
    yyjson_val *arr;
    int rc = get_array(c, VUND_SVC_SONARR, "/api/v3/episode", q, "episode list",
                       &d, &arr);
    vund_doc_guard doc(d);
    if (rc != OK) return rc;
    int epid = 0;
    size_t i, max;
    yyjson_val *el;
    yyjson_arr_foreach(arr, i, max, el) {
      long long en = 0, sn = 0;
      if (!vund_val_int(vund_obj_iget(el, "episodeNumber"), &en) ||
          en != episode)
        continue;
      if (!vund_val_int(vund_obj_iget(el, "seasonNumber"), &sn) || sn != season)
        continue;
      epid = id_member(el, "id");
      if (epid > 0) break;
    }
    if (epid > 0) {
      vund_logf(c, "SonarrV3_Series_Search_Release_Episode",
                "Searching available releases for episode %d in season %d "
                "with Sonarr episodeId %d",
                episode, season, epid);
      snprintf(q, sizeof q, "episodeId=%d", epid);
      return releases_get(c, VUND_SVC_SONARR, q);
    }
    vund_warnf(c,
               "Sonarr: episode S%dE%d not found, searching the whole season",
               season, episode);
  }
  vund_logf(c, "SonarrV3_Series_Search_Release_Season",
            "Searching available releases for episodes for season %d", season);
  snprintf(q, sizeof q, "seriesId=%d&seasonNumber=%d", series_id, season);
  return releases_get(c, VUND_SVC_SONARR, q);
}

int vund_do_radarr_releases(vund_ctx *c, int movie_id) {
  if (movie_id <= 0)
    return vund_fail(c, ERR_INVALID_ARG, "Radarr releases: invalid movie id");
  vund_logf(c, "RadarrV3_Movie_Search_Release",
            "Searching available releases for movie");
  char q[48];
  snprintf(q, sizeof q, "movieId=%d", movie_id);
  return releases_get(c, VUND_SVC_RADARR, q);
}

// ---- Adding to the library -------------------------------------------------

int vund_do_sonarr_add(vund_ctx *c, int tvdb_id, const char *root, int qp) {
  if (!c->armed) return vund_fail(c, ERR_NOT_ARMED, k_not_armed);
  if (tvdb_id <= 0 || !root || qp <= 0 || !*root)
    return vund_fail(c, ERR_INVALID_ARG,
                     "Sonarr add: invalid tvdb id / root / profile");
  char term[32];
  snprintf(term, sizeof term, "tvdb:%d", tvdb_id);
  vund_heap<char> body;
  int rc = sonarr_term(c, term, &body.p);
  if (rc != OK) return rc;
  rc = lk_parse(c, body.release(), VUND_SVC_SONARR);
  if (rc != OK) return rc;

  const vund_lrow *w = nullptr;
  for (int i = 0; i < c->nlk && !w; i++)
    if (c->lk[i].tvdb == tvdb_id) w = &c->lk[i];
  if (!w) return vund_fail(c, ERR_NOT_FOUND, "Sonarr add: tvdb id not found");
  if (w->libid > 0)
    return vund_fail(c, ERR_INVALID_ARG,
                     "Sonarr add: series is already in the library (id %d)",
                     w->libid);
  return add_from_lookup(c, VUND_SVC_SONARR, w->raw, root, qp, w->imdb);
}

int vund_do_radarr_add(vund_ctx *c, int tmdb_id, const char *root, int qp) {
  if (!c->armed) return vund_fail(c, ERR_NOT_ARMED, k_not_armed);
  if (tmdb_id <= 0 || !root || qp <= 0 || !*root)
    return vund_fail(c, ERR_INVALID_ARG,
                     "Radarr add: invalid tmdb id / root / profile");
  char q[32];
  snprintf(q, sizeof q, "tmdbId=%d", tmdb_id);
  vund_heap<char> body;
  int rc = vund_http(c, VUND_SVC_RADARR, 0, "/api/v3/movie/lookup/tmdb", q,
                     nullptr, "movie lookup", &body.p);
  if (rc != OK) {
    if (movie_not_found(c, rc, body.p))
      return vund_fail(c, ERR_NOT_FOUND, "Radarr add: tmdb id not found");
    return rc;
  }
  rc = lk_parse(c, body.release(), VUND_SVC_RADARR);
  if (rc != OK) return rc;

  if (c->nlk == 0 || c->lk[0].tmdb != tmdb_id)
    return vund_fail(c, ERR_NOT_FOUND, "Radarr add: tmdb id not found");
  const vund_lrow &w = c->lk[0];
  if (w.libid > 0)
    return vund_fail(c, ERR_INVALID_ARG,
                     "Radarr add: movie is already in the library (id %d)",
                     w.libid);
  return add_from_lookup(c, VUND_SVC_RADARR, w.raw, root, qp, w.imdb);
}

// ---- Search-or-add workflow ------------------------------------------------

static int radarr_lookup(vund_ctx *c, const char *imdb, const char *) {
  return vund_do_radarr_lookup(c, imdb);
}

static int radarr_releases(vund_ctx *c, int movie, int, int) {
  return vund_do_radarr_releases(c, movie);
}

// The workflow's own steps for each service, indexed like k_vund_services.
struct arr_steps {
  int (*lookup)(vund_ctx *c, const char *imdb, const char *title);
  int vund_lrow::*ext;  // the matched row's external id
  int (*releases)(vund_ctx *c, int libid, int season, int episode);
};
static constexpr arr_steps k_steps[3] = {
    {},
    {vund_do_sonarr_lookup, &vund_lrow::tvdb, vund_do_sonarr_releases},
    {radarr_lookup, &vund_lrow::tmdb, radarr_releases},
};

int vund_do_search_or_add(vund_ctx *c, int svc, const char *imdb,
                          const char *title, int season, int episode,
                          const char *profile) {
  const vund_service &sd = vund_arr_service(svc);
  const arr_steps &step = k_steps[sd.svc];
  svc = sd.svc;
  const char *name = sd.name;
  if (!c->armed) return vund_fail(c, ERR_NOT_ARMED, k_not_armed);
  if (!imdb || !*imdb)
    return vund_fail(c, ERR_INVALID_ARG, "search_or_add: no IMDb id");
  if (svc == VUND_SVC_SONARR && (season < 0 || episode < 0))
    return vund_fail(c, ERR_INVALID_ARG,
                     "search_or_add: invalid season/episode");
  vund_log_clear(c);

  int rc = step.lookup(c, imdb, title);
  if (rc != OK) return rc;
  const vund_lrow &m = c->lk[c->lkmatch];
  int libid = vund_do_library_find(c, svc, m.*step.ext);
  if (libid < 0) return libid;

  if (libid == 0) {
    // Root folder and profiles leave the lookup rows alone, so raw stays
    // valid up to the add.
    yyjson_val *raw = m.raw;
    rc = fetch_root(c, svc);
    if (rc != OK) return rc;
    rc = fetch_profiles(c, svc);
    if (rc != OK) return rc;
    if (!c->root || !*c->root)
      return vund_fail(c, ERR_EMPTY,
                       "%s: no root folder, refusing to add at '/' (F11)",
                       name);
    int qp = vund_qp_pick(c, profile);
    if (qp <= 0)
      return vund_fail(c, ERR_EMPTY, "%s: no quality profile (F12)", name);
    vund_logf(c, step_key(sd, "Set_QualityProfile").k,
              "Set up quality profile to %d", qp);
    vund_heap<char> root(vund_strdup(c->root));
    if (!root.p) return oom(c);
    libid = add_from_lookup(c, svc, raw, root.p, qp, imdb);
    if (libid < 0) return libid;
  }
  return step.releases(c, libid, season, episode);
}
