// json.cpp - the one JSON reader and lenient access to what it read: member
// lookup by exact name first and then without regard to case, the texts and
// numbers of scalars, ids, ISO 8601 times, time spans and IMDb ids.
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "wire/wire.h"

namespace {

// The reader's allocator: the C heap, with the size of each block it hands
// out kept, so that the document's own block can be measured afterwards.
struct read_heap {
  struct block {
    void *p;
    size_t n;
  } b[4];  // the reader holds two or three blocks at a time
  int nb;
  void note(void *p, size_t n) {
    for (int i = 0; i < nb; i++)
      if (b[i].p == p) {
        b[i].n = n;
        return;
      }
    if (nb < 4) b[nb++] = {p, n};
  }
  void drop(void *p) {
    for (int i = 0; i < nb; i++)
      if (b[i].p == p) b[i] = b[--nb];
  }
  size_t size_of(const void *p) const {
    for (int i = 0; i < nb; i++)
      if (b[i].p == p) return b[i].n;
    return 0;
  }
};

void *heap_malloc(void *ctx, size_t n) {
  void *p = malloc(n);
  if (p) static_cast<read_heap *>(ctx)->note(p, n);
  return p;
}
void *heap_realloc(void *ctx, void *old, size_t, size_t n) {
  read_heap *h = static_cast<read_heap *>(ctx);
  const size_t was = h->size_of(old);
  h->drop(old);  // gone, or given back under its old size
  void *p = realloc(old, n);
  h->note(p ? p : old, p ? n : was);
  return p;
}
void heap_free(void *ctx, void *p) {
  static_cast<read_heap *>(ctx)->drop(p);
  free(p);
}

void *plain_malloc(void *, size_t n) { return malloc(n); }
void *plain_realloc(void *, void *p, size_t, size_t n) { return realloc(p, n); }
void plain_free(void *, void *p) { free(p); }
constexpr yyjson_alc k_plain_heap = {plain_malloc, plain_realloc, plain_free,
                                     nullptr};

// The reader reserves room for values by an estimate from the text's length,
// a value for every few bytes, and keeps all of it: a set would hold two or
// three times what its values take for as long as it lives. The document's
// values are one array from its root to the last value, in the block that
// begins with the document, so the end past them is given back. Nothing in
// that array points into it (a container finds its members by offset), so a
// block the allocator moves needs only its root moved with it.
yyjson_doc *fit(yyjson_doc *d, const read_heap &h) {
  if (!d) return d;
  const size_t have = h.size_of(d);
  const char *base = reinterpret_cast<const char *>(d);
  const char *root = reinterpret_cast<const char *>(d->root);
  const size_t nval = yyjson_doc_get_val_count(d);
  if (!have || root < base + sizeof *d || root > base + have ||
      nval > (base + have - root) / sizeof(yyjson_val))
    return d;  // not laid out as expected: kept as it is
  const size_t at = static_cast<size_t>(root - base);
  const size_t used = at + nval * sizeof(yyjson_val);
  if (have - used < have / 8) return d;
  void *p = realloc(d, used);
  if (!p) return d;  // it keeps its room
  yyjson_doc *nd = static_cast<yyjson_doc *>(p);
  nd->root = reinterpret_cast<yyjson_val *>(static_cast<char *>(p) + at);
  return nd;
}

yyjson_doc *read(char *text, size_t len, yyjson_read_flag flags, bool *nomem) {
  read_heap h{};
  // the document keeps the allocator, and frees itself through it later,
  // when this record is gone: only the C heap's functions are kept
  const yyjson_alc counting = {heap_malloc, heap_realloc, heap_free, &h};
  yyjson_read_err e{};
  yyjson_doc *d = yyjson_read_opts(text, len, flags, &counting, &e);
  if (!d && e.code == YYJSON_READ_ERROR_MEMORY_ALLOCATION) *nomem = true;
  if (d) d->alc = k_plain_heap;
  return fit(d, h);
}

}  // namespace

yyjson_doc *vund_json_read(const char *text, size_t len, bool *nomem) {
  *nomem = false;
  if (!text) return nullptr;
  // without YYJSON_READ_INSITU the text is only read
  return read(const_cast<char *>(text), len, 0, nomem);
}

static_assert(k_vund_answer_pad >= YYJSON_PADDING_SIZE,
              "answers are padded for the in-place reader");

yyjson_doc *vund_json_read_own(char *answer, size_t len, bool *nomem) {
  *nomem = false;
  if (!answer) return nullptr;
  return read(answer, len, YYJSON_READ_INSITU, nomem);
}

int vund_name_match(const char *a, const char *b, size_t n) {
  int m = 2;
  for (size_t i = 0; i < n; i++) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x == y) continue;
    if (x >= 'A' && x <= 'Z') x |= 0x20;
    if (y >= 'A' && y <= 'Z') y |= 0x20;
    if (x != y) return 0;
    m = 1;
  }
  return m;
}

static bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

// Decimal text of v into buf (at least 21 bytes); returns the length.
static size_t u64_text(unsigned long long v, char *buf) {
  const size_t n = vund_u64_digits(v, buf);
  buf[n] = '\0';
  return n;
}

const char *vund_scalar_text(yyjson_val *v, char *buf, size_t *len) {
  switch (yyjson_get_type(v)) {
    case YYJSON_TYPE_NONE:  // a missing member
    case YYJSON_TYPE_NULL:
      buf[0] = '\0';
      *len = 0;
      return buf;
    case YYJSON_TYPE_STR:
      *len = yyjson_get_len(v);
      return yyjson_get_str(v);
    case YYJSON_TYPE_BOOL:
      if (yyjson_get_bool(v)) {
        memcpy(buf, "true", 5);
        *len = 4;
      } else {
        memcpy(buf, "false", 6);
        *len = 5;
      }
      return buf;
    case YYJSON_TYPE_NUM:
      break;
    default:
      return nullptr;
  }
  if (yyjson_is_uint(v)) {
    *len = u64_text(yyjson_get_uint(v), buf);
  } else if (yyjson_is_sint(v)) {
    long long s = yyjson_get_sint(v);
    if (s < 0) {
      buf[0] = '-';
      // negate through unsigned: -LLONG_MIN does not fit a long long
      *len = 1 + u64_text(0ULL - static_cast<unsigned long long>(s), buf + 1);
    } else {
      *len = u64_text(static_cast<unsigned long long>(s), buf);
    }
  } else {
    double d = yyjson_get_real(v);
    int n = isfinite(d) && d == floor(d) && fabs(d) < 9e15
                ? snprintf(buf, 64, "%.0f", d)
                : snprintf(buf, 64, "%.17g", d);
    *len = n > 0 ? static_cast<size_t>(n) : 0;
  }
  return buf;
}

// Checks and truncation shared by reals and numeric texts.
static bool real_to_ll(double d, long long *out) {
  if (!isfinite(d) || d < -9.2e18 || d > 9.2e18) return false;
  *out = static_cast<long long>(d);  // truncates toward zero
  return true;
}

// ---- Field access and value conversion
// ---------------------------------------------------------

// One walk: an exact name returns at once; otherwise the first name equal
// without regard to case. Names are compared by their stored length, so a
// name with an embedded NUL never matches a shorter key.
yyjson_val *vund_obj_iget(yyjson_val *obj, const char *key) {
  if (!yyjson_is_obj(obj) || !key) return nullptr;
  const size_t klen = strlen(key);
  yyjson_val *folded = nullptr;
  size_t idx, max;
  yyjson_val *k, *v;
  yyjson_obj_foreach(obj, idx, max, k, v) {
    if (unsafe_yyjson_get_len(k) != klen) continue;
    const int m = vund_name_match(unsafe_yyjson_get_str(k), key, klen);
    if (m == 2) return v;
    if (m == 1 && !folded) folded = v;
  }
  return folded;
}

char *vund_val_str(yyjson_val *v, int *weird) {
  if (weird) *weird = 0;
  char buf[64];
  size_t len = 0;
  const char *t = vund_scalar_text(v, buf, &len);
  if (!t) {
    if (weird) *weird = 1;
    return vund_strndup("", 0);
  }
  return vund_strndup(t, len);
}

int vund_val_int_any(yyjson_val *v, long long *out) {
  if (!v) return 0;
  if (yyjson_is_uint(v)) {
    unsigned long long u = yyjson_get_uint(v);
    if (u > static_cast<unsigned long long>(LLONG_MAX)) return 0;
    *out = static_cast<long long>(u);
    return 1;
  }
  if (yyjson_is_sint(v)) {
    *out = yyjson_get_sint(v);
    return 1;
  }
  if (yyjson_is_real(v)) return real_to_ll(yyjson_get_real(v), out) ? 1 : 0;
  if (!yyjson_is_str(v)) return 0;
  size_t len = yyjson_get_len(v);
  if (len == 0) return 0;
  const char *s = yyjson_get_str(v);
  char *end = nullptr;
  double d = strtod(s, &end);
  // only blanks may follow, up to the string's stored end
  for (const char *p = end; p < s + len; p++)
    if (*p != ' ') return 0;
  long long r;
  if (!real_to_ll(d, &r)) return 0;
  *out = r;
  return 1;
}

// Exactly n digits at s.
static bool dig(const char *s, int n, int *out) {
  int v = 0;
  for (int i = 0; i < n; i++) {
    if (!is_digit(s[i])) return false;
    v = v * 10 + (s[i] - '0');
  }
  *out = v;
  return true;
}

