// result_json.cpp - the whole outcome of the last call as one JSON text,
// written in one pass; a row's members come from the list of row fields.
#include <stdlib.h>
#include <string.h>

#include "api/api.h"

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

// Texts longer than this are measured before they are written.
constexpr size_t k_measure_above = 4096;

// Bytes the len bytes of s take as the inside of a JSON string; SIZE_MAX
// when they are not well-formed UTF-8.
size_t escaped_len(const char *s, size_t len) {
  const unsigned char *u = reinterpret_cast<const unsigned char *>(s);
  const unsigned char *end = u + len;
  size_t k = 0;
  while (u < end) {
    switch (k_esc.kind[*u]) {
      case k_plain:
        k++, u++;
        break;
      case k_short:
        k += 2, u++;
        break;
      case k_hex:
        k += 6, u++;
        break;
      default: {
        size_t sub = 0;
        const size_t m = vund_utf8_char(reinterpret_cast<const char *>(u),
                                        static_cast<size_t>(end - u), &sub);
        if (!m) return SIZE_MAX;
        k += m, u += m;
      }
    }
  }
  return k;
}

// The inside of a JSON string for the bytes [u, end) at o, which has room for
// their worst case; null when they are not well-formed UTF-8.
char *escape(char *o, const unsigned char *u, const unsigned char *end) {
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
    if (u == end) return o;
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
        if (!m) return nullptr;
        memcpy(o, u, m);
        o += m;
        u += m;
      }
    }
  }
}

// Bytes a text of the row takes inside its quotes at most: a plain one its
// length, a short one its worst case, a long one measured (so that its worst
// case is never the block refused where the real size would be granted);
// SIZE_MAX when it is not well-formed UTF-8.
size_t text_bound(const char *s, uint32_t len) {
  const size_t n = vund_text_len(s, len);
  if (vund_text_plain(len)) return n;
  return n <= k_measure_above ? n * 6 : escaped_len(s, n);
}

// Decimal digits of v at o (room for 20); returns their end.
inline char *put_u64(char *o, uint64_t v) { return o + vund_u64_digits(v, o); }

// The same for a signed number (room for 20).
inline char *put_i64(char *o, int64_t v) {
  if (v >= 0) return put_u64(o, static_cast<uint64_t>(v));
  *o++ = '-';
  return put_u64(o, 0 - static_cast<uint64_t>(v));
}

template <size_t N>
inline char *lit(char *o, const char (&s)[N]) {
  memcpy(o, s, N - 1);
  return o + N - 1;
}

