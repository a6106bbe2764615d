// arr.cpp - what Sonarr and Radarr share: the connection test with the root
// folder and quality profiles, the lookup rows, the library find, the
// release search and its answer's parser, the add body and the grab.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "services/services.h"

static constexpr int k_max_profiles = VUND_MAX_PROFILES;
static constexpr int k_max_lookup_rows = VUND_MAX_LOOKUP_ROWS;

// ---- The release list ------------------------------------------------------

static bool text_ieq(yyjson_val *s, const char *lit, size_t n) {
  return yyjson_get_len(s) == n &&
         vund_name_match(yyjson_get_str(s), lit, n) != 0;
}

// Download volume factor from indexerFlags: a bit set (1 freeleech, 2
// halfleech) or a list of flag names.
static int flags_dvf(yyjson_val *v) {
  if (!v) return -1;
  if (yyjson_is_int(v)) {
    const uint64_t bits = yyjson_get_uint(v);  // a negative keeps its bits
    if (bits & 1) return 0;
    if (bits & 2) return 500;
    return 1000;
  }
  int dvf = 1000;
  if (yyjson_is_arr(v)) {
    size_t idx, max;
    yyjson_val *e;
    yyjson_arr_foreach(v, idx, max, e) {
      if (!yyjson_is_str(e)) continue;
      if (text_ieq(e, "G_Freeleech", 11))
        dvf = 0;
      else if (text_ieq(e, "G_Halfleech", 11) && dvf != 0)
        dvf = 500;
    }
  }
  return dvf;
}

static int first_episode(yyjson_val *v) {
  long long n;
  if (yyjson_is_arr(v) && yyjson_arr_size(v) > 0 &&
      vund_val_int(yyjson_arr_get_first(v), &n))
    return vund_clamp_int(n);
  return -1;
}

// A service that knows no id sends 0.
static void zero_is_none(const char *&s, uint32_t &len) {
  if (s && s[0] == '0' && s[1] == '\0')
    vund_text_set(s, len, vund_empty, 0, true);
}

enum {
  R_TITLE,
  R_INDEXER,
  R_INDEXER_ID,
  R_GUID,
  R_DOWNLOAD_URL,
  R_INFO_URL,
  R_MAGNET_URL,
  R_INFO_HASH,
  R_TMDB,
  R_TVDB,
  R_IMDB,
  R_SIZE,
  R_SEEDERS,
  R_LEECHERS,
  R_CATEGORIES,
  R_PUBLISH_DATE,
  R_FLAGS,
  R_SEASON,
  R_EPISODES,
  R_FULL_SEASON,
  R_COUNT
};

static constexpr const char *k_release_names[R_COUNT] = {
    "title",        "indexer",      "indexerId",      "guid",
    "downloadUrl",  "infoUrl",      "magnetUrl",      "infoHash",
    "tmdbId",       "tvdbId",       "imdbId",         "size",
    "seeders",      "leechers",     "categories",     "publishDate",
    "indexerFlags", "seasonNumber", "episodeNumbers", "fullSeason"};
static constexpr vund_key_set<R_COUNT> k_release_keys(k_release_names);

