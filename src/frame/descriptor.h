// descriptor.h - what tells the services apart, one descriptor each, indexed
// by VUND_SVC_*. Plain constant data that includes nothing but the public
// header: the library's configuration and operations and the command-line
// host read the same rows. What a service does (its steps and handler) is
// in the services layer's rows, indexed the same way.
#pragma once

#include "kestrune-quorvane-indexer-client.h"

struct vund_service {
  int svc;                 // VUND_SVC_*
  const char *name;        // "Sonarr": fills the "%s" of messages
  const char *word;        // "sonarr": lower-case texts, command words
  const char *runtime;     // "SONARR": provider runtime type
  const char *log_prefix;  // "SonarrV3": test-log keys "<prefix>_<step>"
  int default_port;
  // The library's items (Sonarr and Radarr; nullptr for Jackett).
  const char *item;        // "series": in messages and request names
  const char *item_key;    // "Series": in test-log keys
  const char *library;     // "/api/v3/series": library listing and adds
  const char *ext_member;  // "tvdbId": the item's external id member
  const char *ext_label;   // "TVDB": the external id in texts
  const char *ext_option;  // "tvdb": the external id as a tool option
  const char *add_log_id;  // the external id as the add step's log spells it
  // POST that hands one row of the service's own search back to it; nullptr
  // when the service has no grab.
  const char *grab_path;
  // The header that carries the API key through a transport with headers;
  // nullptr: the key stays in the query, the only place the API reads it.
  const char *key_header;
};

inline constexpr vund_service k_vund_services[VUND_SVC_COUNT] = {
    {VUND_SVC_JACKETT, "Jackett", "jackett", "JACKETT", "JackettV2", 9117,
     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr},
    {VUND_SVC_SONARR, "Sonarr", "sonarr", "SONARR", "SonarrV3", 8989, "series",
     "Series", "/api/v3/series", "tvdbId", "TVDB", "tvdb", "tvdbId",
     "/api/v3/release", "X-Api-Key"},
    {VUND_SVC_RADARR, "Radarr", "radarr", "RADARR", "RadarrV3", 7878, "movie",
     "Movie", "/api/v3/movie", "tmdbId", "TMDb", "tmdb", "tmdbid",
     "/api/v3/release", "X-Api-Key"},
    {VUND_SVC_PROWLARR, "Prowlarr", "prowlarr", "PROWLARR", "ProwlarrV1", 9696,
     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     "/api/v1/search", "X-Api-Key"},
};

// True when every row of a table indexed by VUND_SVC_* names its own index
// in its svc member: a row left out (zero-filled) or out of order fails.
template <typename Row, int N>
constexpr bool vund_rows_in_order(const Row (&rows)[N]) {
  if (N != VUND_SVC_COUNT) return false;
  for (int i = 0; i < N; i++)
    if (rows[i].svc != i) return false;
  return true;
}
static_assert(vund_rows_in_order(k_vund_services),
              "descriptors in index order");

// The descriptor of a valid index; nullptr for any other.
constexpr const vund_service *vund_service_of(int svc) {
  return static_cast<unsigned>(svc) < VUND_SVC_COUNT ? &k_vund_services[svc]
                                                     : nullptr;
}

// The descriptor of a service with a library (Sonarr, Radarr); nullptr for
// any other index, which no request may then go out for.
constexpr const vund_service *vund_arr_service_of(int svc) {
  const vund_service *d = vund_service_of(svc);
  return d && d->library ? d : nullptr;
}
