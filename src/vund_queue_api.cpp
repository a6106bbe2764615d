// vund_queue_api.cpp - the exports of the download queue and of the
// search-now commands, and the queue's accessors.
#include "vund_internal.h"

namespace {

// Carries the call's arguments through the const void * that vund_export_op hands on, since the
// lambda below captures nothing. It lives on the stack of queue_op, so a pointer to it is dead
// once that returns.
struct queue_args {
  int svc, page, page_size;
};

struct search_args {
  int svc;
  // Borrowed from the caller and not copied here, so the array must stay valid for the whole call.
  const int *ids;
  int n;
};

struct status_args {
  int svc, id;
};

int queue_op(int svc, int page, int page_size) {
  const queue_args a{svc, page, page_size};
  return vund_export_op(
      [](vund_ctx *c, const void *p) {
        // The cast is unchecked: the type named here must be that of the struct whose address is
        // passed below.
        const queue_args &x = *static_cast<const queue_args *>(p);
        vund_log_clear(c);
        return vund_do_queue(c, x.svc, x.page, x.page_size);
      },
      &a);
}

// A refused search keeps the test log, as every refused write does.
int search_op(int svc, const int *ids, int n) {
  const search_args a{svc, ids, n};
  return vund_export_op(
      [](vund_ctx *c, const void *p) {
        const search_args &x = *static_cast<const search_args *>(p);
        // With armed zero the log stays as it is, but vund_do_search_now still runs and supplies
        // the result.
        if (c->armed) vund_log_clear(c);
        return vund_do_search_now(c, x.svc, x.ids, x.n);
      },
      &a);
}

int status_op(int svc, int id) {
  const status_args a{svc, id};
  return vund_export_op(
      [](vund_ctx *c, const void *p) {
        const status_args &x = *static_cast<const status_args *>(p);
        vund_log_clear(c);
        return vund_do_command_status(c, x.svc, x.id);
      },
      &a);
}

// Bounds check shared by the per-entry accessors. With n = 3, indexes 0 to 2 give a pointer into
// the queue's own storage; -1 and 3 give null, as does any index when n is 0.
const vund_qentry *entry(int i) {
  const vund_queue &q = g_vund.queue;
  return i >= 0 && i < q.n ? &q.e[i] : nullptr;
}

// The field is a template argument, so one body serves all the text accessors. A bad index and a
// null field both come back as "", never as null.
template <const char *vund_qentry::*F>
const char *entry_text(int i) {
  const vund_qentry *e = entry(i);
  return e && e->*F ? e->*F : "";
}

// T must match the field's declared type exactly or the instantiation does not compile. A bad
// index gives -1, which a caller cannot tell from a stored -1.
template <typename T, T vund_qentry::*F>
T entry_num(int i) {
  const vund_qentry *e = entry(i);
  return e ? e->*F : -1;
}

}  // namespace

VUND_API int vund_sonarr_queue(int page, int page_size) {
  return queue_op(VUND_SVC_SONARR, page, page_size);
}

VUND_API int vund_radarr_queue(int page, int page_size) {
  return queue_op(VUND_SVC_RADARR, page, page_size);
}

VUND_API int vund_queue_count(void) { return g_vund.queue.n; }

// A zero svc means no page is held, so -1 sets that apart from a queue whose total is 0.
VUND_API int vund_queue_total(void) {
  return g_vund.queue.svc ? g_vund.queue.total : -1;
}

VUND_API int vund_queue_id(int i) {
  return entry_num<int, &vund_qentry::id>(i);
}
VUND_API int vund_queue_item_id(int i) {
  return entry_num<int, &vund_qentry::item_id>(i);
}
VUND_API int vund_queue_episode_id(int i) {
  return entry_num<int, &vund_qentry::episode_id>(i);
}
VUND_API const char *vund_queue_title(int i) {
  return entry_text<&vund_qentry::title>(i);
}
VUND_API const char *vund_queue_status(int i) {
  return entry_text<&vund_qentry::status>(i);
}
VUND_API const char *vund_queue_tracked_state(int i) {
  return entry_text<&vund_qentry::tracked_state>(i);
}
VUND_API const char *vund_queue_tracked_status(int i) {
  return entry_text<&vund_qentry::tracked_status>(i);
}
VUND_API const char *vund_queue_protocol(int i) {
  return entry_text<&vund_qentry::protocol>(i);
}
VUND_API const char *vund_queue_client(int i) {
  return entry_text<&vund_qentry::client>(i);
}
VUND_API const char *vund_queue_indexer(int i) {
  return entry_text<&vund_qentry::indexer>(i);
}
VUND_API const char *vund_queue_download_id(int i) {
  return entry_text<&vund_qentry::download_id>(i);
}
VUND_API const char *vund_queue_error(int i) {
  return entry_text<&vund_qentry::error>(i);
}
VUND_API long long vund_queue_size(int i) {
  return entry_num<long long, &vund_qentry::size>(i);
}
VUND_API long long vund_queue_size_left(int i) {
  return entry_num<long long, &vund_qentry::size_left>(i);
}
// Computed on each call by the helper the JSON writer also uses, so both report the same figure.
VUND_API int vund_queue_permille(int i) {
  const vund_qentry *e = entry(i);
  return e ? vund_queue_permille_of(*e) : -1;
}
VUND_API long long vund_queue_time_left_s(int i) {
  return entry_num<long long, &vund_qentry::time_left_s>(i);
}
VUND_API long long vund_queue_eta(int i) {
  return entry_num<long long, &vund_qentry::eta>(i);
}

// The text belongs to g_vund: the next call frees it before building another, even if that one
// then fails and gives "".
VUND_API const char *vund_queue_json(void) {
  return vund_queue_json_write(&g_vund);
}

VUND_API int vund_sonarr_search_episodes(const int *ids, int n) {
  return search_op(VUND_SVC_SONARR, ids, n);
}

VUND_API int vund_radarr_search_movies(const int *ids, int n) {
  return search_op(VUND_SVC_RADARR, ids, n);
}

VUND_API int vund_sonarr_command_status(int id) {
  return status_op(VUND_SVC_SONARR, id);
}

VUND_API int vund_radarr_command_status(int id) {
  return status_op(VUND_SVC_RADARR, id);
}

VUND_API const char *vund_command_message(void) {
  return g_vund.cmd_msg ? g_vund.cmd_msg : "";
}
