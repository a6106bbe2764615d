// rset.h - the result set as data: the row record made from the public list
// of a release row's fields, the indexer records, their slots and the set's
// arena, release, the IMDb filter, the member-to-field conversions every
// parser shares, the one row filler a service drives with its table of
// members, and the release list's reader.
#pragma once

#include <limits.h>
#include <string.h>

#include "wire/wire.h"

inline constexpr int k_vund_max_rows = VUND_MAX_RESULTS;
inline constexpr int k_vund_max_cats = VUND_MAX_CATEGORIES;

// ---- The row's fields ------------------------------------------------------

// The list of a row's fields, VUND_ROW_FIELDS, is the public header's: each
// field is the row record's member of the same name. The record is laid out
// widest first, as every row of a set is held at once: pointers and 64-bit
// numbers, then the integers, then the texts' lengths and the category
// count, then the flags.
#define VUND_ROW_WIDE_TEXT(m) vund_text m;
#define VUND_ROW_WIDE_SIZE(m) uint64_t m;
#define VUND_ROW_WIDE_INT(m)
#define VUND_ROW_WIDE_CATS(m) int *m;
#define VUND_ROW_WIDE_TIME(m) int64_t m;
#define VUND_ROW_WIDE_FLAG(m)
#define VUND_ROW_INT_TEXT(m)
#define VUND_ROW_INT_SIZE(m)
#define VUND_ROW_INT_INT(m) int m;
#define VUND_ROW_INT_CATS(m)
#define VUND_ROW_INT_TIME(m)
#define VUND_ROW_INT_FLAG(m)
#define VUND_ROW_SHORT_TEXT(m) vund_len m##_len;
#define VUND_ROW_SHORT_SIZE(m)
#define VUND_ROW_SHORT_INT(m)
#define VUND_ROW_SHORT_CATS(m) uint16_t ncats;  // at most VUND_MAX_CATEGORIES
#define VUND_ROW_SHORT_TIME(m)
#define VUND_ROW_SHORT_FLAG(m)
#define VUND_ROW_BYTE_TEXT(m)
#define VUND_ROW_BYTE_SIZE(m) uint8_t has_size;
#define VUND_ROW_BYTE_INT(m)
#define VUND_ROW_BYTE_CATS(m)
#define VUND_ROW_BYTE_TIME(m)
#define VUND_ROW_BYTE_FLAG(m) uint8_t m;
#define VUND_ROW_WIDE_(name, kind, camel) VUND_ROW_WIDE_##kind(name)
#define VUND_ROW_INT_(name, kind, camel) VUND_ROW_INT_##kind(name)
#define VUND_ROW_SHORT_(name, kind, camel) VUND_ROW_SHORT_##kind(name)
#define VUND_ROW_BYTE_(name, kind, camel) VUND_ROW_BYTE_##kind(name)
static_assert(VUND_MAX_CATEGORIES <= UINT16_MAX, "a row's category count");

// A text's length beside its pointer: the bytes up to its first NUL, as a
// copy would end there too. A text too long for it (16 KiB or more, rare
// in a row) holds k_vund_len_unknown and is measured where it is read. The
// top bit marks a plain text: known well-formed UTF-8 with nothing JSON
// escapes (a string the reader found without escapes, a number's text, a
// constant), which the result JSON copies as it stands instead of scanning
// it. The next bit marks a text held in the row itself (see vund_text).
using vund_len = uint16_t;
inline constexpr vund_len k_vund_len_unknown = (1u << 14) - 1;
inline constexpr vund_len k_vund_len_plain = 1u << 15;
inline constexpr vund_len k_vund_len_inline = 1u << 14;

// A row's text: where its bytes are, or, for a short text the set makes (a
// number's text, an IMDb number), the bytes themselves with their NUL, which
// spares the arena 8 bytes or more each. Read only through vund_text_get.
union vund_text {
  const char *at;
  char in[8];
  // a pointed-to text; its length says it is not one kept in the row
  vund_text &operator=(const char *p) {
    at = p;
    return *this;
  }
};
inline const char *vund_text_get(const vund_text &t, vund_len len) {
  return len & k_vund_len_inline ? t.in : t.at;
}

