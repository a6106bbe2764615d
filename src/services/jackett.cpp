// jackett.cpp - Jackett (API v2.0): the indexer listing that tests the
// connection, the three-step search over all indexers, the parser of its
// answer with Jackett's members of a row, the IMDb filter's use, the
// classification by failed indexers, and its row.
#include <stdlib.h>
#include <string.h>

#include "services/services.h"

// This service's row, defined at the end.
extern const vund_svc_row k_vund_jackett;

// ---- The results answer ----------------------------------------------------

static void add_indexer(vund_rset *r, yyjson_val *ix, int *oom) {
  vund_indexer *x = vund_rset_idx_slot(r);
  if (!x) {
    *oom = 1;
    return;
  }
  int nomem = 0;
  x->id = vund_entry_text(r, vund_obj_iget(ix, "ID"), &nomem);
  x->name = vund_entry_text(r, vund_obj_iget(ix, "Name"), &nomem);
  x->error = vund_entry_text(r, vund_obj_iget(ix, "Error"), &nomem);
  x->status = vund_opt_int(vund_obj_iget(ix, "Status"), 0);
  x->results = vund_opt_int(vund_obj_iget(ix, "Results"), 0);
  if (nomem) {
    *x = vund_indexer{};
    *oom = 1;
    return;
  }
  // errored and nidx must be counted for the same entries, since vund_rset_classify compares them
  // to tell whether every indexer failed.
  if (x->status == VUND_INDEXER_FAILED) r->errored++;
  r->nidx++;
}

// Jackett's members of a row.
constexpr vund_row_members k_members = {
    .title = {"Title", VUND_TEXT},
    .tracker = {"Tracker", VUND_TEXT},
    .tracker_id = {"TrackerId", VUND_TEXT},
    .guid = {"Guid", VUND_TEXT},
    .link = {"Link", VUND_TEXT},
    .details = {"Details", VUND_TEXT},
    .magnet = {"MagnetUri", VUND_TEXT},
    .info_hash = {"InfoHash", VUND_TEXT},
    .category_desc = {"CategoryDesc", VUND_TEXT},
    .imdb = {"Imdb", VUND_IMDB},
    .tmdb = {"TMDb", VUND_TEXT},
    .tvdb = {"TVDBId", VUND_TEXT},
    .size = {"Size", VUND_SIZE},
    .seeders = {"Seeders", VUND_INT},
    .peers = {"Peers", VUND_INT},
    .files = {"Files", VUND_INT},
    .category = {"Category", VUND_CATS},
    .publish_date = {"PublishDate", VUND_TIME},
    .download_volume_factor = {"DownloadVolumeFactor", VUND_FACTOR},
};

int vund_rset_parse_jackett(vund_frame *c, vund_rset *r, const char *body,
                            size_t len, char **own) {
  *r = vund_rset{};
  const int got = vund_rset_read(r, body, len, own);
  if (got < 0) return vund_oom(c);
  if (!got) return vund_fail(c, ERR_JSON, "Jackett: response is not JSON");
  yyjson_val *root = yyjson_doc_get_root(r->doc);
  if (!yyjson_is_obj(root))
    return vund_fail(c, ERR_JSON, "Jackett: response is not a JSON object");
  yyjson_val *results = vund_obj_iget(root, "Results");
  if (!yyjson_is_arr(results))
    return vund_fail(c, ERR_JSON, "Jackett: Results is %s, not an array",
                     results ? yyjson_get_type_desc(results) : "missing");

  int oom = 0;
  size_t idx, max;
  yyjson_val *e;
  yyjson_val *ixs = vund_obj_iget(root, "Indexers");
  if (yyjson_is_arr(ixs)) {
    yyjson_arr_foreach(ixs, idx, max, e) {
      if (oom) break;
      if (yyjson_is_obj(e)) add_indexer(r, e, &oom);
    }
  } else if (ixs && !yyjson_is_null(ixs)) {
    vund_warnf(c, "Jackett: Indexers is not an array, ignored");
  }

  const size_t skipped = vund_walk_rows(
      c, r, results, vund_fill_row<k_members>, &oom, [](vund_frame *x) {
        vund_warnf(x, "Jackett: more than %d results, the rest dropped",
                   k_vund_max_rows);
      });
  if (oom) return vund_oom(c);
  if (skipped)
    vund_warnf(c, "Jackett: %d non-object rows in Results ignored",
               vund_count_int(skipped));
  return OK;
}

