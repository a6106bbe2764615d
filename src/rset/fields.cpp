// fields.cpp - from answer members to row fields, the conversions the
// parsers of every service share, and the reader of a release list. Every
// allocation failure sets *oom and leaves the set for vund_rset_free.
#include <limits.h>
#include <math.h>
#include <stdlib.h>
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

// An integer below 10^7, the common id, written straight into the row.
static bool vund_short_id(vund_text &t, vund_len &len, yyjson_val *v) {
  if (!yyjson_is_uint(v) || yyjson_get_uint(v) >= 10000000) return false;
  t.at = nullptr;
  const size_t n = vund_u64_digits(yyjson_get_uint(v), t.in);
  len = static_cast<vund_len>(n | k_vund_len_plain | k_vund_len_inline);
  return true;
}

// A plain text the set made, n bytes at s: in the row when it is short, else
// copied into r's arena.
static void made_text(vund_rset *r, vund_text &t, vund_len &len, const char *s,
                      size_t n, int *oom) {
  if (n < sizeof t.in) {
    vund_text_keep(t, len, s, n);
    return;
  }
  vund_text_set(t, len, vund_rset_text(r, s, n), n, true);
  if (!t.at) *oom = 1;
}

void vund_number_field(vund_rset *r, vund_text &t, vund_len &len, yyjson_val *v,
                       int *oom) {
  if (vund_short_id(t, len, v)) return;
  char buf[64];
  size_t n = 0;
  const char *s = vund_scalar_text(v, buf, &n);
  made_text(r, t, len, s, n, oom);  // digits, sign, point, exponent: plain
}

// The normalised IMDb number; a zero id is no id. When the number is the end
// of the member's own text (no blanks after it) the row points there.
void vund_imdb_field(vund_rset *r, vund_text &t, vund_len &len, yyjson_val *v,
                     int *oom) {
  // an integer's digits are its own number, 0 being none
  if (yyjson_is_uint(v) && yyjson_get_uint(v) == 0) {
    vund_text_set(t, len, vund_empty, 0, true);
    return;
  }
  if (vund_short_id(t, len, v)) return;
  char buf[64], num[64];
  size_t tlen;
  const char *s = vund_scalar_text(v, buf, &tlen);
  vund_imdb_norm(s ? s : "", num, sizeof num);
  if (num[0] == '\0' || (num[0] == '0' && num[1] == '\0')) {
    vund_text_set(t, len, vund_empty, 0, true);
    return;
  }
  const size_t n = strlen(num);
  if (s != buf && s) {
    const size_t sl = strlen(s);  // a copy would end at an embedded NUL too
    if (sl >= n && memcmp(s + sl - n, num, n) == 0) {
      vund_text_set(t, len, s + sl - n, n, true);
      return;
    }
  }
  made_text(r, t, len, num, n, oom);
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
    w->category = static_cast<int *>(
        vund_rset_alloc(r, room * sizeof(int), alignof(int)));
    if (!w->category) return 0;
    size_t idx, max;
    yyjson_val *e;
    yyjson_arr_foreach(cv, idx, max, e) {
      if (w->ncats >= k_vund_max_cats) break;
      yyjson_val *num = yyjson_is_obj(e) ? vund_obj_iget(e, "id") : e;
      if (num && !yyjson_is_str(num) && vund_val_int(num, &v))
        w->category[w->ncats++] = vund_clamp_int(v);
    }
    vund_rset_trim(r, w->category, static_cast<size_t>(w->ncats) * sizeof(int));
    return 1;
  }
  if (cv && !yyjson_is_str(cv) && vund_val_int(cv, &v)) {
    w->category =
        static_cast<int *>(vund_rset_alloc(r, sizeof(int), alignof(int)));
    if (!w->category) return 0;
    w->category[0] = vund_clamp_int(v);
    w->ncats = 1;
  }
  return 1;
}

int vund_factor_dvf(yyjson_val *v) {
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

// A flag name, whole and in any letter case.
static bool flag_is(yyjson_val *s, const char *lit) {
  const size_t n = strlen(lit);
  return yyjson_get_len(s) == n && vund_name_match(yyjson_get_str(s), lit, n);
}

int vund_flags_dvf(yyjson_val *v, bool names_only) {
  if (!v || (names_only && yyjson_is_null(v))) return -1;
  if (yyjson_is_int(v) && !names_only) {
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
      if (flag_is(e, "G_Freeleech") || flag_is(e, "freeleech"))
        dvf = 0;
      else if ((flag_is(e, "G_Halfleech") || flag_is(e, "halfleech")) &&
               dvf != 0)
        dvf = 500;
    }
  }
  return dvf;
}

int vund_first_int(yyjson_val *v) {
  long long n;
  if (yyjson_is_arr(v) && yyjson_arr_size(v) > 0 &&
      vund_val_int(yyjson_arr_get_first(v), &n))
    return vund_clamp_int(n);
  return -1;
}

vund_view vund_first_cat_name(yyjson_val *cats) {
  size_t idx, max;
  yyjson_val *e;
  yyjson_arr_foreach(cats, idx, max, e) {
    yyjson_val *name = vund_obj_iget(e, "name");
    int weird;
    if (yyjson_is_str(name)) return vund_val_view(nullptr, name, &weird);
  }
  return {vund_empty, 0, true};
}

// ---- The release list ------------------------------------------------------

int vund_rset_parse_list(vund_frame *c, vund_rset *r, const char *body,
                         size_t len, char **own, vund_row_fill fill) {
  *r = vund_rset{};
  const int got = vund_rset_read(r, body, len, own);
  if (got < 0) return vund_oom(c);
  if (!got) return vund_fail(c, ERR_JSON, "release list is not JSON");
  yyjson_val *root = yyjson_doc_get_root(r->doc);
  if (!yyjson_is_arr(root))
    return vund_fail(c, ERR_JSON, "release list is %s, not an array",
                     yyjson_get_type_desc(root));
  int oom = 0;
  const size_t skipped =
      vund_walk_rows(c, r, root, fill, &oom, [](vund_frame *x) {
        vund_warnf(x, "more than %d releases, the rest dropped",
                   k_vund_max_rows);
      });
  if (oom) return vund_oom(c);
  if (skipped)
    vund_warnf(c, "%d non-object release rows ignored",
               vund_count_int(skipped));
  return OK;
}
