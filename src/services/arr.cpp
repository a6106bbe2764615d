// arr.cpp - what Sonarr and Radarr share: their members of a release row,
// the connection test with the root folder and quality profiles, the lookup
// rows, the library find, the release search and the add body.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "services/services.h"

static constexpr int k_max_profiles = VUND_MAX_PROFILES;
static constexpr int k_max_lookup_rows = VUND_MAX_LOOKUP_ROWS;

// ---- The release list ------------------------------------------------------

// Sonarr's and Radarr's members of a release row.
constexpr vund_row_members k_release_members = {
    .title = {"title", VUND_TEXT},
    .tracker = {"indexer", VUND_TEXT},
    .tracker_id = {"indexerId", VUND_TEXT},
    .guid = {"guid", VUND_TEXT},
    .link = {"downloadUrl", VUND_TEXT},
    .details = {"infoUrl", VUND_TEXT},
    .magnet = {"magnetUrl", VUND_TEXT},
    .info_hash = {"infoHash", VUND_TEXT},
    .imdb = {"imdbId", VUND_IMDB},
    .tmdb = {"tmdbId", VUND_ID_TEXT},
    .tvdb = {"tvdbId", VUND_ID_TEXT},
    .size = {"size", VUND_SIZE},
    .seeders = {"seeders", VUND_INT},
    .peers = {"leechers", VUND_INT},
    .files = {"files", VUND_COUNT},
    .category = {"categories", VUND_CATS},
    .publish_date = {"publishDate", VUND_TIME},
    .download_volume_factor = {"indexerFlags", VUND_FLAGS},
    .season = {"seasonNumber", VUND_INT},
    .episode = {"episodeNumbers", VUND_FIRST_INT},
    .full_season = {"fullSeason", VUND_TRUE},
};

