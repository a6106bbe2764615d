// vund_rset.cpp - the result set's lifecycle: row and indexer slots, the
// set's arena, release, the IMDb filter, classification and the result JSON.
//
// A row copies nothing: its texts are the members' own bytes in the kept
// document (NUL-terminated there, so a text with an embedded NUL ends at it,
// as a copy would), or texts made into the set's arena. Releasing a set is
// therefore a few frees whatever its size.
#include <stdlib.h>
#include <string.h>

#include "vund_internal.h"

const char vund_empty[] = "";

// ---- Slots
// -------------------------------------------------------------------

// A zero-filled row at the end of the set, or null when memory is exhausted.
// Rows grow 64, 128, 256, ...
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

// The same for an entry whose texts are heap copies the set frees.
vund_indexer *vund_rset_idx_slot_heap(vund_rset *r) {
  r->idx_heap = 1;
  return vund_rset_idx_slot(r);
}

// ---- Arena
// -------------------------------------------------------------------

struct vund_arena_block {
  vund_arena_block *next;
  size_t cap;
  size_t used;
};

namespace {

constexpr size_t k_block_first = 4096;
constexpr size_t k_block_max = size_t{1} << 20;

char *block_data(vund_arena_block *b) {
  return reinterpret_cast<char *>(b) + sizeof(vund_arena_block);
}

}  // namespace

// n bytes aligned to align (a power of two, at most that of a pointer) from
// the set's arena; null when memory is exhausted. Blocks double from 4 KiB up
// to 1 MiB; a larger request gets a block of its own.
void *vund_rset_alloc(vund_rset *r, size_t n, size_t align) {
  vund_arena_block *b = r->arena.head;
  if (b) {
    const size_t at = (b->used + align - 1) & ~(align - 1);
    if (at <= b->cap && b->cap - at >= n) {
      b->used = at + n;
      return block_data(b) + at;
    }
  }
  size_t cap = b ? b->cap * 2 : k_block_first;
  if (cap > k_block_max) cap = k_block_max;
  if (cap < n) cap = n;
  if (cap > SIZE_MAX - sizeof(vund_arena_block)) return nullptr;
  void *p = malloc(sizeof(vund_arena_block) + cap);
  if (!p) return nullptr;
  vund_arena_block *nb = static_cast<vund_arena_block *>(p);
  nb->cap = cap;
  nb->used = n;
  if (b && b->cap - b->used > cap - n) {
    // the current block keeps more room: the new one goes behind it
    nb->next = b->next;
    b->next = nb;
  } else {
    nb->next = b;
    r->arena.head = nb;
  }
  return block_data(nb);
}

// Gives back the end of p, the arena's latest allocation, past keep bytes.
void vund_rset_trim(vund_rset *r, void *p, size_t keep) {
  vund_arena_block *b = r->arena.head;
  if (!b || !p) return;
  const uintptr_t start = reinterpret_cast<uintptr_t>(block_data(b));
  const uintptr_t q = reinterpret_cast<uintptr_t>(p);
  if (q >= start && q - start + keep <= b->used)
    b->used = static_cast<size_t>(q - start) + keep;
}

// n bytes of s and a NUL, made in the arena; null when memory is exhausted.
const char *vund_rset_text(vund_rset *r, const char *s, size_t n) {
  if (n == 0) return vund_empty;
  if (n == SIZE_MAX) return nullptr;
  char *t = static_cast<char *>(vund_rset_alloc(r, n + 1, 1));
  if (!t) return nullptr;
  memcpy(t, s, n);
  t[n] = '\0';
  return t;
}

// ---- Release
// -----------------------------------------------------------------

void vund_rset_free(vund_rset *r) {
  if (r->idx_heap)
    for (int i = 0; i < r->nidx; i++) {
      free(const_cast<char *>(r->idx[i].id));
      free(const_cast<char *>(r->idx[i].name));
      free(const_cast<char *>(r->idx[i].error));
    }
  free(r->rows);
  free(r->idx);
  for (vund_arena_block *b = r->arena.head; b;) {
    vund_arena_block *next = b->next;
    free(b);
    b = next;
  }
  yyjson_doc_free(r->doc);
  *r = vund_rset{};
}

// ---- Filter and classification
// ---------------------------------------------------