// One release. A text is a short one the set made, held in the row itself,
// or one in the set's arena (a row read from a document has its texts
// copied there side by side), or a constant; all stay valid as long as the
// set, as rows do not move once it is made. imdb holds the normalised
// number (digits only, no leading zeros), "" when absent.
struct vund_row {
  VUND_ROW_FIELDS(VUND_ROW_WIDE_)
  yyjson_val *raw;  // the row's object inside the set's doc; not owned
  VUND_ROW_FIELDS(VUND_ROW_INT_)
  VUND_ROW_FIELDS(VUND_ROW_SHORT_)
  VUND_ROW_FIELDS(VUND_ROW_BYTE_)
};

// Sets a text field and its length (n bytes up to the first NUL); plain as
// above, only where the caller knows it.
inline void vund_text_set(vund_text &t, vund_len &len, const char *s, size_t n,
                          bool plain = false) {
  t.at = s;
  if (n >= k_vund_len_unknown)
    len = k_vund_len_unknown;
  else
    len = static_cast<vund_len>(n | (plain ? k_vund_len_plain : 0));
}
// Keeps a plain text of fewer than 8 bytes in the row itself.
inline void vund_text_keep(vund_text &t, vund_len &len, const char *s,
                           size_t n) {
  t.at = nullptr;
  memcpy(t.in, s, n);
  len = static_cast<vund_len>(n | k_vund_len_plain | k_vund_len_inline);
}
struct vund_view;
void vund_text_set(vund_text &t, vund_len &len, const vund_view &v);
// The length of the text p that vund_text_get gave (null: none).
inline size_t vund_text_len(const char *p, vund_len len) {
  if (!p) return 0;
  return len != k_vund_len_unknown ? len & k_vund_len_unknown : strlen(p);
}
inline bool vund_text_plain(vund_len len) { return len & k_vund_len_plain; }

// The text fields, in list order, for those that walk them all.
struct vund_row_text {
  vund_text vund_row::*p;
  vund_len vund_row::*len;
};
#define VUND_ROW_TEXT_(name, kind, camel) VUND_ROW_TEXT_##kind(name)
#define VUND_ROW_TEXT_TEXT(m) {&vund_row::m, &vund_row::m##_len},
#define VUND_ROW_TEXT_SIZE(m)
#define VUND_ROW_TEXT_INT(m)
#define VUND_ROW_TEXT_CATS(m)
#define VUND_ROW_TEXT_TIME(m)
#define VUND_ROW_TEXT_FLAG(m)
inline constexpr vund_row_text k_vund_row_texts[] = {
    VUND_ROW_FIELDS(VUND_ROW_TEXT_)};

// One indexer's state; status 1 marks a failed indexer. Texts as in a row.
struct vund_indexer {
  const char *id;
  const char *name;
  const char *error;
  int status;
  int results;
};

struct vund_arena_block;

// Storage a set owns as a whole: the texts it makes and the category arrays,
// carved from blocks that are released together.
struct vund_arena {
  vund_arena_block *head;
};

// A result set. Zero-filled is a valid empty set. doc is kept for every
// row's raw, which any member of the row is read from by name.
struct vund_rset {
  char *text;  // the answer doc was read from in place, when the set owns it
  yyjson_doc *doc;
  vund_row *rows;
  int n;
  int cap;
  vund_indexer *idx;
  int nidx;
  int idxcap;
  int errored;
  int svc;           // the service whose own search made it (Sonarr, Radarr,
                     // Prowlarr), which alone can grab its rows; else 0
  unsigned svc_gen;  // that service's gen when it answered
  vund_arena arena;
};

// ---- Slots, arena, release -------------------------------------------------

// A zero-filled row at the end of the set, or null when memory is exhausted;
// inline where there is room, as the parsers take one for every row.
vund_row *vund_rset_grow_row(vund_rset *r);
inline vund_row *vund_rset_add_row(vund_rset *r) {
  if (r->n >= r->cap) return vund_rset_grow_row(r);
  vund_row *w = &r->rows[r->n++];
  *w = vund_row{};
  return w;
}
// Room for n rows in all, taken at once where it can be had: only a hint.
void vund_rset_reserve_rows(vund_rset *r, size_t n);
vund_indexer *vund_rset_idx_slot(vund_rset *r);
void *vund_rset_alloc(vund_rset *r, size_t n, size_t align);
void vund_rset_trim(vund_rset *r, void *p, size_t keep);
const char *vund_rset_text(vund_rset *r, const char *s, size_t n);
void vund_rset_free(vund_rset *r);
// Drops, in place, the rows that carry an IMDb id other than num.
void vund_rset_filter_imdb(vund_frame *c, vund_rset *r, const char *num);

