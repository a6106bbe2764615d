// items.cpp - the accessors of the item lists (calendar, history, wanted,
// health, disk space); the calls themselves take a service index and are
// made from VUND_SVC_CALLS.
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

VUND_API int vund_item_count(void) { return g_vund.items.n; }

VUND_API int vund_item_total(void) {
  return g_vund.items.read ? g_vund.items.total : -1;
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
