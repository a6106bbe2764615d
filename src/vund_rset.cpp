// vund_rset.cpp - the result set's lifecycle: row and indexer slots, the
// set's arena, release, the IMDb filter, classification and the result JSON.
//
// A row copies nothing: its texts are the members' own bytes in the kept
// document (NUL-terminated there, so a text with an embedded NUL ends at it,
// as a copy would), or texts made into the set's arena. Releasing a set is
// therefore a few frees whatever its size.
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "vund_internal.h"

const char vund_empty[] = "";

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

// A zero-filled row at the end of the set, or null when memory is exhausted.
// Rows grow 64, 128, 256, ...
vund_row *vund_rset_add_row(vund_rset *r) {
  if (!room_for_one(&r->rows, &r->cap, r->n, 64)) return nullptr;
  vund_row *w = &r->rows[r->n++];
  *w = vund_row{};
  return w;
}

// A zero-filled entry after the last one, not yet counted; null when memory
// is exhausted. Entries grow 16, 32, 64, ...
vund_indexer *vund_rset_idx_slot(vund_rset *r) {
  if (!room_for_one(&r->idx, &r->idxcap, r->nidx, 16)) return nullptr;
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
  free(r->text);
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

// How a byte of a text is written: as itself, as a two-byte escape, as
// \u00XX (upper-case hex, as yyjson writes it), or as the lead of a
// multi-byte character that must be well-formed.
enum : unsigned char { k_plain, k_short, k_hex, k_multi };

struct json_escapes {
  unsigned char kind[256];
  char short_esc[0x60];  // the letter after the backslash
};

constexpr json_escapes make_escapes() {
  json_escapes e{};
  for (int c = 0; c < 0x20; c++) e.kind[c] = k_hex;
  for (int c = 0x80; c < 0x100; c++) e.kind[c] = k_multi;
  const struct {
    unsigned char c;
    char letter;
  } shorts[] = {{'\b', 'b'}, {'\t', 't'}, {'\n', 'n'}, {'\f', 'f'},
                {'\r', 'r'}, {'"', '"'},  {'\\', '\\'}};
  for (const auto &s : shorts) {
    e.kind[s.c] = k_short;
    e.short_esc[s.c] = s.letter;
  }
  return e;
}

constexpr json_escapes k_esc = make_escapes();
constexpr char k_hexdig[] = "0123456789ABCDEF";

// Whether any of the eight bytes of x is not plain: below 0x20, '"', '\\' or
// above 0x7F. Each term finds its bytes exactly while no byte is above 0x7F,
// and such a byte is special itself.
constexpr bool special(uint64_t x) {
  constexpr uint64_t ones = 0x0101010101010101ull;
  constexpr uint64_t highs = 0x8080808080808080ull;
  const uint64_t quote = x ^ (ones * '"'), bslash = x ^ (ones * '\\');
  return ((x - ones * 0x20) | (quote - ones) | (bslash - ones) | x) & highs;
}

// Writes the outcome in one pass into one growing block. ok turns false for
// good on exhausted memory or a text that is not well-formed UTF-8 (which
// yyjson's writer refuses): the caller then gives "" and nothing partial.
struct json_writer {
  char *p = nullptr;
  size_t n = 0;
  size_t cap = 0;
  bool ok = true;

  ~json_writer() { free(p); }

  // Room for k more bytes.
  bool room(size_t k) { return cap - n >= k || grow(k); }

  __attribute__((noinline)) bool grow(size_t k) {
    if (!ok) return false;
    size_t c = cap ? cap : 4096;
    while (c - n < k) {
      if (c > SIZE_MAX / 2) return ok = false;
      c *= 2;
    }
    void *q = realloc(p, c);
    if (!q) {  // doubling refused: what is needed and a little more
      const size_t need = n + k;
      const size_t more = need / 16 < SIZE_MAX - need ? need + need / 16 : need;
      if (more >= c || !(q = realloc(p, more))) return ok = false;
      c = more;
    }
    p = static_cast<char *>(q);
    cap = c;
    return true;
  }

  // Takes k bytes at once when they can be had. Only a hint: a refusal
  // leaves the writer as it was, and growth starts from a small block.
  void reserve(size_t k) {
    if (k <= cap) return;
    if (void *q = realloc(p, k)) {
      p = static_cast<char *>(q);
      cap = k;
    }
  }

  // The separator before a member or element, unless it opens its container.
  void sep() {
    if (room(1) && n && p[n - 1] != '{' && p[n - 1] != '[') p[n++] = ',';
  }

  template <size_t N>
  void raw(const char (&s)[N]) {
    if (!room(N)) return;
    memcpy(p + n, s, N - 1);
    n += N - 1;
  }

  // "k": after a separator; keys are plain ASCII.
  template <size_t N>
  void put_key(const char (&k)[N]) {
    if (!room(N + 3)) return;
    sep();
    p[n++] = '"';
    memcpy(p + n, k, N - 1);
    n += N - 1;
    p[n++] = '"';
    p[n++] = ':';
  }

  // s up to its first NUL as a JSON string; null is "".
  void put_str(const char *s) {
    if (!s) s = vund_empty;
    const size_t len = strlen(s);
    if (len > (SIZE_MAX - 8) / 6 || !room(len * 6 + 3)) {
      ok = false;
      return;
    }
    char *o = p + n;
    *o++ = '"';
    const unsigned char *u = reinterpret_cast<const unsigned char *>(s);
    const unsigned char *end = u + len;
    for (;;) {
      while (end - u >= 8) {  // eight plain bytes at a time
        uint64_t x;
        memcpy(&x, u, 8);
        if (special(x)) break;
        memcpy(o, &x, 8);
        o += 8;
        u += 8;
      }
      // the rest of that word, or of the text, up to the byte that needs more
      const unsigned char *stop = end - u > 8 ? u + 8 : end;
      while (u < stop && k_esc.kind[*u] == k_plain)
        *o++ = static_cast<char>(*u++);
      if (u == end) break;
      if (u == stop) continue;
      const unsigned char c = *u;
      switch (k_esc.kind[c]) {
        case k_short:
          *o++ = '\\';
          *o++ = k_esc.short_esc[c];
          u++;
          break;
        case k_hex:
          memcpy(o, "\\u00", 4);
          o[4] = k_hexdig[c >> 4];
          o[5] = k_hexdig[c & 15];
          o += 6;
          u++;
          break;
        default: {
          size_t sub = 0;
          const size_t m = vund_utf8_char(reinterpret_cast<const char *>(u),
                                          static_cast<size_t>(end - u), &sub);
          if (!m) {
            ok = false;
            return;
          }
          memcpy(o, u, m);
          o += m;
          u += m;
        }
      }
    }
    *o++ = '"';
    n = static_cast<size_t>(o - p);
  }

  void put_uint(uint64_t v) {
    if (!room(20)) return;
    int digits = 1;
    for (uint64_t t = v; t >= 10; t /= 10) digits++;
    n += static_cast<size_t>(digits);
    for (char *o = p + n; digits--; v /= 10)
      *--o = static_cast<char>('0' + v % 10);
  }

  void put_int(int64_t v) {
    if (v < 0) {
      if (!room(1)) return;
      p[n++] = '-';
      put_uint(0 - static_cast<uint64_t>(v));
    } else {
      put_uint(static_cast<uint64_t>(v));
    }
  }

  template <size_t N>
  void member(const char (&k)[N], const char *s) {
    put_key(k);
    put_str(s);
  }
  template <size_t N>
  void member(const char (&k)[N], int64_t v) {
    put_key(k);
    put_int(v);
  }

  void row(const vund_row &w) {
    sep();
    raw("{");
    member("title", w.title);
    member("tracker", w.tracker);
    member("tracker_id", w.tracker_id);
    member("guid", w.guid);
    member("link", w.link);
    member("details", w.details);
    member("magnet", w.magnet);
    member("info_hash", w.info_hash);
    member("category_desc", w.category_desc);
    member("imdb", w.imdb);
    member("tmdb", w.tmdb);
    member("tvdb", w.tvdb);
    put_key("size");
    if (w.has_size)
      put_uint(w.size);
    else
      raw("null");
    member("seeders", w.seeders);
    member("peers", w.peers);
    member("files", w.files);
    put_key("category");
    raw("[");
    for (int k = 0; ok && k < w.ncats; k++) {
      if (k) raw(",");
      put_int(w.cats[k]);
    }
    raw("]");
    member("publish_date", w.pub);
    member("download_volume_factor", w.dvf);
    member("season", w.season);
    member("episode", w.episode);
    put_key("full_season");
    if (w.full_season)
      raw("true");
    else
      raw("false");
    raw("}");
  }
};

// The texts of a row are scattered over the kept document, so that reading
// them is mostly waiting for memory: the rows a few places ahead are fetched
// while one is written.
constexpr int k_ahead = 4;
constexpr const char *vund_row::*k_texts[] = {
    &vund_row::title,  &vund_row::tracker,   &vund_row::tracker_id,
    &vund_row::guid,   &vund_row::link,      &vund_row::details,
    &vund_row::magnet, &vund_row::info_hash, &vund_row::category_desc,
    &vund_row::imdb,   &vund_row::tmdb,      &vund_row::tvdb};

void prefetch_texts(const vund_row &w) {
  for (const char *vund_row::*t : k_texts) __builtin_prefetch(w.*t);
}

}  // namespace

