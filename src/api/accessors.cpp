// accessors.cpp - reading a session by index: the rows of the current
// result set (generated from the list of row fields), its indexer entries,
// and the lookup rows (from the list of lookup fields); both forms of each
// (calls.h). No prologue, no side
// effect apart from the texts vund_result_field makes.
#include <limits.h>

#include "api/api.h"

// Index getters resolve their row through lrow, row or ixr, which answer nullptr outside the
// current bounds, and then return a neutral value instead of dereferencing it. Null text members
// become "" too, so an empty text alone does not tell a missing row from a missing value; the
// counts do. Texts are handed out as pointers into what g_vund holds, so a caller has to copy one
// that must outlive the next operation.
static const char *S(const char *s) { return s ? s : ""; }

// ---- Lookup rows -----------------------------------------------------------

static const vund_lrow *lrow(const vund_ctx *c, int i) {
  return i >= 0 && i < c->nlk ? &c->lk[i] : nullptr;
}

static int lookup_count_of(vund_ctx *c) { return c->nlk; }

static int lookup_match_of(vund_ctx *c) {
  return c->nlk == 0 ? -1 : c->lkmatch;
}

// One reader per field of the list, in both forms: "" or -1 out of range.
#define LOOKUP_TEXT(f)                                     \
  static const char *lookup_##f##_of(vund_ctx *c, int i) { \
    const vund_lrow *w = lrow(c, i);                       \
    return w ? S(w->f) : "";                               \
  }                                                        \
  VUND_READ_PAIR(const char *, lookup_##f, (int i), (i), vund_empty)
#define LOOKUP_INT(f)                              \
  static int lookup_##f##_of(vund_ctx *c, int i) { \
    const vund_lrow *w = lrow(c, i);               \
    return w ? w->f : -1;                          \
  }                                                \
  VUND_READ_PAIR(int, lookup_##f, (int i), (i), -1)
#define LOOKUP_(f, kind, camel) LOOKUP_##kind(f)
VUND_LOOKUP_FIELDS(LOOKUP_)
#undef LOOKUP_

VUND_LOOKUP_READS(VUND_READ_PAIR)

// ---- Result rows -----------------------------------------------------------

static const vund_row *row(const vund_ctx *c, int i) {
  return i >= 0 && i < c->rs.n ? &c->rs.rows[i] : nullptr;
}

static const vund_indexer *ixr(const vund_ctx *c, int i) {
  return i >= 0 && i < c->rs.nidx ? &c->rs.idx[i] : nullptr;
}

// A row's text field by number (VUND_TEXT_*, checked by the caller) and its
// length: the one place that knows how a row holds its texts.
static const char *row_text(const vund_row &w, int field, size_t *len) {
  const vund_row_text &t = k_vund_row_texts[field];
  const char *s = vund_text_get(w.*t.p, w.*t.len);
  *len = vund_text_len(s, w.*t.len);
  return S(s);
}

// A row's number fields as the block read gives them, one reader per field
// of the list; the accessors that answer with the value read it here too.
#define ROW_NUMBER_TEXT(name, m)
#define ROW_NUMBER_INT(name, m) \
  static int name##_number(const vund_row &w) { return w.m; }
#define ROW_NUMBER_FLAG(name, m) ROW_NUMBER_INT(name, m)
#define ROW_NUMBER_TIME(name, m) \
  static long long name##_number(const vund_row &w) { return w.m; }
// -1 unknown, and beyond what a long long holds
#define ROW_NUMBER_SIZE(name, m)                                 \
  static long long name##_number(const vund_row &w) {            \
    return w.has_size && w.m <= static_cast<uint64_t>(LLONG_MAX) \
               ? static_cast<long long>(w.m)                     \
               : -1;                                             \
  }
#define ROW_NUMBER_CATS(name, m) \
  static int name##_number(const vund_row &w) { return w.ncats; }
#define ROW_NUMBER_(name, kind, camel) ROW_NUMBER_##kind(name, name)
VUND_ROW_FIELDS(ROW_NUMBER_)
#undef ROW_NUMBER_

// One accessor per field of the list, "" / -1 / 0 out of range as its kind
// says, in both forms.
#define ACCESSOR_TEXT(name, m)                                \
  static const char *result_##name##_of(vund_ctx *c, int i) { \
    const vund_row *w = row(c, i);                            \
    size_t n;                                                 \
    return w ? row_text(*w, VUND_TEXT_##name, &n) : "";       \
  }                                                           \
  VUND_READ_PAIR(const char *, result_##name, (int i), (i), vund_empty)
#define ACCESSOR_INT(name, m)                         \
  static int result_##name##_of(vund_ctx *c, int i) { \
    const vund_row *w = row(c, i);                    \
    return w ? name##_number(*w) : -1;                \
  }                                                   \
  VUND_READ_PAIR(int, result_##name, (int i), (i), -1)
#define ACCESSOR_FLAG(name, m)                        \
  static int result_##name##_of(vund_ctx *c, int i) { \
    const vund_row *w = row(c, i);                    \
    return w ? name##_number(*w) : 0;                 \
  }                                                   \
  VUND_READ_PAIR(int, result_##name, (int i), (i), 0)
#define ACCESSOR_TIME(name, m)                              \
  static long long result_##name##_of(vund_ctx *c, int i) { \
    const vund_row *w = row(c, i);                          \
    return w ? name##_number(*w) : -1;                      \
  }                                                         \
  VUND_READ_PAIR(long long, result_##name, (int i), (i), -1)
#define ACCESSOR_SIZE(name, m)                                                 \
  static int result_##name##_of(vund_ctx *c, int i, unsigned long long *out) { \
    const vund_row *w = row(c, i);                                             \
    if (!w || !w->has_size) return ERR_NOT_FOUND;                              \
    if (out) *out = w->m;                                                      \
    return OK;                                                                 \
  }                                                                            \
  VUND_READ_PAIR(int, result_##name, (int i, unsigned long long *out),         \
                 (i, out), ERR_NOT_FOUND)
