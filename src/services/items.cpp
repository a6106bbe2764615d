// items.cpp - the item lists through the services' rows: each list call
// checks its arguments, builds the query, sends the row's request and reads
// the answer with the list's reader. What differs between services is in
// their rows' entries, never tested here.
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "services/services.h"

namespace {

// Days since 1970-01-01 to the civil date (proleptic Gregorian).
void civil_from_days(long long z, int *y, int *m, int *d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2));
}

// Unix seconds (0..k_vund_time_max) as ISO 8601 UTC: 2024-03-05T20:00:00Z.
struct iso_time {
  char s[48];
  explicit iso_time(long long t) {
    int y, m, d;
    civil_from_days(t / 86400, &y, &m, &d);
    const long long r = t % 86400;
    snprintf(s, sizeof s, "%04d-%02d-%02dT%02d:%02d:%02dZ", y, m, d,
             static_cast<int>(r / 3600), static_cast<int>(r / 60 % 60),
             static_cast<int>(r % 60));
  }
};

bool time_ok(long long t) { return t >= 0 && t <= k_vund_time_max; }

const char *list_name(int kind) {
  return vund_cap_what(k_vund_item_lists[kind].cap);
}

int bad_time(vund_ctx *c, const vund_svc_row &s, int kind, long long t) {
  return vund_fail(c, ERR_INVALID_ARG, "%s %s: time %lld is not 0 to %lld",
                   s.id->name, list_name(kind), t, k_vund_time_max);
}

// Sends the list's request with query q (and the entry's additions), reads
// the answer and moves the items into the context.
int fetch(vund_ctx *c, const vund_svc_row &s, int kind, const char *q,
          const vund_items_range &range) {
  const vund_list_entry &e = *vund_list_of(s, kind);
  const vund_list_def &L = k_vund_item_lists[kind];
  const char *name = list_name(kind);
  vund_buf query{};
  vund_buf_guard qg(&query);
  vund_buf_puts(&query, q);
  if (*e.more) vund_buf_printf(&query, "%s%s", *q ? "&" : "", e.more);
  if (query.bad) return vund_oom(c);
  const char *qs = query.p ? query.p : "";
  vund_logf(c, step_key(*s.id, L.step).k, "Reading %s%s%s", name,
            *q ? ": " : "", q);
  vund_heap<char> body;
  int rc = vund_svc_http(c, s, 0, e.path, qs, nullptr, name, &body.p);
  if (rc == ERR_HTTP && c->last_http == 404 && e.gone)
    return vund_fail(c, ERR_NOT_FOUND, "%s", e.gone);
  if (rc != OK) return rc;
  vund_items fresh;
  const size_t len = strlen(body.p);
  char *own = body.release();
  rc = vund_items_parse(c, &fresh, kind, s.svc, s.id->name, *e.read, range, own,
                        len, &own);
  if (rc != OK) {
    vund_items_free(&fresh);
    return rc;
  }
  c->items = fresh;
  return OK;
}

}  // namespace

// Each list call runs with its list released (the frame's policy), on a
// row that has the list (the frame's refusal).

int vund_do_calendar(vund_ctx *c, const vund_svc_row &s, long long start,
                     long long end) {
  if (!time_ok(start)) return bad_time(c, s, VUND_LIST_CALENDAR, start);
  if (!time_ok(end)) return bad_time(c, s, VUND_LIST_CALENDAR, end);
  if (end < start)
    return vund_fail(c, ERR_INVALID_ARG,
                     "%s calendar: end %lld before start %lld", s.id->name, end,
                     start);
  char q[128];
  snprintf(q, sizeof q, "start=%s&end=%s", iso_time(start).s, iso_time(end).s);
  return fetch(c, s, VUND_LIST_CALENDAR, q, {start, end});
}

int vund_do_history_since(vund_ctx *c, const vund_svc_row &s, long long since) {
  if (!time_ok(since)) return bad_time(c, s, VUND_LIST_HISTORY, since);
  char q[64];
  snprintf(q, sizeof q, "date=%s", iso_time(since).s);
  return fetch(c, s, VUND_LIST_HISTORY, q, {since, k_vund_time_max});
}

