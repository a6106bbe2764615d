// result_json.cpp - the whole outcome of the last call as one JSON text,
// written in one pass by the one JSON writer; a row's members come from the
// list of row fields, a queue entry's from the list of queue fields.
#include <stdlib.h>
#include <string.h>

#include "api/api.h"

namespace {

// A row's fields, each as its kind is written.
template <size_t N>
void text(vund_json &w, const char (&k)[N], const char *s, uint32_t len) {
  w.put_key(k);
  w.put_str(s, vund_text_len(s, len));
}
template <size_t N>
void size(vund_json &w, const char (&k)[N], const vund_row &r) {
  w.put_key(k);
  if (r.has_size)
    w.put_uint(r.size);
  else
    w.raw("null");
}
template <size_t N>
void cats(vund_json &w, const char (&k)[N], const int *v, int n) {
  w.put_key(k);
  w.raw("[");
  for (int i = 0; w.ok() && i < n; i++) {
    if (i) w.raw(",");
    w.put_int(v[i]);
  }
  w.raw("]");
}
template <size_t N>
void flag(vund_json &w, const char (&k)[N], int v) {
  w.put_key(k);
  if (v)
    w.raw("true");
  else
    w.raw("false");
}

#define JSON_TEXT(f) text(w, #f, r.f, r.f##_len);
#define JSON_SIZE(f) size(w, #f, r);
#define JSON_INT(f) w.member(#f, int64_t{r.f});
#define JSON_TIME(f) w.member(#f, int64_t{r.f});
#define JSON_CATS(f) cats(w, #f, r.f, r.ncats);
#define JSON_FLAG(f) flag(w, #f, r.f);
#define JSON_FIELD_(f, kind, camel) JSON_##kind(f)
void put_row(vund_json &w, const vund_row &r) {
  w.sep();
  w.raw("{");
  VUND_ROW_FIELDS(JSON_FIELD_)
  w.raw("}");
}
#undef JSON_FIELD_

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

// The texts of a row are scattered over the kept document, so that reading
// them is mostly waiting for memory: the rows a few places ahead are fetched
// while one is written.
constexpr int k_ahead = 4;

void prefetch_texts(const vund_row &w) {
  for (const vund_row_text &t : k_vund_row_texts) __builtin_prefetch(w.*t.p);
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
    if (i + k_ahead < r.n) prefetch_texts(r.rows[i + k_ahead]);
    put_row(w, r.rows[i]);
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
  if (!w.ok() || !w.room(1)) return vund_empty;
  w.p[w.n] = '\0';
  if (w.cap - w.n > w.n / 8)  // give back most of a generous estimate
    if (void *q = realloc(w.p, w.n + 1)) w.p = static_cast<char *>(q);
  c->json_out = w.p;
  w.p = nullptr;
  return c->json_out;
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
  if (!w.ok() || !w.room(1)) return vund_empty;
  w.p[w.n] = '\0';
  c->queue_out = w.p;
  w.p = nullptr;
  return c->queue_out;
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
  if (!w.ok() || !w.room(1)) return vund_empty;
  w.p[w.n] = '\0';
  c->items_out = w.p;
  w.p = nullptr;
  return c->items_out;
}

static const char *result_json_of(vund_ctx *c) { return vund_rset_json(c); }

VUND_JSON_READS(VUND_READ_PAIR)