#define ACCESSOR_CATS(name, m)                                \
  static int result_##name##_count_of(vund_ctx *c, int i) {   \
    const vund_row *w = row(c, i);                            \
    return w ? name##_number(*w) : 0;                         \
  }                                                           \
  static int result_##name##_of(vund_ctx *c, int i, int n) {  \
    const vund_row *w = row(c, i);                            \
    return w && n >= 0 && n < w->ncats ? w->m[n] : -1;        \
  }                                                           \
  VUND_READ_PAIR(int, result_##name##_count, (int i), (i), 0) \
  VUND_READ_PAIR(int, result_##name, (int i, int n), (i, n), -1)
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

static const char *result_field_text_of(vund_ctx *c, int i, int field,
                                        size_t *len) {
  const vund_row *w = row(c, i);
  size_t n = 0;
  const char *s =
      w && field >= 0 && field < VUND_TEXT_COUNT ? row_text(*w, field, &n) : "";
  if (len) *len = n;
  return s;
}

// How many of count rows from first a block read fills, or its refusal of a
// negative first or count.
static int block_of(const vund_ctx *c, int first, int count) {
  if (first < 0 || count < 0) return ERR_INVALID_ARG;
  if (first >= c->rs.n) return 0;
  return count < c->rs.n - first ? count : c->rs.n - first;
}

static int result_texts_of(vund_ctx *c, int first, int count, int field,
                           const char **texts, size_t *lens) {
  if (field < 0 || field >= VUND_TEXT_COUNT || (!texts && !lens))
    return ERR_INVALID_ARG;
  const int n = block_of(c, first, count);
  for (int k = 0; k < n; k++) {
    size_t len;
    const char *s = row_text(c->rs.rows[first + k], field, &len);
    if (texts) texts[k] = s;
    if (lens) lens[k] = len;
  }
  return n;
}

// One loop per number field, in VUND_NUM_* order.
template <auto get>
static void fill_numbers(const vund_row *w, int n, long long *values) {
  for (int k = 0; k < n; k++) values[k] = get(w[k]);
}
using vund_number_fill = void (*)(const vund_row *, int, long long *);
#define NUMBER_FILL_TEXT(name)
#define NUMBER_FILL_SIZE(name) fill_numbers<name##_number>,
#define NUMBER_FILL_INT(name) NUMBER_FILL_SIZE(name)
#define NUMBER_FILL_CATS(name) NUMBER_FILL_SIZE(name)
#define NUMBER_FILL_TIME(name) NUMBER_FILL_SIZE(name)
#define NUMBER_FILL_FLAG(name) NUMBER_FILL_SIZE(name)
#define NUMBER_FILL_(name, kind, camel) NUMBER_FILL_##kind(name)
static constexpr vund_number_fill k_number_fills[] = {
    VUND_ROW_FIELDS(NUMBER_FILL_)};
#undef NUMBER_FILL_
static_assert(sizeof k_number_fills / sizeof k_number_fills[0] ==
                  VUND_NUM_COUNT,
              "one number per field that is not a text");

static int result_numbers_of(vund_ctx *c, int first, int count, int field,
                             long long *values) {
  if (field < 0 || field >= VUND_NUM_COUNT || !values) return ERR_INVALID_ARG;
  const int n = block_of(c, first, count);
  if (n > 0) k_number_fills[field](c->rs.rows + first, n, values);
  return n;
}

static int result_count_of(vund_ctx *c) { return c->rs.n; }

static const char *result_field_of(vund_ctx *c, int i, const char *name) {
  // The previous answer ends here, whatever follows, but only once name (which
  // may be that answer) has been read.
  const vund_row *w = row(c, i);
  char *text =
      w && name ? vund_val_str(vund_obj_iget(w->raw, name), nullptr) : nullptr;
  free(c->field_out);
  c->field_out = text;
  return S(text);
}

static int indexer_count_of(vund_ctx *c) { return c->rs.nidx; }

static const char *indexer_id_of(vund_ctx *c, int i) {
  const vund_indexer *x = ixr(c, i);
  return x ? S(x->id) : "";
}

static const char *indexer_name_of(vund_ctx *c, int i) {
  const vund_indexer *x = ixr(c, i);
  return x ? S(x->name) : "";
}

static int indexer_status_of(vund_ctx *c, int i) {
  const vund_indexer *x = ixr(c, i);
  return x ? x->status : -1;
}

static int indexer_results_of(vund_ctx *c, int i) {
  const vund_indexer *x = ixr(c, i);
  return x ? x->results : -1;
}

static const char *indexer_error_of(vund_ctx *c, int i) {
  const vund_indexer *x = ixr(c, i);
  return x ? S(x->error) : "";
}

static int indexers_errored_of(vund_ctx *c) { return c->rs.errored; }

VUND_SET_READS(VUND_READ_PAIR)
