// vund_parse.cpp - lenient JSON access and the answer parsers.
//
// Answers are read once into a yyjson document that the set keeps; rows point
// at the members the set models (and at their own object, so that any other
// member can still be read later) instead of copying them. Every allocation
// failure turns into ERR_OOM with the set left for vund_rset_free.
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vund_internal.h"

namespace {

constexpr int k_max_rows = VUND_MAX_RESULTS;
constexpr int k_max_cats = VUND_MAX_CATEGORIES;

// How a member name of length n matches a key of the same length: 2 byte for
// byte, 1 with ASCII letters folded (every other byte exact), 0 not at all.
int name_match(const char *a, const char *b, size_t n) {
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

constexpr int k_key_len_max = 31;

// The member names a row reads. A row's object is walked once and each name
// resolved with the rule of vund_obj_iget: for every key the first exact
// name, else the first name equal without regard to case. Candidates are
// found by length and by the first byte's low five bits, which a letter
// shares with its other case; the bytes then decide.
template <int N>
struct key_set {
  static_assert(N <= 32, "one bit per key");
  const char *name[N];
  uint32_t cand[k_key_len_max + 1][32];  // bit i: key i may match

  constexpr explicit key_set(const char *const (&names)[N]) : name{}, cand{} {
    for (int i = 0; i < N; i++) {
      name[i] = names[i];
      int n = 0;
      while (names[i][n]) n++;
      cand[n][static_cast<unsigned char>(names[i][0]) & 31] |= 1u << i;
    }
  }
};

template <int N>
void pick(yyjson_val *o, const key_set<N> &ks, yyjson_val *(&out)[N]) {
  yyjson_val *folded[N] = {};
  for (yyjson_val *&v : out) v = nullptr;
  size_t idx, max;
  yyjson_val *k, *v;
  yyjson_obj_foreach(o, idx, max, k, v) {
    const size_t len = unsafe_yyjson_get_len(k);
    if (len > static_cast<size_t>(k_key_len_max)) continue;
    const char *name = unsafe_yyjson_get_str(k);
    const unsigned first = static_cast<unsigned char>(name[0]) & 31;
    for (uint32_t m = ks.cand[len][first]; m; m &= m - 1) {
      const int i = __builtin_ctz(m);
      // names usually match exactly; the folded walk is the rare case
      const int how = memcmp(name, ks.name[i], len) == 0
                          ? 2
                          : name_match(name, ks.name[i], len);
      if (how == 2 && !out[i])
        out[i] = v;
      else if (how == 1 && !folded[i])
        folded[i] = v;
    }
  }
  for (int i = 0; i < N; i++)
    if (!out[i]) out[i] = folded[i];
}

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

// Decimal text of v into buf (at least 21 bytes); returns the length.
size_t fmt_u64(unsigned long long v, char *buf) {
  char tmp[24];
  size_t n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  for (size_t i = 0; i < n; i++) buf[i] = tmp[n - 1 - i];
  buf[n] = '\0';
  return n;
}

// Text of a scalar into a 64-byte scratch buffer, without allocating. Returns
// the text (the string's own bytes for a string, else buf) and its length;
// null for an array, an object or any other kind.
const char *scalar_text(yyjson_val *v, char *buf, size_t *len) {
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
    *len = fmt_u64(yyjson_get_uint(v), buf);
  } else if (yyjson_is_sint(v)) {
    long long s = yyjson_get_sint(v);
    if (s < 0) {
      buf[0] = '-';
      // negate through unsigned: -LLONG_MIN does not fit a long long
      *len = 1 + fmt_u64(0ULL - static_cast<unsigned long long>(s), buf + 1);
    } else {
      *len = fmt_u64(static_cast<unsigned long long>(s), buf);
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
bool real_to_ll(double d, long long *out) {
  if (!isfinite(d) || d < -9.2e18 || d > 9.2e18) return false;
  *out = static_cast<long long>(d);  // truncates toward zero
  return true;
}

}  // namespace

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
    const int m = name_match(unsafe_yyjson_get_str(k), key, klen);
    if (m == 2) return v;
    if (m == 1 && !folded) folded = v;
  }
  return folded;
}

char *vund_val_str(yyjson_val *v, int *weird) {
  if (weird) *weird = 0;
  char buf[64];
  size_t len = 0;
  const char *t = scalar_text(v, buf, &len);
  if (!t) {
    if (weird) *weird = 1;
    return vund_strndup("", 0);
  }
  return vund_strndup(t, len);
}

int vund_val_int(yyjson_val *v, long long *out) {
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
  if (!s || strnlen(s, 10) < 10) return -1;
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

// ---- Rows shared by the two JSON parsers
// -------------------------------------------------------

// Text of v for a row or an entry of r without a copy where it can be: a
// string is its own bytes in the document, a missing member, null, an array
// or an object (*weird set) the constant "", a boolean a constant; only a
// number's text is made, in r's arena. Null only when memory is exhausted.
static const char *val_view(vund_rset *r, yyjson_val *v, int *weird) {
  *weird = 0;
  switch (yyjson_get_type(v)) {
    case YYJSON_TYPE_STR:
      return unsafe_yyjson_get_str(v);
    case YYJSON_TYPE_NONE:
    case YYJSON_TYPE_NULL:
      return vund_empty;
    case YYJSON_TYPE_BOOL:
      return unsafe_yyjson_get_bool(v) ? "true" : "false";
    case YYJSON_TYPE_NUM: {
      char buf[64];
      size_t len = 0;
      const char *t = scalar_text(v, buf, &len);
      return vund_rset_text(r, t, len);
    }
    default:
      *weird = 1;
      return vund_empty;
  }
}

// Text of the member v, named k in the warning.
static const char *fstr(vund_ctx *c, vund_rset *r, yyjson_val *v, const char *k,
                        int *oom) {
  int weird = 0;
  const char *s = val_view(r, v, &weird);
  if (!s) *oom = 1;
  if (weird)
    vund_warnf(c,
               "field %s: object/array where a scalar was expected, treated "
               "as empty",
               k);
  return s;
}

static int clamp_int(long long v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < -INT_MAX) return -INT_MAX;
  return static_cast<int>(v);
}

static int opt_int(yyjson_val *v, int unknown) {
  long long n;
  return vund_val_int(v, &n) ? clamp_int(n) : unknown;
}

// The normalised IMDb number; a zero id is no id. When the number is the end
// of the member's own text (no blanks after it) the row points there.
static void imdb_field(vund_rset *r, vund_row *w, yyjson_val *v, int *oom) {
  char buf[64], num[64];
  size_t len;
  const char *t = scalar_text(v, buf, &len);
  vund_imdb_norm(t ? t : "", num, sizeof num);
  if (num[0] == '\0' || (num[0] == '0' && num[1] == '\0')) {
    w->imdb = vund_empty;
    return;
  }
  const size_t n = strlen(num);
  if (t != buf && t) {
    const size_t tl = strlen(t);  // a copy would end at an embedded NUL too
    if (tl >= n && memcmp(t + tl - n, num, n) == 0) {
      w->imdb = t + tl - n;
      return;
    }
  }
  w->imdb = vund_rset_text(r, num, n);
  if (!w->imdb) *oom = 1;
}

// Category numbers from a number, an array of numbers or of objects with an
// id; numeric texts do not count. They go into r's arena, room for every
// element first and the unused end given back. Returns 0 only when memory is
// exhausted.
static int cats_from(vund_rset *r, vund_row *w, yyjson_val *cv) {
  long long v;
  if (yyjson_is_arr(cv)) {
    size_t room = yyjson_arr_size(cv);
    if (room < 1) room = 1;
    if (room > k_max_cats) room = k_max_cats;
    w->cats = static_cast<int *>(
        vund_rset_alloc(r, room * sizeof(int), alignof(int)));
    if (!w->cats) return 0;
    size_t idx, max;
    yyjson_val *e;
    yyjson_arr_foreach(cv, idx, max, e) {
      if (w->ncats >= k_max_cats) break;
      yyjson_val *num = yyjson_is_obj(e) ? vund_obj_iget(e, "id") : e;
      if (num && !yyjson_is_str(num) && vund_val_int(num, &v))
        w->cats[w->ncats++] = clamp_int(v);
    }
    vund_rset_trim(r, w->cats, static_cast<size_t>(w->ncats) * sizeof(int));
    return 1;
  }
  if (cv && !yyjson_is_str(cv) && vund_val_int(cv, &v)) {
    w->cats = static_cast<int *>(vund_rset_alloc(r, sizeof(int), alignof(int)));
    if (!w->cats) return 0;
    w->cats[0] = clamp_int(v);
    w->ncats = 1;
  }
  return 1;
}

static void size_field(vund_row *w, yyjson_val *v) {
  long long n;
  if (vund_val_int(v, &n) && n >= 0) {
    w->has_size = 1;
    w->size = static_cast<uint64_t>(n);
  }
}

// A time stamp can only come from a text: the text of a number or a boolean
// never reads as a date.
static int64_t pub_field(yyjson_val *v) {
  return yyjson_is_str(v) ? vund_parse_iso(yyjson_get_str(v)) : -1;
}

// Reads a JSON body into r->doc (in place when r owns it). Returns 1 with a
// document, 0 when the body is not JSON, -1 when memory ran out while
// reading.
static int read_doc(vund_rset *r, char *body, size_t len) {
  yyjson_read_err err;
  const yyjson_read_flag in_place = r->text ? YYJSON_READ_INSITU : 0;
  r->doc = yyjson_read_opts(body, len, in_place, nullptr, &err);
  if (r->doc) return 1;
  return err.code == YYJSON_READ_ERROR_MEMORY_ALLOCATION ? -1 : 0;
}

static int non_object_count(size_t n) {
  return n > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

// Fills one row per object of arr, in order, up to k_max_rows (then
// capped(c) records the warning and the walk stops). Returns the number of
// non-object elements passed over; *oom stops the walk.
template <typename Fill, typename Capped>
static size_t walk_rows(vund_ctx *c, vund_rset *r, yyjson_val *arr, Fill fill,
                        int *oom, Capped capped) {
  size_t skipped = 0, idx, max;
  yyjson_val *e;
  yyjson_arr_foreach(arr, idx, max, e) {
    if (*oom) break;
    if (!yyjson_is_obj(e)) {
      skipped++;
      continue;
    }
    if (r->n >= k_max_rows) {
      capped(c);
      break;
    }
    vund_row *w = vund_rset_add_row(r);
    if (!w) {
      *oom = 1;
      break;
    }
    fill(c, r, w, e, oom);
  }
  return skipped;
}

// ---- Jackett results
// -------------------------------------------------------------------------

// Download volume factor in thousandths from DownloadVolumeFactor, -1 when
// unknown.
static int dvf_from(yyjson_val *v) {
  if (!v) return -1;
  double d;
  if (yyjson_is_str(v)) {
    const char *s = yyjson_get_str(v);
    char *end = nullptr;
    d = strtod(s, &end);
    if (end == s || end != s + yyjson_get_len(v)) return -1;
  } else if (yyjson_is_num(v)) {
    d = yyjson_get_num(v);
  } else {
    return -1;
  }
  if (!isfinite(d) || d < 0 || d > 1000) return -1;
  return static_cast<int>(d * 1000 + 0.5);
}

static void add_indexer(vund_rset *r, yyjson_val *ix, int *oom) {
  vund_indexer *x = vund_rset_idx_slot(r);
  if (!x) {
    *oom = 1;
    return;
  }
  int weird;  // an entry's texts record no warning
  x->id = val_view(r, vund_obj_iget(ix, "ID"), &weird);
  x->name = val_view(r, vund_obj_iget(ix, "Name"), &weird);
  x->error = val_view(r, vund_obj_iget(ix, "Error"), &weird);
  x->status = opt_int(vund_obj_iget(ix, "Status"), 0);
  x->results = opt_int(vund_obj_iget(ix, "Results"), 0);
  if (!x->id || !x->name || !x->error) {
    *x = vund_indexer{};
    *oom = 1;
    return;
  }
  if (x->status == VUND_INDEXER_FAILED) r->errored++;
  r->nidx++;
}

enum {
  J_TITLE,
  J_TRACKER,
  J_TRACKER_ID,
  J_GUID,
  J_LINK,
  J_DETAILS,
  J_MAGNET,
  J_INFO_HASH,
  J_CATEGORY_DESC,
  J_TMDB,
  J_TVDB,
  J_IMDB,
  J_SIZE,
  J_SEEDERS,
  J_PEERS,
  J_FILES,
  J_CATEGORY,
  J_PUBLISH_DATE,
  J_DVF,
  J_COUNT
};

static constexpr const char *k_jackett_names[J_COUNT] = {
    "Title",
    "Tracker",
    "TrackerId",
    "Guid",
    "Link",
    "Details",
    "MagnetUri",
    "InfoHash",
    "CategoryDesc",
    "TMDb",
    "TVDBId",
    "Imdb",
    "Size",
    "Seeders",
    "Peers",
    "Files",
    "Category",
    "PublishDate",
    "DownloadVolumeFactor"};
static constexpr key_set<J_COUNT> k_jackett_keys(k_jackett_names);

static void jackett_row(vund_ctx *c, vund_rset *r, vund_row *w, yyjson_val *o,
                        int *oom) {
  yyjson_val *m[J_COUNT];
  pick(o, k_jackett_keys, m);
  const char *const *k = k_jackett_names;
  w->raw = o;
  w->title = fstr(c, r, m[J_TITLE], k[J_TITLE], oom);
  w->tracker = fstr(c, r, m[J_TRACKER], k[J_TRACKER], oom);
  w->tracker_id = fstr(c, r, m[J_TRACKER_ID], k[J_TRACKER_ID], oom);
  w->guid = fstr(c, r, m[J_GUID], k[J_GUID], oom);
  w->link = fstr(c, r, m[J_LINK], k[J_LINK], oom);
  w->details = fstr(c, r, m[J_DETAILS], k[J_DETAILS], oom);
  w->magnet = fstr(c, r, m[J_MAGNET], k[J_MAGNET], oom);
  w->info_hash = fstr(c, r, m[J_INFO_HASH], k[J_INFO_HASH], oom);
  w->category_desc = fstr(c, r, m[J_CATEGORY_DESC], k[J_CATEGORY_DESC], oom);
  w->tmdb = fstr(c, r, m[J_TMDB], k[J_TMDB], oom);
  w->tvdb = fstr(c, r, m[J_TVDB], k[J_TVDB], oom);
  imdb_field(r, w, m[J_IMDB], oom);
  size_field(w, m[J_SIZE]);
  w->seeders = opt_int(m[J_SEEDERS], -1);
  w->peers = opt_int(m[J_PEERS], -1);
  w->files = opt_int(m[J_FILES], -1);
  if (!cats_from(r, w, m[J_CATEGORY])) *oom = 1;
  w->pub = pub_field(m[J_PUBLISH_DATE]);
  w->dvf = dvf_from(m[J_DVF]);
  w->season = -1;
  w->episode = -1;
  w->full_season = 0;
}

int vund_rset_parse_jackett(vund_ctx *c, vund_rset *r, char *body, size_t len,
                            bool own) {
  *r = vund_rset{};
  if (own) r->text = body;
  const int got = read_doc(r, body, len);
  if (got < 0) return vund_fail(c, ERR_OOM, "out of memory");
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

  const size_t skipped =
      walk_rows(c, r, results, jackett_row, &oom, [](vund_ctx *x) {
        vund_warnf(x, "Jackett: more than %d results, the rest dropped",
                   k_max_rows);
      });
  if (oom) return vund_fail(c, ERR_OOM, "out of memory");
  if (skipped)
    vund_warnf(c, "Jackett: %d non-object rows in Results ignored",
               non_object_count(skipped));
  return OK;
}

// ---- Sonarr/Radarr release lists
// -------------------------------------------------------------

static bool text_ieq(yyjson_val *s, const char *lit, size_t n) {
  return yyjson_get_len(s) == n && name_match(yyjson_get_str(s), lit, n) != 0;
}

// Download volume factor from indexerFlags: a bit set (1 freeleech, 2
// halfleech) or a list of flag names.
static int flags_dvf(yyjson_val *v) {
  if (!v) return -1;
  if (yyjson_is_int(v)) {
    const uint64_t bits = yyjson_get_uint(v);  // a negative keeps its bits
    if (bits & 1) return 0;
    if (bits & 2) return 500;
    return 1000;
  }
  int dvf = 1000;
  if (yyjson_is_arr(v)) {
    size_t idx, max;
    yyjson_val *e;
    yyjson_arr_foreach(v, idx, max, e) {
      if (!yyjson_is_str(e)) continue;
      if (text_ieq(e, "G_Freeleech", 11))
        dvf = 0;
      else if (text_ieq(e, "G_Halfleech", 11) && dvf != 0)
        dvf = 500;
    }
  }
  return dvf;
}

static int first_episode(yyjson_val *v) {
  long long n;
  if (yyjson_is_arr(v) && yyjson_arr_size(v) > 0 &&
      vund_val_int(yyjson_arr_get_first(v), &n))
    return clamp_int(n);
  return -1;
}

// A service that knows no id sends 0.
static const char *zero_is_none(const char *s) {
  return s && s[0] == '0' && s[1] == '\0' ? vund_empty : s;
}

enum {
  R_TITLE,
  R_INDEXER,
  R_INDEXER_ID,
  R_GUID,
  R_DOWNLOAD_URL,
  R_INFO_URL,
  R_MAGNET_URL,
  R_INFO_HASH,
  R_TMDB,
  R_TVDB,
  R_IMDB,
  R_SIZE,
  R_SEEDERS,
  R_LEECHERS,
  R_CATEGORIES,
  R_PUBLISH_DATE,
  R_FLAGS,
  R_SEASON,
  R_EPISODES,
  R_FULL_SEASON,
  R_COUNT
};

static constexpr const char *k_release_names[R_COUNT] = {
    "title",        "indexer",      "indexerId",      "guid",
    "downloadUrl",  "infoUrl",      "magnetUrl",      "infoHash",
    "tmdbId",       "tvdbId",       "imdbId",         "size",
    "seeders",      "leechers",     "categories",     "publishDate",
    "indexerFlags", "seasonNumber", "episodeNumbers", "fullSeason"};
static constexpr key_set<R_COUNT> k_release_keys(k_release_names);

static void release_row(vund_ctx *c, vund_rset *r, vund_row *w, yyjson_val *o,
                        int *oom) {
  yyjson_val *m[R_COUNT];
  pick(o, k_release_keys, m);
  const char *const *k = k_release_names;
  w->raw = o;
  w->title = fstr(c, r, m[R_TITLE], k[R_TITLE], oom);
  w->tracker = fstr(c, r, m[R_INDEXER], k[R_INDEXER], oom);
  w->tracker_id = fstr(c, r, m[R_INDEXER_ID], k[R_INDEXER_ID], oom);
  w->guid = fstr(c, r, m[R_GUID], k[R_GUID], oom);
  w->link = fstr(c, r, m[R_DOWNLOAD_URL], k[R_DOWNLOAD_URL], oom);
  w->details = fstr(c, r, m[R_INFO_URL], k[R_INFO_URL], oom);
  w->magnet = fstr(c, r, m[R_MAGNET_URL], k[R_MAGNET_URL], oom);
  w->info_hash = fstr(c, r, m[R_INFO_HASH], k[R_INFO_HASH], oom);
  w->category_desc = vund_empty;
  w->tmdb = fstr(c, r, m[R_TMDB], k[R_TMDB], oom);
  w->tvdb = fstr(c, r, m[R_TVDB], k[R_TVDB], oom);
  w->tmdb = zero_is_none(w->tmdb);
  w->tvdb = zero_is_none(w->tvdb);
  imdb_field(r, w, m[R_IMDB], oom);
  size_field(w, m[R_SIZE]);
  w->seeders = opt_int(m[R_SEEDERS], -1);
  w->peers = opt_int(m[R_LEECHERS], -1);
  w->files = -1;
  if (!cats_from(r, w, m[R_CATEGORIES])) *oom = 1;
  w->pub = pub_field(m[R_PUBLISH_DATE]);
  w->dvf = flags_dvf(m[R_FLAGS]);
  w->season = opt_int(m[R_SEASON], -1);
  w->episode = first_episode(m[R_EPISODES]);
  w->full_season = yyjson_is_true(m[R_FULL_SEASON]) ? 1 : 0;
}

int vund_rset_parse_arr(vund_ctx *c, vund_rset *r, char *body, size_t len,
                        bool own) {
  *r = vund_rset{};
  if (own) r->text = body;
  const int got = read_doc(r, body, len);
  if (got < 0) return vund_fail(c, ERR_OOM, "out of memory");
  if (!got) return vund_fail(c, ERR_JSON, "release list is not JSON");
  yyjson_val *root = yyjson_doc_get_root(r->doc);
  if (!yyjson_is_arr(root))
    return vund_fail(c, ERR_JSON, "release list is %s, not an array",
                     yyjson_get_type_desc(root));
  int oom = 0;
  const size_t skipped =
      walk_rows(c, r, root, release_row, &oom, [](vund_ctx *x) {
        vund_warnf(x, "more than %d releases, the rest dropped", k_max_rows);
      });
  if (oom) return vund_fail(c, ERR_OOM, "out of memory");
  if (skipped)
    vund_warnf(c, "%d non-object release rows ignored",
               non_object_count(skipped));
  return OK;
}

// ---- Torznab indexer listing
// -----------------------------------------------------------------
//
// The listing is read as a stream of markup: start, end and empty-element
// tags, with comments, CDATA sections, processing instructions and
// declarations recognised so that nothing inside them counts as an element.
// Every scan moves forward; a piece of markup that the text ends inside stops
// the scan.

namespace {
struct ent {
  const char *text;
  size_t len;
  char ch;
};

enum { T_START, T_EMPTY, T_END, T_OTHER, T_CDATA, T_NONE };

// One piece of markup; name is set for T_START, T_EMPTY and T_END, attrs for
// the first two, body for T_CDATA.
struct xtag {
  int kind;
  const char *name;
  size_t nlen;
  const char *attrs;  // after the name, up to the '>' or "/>"
  const char *attrs_end;
  const char *body;
  const char *body_end;
  const char *next;  // first byte after the markup
};
}  // namespace

static constexpr ent ents[5] = {
    {"&amp;", 5, '&'},  {"&lt;", 4, '<'},    {"&gt;", 4, '>'},
    {"&quot;", 6, '"'}, {"&apos;", 6, '\''},
};

static bool xml_ws(char ch) {
  return ch == '\t' || ch == '\n' || ch == '\r' || ch == ' ';
}

static bool xml_quote(char ch) { return ch == '"' || ch == '\''; }

static bool name_start(char ch) {
  const unsigned char u = static_cast<unsigned char>(ch);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' ||
         u == ':' || u >= 0x80;
}

static bool starts(const char *p, const char *end, const char *lit, size_t n) {
  return static_cast<size_t>(end - p) >= n && memcmp(p, lit, n) == 0;
}

// Past the quoted value whose opening quote is at p; null when it never
// closes.
static const char *skip_quoted(const char *p, const char *end) {
  const void *q = memchr(p + 1, *p, static_cast<size_t>(end - p - 1));
  return q ? static_cast<const char *>(q) + 1 : nullptr;
}

// Reads the next attribute of a start tag from *pp. 1: one attribute, its
// value null unless it has a quoted one; 0: the tag ends at *pp ('>' or
// "/>"); -1: the text ends first.
static int next_attr(const char **pp, const char *end, const char **name,
                     size_t *nlen, const char **val, size_t *vlen) {
  const char *p = *pp;
  for (;;) {
    while (p < end && xml_ws(*p)) p++;
    if (p >= end) return -1;
    if (*p == '>' || (*p == '/' && p + 1 < end && p[1] == '>')) {
      *pp = p;
      return 0;
    }
    if (xml_quote(*p)) {  // a value without a name
      p = skip_quoted(p, end);
      if (!p) return -1;
      continue;
    }
    if (*p == '/' || *p == '=') {
      p++;
      continue;
    }
    break;
  }
  const char *n0 = p;
  while (p < end && !xml_ws(*p) && *p != '=' && *p != '/' && *p != '>' &&
         !xml_quote(*p))
    p++;
  *name = n0;
  *nlen = static_cast<size_t>(p - n0);
  *val = nullptr;
  *vlen = 0;
  const char *q = p;
  while (q < end && xml_ws(*q)) q++;
  if (q < end && *q == '=') {
    q++;
    while (q < end && xml_ws(*q)) q++;
    if (q < end && xml_quote(*q)) {
      const char *e = skip_quoted(q, end);
      if (!e) return -1;
      *val = q + 1;
      *vlen = static_cast<size_t>(e - 1 - *val);
      q = e;
    }
    p = q;  // an unquoted value is read on as further names
  }
  *pp = p;
  return 1;
}

// Reads the markup that starts at the '<' at p. False when the text ends
// inside it.
static bool read_markup(const char *p, const char *end, xtag *t) {
  *t = xtag{};
  const char *q = p + 1;
  if (q >= end) return false;
  const char *hit = nullptr;
  size_t skip = 0;
  if (starts(q, end, "!--", 3)) {
    hit = static_cast<const char *>(
        memmem(q + 3, static_cast<size_t>(end - q - 3), "-->", 3));
    skip = 3;
    t->kind = T_OTHER;
  } else if (starts(q, end, "![CDATA[", 8)) {
    hit = static_cast<const char *>(
        memmem(q + 8, static_cast<size_t>(end - q - 8), "]]>", 3));
    skip = 3;
    t->kind = T_CDATA;
    t->body = q + 8;
    t->body_end = hit;
  } else if (*q == '?') {
    hit = static_cast<const char *>(
        memmem(q + 1, static_cast<size_t>(end - q - 1), "?>", 2));
    skip = 2;
    t->kind = T_OTHER;
  } else if (*q == '!') {  // a declaration, with its internal subset
    int depth = 0;
    for (const char *x = q + 1; x < end && !hit; x++) {
      if (xml_quote(*x)) {
        x = skip_quoted(x, end);
        if (!x) return false;
        x--;
      } else if (*x == '[') {
        depth++;
      } else if (*x == ']') {
        depth -= depth > 0;
      } else if (*x == '>' && depth == 0) {
        hit = x;
      }
    }
    skip = 1;
    t->kind = T_OTHER;
  } else if (*q == '/') {
    const char *n = q + 1;
    const char *x = n;
    while (x < end && !xml_ws(*x) && *x != '>') x++;
    t->name = n;
    t->nlen = static_cast<size_t>(x - n);
    hit =
        static_cast<const char *>(memchr(x, '>', static_cast<size_t>(end - x)));
    skip = 1;
    t->kind = T_END;
  } else if (name_start(*q)) {
    const char *x = q;
    while (x < end && !xml_ws(*x) && *x != '/' && *x != '>') x++;
    t->name = q;
    t->nlen = static_cast<size_t>(x - q);
    t->attrs = x;
    const char *an, *av;
    size_t anl, avl;
    int got;
    do {
      got = next_attr(&x, end, &an, &anl, &av, &avl);
    } while (got == 1);
    if (got < 0) return false;
    t->attrs_end = x;
    t->kind = *x == '/' ? T_EMPTY : T_START;
    t->next = x + (*x == '/' ? 2 : 1);
    return true;
  } else {  // a '<' that starts no markup is text
    t->kind = T_NONE;
    t->next = q;
    return true;
  }
  if (!hit) return false;
  t->next = hit + skip;
  return true;
}

static bool tag_is(const xtag &t, const char *name) {
  const size_t n = strlen(name);
  return t.name && t.nlen == n && memcmp(t.name, name, n) == 0;
}

static bool opens(const xtag &t, const char *name) {
  return (t.kind == T_START || t.kind == T_EMPTY) && tag_is(t, name);
}

// Value of attribute name among the attributes [tag, tag_end) of one start
// tag; null when it is absent or has no quoted value.
static const char *attr(const char *tag, const char *tag_end, const char *name,
                        size_t *vlen) {
  const size_t want = strlen(name);
  const char *p = tag;
  const char *an, *av;
  size_t anl, avl;
  while (next_attr(&p, tag_end, &an, &anl, &av, &avl) == 1) {
    if (anl == want && memcmp(an, name, want) == 0) {
      if (!av) return nullptr;
      *vlen = avl;
      return av;
    }
  }
  return nullptr;
}

// Appends n bytes of s with the five named entities decoded and ill-formed
// UTF-8 replaced. Any other '&' is kept as it is.
static void put_text(vund_buf *b, const char *s, size_t n) {
  const char *end = s + n;
  const char *run = s;  // start of bytes not yet appended
  for (const char *p = s; p < end; p++) {
    if (*p != '&') continue;
    for (const ent &e : ents) {
      if (static_cast<size_t>(end - p) >= e.len &&
          memcmp(p, e.text, e.len) == 0) {
        vund_buf_put_utf8(b, run, static_cast<size_t>(p - run));
        vund_buf_put(b, &e.ch, 1);
        p += e.len - 1;
        run = p + 1;
        break;
      }
    }
  }
  vund_buf_put_utf8(b, run, static_cast<size_t>(end - run));
}

static char *buf_take(vund_buf *b) {
  if (b->bad) return nullptr;
  char *out = b->p;
  *b = vund_buf{};  // handed to the caller
  return out;
}

// n bytes of s as a new text, entities decoded; null when memory ran out.
static char *xml_text(const char *s, size_t n) {
  if (n == 0) return vund_strndup("", 0);
  vund_buf b{};
  vund_buf_guard guard(&b);
  put_text(&b, s, n);
  return buf_take(&b);
}

// The character data of the element content [s, s + n): text with entities
// decoded, CDATA sections as they are, other markup left out.
static char *xml_content(const char *s, size_t n) {
  if (n == 0) return vund_strndup("", 0);
  vund_buf b{};
  vund_buf_guard guard(&b);
  const char *end = s + n;
  const char *p = s;
  while (p < end) {
    const char *lt =
        static_cast<const char *>(memchr(p, '<', static_cast<size_t>(end - p)));
    put_text(&b, p, static_cast<size_t>((lt ? lt : end) - p));
    if (!lt) break;
    xtag t;
    if (!read_markup(lt, end, &t)) {  // not reached: the content was read
      put_text(&b, lt, static_cast<size_t>(end - lt));
      break;
    }
    if (t.kind == T_CDATA)
      vund_buf_put_utf8(&b, t.body, static_cast<size_t>(t.body_end - t.body));
    else if (t.kind == T_NONE)
      vund_buf_put(&b, "<", 1);
    p = t.next;
  }
  return buf_take(&b);
}

static bool keep_indexer(vund_rset *r, const char *id, size_t idlen,
                         const char *title, size_t tlen) {
  vund_indexer *slot = vund_rset_idx_slot_heap(r);
  if (!slot) return false;
  vund_heap<> xid(xml_text(id, idlen));
  vund_heap<> xname(xml_content(title, tlen));
  vund_heap<> xerr(vund_strndup("", 0));
  if (!xid.p || !xname.p || !xerr.p) return false;
  vund_indexer &x = *slot;
  r->nidx++;
  x.id = xid.release();
  x.name = xname.release();
  x.error = xerr.release();
  x.status = VUND_INDEXER_LISTED;
  x.results = 0;
  return true;
}

// Reads an indexer element's content from *pp up to its end tag, noting the
// first title element in it. False when the element runs to the end of the
// text.
static bool indexer_content(const char **pp, const char *end,
                            const char **title, size_t *tlen) {
  const char *open = nullptr;  // content start of an unfinished title
  for (;;) {
    const char *lt = static_cast<const char *>(
        memchr(*pp, '<', static_cast<size_t>(end - *pp)));
    xtag t;
    if (!lt || !read_markup(lt, end, &t)) return false;
    *pp = t.next;
    if (t.kind == T_END && tag_is(t, "indexer")) return true;
    if (*title) continue;
    if (open) {
      if (t.kind == T_END && tag_is(t, "title")) {
        *title = open;
        *tlen = static_cast<size_t>(lt - open);
      }
    } else if (opens(t, "title")) {
      if (t.kind == T_START)
        open = t.next;
      else
        *title = t.next;  // <title/>: empty
    }
  }
}

// The error answer's code as shown: at most 8 bytes, cut at a character, with
// ill-formed UTF-8 replaced.
static void show_code(const char *code, size_t n, char (&out)[3 * 8 + 1]) {
  const size_t lim = vund_utf8_cut(code, n < 8 ? n : 8);
  size_t w = 0;
  for (size_t i = 0; i < lim;) {
    size_t sub = 0;
    const size_t k = vund_utf8_char(code + i, lim - i, &sub);
    if (k) {
      memcpy(out + w, code + i, k);
      w += k;
      i += k;
    } else {
      memcpy(out + w, "\xEF\xBF\xBD", 3);
      w += 3;
      i += sub;
    }
  }
  out[w] = '\0';
}

// The next markup at or after *p, and *p moved past it. False at the end
// of the text or when the text ends inside the markup.
static bool next_markup(const char **p, const char *end, xtag *t) {
  const char *lt =
      static_cast<const char *>(memchr(*p, '<', static_cast<size_t>(end - *p)));
  if (!lt || !read_markup(lt, end, t)) return false;
  *p = t->next;
  return true;
}

int vund_torznab_parse(vund_ctx *c, vund_rset *r, const char *xml) {
  *r = vund_rset{};
  if (!xml) return vund_fail(c, ERR_JSON, "Jackett: empty indexer list");
  const char *text_end = xml + strlen(xml);

  // An error element anywhere makes the whole answer an error.
  bool listing = false;
  xtag t;
  for (const char *p = xml; next_markup(&p, text_end, &t);) {
    if (opens(t, "indexers")) listing = true;
    if (!opens(t, "error")) continue;
    size_t n = 0;
    const char *code = attr(t.attrs, t.attrs_end, "code", &n);
    if (code && n == 3 && memcmp(code, "100", 3) == 0)
      return vund_fail(c, ERR_AUTH,
                       "Jackett: API key rejected (Torznab error 100)");
    char shown[3 * 8 + 1] = "?";
    if (code) show_code(code, n, shown);
    return vund_fail(c, ERR_HTTP, "Jackett: Torznab error %s", shown);
  }
  if (!listing)
    return vund_fail(c, ERR_JSON, "Jackett: not a Torznab indexer list");

  for (const char *p = xml; next_markup(&p, text_end, &t);) {
    if (!opens(t, "indexer")) continue;
    size_t idlen = 0, cfglen = 0;
    const char *id = attr(t.attrs, t.attrs_end, "id", &idlen);
    const char *cfg = attr(t.attrs, t.attrs_end, "configured", &cfglen);
    const char *title = nullptr;
    size_t tlen = 0;
    const bool closed =
        t.kind == T_EMPTY || indexer_content(&p, text_end, &title, &tlen);
    const bool dropped =
        !id || (cfg && cfglen == 5 && memcmp(cfg, "false", 5) == 0);
    if (!dropped && !keep_indexer(r, id, idlen, title ? title : "", tlen))
      return vund_fail(c, ERR_OOM, "out of memory");
    if (!closed) break;
  }
  return OK;
}
