// items.cpp - the item lists as data: one reader per kind of list, each
// filling the fields of the public list from the members the services send.
// A list is read like a release list: the answer is parsed in place and kept
// with its document, and the items point at its strings.
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "rset/rset.h"

namespace {

// An id by the library's one rule (a JSON integer in 1..INT_MAX); -1 for
// none, as every number field.
long long id_of(yyjson_val *v) {
  const int id = vund_json_id(v);
  return id > 0 ? id : -1;
}

// A season or episode number: a JSON integer in 0..INT_MAX, else -1.
long long ordinal_of(yyjson_val *v) {
  if (yyjson_is_uint(v))
    return yyjson_get_uint(v) <= INT_MAX
               ? static_cast<long long>(yyjson_get_uint(v))
               : -1;
  if (yyjson_is_sint(v)) {
    const int64_t s = yyjson_get_sint(v);
    return s >= 0 && s <= INT_MAX ? s : -1;
  }
  return -1;
}

// A byte count: whole bytes of a JSON number, -1 when negative or none.
long long bytes_of(yyjson_val *v) {
  long long n;
  return yyjson_is_num(v) && vund_val_int(v, &n) && n >= 0 ? n : -1;
}

long long flag_of(yyjson_val *v) {
  return yyjson_is_bool(v) ? (yyjson_get_bool(v) ? 1 : 0) : -1;
}

// An ISO 8601 time in whole seconds since the epoch (with or without a
// fraction and zone; none is UTC); -1 when none or before 1970.
long long date_of(yyjson_val *v) {
  if (!yyjson_is_str(v)) return -1;
  const long long ms = vund_parse_iso(yyjson_get_str(v));
  return ms < 0 ? -1 : ms / 1000;
}

// The members an item is filled from.
struct filler {
  vund_frame *c;
  vund_items *it;
  vund_item *e;
  yyjson_val *o;