// ---- The indexer listing ---------------------------------------------------

// Keeps one listed indexer, its texts decoded into the set's arena.
static bool keep_indexer(void *arg, const vund_tz_indexer &in) {
  vund_rset *r = static_cast<vund_rset *>(arg);
  vund_indexer *slot = vund_rset_idx_slot(r);
  if (!slot) return false;
  vund_buf b{};
  vund_buf_guard guard(&b);
  vund_xml_text(&b, in.id, in.idlen);
  if (b.bad) return false;
  const char *id = vund_rset_text(r, b.p, b.n);
  // The buffer is reused for the name, which works because the id has already been copied into the
  // set. A failed copy of the id is checked together with the buffer below.
  b.n = 0;
  vund_xml_content(&b, in.title, in.tlen);
  if (b.bad || !id) return false;
  const char *name = vund_rset_text(r, b.p, b.n);
  if (!name) return false;
  vund_indexer &x = *slot;
  // Counted only after both texts exist, so an early return above leaves the slot outside the set.
  r->nidx++;
  x.id = id;
  x.name = name;
  x.error = vund_empty;
  x.status = VUND_INDEXER_LISTED;
  x.results = 0;
  return true;
}

int vund_torznab_parse(vund_frame *c, vund_rset *r, const char *xml) {
  *r = vund_rset{};
  if (!xml) return vund_fail(c, ERR_JSON, "Jackett: empty indexer list");
  const char *text_end = xml + strlen(xml);
  const vund_tz_check check = vund_torznab_check(xml, text_end);
  if (check.kind == VUND_TZ_ERROR) {
    if (check.auth)
      return vund_fail(c, ERR_AUTH,
                       "Jackett: API key rejected (Torznab error 100)");
    return vund_fail(c, ERR_HTTP, "Jackett: Torznab error %s", check.code);
  }
  if (check.kind != VUND_TZ_LISTING)
    return vund_fail(c, ERR_JSON, "Jackett: not a Torznab indexer list");
  // keep_indexer returns false only when memory runs out, hence the error reported here.
  if (!vund_torznab_indexers(xml, text_end, keep_indexer, r))
    return vund_oom(c);
  return OK;
}

// ---- Classification --------------------------------------------------------

// Outcome of a Jackett set by its rows and failed indexers.
int vund_rset_classify(vund_ctx *c) {
  const vund_rset &r = c->rs;
  // The nidx test matters: with no indexers listed, 0 == 0 would otherwise count as all failed. If
  // 4 of 4 failed but 3 rows came back, the outcome is PARTIAL; with no rows it is ERR_INDEXERS.
  if (r.nidx > 0 && r.errored == r.nidx) {
    if (r.n == 0)
      return vund_fail(c, ERR_INDEXERS,
                       "Jackett: all %d indexers failed; nothing was searched",
                       r.nidx);
    return vund_fail(
        c, PARTIAL,
        "Jackett: %d of %d indexers failed; %d results from the rest", r.nidx,
        r.nidx, r.n);
  }
  // This comes before the row count, so an empty answer with 1 of 3 indexers failed is PARTIAL,
  // not ERR_EMPTY: the failed one might have had results.
  if (r.errored > 0)
    return vund_fail(
        c, PARTIAL,
        "Jackett: %d of %d indexers failed; %d results from the rest",
        r.errored, r.nidx, r.n);
  if (r.n > 0) return OK;
  return vund_fail(c, ERR_EMPTY, "Jackett: no results");
}

// ---- Requests --------------------------------------------------------------

