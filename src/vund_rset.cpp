// vund_rset.cpp - the result set's lifecycle: row and indexer slots,
// release, the IMDb filter, classification and the result JSON.
#include <stdlib.h>
#include <string.h>

#include "vund_internal.h"

// ---- Slots
// -------------------------------------------------------------------

// A zero-filled row at the end of the set, or null when memory is exhausted.
vund_row *vund_rset_add_row(vund_rset *r) {
  if (r->n == r->cap) {
    const int cap = r->cap ? r->cap * 2 : 64;
    void *p = realloc(r->rows, static_cast<size_t>(cap) * sizeof(vund_row));
    if (!p) return nullptr;
    r->rows = static_cast<vund_row *>(p);
    r->cap = cap;
  }
  vund_row *w = &r->rows[r->n++];
  *w = vund_row{};
  return w;
}

// A zero-filled entry after the last one, not yet counted; null when memory
// is exhausted. Entries grow 16, 32, 64, ...
vund_indexer *vund_rset_idx_slot(vund_rset *r) {
  if (r->nidx == r->idxcap) {
    const int cap = r->idxcap ? r->idxcap * 2 : 16;
    void *p = realloc(r->idx, static_cast<size_t>(cap) * sizeof(vund_indexer));
    if (!p) return nullptr;
    r->idx = static_cast<vund_indexer *>(p);
    r->idxcap = cap;
  }
  vund_indexer *x = &r->idx[r->nidx];
  *x = vund_indexer{};
  return x;
}

// ---- Release
// -----------------------------------------------------------------

void vund_row_free(vund_row *w) {
  char *texts[] = {w->title,         w->tracker, w->tracker_id, w->guid,
                   w->link,          w->details, w->magnet,     w->info_hash,
                   w->category_desc, w->imdb,    w->tmdb,       w->tvdb};
  for (char *t : texts) free(t);
  free(w->cats);
  *w = vund_row{};
}

void vund_rset_free(vund_rset *r) {
  for (int i = 0; i < r->n; i++) vund_row_free(&r->rows[i]);
  for (int i = 0; i < r->nidx; i++) {
    free(r->idx[i].id);
    free(r->idx[i].name);
    free(r->idx[i].error);
  }
  free(r->rows);
  free(r->idx);
  yyjson_doc_free(r->doc);  // after the rows: their raw points into it
  *r = vund_rset{};
}

// ---- Filter and classification
// ---------------------------------------------------

// Drops, in place, the rows that carry an IMDb id other than num.
void vund_rset_filter_imdb(vund_ctx *c, vund_rset *r, const char *num) {
  if (r->n < 1) {
    r->n = 0;
    return;
  }
  int kept = 0, dropped = 0;
  for (int i = 0; i < r->n; i++) {
    vund_row &w = r->rows[i];
    if (w.imdb && *w.imdb && strcmp(w.imdb, num) != 0) {
      vund_row_free(&w);
      dropped++;
      continue;
    }
    if (kept != i) {
      r->rows[kept] = w;
      w = vund_row{};
    }
    kept++;
  }
  r->n = kept;
  if (dropped)
    vund_warnf(c, "stage2: dropped %d rows with a different Imdb", dropped);
}

// Outcome of a Jackett set by its rows and failed indexers.
int vund_rset_classify(vund_ctx *c) {
  const vund_rset &r = c->rs;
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
  if (r.errored > 0)
    return vund_fail(
        c, PARTIAL,
        "Jackett: %d of %d indexers failed; %d results from the rest",
        r.errored, r.nidx, r.n);
  if (r.n > 0) return OK;
  return vund_fail(c, ERR_EMPTY, "Jackett: no results");
}

// ---- Result JSON
// -------------------------------------------------------------

// Keys are constant texts and referenced; values are copied into the document.
static void add_s(yyjson_mut_doc *m, yyjson_mut_val *o, const char *k,
                  const char *v) {
  if (!o || !yyjson_mut_is_obj(o) || !k) return;
  yyjson_mut_obj_add_strcpy(m, o, k, v ? v : "");
}

