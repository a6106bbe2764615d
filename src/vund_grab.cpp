// vund_grab.cpp - hands one release of a Sonarr or Radarr release search
// back to that service, which fetches it through its own download client.
// The service knows the release only from its own search (it keeps the
// results for a while), so the row must come from that search.
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "vund_internal.h"

static constexpr const char k_not_armed[] =
    "library writes are not armed (vund_arm_library_writes)";

// The row's indexer id exactly as the service gave it: a JSON integer or a
// text of decimal digits only, 1 .. INT_MAX; 0 for anything else (12.5,
// "0x10", " 12" are no ids the service gave).
static int row_indexer(const vund_row &w) {
  yyjson_val *v = vund_obj_iget(w.raw, "indexerId");
  if (yyjson_is_uint(v))
    return yyjson_get_uint(v) <= INT_MAX ? static_cast<int>(yyjson_get_uint(v))
                                         : 0;
  if (yyjson_is_sint(v)) {
    int64_t n = yyjson_get_sint(v);
    return n >= 1 && n <= INT_MAX ? static_cast<int>(n) : 0;
  }
  if (!yyjson_is_str(v)) return 0;
  const char *s = yyjson_get_str(v);
  size_t len = yyjson_get_len(v);
  if (len == 0) return 0;
  long long n = 0;
  for (size_t k = 0; k < len; k++) {
    if (s[k] < '0' || s[k] > '9') return 0;
    n = n * 10 + (s[k] - '0');
    if (n > INT_MAX) return 0;
  }
  return static_cast<int>(n);
}

// The row's guid member when it is a non-empty JSON string without NUL,
// else null: the service must get back exactly the text it sent.
static yyjson_val *row_guid(const vund_row &w) {
  yyjson_val *v = vund_obj_iget(w.raw, "guid");
  if (!yyjson_is_str(v) || yyjson_get_len(v) == 0) return nullptr;
  if (memchr(yyjson_get_str(v), '\0', yyjson_get_len(v))) return nullptr;
  return v;
}

// {"guid": guid, "indexerId": indexer}; null only for memory.
static char *grab_body(yyjson_val *guid, int indexer) {
  vund_mdoc_guard doc(yyjson_mut_doc_new(nullptr));
  yyjson_mut_doc *m = doc.p;
  if (!m) return nullptr;
  yyjson_mut_val *o = yyjson_mut_obj(m);
  yyjson_mut_val *g =
      yyjson_mut_strn(m, yyjson_get_str(guid), yyjson_get_len(guid));
  if (!o || !g || !yyjson_mut_obj_add_val(m, o, "guid", g) ||
      !yyjson_mut_obj_add_int(m, o, "indexerId", indexer))
    return nullptr;
  yyjson_mut_doc_set_root(m, o);
  return yyjson_mut_write(m, 0, nullptr);
}

int vund_do_grab(vund_ctx *c, int svc, int i) {
  const vund_service &sd = vund_arr_service(svc);
  svc = sd.svc;
  const char *name = sd.name;
  if (!c->armed) return vund_fail(c, ERR_NOT_ARMED, k_not_armed);
  if (c->rs.svc != svc)
    return vund_fail(c, ERR_INVALID_ARG,
                     "%s grab: the current results are not from a %s "
                     "release search",
                     name, name);
  if (i < 0 || i >= c->rs.n)
    return vund_fail(c, ERR_INVALID_ARG, "%s grab: no row %d (%d rows)", name,
                     i, c->rs.n);
  if (c->rs.svc_gen != c->svc[svc].gen)
    return vund_fail(c, ERR_INVALID_ARG,
                     "%s grab: %s was configured again since these results; "
                     "search again",
                     name, name);
  const vund_row &w = c->rs.rows[i];
  yyjson_val *guid = row_guid(w);
  if (!guid)
    return vund_fail(c, ERR_INVALID_ARG, "%s grab: row %d has no guid", name,
                     i);
  int indexer = row_indexer(w);
  if (indexer == 0)
    return vund_fail(c, ERR_INVALID_ARG, "%s grab: row %d has no indexer id",
                     name, i);

  vund_heap<char> body(grab_body(guid, indexer));
  if (!body.p) return vund_fail(c, ERR_OOM, "out of memory");
  vund_logf(c, step_key(sd, "Release_Grab").k, "Grabbing release %s",
            w.title ? w.title : "");
  vund_heap<char> answer;
  int rc = vund_http(c, svc, 1, "/api/v3/release", nullptr, body.p, "grab",
                     &answer.p);
  if (rc == ERR_HTTP && c->last_http == 404)
    return vund_fail(c, ERR_NOT_FOUND,
                     "%s grab: HTTP 404, %s no longer holds that release "
                     "(its search results expire); search again",
                     name, name);
  return rc;
}