// What a row takes beyond its texts and categories, at most: its braces and
// separator, the members' names and every number at its longest.
#define BOUND_TEXT 2
#define BOUND_SIZE 20
#define BOUND_INT 11
#define BOUND_TIME 20
#define BOUND_CATS 2
#define BOUND_FLAG 5
#define BOUND_(name, kind, m, java) \
  +sizeof(",\"" #name "\":") - 1 + BOUND_##kind
constexpr size_t k_row_fixed = 3 VUND_ROW_FIELDS(BOUND_);
#undef BOUND_
constexpr size_t k_cat_bound = 12;  // ",-2147483647"

// Writes the outcome in one pass into one growing buffer. bad turns on for
// good on exhausted memory or a text that is not well-formed UTF-8 (which
// yyjson's writer refuses): the caller then gives "" and nothing partial.
struct json_writer : vund_buf {
  json_writer() : vund_buf{} {}
  ~json_writer() { vund_buf_free(this); }
  json_writer(const json_writer &) = delete;
  json_writer &operator=(const json_writer &) = delete;

  bool ok() const { return !bad; }
  // Room for k more bytes: the one grower behind an inline check.
  bool room(size_t k) { return cap - n > k || vund_buf_grow(this, k); }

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

  // The len bytes of s as a JSON string; null is "".
  void put_str(const char *s, size_t len) {
    if (!s) s = vund_empty;
    // Room for the worst case (every byte as \u00XX) is cheap for a short
    // text; a long one is measured, so that its worst case is never the
    // block refused where the real size would be granted.
    const size_t need = len <= k_measure_above ? len * 6 : escaped_len(s, len);
    if (need > SIZE_MAX - 8 || !room(need + 3)) {
      bad = 1;
      return;
    }
    char *o = p + n;
    *o++ = '"';
    const unsigned char *u = reinterpret_cast<const unsigned char *>(s);
    o = escape(o, u, u + len);
    if (!o) {
      bad = 1;
      return;
    }
    *o++ = '"';
    n = static_cast<size_t>(o - p);
  }

  void put_uint(uint64_t v) {
    if (room(20)) n = static_cast<size_t>(put_u64(p + n, v) - p);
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
    put_str(s, s ? strlen(s) : 0);
  }
  template <size_t N>
  void member(const char (&k)[N], int64_t v) {
    put_key(k);
    put_int(v);
  }

  // One row, after a separator unless it is the first: room for all of it
  // at its longest is taken once, then every member is written straight.
  void row(const vund_row &w, bool first) {
    size_t need = k_row_fixed + static_cast<size_t>(w.ncats) * k_cat_bound;
    for (const vund_row_text &t : k_vund_row_texts) {
      const size_t b = text_bound(w.*t.p, w.*t.len);
      if (b > SIZE_MAX / 2 - need) {  // not UTF-8, or beyond any block
        bad = 1;
        return;
      }
      need += b;
    }
    if (!room(need)) {
      bad = 1;
      return;
    }
    char *o = p + n;
    if (!first) *o++ = ',';
    // every member opens with a comma; the first one's becomes the brace
    char *const open = o;
#define JSON_NAME_(name) o = lit(o, ",\"" #name "\":");
#define JSON_TEXT(name, m)                                                 \
  JSON_NAME_(name) {                                                       \
    const size_t len = vund_text_len(w.m, w.m##_len); /* null: "" */       \
    const char *s = w.m ? w.m : vund_empty;                                \
    *o++ = '"';                                                            \
    if (vund_text_plain(w.m##_len)) {                                      \
      memcpy(o, s, len);                                                   \
      o += len;                                                            \
    } else {                                                               \
      const unsigned char *u = reinterpret_cast<const unsigned char *>(s); \
      if (!(o = escape(o, u, u + len))) {                                  \
        bad = 1;                                                           \
        return;                                                            \
      }                                                                    \
    }                                                                      \
    *o++ = '"';                                                            \
  }
#define JSON_SIZE(name, m) \
  JSON_NAME_(name)         \
  o = w.has_size ? put_u64(o, w.m) : lit(o, "null");
#define JSON_INT(name, m) JSON_NAME_(name) o = put_i64(o, w.m);
#define JSON_TIME(name, m) JSON_NAME_(name) o = put_i64(o, w.m);
#define JSON_CATS(name, m)              \
  JSON_NAME_(name) {                    \
    *o++ = '[';                         \
    for (int i = 0; i < w.ncats; i++) { \
      if (i) *o++ = ',';                \
      o = put_i64(o, w.m[i]);           \
    }                                   \
    *o++ = ']';                         \
  }
#define JSON_FLAG(name, m) \
  JSON_NAME_(name)         \
  o = w.m ? lit(o, "true") : lit(o, "false");
#define JSON_FIELD_(name, kind, m, java) JSON_##kind(name, m)
    VUND_ROW_FIELDS(JSON_FIELD_)
#undef JSON_FIELD_
#undef JSON_NAME_
#undef JSON_TEXT
#undef JSON_SIZE
#undef JSON_INT
#undef JSON_TIME
#undef JSON_CATS
#undef JSON_FLAG
    *open = '{';
    *o++ = '}';
    n = static_cast<size_t>(o - p);
  }
};

// The texts of a row are scattered over the kept document, so that reading
// them is mostly waiting for memory: the rows a few places ahead are fetched
// while one is written.
constexpr int k_ahead = 4;

void prefetch_texts(const vund_row &w) {
  for (const vund_row_text &t : k_vund_row_texts) __builtin_prefetch(w.*t.p);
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
  vund_buf_reserve(&w, 256 + 1024 * static_cast<size_t>(r.n) +
                           256 * static_cast<size_t>(r.nidx) +
                           VUND_WARN_CAP * static_cast<size_t>(c->nwarn));
  w.raw("{");
  w.member("stage", c->stage);
  w.member("rc", c->last_rc);
  w.put_key("results");
  w.raw("[");
  for (int i = 0; w.ok() && i < r.n; i++) {
    if (i + k_ahead < r.n) prefetch_texts(r.rows[i + k_ahead]);
    w.row(r.rows[i], i == 0);
  }
  w.raw("]");
  w.put_key("indexers");
  w.raw("[");
  for (int i = 0; w.ok() && i < r.nidx; i++) {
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
  for (int i = 0; w.ok() && i < c->nwarn; i++)
    if (c->warn[i]) {
      w.sep();
      w.put_str(c->warn[i], strlen(c->warn[i]));
    }
  w.raw("]}");
  if (!w.ok() || !w.room(1)) return vund_empty;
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
  vund_buf_reserve(&w, 256 + 768 * static_cast<size_t>(q.n));
  w.raw("{");
  w.member("service", read ? k_vund_services[q.svc].word : "");
  w.member("page", int64_t{read ? q.page : -1});
  w.member("page_size", int64_t{read ? q.page_size : -1});
  w.member("count", int64_t{q.n});
  w.member("total", int64_t{read ? q.total : -1});
  w.put_key("entries");
  w.raw("[");
  for (int i = 0; w.ok() && i < q.n; i++) {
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
  if (!w.ok() || !w.room(1)) return vund_empty;
  w.p[w.n] = '\0';
  c->queue_out = w.p;
  w.p = nullptr;
  return c->queue_out;
}

VUND_API const char *vund_result_json(void) { return vund_rset_json(&g_vund); }