// The whole outcome as one JSON text, or "" when memory ran out or a text is
// not well-formed UTF-8. Compact, members in a fixed order, escaped as
// yyjson's writer does by default ('/' and non-ASCII as they are).
const char *vund_rset_json(vund_ctx *c) {
  free(c->json_out);  // never valid after a new call, even a failing one
  c->json_out = nullptr;
  const vund_rset &r = c->rs;
  json_writer w;
  // most rows fit in this; larger ones grow the block
  w.reserve(256 + 1024 * static_cast<size_t>(r.n) +
            256 * static_cast<size_t>(r.nidx) +
            VUND_WARN_CAP * static_cast<size_t>(c->nwarn));
  w.raw("{");
  w.member("stage", c->stage);
  w.member("rc", c->last_rc);
  w.put_key("results");
  w.raw("[");
  for (int i = 0; w.ok && i < r.n; i++) {
    if (i + k_ahead < r.n) prefetch_texts(r.rows[i + k_ahead]);
    w.row(r.rows[i]);
  }
  w.raw("]");
  w.put_key("indexers");
  w.raw("[");
  for (int i = 0; w.ok && i < r.nidx; i++) {
    const vund_indexer &x = r.idx[i];
    w.sep();
    w.raw("{");
    w.member("id", x.id);
    w.member("name", x.name);
    w.member("status", x.status);
    w.member("results", x.results);
    w.member("error", x.error);
    w.raw("}");
  }
  w.raw("]");
  w.member("indexers_errored", r.errored);
  w.put_key("warnings");
  w.raw("[");
  for (int i = 0; w.ok && i < c->nwarn; i++)
    if (c->warn[i]) {
      w.sep();
      w.put_str(c->warn[i]);
    }
  w.raw("]}");
  if (!w.ok || !w.room(1)) return vund_empty;
  w.p[w.n] = '\0';
  if (w.cap - w.n > w.n / 8)  // give back most of a generous estimate
    if (void *q = realloc(w.p, w.n + 1)) w.p = static_cast<char *>(q);
  c->json_out = w.p;
  w.p = nullptr;
  return c->json_out;
}

