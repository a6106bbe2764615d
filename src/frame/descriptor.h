// descriptor.h - who the services are, one identity each, indexed by
// VUND_SVC_*: names, runtime type, log prefix, default port and the header
// the frame sends the key in. What a
// service does is its row in the services layer (services/registry.cpp).
#pragma once

#include "kestrune-quorvane-indexer-client.h"

struct vund_service {
  int svc;                 // VUND_SVC_*
  const char *name;        // "Sonarr": fills the "%s" of messages
  const char *word;        // "sonarr": lower-case texts, command words
  const char *runtime;     // "SONARR": provider runtime type
  const char *log_prefix;  // "SonarrV3": test-log keys "<prefix>_<step>"
  int default_port;
  // The header that carries the API key through a transport with headers;
  // nullptr: the key stays in the query, the only place the API reads it.
  const char *key_header;
};

inline constexpr vund_service k_vund_services[VUND_SVC_COUNT] = {
    {.svc = VUND_SVC_JACKETT,
     .name = "Jackett",
     .word = "jackett",
     .runtime = "JACKETT",
     .log_prefix = "JackettV2",
     .default_port = 9117,
     .key_header = nullptr},
    {.svc = VUND_SVC_SONARR,
     .name = "Sonarr",
     .word = "sonarr",
     .runtime = "SONARR",
     .log_prefix = "SonarrV3",
     .default_port = 8989,
     .key_header = "X-Api-Key"},
    {.svc = VUND_SVC_RADARR,
     .name = "Radarr",
     .word = "radarr",
     .runtime = "RADARR",
     .log_prefix = "RadarrV3",
     .default_port = 7878,
     .key_header = "X-Api-Key"},
    {.svc = VUND_SVC_PROWLARR,
     .name = "Prowlarr",
     .word = "prowlarr",
     .runtime = "PROWLARR",
     .log_prefix = "ProwlarrV1",
     .default_port = 9696,
     .key_header = "X-Api-Key"},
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
