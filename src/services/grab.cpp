// grab.cpp - handing a row of a service's own search back to it, which
// fetches the release through its download client.
//
// The service knows the release only from its own search (it keeps the
// results for a while), so the row must come from that search.
#include <string.h>

#include "services/services.h"

// The row's guid member when it is a non-empty JSON string without NUL,
// else null: the service must get back exactly the text it sent.
static yyjson_val *row_guid(const vund_row &w) {
  yyjson_val *v = vund_obj_iget(w.raw, "guid");
  if (!yyjson_is_str(v) || yyjson_get_len(v) == 0) return nullptr;
  if (memchr(yyjson_get_str(v), '\0', yyjson_get_len(v))) return nullptr;
  return v;
}

// {"guid": guid, "indexerId": indexer}; null only for memory or a guid
// that is not UTF-8.
static char *grab_body(yyjson_val *guid, int indexer) {
  vund_json w;
  w.raw("{");
  w.put_key("guid");
  w.put_str(yyjson_get_str(guid), yyjson_get_len(guid));
  w.member("indexerId", int64_t{indexer});
  w.raw("}");
  return w.take();
}

int vund_do_grab(vund_ctx *c, const vund_svc_row &s, int i) {
  const vund_service &sd = *s.id;
  const int svc = s.svc;
  const char *name = sd.name;
  if (const int rc = vund_need_arm(c)) return rc;
  if (c->rs.svc != svc)
    return vund_fail(c, ERR_INVALID_ARG,
                     "%s grab: the current results are not from a %s %s", name,
                     name, s.grab->search);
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
  int indexer = vund_id_member(w.raw, "indexerId");
  if (indexer == 0)
    return vund_fail(c, ERR_INVALID_ARG, "%s grab: row %d has no indexer id",
                     name, i);

  vund_heap<char> body(grab_body(guid, indexer));
  if (!body.p) return vund_oom(c);
  const char *title = vund_text_get(w.title, w.title_len);
  vund_logf(c, step_key(sd, "Release_Grab").k, "Grabbing release %s",
            title ? title : "");
  vund_heap<char> answer;
  int rc =
      vund_svc_http(c, s, 1, s.grab->path, nullptr, body.p, "grab", &answer.p);
  if (rc == ERR_HTTP && c->last_http == 404)
    return vund_fail(c, ERR_NOT_FOUND,
                     "%s grab: HTTP 404, %s no longer holds that release "
                     "(its search results expire); search again",
                     name, name);
  return rc;
}
