// common.cpp - what every service file shares: the context's release, the
// current set's drop and store, requests at the service's prefix, requests
// for JSON arrays, query texts and integer members.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "services/services.h"

// ---- The context's records -------------------------------------------------

void vund_lookup_free(vund_ctx *c) {
#define FREE_TEXT(f) free(c->lk[i].f);
#define FREE_INT(f)
#define FREE_(f, kind, camel) FREE_##kind(f)
  for (int i = 0; i < c->nlk; i++) {
    VUND_LOOKUP_FIELDS(FREE_)
  }
#undef FREE_
  free(c->lk);
  c->lk = nullptr;
  c->nlk = 0;
  c->lkmatch = -1;
  yyjson_doc_free(c->lkdoc);
  c->lkdoc = nullptr;
  free(c->lktext);
  c->lktext = nullptr;
}

void vund_root_free(vund_ctx *c) {
  free(c->root);
  c->root = nullptr;
}

void vund_qp_free(vund_ctx *c) {
  for (int i = 0; i < c->nqp; i++) free(c->qp_name[i]);
  free(c->qp_name);
  free(c->qp_id);
  c->qp_name = nullptr;
  c->qp_id = nullptr;
  c->nqp = 0;
}

void vund_ctx_free(vund_ctx *c) {
  vund_frame_free(c);
  vund_rset_free(&c->rs);
  vund_lookup_free(c);
  vund_root_free(c);
  vund_qp_free(c);
  free(c->json_out);
  free(c->field_out);
  vund_queue_free(&c->queue);
  free(c->queue_out);
  free(c->cmd_msg);
  vund_items_free(&c->items);
  free(c->items_out);
  *c = vund_ctx{};
  c->lkmatch = -1;
}

void vund_set_drop(vund_ctx *c) {
  vund_rset_free(&c->rs);
  c->stage = 0;
}

// The old set is freed first, then take() moves the new one out of the guard, so the guard's
// destructor no longer frees it. The stage is left alone, so a caller that finds rows sets it
// afterwards.
void vund_set_store(vund_ctx *c, vund_rset_guard &g) {
  vund_rset_free(&c->rs);
  c->rs = g.take();
}

// ---- Requests and members --------------------------------------------------

int vund_svc_http(vund_ctx *c, const vund_svc_row &s, vund_method method,
                  const char *path, const char *q, const char *body,
                  const char *what, char **out) {
  char full[256];
  const int n = snprintf(full, sizeof full, "%s%s", s.api, path);
  if (n < 0 || static_cast<size_t>(n) >= sizeof full) {
    *out = nullptr;
    return vund_fail(c, ERR_INVALID_ARG, "%s %s: path too long", s.id->name,
                     what);
  }
  return vund_http(c, s.svc, method, full, q, body, what, out);
}

int vund_get_array(vund_ctx *c, const vund_svc_row &s, const char *path,
                   const char *q, const char *what, yyjson_doc **doc,
                   yyjson_val **arr) {
  *doc = nullptr;
  *arr = nullptr;
  vund_heap<char> body;
  int rc = vund_svc_http(c, s, 0, path, q, nullptr, what, &body.p);
  if (rc != OK) return rc;
  bool nomem = false;
  *doc = vund_json_read(body.p, &nomem);
  body.reset();
  if (nomem) return vund_oom(c);
  yyjson_val *root = yyjson_doc_get_root(*doc);
  if (!yyjson_is_arr(root))
    return vund_fail(c, ERR_JSON, "%s %s: not a JSON array", s.id->name, what);
  *arr = root;
  return OK;
}

// Appends one pair without any "&", so a caller joining several adds the separator. Only the value
// is encoded; name must already be fit for a URL.
bool vund_enc_query(vund_buf *q, const char *name, const char *value) {
  vund_heap<char> enc(vund_enc(value));
  if (!enc.p) return false;
  vund_buf_printf(q, "%s=%s", name, enc.p);
  return !q->bad;
}

int vund_int_member(yyjson_val *o, const char *k) {
  long long v = 0;
  if (!vund_val_int(vund_obj_iget(o, k), &v)) return 0;
  // The range check comes before the cast, so 3000000000 gives 0 instead of a wrapped number.
  // Callers can't tell that 0 from a real one.
  return v >= INT_MIN && v <= INT_MAX ? static_cast<int>(v) : 0;
}
