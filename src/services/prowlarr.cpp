// prowlarr.cpp - Prowlarr (API v1), the indexer manager: the connection test
// that lists its enabled indexers, the three-step search over all of them
// and the parser of its search answer. A row goes back to Prowlarr through
// vund_do_grab, as Sonarr's and Radarr's do.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "services/services.h"

namespace {

constexpr int k_svc = VUND_SVC_PROWLARR;
constexpr const vund_service &k_sd = k_vund_services[k_svc];
constexpr int k_max_indexers = VUND_MAX_RESULTS;

// Prowlarr's ids are JSON integers; 0 for anything else or out of 1..INT_MAX.
int int_id(yyjson_val *v) {
  if (yyjson_is_uint(v)) {
    const uint64_t u = yyjson_get_uint(v);
    return u >= 1 && u <= INT_MAX ? static_cast<int>(u) : 0;
  }
  return 0;  // a negative integer, a real, a text or nothing
}

// ---- Connection test --------------------------------------------------------

// The listed entries by Prowlarr's id, for the status answer to find them
// in: entries are few, but an answer may be long.
struct id_index {
  struct slot {
    int id;
    int at;
  };
  vund_heap<slot> by_id;
  int n = 0;

  bool build(const vund_rset &r) {
    by_id.p = static_cast<slot *>(
        malloc(static_cast<size_t>(r.nidx > 0 ? r.nidx : 1) * sizeof(slot)));
    if (!by_id.p) return false;
    for (int i = 0; i < r.nidx; i++)
      by_id.p[n++] = {atoi(r.idx[i].id), i};  // decimal texts made above
    qsort(by_id.p, static_cast<size_t>(n), sizeof(slot),
          [](const void *a, const void *b) {
            const int x = static_cast<const slot *>(a)->id;
            const int y = static_cast<const slot *>(b)->id;
            return (x > y) - (x < y);
          });
    return true;
  }
  // Index of the entry with this id, -1 when none.
  int find(int id) const {
    int lo = 0, hi = n;
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (by_id.p[mid].id < id)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo < n && by_id.p[lo].id == id ? by_id.p[lo].at : -1;
  }
};

// Every enabled indexer of the listing as an entry of r, which reads the
// answer (body, taken over) in place and keeps it.
int list_indexers(vund_ctx *c, vund_rset *r, char **body) {
  *r = vund_rset{};
  const int got = vund_rset_read(r, *body, strlen(*body), body);
  if (got < 0) return vund_oom(c);
  yyjson_val *root = yyjson_doc_get_root(r->doc);
  if (!yyjson_is_arr(root))
    return vund_fail(c, ERR_JSON, "Prowlarr indexer list: not a JSON array");
  size_t idx, max;
  yyjson_val *o;
  yyjson_arr_foreach(root, idx, max, o) {
    if (!yyjson_is_obj(o)) continue;
    const int id = int_id(vund_obj_iget(o, "id"));
    if (id == 0 || !yyjson_is_true(vund_obj_iget(o, "enable"))) continue;
    if (r->nidx >= k_max_indexers) {
      vund_warnf(c, "Prowlarr: more than %d indexers, the rest dropped",
                 k_max_indexers);
      break;
    }
    vund_indexer *x = vund_rset_idx_slot(r);
    if (!x) return vund_oom(c);
    char num[16];
    const int n = snprintf(num, sizeof num, "%d", id);
    yyjson_val *name = vund_obj_iget(o, "name");
    x->id = vund_rset_text(r, num, static_cast<size_t>(n));
    x->name = yyjson_is_str(name) ? yyjson_get_str(name) : vund_empty;
    x->error = vund_empty;
    x->status = VUND_INDEXER_LISTED;
    x->results = 0;
    if (!x->id) {
      *x = vund_indexer{};
      return vund_oom(c);
    }
    r->nidx++;
  }
  return OK;
}

// Marks failed the listed indexers that Prowlarr has disabled for failing.
int mark_failing(vund_ctx *c, vund_rset *r) {
  vund_heap<char> body;
  int rc = vund_http(c, k_svc, 0, "/api/v1/indexerstatus", nullptr, nullptr,
                     "indexer status", &body.p);
  if (rc != OK) return rc;
  bool nomem = false;
  vund_doc_guard doc(vund_json_read(body.p, &nomem));
  body.reset();
  if (nomem) return vund_oom(c);
  yyjson_val *root = yyjson_doc_get_root(doc.p);
  if (!yyjson_is_arr(root))
    return vund_fail(c, ERR_JSON, "Prowlarr indexer status: not a JSON array");
  id_index listed;
  if (!listed.build(*r)) return vund_oom(c);
  size_t idx, max;
  yyjson_val *o;
  yyjson_arr_foreach(root, idx, max, o) {
    const int id = int_id(vund_obj_iget(o, "indexerId"));
    const int at = id ? listed.find(id) : -1;
    if (at < 0) continue;
    vund_indexer *x = &r->idx[at];
    if (x->status == VUND_INDEXER_FAILED) continue;
    yyjson_val *till = vund_obj_iget(o, "disabledTill");
    vund_buf e{};
    vund_buf_guard e_guard(&e);
    vund_buf_puts(&e, "disabled by Prowlarr for failing");
    if (yyjson_is_str(till) && yyjson_get_len(till) > 0)
      vund_buf_printf(&e, " until %s", yyjson_get_str(till));
    if (e.bad) return vund_oom(c);
    x->error = vund_rset_text(r, e.p, e.n);
    if (!x->error) {
      x->error = vund_empty;
      return vund_oom(c);
    }
    x->status = VUND_INDEXER_FAILED;
    r->errored++;
  }
  return OK;
}

// "a, b" of the entries' names whose status is `status`, any when -1.
bool join_names(const vund_rset &r, int status, vund_buf *out) {
  int k = 0;
  for (int i = 0; i < r.nidx; i++) {
    if (status >= 0 && r.idx[i].status != status) continue;
    if (k++) vund_buf_puts(out, ", ");
    vund_buf_puts(out, r.idx[i].name);
  }
  return !out->bad;
}

// ---- The search answer ------------------------------------------------------

// Download volume factor from Prowlarr's flag names (freeleech wins); -1
// when the member is missing.
int flags_dvf(yyjson_val *flags) {
  if (!flags) return -1;
  int dvf = 1000;
  size_t idx, max;
  yyjson_val *e;
  yyjson_arr_foreach(flags, idx, max, e) {
    if (!yyjson_is_str(e)) continue;
    const char *f = yyjson_get_str(e);
    if (vund_ieq(f, "freeleech") || vund_ieq(f, "G_Freeleech"))
      dvf = 0;
    else if ((vund_ieq(f, "halfleech") || vund_ieq(f, "G_Halfleech")) &&
             dvf != 0)
      dvf = 500;
  }
  return dvf;
}

// The first category's name: categories are objects {id, name}.
vund_view category_name(yyjson_val *cats) {
  size_t idx, max;
  yyjson_val *e;
  yyjson_arr_foreach(cats, idx, max, e) {
    yyjson_val *name = vund_obj_iget(e, "name");
    int weird;
    if (yyjson_is_str(name)) return vund_val_view(nullptr, name, &weird);
  }
  return {vund_empty, 0};
}

enum {
  P_TITLE,
  P_INDEXER,
  P_INDEXER_ID,
  P_GUID,
  P_DOWNLOAD_URL,
  P_INFO_URL,
  P_MAGNET_URL,
  P_INFO_HASH,
  P_TMDB,
  P_TVDB,
  P_IMDB,
  P_SIZE,
  P_SEEDERS,
  P_LEECHERS,
  P_CATEGORIES,
  P_PUBLISH_DATE,
  P_FLAGS,
  P_COUNT
};

constexpr const char *k_names[P_COUNT] = {
    "title",       "indexer",     "indexerId", "guid",     "downloadUrl",
    "infoUrl",     "magnetUrl",   "infoHash",  "tmdbId",   "tvdbId",
    "imdbId",      "size",        "seeders",   "leechers", "categories",
    "publishDate", "indexerFlags"};
constexpr vund_key_set<P_COUNT> k_keys(k_names);

// A service that knows no id sends 0.
void zero_is_none(const char *&p, uint32_t &len) {
  if (p && p[0] == '0' && p[1] == '\0')
    vund_text_set(p, len, vund_empty, 0, true);
}

#define TEXT_(f, j) \
  vund_text_set(w->f, w->f##_len, vund_field_text(c, r, m[j], k[j], oom))

// A release row, filled from Prowlarr's members as a release list's row is,
// with its categories (objects) and indexer flags (names).
void prowlarr_row(vund_frame *c, vund_rset *r, vund_row *w, yyjson_val *o,
                  int *oom) {
  yyjson_val *m[P_COUNT];
  vund_pick(o, k_keys, m);
  const char *const *k = k_names;
  w->raw = o;
  TEXT_(title, P_TITLE);
  TEXT_(tracker, P_INDEXER);
  TEXT_(tracker_id, P_INDEXER_ID);
  TEXT_(guid, P_GUID);
  TEXT_(link, P_DOWNLOAD_URL);
  TEXT_(details, P_INFO_URL);
  TEXT_(magnet, P_MAGNET_URL);
  TEXT_(info_hash, P_INFO_HASH);
  vund_text_set(w->category_desc, w->category_desc_len,
                yyjson_is_arr(m[P_CATEGORIES]) ? category_name(m[P_CATEGORIES])
                                               : vund_view{vund_empty, 0});
  TEXT_(tmdb, P_TMDB);
  TEXT_(tvdb, P_TVDB);
  zero_is_none(w->tmdb, w->tmdb_len);
  zero_is_none(w->tvdb, w->tvdb_len);
  vund_imdb_field(r, w, m[P_IMDB], oom);
  vund_size_field(w, m[P_SIZE]);
  w->seeders = vund_opt_int(m[P_SEEDERS], -1);
  w->peers = vund_opt_int(m[P_LEECHERS], -1);
  w->files = -1;
  if (!vund_cats_field(r, w, m[P_CATEGORIES])) *oom = 1;
  w->pub = vund_time_field(m[P_PUBLISH_DATE]);
  // missing: unknown; a list: its names; anything else counts in full, as
  // for a release list
  w->dvf =
      yyjson_is_arr(m[P_FLAGS]) || !m[P_FLAGS] ? flags_dvf(m[P_FLAGS]) : 1000;
  w->season = -1;
  w->episode = -1;
  w->full_season = 0;
}

#undef TEXT_

// ---- Search -----------------------------------------------------------------

// The IMDb token Prowlarr's indexers expect: tt and at least seven digits.
// num is a normalised id (at most 63 digits).
void imdb_token(const char (&num)[64], char (&out)[96]) {
  const size_t n = strnlen(num, sizeof num - 1);
  const int pad = n < 7 ? static_cast<int>(7 - n) : 0;
  snprintf(out, sizeof out, "{imdbid:tt%.*s%.63s}", pad, "0000000", num);
}

// The error answer's "message", when the body is a JSON object with one.
// *nomem when the body could not be read for memory.
bool answer_message(const char *body, char (&out)[VUND_ERR_CAP], bool *nomem) {
  *nomem = false;
  if (!body) return false;
  vund_doc_guard doc(vund_json_read(body, nomem));
  yyjson_val *m = vund_obj_iget(yyjson_doc_get_root(doc.p), "message");
  if (!yyjson_is_str(m) || yyjson_get_len(m) == 0) return false;
  snprintf(out, sizeof out, "%s", yyjson_get_str(m));
  return true;
}

// One request to the search endpoint, its rows into out.
int search_once(vund_ctx *c, const char *text, const char *type,
                vund_rset *out) {
  *out = vund_rset{};
  vund_buf qs{};
  vund_buf_guard qs_guard(&qs);
  vund_heap<char> enc(vund_enc(text));
  if (!enc.p) return vund_oom(c);
  vund_buf_printf(&qs, "query=%s&type=%s", enc.p, type);
  if (qs.bad) return vund_oom(c);

  vund_heap<char> body;
  int rc = vund_http(c, k_svc, 0, "/api/v1/search", qs.p, nullptr, "search",
                     &body.p);
  if (rc == ERR_HTTP && c->last_http == 400) {
    // Prowlarr's answer when none of the chosen indexers is available.
    char msg[VUND_ERR_CAP];
    bool nomem = false;
    if (answer_message(body.p, msg, &nomem))
      return vund_fail(c, ERR_INDEXERS, "Prowlarr search: %s", msg);
    if (nomem) return vund_oom(c);
  }
  if (rc == ERR_HTTP && c->last_http == 429)
    return vund_fail(c, ERR_HTTP,
                     "Prowlarr search: HTTP 429, the indexers limit the "
                     "rate; search again later");
  if (rc != OK) return rc;
  rc = vund_prowlarr_parse(c, out, body.p, strlen(body.p), &body.p);
  if (rc != OK) return rc;
  out->svc = k_svc;  // only Prowlarr can be asked to grab these rows
  out->svc_gen = c->svc[k_svc].gen;  // as it is configured now
  return OK;
}

// One step of the search: logged, asked, its rows stored (those of another
// IMDb id dropped when filter is given); *found when any remain, which ends
// the search at this stage.
int search_step(vund_ctx *c, const char *step, const char *what,
                const char *term, const char *type, const char *filter,
                int stage, bool *found) {
  vund_logf(c, step_key(k_sd, step).k, "Searching by %s:%s...", what, term);
  vund_rset_guard fresh;
  int rc = search_once(c, term, type, &fresh.r);
  if (rc != OK) return rc;
  vund_set_store(c, fresh);
  if (filter) vund_rset_filter_imdb(c, &c->rs, filter);
  *found = c->rs.n > 0;
  if (*found) c->stage = stage;
  return OK;
}

}  // namespace

int vund_prowlarr_parse(vund_frame *c, vund_rset *r, const char *body,
                        size_t len, char **own) {
  return vund_rset_parse_list(c, r, body, len, own, prowlarr_row);
}

int vund_do_prowlarr_test(vund_ctx *c) {
  vund_log_clear(c);
  vund_set_drop(c);
  vund_logf(c, step_key(k_sd, "Test_Indexers").k,
            "Listing Prowlarr indexers (no search)...");
  vund_heap<char> body;
  int rc = vund_http(c, k_svc, 0, "/api/v1/indexer", nullptr, nullptr,
                     "indexer list", &body.p);
  if (rc != OK) return rc;
  vund_rset_guard fresh;
  rc = list_indexers(c, &fresh.r, &body.p);
  if (rc != OK) return rc;
  vund_set_store(c, fresh);
  vund_rset &r = c->rs;

  if (r.nidx == 0) {
    vund_warnf(c, "Prowlarr: no indexer is enabled");
    vund_logf(c, step_key(k_sd, "NoIndexers").k,
              "no indexer is enabled in Prowlarr");
    return OK;
  }
  vund_logf(c, step_key(k_sd, "Get_IndexerStatus").k,
            "Getting indexer status...");
  rc = mark_failing(c, &r);
  if (rc == ERR_OOM) return rc;
  if (rc != OK) {
    // The listing stands on its own; without the status every entry stays
    // listed.
    vund_warnf(c,
               "Prowlarr: indexer status not read (%s); indexers shown as "
               "listed",
               c->err);
    c->err[0] = '\0';
  }
  vund_buf all{}, failing{};
  vund_buf_guard all_guard(&all), failing_guard(&failing);
  if (!join_names(r, -1, &all) || !join_names(r, VUND_INDEXER_FAILED, &failing))
    return vund_oom(c);
  vund_logf(c, step_key(k_sd, "Indexers").k, "indexers: %s",
            all.p ? all.p : "");
  if (r.errored > 0)
    vund_logf(c, step_key(k_sd, "Failing_Indexers").k,
              "disabled for failing: %s", failing.p ? failing.p : "");
  return OK;
}

int vund_do_prowlarr_search(vund_ctx *c, int kind, const char *imdb,
                            const char *title, const char *query) {
  const char *t = title && *title ? title : nullptr;
  const char *q = query && *query ? query : nullptr;
  vund_log_clear(c);
  vund_set_drop(c);
  static constexpr const char *k_type[] = {"search", "tvsearch", "movie"};
  if (kind < VUND_KIND_ANY || kind > VUND_KIND_MOVIE)
    return vund_fail(c, ERR_INVALID_ARG, "Prowlarr search: unknown kind %d",
                     kind);
  char num[64];
  vund_imdb_norm(imdb, num, sizeof num);
  const bool by_imdb = kind != VUND_KIND_ANY && num[0] && strcmp(num, "0");
  if (!by_imdb && !t && !q)
    return vund_fail(c, ERR_INVALID_ARG,
                     kind == VUND_KIND_ANY
                         ? "Prowlarr search: no title and no query"
                         : "Prowlarr search: no usable IMDb id, no title and "
                           "no query");
  if (!c->svc[k_svc].set)
    return vund_fail(c, ERR_NOT_CONFIGURED, "Prowlarr is not configured");

  bool found = false;
  int rc;
  if (by_imdb) {
    char token[96];
    imdb_token(num, token);
    rc = search_step(c, "Search_By_IMDbID", "IMDb id", token, k_type[kind],
                     nullptr, 1, &found);
    if (rc != OK || found) return rc;
  }
  if (t) {
    rc = search_step(c, "Search_By_Title", "title", t, k_type[kind],
                     imdb && *imdb ? num : nullptr, 2, &found);
    if (rc != OK || found) return rc;
  }
  if (q) {
    rc = search_step(c, "Search_By_Query", "query", q, "search", nullptr, 3,
                     &found);
    if (rc != OK || found) return rc;
  }
  return vund_fail(c, ERR_EMPTY, "Prowlarr: no results");
}
