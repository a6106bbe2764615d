// api.h - the exported surface: sessions, the default one that the
// process-wide functions act on, and the frame every export runs in. Only
// this layer names g_vund.
#pragma once

#include <stdint.h>

#include <type_traits>

#include "services/services.h"

// ---- Sessions --------------------------------------------------------------

// A context and the thread whose call runs on it. One call at a time: a call
// from another thread meanwhile is turned away (VUND_ERR_BUSY, or a reading
// function's empty value) and touches nothing; one from the same thread can
// only come from inside the running call's transport, where reading works and
// every change is refused, as it always was.
struct vund_session : vund_ctx {
  uintptr_t owner;  // that thread's id, 0 when none; only accessed atomically
};

// The default session, which the process-wide functions act on.
extern vund_session g_vund;

// How a call finds its session.
enum class vund_turn {
  own,     // free, and now held by this call
  nested,  // held by a call of this thread: called back from its transport
  busy,    // held by a call on another thread
  none,    // no session (NULL)
};

// Holds a session for one call, when it is free.
struct vund_hold {
  vund_session *s;
  vund_turn turn;
  explicit vund_hold(vund_session *session);
  ~vund_hold() { drop(); }
  // Lets the session go before the scope ends.
  void drop();
  vund_hold(const vund_hold &) = delete;
  vund_hold &operator=(const vund_hold &) = delete;
};

// The answer of an operation (or a setting that returns a code) that cannot
// run: VUND_ERR_BUSY, nothing stored; ERR_INVALID_ARG for no session; from
// inside its own transport the refusal (op non-zero: the result code shown
// too).
int vund_turned_away(vund_session *s, vund_turn t, int op);

// A reading function: body(c) when this thread may read the session now (from
// inside its own call's transport too), else empty().
template <typename Body, typename Empty>
auto vund_read(vund_session *s, Body body, Empty empty) {
  vund_hold h(s);
  if (h.turn == vund_turn::own || h.turn == vund_turn::nested)
    return body(static_cast<vund_ctx *>(s));
  return empty();
}

// A setting: body(c) on a free session. Turned away, one that returns a code
// answers as an operation does (with no result code stored); one that returns
// nothing does nothing. empty() is the answer for no session.
template <typename Body, typename Empty>
auto vund_setting(vund_session *s, Body body, Empty empty) {
  using R = decltype(empty());
  vund_hold h(s);
  if (h.turn == vund_turn::own) return body(static_cast<vund_ctx *>(s));
  if (h.turn == vund_turn::none) return empty();
  if constexpr (!std::is_void_v<R>)
    return static_cast<R>(vund_turned_away(s, h.turn, 0));
}

// The two forms of one row of a list (calls.h): vund_<name> on the default
// session and vund_s_<name> with the session first. A reading row calls
// name_of(c, args...), a setting row name_set(c, args...), an operation row
// name_run(s, args...).
#define VUND_S_PARAMS(...) (vund_session * s __VA_OPT__(, ) __VA_ARGS__)
#define VUND_C_ARGS(...) (c __VA_OPT__(, ) __VA_ARGS__)
#define VUND_S_ARGS(...) (s __VA_OPT__(, ) __VA_ARGS__)
// The empty answer of a text read that also gives its length.
inline const char *vund_no_text(size_t *len) {
  if (len) *len = 0;
  return vund_empty;
}
// The answer of a block read that cannot read s now: a code, not an empty
// block a host would take for the end of the set.
inline int vund_read_refused(const vund_session *s) {
  return s ? ERR_BUSY : ERR_INVALID_ARG;
}
#define VUND_FORM_(how, suffix, ret, name, args, empty)                     \
  how(                                                                      \
      s, [&](vund_ctx *c) -> ret { return name##suffix VUND_C_ARGS args; }, \
      [&]() -> ret { return empty; })
#define VUND_PAIR_(how, suffix, ret, name, params, args, empty) \
  VUND_API ret vund_##name params {                             \
    vund_session *s = &g_vund;                                  \
    return VUND_FORM_(how, suffix, ret, name, args, empty);     \
  }                                                             \
  VUND_API ret vund_s_##name VUND_S_PARAMS params {             \
    return VUND_FORM_(how, suffix, ret, name, args, empty);     \
  }