// Copies row w's texts side by side into the arena, so that what reads a
// row's texts (the result JSON above all) reads them in order instead of
// fetching most of the answer again from memory: they are scattered among
// the members no row keeps. Returns 0 when memory ran out.
int vund_rset_pack_texts(vund_rset *r, vund_row *w);

// Releases a vund_rset on scope exit unless moved out with take().
struct vund_rset_guard {
  vund_rset r{};
  vund_rset_guard() = default;
  ~vund_rset_guard() { vund_rset_free(&r); }
  vund_rset take() {
    vund_rset t = r;
    r = vund_rset{};
    return t;
  }
  vund_rset_guard(const vund_rset_guard &) = delete;
  vund_rset_guard &operator=(const vund_rset_guard &) = delete;
};

// ---- Member-to-field conversions -------------------------------------------

// Reads a JSON answer into r->doc: 1 with a document, 0 when it is not JSON,
// -1 when memory ran out while reading. With own (an answer of vund_http,
// body itself) the set takes the answer and reads it in place; *own is null
// afterwards in every case.
int vund_rset_read(vund_rset *r, const char *body, size_t len, char **own);

// A text of the set and its length; p null only when memory is exhausted.
// plain as for a row's text.
struct vund_view {
  const char *p;
  size_t n;
  bool plain = false;
};
inline void vund_text_set(vund_text &t, vund_len &len, const vund_view &v) {
  vund_text_set(t, len, v.p, v.n, v.plain);
}
// A number's text, made in r's arena; p null only when memory is exhausted.
vund_view vund_number_text(vund_rset *r, yyjson_val *v);
// The warning of a member that is an array or object, named k.
void vund_warn_weird(vund_frame *c, const char *k);

// Text of v for a row or an entry of r without a copy where it can be: a
// string is its own bytes in the document, a missing member, null, an array
// or an object (*weird set) the constant "", a boolean a constant; only a
// number's text is made, in r's arena. p is null only when memory is
// exhausted. Inline, as the parsers call it for every text of every row.
inline vund_view vund_val_view(vund_rset *r, yyjson_val *v, int *weird) {
  *weird = 0;
  switch (yyjson_get_type(v)) {
    case YYJSON_TYPE_STR: {
      const char *s = unsafe_yyjson_get_str(v);
      // a string read without escapes holds no NUL, so its length is the
      // text's; nor anything to escape, and the reader checked its UTF-8
      if (yyjson_get_subtype(v) == YYJSON_SUBTYPE_NOESC)
        return {s, unsafe_yyjson_get_len(v), true};
      return {s, strlen(s)};
    }
    case YYJSON_TYPE_NONE:
    case YYJSON_TYPE_NULL:
      return {vund_empty, 0, true};
    case YYJSON_TYPE_BOOL:
      return unsafe_yyjson_get_bool(v) ? vund_view{"true", 4, true}
                                       : vund_view{"false", 5, true};
    case YYJSON_TYPE_NUM:
      return vund_number_text(r, v);
    default:
      *weird = 1;
      return {vund_empty, 0};
  }
}

// Text of the member v, named k in the warning an array or object gets;
// *oom set when memory ran out.
inline vund_view vund_field_text(vund_frame *c, vund_rset *r, yyjson_val *v,
                                 const char *k, int *oom) {
  int weird = 0;
  const vund_view s = vund_val_view(r, v, &weird);
  if (!s.p) *oom = 1;
  if (weird) vund_warn_weird(c, k);
  return s;
}
// An entry's text: the same without a warning.
inline const char *vund_entry_text(vund_rset *r, yyjson_val *v, int *oom) {
  int weird;
  const char *s = vund_val_view(r, v, &weird).p;
  if (!s) *oom = 1;
  return s;
}
inline int vund_clamp_int(long long v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < -INT_MAX) return -INT_MAX;
  return static_cast<int>(v);
}
// Integer of v clamped to +-2147483647, `unknown` when there is none.
inline int vund_opt_int(yyjson_val *v, int unknown) {
  long long n;
  return vund_val_int(v, &n) ? vund_clamp_int(n) : unknown;
}
void vund_imdb_field(vund_rset *r, vund_text &t, vund_len &len, yyjson_val *v,
                     int *oom);
// A number's text for a row: in the row when short, else in r's arena.
void vund_number_field(vund_rset *r, vund_text &t, vund_len &len, yyjson_val *v,
                       int *oom);
