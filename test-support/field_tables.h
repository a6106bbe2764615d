// field_tables.h - the accessors of rows, lookup rows and queue entries as
// tables, made from the public field lists, so the fuzz targets and the
// benchmark read every field a new list line adds without being edited.
#pragma once

#include "kestrune-quorvane-indexer-client.h"

namespace field_tables {

using text_of = const char *(*)(int);
using int_of = int (*)(int);
using long_of = long long (*)(int);

// Rows: texts and the plain integers (size, categories, publish date and
// the full-season flag have accessors of their own shapes).
#define FT_ROW_TEXT(name) vund_result_##name,
#define FT_ROW_INT(name)
#define FT_ROW_SIZE(name)
#define FT_ROW_CATS(name)
#define FT_ROW_TIME(name)
#define FT_ROW_FLAG(name)
#define FT_ROW_(name, kind, json) FT_ROW_##kind(name)
inline constexpr text_of k_row_texts[] = {VUND_ROW_FIELDS(FT_ROW_)};
#undef FT_ROW_TEXT
#undef FT_ROW_INT
#define FT_ROW_TEXT(name)
#define FT_ROW_INT(name) vund_result_##name,
inline constexpr int_of k_row_ints[] = {VUND_ROW_FIELDS(FT_ROW_)};
#undef FT_ROW_TEXT
#undef FT_ROW_INT
#undef FT_ROW_SIZE
#undef FT_ROW_CATS
#undef FT_ROW_TIME
#undef FT_ROW_FLAG
#undef FT_ROW_

// Lookup rows.
#define FT_LK_TEXT(name) vund_lookup_##name,
#define FT_LK_INT(name)
#define FT_LK_(name, kind, json) FT_LK_##kind(name)
inline constexpr text_of k_lookup_texts[] = {VUND_LOOKUP_FIELDS(FT_LK_)};
#undef FT_LK_TEXT
#undef FT_LK_INT
#define FT_LK_TEXT(name)
#define FT_LK_INT(name) vund_lookup_##name,
inline constexpr int_of k_lookup_ints[] = {VUND_LOOKUP_FIELDS(FT_LK_)};
#undef FT_LK_TEXT
#undef FT_LK_INT
#undef FT_LK_

// Queue entries.
#define FT_Q_TEXT(name) vund_queue_##name,
#define FT_Q_INT(name)
#define FT_Q_LONG(name)
#define FT_Q_(name, kind, json) FT_Q_##kind(name)
inline constexpr text_of k_queue_texts[] = {VUND_QUEUE_FIELDS(FT_Q_)};
#undef FT_Q_TEXT
#undef FT_Q_INT
#define FT_Q_TEXT(name)
#define FT_Q_INT(name) vund_queue_##name,
inline constexpr int_of k_queue_ints[] = {VUND_QUEUE_FIELDS(FT_Q_)};
#undef FT_Q_INT
#undef FT_Q_LONG
#define FT_Q_INT(name)
#define FT_Q_LONG(name) vund_queue_##name,
inline constexpr long_of k_queue_longs[] = {VUND_QUEUE_FIELDS(FT_Q_)};
#undef FT_Q_TEXT
#undef FT_Q_INT
#undef FT_Q_LONG
#undef FT_Q_

}  // namespace field_tables
