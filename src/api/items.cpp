// items.cpp - the readers of the item lists (calendar, history, wanted,
// health, disk space) in both forms (calls.h); the calls themselves take a
// service index and are made from VUND_SVC_CALLS.
#include "api/api.h"

namespace {

const vund_item *item(const vund_ctx *c, int i) {
  const vund_items &it = c->items;
  return i >= 0 && i < it.n ? &it.e[i] : nullptr;
}

bool is_field(int field, bool text) {
  return field >= 0 && field < k_vund_nfields &&
         k_vund_item_fields[field].text == text;
}

int item_count_of(vund_ctx *c) { return c->items.n; }

int item_total_of(vund_ctx *c) { return c->items.read ? c->items.total : -1; }

const char *item_text_of(vund_ctx *c, int i, int field) {
  const vund_item *e = item(c, i);
  if (!e || !is_field(field, true)) return "";
  return e->f[field].s ? e->f[field].s : "";
}

long long item_number_of(vund_ctx *c, int i, int field) {
  const vund_item *e = item(c, i);
  return e && is_field(field, false) ? e->f[field].n : -1;
}

const char *items_json_of(vund_ctx *c) { return vund_items_json_write(c); }

}  // namespace

VUND_ITEM_READS(VUND_READ_PAIR)
