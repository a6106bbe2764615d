// text.cpp - copies, case-insensitive equality, the growable buffer and the
// UTF-8 checks and repair every text of the library goes through.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "frame/frame.h"

const char vund_empty[] = "";

char *vund_strndup(const char *s, size_t n) {
  if (!s) return nullptr;
  char *p = static_cast<char *>(malloc(n + 1));
  if (!p) return nullptr;
  memcpy(p, s, n);
  p[n] = '\0';
  return p;
}

char *vund_strdup(const char *s) {
  return s ? vund_strndup(s, strlen(s)) : nullptr;
}

int vund_ieq(const char *a, const char *b) {
  if (!a || !b) return 0;
  const unsigned char *x = reinterpret_cast<const unsigned char *>(a);
  const unsigned char *y = reinterpret_cast<const unsigned char *>(b);
  for (;; x++, y++) {
    unsigned char p = *x, q = *y;
    if (p >= 'A' && p <= 'Z') p |= 0x20;
    if (q >= 'A' && q <= 'Z') q |= 0x20;
    if (p != q) return 0;
    if (!p) return 1;
  }
}

// ---- Growable buffer -------------------------------------------------------

bool vund_buf_grow(vund_buf *b, size_t n) {
  if (b->bad) return false;
  size_t need = b->n + n + 1;
  if (need < n) {  // size_t overflow: treat as exhausted memory
    b->bad = 1;
    return false;
  }
  if (need > b->cap) {
    size_t cap = b->cap ? b->cap : 128;
    while (cap < need) {
      if (cap > SIZE_MAX / 2) {
        b->bad = 1;
        return false;
      }
      cap *= 2;
    }
    char *p = static_cast<char *>(realloc(b->p, cap));
    if (!p) {  // doubling refused: what is needed and a little more
      const size_t more = need / 16 < SIZE_MAX - need ? need + need / 16 : need;
      if (more >= cap || !(p = static_cast<char *>(realloc(b->p, more)))) {
        b->bad = 1;
        return false;
      }
      cap = more;
    }
    b->p = p;
    b->cap = cap;
  }
  return true;
}

void vund_buf_reserve(vund_buf *b, size_t k) {
  if (b->bad || k <= b->cap) return;
  if (void *q = realloc(b->p, k)) {
    b->p = static_cast<char *>(q);
    b->cap = k;
  }
}

void vund_buf_put(vund_buf *b, const char *s, size_t n) {
  if (!vund_buf_room(b, n)) return;
  if (n) memcpy(b->p + b->n, s, n);
  b->n += n;
  b->p[b->n] = '\0';
}

void vund_buf_printf(vund_buf *b, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list again;
  va_copy(again, ap);
  int n = vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  if (n < 0) {
    b->bad = 1;
  } else if (vund_buf_room(b, static_cast<size_t>(n))) {
    vsnprintf(b->p + b->n, static_cast<size_t>(n) + 1, fmt, again);
    b->n += static_cast<size_t>(n);
  }
  va_end(again);
}

void vund_buf_puts(vund_buf *b, const char *s) {
  vund_buf_put(b, s, strlen(s));
}

char *vund_buf_take(vund_buf *b) {
  char *out = b->bad ? nullptr : b->p;
  if (b->bad) free(b->p);
  *b = vund_buf{};
  return out;
}

void vund_buf_free(vund_buf *b) {
  free(b->p);
  *b = vund_buf{};
}

char *vund_enc(const char *s) { return kestrune_percent_encode(s); }

// ---- UTF-8 -----------------------------------------------------------------

size_t vund_utf8_char(const char *s, size_t n, size_t *sub) {
  const unsigned char *u = reinterpret_cast<const unsigned char *>(s);
  const unsigned char b = u[0];
  if (b < 0x80) return 1;
  size_t len;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    if (b == 0xE0) lo = 0xA0;  // overlong
    if (b == 0xED) hi = 0x9F;  // surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) lo = 0x90;  // overlong
    if (b == 0xF4) hi = 0x8F;  // beyond U+10FFFF
  } else {
    *sub = 1;
    return 0;
  }
  size_t i = 1;
  for (; i < len && i < n; i++) {
    if (u[i] < lo || u[i] > hi) break;
    lo = 0x80;
    hi = 0xBF;
  }
  if (i == len) return len;
  *sub = i;
  return 0;
}

size_t vund_utf8_cut(const char *s, size_t n) {
  const unsigned char *u = reinterpret_cast<const unsigned char *>(s);
  size_t k = n;
  while (k > 0 && n - k < 3 && (u[k - 1] & 0xC0) == 0x80) k--;
  if (k == 0) return n;
  k--;  // the byte that may start the last character
  size_t sub = 0;
  if (u[k] >= 0xC2 && u[k] <= 0xF4 && !vund_utf8_char(s + k, n - k, &sub) &&
      sub == n - k)
    return k;  // a character the cut left unfinished
  return n;
}

static constexpr char k_replacement[] = "\xEF\xBF\xBD";

// The one walk of the repair: hands emit the well-formed runs of s[0..n) and
// a U+FFFD for each ill-formed sequence, in order, until emit says stop.
template <typename Emit>
static void utf8_walk(const char *s, size_t n, Emit emit) {
  size_t run = 0, i = 0;  // s[run, i) is well-formed and not yet handed on
  while (i < n) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      i++;
      continue;
    }
    size_t sub = 0;
    const size_t k = vund_utf8_char(s + i, n - i, &sub);
    if (k) {
      i += k;
      continue;
    }
    if (!emit(s + run, i - run) || !emit(k_replacement, 3)) return;
    i += sub;
    run = i;
  }
  emit(s + run, n - run);
}

size_t vund_utf8_repair(const char *s, size_t n, char *out, size_t cap) {
  size_t w = 0;
  utf8_walk(s, n, [&](const char *piece, size_t len) {
    // a piece that does not fit is cut at its last whole character
    const size_t take = len <= cap - w ? len : vund_utf8_cut(piece, cap - w);
    memcpy(out + w, piece, take);
    w += take;
    return take == len;
  });
  return w;
}

void vund_buf_put_utf8(vund_buf *b, const char *s, size_t n) {
  utf8_walk(s, n, [&](const char *piece, size_t len) {
    vund_buf_put(b, piece, len);
    return true;
  });
}

int vund_utf8_valid(const char *s, size_t n) {
  size_t sub = 0;
  for (size_t i = 0; i < n;) {
    const size_t k = vund_utf8_char(s + i, n - i, &sub);
    if (!k) return 0;
    i += k;
  }
  return 1;
}
