// The item lists' readers, called directly on one answer and through the
// list exports on the same input, with every accessor and the item document.
//
// First byte: the kind of list (its value modulo 5: calendar, history,
// wanted, health, disk) and, in bits 3-4, the service whose description the
// reader follows (Sonarr, Radarr, Prowlarr, Sonarr). The records of the
// transport follow; the reader on its own reads the first record's body.
#include <limits.h>

#include "fuzz_common.h"
#include "services/services.h"

namespace {

// The range every calendar asks for: 2024-03-05 to 2024-03-12.
constexpr long long kLo = 1709596800, kHi = 1710201600;

void check_reader_items(const vund_items &it, int kind,
                        const vund_items_desc &d) {
  if (it.n < 0 || it.n > VUND_MAX_ITEMS) fz::die("item count");
  if (it.total < -1) fz::die("item total");
  for (int i = 0; i < it.n; i++) {
    const vund_item &e = it.e[i];
    for (const vund_item_field_def &f : k_vund_item_fields) {
      if (f.text) {
        if (e.f[f.value].s) (void)strlen(e.f[f.value].s);
      } else if (e.f[f.value].n < -1) {
        fz::die("item number below -1");
      }
    }
    for (int id : {VUND_ITEM_ID, VUND_ITEM_SUBJECT_ID, VUND_ITEM_SERIES_ID})
      if (e.f[id].n == 0 || e.f[id].n > INT_MAX) fz::die("item id range");
    for (int f : {VUND_ITEM_SEASON, VUND_ITEM_EPISODE})
      if (e.f[f].n > INT_MAX) fz::die("item ordinal range");
    for (int f : {VUND_ITEM_HAS_FILE, VUND_ITEM_MONITORED})
      if (e.f[f].n > 1) fz::die("item flag range");
    const long long date = e.f[VUND_ITEM_DATE].n;
    if (kind == VUND_LIST_CALENDAR && d.per_date &&
        (date < kLo || date > kHi || !e.f[VUND_ITEM_KIND].s))
      fz::die("calendar item outside its range");
  }
}

// Every accessor of the items the exports left, against the item document.
void check_exported_items(bool key_in_input) {
  const int n = vund_item_count();
  if (n < 0 || n > VUND_MAX_ITEMS) fz::die("exported item count");
  if (vund_item_total() < -1) fz::die("exported item total");
  for (int i = -1; i <= n; i++)
    for (int f = -1; f <= k_vund_nfields; f++) {
      const char *t = vund_item_text(i, f);
      if (!t) fz::die("NULL item text");
      if (!key_in_input) fz::no_key(t, "key in item text");
      if ((i < 0 || i == n) && (*t || vund_item_number(i, f) != -1))
        fz::die("item out of range");
    }
  const char *js = vund_items_json();
  if (!js) fz::die("NULL items json");
  if (!*js) return;
  yyjson_doc *doc = yyjson_read(js, strlen(js), 0);
  if (!doc) fz::die("items json does not parse");
  yyjson_val *arr = yyjson_obj_get(yyjson_doc_get_root(doc), "items");
  if (!yyjson_is_arr(arr) || yyjson_arr_size(arr) != static_cast<size_t>(n))
    fz::die("items json items");
  for (int i = 0; i < n; i++) {
    yyjson_val *o = yyjson_arr_get(arr, static_cast<size_t>(i));
    for (const vund_item_field_def &f : k_vund_item_fields) {
      yyjson_val *v = yyjson_obj_get(o, f.json);
      if (f.text) {
        const char *t = vund_item_text(i, f.value);
        if (v ? strcmp(yyjson_get_str(v), t) != 0 : *t != '\0')
          fz::die("items json text differs");
      } else if ((v ? yyjson_get_sint(v) : -1) !=
                 vund_item_number(i, f.value)) {
        fz::die("items json number differs");
      }
    }
  }
  yyjson_doc_free(doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *d, size_t n) {
  if (n < 2) return 0;
  const int kind = d[0] % 5;
  static const int k_svc[] = {VUND_SVC_SONARR, VUND_SVC_RADARR,
                              VUND_SVC_PROWLARR, VUND_SVC_SONARR};
  const int svc = k_svc[(d[0] >> 3) & 3];
  // a service without the list: its reader on no description at all
  static constexpr vund_items_desc k_plain = {};
  const vund_list_entry *list = vund_list_of(*vund_row_of(svc), kind);
  const vund_items_desc &desc = list ? *list->read : k_plain;

  // the reader alone, on the first record's body
  {
    const uint8_t *b = d + 2;
    const void *nul = memchr(b, 0, n - 2);
    const size_t len =
        nul ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - b)
            : n - 2;
    vund_frame f{};
    vund_items it;
    const int rc =
        vund_items_parse(&f, &it, kind, svc, vund_service_name(svc), desc,
                         {kLo, kHi}, reinterpret_cast<const char *>(b), len);
    if (rc != OK && rc != ERR_JSON && rc != ERR_OOM)
      fz::die("reader: unexpected rc");
    if (rc == OK) check_reader_items(it, kind, desc);
    if (rc == OK && it.svc != svc) fz::die("reader: service not kept");
    vund_items_free(&it);
    vund_frame_free(&f);
  }

  // the exports, on the service that has the list (Sonarr has every one)
  const bool key_in_input = fz::has_key(d, n);
  fz::rig r(d + 1, n - 1);
  fz::feed &f = r.f;
  const int on = list ? svc : VUND_SVC_SONARR;
  int rc;
  switch (kind) {
    case VUND_LIST_CALENDAR:
      rc = vund_calendar(on, kLo, kHi);
      break;
    case VUND_LIST_HISTORY:
      rc = vund_history_since(on, kLo);
      break;
    case VUND_LIST_WANTED:
      rc = vund_wanted_missing(on, 1, 50);
      break;
    case VUND_LIST_HEALTH:
      rc = vund_health(on);
      break;
    default:
      rc = vund_disk_space(on);
      break;
  }
  if (rc != vund_last_rc()) fz::die("rc differs from last rc");
  if (rc < fz::kRcMin || rc > VUND_OK) fz::die("list rc out of range");
  if (rc != VUND_OK && vund_item_count() != 0)
    fz::die("items after a failed list call");
  if (f.requests != 1) fz::die("not exactly one request");
  fz::check_diagnostics(key_in_input);
  check_exported_items(key_in_input);
  vund_reset();
  if (vund_item_count() != 0 || vund_item_total() != -1)
    fz::die("items survived the reset");
  return 0;
}
