// api.h - the exported surface: the one global context and the frame every
// export runs in. Only this layer names g_vund.
#pragma once

#include "services/services.h"

extern vund_ctx g_vund;
extern int g_inited;

// ---- The export frame ------------------------------------------------------

// What the frame does for an operation export before the operation runs.
// Operations that check their arguments first (the Jackett search, the
// search-or-add workflow) or that the provider handler runs too (the
// connection tests) clear the test log and the set themselves.
enum vund_op {
  OP_CONFIGURE,
  OP_TEST,
  OP_SEARCH,
  OP_LOOKUP,
  OP_FIND,
  OP_RELEASES,
  OP_ADD,
  OP_SEARCH_OR_ADD,
  OP_GRAB,
  OP_PARSE,
  OP_QUEUE,
  OP_SEARCH_NOW,
  OP_COMMAND_STATUS,
  OP_ITEMS,
  OP_QUEUE_REMOVE,
  OP_COUNT
};
struct vund_op_policy {
  vund_op op;
  bool arm;        // refused with ERR_NOT_ARMED unless library writes are armed
  bool clear_log;  // the test log is emptied
  bool drop_set;   // the result set is released and the stage reset
};
inline constexpr vund_op_policy k_vund_op_policy[OP_COUNT] = {
    {OP_CONFIGURE, false, false, false},
    {OP_TEST, false, false, false},
    {OP_SEARCH, false, false, false},
    {OP_LOOKUP, false, true, false},
    {OP_FIND, false, false, false},
    {OP_RELEASES, false, true, false},
    {OP_ADD, true, true, false},
    {OP_SEARCH_OR_ADD, true, false, false},
    {OP_GRAB, true, true, false},
    {OP_PARSE, false, false, true},
    {OP_QUEUE, false, true, false},
    {OP_SEARCH_NOW, true, true, false},
    {OP_COMMAND_STATUS, false, true, false},
    {OP_ITEMS, false, true, false},
    {OP_QUEUE_REMOVE, true, true, false},
};
constexpr bool vund_policy_in_order() {
  for (int i = 0; i < OP_COUNT; i++)
    if (k_vund_op_policy[i].op != i) return false;
  return true;
}
static_assert(vund_policy_in_order(), "one policy per operation, in order");

// The one-time initialisation of the global context.
void vund_ensure();
// Prologue of every export that changes the context: false when called back
// from inside a transport, which it refuses (the operation in flight holds
// rows, documents and settings of the context, so nothing of it may change).
bool vund_enter();
// The operation export's prologue: vund_enter() and the diagnostics cleared.
bool vund_enter_op();
// Stores the code for vund_last_rc and returns it.
int vund_done(int rc);
int vund_refuse_op();       // a refused operation export
int vund_refuse_setting();  // a refused setting export that returns a code

// The policy of kind, then op, on the global context once it is entered.
template <vund_op kind, typename F>
int vund_op_body(F op) {
  constexpr vund_op_policy p = k_vund_op_policy[kind];
  vund_ctx *c = &g_vund;
  if (p.arm && !c->armed) return vund_done(vund_need_arm(c));
  if (p.clear_log) vund_log_clear(c);
  if (p.drop_set) vund_set_drop(c);
  return vund_done(op(c));
}

// Runs op on the global context under the policy of kind.
template <vund_op kind, typename F>
int vund_run_op(F op) {
  if (!vund_enter_op()) return vund_refuse_op();
  return vund_op_body<kind>(op);
}

// Private copies of an export's text arguments. A host may pass back any
// text the library handed out (a row's title, a warning, the last error),
// and the export's first steps release exactly those, so the copies are
// taken before anything else. NULL stays NULL; bad is set when a copy could
// not be had.
template <int N>
struct vund_arg_copies {
  char *s[N] = {};
  bool bad = false;
  explicit vund_arg_copies(const char *const (&in)[N]) {
    for (int i = 0; i < N; i++) {
      if (!in[i]) continue;
      s[i] = vund_strdup(in[i]);
      if (!s[i]) bad = true;
    }
  }
  ~vund_arg_copies() {
    for (char *p : s) free(p);
  }
  vund_arg_copies(const vund_arg_copies &) = delete;
  vund_arg_copies &operator=(const vund_arg_copies &) = delete;
};

// The same for an operation export with text arguments: op(c, a) sees the
// copies in a.
template <vund_op kind, int N, typename F>
int vund_run_op_texts(const char *const (&in)[N], F op) {
  if (vund_in_transport()) return vund_refuse_op();
  vund_arg_copies<N> a(in);
  if (!vund_enter_op()) return vund_refuse_op();
  if (a.bad) return vund_done(vund_oom(&g_vund));
  return vund_op_body<kind>([&](vund_ctx *c) {
    return op(c, static_cast<const char *const *>(a.s));
  });
}

// ---- The result JSON -------------------------------------------------------

// The whole outcome as one JSON text, or "" when memory ran out or a text is
// not well-formed UTF-8.
const char *vund_rset_json(vund_ctx *c);
// The last queue page as one JSON text by the same writer and rules.
const char *vund_queue_json_write(vund_ctx *c);
// The last item list as one JSON text by the same writer and rules.
const char *vund_items_json_write(vund_ctx *c);