#define TEXT_(f, j) \
  vund_text_set(w->f, w->f##_len, vund_field_text(c, r, m[j], k[j], oom))

static void release_row(vund_frame *c, vund_rset *r, vund_row *w, yyjson_val *o,
                        int *oom) {
  yyjson_val *m[R_COUNT];
  vund_pick(o, k_release_keys, m);
  const char *const *k = k_release_names;
  w->raw = o;
  TEXT_(title, R_TITLE);
  TEXT_(tracker, R_INDEXER);
  TEXT_(tracker_id, R_INDEXER_ID);
  TEXT_(guid, R_GUID);
  TEXT_(link, R_DOWNLOAD_URL);
  TEXT_(details, R_INFO_URL);
  TEXT_(magnet, R_MAGNET_URL);
  TEXT_(info_hash, R_INFO_HASH);
  vund_text_set(w->category_desc, w->category_desc_len, vund_empty, 0, true);
  TEXT_(tmdb, R_TMDB);
  TEXT_(tvdb, R_TVDB);
  zero_is_none(w->tmdb, w->tmdb_len);
  zero_is_none(w->tvdb, w->tvdb_len);
  vund_imdb_field(r, w, m[R_IMDB], oom);
  vund_size_field(w, m[R_SIZE]);
  w->seeders = vund_opt_int(m[R_SEEDERS], -1);
  w->peers = vund_opt_int(m[R_LEECHERS], -1);
  w->files = -1;
  if (!vund_cats_field(r, w, m[R_CATEGORIES])) *oom = 1;
  w->pub = vund_time_field(m[R_PUBLISH_DATE]);
  w->dvf = flags_dvf(m[R_FLAGS]);
  w->season = vund_opt_int(m[R_SEASON], -1);
  w->episode = first_episode(m[R_EPISODES]);
  w->full_season = yyjson_is_true(m[R_FULL_SEASON]) ? 1 : 0;
}

#undef TEXT_

int vund_rset_parse_arr(vund_frame *c, vund_rset *r, const char *body,
                        size_t len, char **own) {
  return vund_rset_parse_list(c, r, body, len, own, release_row);
}

int vund_rset_parse_list(vund_frame *c, vund_rset *r, const char *body,
                         size_t len, char **own, vund_row_fill fill) {
  *r = vund_rset{};
  const int got = vund_rset_read(r, body, len, own);
  if (got < 0) return vund_oom(c);
  if (!got) return vund_fail(c, ERR_JSON, "release list is not JSON");
  yyjson_val *root = yyjson_doc_get_root(r->doc);
  if (!yyjson_is_arr(root))
    return vund_fail(c, ERR_JSON, "release list is %s, not an array",
                     yyjson_get_type_desc(root));
  int oom = 0;
  const size_t skipped =
      vund_walk_rows(c, r, root, fill, &oom, [](vund_frame *x) {
        vund_warnf(x, "more than %d releases, the rest dropped",
                   k_vund_max_rows);
      });
  if (oom) return vund_oom(c);
  if (skipped)
    vund_warnf(c, "%d non-object release rows ignored",
               vund_count_int(skipped));
  return OK;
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

int vund_arr_fetch_root(vund_ctx *c, int svc) {
  const vund_service &sd = vund_arr_service(svc);
  vund_root_free(c);
  vund_logf(c, step_key(sd, "Get_Rootfolder").k, "Get first %s Rootfolder",
            sd.name);

  yyjson_doc *d;
  yyjson_val *arr;
  int rc = vund_get_array(c, sd.svc, "/api/v3/rootfolder", nullptr,
                          "rootfolder", &d, &arr);
  vund_doc_guard doc(d);
  if (rc != OK) return rc;

  // Only the first entry counts, even when its path is empty.
  yyjson_val *first = yyjson_arr_get_first(arr);
  c->root = vund_val_str(vund_obj_iget(first, "path"), nullptr);
  if (!c->root) return vund_oom(c);
  trim_root(c->root);
  if (*c->root)
    vund_logf(c, step_key(sd, "Rootfolder").k, "rootfolder: %s", c->root);
  else
    log_no_root(c, sd);
  return OK;
}

int vund_arr_fetch_profiles(vund_ctx *c, int svc) {
  const vund_service &sd = vund_arr_service(svc);
  vund_qp_free(c);
  vund_logf(c, step_key(sd, "Get_QualityProfile").k,
            "Getting quality profiles...");

  yyjson_doc *d;
  yyjson_val *arr;
  int rc = vund_get_array(c, sd.svc, "/api/v3/qualityprofile", nullptr,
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
  if (!ids.p || !names.p) return vund_oom(c);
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
      return vund_oom(c);
    }
    c->qp_id[taken] = static_cast<int>(id);
    c->qp_name[taken] = pname;
    taken++;
    if (taken > 1) vund_buf_puts(&joined, ", ");
    vund_buf_puts(&joined, pname);
  }
  c->nqp = taken;
  if (joined.bad) return vund_oom(c);
  if (taken > 0)
    vund_logf(c, step_key(sd, "QualityProfile").k, "profile: %s",
              joined.p ? joined.p : "");
  else  // the system's own text, its spelling included: kept as it stands
    vund_logf(c, step_key(sd, "NoQualityProfile").k,
              "not quality profiles availble");
  return OK;
}

int vund_do_arr_test(vund_ctx *c, int svc) {
  const vund_service &sd = vund_arr_service(svc);
  vund_log_clear(c);
  vund_root_free(c);
  vund_qp_free(c);
  int rc = vund_arr_fetch_root(c, sd.svc);
  if (rc == ERR_NO_IO || rc == ERR_NOT_CONFIGURED) return rc;
  if (rc != OK) {
    log_no_root(c, sd);
    return rc;
  }
  rc = vund_arr_fetch_profiles(c, sd.svc);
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

// ---- Lookup rows -----------------------------------------------------------

// An id member of a lookup row: 1 .. INT_MAX, else 0 (absent).
static int row_id_member(yyjson_val *o, const char *k) {
  int v = vund_int_member(o, k);
  return v >= 1 ? v : 0;
}

static int lk_fill_one(vund_ctx *c, vund_lrow *w, yyjson_val *o) {
  w->raw = o;
  w->title = vund_val_str(vund_obj_iget(o, "title"), nullptr);
  w->clean = vund_val_str(vund_obj_iget(o, "cleanTitle"), nullptr);
  w->imdb = vund_val_str(vund_obj_iget(o, "imdbId"), nullptr);
  w->tvdb = row_id_member(o, "tvdbId");
  w->tmdb = row_id_member(o, "tmdbId");
  w->year = vund_int_member(o, "year");
  w->libid = row_id_member(o, "id");
  if (!w->title || !w->clean || !w->imdb) return vund_oom(c);
  return OK;
}

// Replaces the lookup state by the rows of body, which it takes over.
int vund_lookup_parse(vund_ctx *c, char *body, int svc) {
  vund_lookup_free(c);
  c->lktext = body;  // read in place, kept with the rows
  bool nomem = false;
  c->lkdoc = vund_json_read_own(body, body ? strlen(body) : 0, &nomem);
  if (nomem) return vund_oom(c);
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
    if (!c->lk) return vund_oom(c);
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
    if (!c->lk) return vund_oom(c);
    c->nlk = 1;
    return lk_fill_one(c, &c->lk[0], root);
  }
  return vund_fail(c, ERR_JSON, "%s lookup: not JSON", name);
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
  int rc = vund_get_array(c, sd.svc, sd.library, q, "library", &d, &arr);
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
    int id = vund_id_member(el, "id");
    if (id > 0) return id;
  }
  return 0;
}

