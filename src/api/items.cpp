// items.cpp - the exports of the item lists (calendar, history, wanted,
// health, disk space) and their accessors, and the acts beside the queue:
// removing an entry and searching a season (since 1.3). Each body is a
// function of the context run in the export frame.
#include "api/api.h"

namespace {

const vund_item *item(int i) {
  const vund_items &it = g_vund.items;
  return i >= 0 && i < it.n ? &it.e[i] : nullptr;
}

bool is_field(int field, bool text) {
  return field >= 0 && field < k_vund_nfields &&
         k_vund_item_fields[field].text == text;
}

}  // namespace

VUND_API int vund_calendar(int svc, long long start, long long end) {
  return vund_run_op<OP_ITEMS>(
      [=](vund_ctx *c) { return vund_do_calendar(c, svc, start, end); });
}

VUND_API int vund_history_since(int svc, long long since) {
  return vund_run_op<OP_ITEMS>(
      [=](vund_ctx *c) { return vund_do_history_since(c, svc, since); });
}

VUND_API int vund_wanted_missing(int svc, int page, int page_size) {
  return vund_run_op<OP_ITEMS>([=](vund_ctx *c) {
    return vund_do_wanted_missing(c, svc, page, page_size);
  });
}

VUND_API int vund_health(int svc) {
  return vund_run_op<OP_ITEMS>(
      [=](vund_ctx *c) { return vund_do_health(c, svc); });
}

VUND_API int vund_disk_space(int svc) {
  return vund_run_op<OP_ITEMS>(
      [=](vund_ctx *c) { return vund_do_disk_space(c, svc); });
}

VUND_API int vund_item_count(void) { return g_vund.items.n; }

VUND_API int vund_item_total(void) {
  return g_vund.items.svc ? g_vund.items.total : -1;
}

VUND_API const char *vund_item_text(int i, int field) {
  const vund_item *e = item(i);
  if (!e || !is_field(field, true)) return "";
  return e->f[field].s ? e->f[field].s : "";
}

VUND_API long long vund_item_number(int i, int field) {
  const vund_item *e = item(i);
  return e && is_field(field, false) ? e->f[field].n : -1;
}

VUND_API const char *vund_items_json(void) {
  return vund_items_json_write(&g_vund);
}

VUND_API int vund_queue_remove(int svc, int id, unsigned flags) {
  return vund_run_op<OP_QUEUE_REMOVE>(
      [=](vund_ctx *c) { return vund_do_queue_remove(c, svc, id, flags); });
}

VUND_API int vund_search_season(int svc, int series, int season) {
  return vund_run_op<OP_SEARCH_NOW>([=](vund_ctx *c) {
    return vund_do_search_season(c, svc, series, season);
  });
}