  yyjson_val *m(const char *k) const { return vund_obj_iget(o, k); }
  void num(int f, long long v) { e->f[f].n = v; }
  // A text member: a string is its own bytes, a number or boolean its text;
  // null and an absent member leave none, an array or object too, with the
  // warning. False only when memory ran out.
  bool text(int f, yyjson_val *v, const char *k) {
    if (!v || yyjson_is_null(v)) return true;
    int oom = 0;
    const vund_view s = vund_field_text(c, &it->store, v, k, &oom);
    if (oom) return false;
    if (!yyjson_is_arr(v) && !yyjson_is_obj(v)) e->f[f].s = s.p;
    return true;
  }
  bool text(int f, const char *k) { return text(f, m(k), k); }
};

// The members an episode or a movie gives (calendar, wanted).
bool fill_subject(filler &w, const vund_items_desc &d) {
  const long long id = id_of(w.m("id"));
  w.num(VUND_ITEM_ID, id);
  w.num(VUND_ITEM_SUBJECT_ID, id);
  w.num(VUND_ITEM_SEASON, ordinal_of(w.m("seasonNumber")));
  w.num(VUND_ITEM_EPISODE, ordinal_of(w.m("episodeNumber")));
  w.num(VUND_ITEM_HAS_FILE, flag_of(w.m("hasFile")));
  w.num(VUND_ITEM_MONITORED, flag_of(w.m("monitored")));
  if (!w.text(VUND_ITEM_TITLE, "title")) return false;
  if (!d.series) return true;
  w.num(VUND_ITEM_SERIES_ID, id_of(w.m("seriesId")));
  return w.text(VUND_ITEM_SERIES_TITLE, vund_obj_iget(w.m("series"), "title"),
                "series.title");
}

// An entry's dates, earliest first; those outside r left out when in_range.
int dates_of(yyjson_val *o, const vund_items_desc &d, const vund_items_range &r,
             bool in_range, long long *t, const char **kind, int cap) {
  int n = 0;
  for (int i = 0; i < d.ndates && n < cap; i++) {
    const long long s = date_of(vund_obj_iget(o, d.dates[i].member));
    if (s < 0 || (in_range && (s < r.lo || s > r.hi))) continue;
    int j = n++;
    for (; j > 0 && t[j - 1] > s; j--) {
      t[j] = t[j - 1];
      kind[j] = kind[j - 1];
    }
    t[j] = s;
    kind[j] = d.dates[i].kind;
  }
  return n;
}

constexpr int k_max_dates = 8;

bool read_calendar(vund_frame *c, vund_items *it, const vund_items_desc &d,
                   const vund_items_range &r, yyjson_val *o) {
  long long t[k_max_dates];
  const char *kind[k_max_dates];
  int n = 1;
  if (d.per_date) {
    n = dates_of(o, d, r, true, t, kind, k_max_dates);
    if (n == 0) it->outside++;
  } else {
    t[0] = d.ndates ? date_of(vund_obj_iget(o, d.dates[0].member)) : -1;
    kind[0] = d.ndates ? d.dates[0].kind : nullptr;
  }
  for (int i = 0; i < n; i++) {
    bool oom = false;
    vund_item *e = vund_items_add(it, &oom);
    if (oom) return false;
    if (!e) continue;  // counted as dropped
    filler w{c, it, e, o};
    if (!fill_subject(w, d)) return false;
    w.num(VUND_ITEM_DATE, t[i]);
    e->f[VUND_ITEM_KIND].s = kind[i];
  }
  return true;
}

bool read_wanted(vund_frame *c, vund_items *it, const vund_items_desc &d,
                 const vund_items_range &r, yyjson_val *o) {
  long long t[k_max_dates];
  const char *kind[k_max_dates];
  int n = d.per_date ? dates_of(o, d, r, false, t, kind, k_max_dates) : 0;
  if (!d.per_date && d.ndates) {
    t[0] = date_of(vund_obj_iget(o, d.dates[0].member));
    kind[0] = d.dates[0].kind;
    n = 1;
  }
  bool oom = false;
  vund_item *e = vund_items_add(it, &oom);
  if (!e) return !oom;
  filler w{c, it, e, o};
  if (!fill_subject(w, d)) return false;
  if (n > 0) {
    w.num(VUND_ITEM_DATE, t[0]);
    e->f[VUND_ITEM_KIND].s = kind[0];
  }
  return true;
}

bool read_history(vund_frame *c, vund_items *it, const vund_items_desc &d,
                  const vund_items_range &, yyjson_val *o) {
  bool oom = false;
  vund_item *e = vund_items_add(it, &oom);
  if (!e) return !oom;
  filler w{c, it, e, o};
  w.num(VUND_ITEM_ID, id_of(w.m("id")));
  if (d.subject) w.num(VUND_ITEM_SUBJECT_ID, id_of(w.m(d.subject)));
  w.num(VUND_ITEM_DATE, date_of(w.m("date")));
  if (d.series) {
    w.num(VUND_ITEM_SERIES_ID, id_of(w.m("seriesId")));
    yyjson_val *ep = w.m("episode");
    w.num(VUND_ITEM_SEASON, ordinal_of(vund_obj_iget(ep, "seasonNumber")));
    w.num(VUND_ITEM_EPISODE, ordinal_of(vund_obj_iget(ep, "episodeNumber")));
    if (!w.text(VUND_ITEM_SERIES_TITLE, vund_obj_iget(w.m("series"), "title"),
                "series.title"))
      return false;
  }
  yyjson_val *q =
      vund_obj_iget(vund_obj_iget(w.m("quality"), "quality"), "name");
  return w.text(VUND_ITEM_TITLE, "sourceTitle") &&
         w.text(VUND_ITEM_KIND, "eventType") &&
         w.text(VUND_ITEM_DOWNLOAD_ID, "downloadId") &&
         w.text(VUND_ITEM_QUALITY, q, "quality.quality.name");
}

bool read_health(vund_frame *c, vund_items *it, const vund_items_desc &,
                 const vund_items_range &, yyjson_val *o) {
  bool oom = false;
  vund_item *e = vund_items_add(it, &oom);
  if (!e) return !oom;
  filler w{c, it, e, o};
  return w.text(VUND_ITEM_SOURCE, "source") && w.text(VUND_ITEM_KIND, "type") &&
         w.text(VUND_ITEM_MESSAGE, "message") &&
         w.text(VUND_ITEM_WIKI, "wikiUrl");
}

bool read_disk(vund_frame *c, vund_items *it, const vund_items_desc &,
               const vund_items_range &, yyjson_val *o) {
  bool oom = false;
  vund_item *e = vund_items_add(it, &oom);
  if (!e) return !oom;
  filler w{c, it, e, o};
  w.num(VUND_ITEM_FREE, bytes_of(w.m("freeSpace")));
  w.num(VUND_ITEM_TOTAL, bytes_of(w.m("totalSpace")));
  return w.text(VUND_ITEM_PATH, "path") && w.text(VUND_ITEM_LABEL, "label");
}

// A paging member as a count: 0..INT_MAX, -1 when absent or unusable.
int count_of(yyjson_val *v) {
  if (yyjson_is_uint(v))
    return yyjson_get_uint(v) > INT_MAX ? INT_MAX
                                        : static_cast<int>(yyjson_get_uint(v));
  if (yyjson_is_sint(v) && yyjson_get_sint(v) >= 0)
    return yyjson_get_sint(v) > INT_MAX ? INT_MAX
                                        : static_cast<int>(yyjson_get_sint(v));
  return -1;
}

}  // namespace

