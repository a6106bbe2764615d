// vund_grab.cpp - hands one release of a service's own search (Sonarr's or
// Radarr's release search, a Prowlarr search) back to that service, which
// fetches it through its own download client. The service knows the release
// only from its own search (it keeps the results for a while), so the row
// must come from that search.
#include <limits.h>
#include <stdlib.h>

#include "vund_internal.h"

static constexpr const char k_not_armed[] =
    "library writes are not armed (vund_arm_library_writes)";

// The row's indexer id as the service gave it, 0 when there is none.
static int row_indexer(const vund_row &w) {
  long long v = 0;
  if (!vund_val_int(vund_obj_iget(w.raw, "indexerId"), &v)) return 0;
  return v >= 1 && v <= INT_MAX ? static_cast<int>(v) : 0;
}

// {"guid": guid, "indexerId": indexer}; null only for memory.
static char *grab_body(const char *guid, int indexer) {
  vund_mdoc_guard doc(yyjson_mut_doc_new(nullptr));
  yyjson_mut_doc *m = doc.p;
  if (!m) return nullptr;
  yyjson_mut_val *o = yyjson_mut_obj(m);
  if (!o || !yyjson_mut_obj_add_str(m, o, "guid", guid) ||
      !yyjson_mut_obj_add_int(m, o, "indexerId", indexer))
    return nullptr;
  yyjson_mut_doc_set_root(m, o);
  return yyjson_mut_write(m, 0, nullptr);
}

int vund_do_grab(vund_ctx *c, int svc, int i) {
  const vund_service *d = vund_service_of(svc);
  if (!d || !d->grab_path)
    return vund_fail(c, ERR_INVALID_ARG, "grab: the service has no grab");
  const vund_service &sd = *d;
  const char *name = sd.name;
  if (!c->armed) return vund_fail(c, ERR_NOT_ARMED, k_not_armed);
  if (c->rs.svc != svc)
    return vund_fail(
        c, ERR_INVALID_ARG, "%s grab: the current results are not from a %s %s",
        name, name, svc == VUND_SVC_PROWLARR ? "search" : "release search");
  if (i < 0 || i >= c->rs.n)
    return vund_fail(c, ERR_INVALID_ARG, "%s grab: no row %d (%d rows)", name,
                     i, c->rs.n);
  const vund_row &w = c->rs.rows[i];
  if (!w.guid || !*w.guid)
    return vund_fail(c, ERR_INVALID_ARG, "%s grab: row %d has no guid", name,
                     i);
  int indexer = row_indexer(w);
  if (indexer == 0)
    return vund_fail(c, ERR_INVALID_ARG, "%s grab: row %d has no indexer id",
                     name, i);

  vund_heap<char> body(grab_body(w.guid, indexer));
  if (!body.p) return vund_fail(c, ERR_OOM, "out of memory");
  vund_logf(c, step_key(sd, "Release_Grab").k, "Grabbing release %s",
            w.title ? w.title : "");
  vund_heap<char> answer;
  int rc =
      vund_http(c, svc, 1, sd.grab_path, nullptr, body.p, "grab", &answer.p);
  if (rc == ERR_HTTP && c->last_http == 404)
    return vund_fail(c, ERR_NOT_FOUND,
                     "%s grab: HTTP 404, %s no longer holds that release "
                     "(its search results expire); search again",
                     name, name);
  return rc;
}
