// result_json.cpp - the whole outcome of the last call as one JSON text,
// written in one pass by the one JSON writer; a row's members come from the
// list of row fields, a queue entry's from the list of queue fields.
#include <stdlib.h>
#include <string.h>

#include "api/api.h"

namespace {

// Bytes a text of a row takes inside its quotes at most: a plain one its
// length, another the writer's bound; SIZE_MAX when a long one is not
// well-formed UTF-8.
size_t text_bound(const char *s, vund_len len) {
  const size_t n = vund_text_len(s, len);
  return vund_text_plain(len) ? n : vund_json_bound(s, n);
}

// What a row takes beyond its texts and categories, at most: its braces and
// separator, the members' names and every number at its longest.
#define BOUND_TEXT 2
#define BOUND_SIZE 20
#define BOUND_INT 11
#define BOUND_TIME 20
#define BOUND_CATS 2
#define BOUND_FLAG 5
#define BOUND_(f, kind, camel) +sizeof(",\"" #f "\":") - 1 + BOUND_##kind
constexpr size_t k_row_fixed = 3 VUND_ROW_FIELDS(BOUND_);
#undef BOUND_
constexpr size_t k_cat_bound = 12;  // ",-2147483647"

// One row, after a separator unless it is the first: room for all of it at
// its longest is taken once, then every member is written straight, a
// plain text copied as it stands.
#define JSON_NAME_(f) o = vund_put_lit(o, ",\"" #f "\":");
#define JSON_TEXT(f)                                                 \
  JSON_NAME_(f) {                                                    \
    const char *txt = vund_text_get(r.f, r.f##_len);                 \
    const size_t len = vund_text_len(txt, r.f##_len); /* null: "" */ \
    const char *s = txt ? txt : vund_empty;                          \
    *o++ = '"';                                                      \
    if (vund_text_plain(r.f##_len)) {                                \
      memcpy(o, s, len);                                             \
      o += len;                                                      \
    } else if (!(o = vund_json_escape(o, s, len))) {                 \
      w.bad = 1;                                                     \
      return;                                                        \
    }                                                                \
    *o++ = '"';                                                      \
  }
#define JSON_SIZE(f) \
  JSON_NAME_(f)      \
  o = r.has_size ? vund_put_u64(o, r.f) : vund_put_lit(o, "null");
#define JSON_INT(f) JSON_NAME_(f) o = vund_put_i64(o, r.f);
#define JSON_TIME(f) JSON_NAME_(f) o = vund_put_i64(o, r.f);
#define JSON_CATS(f)                    \
  JSON_NAME_(f) {                       \
    *o++ = '[';                         \
    for (int i = 0; i < r.ncats; i++) { \
      if (i) *o++ = ',';                \
      o = vund_put_i64(o, r.f[i]);      \
    }                                   \
    *o++ = ']';                         \
  }
#define JSON_FLAG(f) \
  JSON_NAME_(f)      \
  o = r.f ? vund_put_lit(o, "true") : vund_put_lit(o, "false");
#define JSON_FIELD_(f, kind, camel) JSON_##kind(f)
void put_row(vund_json &w, const vund_row &r, bool first) {
  size_t need = k_row_fixed + static_cast<size_t>(r.ncats) * k_cat_bound;
  for (const vund_row_text &t : k_vund_row_texts) {
    const size_t b = text_bound(vund_text_get(r.*t.p, r.*t.len), r.*t.len);
    if (b > SIZE_MAX / 2 - need) {  // not UTF-8, or beyond any block
      w.bad = 1;
      return;
    }
    need += b;
  }
  if (!w.room(need)) {
    w.bad = 1;
    return;
  }
  char *o = w.p + w.n;
  if (!first) *o++ = ',';
  // every member opens with a comma; the first one's becomes the brace
  char *const open = o;
  VUND_ROW_FIELDS(JSON_FIELD_)
  *open = '{';
  *o++ = '}';
  w.n = static_cast<size_t>(o - w.p);
}
#undef JSON_FIELD_
#undef JSON_NAME_
#undef JSON_TEXT
#undef JSON_SIZE
#undef JSON_INT
#undef JSON_TIME
#undef JSON_CATS
#undef JSON_FLAG

#define QJSON_TEXT(f) w.member(#f, e.f);
#define QJSON_INT(f) w.member(#f, int64_t{e.f});
#define QJSON_LONG(f) w.member(#f, int64_t{e.f});
#define QJSON_FIELD_(f, kind, camel) QJSON_##kind(f)
void put_entry(vund_json &w, const vund_qentry &e) {
  w.sep();
  w.raw("{");
  VUND_QUEUE_FIELDS(QJSON_FIELD_)
  w.raw("}");
}
#undef QJSON_FIELD_

// Hands the text w wrote to out, NUL-terminated, or "" (out left null) when
// memory ran out or a text was refused: never a document with parts missing.
const char *finish(vund_json &w, char *&out) {
  if (!w.ok() || !w.room(1)) return vund_empty;
  w.p[w.n] = '\0';
  if (w.cap - w.n > w.n / 8)  // give back most of a generous estimate
    if (void *q = realloc(w.p, w.n + 1)) w.p = static_cast<char *>(q);
  out = w.p;
  w.p = nullptr;
  return out;
}

}  // namespace

// The whole outcome as one JSON text, or "" when memory ran out or a text is
// not well-formed UTF-8. Compact, members in a fixed order, escaped as
// yyjson's writer does by default ('/' and non-ASCII as they are).
const char *vund_rset_json(vund_ctx *c) {
  free(c->json_out);  // never valid after a new call, even a failing one
  c->json_out = nullptr;
  const vund_rset &r = c->rs;
  vund_json w;
  // most rows fit in this; larger ones grow the block
  vund_buf_reserve(&w, 256 + 1024 * static_cast<size_t>(r.n) +
                           256 * static_cast<size_t>(r.nidx) +
                           VUND_WARN_CAP * static_cast<size_t>(c->nwarn));
  w.raw("{");
  w.member("stage", c->stage);
  w.member("rc", vund_shown_rc(c));
  w.put_key("results");
  w.raw("[");
  for (int i = 0; w.ok() && i < r.n; i++) {
    put_row(w, r.rows[i], i == 0);
  }
  w.raw("]");
  w.put_key("indexers");
  w.raw("[");
  for (int i = 0; w.ok() && i < r.nidx; i++) {
    const vund_indexer &x = r.idx[i];
    w.sep();
    w.raw("{");
    w.member("id", x.id);
    w.member("name", x.name);
    w.member("status", x.status);
    w.member("results", x.results);
    w.member("error", x.error);
    w.raw("}");
  }
  w.raw("]");
  w.member("indexers_errored", r.errored);
  w.put_key("warnings");
  w.raw("[");
  for (int i = 0; w.ok() && i < c->nwarn; i++)
    if (c->warn[i]) {
      w.sep();
      w.put_str(c->warn[i], strlen(c->warn[i]));
    }
  w.raw("]}");
  return finish(w, c->json_out);
}

// The last queue page as one JSON text, by the same writer and rules: ""
// when memory ran out, never a document with parts missing.
const char *vund_queue_json_write(vund_ctx *c) {
  free(c->queue_out);  // never valid after a new call, even a failing one
  c->queue_out = nullptr;
  const vund_qpage &q = c->queue;
  const bool read = q.svc != 0;
  vund_json w;
  vund_buf_reserve(&w, 256 + 768 * static_cast<size_t>(q.n));
  w.raw("{");
  w.member("service", read ? k_vund_services[q.svc].word : "");
  w.member("page", int64_t{read ? q.page : -1});
  w.member("page_size", int64_t{read ? q.page_size : -1});
  w.member("count", int64_t{q.n});
  w.member("total", int64_t{read ? q.total : -1});
  w.put_key("entries");
  w.raw("[");
  for (int i = 0; w.ok() && i < q.n; i++) {
    put_entry(w, q.e[i]);
  }
  w.raw("]}");
  return finish(w, c->queue_out);
}

// The last item list as one JSON text, by the same writer and rules: an
// item's members are its filled fields, in the list's order.
const char *vund_items_json_write(vund_ctx *c) {
  free(c->items_out);  // never valid after a new call, even a failing one
  c->items_out = nullptr;
  const vund_items &it = c->items;
  const bool read = it.read;
  vund_json w;
  vund_buf_reserve(&w, 64 + 256 * static_cast<size_t>(it.n));
  w.raw("{");
  w.member("service", read ? k_vund_services[it.svc].word : "");
  w.member("list", read ? k_vund_item_lists[it.kind].word : "");
  w.put_key("items");
  w.raw("[");
#define JSON_ITEM_TEXT(name, json) \
  if (const char *s = e.f[VUND_ITEM_##name].s) w.member(json, s);
#define JSON_ITEM_NUMBER(name, json) \
  if (e.f[VUND_ITEM_##name].n >= 0)  \
    w.member(json, int64_t{e.f[VUND_ITEM_##name].n});
#define JSON_ITEM_(name, value, kind, json) JSON_ITEM_##kind(name, json)
  for (int i = 0; w.ok() && i < it.n; i++) {
    const vund_item &e = it.e[i];
    w.sep();
    w.raw("{");
    VUND_ITEM_FIELDS(JSON_ITEM_)
    w.raw("}");
  }
#undef JSON_ITEM_
#undef JSON_ITEM_NUMBER
#undef JSON_ITEM_TEXT
  w.raw("]}");
  return finish(w, c->items_out);
}

static const char *result_json_of(vund_ctx *c) { return vund_rset_json(c); }

VUND_JSON_READS(VUND_READ_PAIR)
