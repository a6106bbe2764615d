// accessors.cpp - reading the context by index: the rows of the current
// result set (generated from the list of row fields), its indexer entries,
// and the lookup rows. No prologue, no side effect apart from the texts
// vund_result_field makes.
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

VUND_API const char *vund_lookup_title(int i) {
  const vund_lrow *w = lrow(i);
  return w ? S(w->title) : "";
}

VUND_API const char *vund_lookup_clean_title(int i) {
  const vund_lrow *w = lrow(i);
  return w ? S(w->clean) : "";
}

VUND_API const char *vund_lookup_imdb(int i) {
  const vund_lrow *w = lrow(i);
  return w ? S(w->imdb) : "";
}

VUND_API int vund_lookup_tvdb(int i) {
  const vund_lrow *w = lrow(i);
  return w ? w->tvdb : -1;
}

VUND_API int vund_lookup_tmdb(int i) {
  const vund_lrow *w = lrow(i);
  return w ? w->tmdb : -1;
}

VUND_API int vund_lookup_year(int i) {
  const vund_lrow *w = lrow(i);
  return w ? w->year : -1;
}

VUND_API int vund_lookup_library_id(int i) {
  const vund_lrow *w = lrow(i);
  return w ? w->libid : -1;
}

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
#define ACCESSOR_(name, kind, m, java) ACCESSOR_##kind(name, m)
VUND_ROW_FIELDS(ACCESSOR_)
#undef ACCESSOR_

// The public numbers of the text fields are their places in the list.
#define TEXT_NUMBER_TEXT(name, m) k_text_##name,
#define TEXT_NUMBER_SIZE(name, m)
#define TEXT_NUMBER_INT(name, m)
#define TEXT_NUMBER_FLAG(name, m)
#define TEXT_NUMBER_TIME(name, m)
#define TEXT_NUMBER_CATS(name, m)
#define TEXT_NUMBER_(name, kind, m, java) TEXT_NUMBER_##kind(name, m)
enum { VUND_ROW_FIELDS(TEXT_NUMBER_) k_text_count };
#undef TEXT_NUMBER_
static_assert(
    k_text_title == VUND_TEXT_TITLE && k_text_tracker == VUND_TEXT_TRACKER &&
        k_text_tracker_id == VUND_TEXT_TRACKER_ID &&
        k_text_guid == VUND_TEXT_GUID && k_text_link == VUND_TEXT_LINK &&
        k_text_details == VUND_TEXT_DETAILS &&
        k_text_magnet == VUND_TEXT_MAGNET &&
        k_text_info_hash == VUND_TEXT_INFO_HASH &&
        k_text_category_desc == VUND_TEXT_CATEGORY_DESC &&
        k_text_imdb == VUND_TEXT_IMDB && k_text_tmdb == VUND_TEXT_TMDB &&
        k_text_tvdb == VUND_TEXT_TVDB && k_text_count == VUND_TEXT_COUNT,
    "VUND_TEXT_* follow the list of row fields");

VUND_API const char *vund_result_field_text(int i, int field, size_t *len) {
  const vund_row *w = row(i);
  const char *s = "";
  size_t n = 0;
  if (w && field >= 0 && field < k_text_count) {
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
