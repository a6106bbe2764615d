// vund_ops.cpp - the request sequences against the three services.
#include "vund_internal.h"

static int stub(vund_ctx *c) {
  return vund_fail(c, ERR_INVALID_ARG, "not built yet");
}
int vund_do_jackett_test(vund_ctx *c) { return stub(c); }
int vund_do_arr_test(vund_ctx *c, int) { return stub(c); }
int vund_qp_pick(vund_ctx *c, const char *) {
  return c->nqp ? c->qp_id[0] : -1;
}
int vund_do_jackett_search(vund_ctx *c, const char *, const char *,
                           const char *) {
  return stub(c);
}
// Outcome of a Jackett set by its rows and failed indexers.
int vund_rset_classify(vund_ctx *c) {
  const vund_rset &r = c->rs;
  if (r.nidx > 0 && r.errored == r.nidx) {
    if (r.n == 0)
      return vund_fail(c, ERR_INDEXERS,
                       "Jackett: all %d indexers failed; nothing was searched",
                       r.nidx);
    return vund_fail(
        c, PARTIAL,
        "Jackett: %d of %d indexers failed; %d results from the rest", r.nidx,
        r.nidx, r.n);
  }
  if (r.errored > 0)
    return vund_fail(
        c, PARTIAL,
        "Jackett: %d of %d indexers failed; %d results from the rest",
        r.errored, r.nidx, r.n);
  if (r.n > 0) return OK;
  return vund_fail(c, ERR_EMPTY, "Jackett: no results");
}
int vund_do_sonarr_lookup(vund_ctx *c, const char *, const char *) {
  return stub(c);
}
int vund_do_radarr_lookup(vund_ctx *c, const char *) { return stub(c); }
int vund_do_library_find(vund_ctx *c, int, int) { return stub(c); }
int vund_do_sonarr_releases(vund_ctx *c, int, int, int) { return stub(c); }
int vund_do_radarr_releases(vund_ctx *c, int) { return stub(c); }
int vund_do_sonarr_add(vund_ctx *c, int, const char *, int) { return stub(c); }
int vund_do_radarr_add(vund_ctx *c, int, const char *, int) { return stub(c); }
int vund_do_search_or_add(vund_ctx *c, int, const char *, const char *, int,
                          int, const char *) {
  return stub(c);
}
