// The value conversions: every value of the input read as JSON goes through
// vund_val_int, vund_val_str and vund_obj_iget; the raw text goes through
// vund_parse_iso and vund_imdb_norm with several buffer sizes.
#include <math.h>

#include "api/api.h"
#include "fuzz_common.h"

namespace {

// Recurses through a JSON value. v may be null, as in the target's first call; yyjson's type tests
// are then false. key is a name to look up that may well be absent: the input text at the root,
// the enclosing member's name below an object.
void walk(yyjson_val *v, const char *key, int depth) {
  // A marker: a failing vund_val_int must leave out alone, so 12345 has to survive.
  long long out = 12345;
  if (vund_val_int(v, &out)) {
    if (yyjson_is_bool(v) || yyjson_is_arr(v) || yyjson_is_obj(v) ||
        yyjson_is_null(v))
      fz::die("val_int accepted a non-number");
  } else if (out != 12345) {
    fz::die("val_int changed out on failure");
  }
  int weird = 7;
  char *s = vund_val_str(v, &weird);
  if (!s) fz::die("val_str NULL without memory exhaustion");
  // Must be exactly 1 for an array or object and 0 otherwise; the starting 7 exposes a call that
  // leaves the flag unset.
  if (weird != (yyjson_is_arr(v) || yyjson_is_obj(v))) fz::die("weird flag");
  if (yyjson_is_str(v) && (strlen(s) > yyjson_get_len(v) ||
                           memcmp(s, yyjson_get_str(v), strlen(s)) != 0))
    fz::die("val_str of a string is not its bytes");
  free(s);
  s = vund_val_str(v, nullptr);
  free(s);
  if (yyjson_is_str(v)) (void)vund_parse_iso(yyjson_get_str(v));
  // Values at depth 65 are still converted but not descended into, which bounds the stack on
  // deeply nested input.
  if (depth > 64) return;
  if (yyjson_is_obj(v)) {
    (void)vund_obj_iget(v, key);
    (void)vund_obj_iget(v, "title");
    (void)vund_obj_iget(v, nullptr);
    size_t i, max;
    yyjson_val *k, *x;
    yyjson_obj_foreach(v, i, max, k, x) {
      // A key with an embedded NUL reaches the lookup cut short, so a miss counts only when both
      // lengths agree.
      if (vund_obj_iget(v, yyjson_get_str(k)) == nullptr &&
          strlen(yyjson_get_str(k)) == yyjson_get_len(k))
        fz::die("obj_iget misses a present member");
      walk(x, yyjson_get_str(k), depth + 1);
    }
  } else if (yyjson_is_arr(v)) {
    (void)vund_obj_iget(v, key);
    size_t i, max;
    yyjson_val *x;
    yyjson_arr_foreach(v, i, max, x) walk(x, key, depth + 1);
  }
}

// cap must not exceed the 80 bytes of out.
void check_imdb(const char *in, size_t cap) {
  char out[80];
  memset(out, 'X', sizeof out);
  vund_imdb_norm(in, out, cap);
  if (cap == 0) {
    if (out[0] != 'X') fz::die("imdb_norm wrote with cap 0");
    return;
  }
  // Without a terminator the 'X' fill carries the length to at least cap, so the next check
  // catches that too.
  size_t len = strnlen(out, sizeof out);
  if (len >= cap) fz::die("imdb_norm overran its buffer");
  for (size_t i = 0; i < len; i++)
    if (out[i] < '0' || out[i] > '9') fz::die("imdb_norm not digits");
  // A lone "0" passes, "007" does not.
  if (len > 1 && out[0] == '0') fz::die("imdb_norm leading zero");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *d, size_t n) {
  std::string s = fz::text(d, n);
  long long t = vund_parse_iso(s.c_str());
  if (t != -1 && n < 10) fz::die("parse_iso accepted a short text");
  (void)vund_parse_iso(nullptr);
  for (size_t cap : {0, 1, 2, 3, 8, 64, 80}) check_imdb(s.c_str(), cap);
  check_imdb(nullptr, 64);
  const char *pub = vund_imdb_numeric(s.c_str());
  if (strlen(pub) > 63) fz::die("imdb_numeric too long");

  walk(nullptr, "x", 0);
  yyjson_doc *doc = yyjson_read(s.data(), s.size(), 0);
  if (doc) {
    walk(yyjson_doc_get_root(doc), s.c_str(), 0);
    yyjson_doc_free(doc);
  }
  return 0;
}