// One request to the aggregate results endpoint for the text q.
static int jackett_query(vund_ctx *c, const char *q, vund_rset *out) {
  *out = vund_rset{};
  vund_buf qs{};
  vund_buf_guard qs_guard(&qs);
  if (!vund_enc_query(&qs, "Query", q)) return vund_oom(c);

  vund_heap<char> body;
  int rc = vund_svc_http(c, k_vund_jackett, 0, "/indexers/all/results", qs.p,
                         nullptr, "search", &body.p);
  if (rc != OK) {
    if (rc == ERR_HTTP && c->last_http == 404)
      return vund_fail(c, ERR_NOT_FOUND, "Jackett search: HTTP 404");
    return rc;
  }
  rc = vund_rset_parse_jackett(c, out, body.p, strlen(body.p), &body.p);
  if (rc != OK) {
    vund_rset_free(out);
    return rc;
  }
  return OK;
}

static int jackett_test(vund_ctx *c, const vund_svc_row &s) {
  vund_log_clear(c);
  vund_rset_free(&c->rs);  // the listing replaces the set but not the stage
  vund_logf(c, "JackettV2_Test_Indexers",
            "Listing configured Jackett indexers (no search)...");
  vund_heap<char> body;
  int rc = vund_svc_http(c, s, 0, "/indexers/all/results/torznab/api",
                         "t=indexers&configured=true", nullptr, "indexer list",
                         &body.p);
  if (rc != OK) return rc;
  vund_rset_guard fresh;
  rc = vund_torznab_parse(c, &fresh.r, body.p);
  body.reset();
  if (rc != OK) return rc;
  vund_set_store(c, fresh);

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
  if (joined.bad) return vund_oom(c);
  vund_logf(c, "JackettV2_Indexers", "indexers: %s", joined.p ? joined.p : "");
  return OK;
}

static int jackett_search(vund_ctx *c, const vund_svc_row &s, int,
                          const char *imdb, const char *title,
                          const char *query) {
  bool have_imdb = imdb && *imdb;
  bool have_title = title && *title;
  bool have_q = query && *query;
  vund_log_clear(c);
  vund_set_drop(c);
  if (!have_imdb && !have_q)
    return vund_fail(c, ERR_INVALID_ARG,
                     "Jackett search: no IMDb id and no query");
  if (!c->svc[s.svc].set)
    return vund_fail(c, ERR_NOT_CONFIGURED, "Jackett is not configured");

  if (have_imdb) {
    // the system's own key, "V3" included: kept as it stands
    vund_logf(c, "JackettV3_Movie_Lookup_By_IMDbID",
              "Searching movie by using IMDbID:%s...", imdb);
    vund_rset_guard fresh;
    int rc = jackett_query(c, imdb, &fresh.r);
    if (rc != OK) return rc;
    vund_set_store(c, fresh);
    if (c->rs.n > 0) {
      c->stage = 1;
      return vund_rset_classify(c);
    }
    if (have_title) {
      char num[64];
      vund_imdb_norm(imdb, num, sizeof num);
      vund_logf(c, "JackettV2_Lookup_By_Title", "Searching by title:%s...",
                title);
      vund_rset_guard by_title;
      rc = jackett_query(c, title, &by_title.r);
      if (rc != OK) return rc;
      vund_set_store(c, by_title);
      vund_rset_filter_imdb(c, &c->rs, num);
      if (c->rs.n > 0) {
        c->stage = 2;
        return vund_rset_classify(c);
      }
    }
  }
  if (have_q) {
    vund_logf(c, "JackettV2_Lookup_By_Query", "Searching by query:%s...",
              query);
    vund_rset_guard by_query;
    int rc = jackett_query(c, query, &by_query.r);
    if (rc != OK) return rc;
    vund_set_store(c, by_query);
    if (c->rs.n > 0) c->stage = 3;
  }
  return vund_rset_classify(c);
}

// ---- The row ---------------------------------------------------------------

static constexpr vund_search_entry k_search = {.run = jackett_search};

constexpr vund_svc_row k_vund_jackett = {
    .svc = VUND_SVC_JACKETT,
    .id = &k_vund_services[VUND_SVC_JACKETT],
    .api = "/api/v2.0",
    .test = jackett_test,
    .search = &k_search,
};
static_assert(vund_row_sound(k_vund_jackett, VUND_SVC_JACKETT));
