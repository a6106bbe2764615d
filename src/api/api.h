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
  bool drop_items = false;  // the item list is released, even by a refusal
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
    {OP_ITEMS, false, true, false, true},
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
  if (p.drop_items) vund_items_free(&c->items);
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

// ---- The calls that take a service index -----------------------------------

#define VUND_UNPAREN_(...) __VA_ARGS__
#define VUND_UNPAREN(x) VUND_UNPAREN_ x

// The one list of them, from which their exports are made:
// X(name, op, cap, params, texts, args): the export vund_<name> with the
// parameters params (svc first) runs under the policy of op, refuses for a
// service without the VUND_CAP_* bit cap (0: every service), copies the
// text parameters texts first and runs vund_call_<name> args, in which the
// copies are a[0], a[1], ...
#define VUND_SVC_CALLS(X)                                                      \
  X(configure, OP_CONFIGURE, 0u,                                               \
    (int svc, const char *host, int port, int https, const char *key),         \
    ({host, key}), (c, s, a[0], port, https, a[1]))                            \
  X(test, OP_TEST, VUND_CAP_TEST, (int svc), ({}), (c, s))                     \
  X(search, OP_SEARCH, VUND_CAP_SEARCH,                                        \
    (int svc, int kind, const char *imdb, const char *title,                   \
     const char *query),                                                       \
    ({imdb, title, query}), (c, s, kind, a[0], a[1], a[2]))                    \
  X(lookup, OP_LOOKUP, VUND_CAP_LOOKUP,                                        \
    (int svc, const char *imdb, const char *title), ({imdb, title}),           \
    (c, s, a[0], a[1]))                                                        \
  X(library_find, OP_FIND, VUND_CAP_LIBRARY, (int svc, int id), ({}),          \
    (c, s, id))                                                                \
  X(releases, OP_RELEASES, VUND_CAP_RELEASES,                                  \
    (int svc, int id, int season, int episode), ({}),                          \
    (c, s, id, season, episode))                                               \
  X(add, OP_ADD, VUND_CAP_ADD,                                                 \
    (int svc, int id, const char *root, int profile), ({root}),                \
    (c, s, id, a[0], profile))                                                 \
  X(search_or_add, OP_SEARCH_OR_ADD, VUND_CAP_ADD,                             \
    (int svc, const char *imdb, const char *title, int season, int episode,    \
     const char *profile),                                                     \
    ({imdb, title, profile}), (c, s, a[0], a[1], season, episode, a[2]))       \
  X(grab, OP_GRAB, VUND_CAP_GRAB, (int svc, int row), ({}), (c, s, row))       \
  X(queue, OP_QUEUE, VUND_CAP_QUEUE, (int svc, int page, int page_size), ({}), \
    (c, s, page, page_size))                                                   \
  X(search_now, OP_SEARCH_NOW, VUND_CAP_COMMANDS,                              \
    (int svc, const int *ids, int n), ({}), (c, s, ids, n))                    \
  X(command_status, OP_COMMAND_STATUS, VUND_CAP_COMMANDS, (int svc, int id),   \
    ({}), (c, s, id))                                                          \
  X(calendar, OP_ITEMS, VUND_CAP_CALENDAR,                                     \
    (int svc, long long start, long long end), ({}), (c, s, start, end))       \
  X(history_since, OP_ITEMS, VUND_CAP_HISTORY, (int svc, long long since),     \
    ({}), (c, s, since))                                                       \
  X(wanted_missing, OP_ITEMS, VUND_CAP_WANTED,                                 \
    (int svc, int page, int page_size), ({}), (c, s, page, page_size))         \
  X(health, OP_ITEMS, VUND_CAP_HEALTH, (int svc), ({}), (c, s))                \
  X(disk_space, OP_ITEMS, VUND_CAP_DISK_SPACE, (int svc), ({}), (c, s))        \
  X(queue_remove, OP_QUEUE_REMOVE, VUND_CAP_QUEUE_REMOVE,                      \
    (int svc, int id, unsigned flags), ({}), (c, s, id, flags))                \
  X(search_season, OP_SEARCH_NOW, VUND_CAP_SEASON_SEARCH,                      \
    (int svc, int series, int season), ({}), (c, s, series, season))

// Each call's body, a function of the context and the service's row.
int vund_call_configure(vund_ctx *c, const vund_svc_row &s, const char *host,
                        int port, int https, const char *key);
int vund_call_test(vund_ctx *c, const vund_svc_row &s);
int vund_call_search(vund_ctx *c, const vund_svc_row &s, int kind,
                     const char *imdb, const char *title, const char *query);
int vund_call_lookup(vund_ctx *c, const vund_svc_row &s, const char *imdb,
                     const char *title);
int vund_call_library_find(vund_ctx *c, const vund_svc_row &s, int id);
int vund_call_releases(vund_ctx *c, const vund_svc_row &s, int id, int season,
                       int episode);
int vund_call_add(vund_ctx *c, const vund_svc_row &s, int id, const char *root,
                  int profile);
int vund_call_search_or_add(vund_ctx *c, const vund_svc_row &s,
                            const char *imdb, const char *title, int season,
                            int episode, const char *profile);
int vund_call_grab(vund_ctx *c, const vund_svc_row &s, int row);
int vund_call_queue(vund_ctx *c, const vund_svc_row &s, int page,
                    int page_size);
int vund_call_search_now(vund_ctx *c, const vund_svc_row &s, const int *ids,
                         int n);
int vund_call_command_status(vund_ctx *c, const vund_svc_row &s, int id);
int vund_call_calendar(vund_ctx *c, const vund_svc_row &s, long long start,
                       long long end);
int vund_call_history_since(vund_ctx *c, const vund_svc_row &s,
                            long long since);
int vund_call_wanted_missing(vund_ctx *c, const vund_svc_row &s, int page,
                             int page_size);
int vund_call_health(vund_ctx *c, const vund_svc_row &s);
int vund_call_disk_space(vund_ctx *c, const vund_svc_row &s);
int vund_call_queue_remove(vund_ctx *c, const vund_svc_row &s, int id,
                           unsigned flags);
int vund_call_search_season(vund_ctx *c, const vund_svc_row &s, int series,
                            int season);

// The refusal of a call the service cannot take (an index without a
// service, a service without cap); OK when it can.
int vund_svc_refusal(vund_ctx *c, int svc, unsigned cap);

// Runs body(c, row, a) on the global context under the policy of kind, for
// the service svc when it has cap, with a the copies of texts.
template <vund_op kind, typename F>
int vund_run_svc(int svc, unsigned cap, const char *const (&texts)[3], F body) {
  if (vund_in_transport()) return vund_refuse_op();
  vund_arg_copies<3> a(texts);
  if (!vund_enter_op()) return vund_refuse_op();
  if constexpr (k_vund_op_policy[kind].drop_items)
    vund_items_free(&g_vund.items);  // before a refusal, which replaces it too
  if (const int rc = vund_svc_refusal(&g_vund, svc, cap)) return vund_done(rc);
  if (a.bad) {
    // a configuration that could not be had leaves none: a host that
    // ignores the error must not go on with the old host and key
    if constexpr (kind == OP_CONFIGURE) vund_svc_unset(&g_vund, svc);
    return vund_done(vund_oom(&g_vund));
  }
  const vund_svc_row &row = *vund_row_of(svc);
  return vund_op_body<kind>([&](vund_ctx *c) {
    return body(c, row, static_cast<const char *const *>(a.s));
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
