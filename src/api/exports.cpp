// exports.cpp - the exported operations and settings. Operation exports run
// in vund_run_op (prologue, policy, operation, vund_done); setting exports
// run vund_enter() only; the scripted-transport exports run no prologue.
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "api/api.h"

static const char *S(const char *s) { return s ? s : ""; }

// ---- Version, result names, diagnostics -------------------------------------

VUND_API const char *vund_version(void) { return VUND_VERSION; }

VUND_API const char *vund_strerror(int rc) { return vund_rc_name(rc); }

VUND_API int vund_last_rc(void) { return g_vund.last_rc; }

// Clamped, never wrapped: a wrapped 4294967496 would read as 200.
VUND_API int vund_last_http_code(void) {
  long h = g_vund.last_http;
  if (h > INT_MAX) return INT_MAX;
  if (h < INT_MIN) return INT_MIN;
  return static_cast<int>(h);
}

VUND_API const char *vund_last_error(void) { return g_vund.err; }

VUND_API int vund_warning_count(void) { return g_vund.nwarn; }

VUND_API const char *vund_warning(int i) {
  return i >= 0 && i < g_vund.nwarn ? S(g_vund.warn[i]) : "";
}

VUND_API int vund_test_log_count(void) { return g_vund.nlog; }

VUND_API const char *vund_test_log_key(int i) {
  return i >= 0 && i < g_vund.nlog ? S(g_vund.log[i].key) : "";
}

VUND_API const char *vund_test_log_text(int i) {
  return i >= 0 && i < g_vund.nlog ? S(g_vund.log[i].text) : "";
}

// ---- Service configuration
// -----------------------------------------------------

VUND_API const char *vund_base_url(int svc) {
  if (!vund_service_of(svc) || !g_vund.svc[svc].set) return "";
  return S(g_vund.svc[svc].base);
}

VUND_API int vund_default_port(int svc) { return vund_svc_default_port(svc); }

VUND_API int vund_service_count(void) { return VUND_SVC_COUNT; }

// ---- Transport selection and time-out
// -------------------------------------------

VUND_API void vund_set_io(const kestrune_io *io) {
  if (!vund_enter()) return;
  g_vund.io = io;
  g_vund.io2 = kestrune_io2{};
  g_vund.use_fake = 0;
}

VUND_API void vund_use_fake(void) {
  if (!vund_enter()) return;
  g_vund.io = nullptr;
  g_vund.io2 = kestrune_io2{};
  g_vund.use_fake = 1;
}

VUND_API int vund_use_curl(void) {
  if (!vund_enter()) return vund_refuse_setting();
  g_vund.io = nullptr;
  g_vund.io2 = kestrune_io2{};
  g_vund.use_fake = 0;
  return ERR_NO_IO;  // the library carries no network transport of its own
}

VUND_API void vund_set_timeout_ms(int ms) {
  if (vund_in_transport()) return;  // the running operation keeps its time-out
  vund_timeout_set(ms);
}

VUND_API int vund_timeout_ms(void) { return vund_timeout_effective(&g_vund); }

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

// ---- IMDb ids
// ----------------------------------------------------------------------

VUND_API const char *vund_imdb_numeric(const char *id) {
  char num[sizeof g_vund.imdbnum];  // id may be the previous answer
  vund_imdb_norm(id, num, sizeof num);
  memcpy(g_vund.imdbnum, num, sizeof num);
  return g_vund.imdbnum;
}

// ---- Connection tests, root folder, quality profiles
// -------------------------------

VUND_API const char *vund_rootfolder(void) { return S(g_vund.root); }

VUND_API int vund_quality_profile_count(void) { return g_vund.nqp; }

VUND_API int vund_quality_profile_id(int i) {
  return i >= 0 && i < g_vund.nqp ? g_vund.qp_id[i] : -1;
}

VUND_API const char *vund_quality_profile_name(int i) {
  return i >= 0 && i < g_vund.nqp ? S(g_vund.qp_name[i]) : "";
}

VUND_API int vund_quality_profile_pick(const char *wanted) {
  return vund_qp_pick(&g_vund, wanted);
}

// ---- Search stage
// ------------------------------------------------------------------

