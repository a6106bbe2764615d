// named.cpp - the per-service names of the calls that take a service index,
// kept with their symbols and versions: each is that call for its service.
#include "api/api.h"

// ---- Configuration and connection tests
// --------------------------------------

VUND_API int vund_jackett_configure(const char *h, int p, int s,
                                    const char *k) {
  // The order is host, port, TLS switch, key. Two neighbouring ints compile just as well when
  // swapped, so keep p before s here and in the three below.
  return vund_configure(VUND_SVC_JACKETT, h, p, s, k);
}
VUND_API int vund_sonarr_configure(const char *h, int p, int s, const char *k) {
  return vund_configure(VUND_SVC_SONARR, h, p, s, k);
}
VUND_API int vund_radarr_configure(const char *h, int p, int s, const char *k) {
  return vund_configure(VUND_SVC_RADARR, h, p, s, k);
}
VUND_API int vund_prowlarr_configure(const char *h, int p, int s,
                                     const char *k) {
  return vund_configure(VUND_SVC_PROWLARR, h, p, s, k);
}

// The tests take no settings: each relies on what the configure call for the same service index
// stored before it.
VUND_API int vund_jackett_test(void) { return vund_test(VUND_SVC_JACKETT); }
VUND_API int vund_sonarr_test(void) { return vund_test(VUND_SVC_SONARR); }
VUND_API int vund_radarr_test(void) { return vund_test(VUND_SVC_RADARR); }
VUND_API int vund_prowlarr_test(void) { return vund_test(VUND_SVC_PROWLARR); }

// ---- Searches
// ------------------------------------------------------------------

VUND_API int vund_jackett_search_imdb(const char *imdb, const char *title,
                                      const char *query) {
  // This name has no kind parameter, so the search is left open to any kind; vund_prowlarr_search
  // lets its caller choose.
  return vund_search(VUND_SVC_JACKETT, VUND_KIND_ANY, imdb, title, query);
}

// The free query alone: an empty one is refused before anything else, the
// test log kept.
VUND_API int vund_jackett_search_query(const char *query) {
  // Null and "" both fall through to the refusal; a single space still counts as a query and is
  // searched for.
  if (query && *query)
    return vund_search(VUND_SVC_JACKETT, VUND_KIND_ANY, nullptr, nullptr,
                       query);
  // The refusal runs as a search operation of its own rather than returning a bare code, so the
  // message is recorded through the context. The set is dropped first, so a refused search does
  // not leave the earlier results to be taken for its own.
  return vund_run_op<OP_SEARCH>([](vund_ctx *c) {
    vund_set_drop(c);
    return vund_fail(c, ERR_INVALID_ARG, "Jackett search: empty query");
  });
}

// No service index is passed, so the Jackett in the name does not narrow which search the stage
// belongs to.
VUND_API int vund_jackett_stage(void) { return vund_search_stage(); }

VUND_API int vund_prowlarr_search(int kind, const char *imdb, const char *title,
                                  const char *query) {
  return vund_search(VUND_SVC_PROWLARR, kind, imdb, title, query);
}

// ---- Lookups, library, releases, adds
// --------------------------------------------

VUND_API int vund_sonarr_lookup(const char *imdb, const char *title) {
  return vund_lookup(VUND_SVC_SONARR, imdb, title);
}
VUND_API int vund_radarr_lookup_imdb(const char *imdb) {
  // The title is null because this name offers the IMDb id alone, while the Sonarr lookup passes
  // both.
  return vund_lookup(VUND_SVC_RADARR, imdb, nullptr);
}

VUND_API int vund_sonarr_library_find(int id) {
  return vund_library_find(VUND_SVC_SONARR, id);
}
VUND_API int vund_radarr_library_find(int id) {
  return vund_library_find(VUND_SVC_RADARR, id);
}

VUND_API int vund_sonarr_releases(int series, int season, int episode) {
  return vund_releases(VUND_SVC_SONARR, series, season, episode);
}
VUND_API int vund_radarr_releases(int movie) {
  // A movie has no season or episode, so both go as 0: movie 42 becomes the arguments 42, 0, 0.
  return vund_releases(VUND_SVC_RADARR, movie, 0, 0);
}

VUND_API int vund_sonarr_add_series(int tvdb, const char *root, int qp) {
  return vund_add(VUND_SVC_SONARR, tvdb, root, qp);
}
VUND_API int vund_radarr_add_movie(int tmdb, const char *root, int qp) {
  // The same position holds a TVDB id for Sonarr and a TMDB id here; the numbers are not
  // interchangeable.
  return vund_add(VUND_SVC_RADARR, tmdb, root, qp);
}

VUND_API int vund_sonarr_search_or_add(const char *imdb, const char *title,
                                       int season, int episode,
                                       const char *profile) {
  return vund_search_or_add(VUND_SVC_SONARR, imdb, title, season, episode,
                            profile);
}
VUND_API int vund_radarr_search_or_add(const char *imdb, const char *profile) {
  // Null title and zero season and episode fill the places only a series uses.
  return vund_search_or_add(VUND_SVC_RADARR, imdb, nullptr, 0, 0, profile);
}

// ---- Grabs, queues, commands
// -------------------------------------------------------

VUND_API int vund_sonarr_grab(int i) { return vund_grab(VUND_SVC_SONARR, i); }
VUND_API int vund_radarr_grab(int i) { return vund_grab(VUND_SVC_RADARR, i); }
VUND_API int vund_prowlarr_grab(int i) {
  return vund_grab(VUND_SVC_PROWLARR, i);
}

VUND_API int vund_sonarr_queue(int page, int page_size) {
  // Paging values go on unchanged, with no default or clamp at this level.
  return vund_queue(VUND_SVC_SONARR, page, page_size);
}
VUND_API int vund_radarr_queue(int page, int page_size) {
  return vund_queue(VUND_SVC_RADARR, page, page_size);
}

VUND_API int vund_sonarr_search_episodes(const int *ids, int n) {
  // n must not exceed the number of ints at ids, since the pointer carries no length.
  return vund_search_now(VUND_SVC_SONARR, ids, n);
}
VUND_API int vund_radarr_search_movies(const int *ids, int n) {
  return vund_search_now(VUND_SVC_RADARR, ids, n);
}

VUND_API int vund_sonarr_command_status(int id) {
  // Sonarr and Radarr number their commands separately, so an id is meaningful only to the service
  // that issued it.
  return vund_command_status(VUND_SVC_SONARR, id);
}
VUND_API int vund_radarr_command_status(int id) {
  return vund_command_status(VUND_SVC_RADARR, id);
}
