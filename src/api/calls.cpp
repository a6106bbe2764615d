// calls.cpp - the calls that take a service index: each body a function of
// the context and the service's row, both forms of each export made from
// the one list VUND_SVC_CALLS.
#include "api/api.h"

// ---- Bodies -----------------------------------------------------------------

int vund_call_configure(vund_ctx *c, const vund_svc_row &s, const char *host,
                        int port, int https, const char *key) {
  // host and key are the frame's private copies, freed when vund_run_svc returns, so whatever is
  // to outlive this call needs its own storage.
  return vund_svc_configure(c, s.svc, host, port, https, key);
}

// A connection test names the version the service answered with.
int vund_call_test(vund_ctx *c, const vund_svc_row &s) {
  const int rc = s.test(c, s);
  // Read only after the test has run, and logged whatever rc says: a failed test still gets the
  // line when a version is held, and rc goes back unchanged.
  if (const char *v = c->svc[s.svc].version)
    vund_logf(c, step_key(*s.id, "Version").k, "%s version %s", s.id->name, v);
  return rc;
}

int vund_call_search(vund_ctx *c, const vund_svc_row &s, int kind,
                     const char *imdb, const char *title, const char *query) {
  // Both ends of the range are valid. OP_SEARCH has the frame clear nothing, so this refusal
  // empties the log and drops the set itself; otherwise the previous search's rows would stand
  // beside the new error.
  if (kind < VUND_KIND_ANY || kind > VUND_KIND_MOVIE) {
    vund_log_clear(c);
    vund_set_drop(c);
    return vund_fail(c, ERR_INVALID_ARG, "%s search: unknown kind %d",
                     s.id->name, kind);
  }
  // s.search is followed unchecked: the frame's VUND_CAP_SEARCH refusal has to come first.
  return s.search->run(c, s, kind, imdb, title, query);
}

int vund_call_lookup(vund_ctx *c, const vund_svc_row &s, const char *imdb,
                     const char *title) {
  return s.lookup->run(c, s, imdb, title);
}

int vund_call_library_find(vund_ctx *c, const vund_svc_row &s, int id) {
  return vund_do_library_find(c, s, id);
}

int vund_call_releases(vund_ctx *c, const vund_svc_row &s, int id, int season,
                       int episode) {
  return s.releases->run(c, s, id, season, episode);
}

int vund_call_add(vund_ctx *c, const vund_svc_row &s, int id, const char *root,
                  int profile) {
  // Reached only with library writes armed, since the policy of OP_ADD refuses earlier.
  return s.add->run(c, s, id, root, profile);
}

int vund_call_search_or_add(vund_ctx *c, const vund_svc_row &s,
                            const char *imdb, const char *title, int season,
                            int episode, const char *profile) {
  return vund_do_search_or_add(c, s, imdb, title, season, episode, profile);
}

int vund_call_grab(vund_ctx *c, const vund_svc_row &s, int row) {
  return vund_do_grab(c, s, row);
}

int vund_call_queue(vund_ctx *c, const vund_svc_row &s, int page,
                    int page_size) {
  return vund_do_queue(c, s, page, page_size);
}

int vund_call_search_now(vund_ctx *c, const vund_svc_row &s, const int *ids,
                         int n) {
  // Only text arguments are copied, so ids is still the caller's own array and must stay readable
  // until the call returns. Neither ids nor n has been checked by this point.
  return vund_do_search_now(c, s, ids, n);
}

int vund_call_command_status(vund_ctx *c, const vund_svc_row &s, int id) {
  return vund_do_command_status(c, s, id);
}

int vund_call_calendar(vund_ctx *c, const vund_svc_row &s, long long start,
                       long long end) {
  // The previous item list is already gone here: vund_run_svc releases it for OP_ITEMS before it
  // can refuse.
  return vund_do_calendar(c, s, start, end);
}

int vund_call_history_since(vund_ctx *c, const vund_svc_row &s,
                            long long since) {
  return vund_do_history_since(c, s, since);
}

int vund_call_wanted_missing(vund_ctx *c, const vund_svc_row &s, int page,
                             int page_size) {
  return vund_do_wanted_missing(c, s, page, page_size);
}

int vund_call_health(vund_ctx *c, const vund_svc_row &s) {
  return vund_do_health(c, s);
}

int vund_call_disk_space(vund_ctx *c, const vund_svc_row &s) {
  return vund_do_disk_space(c, s);
}

int vund_call_queue_remove(vund_ctx *c, const vund_svc_row &s, int id,
                           unsigned flags) {
  return vund_do_queue_remove(c, s, id, flags);
}

int vund_call_search_season(vund_ctx *c, const vund_svc_row &s, int series,
                            int season) {
  // Runs under OP_SEARCH_NOW, so it needs armed writes too, but is gated by its own capability
  // bit.
  return vund_do_search_season(c, s, series, season);
}

// ---- Refusals ---------------------------------------------------------------

int vund_svc_refusal(vund_ctx *c, int svc, unsigned cap) {
  const vund_svc_row *s = vund_row_of(svc);
  // vund_run_svc dereferences vund_row_of(svc) unchecked once this function returns OK, so this
  // test must stay.
  if (!s) return vund_fail(c, ERR_INVALID_ARG, "unknown service %d", svc);
  // A cap of 0 has to skip the mask test: caps & 0 is always 0, so configure, which passes 0u,
  // would be refused for every service.
  if (cap && !(vund_caps_of(*s) & cap))
    return vund_fail(c, ERR_INVALID_ARG, "%s has no %s", s->id->name,
                     vund_cap_what(cap));
  return OK;
}

// ---- Exports ----------------------------------------------------------------

VUND_API const char *vund_service_name(int svc) {
  // Needs no session, so it answers even while another thread's call is running.
  const vund_service *d = vund_service_of(svc);
  return d ? d->name : "";
}

VUND_API unsigned vund_service_caps(int svc) {
  const vund_svc_row *s = vund_row_of(svc);
  // 0 stands both for an unknown index and for a service without capabilities.
  return s ? vund_caps_of(*s) : 0u;
}

// Inside the lambda s is the service's row and hides the session s outside, which is why the
// list's args can say (c, s, ...). The texts are parenthesised so that their commas survive macro
// expansion: ({host, key}) becomes {host, key}, and the third slot of the array is NULL. Rows with
// ({}) never touch a.
#define CALL_(name, op, cap, texts, args)                       \
  vund_run_svc<op>(s, svc, cap, VUND_UNPAREN(texts),            \
                   [=](vund_ctx *c, const vund_svc_row &s,      \
                       [[maybe_unused]] const char *const *a) { \
                     return vund_call_##name args;              \
                   })
// The grab row, for one, yields vund_grab(int svc, int row) and vund_s_grab(vund_session *s, int
// svc, int row). Both bodies name their session s because CALL_ expects it.
#define EXPORT_(name, op, cap, params, texts, args) \
  VUND_API int vund_##name params {                 \
    vund_session *s = &g_vund;                      \
    return CALL_(name, op, cap, texts, args);       \
  }                                                 \
  VUND_API int vund_s_##name VUND_S_PARAMS params { \
    if (!s) return ERR_INVALID_ARG;                 \
    return CALL_(name, op, cap, texts, args);       \
  }
// A row added to the list also needs a vund_call_<name> body whose parameters match its args, or
// this expansion fails to build.
VUND_SVC_CALLS(EXPORT_)
#undef EXPORT_
#undef CALL_