VUND_API int vund_search_stage(void) { return g_vund.stage; }

// ---- Adding to the library
// -----------------------------------------------------------

VUND_API void vund_arm_library_writes(int armed) {
  if (!vund_enter()) return;
  g_vund.armed = armed ? 1 : 0;
}

VUND_API int vund_library_writes_armed(void) { return g_vund.armed; }

// ---- Offline parsing ------------------------------------------------------

// The previous set goes first, so a failed parse leaves none. The document
// is copied before anything is released, since it may be a text the library
// handed out; the set then reads that copy in place and keeps it, so the
// copy costs no more memory than the reader's own would.
static int parse_into(int arr, const char *json, size_t len) {
  if (vund_in_transport()) return vund_refuse_op();
  vund_heap<> text(json ? vund_answer_copy(json, len) : nullptr);
  if (!vund_enter_op()) return vund_refuse_op();
  return vund_op_body<OP_PARSE>([&](vund_ctx *c) -> int {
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

VUND_API int vund_parse_jackett(const char *json) {
  return parse_into(0, json, json ? strlen(json) : 0);
}

VUND_API int vund_parse_arr_releases(const char *json) {
  return parse_into(1, json, json ? strlen(json) : 0);
}

VUND_API int vund_parse_jackett_n(const char *json, size_t len) {
  return parse_into(0, json, len);
}

VUND_API int vund_parse_arr_releases_n(const char *json, size_t len) {
  return parse_into(1, json, len);
}

VUND_API int vund_parse_torznab_indexers(const char *xml) {
  return vund_run_op_texts<OP_PARSE>(
      {xml}, [](vund_ctx *c, const char *const *a) -> int {
        vund_rset_guard fresh;
        int rc = vund_torznab_parse(c, &fresh.r, a[0]);
        if (rc != OK) return rc;
        vund_set_store(c, fresh);
        return OK;
      });
}

// ---- One time budget per operation (since 1.1) ------------------------------

VUND_API void vund_set_deadline_ms(int ms) {
  if (!vund_enter()) return;
  g_vund.deadline_ms = ms > 0 ? ms : 0;
}

VUND_API int vund_deadline_ms(void) { return g_vund.deadline_ms; }

// ---- URL bases, headers, versions, rate limits (since 1.3) -----------------

VUND_API int vund_configure_url(int svc, const char *url, const char *key) {
  if (vund_in_transport()) return vund_refuse_op();
  vund_arg_copies<2> a({url, key});
  if (!vund_enter_op()) return vund_refuse_op();
  return vund_op_body<OP_CONFIGURE>([&](vund_ctx *c) {
    if (a.bad) {  // as cfg(): never the old host with the old key
      vund_svc_unset(c, svc);
      return vund_oom(c);
    }
    return vund_svc_configure_url(c, svc, a.s[0], a.s[1]);
  });
}

VUND_API int vund_set_header(int svc, const char *name, const char *value) {
  return vund_run_op_texts<OP_CONFIGURE>(
      {name, value}, [=](vund_ctx *c, const char *const *a) {
        return vund_svc_set_header(c, svc, a[0], a[1]);
      });
}

VUND_API const char *vund_service_version(int svc) {
  if (!vund_service_of(svc)) return "";
  return S(g_vund.svc[svc].version);
}

VUND_API int vund_retry_after_s(void) {
  return g_vund.retry_set ? g_vund.retry_s : -1;
}

VUND_API void vund_set_io2(const kestrune_io2 *io) {
  if (!vund_enter()) return;
  vund_io2_copy(&g_vund.io2, io);
  g_vund.io = nullptr;
  g_vund.use_fake = 0;
}

VUND_API void vund_use_fake_headers(void) {
  if (!vund_enter()) return;
  g_vund.io = nullptr;
  g_vund.io2 = kestrune_io2{};
  g_vund.use_fake = 2;
}

VUND_API int vund_fake_set_headers(const char *url, const char *lines) {
  return vund_io_fake_set_headers(url, lines);
}

VUND_API const char *vund_fake_last_method(void) {
  return vund_io_fake_last_method();
}

VUND_API const char *vund_fake_last_headers(void) {
  return vund_io_fake_last_headers();
}