constexpr vund_list_def k_vund_item_lists[VUND_LIST_COUNT] = {
    {VUND_LIST_CALENDAR, VUND_CAP_CALENDAR, "calendar", "Calendar", false,
     read_calendar},
    {VUND_LIST_HISTORY, VUND_CAP_HISTORY, "history", "History_Since", false,
     read_history},
    {VUND_LIST_WANTED, VUND_CAP_WANTED, "wanted", "Wanted_Missing", true,
     read_wanted},
    {VUND_LIST_HEALTH, VUND_CAP_HEALTH, "health", "Health", false, read_health},
    {VUND_LIST_DISK, VUND_CAP_DISK_SPACE, "disk", "DiskSpace", false,
     read_disk},
};

constexpr bool vund_lists_in_order() {
  for (int i = 0; i < VUND_LIST_COUNT; i++)
    if (k_vund_item_lists[i].kind != i) return false;
  return true;
}
static_assert(vund_lists_in_order(), "one row per kind of list, in order");

void vund_items_free(vund_items *it) {
  free(it->e);
  vund_rset_free(&it->store);
  *it = vund_items{};
}

vund_item *vund_items_add(vund_items *it, bool *oom) {
  if (it->n >= VUND_MAX_ITEMS) {
    it->dropped++;
    return nullptr;
  }
  if (it->n == it->cap) {
    int cap = it->cap ? it->cap * 2 : 16;
    if (cap > VUND_MAX_ITEMS) cap = VUND_MAX_ITEMS;
    void *p = realloc(it->e, static_cast<size_t>(cap) * sizeof(vund_item));
    if (!p) {
      *oom = true;
      return nullptr;
    }
    it->e = static_cast<vund_item *>(p);
    it->cap = cap;
  }
  vund_item *e = &it->e[it->n++];
  for (const vund_item_field_def &f : k_vund_item_fields) {
    if (f.text)
      e->f[f.value].s = nullptr;
    else
      e->f[f.value].n = -1;
  }
  return e;
}

int vund_items_parse(vund_frame *c, vund_items *it, int kind, int svc,
                     const char *name, const vund_items_desc &d,
                     const vund_items_range &r, const char *body, size_t len,
                     char **own) {
  *it = vund_items{};
  it->total = -1;
  const vund_list_def &L = k_vund_item_lists[kind];
  const char *list = vund_cap_what(L.cap);
  const int got = vund_rset_read(&it->store, body, len, own);
  if (got < 0) return vund_oom(c);
  if (got == 0) return vund_fail(c, ERR_JSON, "%s %s: not JSON", name, list);
  yyjson_val *root = yyjson_doc_get_root(it->store.doc);
  yyjson_val *arr = root;
  if (L.paged) {
    arr = vund_obj_iget(root, "records");
    if (!yyjson_is_arr(arr))
      return vund_fail(c, ERR_JSON,
                       "%s %s: not a paging object with a records array", name,
                       list);
    it->total = count_of(vund_obj_iget(root, "totalRecords"));
  } else if (!yyjson_is_arr(arr)) {
    return vund_fail(c, ERR_JSON, "%s %s: not a JSON array", name, list);
  }
  size_t idx, max, skipped = 0;
  yyjson_val *o;
  yyjson_arr_foreach(arr, idx, max, o) {
    if (!yyjson_is_obj(o)) {
      skipped++;
      continue;
    }
    if (!L.read(c, it, d, r, o)) return vund_oom(c);
  }
  if (it->dropped)
    vund_warnf(c, "%s %s: more than %d items, %zu dropped", name, list,
               VUND_MAX_ITEMS, it->dropped);
  if (it->outside)
    vund_warnf(c, "%s %s: %zu entries without a date in the range left out",
               name, list, it->outside);
  if (skipped)
    vund_warnf(c, "%s %s: %zu non-object entries ignored", name, list, skipped);
  it->kind = kind;
  it->svc = svc;
  it->read = true;
  return OK;
}
