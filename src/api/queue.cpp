// queue.cpp - the exports of the download queue and of the search-now
// commands, and the queue's accessors in both forms (since 1.2).
#include "api/api.h"

namespace {

const vund_qentry *entry(const vund_ctx *c, int i) {
  const vund_queue &q = c->queue;
  return i >= 0 && i < q.n ? &q.e[i] : nullptr;
}

template <const char *vund_qentry::*F>
const char *entry_text(const vund_ctx *c, int i) {
  const vund_qentry *e = entry(c, i);
  return e && e->*F ? e->*F : "";
}

template <typename T, T vund_qentry::*F>
T entry_num(const vund_ctx *c, int i) {
  const vund_qentry *e = entry(c, i);
  return e ? e->*F : -1;
}

int queue_count_of(vund_ctx *c) { return c->queue.n; }
int queue_total_of(vund_ctx *c) { return c->queue.svc ? c->queue.total : -1; }
int queue_id_of(vund_ctx *c, int i) {
  return entry_num<int, &vund_qentry::id>(c, i);
}
int queue_item_id_of(vund_ctx *c, int i) {
  return entry_num<int, &vund_qentry::item_id>(c, i);
}
int queue_episode_id_of(vund_ctx *c, int i) {
  return entry_num<int, &vund_qentry::episode_id>(c, i);
}
const char *queue_title_of(vund_ctx *c, int i) {
  return entry_text<&vund_qentry::title>(c, i);
}
const char *queue_status_of(vund_ctx *c, int i) {
  return entry_text<&vund_qentry::status>(c, i);
}
const char *queue_tracked_state_of(vund_ctx *c, int i) {
  return entry_text<&vund_qentry::tracked_state>(c, i);
}
const char *queue_tracked_status_of(vund_ctx *c, int i) {
  return entry_text<&vund_qentry::tracked_status>(c, i);
}
const char *queue_protocol_of(vund_ctx *c, int i) {
  return entry_text<&vund_qentry::protocol>(c, i);
}
const char *queue_client_of(vund_ctx *c, int i) {
  return entry_text<&vund_qentry::client>(c, i);
}
const char *queue_indexer_of(vund_ctx *c, int i) {
  return entry_text<&vund_qentry::indexer>(c, i);
}
const char *queue_download_id_of(vund_ctx *c, int i) {
  return entry_text<&vund_qentry::download_id>(c, i);
}
const char *queue_error_of(vund_ctx *c, int i) {
  return entry_text<&vund_qentry::error>(c, i);
}
long long queue_size_of(vund_ctx *c, int i) {
  return entry_num<long long, &vund_qentry::size>(c, i);
}
long long queue_size_left_of(vund_ctx *c, int i) {
  return entry_num<long long, &vund_qentry::size_left>(c, i);
}
int queue_permille_of(vund_ctx *c, int i) {
  const vund_qentry *e = entry(c, i);
  return e ? vund_queue_permille_of(*e) : -1;
}
long long queue_time_left_s_of(vund_ctx *c, int i) {
  return entry_num<long long, &vund_qentry::time_left_s>(c, i);
}
long long queue_eta_of(vund_ctx *c, int i) {
  return entry_num<long long, &vund_qentry::eta>(c, i);
}
const char *queue_json_of(vund_ctx *c) { return vund_queue_json_write(c); }
const char *command_message_of(vund_ctx *c) {
  return c->cmd_msg ? c->cmd_msg : "";
}
int command_result_of(vund_ctx *c) { return c->cmd_result; }

}  // namespace

VUND_QUEUE_READS(VUND_READ_PAIR)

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
