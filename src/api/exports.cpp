// exports.cpp - the exports that are neither settings (settings.cpp) nor
// calls by service index (calls.cpp): version and result names, the offline
// parses, configuration by URL and extra headers, and the scripted
// transport, which runs no prologue.
#include <string.h>

#include "api/api.h"

// ---- Version, result names, services ---------------------------------------

VUND_API const char *vund_version(void) { return VUND_VERSION; }

VUND_API const char *vund_strerror(int rc) { return vund_rc_name(rc); }

VUND_API int vund_default_port(int svc) { return vund_svc_default_port(svc); }

VUND_API int vund_service_count(void) { return VUND_SVC_COUNT; }

// ---- Scripted transport
// ----------------------------------------------------------

VUND_API int vund_fake_set(const char *url, int http_code, const char *body) {
  return vund_io_fake_set(url, http_code, body);
}

VUND_API int vund_fake_fail(const char *url, const char *err) {
  return vund_io_fake_fail(url, err);
}

VUND_API int vund_fake_calls(const char *url) {
  return static_cast<int>(vund_io_fake_calls(url));
}

VUND_API int vund_fake_post_count(void) { return vund_io_fake_post_count(); }

VUND_API const char *vund_fake_last_post_url(void) {
  return vund_io_fake_last_post_url();
}

VUND_API const char *vund_fake_last_post_body(void) {
  return vund_io_fake_last_post_body();
}

VUND_API void vund_fake_reset(void) { vund_io_fake_reset(); }

// ---- Offline parsing ------------------------------------------------------

// The previous set goes first, so a failed parse leaves none. The document
// is copied before anything is released, since it may be a text the library
// handed out; the set then reads that copy in place and keeps it, so the
// copy costs no more memory than the reader's own would.
static int parse_into(vund_session *s, int arr, const char *json, size_t len) {
  vund_hold h(s);
  if (h.turn != vund_turn::own) return vund_turned_away(s, h.turn, 1);
  vund_heap<> text(json ? vund_answer_copy(json, len) : nullptr);
  vund_begin(s);
  return vund_op_body<OP_PARSE>(s, [&](vund_ctx *c) -> int {
    if (!json) return vund_fail(c, ERR_INVALID_ARG, "NULL input");
    if (!text.p) return vund_oom(c);
    vund_rset_guard fresh;
    int rc = arr ? vund_rset_parse_arr(c, &fresh.r, text.p, len, &text.p)
                 : vund_rset_parse_jackett(c, &fresh.r, text.p, len, &text.p);
    if (rc != OK) return rc;
    vund_set_store(c, fresh);
    if (arr) return c->rs.n == 0 ? vund_fail(c, ERR_EMPTY, "no releases") : OK;
    return vund_rset_classify(c);
  });
}

static int parse_jackett_run(vund_session *s, const char *json) {
  return parse_into(s, 0, json, json ? strlen(json) : 0);
}

static int parse_arr_releases_run(vund_session *s, const char *json) {
  return parse_into(s, 1, json, json ? strlen(json) : 0);
}

static int parse_jackett_n_run(vund_session *s, const char *json, size_t len) {
  return parse_into(s, 0, json, len);
}

static int parse_arr_releases_n_run(vund_session *s, const char *json,
                                    size_t len) {
  return parse_into(s, 1, json, len);
}

static int parse_torznab_indexers_run(vund_session *s, const char *xml) {
  return vund_run_op_texts<OP_PARSE>(
      s, {xml}, [](vund_ctx *c, const char *const *a) -> int {
        vund_rset_guard fresh;
        int rc = vund_torznab_parse(c, &fresh.r, a[0]);
        if (rc != OK) return rc;
        vund_set_store(c, fresh);
        return OK;
      });
}

VUND_PARSES(VUND_OP_PAIR)

// ---- URL bases, headers (since 1.3) -----------------------------------------

static int configure_url_run(vund_session *s, int svc, const char *url,
                             const char *key) {
  vund_hold h(s);
  if (h.turn != vund_turn::own) return vund_turned_away(s, h.turn, 1);
  vund_arg_copies<2> a({url, key});
  vund_begin(s);
  return vund_op_body<OP_CONFIGURE>(s, [&](vund_ctx *c) {
    if (a.bad) {  // as cfg(): never the old host with the old key
      vund_svc_unset(c, svc);
      return vund_oom(c);
    }
    return vund_svc_configure_url(c, svc, a.s[0], a.s[1]);
  });
}

static int set_header_run(vund_session *s, int svc, const char *name,
                          const char *value) {
  return vund_run_op_texts<OP_CONFIGURE>(
      s, {name, value}, [=](vund_ctx *c, const char *const *a) {
        return vund_svc_set_header(c, svc, a[0], a[1]);
      });
}

VUND_CONFIG_OPS(VUND_OP_PAIR)

// ---- The scripted transport with headers (since 1.3) ------------------------

VUND_API int vund_fake_set_headers(const char *url, const char *lines) {
  return vund_io_fake_set_headers(url, lines);
}

VUND_API const char *vund_fake_last_method(void) {
  return vund_io_fake_last_method();
}

VUND_API const char *vund_fake_last_headers(void) {
  return vund_io_fake_last_headers();
}
