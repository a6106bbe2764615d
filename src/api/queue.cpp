// queue.cpp - the exports of the download queue and of the search-now
// commands, and the queue's accessors (since 1.2).
#include "api/api.h"

namespace {

const vund_qentry *entry(int i) {
  const vund_queue &q = g_vund.queue;
  return i >= 0 && i < q.n ? &q.e[i] : nullptr;
}

template <const char *vund_qentry::*F>
const char *entry_text(int i) {
  const vund_qentry *e = entry(i);
  return e && e->*F ? e->*F : "";
}

template <typename T, T vund_qentry::*F>
T entry_num(int i) {
  const vund_qentry *e = entry(i);
  return e ? e->*F : -1;
}

}  // namespace

VUND_API int vund_sonarr_queue(int page, int page_size) {
  return vund_run_op<OP_QUEUE>([=](vund_ctx *c) {
    return vund_do_queue(c, VUND_SVC_SONARR, page, page_size);
  });
}

VUND_API int vund_radarr_queue(int page, int page_size) {
  return vund_run_op<OP_QUEUE>([=](vund_ctx *c) {
    return vund_do_queue(c, VUND_SVC_RADARR, page, page_size);
  });
}

VUND_API int vund_queue_count(void) { return g_vund.queue.n; }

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

VUND_API const char *vund_queue_json(void) {
  return vund_queue_json_write(&g_vund);
}

VUND_API int vund_sonarr_search_episodes(const int *ids, int n) {
  return vund_run_op<OP_SEARCH_NOW>([=](vund_ctx *c) {
    return vund_do_search_now(c, VUND_SVC_SONARR, ids, n);
  });
}

VUND_API int vund_radarr_search_movies(const int *ids, int n) {
  return vund_run_op<OP_SEARCH_NOW>([=](vund_ctx *c) {
    return vund_do_search_now(c, VUND_SVC_RADARR, ids, n);
  });
}

VUND_API int vund_sonarr_command_status(int id) {
  return vund_run_op<OP_COMMAND_STATUS>([=](vund_ctx *c) {
    return vund_do_command_status(c, VUND_SVC_SONARR, id);
  });
}

VUND_API int vund_radarr_command_status(int id) {
  return vund_run_op<OP_COMMAND_STATUS>([=](vund_ctx *c) {
    return vund_do_command_status(c, VUND_SVC_RADARR, id);
  });
}

VUND_API const char *vund_command_message(void) {
  return g_vund.cmd_msg ? g_vund.cmd_msg : "";
}

VUND_API int vund_command_result(void) { return g_vund.cmd_result; }