#define VUND_READ_PAIR(ret, name, params, args, empty) \
  VUND_PAIR_(vund_read, _of, ret, name, params, args, empty)
#define VUND_SETTING_PAIR(ret, name, params, args, empty) \
  VUND_PAIR_(vund_setting, _set, ret, name, params, args, empty)
#define VUND_OP_PAIR(ret, name, params, args, empty) \
  VUND_API ret vund_##name params {                  \
    vund_session *s = &g_vund;                       \
    return name##_run VUND_S_ARGS args;              \
  }                                                  \
  VUND_API ret vund_s_##name VUND_S_PARAMS params {  \
    if (!s) return empty;                            \
    return name##_run VUND_S_ARGS args;              \
  }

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

// Stores the code for vund_last_rc and returns it.
inline int vund_done(vund_ctx *c, int rc) {
  c->last_rc = rc;
  return rc;
}

// The policy of kind, then op, on a context whose call has begun.
template <vund_op kind, typename F>
int vund_op_body(vund_ctx *c, F op) {
  constexpr vund_op_policy p = k_vund_op_policy[kind];
  if (p.arm && !c->armed) return vund_done(c, vund_need_arm(c));
  if (p.clear_log) vund_log_clear(c);
  if (p.drop_set) vund_set_drop(c);
  if (p.drop_items) vund_items_free(&c->items);
  return vund_done(c, op(c));
}

// Runs op on session s under the policy of kind: the session held for the
// call, the previous call's diagnostics cleared.
template <vund_op kind, typename F>
int vund_run_op(vund_session *s, F op) {
  vund_hold h(s);
  if (h.turn != vund_turn::own) return vund_turned_away(s, h.turn, 1);
  vund_begin(s);
  return vund_op_body<kind>(s, op);
}

// The same on the default session.
template <vund_op kind, typename F>
int vund_run_op(F op) {
  return vund_run_op<kind>(&g_vund, op);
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
int vund_run_op_texts(vund_session *s, const char *const (&in)[N], F op) {
  vund_hold h(s);
  if (h.turn != vund_turn::own) return vund_turned_away(s, h.turn, 1);
  vund_arg_copies<N> a(in);
  vund_begin(s);
  if (a.bad) return vund_done(s, vund_oom(s));
  return vund_op_body<kind>(s, [&](vund_ctx *c) {
    return op(c, static_cast<const char *const *>(a.s));
  });
}

template <vund_op kind, int N, typename F>
int vund_run_op_texts(const char *const (&in)[N], F op) {
  return vund_run_op_texts<kind>(&g_vund, in, op);
}

// ---- The calls that take a service index -----------------------------------

#define VUND_UNPAREN_(...) __VA_ARGS__
#define VUND_UNPAREN(x) VUND_UNPAREN_ x

// The one list of them, from which their exports are made in both forms
// (vund_<name> on the default session, vund_s_<name> with the session
// first): X(name, op, cap, params, texts, args): the export with the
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

// Runs body(c, row, a) on session s under the policy of kind, for the
// service svc when it has cap, with a the copies of texts.
template <vund_op kind, typename F>
int vund_run_svc(vund_session *s, int svc, unsigned cap,
                 const char *const (&texts)[3], F body) {
  vund_hold h(s);
  if (h.turn != vund_turn::own) return vund_turned_away(s, h.turn, 1);
  vund_arg_copies<3> a(texts);
  vund_begin(s);
  if constexpr (k_vund_op_policy[kind].drop_items)
    vund_items_free(&s->items);  // before a refusal, which replaces it too
  if (const int rc = vund_svc_refusal(s, svc, cap)) return vund_done(s, rc);
  if (a.bad) {
    // a configuration that could not be had leaves none: a host that
    // ignores the error must not go on with the old host and key
    if constexpr (kind == OP_CONFIGURE) vund_svc_unset(s, svc);
    return vund_done(s, vund_oom(s));
  }
  const vund_svc_row &row = *vund_row_of(svc);
  return vund_op_body<kind>(s, [&](vund_ctx *c) {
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

#include "api/calls.h"
