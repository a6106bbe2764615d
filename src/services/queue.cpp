// queue.cpp - after the grab: the download queue of a service (what its
// download clients hold, with progress) and the commands that make it
// search now, with their state; each as the service's row says.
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

int known(int id) { return id > 0 ? id : -1; }

// Fills e from the record o; false only when memory is exhausted.
// now: the clock at the call, in Unix seconds.
bool read_entry(vund_ctx *c, vund_qpage *q, const vund_svc_row &s,
                yyjson_val *o, long long now, vund_qentry *e) {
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
  // -1 for an id the entry does not give
  const vund_queue_entry &qe = *s.queue;
  e->id = known(vund_id_member(o, "id"));
  e->item_id = known(vund_id_member(o, qe.item_member));
  e->episode_id =
      qe.episode_member ? known(vund_id_member(o, qe.episode_member)) : -1;
  e->size = bytes_of(vund_obj_iget(o, "size"));
  e->size_left = bytes_of(vund_obj_iget(o, "sizeleft"));
  yyjson_val *tl = vund_obj_iget(o, "timeleft");
  e->time_left_s = yyjson_is_str(tl) ? vund_timespan_s(yyjson_get_str(tl)) : -1;
  e->eta = unix_s(vund_obj_iget(o, "estimatedCompletionTime"));
  // timeleft is deprecated: without it the completion time tells
  if ((!tl || yyjson_is_null(tl)) && e->eta >= 0 && now >= 0)
    e->time_left_s = e->eta > now ? e->eta - now : 0;
  e->permille = vund_queue_permille_of(e->size, e->size_left);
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

// ---- The queue record ----------------------------------------------------

void vund_queue_free(vund_qpage *q) {
  free(q->e);
  vund_rset_free(&q->store);
  *q = vund_qpage{};
}

int vund_queue_parse(vund_ctx *c, vund_qpage *q, const vund_svc_row &s,
                     const char *body, size_t len, char **own) {
  *q = vund_qpage{};
  const vund_service &sd = *s.id;
  q->svc = s.svc;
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
    if (!read_entry(c, q, s, o, now, e)) return vund_oom(c);
    q->n++;
  }
  if (skipped)
    vund_warnf(c, "%s queue: %zu non-object records ignored", sd.name, skipped);
  return OK;
}

int vund_queue_permille_of(long long size, long long size_left) {
  if (size <= 0 || size_left < 0) return -1;
  if (size_left >= size) return 0;
  long long done = size - size_left;
  while (done > LLONG_MAX / 1000) {  // scaled down: off by a thousandth at most
    done >>= 1;
    size >>= 1;
  }
  const long long pm = done * 1000 / size;
  return pm > 1000 ? 1000 : static_cast<int>(pm);
}

// ---- Operations ------------------------------------------------------------

int vund_do_queue(vund_ctx *c, const vund_svc_row &s, int page, int page_size) {
  const vund_service &sd = *s.id;
  vund_queue_free(&c->queue);  // replaced whatever the outcome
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
  int rc = vund_svc_http(c, s, 0, s.queue->path, q, nullptr, "queue", &body.p);
  if (rc != OK) return rc;
  vund_qpage fresh;
  const size_t len = strlen(body.p);
  char *own = body.release();
  rc = vund_queue_parse(c, &fresh, s, own, len, &own);
  if (rc != OK) {
    vund_queue_free(&fresh);
    return rc;
  }
  c->queue = fresh;
  return OK;
}

int vund_do_search_now(vund_ctx *c, const vund_svc_row &s, const int *ids,
                       int n) {
  const vund_service &sd = *s.id;
  const vund_command_entry &cmd = *s.command;
  if (vund_need_arm(c) != OK) return ERR_NOT_ARMED;
  if (!ids || n < 1 || n > k_max_ids)
    return vund_fail(c, ERR_INVALID_ARG, "%s %s: %d ids (1 to %d)", sd.name,
                     cmd.name, ids ? n : 0, k_max_ids);
  for (int i = 0; i < n; i++)
    if (ids[i] < 1)
      return vund_fail(c, ERR_INVALID_ARG, "%s %s: id %d is not 1 to %d",
                       sd.name, cmd.name, ids[i], INT_MAX);
  vund_buf list{};
  vund_buf_guard lg(&list);
  for (int i = 0; i < n; i++) vund_buf_printf(&list, i ? ",%d" : "%d", ids[i]);
  vund_json b;
  b.raw("{");
  b.member("name", cmd.name);
  b.put_name(cmd.ids);
  b.raw("[");
  for (int i = 0; i < n; i++) {
    b.sep();
    b.put_int(ids[i]);
  }
  b.raw("]}");
  vund_heap<char> body(b.take());
  if (list.bad || !list.p || !body.p) return vund_oom(c);
  vund_logf(c, step_key(sd, "Command_", cmd.name).k, "Searching %d %s (ids %s)",
            n, n == 1 ? cmd.item : cmd.items, list.p);
  return vund_post_command(c, s, cmd.name, body.p);
}

int vund_post_command(vund_ctx *c, const vund_svc_row &s, const char *name,
                      const char *body) {
  const vund_service &sd = *s.id;
  vund_heap<char> answer;
  int rc = vund_svc_http(c, s, 1, s.command->path, nullptr, body, "command",
                         &answer.p);
  if (rc != OK) return rc;
  yyjson_doc *doc = nullptr;
  vund_heap<char> text;
  rc = read_object(c, answer.p, &doc, &text.p, sd.name, name);
  vund_doc_guard dg(doc);
  if (rc == ERR_OOM) return rc;
  const int id = rc == OK ? vund_id_member(yyjson_doc_get_root(doc), "id") : 0;
  if (id < 1)
    return vund_fail(c, ERR_JSON,
                     "%s %s: the answer carries no command id; the command "
                     "may still run",
                     sd.name, name);
  rc = keep_answer(c, yyjson_doc_get_root(doc));
  return rc == OK ? id : rc;
}

int vund_do_command_status(vund_ctx *c, const vund_svc_row &s, int id) {
  const vund_service &sd = *s.id;
  if (id < 1)
    return vund_fail(c, ERR_INVALID_ARG, "%s command status: id %d (from 1)",
                     sd.name, id);
  char path[64];
  snprintf(path, sizeof path, "%s/%d", s.command->path, id);
  vund_logf(c, step_key(sd, "Command_Status").k, "Reading state of command %d",
            id);
  vund_heap<char> answer;
  int rc = vund_svc_http(c, s, 0, path, nullptr, nullptr, "command status",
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
