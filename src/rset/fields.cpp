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

vund_view vund_number_text(vund_rset *r, yyjson_val *v) {
  char buf[64];
  size_t len = 0;
  const char *t = vund_scalar_text(v, buf, &len);
  // digits, sign, point and exponent: plain
  return {vund_rset_text(r, t, len), len, true};
}

void vund_warn_weird(vund_frame *c, const char *k) {
  vund_warnf(c,
             "field %s: object/array where a scalar was expected, treated "
             "as empty",
             k);
}

// The normalised IMDb number; a zero id is no id. When the number is the end
// of the member's own text (no blanks after it) the row points there.
void vund_imdb_field(vund_rset *r, vund_row *w, yyjson_val *v, int *oom) {
  char buf[64], num[64];
  size_t len;
  const char *t = vund_scalar_text(v, buf, &len);
  vund_imdb_norm(t ? t : "", num, sizeof num);
  if (num[0] == '\0' || (num[0] == '0' && num[1] == '\0')) {
    vund_text_set(w->imdb, w->imdb_len, vund_empty, 0, true);
    return;
  }
  const size_t n = strlen(num);
  if (t != buf && t) {
    const size_t tl = strlen(t);  // a copy would end at an embedded NUL too
    if (tl >= n && memcmp(t + tl - n, num, n) == 0) {
      vund_text_set(w->imdb, w->imdb_len, t + tl - n, n, true);
      return;
    }
  }
  vund_text_set(w->imdb, w->imdb_len, vund_rset_text(r, num, n), n, true);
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
