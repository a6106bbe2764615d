// wire.h - reading answers, with no context: the one JSON reader, lenient
// member access, scalar texts and numbers, ids, ISO dates, time spans, IMDb
// ids, and the Torznab markup scanner.
#pragma once

#include <limits.h>
#include <string.h>
#include <yyjson.h>

#include "frame/frame.h"

// A read-only and a mutable yyjson document.
using vund_doc_guard = vund_owner<yyjson_doc, yyjson_doc_free>;
using vund_mdoc_guard = vund_owner<yyjson_mut_doc, yyjson_mut_doc_free>;

// ---- The JSON reader -------------------------------------------------------

// Reads len bytes of text (copied, never modified). Null when the text is
// not JSON or memory ran out, *nomem telling the two apart.
yyjson_doc *vund_json_read(const char *text, size_t len, bool *nomem);
// Reads an answer vund_http handed out in place: its strings are unescaped
// where they stand, so the document needs the text as long as it lives.
yyjson_doc *vund_json_read_own(char *answer, size_t len, bool *nomem);
// The same as vund_json_read for a NUL-terminated text (or null).
inline yyjson_doc *vund_json_read(const char *text, bool *nomem) {
  return vund_json_read(text, text ? strlen(text) : 0, nomem);
}

// ---- Lenient member access -------------------------------------------------

// How a member name of length n matches a key of the same length: 2 byte for
// byte, 1 with ASCII letters folded (every other byte exact), 0 not at all.
int vund_name_match(const char *a, const char *b, size_t n);

// The member named key: the first exact name, else the first name equal
// without regard to case.
yyjson_val *vund_obj_iget(yyjson_val *obj, const char *key);

inline constexpr int k_vund_key_len_max = 31;

// The member names a row reads (a null name reads nothing). A row's object
// is walked once and each name
// resolved with the rule of vund_obj_iget: for every key the first exact
// name, else the first name equal without regard to case. Candidates are
// found by length and by the first byte's low five bits, which a letter
// shares with its other case; the bytes then decide.
template <int N>
struct vund_key_set {
  static_assert(N <= 32, "one bit per key");
  const char *name[N];
  uint32_t cand[k_vund_key_len_max + 1][32];  // bit i: key i may match

  constexpr explicit vund_key_set(const char *const (&names)[N])
      : name{}, cand{} {
    for (int i = 0; i < N; i++) {
      name[i] = names[i];
      if (!names[i]) continue;
      int n = 0;
      while (names[i][n]) n++;
      cand[n][static_cast<unsigned char>(names[i][0]) & 31] |= 1u << i;
    }
  }
};

// Whether the n bytes at a and b are the same, for the short names of a row:
// inline, with word loads that stay within both (two overlapping ones cover
// any length from 8 to 16), since a call to memcmp costs more than the
// comparison itself.
inline bool vund_same_bytes(const char *a, const char *b, size_t n) {
  uint64_t x, y, u, v;
  if (n >= 8) {
    for (; n > 16; a += 8, b += 8, n -= 8) {
      memcpy(&x, a, 8);
      memcpy(&y, b, 8);
      if (x != y) return false;
    }
    memcpy(&x, a, 8);
    memcpy(&y, b, 8);
    memcpy(&u, a + n - 8, 8);
    memcpy(&v, b + n - 8, 8);
    return ((x ^ y) | (u ^ v)) == 0;
  }
  if (n >= 4) {
    uint32_t p, q, r, t;
    memcpy(&p, a, 4);
    memcpy(&q, b, 4);
    memcpy(&r, a + n - 4, 4);
    memcpy(&t, b + n - 4, 4);
    return ((p ^ q) | (r ^ t)) == 0;
  }
  for (size_t i = 0; i < n; i++)
    if (a[i] != b[i]) return false;
  return true;
}

