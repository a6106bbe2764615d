// accessors.cpp - reading the context by index: the rows of the current
// result set (generated from the list of row fields), its indexer entries,
// and the lookup rows (from the list of lookup fields). No prologue, no side
// effect apart from the texts vund_result_field makes.
#include "api/api.h"

static const char *S(const char *s) { return s ? s : ""; }

// ---- Lookup rows -----------------------------------------------------------

static const vund_lrow *lrow(int i) {
  return i >= 0 && i < g_vund.nlk ? &g_vund.lk[i] : nullptr;
}

VUND_API int vund_lookup_count(void) { return g_vund.nlk; }

VUND_API int vund_lookup_match(void) {
  return g_vund.nlk == 0 ? -1 : g_vund.lkmatch;
}

// One accessor per field of the list: "" or -1 out of range.
#define LOOKUP_TEXT(f)                          \
  VUND_API const char *vund_lookup_##f(int i) { \
    const vund_lrow *w = lrow(i);               \
    return w ? S(w->f) : "";                    \
  }
#define LOOKUP_INT(f)                   \
  VUND_API int vund_lookup_##f(int i) { \
    const vund_lrow *w = lrow(i);       \
    return w ? w->f : -1;               \
  }
#define LOOKUP_(f, kind, camel) LOOKUP_##kind(f)
VUND_LOOKUP_FIELDS(LOOKUP_)
#undef LOOKUP_

// ---- Result rows -----------------------------------------------------------

static const vund_row *row(int i) {
  return i >= 0 && i < g_vund.rs.n ? &g_vund.rs.rows[i] : nullptr;
}

static const vund_indexer *ixr(int i) {
  return i >= 0 && i < g_vund.rs.nidx ? &g_vund.rs.idx[i] : nullptr;
}

VUND_API int vund_result_count(void) { return g_vund.rs.n; }

// One accessor per field of the list, "" / -1 / 0 out of range as its kind
// says.
#define ACCESSOR_TEXT(name, m)                     \
  VUND_API const char *vund_result_##name(int i) { \
    const vund_row *w = row(i);                    \
    return w ? S(w->m) : "";                       \
  }
#define ACCESSOR_INT(name, m)              \
  VUND_API int vund_result_##name(int i) { \
    const vund_row *w = row(i);            \
    return w ? w->m : -1;                  \
  }
#define ACCESSOR_FLAG(name, m)             \
  VUND_API int vund_result_##name(int i) { \
    const vund_row *w = row(i);            \
    return w ? w->m : 0;                   \
  }
#define ACCESSOR_TIME(name, m)                   \
  VUND_API long long vund_result_##name(int i) { \
    const vund_row *w = row(i);                  \
    return w ? w->m : -1;                        \
  }
#define ACCESSOR_SIZE(name, m)                                      \
  VUND_API int vund_result_##name(int i, unsigned long long *out) { \
    const vund_row *w = row(i);                                     \
    if (!w || !w->has_size) return ERR_NOT_FOUND;                   \
    if (out) *out = w->m;                                           \
    return OK;                                                      \
  }
#define ACCESSOR_CATS(name, m)                         \
  VUND_API int vund_result_##name##_count(int i) {     \
    const vund_row *w = row(i);                        \
    return w ? w->ncats : 0;                           \
  }                                                    \
  VUND_API int vund_result_##name(int i, int n) {      \
    const vund_row *w = row(i);                        \
    return w && n >= 0 && n < w->ncats ? w->m[n] : -1; \
  }
#define ACCESSOR_(name, kind, camel) ACCESSOR_##kind(name, name)
VUND_ROW_FIELDS(ACCESSOR_)
#undef ACCESSOR_

// The public numbers of the text fields name their places in the walk.
#define TEXT_NUMBER_TEXT(m)                                        \
  static_assert(k_vund_row_texts[VUND_TEXT_##m].p == &vund_row::m, \
                "VUND_TEXT_" #m " is the place of its field");
#define TEXT_NUMBER_SIZE(m)
#define TEXT_NUMBER_INT(m)
#define TEXT_NUMBER_FLAG(m)
#define TEXT_NUMBER_TIME(m)
#define TEXT_NUMBER_CATS(m)
#define TEXT_NUMBER_(name, kind, camel) TEXT_NUMBER_##kind(name)
VUND_ROW_FIELDS(TEXT_NUMBER_)
#undef TEXT_NUMBER_
static_assert(sizeof k_vund_row_texts / sizeof k_vund_row_texts[0] ==
                  VUND_TEXT_COUNT,
              "one number per text field");

VUND_API const char *vund_result_field_text(int i, int field, size_t *len) {
  const vund_row *w = row(i);
  const char *s = "";
  size_t n = 0;
  if (w && field >= 0 && field < VUND_TEXT_COUNT) {
    const vund_row_text &t = k_vund_row_texts[field];
    if (w->*t.p) {
      s = w->*t.p;
      n = vund_text_len(s, w->*t.len);
    }
  }
  if (len) *len = n;
  return s;
}

VUND_API const char *vund_result_field(int i, const char *name) {
  // The previous answer ends here, whatever follows, but only once name (which
  // may be that answer) has been read.
  const vund_row *w = row(i);
  char *text =
      w && name ? vund_val_str(vund_obj_iget(w->raw, name), nullptr) : nullptr;
  free(g_vund.field_out);
  g_vund.field_out = text;
  return S(text);
}

VUND_API int vund_indexer_count(void) { return g_vund.rs.nidx; }

VUND_API const char *vund_indexer_id(int i) {
  const vund_indexer *x = ixr(i);
  return x ? S(x->id) : "";
}

VUND_API const char *vund_indexer_name(int i) {
  const vund_indexer *x = ixr(i);
  return x ? S(x->name) : "";
}

VUND_API int vund_indexer_status(int i) {
  const vund_indexer *x = ixr(i);
  return x ? x->status : -1;
}

VUND_API int vund_indexer_results(int i) {
  const vund_indexer *x = ixr(i);
  return x ? x->results : -1;
}

VUND_API const char *vund_indexer_error(int i) {
  const vund_indexer *x = ixr(i);
  return x ? S(x->error) : "";
}

VUND_API int vund_indexers_errored(void) { return g_vund.rs.errored; }