// The last queue page as one JSON text, by the same writer and rules: ""
// when memory ran out, never a document with parts missing.
const char *vund_queue_json_write(vund_ctx *c) {
  free(c->queue_out);  // never valid after a new call, even a failing one
  c->queue_out = nullptr;
  const vund_queue &q = c->queue;
  const bool read = q.svc != 0;
  json_writer w;
  w.reserve(256 + 768 * static_cast<size_t>(q.n));
  w.raw("{");
  w.member("service", read ? k_vund_services[q.svc].word : "");
  w.member("page", int64_t{read ? q.page : -1});
  w.member("page_size", int64_t{read ? q.page_size : -1});
  w.member("count", int64_t{q.n});
  w.member("total", int64_t{read ? q.total : -1});
  w.put_key("entries");
  w.raw("[");
  for (int i = 0; w.ok && i < q.n; i++) {
    const vund_qentry &e = q.e[i];
    w.sep();
    w.raw("{");
    w.member("id", int64_t{e.id});
    w.member("item_id", int64_t{e.item_id});
    w.member("episode_id", int64_t{e.episode_id});
    w.member("title", e.title);
    w.member("status", e.status);
    w.member("tracked_state", e.tracked_state);
    w.member("tracked_status", e.tracked_status);
    w.member("protocol", e.protocol);
    w.member("client", e.client);
    w.member("indexer", e.indexer);
    w.member("download_id", e.download_id);
    w.member("error", e.error);
    w.member("size", int64_t{e.size});
    w.member("size_left", int64_t{e.size_left});
    w.member("permille", int64_t{vund_queue_permille_of(e)});
    w.member("time_left_s", int64_t{e.time_left_s});
    w.member("eta", int64_t{e.eta});
    w.raw("}");
  }
  w.raw("]}");
  if (!w.ok || !w.room(1)) return vund_empty;
  w.p[w.n] = '\0';
  c->queue_out = w.p;
  w.p = nullptr;
  return c->queue_out;
}
