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

static int cfg(int svc, const char *host, int port, int https,
               const char *key) {
  return vund_run_op_texts<OP_CONFIGURE>(
      {host, key}, [=](vund_ctx *c, const char *const *a) {
        return vund_svc_configure(c, svc, a[0], port, https, a[1]);
      });
}

VUND_API int vund_jackett_configure(const char *h, int p, int s,
                                    const char *k) {
  return cfg(VUND_SVC_JACKETT, h, p, s, k);
}

VUND_API int vund_sonarr_configure(const char *h, int p, int s, const char *k) {
  return cfg(VUND_SVC_SONARR, h, p, s, k);
}

VUND_API int vund_radarr_configure(const char *h, int p, int s, const char *k) {
  return cfg(VUND_SVC_RADARR, h, p, s, k);
}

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
  g_vund.use_fake = 0;
}

VUND_API void vund_use_fake(void) {
  if (!vund_enter()) return;
  g_vund.io = nullptr;
  g_vund.use_fake = 1;
}

VUND_API int vund_use_curl(void) {
  if (!vund_enter()) return vund_refuse_setting();
  g_vund.io = nullptr;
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

VUND_API int vund_jackett_test(void) {
  return vund_run_op<OP_TEST>(k_vund_ops[VUND_SVC_JACKETT].test);
}

VUND_API int vund_sonarr_test(void) {
  return vund_run_op<OP_TEST>(k_vund_ops[VUND_SVC_SONARR].test);
}

VUND_API int vund_radarr_test(void) {
  return vund_run_op<OP_TEST>(k_vund_ops[VUND_SVC_RADARR].test);
}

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

// ---- Jackett search
// ------------------------------------------------------------------

VUND_API int vund_jackett_search_imdb(const char *imdb, const char *title,
                                      const char *query) {
  return vund_run_op_texts<OP_SEARCH>(
      {imdb, title, query}, [](vund_ctx *c, const char *const *a) {
        return vund_do_jackett_search(c, a[0], a[1], a[2]);
      });
}

VUND_API int vund_jackett_search_query(const char *query) {
  return vund_run_op_texts<OP_SEARCH>(
      {query}, [](vund_ctx *c, const char *const *a) {
        const char *query = a[0];
        if (!query || !*query) {  // the test log stays as it was
          vund_set_drop(c);
          return vund_fail(c, ERR_INVALID_ARG, "Jackett search: empty query");
        }
        return vund_do_jackett_search(c, nullptr, nullptr, query);
      });
}

VUND_API int vund_jackett_stage(void) { return g_vund.stage; }

VUND_API int vund_search_stage(void) { return g_vund.stage; }

// ---- Prowlarr (since 1.2)
// -------------------------------------------------------------

VUND_API int vund_prowlarr_configure(const char *h, int p, int s,
                                     const char *k) {
  return cfg(VUND_SVC_PROWLARR, h, p, s, k);
}

VUND_API int vund_prowlarr_test(void) {
  return vund_run_op<OP_TEST>(k_vund_ops[VUND_SVC_PROWLARR].test);
}

VUND_API int vund_prowlarr_search(int kind, const char *imdb, const char *title,
                                  const char *query) {
  return vund_run_op_texts<OP_SEARCH>(
      {imdb, title, query}, [=](vund_ctx *c, const char *const *a) {
        return vund_do_prowlarr_search(c, kind, a[0], a[1], a[2]);
      });
}

VUND_API int vund_prowlarr_grab(int i) {
  return vund_run_op<OP_GRAB>(
      [=](vund_ctx *c) { return vund_do_grab(c, VUND_SVC_PROWLARR, i); });
}

// ---- Lookups
// -------------------------------------------------------------------------

VUND_API int vund_sonarr_lookup(const char *imdb, const char *title) {
  return vund_run_op_texts<OP_LOOKUP>(
      {imdb, title}, [](vund_ctx *c, const char *const *a) {
        return vund_do_sonarr_lookup(c, a[0], a[1]);
      });
}

VUND_API int vund_radarr_lookup_imdb(const char *imdb) {
  return vund_run_op_texts<OP_LOOKUP>({imdb},
                                      [](vund_ctx *c, const char *const *a) {
                                        return vund_do_radarr_lookup(c, a[0]);
                                      });
}

// ---- Library membership and release search
// ----------------------------------------

VUND_API int vund_sonarr_library_find(int id) {
  return vund_run_op<OP_FIND>([=](vund_ctx *c) {
    return vund_do_library_find(c, VUND_SVC_SONARR, id);
  });
}

VUND_API int vund_radarr_library_find(int id) {
  return vund_run_op<OP_FIND>([=](vund_ctx *c) {
    return vund_do_library_find(c, VUND_SVC_RADARR, id);
  });
}

VUND_API int vund_sonarr_releases(int series, int season, int episode) {
  return vund_run_op<OP_RELEASES>([=](vund_ctx *c) {
    return vund_do_sonarr_releases(c, series, season, episode);
  });
}

VUND_API int vund_radarr_releases(int movie) {
  return vund_run_op<OP_RELEASES>(
      [=](vund_ctx *c) { return vund_do_radarr_releases(c, movie); });
}

// ---- Adding to the library
// -----------------------------------------------------------

VUND_API void vund_arm_library_writes(int armed) {
  if (!vund_enter()) return;
  g_vund.armed = armed ? 1 : 0;
}

VUND_API int vund_library_writes_armed(void) { return g_vund.armed; }

VUND_API int vund_sonarr_add_series(int tvdb, const char *root, int qp) {
  return vund_run_op_texts<OP_ADD>(
      {root}, [=](vund_ctx *c, const char *const *a) {
        return vund_do_sonarr_add(c, tvdb, a[0], qp);
      });
}

VUND_API int vund_radarr_add_movie(int tmdb, const char *root, int qp) {
  return vund_run_op_texts<OP_ADD>(
      {root}, [=](vund_ctx *c, const char *const *a) {
        return vund_do_radarr_add(c, tmdb, a[0], qp);
      });
}

VUND_API int vund_sonarr_search_or_add(const char *imdb, const char *title,
                                       int season, int episode,
                                       const char *profile) {
  return vund_run_op_texts<OP_SEARCH_OR_ADD>(
      {imdb, title, profile}, [=](vund_ctx *c, const char *const *a) {
        return vund_do_search_or_add(c, VUND_SVC_SONARR, a[0], a[1], season,
                                     episode, a[2]);
      });
}

VUND_API int vund_radarr_search_or_add(const char *imdb, const char *profile) {
  return vund_run_op_texts<OP_SEARCH_OR_ADD>(
      {imdb, profile}, [](vund_ctx *c, const char *const *a) {
        return vund_do_search_or_add(c, VUND_SVC_RADARR, a[0], nullptr, 0, 0,
                                     a[1]);
      });
}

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

// ---- Grabbing a release, one time budget per operation (since 1.1) ---------

VUND_API int vund_sonarr_grab(int i) {
  return vund_run_op<OP_GRAB>(
      [=](vund_ctx *c) { return vund_do_grab(c, VUND_SVC_SONARR, i); });
}

VUND_API int vund_radarr_grab(int i) {
  return vund_run_op<OP_GRAB>(
      [=](vund_ctx *c) { return vund_do_grab(c, VUND_SVC_RADARR, i); });
}

VUND_API void vund_set_deadline_ms(int ms) {
  if (!vund_enter()) return;
  g_vund.deadline_ms = ms > 0 ? ms : 0;
}

VUND_API int vund_deadline_ms(void) { return g_vund.deadline_ms; }
