// queue.cpp - after the grab: the download queue of Sonarr and Radarr
// (what their download clients hold, with progress) and the commands that
// make a service search now, with their state.
//
// A queue page is read like a release list: the answer is parsed in place
// and kept with its document, and the entries point at its strings, so a
// page of 1000 entries costs a few allocations.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "services/services.h"

namespace {

constexpr int k_max_ids = 1000;

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

// An id the service gave: a JSON integer, a whole real or a text of plain
// digits, in 1..INT_MAX; -1 for anything else.
int id_of(yyjson_val *v) {
  if (yyjson_is_uint(v)) {
    const uint64_t u = yyjson_get_uint(v);
    return u >= 1 && u <= INT_MAX ? static_cast<int>(u) : -1;
  }
  if (yyjson_is_sint(v)) {
    const int64_t s = yyjson_get_sint(v);
    return s >= 1 && s <= INT_MAX ? static_cast<int>(s) : -1;
  }
  if (yyjson_is_real(v)) {
    const double d = yyjson_get_real(v);
    return d >= 1 && d <= INT_MAX &&
                   d == static_cast<double>(static_cast<long long>(d))
               ? static_cast<int>(d)
               : -1;
  }
  if (!yyjson_is_str(v)) return -1;
  const char *s = yyjson_get_str(v);
  const size_t n = yyjson_get_len(v);
  if (n == 0 || n > 10) return -1;
  long long x = 0;
  for (size_t i = 0; i < n; i++) {
    if (!is_digit(s[i])) return -1;
    x = x * 10 + (s[i] - '0');
  }
  return x >= 1 && x <= INT_MAX ? static_cast<int>(x) : -1;
}

// A byte count: whole bytes of a number (the services send reals) or of a
// numeric text; -1 when negative or unreadable.
long long bytes_of(yyjson_val *v) {
  long long n;
  return vund_val_int(v, &n) && n >= 0 ? n : -1;
}

// An ISO 8601 time stamp in whole seconds since the epoch; -1 when absent,
// unreadable or before 1970.
long long unix_s(yyjson_val *v) {
  if (!yyjson_is_str(v)) return -1;
  const long long ms = vund_parse_iso(yyjson_get_str(v));
  return ms < 0 ? -1 : ms / 1000;
}

// Text of the member v of an entry, named k in the warning an array or
// object gets: a string is its own bytes in the document (ending at its
// first NUL), a number's text is made in the arena; null only for memory.
const char *text_of(vund_ctx *c, vund_rset *st, yyjson_val *v, const char *k) {
  int oom = 0;
  return vund_field_text(c, st, v, k, &oom).p;
}

// First non-empty text among the elements of the array a; null when none.
yyjson_val *first_text(yyjson_val *a) {
  size_t idx, max;
  yyjson_val *v;
  yyjson_arr_foreach(a, idx, max, v) {
    if (yyjson_is_str(v) && yyjson_get_len(v) > 0) return v;
  }
  return nullptr;
}

// errorMessage when it says something, else the first message of any
// statusMessages entry (an import-blocked entry's first entry often has
// none), else the first entry's title that is not empty.
yyjson_val *error_member(yyjson_val *o) {
  yyjson_val *e = vund_obj_iget(o, "errorMessage");
  if (yyjson_is_str(e) && yyjson_get_len(e) > 0) return e;
  yyjson_val *sm = vund_obj_iget(o, "statusMessages");
  if (!yyjson_is_arr(sm)) return nullptr;
  size_t idx, max;
  yyjson_val *entry;
  yyjson_arr_foreach(sm, idx, max, entry) {
    yyjson_val *msgs = vund_obj_iget(entry, "messages");
    if (yyjson_val *m = yyjson_is_arr(msgs) ? first_text(msgs) : nullptr)
      return m;
  }
  yyjson_arr_foreach(sm, idx, max, entry) {
    yyjson_val *t = vund_obj_iget(entry, "title");
    if (yyjson_is_str(t) && yyjson_get_len(t) > 0) return t;
  }
  return nullptr;
}

// Fills e from the record o; false only when memory is exhausted.
// now: the clock at the call, in Unix seconds.
bool read_entry(vund_ctx *c, vund_queue *q, int svc, yyjson_val *o,
                long long now, vund_qentry *e) {
  vund_rset *st = &q->store;
  struct {
    const char *vund_qentry::*f;
    const char *member;
  } const texts[] = {
      {&vund_qentry::title, "title"},
      {&vund_qentry::status, "status"},
      {&vund_qentry::tracked_state, "trackedDownloadState"},
      {&vund_qentry::tracked_status, "trackedDownloadStatus"},
      {&vund_qentry::protocol, "protocol"},
      {&vund_qentry::client, "downloadClient"},
      {&vund_qentry::indexer, "indexer"},
      {&vund_qentry::download_id, "downloadId"},
  };
  for (const auto &t : texts) {
    e->*t.f = text_of(c, st, vund_obj_iget(o, t.member), t.member);
    if (!(e->*t.f)) return false;
  }
  e->error = text_of(c, st, error_member(o), "errorMessage");
  if (!e->error) return false;
  e->id = id_of(vund_obj_iget(o, "id"));
  e->item_id =
      id_of(vund_obj_iget(o, svc == VUND_SVC_SONARR ? "seriesId" : "movieId"));
  e->episode_id =
      svc == VUND_SVC_SONARR ? id_of(vund_obj_iget(o, "episodeId")) : -1;
  e->size = bytes_of(vund_obj_iget(o, "size"));
  e->size_left = bytes_of(vund_obj_iget(o, "sizeleft"));
  yyjson_val *tl = vund_obj_iget(o, "timeleft");
  e->time_left_s = yyjson_is_str(tl) ? vund_timespan_s(yyjson_get_str(tl)) : -1;
  e->eta = unix_s(vund_obj_iget(o, "estimatedCompletionTime"));
  // timeleft is deprecated: without it the completion time tells
  if ((!tl || yyjson_is_null(tl)) && e->eta >= 0 && now >= 0)
    e->time_left_s = e->eta > now ? e->eta - now : 0;
  return true;
}

// A paging member as a count: 0..INT_MAX, -1 when absent or unusable.
int count_of(yyjson_val *v) {
  long long n;
  if (!yyjson_is_int(v) || !vund_val_int(v, &n) || n < 0) return -1;
  return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

const char *const k_state_names[] = {"queued",  "started", "completed",
                                     "failed",  "aborted", "cancelled",
                                     "orphaned"};
static_assert(sizeof k_state_names / sizeof k_state_names[0] ==
                  VUND_CMD_UNKNOWN,
              "one name per state below VUND_CMD_UNKNOWN");

// The command's state from its status text, in any letter case.
int state_of(yyjson_val *s) {
  for (int i = 0; i < VUND_CMD_UNKNOWN; i++)
    if (yyjson_get_len(s) == strlen(k_state_names[i]) &&
        vund_ieq(yyjson_get_str(s), k_state_names[i]))
      return i;
  return VUND_CMD_UNKNOWN;
}

// The command's outcome from its result text, in any letter case: 1
// successful, -1 unsuccessful, 0 unknown or absent.
int result_of(yyjson_val *r) {
  if (!yyjson_is_str(r)) return 0;
  const char *s = yyjson_get_str(r);
  const size_t n = yyjson_get_len(r);
  if (n == strlen("successful") && vund_ieq(s, "successful")) return 1;
  if (n == strlen("unsuccessful") && vund_ieq(s, "unsuccessful")) return -1;
  return 0;
}

// A command answer was read: its message (a string member) and result
// replace the last ones, for vund_command_message and vund_command_result.
// Nothing else may touch them, so a refused call leaves the host's text
// valid.
int keep_answer(vund_ctx *c, yyjson_val *root) {
  yyjson_val *m = vund_obj_iget(root, "message");
  char *msg = yyjson_is_str(m) ? vund_strdup(yyjson_get_str(m)) : nullptr;
  const bool nomem = yyjson_is_str(m) && !msg;
  free(c->cmd_msg);
  c->cmd_msg = msg;
  c->cmd_result = nomem ? 0 : result_of(vund_obj_iget(root, "result"));
  return nomem ? vund_oom(c) : OK;
}

// Reads an answer that must be a JSON object into *doc (the answer is read
// in place and taken over by *text); ERR_JSON when it is not one.
int read_object(vund_ctx *c, char *&answer, yyjson_doc **doc, char **text,
                const char *name, const char *what) {
  bool nomem = false;
  *text = answer;
  answer = nullptr;
  *doc = vund_json_read_own(*text, strlen(*text), &nomem);
  if (nomem) return vund_oom(c);
  if (!yyjson_is_obj(yyjson_doc_get_root(*doc)))
    return vund_fail(c, ERR_JSON, "%s %s: not a JSON object", name, what);
  return OK;
}

}  // namespace

// ---- Time spans ----------------------------------------------------------

long long vund_timespan_s(const char *s) {
  if (!s) return -1;
  // [d.]hh:mm:ss[.fraction]: the first field is days when a '.' ends it
  const char *p = s;
  long long first = 0;
  int digits = 0;
  for (; is_digit(*p); p++, digits++) {
    if (first > (LLONG_MAX - 9) / 10) return -1;
    first = first * 10 + (*p - '0');
  }
  if (digits == 0) return -1;
  long long days = 0, hours = first;
  if (*p == '.') {
    days = first;
    p++;
    hours = 0;
    digits = 0;
    for (; is_digit(*p) && digits < 3; p++, digits++)
      hours = hours * 10 + (*p - '0');
    if (digits == 0 || hours > 23) return -1;
  }
  if (*p != ':' || !is_digit(p[1]) || !is_digit(p[2]) || p[3] != ':' ||
      !is_digit(p[4]) || !is_digit(p[5]))
    return -1;
  const int mins = (p[1] - '0') * 10 + (p[2] - '0');
  const int secs = (p[4] - '0') * 10 + (p[5] - '0');
  if (mins > 59 || secs > 59) return -1;
  p += 6;
  if (*p == '.') {
    if (!is_digit(p[1])) return -1;
    for (p++; is_digit(*p); p++) {
    }
  }
  if (*p) return -1;
  long long t;
  if (__builtin_mul_overflow(days, 86400LL, &t) ||
      __builtin_mul_overflow(hours, 3600LL, &hours) ||
      __builtin_add_overflow(t, hours, &t) ||
      __builtin_add_overflow(t, mins * 60LL + secs, &t))
    return -1;
  return t;
}

// ---- The queue record ----------------------------------------------------

void vund_queue_free(vund_queue *q) {
  free(q->e);
  vund_rset_free(&q->store);
  *q = vund_queue{};
}

int vund_queue_parse(vund_ctx *c, vund_queue *q, int svc, const char *body,
                     size_t len, char **own) {
  *q = vund_queue{};
  const vund_service *desc = vund_arr_service_of(svc);
  if (!desc) {
    if (own) {  // taken over in every case
      free(*own);
      *own = nullptr;
    }
    return vund_fail(c, ERR_INVALID_ARG, "unknown service");
  }
  const vund_service &sd = *desc;
  q->svc = sd.svc;
  const int got = vund_rset_read(&q->store, body, len, own);
  if (got < 0) return vund_oom(c);
  if (got == 0) return vund_fail(c, ERR_JSON, "%s queue: not JSON", sd.name);
  yyjson_val *root = yyjson_doc_get_root(q->store.doc);
  yyjson_val *records = vund_obj_iget(root, "records");
  if (!yyjson_is_arr(records))
    return vund_fail(c, ERR_JSON,
                     "%s queue: not a paging object with a records array",
                     sd.name);
  q->page = count_of(vund_obj_iget(root, "page"));
  q->page_size = count_of(vund_obj_iget(root, "pageSize"));
  q->total = count_of(vund_obj_iget(root, "totalRecords"));
  size_t room = yyjson_arr_size(records);
  if (room > VUND_MAX_QUEUE) room = VUND_MAX_QUEUE;
  if (room > 0) {
    q->e = static_cast<vund_qentry *>(malloc(room * sizeof(vund_qentry)));
    if (!q->e) return vund_oom(c);
  }
  const long long now = static_cast<long long>(time(nullptr));
  size_t idx, max, skipped = 0;
  yyjson_val *o;
  yyjson_arr_foreach(records, idx, max, o) {
    if (!yyjson_is_obj(o)) {
      skipped++;
      continue;
    }
    if (q->n >= VUND_MAX_QUEUE) {
      vund_warnf(c, "%s queue: more than %d entries, the rest dropped", sd.name,
                 VUND_MAX_QUEUE);
      break;
    }
    vund_qentry *e = &q->e[q->n];
    *e = vund_qentry{};
    if (!read_entry(c, q, sd.svc, o, now, e)) return vund_oom(c);
    q->n++;
  }
  if (skipped)
    vund_warnf(c, "%s queue: %zu non-object records ignored", sd.name, skipped);
  return OK;
}

int vund_queue_permille_of(const vund_qentry &e) {
  if (e.size <= 0 || e.size_left < 0) return -1;
  if (e.size_left >= e.size) return 0;
  long long done = e.size - e.size_left, size = e.size;
  while (done > LLONG_MAX / 1000) {  // scaled down: off by a thousandth at most
    done >>= 1;
    size >>= 1;
  }
  const long long pm = done * 1000 / size;
  return pm > 1000 ? 1000 : static_cast<int>(pm);
}

// ---- Operations ------------------------------------------------------------

int vund_do_queue(vund_ctx *c, int svc, int page, int page_size) {
  vund_queue_free(&c->queue);  // replaced whatever the outcome
  const vund_service *desc = vund_arr_service_of(svc);
  if (!desc) return vund_fail(c, ERR_INVALID_ARG, "unknown service");
  const vund_service &sd = *desc;
  if (page < 1)
    return vund_fail(c, ERR_INVALID_ARG, "%s queue: page %d (from 1)", sd.name,
                     page);
  if (page_size < 1 || page_size > VUND_MAX_QUEUE)
    return vund_fail(c, ERR_INVALID_ARG, "%s queue: page size %d (1 to %d)",
                     sd.name, page_size, VUND_MAX_QUEUE);
  char q[64];
  snprintf(q, sizeof q, "page=%d&pageSize=%d", page, page_size);
  vund_logf(c, step_key(sd, "Queue").k, "Reading queue page %d (%d a page)",
            page, page_size);
  vund_heap<char> body;
  int rc =
      vund_http(c, sd.svc, 0, "/api/v3/queue", q, nullptr, "queue", &body.p);
  if (rc != OK) return rc;
  vund_queue fresh;
  const size_t len = strlen(body.p);
  char *own = body.release();
  rc = vund_queue_parse(c, &fresh, sd.svc, own, len, &own);
  if (rc != OK) {
    vund_queue_free(&fresh);
    return rc;
  }
  c->queue = fresh;
  return OK;
}

// The command of a service's search now: its name and the id member.
struct search_command {
  const char *name;
  const char *ids;
  const char *item;  // in the step's text
  const char *items;
};

static const search_command &command_of(int svc) {
  static constexpr search_command k_sonarr = {"EpisodeSearch", "episodeIds",
                                              "episode", "episodes"};
  static constexpr search_command k_radarr = {"MoviesSearch", "movieIds",
                                              "movie", "movies"};
  return svc == VUND_SVC_SONARR ? k_sonarr : k_radarr;
}

int vund_do_search_now(vund_ctx *c, int svc, const int *ids, int n) {
  const vund_service *desc = vund_arr_service_of(svc);
  if (!desc) return vund_fail(c, ERR_INVALID_ARG, "unknown service");
  const vund_service &sd = *desc;
  const search_command &cmd = command_of(sd.svc);
  if (vund_need_arm(c) != OK) return ERR_NOT_ARMED;
  if (!ids || n < 1 || n > k_max_ids)
    return vund_fail(c, ERR_INVALID_ARG, "%s %s: %d ids (1 to %d)", sd.name,
                     cmd.name, ids ? n : 0, k_max_ids);
  for (int i = 0; i < n; i++)
    if (ids[i] < 1)
      return vund_fail(c, ERR_INVALID_ARG, "%s %s: id %d is not 1 to %d",
                       sd.name, cmd.name, ids[i], INT_MAX);
  vund_buf list{}, b{};
  vund_buf_guard lg(&list), bg(&b);
  for (int i = 0; i < n; i++) vund_buf_printf(&list, i ? ",%d" : "%d", ids[i]);
  if (!list.bad)
    vund_buf_printf(&b, "{\"name\":\"%s\",\"%s\":[%s]}", cmd.name, cmd.ids,
                    list.p);
  if (list.bad || b.bad || !b.p) return vund_oom(c);
  vund_logf(c, step_key(sd, "Command_", cmd.name).k, "Searching %d %s (ids %s)",
            n, n == 1 ? cmd.item : cmd.items, list.p);
  vund_heap<char> answer;
  int rc = vund_http(c, sd.svc, 1, "/api/v3/command", nullptr, b.p, "command",
                     &answer.p);
  if (rc != OK) return rc;
  yyjson_doc *doc = nullptr;
  vund_heap<char> text;
  rc = read_object(c, answer.p, &doc, &text.p, sd.name, cmd.name);
  vund_doc_guard dg(doc);
  if (rc == ERR_OOM) return rc;
  const int id =
      rc == OK ? id_of(vund_obj_iget(yyjson_doc_get_root(doc), "id")) : -1;
  if (id < 1)
    return vund_fail(c, ERR_JSON,
                     "%s %s: the answer carries no command id; the command "
                     "may still run",
                     sd.name, cmd.name);
  rc = keep_answer(c, yyjson_doc_get_root(doc));
  return rc == OK ? id : rc;
}

int vund_do_command_status(vund_ctx *c, int svc, int id) {
  const vund_service *desc = vund_arr_service_of(svc);
  if (!desc) return vund_fail(c, ERR_INVALID_ARG, "unknown service");
  const vund_service &sd = *desc;
  if (id < 1)
    return vund_fail(c, ERR_INVALID_ARG, "%s command status: id %d (from 1)",
                     sd.name, id);
  char path[48];
  snprintf(path, sizeof path, "/api/v3/command/%d", id);
  vund_logf(c, step_key(sd, "Command_Status").k, "Reading state of command %d",
            id);
  vund_heap<char> answer;
  int rc = vund_http(c, sd.svc, 0, path, nullptr, nullptr, "command status",
                     &answer.p);
  if (rc == ERR_HTTP && c->last_http == 404)
    return vund_fail(c, ERR_NOT_FOUND, "%s command status: no command %d",
                     sd.name, id);
  if (rc != OK) return rc;
  yyjson_doc *doc = nullptr;
  vund_heap<char> text;
  rc = read_object(c, answer.p, &doc, &text.p, sd.name, "command status");
  vund_doc_guard dg(doc);
  if (rc != OK) return rc;
  yyjson_val *root = yyjson_doc_get_root(doc);
  yyjson_val *st = vund_obj_iget(root, "status");
  if (!yyjson_is_str(st))
    return vund_fail(c, ERR_JSON,
                     "%s command status: the answer carries no "
                     "status",
                     sd.name);
  rc = keep_answer(c, root);
  return rc == OK ? state_of(st) : rc;
}
