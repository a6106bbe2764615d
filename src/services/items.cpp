// items.cpp - the item lists through the services' rows: each list call
// checks its arguments, builds the query, sends the row's request and reads
// the answer with the list's reader. What differs between services is in
// their rows (k_vund_items), never tested here.
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "services/services.h"

namespace {

// The row's request for a list, or null (after the refusal) when the index
// is no service or the service has no such list.
const vund_items_req *request_of(vund_ctx *c, int svc, int kind) {
  const vund_service *sd = vund_service_of(svc);
  const char *what = k_vund_item_lists[kind].name;
  if (!sd) {
    vund_fail(c, ERR_INVALID_ARG, "%s: unknown service %d", what, svc);
    return nullptr;
  }
  const vund_items_req *rq = &k_vund_items[svc]->list[kind];
  if (!rq->path) {
    vund_fail(c, ERR_INVALID_ARG, "%s has no %s", sd->name, what);
    return nullptr;
  }
  return rq;
}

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

int bad_time(vund_ctx *c, int svc, int kind, long long t) {
  return vund_fail(c, ERR_INVALID_ARG, "%s %s: time %lld is not 0 to %lld",
                   vund_svc_name(svc), k_vund_item_lists[kind].name, t,
                   k_vund_time_max);
}

// Sends the list's request with query q (and the row's additions), reads
// the answer and moves the items into the context.
int fetch(vund_ctx *c, int svc, int kind, const vund_items_req &rq,
          const char *q, const vund_items_range &range) {
  const vund_service &sd = k_vund_services[svc];
  const vund_list_def &L = k_vund_item_lists[kind];
  vund_buf query{};
  vund_buf_guard qg(&query);
  vund_buf_puts(&query, q);
  if (*rq.more) vund_buf_printf(&query, "%s%s", *q ? "&" : "", rq.more);
  if (query.bad) return vund_oom(c);
  const char *qs = query.p ? query.p : "";
  vund_logf(c, step_key(sd, L.step).k, "Reading %s%s%s", L.name, *q ? ": " : "",
            q);
  vund_heap<char> body;
  int rc = vund_http(c, svc, 0, rq.path, qs, nullptr, L.name, &body.p);
  if (rc == ERR_HTTP && c->last_http == 404 && rq.gone)
    return vund_fail(c, ERR_NOT_FOUND, "%s", rq.gone);
  if (rc != OK) return rc;
  vund_items fresh;
  const size_t len = strlen(body.p);
  char *own = body.release();
  rc = vund_items_parse(c, &fresh, kind, svc, k_vund_items[svc]->read, range,
                        own, len, &own);
  if (rc != OK) {
    vund_items_free(&fresh);
    return rc;
  }
  c->items = fresh;
  return OK;
}

}  // namespace

int vund_do_calendar(vund_ctx *c, int svc, long long start, long long end) {
  vund_items_free(&c->items);  // replaced whatever the outcome
  const vund_items_req *rq = request_of(c, svc, VUND_LIST_CALENDAR);
  if (!rq) return ERR_INVALID_ARG;
  if (!time_ok(start)) return bad_time(c, svc, VUND_LIST_CALENDAR, start);
  if (!time_ok(end)) return bad_time(c, svc, VUND_LIST_CALENDAR, end);
  if (end < start)
    return vund_fail(c, ERR_INVALID_ARG,
                     "%s calendar: end %lld before start %lld",
                     vund_svc_name(svc), end, start);
  char q[128];
  snprintf(q, sizeof q, "start=%s&end=%s", iso_time(start).s, iso_time(end).s);
  return fetch(c, svc, VUND_LIST_CALENDAR, *rq, q, {start, end});
}

int vund_do_history_since(vund_ctx *c, int svc, long long since) {
  vund_items_free(&c->items);
  const vund_items_req *rq = request_of(c, svc, VUND_LIST_HISTORY);
  if (!rq) return ERR_INVALID_ARG;
  if (!time_ok(since)) return bad_time(c, svc, VUND_LIST_HISTORY, since);
  char q[64];
  snprintf(q, sizeof q, "date=%s", iso_time(since).s);
  return fetch(c, svc, VUND_LIST_HISTORY, *rq, q, {since, k_vund_time_max});
}