int vund_rset_parse_arr(vund_frame *c, vund_rset *r, const char *body,
                        size_t len, char **own) {
  return vund_rset_parse_list(c, r, body, len, own,
                              vund_fill_row<k_release_members>);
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

int vund_arr_fetch_root(vund_ctx *c, const vund_svc_row &s) {
  const vund_service &sd = *s.id;
  vund_root_free(c);
  vund_logf(c, step_key(sd, "Get_Rootfolder").k, "Get first %s Rootfolder",
            sd.name);

  yyjson_doc *d;
  yyjson_val *arr;
  int rc = vund_get_array(c, s, "/rootfolder", nullptr, "rootfolder", &d, &arr);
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

int vund_arr_fetch_profiles(vund_ctx *c, const vund_svc_row &s) {
  const vund_service &sd = *s.id;
  vund_qp_free(c);
  vund_logf(c, step_key(sd, "Get_QualityProfile").k,
            "Getting quality profiles...");

  yyjson_doc *d;
  yyjson_val *arr;
  int rc = vund_get_array(c, s, "/qualityprofile", nullptr, "qualityprofile",
                          &d, &arr);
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

int vund_arr_test(vund_ctx *c, const vund_svc_row &s) {
  const vund_service &sd = *s.id;
  vund_log_clear(c);
  vund_root_free(c);
  vund_qp_free(c);
  int rc = vund_arr_fetch_root(c, s);
  if (rc == ERR_NO_IO || rc == ERR_NOT_CONFIGURED) return rc;
  if (rc != OK) {
    log_no_root(c, sd);
    return rc;
  }
  rc = vund_arr_fetch_profiles(c, s);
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

// The lookup row's fields from their members; texts are copies.
static int lk_fill_one(vund_ctx *c, vund_lrow *w, yyjson_val *o) {
  w->raw = o;
  w->title = vund_val_str(vund_obj_iget(o, "title"), nullptr);
  w->clean_title = vund_val_str(vund_obj_iget(o, "cleanTitle"), nullptr);
  w->imdb = vund_val_str(vund_obj_iget(o, "imdbId"), nullptr);
  w->tvdb = vund_id_member(o, "tvdbId");
  w->tmdb = vund_id_member(o, "tmdbId");
  w->year = vund_int_member(o, "year");
  w->library_id = vund_id_member(o, "id");
  if (!w->title || !w->clean_title || !w->imdb) return vund_oom(c);
  return OK;
}

// Replaces the lookup state by the rows of body, which it takes over.
int vund_lookup_parse(vund_ctx *c, char *body, const vund_svc_row &s) {
  vund_lookup_free(c);
  c->lktext = body;  // read in place, kept with the rows
  bool nomem = false;
  c->lkdoc = vund_json_read_own(body, body ? strlen(body) : 0, &nomem);
  if (nomem) return vund_oom(c);
  const char *name = s.id->name;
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

int vund_do_library_find(vund_ctx *c, const vund_svc_row &s, int ext_id) {
  const char *name = s.id->name;
  const char *key = s.library->ext_member;
  if (ext_id <= 0)
    return vund_fail(c, ERR_INVALID_ARG, "%s: invalid %s", name, key);
  char q[64];
  snprintf(q, sizeof q, "%s=%d", key, ext_id);
  yyjson_doc *d;
  yyjson_val *arr;
  int rc = vund_get_array(c, s, s.library->path, q, "library", &d, &arr);
  vund_doc_guard doc(d);
  if (rc != OK) return rc;

  // Every element is examined: an answer listing the whole library still
  // gives the right item.
  size_t i, max;
  yyjson_val *el;
  yyjson_arr_foreach(arr, i, max, el) {
    if (!yyjson_is_obj(el)) continue;
    if (vund_id_member(el, key) != ext_id) continue;
    int id = vund_id_member(el, "id");
    if (id > 0) return id;
  }
  return 0;
}

// One release search into rs.
int vund_arr_releases(vund_ctx *c, const vund_svc_row &s, const char *q) {
  vund_set_drop(c);
  vund_heap<char> body;
  int rc = vund_svc_http(c, s, 0, s.releases->path, q, nullptr,
                         "release search", &body.p);
  if (rc != OK) return rc;
  vund_rset_guard fresh;
  rc = vund_rset_parse_arr(c, &fresh.r, body.p, strlen(body.p), &body.p);
  if (rc != OK) return rc;
  vund_set_store(c, fresh);
  c->rs.svc = s.svc;  // only this service can be asked to grab these rows
  c->rs.svc_gen = c->svc[s.svc].gen;  // and only as it was configured now
  if (c->rs.n == 0)
    return vund_fail(c, ERR_EMPTY, "%s: no releases", s.id->name);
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

// Builds the add body from a copy of the lookup object with the storage
// members replaced and the service's own (its hook, its addOptions); null
// only for memory (the caller has made sure every text is UTF-8).
static char *add_body(const vund_add_entry &add, yyjson_val *lookup,
                      const char *path, const char *root, int qp, int arg) {
  vund_mdoc_guard doc(yyjson_mut_doc_new(nullptr));
  yyjson_mut_doc *m = doc.p;
  if (!m) return nullptr;
  yyjson_mut_val *o = yyjson_val_mut_copy(m, lookup);
  if (!o) return nullptr;
  yyjson_mut_doc_set_root(m, o);

  static constexpr const char *k_replaced[] = {
      "path", "rootFolderPath", "qualityProfileId", "monitored", "addOptions"};
  for (const char *k : k_replaced) yyjson_mut_obj_remove_key(o, k);
  if (add.hook && !add.hook->before(m, o)) return nullptr;

  bool ok = yyjson_mut_obj_add_strcpy(m, o, "path", path) &&
            yyjson_mut_obj_add_strcpy(m, o, "rootFolderPath", root) &&
            yyjson_mut_obj_add_int(m, o, "qualityProfileId", qp) &&
            yyjson_mut_obj_add_bool(m, o, "monitored", false);
  if (ok && add.hook) ok = add.hook->after(m, o, arg);
  yyjson_mut_val *opts = ok ? yyjson_mut_obj(m) : nullptr;
  if (!opts) return nullptr;
  for (int i = 0; ok && i < add.noptions; i++) {
    const vund_add_option &op = add.options[i];
    ok = op.text ? yyjson_mut_obj_add_str(m, opts, op.name, op.text)
                 : yyjson_mut_obj_add_bool(m, opts, op.name, false);
  }
  if (!ok || !yyjson_mut_obj_add_val(m, o, "addOptions", opts)) return nullptr;
  return yyjson_mut_write(m, 0, nullptr);
}

// Posts a copy of the lookup object with the storage members replaced.
// Returns the new library id or a negative code.
int vund_add_item(vund_ctx *c, const vund_svc_row &s, yyjson_val *lookup,
                  const char *root, int qp, const char *imdb_for_path) {
  const vund_service &sd = *s.id;
  const vund_add_entry &add = *s.add;
  const vund_library_entry &lib = *s.library;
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
  const char *idkey = lib.ext_member;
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

  int arg = 0;
  if (add.hook) {
    int rc = add.hook->prepare(c, s, lookup, &arg);
    if (rc != OK) return rc;
  }
  vund_heap<char> json(add_body(add, lookup, path.p, trimmed.p, qp, arg));
  if (!json.p) return vund_oom(c);

  vund_logf(c, step_key(sd, lib.item_key, "_Add").k,
            "Adding %s details to library for %s and %s is %d", lib.item, clean,
            add.log_id, ext);
  char q[32] = "";
  if (add.query_names_item) snprintf(q, sizeof q, "%s=%d", idkey, ext);
  char what[32];
  snprintf(what, sizeof what, "add %s", lib.item);
  vund_heap<char> body;
  int rc = vund_svc_http(c, s, 1, lib.path, q, json.p, what, &body.p);
  if (rc != OK) return rc;
  bool nomem = false;
  int id = id_from_body(body.p, &nomem);
  if (nomem) return vund_oom(c);
  if (id > 0) return id;
  return vund_fail(c, ERR_JSON, "%s add: the answer carries no id", name);
}
