// calls.cpp - the rows of calls.h.
#include "calls.h"

namespace {

// Gives every service one table row of library calls, so a command can go through k_calls[svc]
// without naming the service. Radarr's functions take fewer arguments than the shared signatures,
// so the small adapters here accept the full list and drop what Radarr has no use for: the title,
// the season and the episode. A null entry marks a call the service does not have.
int radarr_lookup(const char *imdb, const char *) {
  return vund_radarr_lookup_imdb(imdb);
}
int radarr_search_or_add(const char *imdb, const char *, int, int,
                         const char *profile) {
  return vund_radarr_search_or_add(imdb, profile);
}
int radarr_releases(int movie, int, int) { return vund_radarr_releases(movie); }

}  // namespace

constexpr svc_calls k_calls[VUND_SVC_COUNT] = {
    {VUND_SVC_JACKETT, vund_jackett_configure, vund_jackett_test, nullptr,
     false, nullptr, nullptr, nullptr, nullptr, nullptr, false, nullptr,
     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {VUND_SVC_SONARR, vund_sonarr_configure, vund_sonarr_test,
     vund_sonarr_lookup, true, vund_sonarr_library_find, vund_sonarr_add_series,
     vund_sonarr_search_or_add, vund_sonarr_releases, "series", true,
     vund_sonarr_grab, vund_sonarr_queue, vund_sonarr_search_episodes,
     "episode-id", "episode", "episodes", vund_sonarr_command_status},
    {VUND_SVC_RADARR, vund_radarr_configure, vund_radarr_test, radarr_lookup,
     false, vund_radarr_library_find, vund_radarr_add_movie,
     radarr_search_or_add, radarr_releases, "movie", false, vund_radarr_grab,
     vund_radarr_queue, vund_radarr_search_movies, "movie", "movie", "movies",
     vund_radarr_command_status},
    {VUND_SVC_PROWLARR, vund_prowlarr_configure, vund_prowlarr_test, nullptr,
     false, nullptr, nullptr, nullptr, nullptr, nullptr, false,
     vund_prowlarr_grab, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};
// Rows are found by position, so a swapped pair would send one service's request through the
// other's functions. This stops the build instead.
static_assert(vund_rows_in_order(k_calls), "one row per service, in order");
