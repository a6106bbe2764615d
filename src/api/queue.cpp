// queue.cpp - the download queue's accessors (generated from the list of
// queue fields), its JSON and the last command's message (since 1.2).
#include "api/api.h"

namespace {

const vund_qentry *entry(int i) {
  const vund_qpage &q = g_vund.queue;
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

VUND_API int vund_queue_count(void) { return g_vund.queue.n; }

VUND_API int vund_queue_total(void) {
  return g_vund.queue.svc ? g_vund.queue.total : -1;
}

// One accessor per field of the list: "" or -1 out of range.
#define ACCESSOR_TEXT(f)                       \
  VUND_API const char *vund_queue_##f(int i) { \
    return entry_text<&vund_qentry::f>(i);     \
  }
#define ACCESSOR_INT(f)                        \
  VUND_API int vund_queue_##f(int i) {         \
    return entry_num<int, &vund_qentry::f>(i); \
  }
#define ACCESSOR_LONG(f)                             \
  VUND_API long long vund_queue_##f(int i) {         \
    return entry_num<long long, &vund_qentry::f>(i); \
  }
#define ACCESSOR_(f, kind, camel) ACCESSOR_##kind(f)
VUND_QUEUE_FIELDS(ACCESSOR_)
#undef ACCESSOR_

VUND_API const char *vund_queue_json(void) {
  return vund_queue_json_write(&g_vund);
}

VUND_API const char *vund_command_message(void) {
  return g_vund.cmd_msg ? g_vund.cmd_msg : "";
}

VUND_API int vund_command_result(void) { return g_vund.cmd_result; }