// Proleptic Gregorian days since 1970-01-01.
static long long days_from_civil(long long y, unsigned int m, unsigned int d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

long long vund_parse_iso(const char *s) {
  // every byte is checked in order, so the first failing one stops the
  // reading before a text's end
  if (!s) return -1;
  int y, mo, d;
  if (!dig(s, 4, &y) || s[4] != '-' || !dig(s + 5, 2, &mo) || s[7] != '-' ||
      !dig(s + 8, 2, &d))
    return -1;
  if (y < 1900 || mo < 1 || mo > 12 || d < 1 || d > 31) return -1;
  const char *p = s + 10;
  int hh = 0, mi = 0, ss = 0, ms = 0;
  if (*p == 'T' || *p == ' ') {
    p++;
    if (!dig(p, 2, &hh) || p[2] != ':' || !dig(p + 3, 2, &mi)) return -1;
    if (hh > 23 || mi > 59) return -1;
    p += 5;
    if (*p == ':') {
      if (!dig(p + 1, 2, &ss) || ss > 60) return -1;
      p += 3;
      if (*p == '.') {
        p++;
        int scale = 100;
        for (; is_digit(*p); p++) {
          ms += (*p - '0') * scale;
          scale /= 10;  // past the third digit the rest adds nothing
        }
      }
    }
  }
  long long off = 0;  // seconds east of UTC
  if (*p == 'Z' || *p == 'z') {
    p++;
  } else if (*p == '+' || *p == '-') {
    const int sign = *p == '+' ? 1 : -1;
    int oh, om = 0;
    if (!dig(p + 1, 2, &oh)) return -1;
    p += 3;
    if (*p == ':') {
      if (!dig(p + 1, 2, &om)) return -1;
      p += 3;
    } else if (is_digit(*p)) {
      if (!dig(p, 2, &om)) return -1;
      p += 2;
    }
    off = sign * (oh * 3600LL + om * 60LL);
  }
  if (*p) return -1;
  long long t = ((days_from_civil(y, static_cast<unsigned>(mo),
                                  static_cast<unsigned>(d)) *
                      24 +
                  hh) *
                     60 +
                 mi) *
                    60 +
                ss - off;
  return t * 1000 + ms;
}

// ---- Ids and time spans -----------------------------------------------------

int vund_json_id(yyjson_val *v) {
  if (yyjson_is_uint(v)) {
    const uint64_t u = yyjson_get_uint(v);
    return u >= 1 && u <= INT_MAX ? static_cast<int>(u) : 0;
  }
  return 0;  // a negative integer, a real, a text or nothing
}

long long vund_timespan_s(const char *s) {
  if (!s) return -1;
  // [d.]hh:mm:ss[.fraction]: the first field is days when a '.' ends it
  const char *p = s;
  long long first = 0;
  int digits = 0;
  for (; is_digit(*p); p++, digits++) {
    if (first > (LLONG_MAX - 9) / 10) return -1;
    first = first * 10 + (*p - '0');
  }
  if (digits == 0) return -1;
  long long days = 0, hours = first;
  if (*p == '.') {
    days = first;
    p++;
    hours = 0;
    digits = 0;
    for (; is_digit(*p) && digits < 3; p++, digits++)
      hours = hours * 10 + (*p - '0');
    if (digits == 0 || hours > 23) return -1;
  }
  if (*p != ':' || !is_digit(p[1]) || !is_digit(p[2]) || p[3] != ':' ||
      !is_digit(p[4]) || !is_digit(p[5]))
    return -1;
  const int mins = (p[1] - '0') * 10 + (p[2] - '0');
  const int secs = (p[4] - '0') * 10 + (p[5] - '0');
  if (mins > 59 || secs > 59) return -1;
  p += 6;
  if (*p == '.') {
    if (!is_digit(p[1])) return -1;
    for (p++; is_digit(*p); p++) {
    }
  }
  if (*p) return -1;
  long long t;
  if (__builtin_mul_overflow(days, 86400LL, &t) ||
      __builtin_mul_overflow(hours, 3600LL, &hours) ||
      __builtin_add_overflow(t, hours, &t) ||
      __builtin_add_overflow(t, mins * 60LL + secs, &t))
    return -1;
  return t;
}

void vund_imdb_norm(const char *in, char *out, size_t cap) {
  if (cap >= 1) out[0] = '\0';
  if (!in || cap < 2) return;
  const char *p = in;
  while (*p == ' ') p++;
  if ((p[0] == 't' || p[0] == 'T') && (p[1] == 't' || p[1] == 'T')) p += 2;
  if (!is_digit(*p)) return;
  while (*p == '0' && is_digit(p[1])) p++;
  const char *start = p;
  while (is_digit(*p)) p++;
  const size_t n = static_cast<size_t>(p - start);
  while (*p == ' ') p++;
  if (*p || n > cap - 1) return;
  memcpy(out, start, n);
  out[n] = '\0';
}
