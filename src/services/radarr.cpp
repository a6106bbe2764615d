// radarr.cpp - Radarr: the movie lookup by IMDb id, the release search for
// a movie, and the add by TMDb id.
#include <stdio.h>
#include <string.h>

#include "services/services.h"

static bool is_not_found_500(const char *body) {
  return body &&
         (strstr(body, "NotFoundException") || strstr(body, "was not found"));
}

// A Radarr movie lookup that the service answered "not found": HTTP 404, or
// HTTP 500 with a not-found text in the body.
static bool movie_not_found(const vund_ctx *c, int rc, const char *body) {
  return rc == ERR_HTTP && (c->last_http == 404 ||
                            (c->last_http == 500 && is_not_found_500(body)));
}

int vund_do_radarr_lookup(vund_ctx *c, const char *imdb) {
  vund_lookup_free(c);
  if (!imdb || !*imdb)
    return vund_fail(c, ERR_INVALID_ARG, "Radarr lookup: no IMDb id");
  vund_logf(c, "RadarrV3_Movie_Lookup_By_IMDbID",
            "Searching movie by using IMDbID:%s...", imdb);

  vund_buf qs{};
  vund_buf_guard qs_guard(&qs);
  if (!vund_enc_query(&qs, "imdbId", imdb)) return vund_oom(c);

  vund_heap<char> body;
  int rc = vund_http(c, VUND_SVC_RADARR, 0, "/api/v3/movie/lookup/imdb", qs.p,
                     nullptr, "movie lookup", &body.p);
  if (rc != OK) {
    if (movie_not_found(c, rc, body.p))
      return vund_fail(c, ERR_NOT_FOUND,
                       "Radarr lookup: movie not found (HTTP %ld)",
                       c->last_http);
    return rc;
  }
  rc = vund_lookup_parse(c, body.release(), VUND_SVC_RADARR);
  if (rc != OK) return rc;

  c->lkmatch = -1;
  if (c->nlk > 0 && strcmp(c->lk[0].imdb, imdb) == 0 && c->lk[0].tmdb > 0) {
    c->lkmatch = 0;
    vund_logf(c, "RadarrV3_Movie_Found", "Found movie %s and tmdbId is %d",
              c->lk[0].title, c->lk[0].tmdb);
    return OK;
  }
  return vund_fail(
      c, ERR_NOT_FOUND,
      "Radarr lookup: the answer is for a different IMDb id or has no TMDb id");
}

int vund_do_radarr_releases(vund_ctx *c, int movie_id) {
  if (movie_id <= 0)
    return vund_fail(c, ERR_INVALID_ARG, "Radarr releases: invalid movie id");
  vund_logf(c, "RadarrV3_Movie_Search_Release",
            "Searching available releases for movie");
  char q[48];
  snprintf(q, sizeof q, "movieId=%d", movie_id);
  return vund_arr_releases(c, VUND_SVC_RADARR, q);
}

int vund_do_radarr_add(vund_ctx *c, int tmdb_id, const char *root, int qp) {
  if (const int rc = vund_need_arm(c)) return rc;
  if (tmdb_id <= 0 || !root || qp <= 0 || !*root)
    return vund_fail(c, ERR_INVALID_ARG,
                     "Radarr add: invalid tmdb id / root / profile");
  char q[32];
  snprintf(q, sizeof q, "tmdbId=%d", tmdb_id);
  vund_heap<char> body;
  int rc = vund_http(c, VUND_SVC_RADARR, 0, "/api/v3/movie/lookup/tmdb", q,
                     nullptr, "movie lookup", &body.p);
  if (rc != OK) {
    if (movie_not_found(c, rc, body.p))
      return vund_fail(c, ERR_NOT_FOUND, "Radarr add: tmdb id not found");
    return rc;
  }
  rc = vund_lookup_parse(c, body.release(), VUND_SVC_RADARR);
  if (rc != OK) return rc;

  if (c->nlk == 0 || c->lk[0].tmdb != tmdb_id)
    return vund_fail(c, ERR_NOT_FOUND, "Radarr add: tmdb id not found");
  const vund_lrow &w = c->lk[0];
  if (w.libid > 0)
    return vund_fail(c, ERR_INVALID_ARG,
                     "Radarr add: movie is already in the library (id %d)",
                     w.libid);
  return vund_arr_add(c, VUND_SVC_RADARR, w.raw, root, qp, w.imdb);
}

// ---- Item lists and acts -------------------------------------------------

// A movie's release dates, each an item of the calendar when it falls in the
// range.
static constexpr vund_item_date k_radarr_dates[] = {
    {"inCinemas", "cinemas"},
    {"digitalRelease", "digital"},
    {"physicalRelease", "physical"}};

constexpr vund_items_row k_vund_radarr_items = {
    .svc = VUND_SVC_RADARR,
    .list = {{"/api/v3/calendar", "", nullptr},
             {"/api/v3/history/since", "", nullptr},
             {"/api/v3/wanted/missing", "",
              "Radarr before 5.6 has no wanted list"},
             {"/api/v3/health", "", nullptr},
             {"/api/v3/diskspace", "", nullptr}},
    .read = {.name = "Radarr",
             .subject = "movieId",
             .series = false,
             .dates = k_radarr_dates,
             .ndates = 3,
             .per_date = true},
    .queue = "/api/v3/queue",
    .season_search = nullptr,
};