// Returns 0 only when memory is exhausted.
int vund_cats_field(vund_rset *r, vund_row *w, yyjson_val *cv);
inline void vund_size_field(vund_row *w, yyjson_val *v) {
  long long n;
  if (vund_val_int(v, &n) && n >= 0) {
    w->has_size = 1;
    w->size = static_cast<uint64_t>(n);
  }
}
// A time stamp can only come from a text: the text of a number or a boolean
// never reads as a date.
inline int64_t vund_time_field(yyjson_val *v) {
  return yyjson_is_str(v) ? vund_parse_iso(yyjson_get_str(v)) : -1;
}

inline int vund_count_int(size_t n) {
  return n > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

// Fills one row per object of arr, in order, up to k_vund_max_rows (then
// capped(c) records the warning and the walk stops). Returns the number of
// non-object elements passed over; *oom stops the walk.
template <typename Ctx, typename Fill, typename Capped>
size_t vund_walk_rows(Ctx *c, vund_rset *r, yyjson_val *arr, Fill fill,
                      int *oom, Capped capped) {
  size_t skipped = 0, idx, max;
  yyjson_val *e;
  // one block of the right size, instead of doublings copied and left unused
  vund_rset_reserve_rows(r, static_cast<size_t>(r->n) + yyjson_arr_size(arr));
  yyjson_arr_foreach(arr, idx, max, e) {
    if (*oom) break;
    if (!yyjson_is_obj(e)) {
      skipped++;
      continue;
    }
    if (r->n >= k_vund_max_rows) {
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

// ---- A row from a service's members ----------------------------------------

// How a field is read from the member its service names for it.
enum vund_conv : unsigned char {
  VUND_NONE,        // the service has no such member: "", -1, 0, unknown
  VUND_TEXT,        // the member's text
  VUND_ID_TEXT,     // the member's text, "0" being no id
  VUND_INT_ID,      // the same, and a number no id (1..INT_MAX) is none
  VUND_IMDB,        // the normalised IMDb number
  VUND_CAT_NAME,    // the name of the first category object
  VUND_SIZE,        // bytes
  VUND_INT,         // an integer
  VUND_COUNT,       // an integer, a negative one unknown
  VUND_FIRST_INT,   // the first integer of an array
  VUND_FACTOR,      // a download volume factor as a fraction (1 is full)
  VUND_FLAGS,       // the download volume factor from indexer flags
  VUND_FLAG_NAMES,  // the same from flag names only, null being none
  VUND_CATS,        // category numbers
  VUND_TIME,        // an ISO 8601 time
  VUND_TRUE,        // JSON true
};
struct vund_member {
  const char *name = nullptr;  // the answer's member; null with VUND_NONE
  vund_conv conv = VUND_NONE;
};

// A service's table of members: one entry per row field, named as the field
// (designated initializers); a field left out is unknown in its rows.
struct vund_row_members {
#define VUND_ROW_MAP_(name, kind, camel) vund_member name = {};
  VUND_ROW_FIELDS(VUND_ROW_MAP_)
#undef VUND_ROW_MAP_
};

enum vund_field {
#define VUND_FIELD_(name, kind, camel) VUND_FIELD_##name,
  VUND_ROW_FIELDS(VUND_FIELD_)
#undef VUND_FIELD_
      VUND_FIELD_COUNT
};

// Download volume factor in thousandths from a fraction (number or numeric
// text, 0..1000), -1 when unknown.
int vund_factor_dvf(yyjson_val *v);
// From indexer flags: a bit set (1 freeleech, 2 halfleech) or a list of flag
// names (freeleech wins), any other kind full; -1 when the member is absent.
// With names_only, a number counts in full as any other kind, and null is
// absent.
int vund_flags_dvf(yyjson_val *v, bool names_only);
// The first element of an array as an integer, -1 when there is none.
int vund_first_int(yyjson_val *v);
// The first category object's name: categories are objects {id, name}.
vund_view vund_first_cat_name(yyjson_val *cats);

template <vund_conv C>
inline void vund_fill_text(vund_frame *c, vund_rset *r, vund_text &t,
                           vund_len &len, yyjson_val *v, const char *k,
                           int *oom) {
  if constexpr (C == VUND_NONE) {
    vund_text_set(t, len, vund_empty, 0, true);
  } else if constexpr (C == VUND_TEXT || C == VUND_ID_TEXT ||
                       C == VUND_INT_ID) {
    if (yyjson_is_num(v)) {
      // ids are JSON integers: another number is none
      if (C == VUND_INT_ID && vund_json_id(v) == 0)
        vund_text_set(t, len, vund_empty, 0, true);
      else
        vund_number_field(r, t, len, v, oom);
    } else {
      vund_text_set(t, len, vund_field_text(c, r, v, k, oom));
    }
    // a service that knows no id sends 0
    const char *p = vund_text_get(t, len);
    if (C != VUND_TEXT && p && p[0] == '0' && p[1] == '\0')
      vund_text_set(t, len, vund_empty, 0, true);
  } else if constexpr (C == VUND_IMDB) {
    vund_imdb_field(r, t, len, v, oom);
  } else {
    static_assert(C == VUND_CAT_NAME, "no such text conversion");
    vund_text_set(t, len,
                  yyjson_is_arr(v) ? vund_first_cat_name(v)
                                   : vund_view{vund_empty, 0, true});
  }
}

template <vund_conv C>
inline int vund_fill_int(yyjson_val *v) {
  if constexpr (C == VUND_NONE) return -1;
  if constexpr (C == VUND_INT) return vund_opt_int(v, -1);
  if constexpr (C == VUND_COUNT) {
    const int n = vund_opt_int(v, -1);
    return n < 0 ? -1 : n;
  }
  if constexpr (C == VUND_FIRST_INT) return vund_first_int(v);
  if constexpr (C == VUND_FACTOR) return vund_factor_dvf(v);
  if constexpr (C == VUND_FLAGS) return vund_flags_dvf(v, false);
  if constexpr (C == VUND_FLAG_NAMES) return vund_flags_dvf(v, true);
  static_assert(C == VUND_NONE || C == VUND_INT || C == VUND_COUNT ||
                    C == VUND_FIRST_INT || C == VUND_FACTOR ||
                    C == VUND_FLAGS || C == VUND_FLAG_NAMES,
                "no such integer conversion");
  return -1;
}

// The member names of a table, by field, for the one walk over a row.
template <const vund_row_members &M>
struct vund_row_keys {
#define VUND_ROW_KEY_(f, kind, camel) M.f.name,
  static constexpr const char *names[VUND_FIELD_COUNT] = {
      VUND_ROW_FIELDS(VUND_ROW_KEY_)};
#undef VUND_ROW_KEY_
  static constexpr vund_key_set<VUND_FIELD_COUNT> keys{names};
};

// The one row filler: row w from object o by the members of table M, each
// field as its entry says. Generated per table, so each service's rows are
// filled by straight-line code.
#define VUND_FILL_TEXT(f)                                             \
  vund_fill_text<M.f.conv>(c, r, w->f, w->f##_len, m[VUND_FIELD_##f], \
                           M.f.name, oom);
#define VUND_FILL_SIZE(f) \
  if constexpr (M.f.conv == VUND_SIZE) vund_size_field(w, m[VUND_FIELD_##f]);
#define VUND_FILL_INT(f) w->f = vund_fill_int<M.f.conv>(m[VUND_FIELD_##f]);
#define VUND_FILL_CATS(f)              \
  if constexpr (M.f.conv == VUND_CATS) \
    if (!vund_cats_field(r, w, m[VUND_FIELD_##f])) *oom = 1;
#define VUND_FILL_TIME(f) \
  w->f = M.f.conv == VUND_TIME ? vund_time_field(m[VUND_FIELD_##f]) : -1;
#define VUND_FILL_FLAG(f) \
  w->f = M.f.conv == VUND_TRUE && yyjson_is_true(m[VUND_FIELD_##f]) ? 1 : 0;
#define VUND_FILL_(name, kind, camel) VUND_FILL_##kind(name)
template <const vund_row_members &M>
void vund_fill_row(vund_frame *c, vund_rset *r, vund_row *w, yyjson_val *o,
                   int *oom) {
  yyjson_val *m[VUND_FIELD_COUNT];
  vund_pick(o, vund_row_keys<M>::keys, m);
  w->raw = o;
  VUND_ROW_FIELDS(VUND_FILL_)
  if (!*oom && !vund_rset_pack_texts(r, w)) *oom = 1;
}
#undef VUND_FILL_
#undef VUND_FILL_TEXT
#undef VUND_FILL_SIZE
#undef VUND_FILL_INT
#undef VUND_FILL_CATS
#undef VUND_FILL_TIME
#undef VUND_FILL_FLAG

// Fills row w from one object of an answer.
using vund_row_fill = void (*)(vund_frame *c, vund_rset *r, vund_row *w,
                               yyjson_val *o, int *oom);

// ---- The release list ------------------------------------------------------

// A bare array of releases, each object read by fill; the messages and
// limits of a release list. With own (see vund_rset_read) the set takes the
// answer and reads it in place.
int vund_rset_parse_list(vund_frame *c, vund_rset *r, const char *body,
                         size_t len, char **own, vund_row_fill fill);

// ---- Item lists ------------------------------------------------------------

// The fields of an item, from the public list: a field is a text or a
// number, and its json name is the item document's member.
struct vund_item_field_def {
  int value;
  bool text;
  const char *json;
};
#define VUND_ITEM_DEF_(name, value, kind, json) \
  {VUND_ITEM_##name, VUND_ITEM_KIND_##kind, json},
#define VUND_ITEM_KIND_TEXT true
#define VUND_ITEM_KIND_NUMBER false
inline constexpr vund_item_field_def k_vund_item_fields[] = {
    VUND_ITEM_FIELDS(VUND_ITEM_DEF_)};
#undef VUND_ITEM_DEF_
inline constexpr int k_vund_nfields =
    sizeof k_vund_item_fields / sizeof k_vund_item_fields[0];
constexpr bool vund_item_fields_in_order() {
  for (int i = 0; i < k_vund_nfields; i++)
    if (k_vund_item_fields[i].value != i) return false;
  return true;
}
static_assert(vund_item_fields_in_order(), "field values 0, 1, 2, ...");

// One item: a text field points into the list's document or arena (null:
// none), a number field is 0 or more (-1: none).
union vund_item_val {
  const char *s;
  long long n;
};
struct vund_item {
  vund_item_val f[k_vund_nfields];
};

// The kinds of list, indexed like k_vund_item_lists.
enum vund_list_kind {
  VUND_LIST_CALENDAR,
  VUND_LIST_HISTORY,
  VUND_LIST_WANTED,
  VUND_LIST_HEALTH,
  VUND_LIST_DISK,
  VUND_LIST_COUNT
};

// A date member of a service's episode or movie and the kind it gives the
// item: {"airDateUtc", "airing"}, {"inCinemas", "cinemas"}.
struct vund_item_date {
  const char *member;
  const char *kind;
};

// What the readers need to know of a service's answers.
struct vund_items_desc {
  const char *subject = nullptr;  // a history record's subject: "episodeId"
  bool series = false;  // records carry seriesId and an included series
  // The calendar's and wanted list's dates. With per_date, a calendar entry
  // gives one item per date inside the range (earliest first) and the wanted
  // list's item the earliest date; else the first date alone, in the range
  // or not (the service chose the entry by it).
  const vund_item_date *dates = nullptr;
  int ndates = 0;
  bool per_date = false;
};

// The last list call's items; zero-filled is "no list read", and kind and
// svc mean something only while read is set (index 0 is a service too).
struct vund_items {
  vund_rset store;  // the answer, its document and the arena of made texts
  vund_item *e;
  int n;
  int cap;
  int total;       // totalRecords, -1 none
  int kind;        // vund_list_kind
  int svc;         // the service that answered
  bool read;       // a list was read
  size_t dropped;  // items past VUND_MAX_ITEMS
  size_t outside;  // calendar entries without a date in the range
};

// The range a calendar was asked for, in Unix seconds.
struct vund_items_range {
  long long lo, hi;
};

// A kind of list: the VUND_CAP_* bit of a service that has it (whose text
// names the list in messages), its word (the document's "list"), its
// test-log step, whether the answer is a paging object (else a bare array),
// and the reader of one element, which appends its items (vund_items_add).
struct vund_list_def {
  int kind;
  unsigned cap;
  const char *word;
  const char *step;
  bool paged;
  bool (*read)(vund_frame *c, vund_items *it, const vund_items_desc &d,
               const vund_items_range &r, yyjson_val *o);
};
extern const vund_list_def k_vund_item_lists[VUND_LIST_COUNT];

void vund_items_free(vund_items *it);
// A blank item at the end of the list: null when the list is full (the
// item is counted as dropped) and, with *oom set, when memory ran out.
vund_item *vund_items_add(vund_items *it, bool *oom);
// Reads an answer of list kind into it (zero-filled first); with own (see
// vund_rset_read) it takes the answer and reads it in place. svc is only
// recorded, name ("Sonarr") only in messages.
int vund_items_parse(vund_frame *c, vund_items *it, int kind, int svc,
                     const char *name, const vund_items_desc &d,
                     const vund_items_range &r, const char *body, size_t len,
                     char **own = nullptr);
