// json_write.cpp - the one JSON writer's text escaping: a text is written
// as yyjson's writer writes it by default ('/' and non-ASCII as they are),
// eight plain bytes at a time.
#include <string.h>

#include "frame/frame.h"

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

}  // namespace

size_t vund_json_bound(const char *s, size_t len) {
  // Room for the worst case (every byte as \u00XX) is cheap for a short
  // text; a long one is measured, so that its worst case is never the block
  // refused where the real size would be granted.
  return len <= k_measure_above ? len * 6 : escaped_len(s, len);
}

char *vund_json_escape(char *o, const char *s, size_t len) {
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

void vund_json::put_str(const char *s, size_t len) {
  if (!s) s = vund_empty;
  const size_t need = vund_json_bound(s, len);
  if (need > SIZE_MAX - 8 || !room(need + 3)) {
    bad = 1;
    return;
  }
  char *o = p + n;
  *o++ = '"';
  o = vund_json_escape(o, s, len);
  if (!o) {
    bad = 1;
    return;
  }
  *o++ = '"';
  n = static_cast<size_t>(o - p);
}

void vund_json::put_name(const char *k) {
  const size_t len = strlen(k);
  if (!room(len + 3)) return;
  sep();
  p[n++] = '"';
  memcpy(p + n, k, len);
  n += len;
  p[n++] = '"';
  p[n++] = ':';
}

char *vund_json::take() {
  if (bad || !room(1)) return nullptr;
  p[n] = '\0';
  char *t = p;
  *static_cast<vund_buf *>(this) = vund_buf{};
  return t;
}