int vund_do_wanted_missing(vund_ctx *c, const vund_svc_row &s, int page,
                           int page_size) {
  if (page < 1)
    return vund_fail(c, ERR_INVALID_ARG, "%s wanted list: page %d (from 1)",
                     s.id->name, page);
  if (page_size < 1 || page_size > VUND_MAX_ITEMS)
    return vund_fail(c, ERR_INVALID_ARG,
                     "%s wanted list: page size %d (1 to %d)", s.id->name,
                     page_size, VUND_MAX_ITEMS);
  char q[64];
  snprintf(q, sizeof q, "page=%d&pageSize=%d", page, page_size);
  return fetch(c, s, VUND_LIST_WANTED, q, {0, k_vund_time_max});
}

int vund_do_health(vund_ctx *c, const vund_svc_row &s) {
  return fetch(c, s, VUND_LIST_HEALTH, "", {0, k_vund_time_max});
}

int vund_do_disk_space(vund_ctx *c, const vund_svc_row &s) {
  return fetch(c, s, VUND_LIST_DISK, "", {0, k_vund_time_max});
}

// ---- Acting on the queue, searching a season -------------------------------

// Both run on a row that has the entry, with writes armed (the frame).

int vund_do_queue_remove(vund_ctx *c, const vund_svc_row &s, int id,
                         unsigned flags) {
  const char *name = s.id->name;
  constexpr unsigned known = VUND_QUEUE_KEEP_IN_CLIENT | VUND_QUEUE_BLOCKLIST |
                             VUND_QUEUE_SKIP_REDOWNLOAD;
  if (flags & ~known)
    return vund_fail(c, ERR_INVALID_ARG, "%s queue removal: unknown flags 0x%x",
                     name, flags & ~known);
  if (id < 1)
    return vund_fail(c, ERR_INVALID_ARG,
                     "%s queue removal: id %d is not 1 to %d", name, id,
                     INT_MAX);
  auto tf = [flags](unsigned f, bool set) {
    return ((flags & f) != 0) == set ? "true" : "false";
  };
  char path[64], q[96];
  snprintf(path, sizeof path, "%s/%d", s.queue_remove->path, id);
  snprintf(q, sizeof q, "removeFromClient=%s&blocklist=%s&skipRedownload=%s",
           tf(VUND_QUEUE_KEEP_IN_CLIENT, false), tf(VUND_QUEUE_BLOCKLIST, true),
           tf(VUND_QUEUE_SKIP_REDOWNLOAD, true));
  vund_logf(c, step_key(*s.id, "Queue_Remove").k,
            "Removing queue entry %d (%s)", id, q);
  vund_heap<char> answer;
  const int rc = vund_svc_http(c, s, VUND_DELETE, path, q, nullptr,
                               "queue removal", &answer.p);
  if (rc == ERR_HTTP && c->last_http == 404)
    return vund_fail(c, ERR_NOT_FOUND, "%s queue removal: no entry %d", name,
                     id);
  return rc;
}

int vund_do_search_season(vund_ctx *c, const vund_svc_row &s, int series,
                          int season) {
  const vund_season_search_entry &e = *s.season_search;
  const char *name = s.id->name;
  if (series < 1)
    return vund_fail(c, ERR_INVALID_ARG, "%s %s: series %d is not 1 to %d",
                     name, e.name, series, INT_MAX);
  if (season < 0)
    return vund_fail(c, ERR_INVALID_ARG, "%s %s: season %d is not 0 to %d",
                     name, e.name, season, INT_MAX);
  vund_json b;
  b.raw("{");
  b.member("name", e.name);
  b.put_name(e.series);
  b.put_int(series);
  b.put_name(e.season);
  b.put_int(season);
  b.raw("}");
  vund_heap<char> body(b.take());
  if (!body.p) return vund_oom(c);
  vund_logf(c, step_key(*s.id, "Command_", e.name).k,
            "Searching season %d of series %d", season, series);
  return vund_post_command(c, s, e.name, body.p);
}
