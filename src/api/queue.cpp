// queue.cpp - the download queue's readers (generated from the list of queue
// fields), its JSON and the last command's message and result, in both forms
// (calls.h).
#include "api/api.h"

namespace {

const vund_qentry *entry(const vund_ctx *c, int i) {
  const vund_qpage &q = c->queue;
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

const char *queue_json_of(vund_ctx *c) { return vund_queue_json_write(c); }

const char *command_message_of(vund_ctx *c) {
  return c->cmd_msg ? c->cmd_msg : "";
}

int command_result_of(vund_ctx *c) { return c->cmd_result; }

}  // namespace

// One reader per field of the list, in both forms: "" or -1 out of range.
#define ACCESSOR_TEXT(f)                                  \
  static const char *queue_##f##_of(vund_ctx *c, int i) { \
    return entry_text<&vund_qentry::f>(c, i);             \
  }                                                       \
  VUND_READ_PAIR(const char *, queue_##f, (int i), (i), vund_empty)
#define ACCESSOR_INT(f)                           \
  static int queue_##f##_of(vund_ctx *c, int i) { \
    return entry_num<int, &vund_qentry::f>(c, i); \
  }                                               \
  VUND_READ_PAIR(int, queue_##f, (int i), (i), -1)
#define ACCESSOR_LONG(f)                                \
  static long long queue_##f##_of(vund_ctx *c, int i) { \
    return entry_num<long long, &vund_qentry::f>(c, i); \
  }                                                     \
  VUND_READ_PAIR(long long, queue_##f, (int i), (i), -1)
#define ACCESSOR_(f, kind, camel) ACCESSOR_##kind(f)
VUND_QUEUE_FIELDS(ACCESSOR_)
#undef ACCESSOR_

VUND_QUEUE_READS(VUND_READ_PAIR)
