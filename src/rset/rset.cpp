// rset.cpp - the result set's lifecycle: row and indexer slots, the set's
// arena, release and the IMDb filter.
//
// A row copies nothing: its texts are the members' own bytes in the kept
// document (NUL-terminated there, so a text with an embedded NUL ends at it,
// as a copy would), or texts made into the set's arena. Releasing a set is
// therefore a few frees whatever its size.
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "rset/rset.h"

// ---- Slots
// -------------------------------------------------------------------

// Room for element n of *a, the capacity doubling from first; false when
// memory is exhausted or the count would pass an int.
template <typename T>
static bool room_for_one(T **a, int *cap, int n, int first) {
  if (n < *cap) return true;
  if (*cap > INT_MAX / 2) return false;
  const int c = *cap ? *cap * 2 : first;
  void *p = realloc(*a, static_cast<size_t>(c) * sizeof(T));
  if (!p) return false;
  *a = static_cast<T *>(p);
  *cap = c;
  return true;
}

// Rows grow 64, 128, 256, ...
vund_row *vund_rset_grow_row(vund_rset *r) {
  if (!room_for_one(&r->rows, &r->cap, r->n, 64)) return nullptr;
  vund_row *w = &r->rows[r->n++];
  *w = vund_row{};
  return w;
}

void vund_rset_reserve_rows(vund_rset *r, size_t n) {
  if (n > static_cast<size_t>(k_vund_max_rows)) n = k_vund_max_rows;
  if (n <= static_cast<size_t>(r->cap)) return;
  if (void *p = realloc(r->rows, n * sizeof(vund_row))) {
    r->rows = static_cast<vund_row *>(p);
    r->cap = static_cast<int>(n);
  }
}

// A zero-filled entry after the last one, not yet counted; null when memory
// is exhausted. Entries grow 16, 32, 64, ...
vund_indexer *vund_rset_idx_slot(vund_rset *r) {
  if (!room_for_one(&r->idx, &r->idxcap, r->nidx, 16)) return nullptr;
  vund_indexer *x = &r->idx[r->nidx];
  *x = vund_indexer{};
  return x;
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
// the set's arena; null when memory is exhausted. Blocks grow by a quarter
// from 4 KiB up to 1 MiB (the last one's unused end is what a set holds in
// vain); a larger request gets a block of its own.
void *vund_rset_alloc(vund_rset *r, size_t n, size_t align) {
  vund_arena_block *b = r->arena.head;
  if (b) {
    const size_t at = (b->used + align - 1) & ~(align - 1);
    if (at <= b->cap && b->cap - at >= n) {
      b->used = at + n;
      return block_data(b) + at;
    }
  }
  size_t cap = b ? b->cap + b->cap / 4 : k_block_first;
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

namespace {

// n bytes from s to o, short ones with word copies that stay within both
// (two overlapping ones cover any length from 8 to 16): a row's texts are
// mostly short, and a call to memcpy costs more than such a copy.
inline void copy_text(char *o, const char *s, size_t n) {
  uint64_t a, b;
  if (n > 16) {
    memcpy(o, s, n);
  } else if (n >= 8) {
    memcpy(&a, s, 8);
    memcpy(&b, s + n - 8, 8);
    memcpy(o, &a, 8);
    memcpy(o + n - 8, &b, 8);
  } else if (n >= 4) {
    uint32_t x, y;
    memcpy(&x, s, 4);
    memcpy(&y, s + n - 4, 4);
    memcpy(o, &x, 4);
    memcpy(o + n - 4, &y, 4);
  } else {
    for (size_t i = 0; i < n; i++) o[i] = s[i];
  }
}

}  // namespace

int vund_rset_pack_texts(vund_rset *r, vund_row *w) {
  // a text held in the row itself is where it is read already
  size_t total = 0;
  for (const vund_row_text &t : k_vund_row_texts)
    if (!(w->*t.len & k_vund_len_inline))
      total += vund_text_len((w->*t.p).at, w->*t.len) + 1;
  char *o = static_cast<char *>(vund_rset_alloc(r, total, 1));
  if (!o) return 0;
  for (const vund_row_text &t : k_vund_row_texts) {
    if (w->*t.len & k_vund_len_inline) continue;
    const char *p = (w->*t.p).at;
    const size_t n = vund_text_len(p, w->*t.len);
    if (!n) continue;
    copy_text(o, p, n);
    o[n] = '\0';
    w->*t.p = o;
    o += n + 1;
  }
  return 1;
}

// ---- Release ---------------------------------------------------------------

void vund_rset_free(vund_rset *r) {
  free(r->rows);
  free(r->idx);
  for (vund_arena_block *b = r->arena.head; b;) {
    vund_arena_block *next = b->next;
    free(b);
    b = next;
  }
  yyjson_doc_free(r->doc);
  free(r->text);
  *r = vund_rset{};
}

// ---- Filter ----------------------------------------------------------------

// Drops, in place, the rows that carry an IMDb id other than num; their texts
// stay with the set until it is released.
void vund_rset_filter_imdb(vund_frame *c, vund_rset *r, const char *num) {
  if (r->n < 1) {
    r->n = 0;
    return;
  }
  int kept = 0, dropped = 0;
  for (int i = 0; i < r->n; i++) {
    const vund_row &w = r->rows[i];
    const char *imdb = vund_text_get(w.imdb, w.imdb_len);
    if (imdb && *imdb && strcmp(imdb, num) != 0) {
      dropped++;
      continue;
    }
    if (kept != i) r->rows[kept] = w;
    kept++;
  }
  r->n = kept;
  // the system's own text, its wording included: kept as it stands
  if (dropped)
    vund_warnf(c, "stage2: dropped %d rows with a different Imdb", dropped);
}