// Drops, in place, the rows that carry an IMDb id other than num; their texts
// stay with the set until it is released.
void vund_rset_filter_imdb(vund_ctx *c, vund_rset *r, const char *num) {
  if (r->n < 1) {
    r->n = 0;
    return;
  }
  int kept = 0, dropped = 0;
  for (int i = 0; i < r->n; i++) {
    const vund_row &w = r->rows[i];
    if (w.imdb && *w.imdb && strcmp(w.imdb, num) != 0) {
      dropped++;
      continue;
    }
    if (kept != i) r->rows[kept] = w;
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

namespace {

// Builds the document; every step must succeed. Keys are constant texts and
// every value text is the set's or the context's own, which outlive the
// writing: nothing is copied. A text is written up to its first NUL, as the
// accessors give it.
struct json_builder {
  yyjson_mut_doc *m;
  bool ok = true;

  yyjson_mut_val *obj() {
    yyjson_mut_val *v = ok ? yyjson_mut_obj(m) : nullptr;
    ok = v != nullptr;
    return v;
  }
  yyjson_mut_val *arr() {
    yyjson_mut_val *v = ok ? yyjson_mut_arr(m) : nullptr;
    ok = v != nullptr;
    return v;
  }
  void s(yyjson_mut_val *o, const char *k, const char *v) {
    if (!v) v = vund_empty;
    ok = ok && yyjson_mut_obj_add_strn(m, o, k, v, strlen(v));
  }
  void i(yyjson_mut_val *o, const char *k, int64_t v) {
    ok = ok && yyjson_mut_obj_add_int(m, o, k, v);
  }
  void val(yyjson_mut_val *o, const char *k, yyjson_mut_val *v) {
    ok = ok && yyjson_mut_obj_add_val(m, o, k, v);
  }

  void row(yyjson_mut_val *results, const vund_row &w) {
    yyjson_mut_val *o = obj();
    yyjson_mut_val *cats = arr();
    if (!ok) return;
    s(o, "title", w.title);
    s(o, "tracker", w.tracker);
    s(o, "tracker_id", w.tracker_id);
    s(o, "guid", w.guid);
    s(o, "link", w.link);
    s(o, "details", w.details);
    s(o, "magnet", w.magnet);
    s(o, "info_hash", w.info_hash);
    s(o, "category_desc", w.category_desc);
    s(o, "imdb", w.imdb);
    s(o, "tmdb", w.tmdb);
    s(o, "tvdb", w.tvdb);
    if (w.has_size)
      ok = ok && yyjson_mut_obj_add_uint(m, o, "size", w.size);
    else
      ok = ok && yyjson_mut_obj_add_null(m, o, "size");
    i(o, "seeders", w.seeders);
    i(o, "peers", w.peers);
    i(o, "files", w.files);
    for (int k = 0; ok && k < w.ncats; k++)
      ok = yyjson_mut_arr_add_int(m, cats, w.cats[k]);
    val(o, "category", cats);
    i(o, "publish_date", w.pub);
    i(o, "download_volume_factor", w.dvf);
    i(o, "season", w.season);
    i(o, "episode", w.episode);
    ok = ok && yyjson_mut_obj_add_bool(m, o, "full_season", w.full_season != 0);
    ok = ok && yyjson_mut_arr_append(results, o);
  }
};

// Values the document needs: enough to take them from one pool.
size_t json_values(const vund_ctx *c) {
  size_t n = 16 + static_cast<size_t>(c->nwarn);
  for (int i = 0; i < c->rs.n; i++)
    n += 46 + static_cast<size_t>(c->rs.rows[i].ncats);
  n += 11 * static_cast<size_t>(c->rs.nidx);
  return n;
}

}  // namespace

// The whole outcome as one JSON text, or "" when any step of building or
// writing failed.
const char *vund_rset_json(vund_ctx *c) {
  vund_mdoc_guard doc(yyjson_mut_doc_new(nullptr));
  free(c->json_out);  // never valid after a new call, even a failing one
  c->json_out = nullptr;
  if (!doc.p || !yyjson_mut_doc_set_val_pool_size(doc.p, json_values(c)))
    return vund_empty;
  json_builder b{doc.p};
  yyjson_mut_val *root = b.obj();
  if (!b.ok) return vund_empty;
  yyjson_mut_doc_set_root(doc.p, root);
  b.i(root, "stage", c->stage);
  b.i(root, "rc", c->last_rc);

  yyjson_mut_val *results = b.arr();
  for (int i = 0; b.ok && i < c->rs.n; i++) b.row(results, c->rs.rows[i]);
  b.val(root, "results", results);

  yyjson_mut_val *ixs = b.arr();
  for (int i = 0; b.ok && i < c->rs.nidx; i++) {
    const vund_indexer &x = c->rs.idx[i];
    yyjson_mut_val *o = b.obj();
    if (!b.ok) break;
    b.s(o, "id", x.id);
    b.s(o, "name", x.name);
    b.i(o, "status", x.status);
    b.i(o, "results", x.results);
    b.s(o, "error", x.error);
    b.ok = b.ok && yyjson_mut_arr_append(ixs, o);
  }
  b.val(root, "indexers", ixs);
  b.i(root, "indexers_errored", c->rs.errored);

  yyjson_mut_val *warns = b.arr();
  for (int i = 0; b.ok && i < c->nwarn; i++)
    if (c->warn[i])
      b.ok =
          yyjson_mut_arr_add_strn(doc.p, warns, c->warn[i], strlen(c->warn[i]));
  b.val(root, "warnings", warns);
  if (!b.ok) return vund_empty;
  c->json_out = yyjson_mut_write(doc.p, 0, nullptr);
  return c->json_out ? c->json_out : vund_empty;
}