static void add_row(yyjson_mut_doc *m, yyjson_mut_val *arr, const vund_row &w) {
  yyjson_mut_val *o = yyjson_mut_obj(m);
  yyjson_mut_val *cats = yyjson_mut_arr(m);
  if (!o) return;
  add_s(m, o, "title", w.title);
  add_s(m, o, "tracker", w.tracker);
  add_s(m, o, "tracker_id", w.tracker_id);
  add_s(m, o, "guid", w.guid);
  add_s(m, o, "link", w.link);
  add_s(m, o, "details", w.details);
  add_s(m, o, "magnet", w.magnet);
  add_s(m, o, "info_hash", w.info_hash);
  add_s(m, o, "category_desc", w.category_desc);
  add_s(m, o, "imdb", w.imdb);
  add_s(m, o, "tmdb", w.tmdb);
  add_s(m, o, "tvdb", w.tvdb);
  if (w.has_size)
    yyjson_mut_obj_add_uint(m, o, "size", w.size);
  else
    yyjson_mut_obj_add_null(m, o, "size");
  yyjson_mut_obj_add_int(m, o, "seeders", w.seeders);
  yyjson_mut_obj_add_int(m, o, "peers", w.peers);
  yyjson_mut_obj_add_int(m, o, "files", w.files);
  if (cats) {
    for (int k = 0; k < w.ncats; k++)
      yyjson_mut_arr_add_int(m, cats, w.cats[k]);
    yyjson_mut_obj_add_val(m, o, "category", cats);
  }
  yyjson_mut_obj_add_int(m, o, "publish_date", w.pub);
  yyjson_mut_obj_add_int(m, o, "download_volume_factor", w.dvf);
  yyjson_mut_obj_add_int(m, o, "season", w.season);
  yyjson_mut_obj_add_int(m, o, "episode", w.episode);
  yyjson_mut_obj_add_bool(m, o, "full_season", w.full_season != 0);
  yyjson_mut_arr_append(arr, o);
}

const char *vund_rset_json(vund_ctx *c) {
  vund_mdoc_guard doc(yyjson_mut_doc_new(nullptr));
  free(c->json_out);  // never valid after a new call, even a failing one
  c->json_out = nullptr;
  yyjson_mut_doc *m = doc.d;
  if (!m) return "";
  yyjson_mut_val *root = yyjson_mut_obj(m);
  yyjson_mut_doc_set_root(m, root);
  yyjson_mut_obj_add_int(m, root, "stage", c->stage);
  yyjson_mut_obj_add_int(m, root, "rc", c->last_rc);

  if (yyjson_mut_val *results = yyjson_mut_arr(m)) {
    for (int i = 0; i < c->rs.n; i++) add_row(m, results, c->rs.rows[i]);
    yyjson_mut_obj_add_val(m, root, "results", results);
  }
  if (yyjson_mut_val *ixs = yyjson_mut_arr(m)) {
    for (int i = 0; i < c->rs.nidx; i++) {
      const vund_indexer &x = c->rs.idx[i];
      yyjson_mut_val *o = yyjson_mut_obj(m);
      if (!o) continue;
      add_s(m, o, "id", x.id);
      add_s(m, o, "name", x.name);
      yyjson_mut_obj_add_int(m, o, "status", x.status);
      yyjson_mut_obj_add_int(m, o, "results", x.results);
      add_s(m, o, "error", x.error);
      yyjson_mut_arr_append(ixs, o);
    }
    yyjson_mut_obj_add_val(m, root, "indexers", ixs);
  }
  yyjson_mut_obj_add_int(m, root, "indexers_errored", c->rs.errored);
  if (yyjson_mut_val *warns = yyjson_mut_arr(m)) {
    for (int i = 0; i < c->nwarn; i++)
      if (c->warn[i]) yyjson_mut_arr_add_strcpy(m, warns, c->warn[i]);
    yyjson_mut_obj_add_val(m, root, "warnings", warns);
  }
  c->json_out = yyjson_mut_write(m, 0, nullptr);
  return c->json_out ? c->json_out : "";
}
