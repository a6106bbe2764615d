// exports.cpp - the exported operations. Operation exports run in
// vund_run_op (the session held, prologue, policy, operation, vund_done);
// the scripted-transport exports run no prologue. Settings and diagnostics
// are in settings.cpp.
#include <limits.h>
#include <stdio.h>
#include <string.h>

#include "api/api.h"

// ---- Version, result names --------------------------------------------------

VUND_API const char *vund_version(void) { return VUND_VERSION; }

VUND_API const char *vund_strerror(int rc) { return vund_rc_name(rc); }

// ---- Service configuration
// -----------------------------------------------------

// Out of memory, even for the copies of its arguments, a configuration
// leaves the service unconfigured: a host that ignores the error must not
// go on talking to the old host with the old key.
static int cfg(vund_session *s, int svc, const char *host, int port, int https,
               const char *key) {
  vund_hold h(s);
  if (h.turn != vund_turn::own) return vund_turned_away(s, h.turn, 1);
  vund_arg_copies<2> a({host, key});
  vund_begin(s);
  return vund_op_body<OP_CONFIGURE>(s, [&](vund_ctx *c) {
    if (a.bad) {
      vund_svc_unset(c, svc);
      return vund_oom(c);
    }
    return vund_svc_configure(c, svc, a.s[0], port, https, a.s[1]);
  });
}

VUND_API int vund_jackett_configure(const char *h, int p, int s,
                                    const char *k) {
  return cfg(&g_vund, VUND_SVC_JACKETT, h, p, s, k);
}

VUND_API int vund_sonarr_configure(const char *h, int p, int s, const char *k) {
  return cfg(&g_vund, VUND_SVC_SONARR, h, p, s, k);
}

VUND_API int vund_radarr_configure(const char *h, int p, int s, const char *k) {
  return cfg(&g_vund, VUND_SVC_RADARR, h, p, s, k);
}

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

// ---- Connection tests, root folder, quality profiles
// -------------------------------

static int test_op(int svc);

VUND_API int vund_jackett_test(void) { return test_op(VUND_SVC_JACKETT); }

VUND_API int vund_sonarr_test(void) { return test_op(VUND_SVC_SONARR); }

VUND_API int vund_radarr_test(void) { return test_op(VUND_SVC_RADARR); }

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

// ---- Prowlarr (since 1.2)
// -------------------------------------------------------------

VUND_API int vund_prowlarr_configure(const char *h, int p, int s,
                                     const char *k) {
  return cfg(&g_vund, VUND_SVC_PROWLARR, h, p, s, k);
}

VUND_API int vund_prowlarr_test(void) { return test_op(VUND_SVC_PROWLARR); }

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
static int parse_into(vund_session *s, int arr, const char *json) {
  vund_hold h(s);
  if (h.turn != vund_turn::own) return vund_turned_away(s, h.turn, 1);
  const size_t len = json ? strlen(json) : 0;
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
  return parse_into(s, 0, json);
}

static int parse_arr_releases_run(vund_session *s, const char *json) {
  return parse_into(s, 1, json);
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

// ---- Grabbing a release, one time budget per operation (since 1.1) ---------

VUND_API int vund_sonarr_grab(int i) {
  return vund_run_op<OP_GRAB>(
      [=](vund_ctx *c) { return vund_do_grab(c, VUND_SVC_SONARR, i); });
}

VUND_API int vund_radarr_grab(int i) {
  return vund_run_op<OP_GRAB>(
      [=](vund_ctx *c) { return vund_do_grab(c, VUND_SVC_RADARR, i); });
}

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

// A connection test names the version the service answered with.
static int test_op(int svc) {
  return vund_run_op<OP_TEST>([=](vund_ctx *c) {
    int rc = k_vund_ops[svc].test(c);
    if (const char *v = c->svc[svc].version) {
      const vund_service &d = k_vund_services[svc];
      vund_logf(c, step_key(d, "Version").k, "%s version %s", d.name, v);
    }
    return rc;
  });
}