// The members of o named by ks, null where absent. Which keys are found is
// kept in bits, so that nothing is cleared before the walk: clearing the
// two arrays took a fifth of the lookup's time.
template <int N>
void vund_pick(yyjson_val *o, const vund_key_set<N> &ks,
               yyjson_val *(&out)[N]) {
  yyjson_val *folded[N];  // where loose has the key's bit
  uint32_t exact = 0, loose = 0;
  size_t idx, max;
  yyjson_val *k, *v;
  yyjson_obj_foreach(o, idx, max, k, v) {
    const size_t len = unsafe_yyjson_get_len(k);
    if (len > static_cast<size_t>(k_vund_key_len_max)) continue;
    const char *name = unsafe_yyjson_get_str(k);
    const unsigned first = static_cast<unsigned char>(name[0]) & 31;
    for (uint32_t m = ks.cand[len][first]; m; m &= m - 1) {
      const int i = __builtin_ctz(m);
      const uint32_t bit = 1u << i;
      // names usually match exactly; the folded walk is the rare case
      if (vund_same_bytes(name, ks.name[i], len)) {
        if (!(exact & bit)) out[i] = v;
        exact |= bit;
      } else if (!(loose & bit) &&
                 // most other names of that length and first letter end
                 // differently
                 (name[len - 1] | 0x20) == (ks.name[i][len - 1] | 0x20) &&
                 vund_name_match(name, ks.name[i], len)) {
        folded[i] = v;
        loose |= bit;
      }
    }
  }
  for (int i = 0; i < N; i++)
    if (!(exact >> i & 1)) out[i] = loose >> i & 1 ? folded[i] : nullptr;
}

// ---- Scalars ---------------------------------------------------------------

// Text of a scalar into a 64-byte scratch buffer, without allocating. Returns
// the text (the string's own bytes for a string, else buf) and its length;
// null for an array, an object or any other kind.
const char *vund_scalar_text(yyjson_val *v, char *buf, size_t *len);
// A heap copy of a scalar's text; "" with *weird set for an array or object.
char *vund_val_str(yyjson_val *v, int *weird);
// An integer from a number or a numeric text; 0 when there is none.
int vund_val_int_any(yyjson_val *v, long long *out);
// The same, a JSON integer that fits (every row has several) without a call.
inline int vund_val_int(yyjson_val *v, long long *out) {
  if (yyjson_is_uint(v) && unsafe_yyjson_get_uint(v) <= LLONG_MAX) {
    *out = static_cast<long long>(unsafe_yyjson_get_uint(v));
    return 1;
  }
  return vund_val_int_any(v, out);
}
// The one reading of an id the service gave: a JSON integer in 1..INT_MAX;
// 0, absent, for anything else (a real, a text, a negative or larger
// number, nothing).
int vund_json_id(yyjson_val *v);
// The id member k of o, by the same rule.
inline int vund_id_member(yyjson_val *o, const char *k) {
  return vund_json_id(vund_obj_iget(o, k));
}
// "d.hh:mm:ss" or "hh:mm:ss", with an optional fraction, in seconds; -1 when
// unreadable.
long long vund_timespan_s(const char *s);
// Milliseconds since the epoch of an ISO 8601 time, -1 when it is not one.
long long vund_parse_iso(const char *s);
// The IMDb id's number: digits only, no "tt", no leading zeros; "" when in
// is not an id.
void vund_imdb_norm(const char *in, char *out, size_t cap);

// ---- Torznab markup --------------------------------------------------------

// What the first look at a Torznab answer found.
enum vund_tz_kind { VUND_TZ_LISTING, VUND_TZ_NOT_LISTING, VUND_TZ_ERROR };
struct vund_tz_check {
  vund_tz_kind kind;
  bool auth;             // an error with code 100: the key was refused
  char code[3 * 8 + 1];  // the error's code as shown, "?" when absent
};
// An error element anywhere makes the whole answer an error.
vund_tz_check vund_torznab_check(const char *xml, const char *end);

// One listed indexer: its id attribute and the raw content of its first
// title element, both still encoded.
struct vund_tz_indexer {
  const char *id;
  size_t idlen;
  const char *title;
  size_t tlen;
};
// Hands each listed indexer (with an id, not configured="false") to keep,
// in order; false when keep did.
bool vund_torznab_indexers(const char *xml, const char *end,
                           bool (*keep)(void *arg, const vund_tz_indexer &x),
                           void *arg);
// Appends an attribute value with the five named entities decoded and
// ill-formed UTF-8 replaced.
void vund_xml_text(vund_buf *b, const char *s, size_t n);
// Appends element content: text decoded, CDATA sections as they are, other
// markup left out.
void vund_xml_content(vund_buf *b, const char *s, size_t n);
