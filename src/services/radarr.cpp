// radarr.cpp - Radarr (API v3): the movie lookup by IMDb id, the release
// search for a movie, the add by TMDb id, and its row.
#include <stdio.h>
#include <string.h>

#include "services/services.h"

// This service's row, defined at the end.
extern const vund_svc_row k_vund_radarr;

// A null body gives false, so an HTTP 500 without any text stays an ordinary error. The match is
// case-sensitive.
static bool is_not_found_500(const char *body) {
  return body &&
         (strstr(body, "NotFoundException") || strstr(body, "was not found"));
}

// A Radarr movie lookup that the service answered "not found": HTTP 404, or
// HTTP 500 with a not-found text in the body.
static bool movie_not_found(const vund_ctx *c, int rc, const char *body) {
  // last_http counts only when rc is ERR_HTTP; with any other code it says nothing about this
  // failure.
  return rc == ERR_HTTP && (c->last_http == 404 ||
                            (c->last_http == 500 && is_not_found_500(body)));
}

// Leaves its result in the context: the rows in c->lk, and lkmatch 0 when the first one is the
// movie asked for. The unnamed last parameter is the title, which plays no part here.
static int radarr_lookup(vund_ctx *c, const vund_svc_row &s, const char *imdb,
                         const char *) {
  // Dropped before the argument check, so a refused call leaves no rows of an earlier movie
  // behind.
  vund_lookup_free(c);
  if (!imdb || !*imdb)
    return vund_fail(c, ERR_INVALID_ARG, "Radarr lookup: no IMDb id");
  vund_logf(c, "RadarrV3_Movie_Lookup_By_IMDbID",
            "Searching movie by using IMDbID:%s...", imdb);

  vund_buf qs{};
  vund_buf_guard qs_guard(&qs);
  if (!vund_enc_query(&qs, "imdbId", imdb)) return vund_oom(c);

  vund_heap<char> body;
  int rc = vund_svc_http(c, s, 0, "/movie/lookup/imdb", qs.p, nullptr,
                         "movie lookup", &body.p);
  if (rc != OK) {
    // On a failed request body.p may hold the error answer, which tells a missing movie from a
    // failing server when the status is 500.
    if (movie_not_found(c, rc, body.p))
      return vund_fail(c, ERR_NOT_FOUND,
                       "Radarr lookup: movie not found (HTTP %ld)",
                       c->last_http);
    return rc;
  }
  // release() gives the buffer away, so body no longer frees it and must not be read below.
  rc = vund_lookup_parse(c, body.release(), s);
  if (rc != OK) return rc;

  // Stays -1 unless the check below passes: a wrong answer keeps its rows but has no match.
  c->lkmatch = -1;
  // Only the first row is considered, and nlk is tested before lk[0] is touched. The ids must be
  // equal to the letter: "TT0133093" does not match "tt0133093". A row without a positive TMDb id
  // is no use either, since radarr_add refuses such an id.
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

// The two unnamed parameters are season and episode, which a movie does not have; k_releases says
// so with seasons = false.
static int radarr_releases(vund_ctx *c, const vund_svc_row &s, int movie_id,
                           int, int) {
  if (movie_id <= 0)
    return vund_fail(c, ERR_INVALID_ARG, "Radarr releases: invalid movie id");
  vund_logf(c, "RadarrV3_Movie_Search_Release",
            "Searching available releases for movie");
  // Room to spare: "movieId=" is 8 characters, an int has at most 10 digits here, and the NUL
  // makes 19.
  char q[48];
  snprintf(q, sizeof q, "movieId=%d", movie_id);
  return vund_arr_releases(c, s, q);
}

// Looks the movie up again by TMDb id instead of using an earlier lookup, whose rows are replaced
// on the way. Returns what vund_add_item does: the new library id, or a negative code.
static int radarr_add(vund_ctx *c, const vund_svc_row &s, int tmdb_id,
                      const char *root, int qp) {
  // Comes before everything else, so an unarmed call sends no request at all, not even the lookup.
  if (const int rc = vund_need_arm(c)) return rc;
  // *root is read last, after the null test has passed.
  if (tmdb_id <= 0 || !root || qp <= 0 || !*root)
    return vund_fail(c, ERR_INVALID_ARG,
                     "Radarr add: invalid tmdb id / root / profile");
  char q[32];
  snprintf(q, sizeof q, "tmdbId=%d", tmdb_id);
  vund_heap<char> body;
  int rc = vund_svc_http(c, s, 0, "/movie/lookup/tmdb", q, nullptr,
                         "movie lookup", &body.p);
  if (rc != OK) {
    if (movie_not_found(c, rc, body.p))
      return vund_fail(c, ERR_NOT_FOUND, "Radarr add: tmdb id not found");
    return rc;
  }
  rc = vund_lookup_parse(c, body.release(), s);
  if (rc != OK) return rc;

  // The answer must be the movie asked for: with 603 wanted and 604 in the first row, nothing is
  // posted.
  if (c->nlk == 0 || c->lk[0].tmdb != tmdb_id)
    return vund_fail(c, ERR_NOT_FOUND, "Radarr add: tmdb id not found");
  // Refers into c->lk, so the lookup must not be freed or replaced while w is in use.
  const vund_lrow &w = c->lk[0];
  // A positive library id means that Radarr already holds the movie; stopping here avoids posting
  // it a second time.
  if (w.library_id > 0)
    return vund_fail(c, ERR_INVALID_ARG,
                     "Radarr add: movie is already in the library (id %d)",
                     w.library_id);
  // w.raw points into c->lkdoc, which therefore has to live until this call is done.
  return vund_add_item(c, s, w.raw, root, qp, w.imdb);
}

// ---- The row ---------------------------------------------------------------

static constexpr vund_lookup_entry k_lookup = {.run = radarr_lookup,
                                               .ext = &vund_lrow::tmdb};
// ext_member and the ext of k_lookup must mean the same external id, here the TMDb one.
static constexpr vund_library_entry k_library = {.path = "/movie",
                                                 .item = "movie",
                                                 .item_key = "Movie",
                                                 .ext_member = "tmdbId"};
static constexpr vund_releases_entry k_releases = {
    .run = radarr_releases, .path = "/release", .seasons = false};
// A null text is written as false, so these give "searchForMovie": false and "monitor": "none".
static constexpr vund_add_option k_add_options[] = {
    {"searchForMovie", nullptr},
    {"monitor", "none"},
};
// noptions is counted by hand and must change together with k_add_options.
static constexpr vund_add_entry k_add = {.run = radarr_add,
                                         .log_id = "tmdbid",
                                         .query_names_item = false,
                                         .options = k_add_options,
                                         .noptions = 2,
                                         .hook = nullptr};
static constexpr vund_grab_entry k_grab = {.path = "/release",
                                           .search = "release search"};
// Without an episode member, read_entry sets episode_id to -1 for each entry.
static constexpr vund_queue_entry k_queue = {
    .path = "/queue", .item_member = "movieId", .episode_member = nullptr};
// For ids 3 and 7 vund_do_search_now builds {"name":"MoviesSearch","movieIds":[3,7]}.
static constexpr vund_command_entry k_command = {.path = "/command",
                                                 .name = "MoviesSearch",
                                                 .ids = "movieIds",
                                                 .item = "movie",
                                                 .items = "movies"};
static constexpr vund_queue_remove_entry k_queue_remove = {.path = "/queue"};

// The item lists: a movie's release dates, each an item of the calendar when
// it falls in the range.
static constexpr vund_item_date k_dates[] = {{"inCinemas", "cinemas"},
                                             {"digitalRelease", "digital"},
                                             {"physicalRelease", "physical"}};
// ndates is the length of k_dates, also counted by hand.
static constexpr vund_items_desc k_items = {.subject = "movieId",
                                            .series = false,
                                            .dates = k_dates,
                                            .ndates = 3,
                                            .per_date = true};
static constexpr vund_list_entry k_calendar = {.path = "/calendar",
                                               .read = &k_items};
static constexpr vund_list_entry k_history = {.path = "/history/since",
                                              .read = &k_items};
// The one list here with a gone text, which serves as the message of an HTTP 404.
static constexpr vund_list_entry k_wanted = {
    .path = "/wanted/missing",
    .gone = "Radarr before 5.6 has no wanted list",
    .read = &k_items};
static constexpr vund_list_entry k_health = {.path = "/health",
                                             .read = &k_items};
static constexpr vund_list_entry k_disk_space = {.path = "/diskspace",
                                                 .read = &k_items};

constexpr vund_svc_row k_vund_radarr = {
    .svc = VUND_SVC_RADARR,
    .id = &k_vund_services[VUND_SVC_RADARR],
    .api = "/api/v3",
    .test = vund_arr_test,
    .lookup = &k_lookup,
    .library = &k_library,
    .releases = &k_releases,
    .add = &k_add,
    .grab = &k_grab,
    .queue = &k_queue,
    .command = &k_command,
    .calendar = &k_calendar,
    .history = &k_history,
    .wanted = &k_wanted,
    .health = &k_health,
    .disk_space = &k_disk_space,
    .queue_remove = &k_queue_remove,
};
// Fails the build when, for instance, the add entry stays but the lookup, library or releases
// entry it relies on is removed.
static_assert(vund_row_sound(k_vund_radarr, VUND_SVC_RADARR));