// One release search into rs.
int vund_arr_releases(vund_ctx *c, int svc, const char *q) {
  const vund_service &sd = vund_arr_service(svc);
  vund_set_drop(c);
  vund_heap<char> body;
  int rc = vund_http(c, sd.svc, 0, "/api/v3/release", q, nullptr,
                     "release search", &body.p);
  if (rc != OK) return rc;
  vund_rset_guard fresh;
  rc = vund_rset_parse_arr(c, &fresh.r, body.p, strlen(body.p), &body.p);
  if (rc != OK) return rc;
  vund_set_store(c, fresh);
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
  vund_doc_guard doc(vund_json_read(body, nomem));
  yyjson_val *v = yyjson_doc_get_root(doc.p);
  if (yyjson_is_arr(v)) v = yyjson_arr_get_first(v);
  return vund_id_member(v, "id");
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
  int rc = vund_get_array(c, VUND_SVC_SONARR, "/api/v3/languageprofile",
                          nullptr, "languageprofile", &d, &arr);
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
int vund_arr_add(vund_ctx *c, int svc, yyjson_val *lookup, const char *root,
                 int qp, const char *imdb_for_path) {
  const vund_service &sd = vund_arr_service(svc);
  const char *name = sd.name;
  if (const int rc = vund_need_arm(c)) return rc;
  if (!lookup || !yyjson_is_obj(lookup))
    return vund_fail(c, ERR_NOT_FOUND, "%s add: no lookup object", name);
  // the system's own texts, "(F11)" included: kept as they stand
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
  int ext = vund_id_member(lookup, idkey);
  if (ext == 0)
    return vund_fail(c, ERR_NOT_FOUND, "%s add: lookup object has no %s", name,
                     idkey);

  yyjson_val *cv = vund_obj_iget(lookup, "cleanTitle");
  const char *clean = yyjson_is_str(cv) && yyjson_get_len(cv) > 0
                          ? yyjson_get_str(cv)
                          : "untitled";
  vund_heap<char> trimmed(vund_strdup(root));
  if (!trimmed.p) return vund_oom(c);
  trim_root(trimmed.p);

  vund_buf path{};
  vund_buf_guard path_guard(&path);
  vund_buf_printf(&path, "%s/%s", trimmed.p, clean);
  if (imdb_for_path && *imdb_for_path)
    vund_buf_printf(&path, "-%s", imdb_for_path);
  if (path.bad) return vund_oom(c);

  const bool series = sd.svc == VUND_SVC_SONARR;
  int lang = 0;
  if (series) {
    int rc = language_profile(c, lookup, &lang);
    if (rc != OK) return rc;
  }
  vund_heap<char> json(add_body(series, lookup, path.p, trimmed.p, qp, lang));
  if (!json.p) return vund_oom(c);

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
  if (nomem) return vund_oom(c);
  if (id > 0) return id;
  return vund_fail(c, ERR_JSON, "%s add: the answer carries no id", name);
}

// ---- Grabbing a release ----------------------------------------------------
//
// The service knows the release only from its own search (it keeps the
// results for a while), so the row must come from that search.

// The row's indexer id exactly as the service gave it: a JSON integer or a
// text of decimal digits only, 1 .. INT_MAX; 0 for anything else (12.5,
// "0x10", " 12" are no ids the service gave).
static int row_indexer(const vund_row &w) {
  yyjson_val *v = vund_obj_iget(w.raw, "indexerId");
  if (yyjson_is_uint(v))
    return yyjson_get_uint(v) <= INT_MAX ? static_cast<int>(yyjson_get_uint(v))
                                         : 0;
  if (yyjson_is_sint(v)) {
    int64_t n = yyjson_get_sint(v);
    return n >= 1 && n <= INT_MAX ? static_cast<int>(n) : 0;
  }
  if (!yyjson_is_str(v)) return 0;
  const char *s = yyjson_get_str(v);
  size_t len = yyjson_get_len(v);
  if (len == 0) return 0;
  long long n = 0;
  for (size_t k = 0; k < len; k++) {
    if (s[k] < '0' || s[k] > '9') return 0;
    n = n * 10 + (s[k] - '0');
    if (n > INT_MAX) return 0;
  }
  return static_cast<int>(n);
}

// The row's guid member when it is a non-empty JSON string without NUL,
// else null: the service must get back exactly the text it sent.
static yyjson_val *row_guid(const vund_row &w) {
  yyjson_val *v = vund_obj_iget(w.raw, "guid");
  if (!yyjson_is_str(v) || yyjson_get_len(v) == 0) return nullptr;
  if (memchr(yyjson_get_str(v), '\0', yyjson_get_len(v))) return nullptr;
  return v;
}

// {"guid": guid, "indexerId": indexer}; null only for memory.
static char *grab_body(yyjson_val *guid, int indexer) {
  vund_mdoc_guard doc(yyjson_mut_doc_new(nullptr));
  yyjson_mut_doc *m = doc.p;
  if (!m) return nullptr;
  yyjson_mut_val *o = yyjson_mut_obj(m);
  yyjson_mut_val *g =
      yyjson_mut_strn(m, yyjson_get_str(guid), yyjson_get_len(guid));
  if (!o || !g || !yyjson_mut_obj_add_val(m, o, "guid", g) ||
      !yyjson_mut_obj_add_int(m, o, "indexerId", indexer))
    return nullptr;
  yyjson_mut_doc_set_root(m, o);
  return yyjson_mut_write(m, 0, nullptr);
}

int vund_do_grab(vund_ctx *c, int svc, int i) {
  const vund_service *d = vund_service_of(svc);
  if (!d || !d->grab_path)
    return vund_fail(c, ERR_INVALID_ARG, "grab: the service has no grab");
  const vund_service &sd = *d;
  const char *name = sd.name;
  if (const int rc = vund_need_arm(c)) return rc;
  if (c->rs.svc != svc)
    return vund_fail(
        c, ERR_INVALID_ARG, "%s grab: the current results are not from a %s %s",
        name, name, svc == VUND_SVC_PROWLARR ? "search" : "release search");
  if (i < 0 || i >= c->rs.n)
    return vund_fail(c, ERR_INVALID_ARG, "%s grab: no row %d (%d rows)", name,
                     i, c->rs.n);
  if (c->rs.svc_gen != c->svc[svc].gen)
    return vund_fail(c, ERR_INVALID_ARG,
                     "%s grab: %s was configured again since these results; "
                     "search again",
                     name, name);
  const vund_row &w = c->rs.rows[i];
  yyjson_val *guid = row_guid(w);
  if (!guid)
    return vund_fail(c, ERR_INVALID_ARG, "%s grab: row %d has no guid", name,
                     i);
  int indexer = row_indexer(w);
  if (indexer == 0)
    return vund_fail(c, ERR_INVALID_ARG, "%s grab: row %d has no indexer id",
                     name, i);

  vund_heap<char> body(grab_body(guid, indexer));
  if (!body.p) return vund_oom(c);
  vund_logf(c, step_key(sd, "Release_Grab").k, "Grabbing release %s",
            w.title ? w.title : "");
  vund_heap<char> answer;
  int rc =
      vund_http(c, svc, 1, sd.grab_path, nullptr, body.p, "grab", &answer.p);
  if (rc == ERR_HTTP && c->last_http == 404)
    return vund_fail(c, ERR_NOT_FOUND,
                     "%s grab: HTTP 404, %s no longer holds that release "
                     "(its search results expire); search again",
                     name, name);
  return rc;
}
