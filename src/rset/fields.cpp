// fields.cpp - from answer members to row fields, the conversions the
// parsers of every service share. Every allocation failure sets *oom and
// leaves the set for vund_rset_free.
#include <limits.h>
#include <string.h>

#include "rset/rset.h"

int vund_rset_read(vund_rset *r, const char *body, size_t len, char **own) {
  bool nomem = false;
  if (own) {
    r->text = *own;
    *own = nullptr;
    r->doc = vund_json_read_own(r->text, len, &nomem);
  } else {
    r->doc = vund_json_read(body, len, &nomem);
  }
  if (r->doc) return 1;
  return nomem ? -1 : 0;
}

// Text of v for a row or an entry of r without a copy where it can be: a
// string is its own bytes in the document, a missing member, null, an array
// or an object (*weird set) the constant "", a boolean a constant; only a
// number's text is made, in r's arena. p is null only when memory is
// exhausted.
static vund_view val_view(vund_rset *r, yyjson_val *v, int *weird) {
  *weird = 0;
  switch (yyjson_get_type(v)) {
    case YYJSON_TYPE_STR: {
      const char *s = unsafe_yyjson_get_str(v);
      // a string read without escapes holds no NUL: its length is the text's
      if (yyjson_get_subtype(v) == YYJSON_SUBTYPE_NOESC)
        return {s, unsafe_yyjson_get_len(v)};
      return {s, strlen(s)};
    }
    case YYJSON_TYPE_NONE:
    case YYJSON_TYPE_NULL:
      return {vund_empty, 0};
    case YYJSON_TYPE_BOOL:
      return unsafe_yyjson_get_bool(v) ? vund_view{"true", 4}
                                       : vund_view{"false", 5};
    case YYJSON_TYPE_NUM: {
      char buf[64];
      size_t len = 0;
      const char *t = vund_scalar_text(v, buf, &len);
      return {vund_rset_text(r, t, len), len};
    }
    default:
      *weird = 1;
      return {vund_empty, 0};
  }
}

vund_view vund_field_text(vund_frame *c, vund_rset *r, yyjson_val *v,
                          const char *k, int *oom) {
  int weird = 0;
  const vund_view s = val_view(r, v, &weird);
  if (!s.p) *oom = 1;
  if (weird)
    vund_warnf(c,
               "field %s: object/array where a scalar was expected, treated "
               "as empty",
               k);
  return s;
}

const char *vund_entry_text(vund_rset *r, yyjson_val *v, int *oom) {
  int weird;  // an entry's texts record no warning
  const char *s = val_view(r, v, &weird).p;
  if (!s) *oom = 1;
  return s;
}

int vund_clamp_int(long long v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < -INT_MAX) return -INT_MAX;
  return static_cast<int>(v);
}

int vund_opt_int(yyjson_val *v, int unknown) {
  long long n;
  return vund_val_int(v, &n) ? vund_clamp_int(n) : unknown;
}

// The normalised IMDb number; a zero id is no id. When the number is the end
// of the member's own text (no blanks after it) the row points there.
void vund_imdb_field(vund_rset *r, vund_row *w, yyjson_val *v, int *oom) {
  char buf[64], num[64];
  size_t len;
  const char *t = vund_scalar_text(v, buf, &len);
  vund_imdb_norm(t ? t : "", num, sizeof num);
  if (num[0] == '\0' || (num[0] == '0' && num[1] == '\0')) {
    vund_text_set(w->imdb, w->imdb_len, vund_empty, 0);
    return;
  }
  const size_t n = strlen(num);
  if (t != buf && t) {
    const size_t tl = strlen(t);  // a copy would end at an embedded NUL too
    if (tl >= n && memcmp(t + tl - n, num, n) == 0) {
      vund_text_set(w->imdb, w->imdb_len, t + tl - n, n);
      return;
    }
  }
  vund_text_set(w->imdb, w->imdb_len, vund_rset_text(r, num, n), n);
  if (!w->imdb) *oom = 1;
}

// Category numbers from a number, an array of numbers or of objects with an
// id; numeric texts do not count. They go into r's arena, room for every
// element first and the unused end given back.
int vund_cats_field(vund_rset *r, vund_row *w, yyjson_val *cv) {
  long long v;
  if (yyjson_is_arr(cv)) {
    size_t room = yyjson_arr_size(cv);
    if (room < 1) room = 1;
    if (room > k_vund_max_cats) room = k_vund_max_cats;
    w->cats = static_cast<int *>(
        vund_rset_alloc(r, room * sizeof(int), alignof(int)));
    if (!w->cats) return 0;
    size_t idx, max;
    yyjson_val *e;
    yyjson_arr_foreach(cv, idx, max, e) {
      if (w->ncats >= k_vund_max_cats) break;
      yyjson_val *num = yyjson_is_obj(e) ? vund_obj_iget(e, "id") : e;
      if (num && !yyjson_is_str(num) && vund_val_int(num, &v))
        w->cats[w->ncats++] = vund_clamp_int(v);
    }
    vund_rset_trim(r, w->cats, static_cast<size_t>(w->ncats) * sizeof(int));
    return 1;
  }
  if (cv && !yyjson_is_str(cv) && vund_val_int(cv, &v)) {
    w->cats = static_cast<int *>(vund_rset_alloc(r, sizeof(int), alignof(int)));
    if (!w->cats) return 0;
    w->cats[0] = vund_clamp_int(v);
    w->ncats = 1;
  }
  return 1;
}

void vund_size_field(vund_row *w, yyjson_val *v) {
  long long n;
  if (vund_val_int(v, &n) && n >= 0) {
    w->has_size = 1;
    w->size = static_cast<uint64_t>(n);
  }
}

// A time stamp can only come from a text: the text of a number or a boolean
// never reads as a date.
int64_t vund_time_field(yyjson_val *v) {
  return yyjson_is_str(v) ? vund_parse_iso(yyjson_get_str(v)) : -1;
}