int vund_do_wanted_missing(vund_ctx *c, int svc, int page, int page_size) {
  vund_items_free(&c->items);
  const vund_items_req *rq = request_of(c, svc, VUND_LIST_WANTED);
  if (!rq) return ERR_INVALID_ARG;
  if (page < 1)
    return vund_fail(c, ERR_INVALID_ARG, "%s wanted list: page %d (from 1)",
                     vund_svc_name(svc), page);
  if (page_size < 1 || page_size > VUND_MAX_ITEMS)
    return vund_fail(c, ERR_INVALID_ARG,
                     "%s wanted list: page size %d (1 to %d)",
                     vund_svc_name(svc), page_size, VUND_MAX_ITEMS);
  char q[64];
  snprintf(q, sizeof q, "page=%d&pageSize=%d", page, page_size);
  return fetch(c, svc, VUND_LIST_WANTED, *rq, q, {0, k_vund_time_max});
}

int vund_do_health(vund_ctx *c, int svc) {
  vund_items_free(&c->items);
  const vund_items_req *rq = request_of(c, svc, VUND_LIST_HEALTH);
  if (!rq) return ERR_INVALID_ARG;
  return fetch(c, svc, VUND_LIST_HEALTH, *rq, "", {0, k_vund_time_max});
}

int vund_do_disk_space(vund_ctx *c, int svc) {
  vund_items_free(&c->items);
  const vund_items_req *rq = request_of(c, svc, VUND_LIST_DISK);
  if (!rq) return ERR_INVALID_ARG;
  return fetch(c, svc, VUND_LIST_DISK, *rq, "", {0, k_vund_time_max});
}

// ---- Acting on the queue, searching a season -------------------------------

int vund_do_queue_remove(vund_ctx *c, int svc, int id, unsigned flags) {
  const vund_service *sd = vund_service_of(svc);
  if (!sd)
    return vund_fail(c, ERR_INVALID_ARG, "queue removal: unknown service %d",
                     svc);
  const char *queue = k_vund_items[svc]->queue;
  if (!queue)
    return vund_fail(c, ERR_INVALID_ARG, "%s has no download queue", sd->name);
  if (const int rc = vund_need_arm(c)) return rc;
  constexpr unsigned known = VUND_QUEUE_KEEP_IN_CLIENT | VUND_QUEUE_BLOCKLIST |
                             VUND_QUEUE_SKIP_REDOWNLOAD;
  if (flags & ~known)
    return vund_fail(c, ERR_INVALID_ARG, "%s queue removal: unknown flags 0x%x",
                     sd->name, flags & ~known);
  if (id < 1)
    return vund_fail(c, ERR_INVALID_ARG,
                     "%s queue removal: id %d is not 1 to %d", sd->name, id,
                     INT_MAX);
  auto tf = [flags](unsigned f, bool set) {
    return ((flags & f) != 0) == set ? "true" : "false";
  };
  char path[64], q[96];
  snprintf(path, sizeof path, "%s/%d", queue, id);
  snprintf(q, sizeof q, "removeFromClient=%s&blocklist=%s&skipRedownload=%s",
           tf(VUND_QUEUE_KEEP_IN_CLIENT, false), tf(VUND_QUEUE_BLOCKLIST, true),
           tf(VUND_QUEUE_SKIP_REDOWNLOAD, true));
  vund_logf(c, step_key(*sd, "Queue_Remove").k, "Removing queue entry %d (%s)",
            id, q);
  vund_heap<char> answer;
  const int rc = vund_http(c, svc, VUND_DELETE, path, q, nullptr,
                           "queue removal", &answer.p);
  if (rc == ERR_HTTP && c->last_http == 404)
    return vund_fail(c, ERR_NOT_FOUND, "%s queue removal: no entry %d",
                     sd->name, id);
  return rc;
}

int vund_do_search_season(vund_ctx *c, int svc, int series, int season) {
  const vund_service *sd = vund_service_of(svc);
  if (!sd)
    return vund_fail(c, ERR_INVALID_ARG, "season search: unknown service %d",
                     svc);
  const char *name = k_vund_items[svc]->season_search;
  if (!name)
    return vund_fail(c, ERR_INVALID_ARG, "%s has no season search", sd->name);
  if (const int rc = vund_need_arm(c)) return rc;
  if (series < 1)
    return vund_fail(c, ERR_INVALID_ARG, "%s %s: series %d is not 1 to %d",
                     sd->name, name, series, INT_MAX);
  if (season < 0)
    return vund_fail(c, ERR_INVALID_ARG, "%s %s: season %d is not 0 to %d",
                     sd->name, name, season, INT_MAX);
  char body[128];
  snprintf(body, sizeof body,
           "{\"name\":\"%s\",\"seriesId\":%d,\"seasonNumber\":%d}", name,
           series, season);
  vund_logf(c, step_key(*sd, "Command_", name).k,
            "Searching season %d of series %d", season, series);
  return vund_post_command(c, *sd, name, body);
}
