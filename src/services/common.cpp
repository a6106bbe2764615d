// common.cpp - what every service file shares: the context's release, the
// current set's drop and store, requests for JSON arrays, query texts and
// id members, and the services' rows of behaviour.
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "services/services.h"

// ---- The context's records -------------------------------------------------

void vund_lookup_free(vund_ctx *c) {
  for (int i = 0; i < c->nlk; i++) {
    free(c->lk[i].title);
    free(c->lk[i].clean);
    free(c->lk[i].imdb);
  }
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

void vund_set_store(vund_ctx *c, vund_rset_guard &g) {
  vund_rset_free(&c->rs);
  c->rs = g.take();
}

// ---- Requests and members --------------------------------------------------

int vund_get_array(vund_ctx *c, int svc, const char *path, const char *q,
                   const char *what, yyjson_doc **doc, yyjson_val **arr) {
  *doc = nullptr;
  *arr = nullptr;
  vund_heap<char> body;
  int rc = vund_http(c, svc, 0, path, q, nullptr, what, &body.p);
  if (rc != OK) return rc;
  bool nomem = false;
  *doc = vund_json_read(body.p, &nomem);
  body.reset();
  if (nomem) return vund_oom(c);
  yyjson_val *root = yyjson_doc_get_root(*doc);
  if (!yyjson_is_arr(root))
    return vund_fail(c, ERR_JSON, "%s %s: not a JSON array", vund_svc_name(svc),
                     what);
  *arr = root;
  return OK;
}

bool vund_enc_query(vund_buf *q, const char *name, const char *value) {
  vund_heap<char> enc(vund_enc(value));
  if (!enc.p) return false;
  vund_buf_printf(q, "%s=%s", name, enc.p);
  return !q->bad;
}

int vund_int_member(yyjson_val *o, const char *k) {
  long long v = 0;
  if (!vund_val_int(vund_obj_iget(o, k), &v)) return 0;
  return v >= INT_MIN && v <= INT_MAX ? static_cast<int>(v) : 0;
}

int vund_id_member(yyjson_val *o, const char *k) {
  static constexpr long long k_max_id = 2147483646;
  long long v = 0;
  if (!vund_val_int(vund_obj_iget(o, k), &v)) return 0;
  return v >= 1 && v <= k_max_id ? static_cast<int>(v) : 0;
}

// ---- The services' rows ----------------------------------------------------

static int sonarr_test(vund_ctx *c) {
  return vund_do_arr_test(c, VUND_SVC_SONARR);
}
static int radarr_test(vund_ctx *c) {
  return vund_do_arr_test(c, VUND_SVC_RADARR);
}
static int radarr_lookup(vund_ctx *c, const char *imdb, const char *) {
  return vund_do_radarr_lookup(c, imdb);
}
static int radarr_releases(vund_ctx *c, int movie, int, int) {
  return vund_do_radarr_releases(c, movie);
}

constexpr vund_service_ops k_vund_ops[VUND_SVC_COUNT] = {
    {VUND_SVC_JACKETT, vund_do_jackett_test, nullptr, nullptr, nullptr},
    {VUND_SVC_SONARR, sonarr_test, vund_do_sonarr_lookup, &vund_lrow::tvdb,
     vund_do_sonarr_releases},
    {VUND_SVC_RADARR, radarr_test, radarr_lookup, &vund_lrow::tmdb,
     radarr_releases},
    {VUND_SVC_PROWLARR, vund_do_prowlarr_test, nullptr, nullptr, nullptr},
};
static_assert(vund_rows_in_order(k_vund_ops), "one row per service, in order");

constexpr const vund_items_row *const k_vund_items[VUND_SVC_COUNT] = {
    &k_vund_jackett_items, &k_vund_sonarr_items, &k_vund_radarr_items,
    &k_vund_prowlarr_items};
