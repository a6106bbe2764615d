// services.h - the services as the library lists them (vund_service_count,
// vund_service_name, vund_service_caps), the words the tool derives from
// them, and the little the library does not publish: how the command line
// names a service's items and ids.
#pragma once

#include <string>

// Services of the library the tool runs with, at least VUND_SVC_COUNT of
// the header it was built with.
int service_count();
// "Sonarr".
const char *service_name(int svc);
// "sonarr": the service's name in lower case; command words and option
// prefixes (--sonarr-host).
const std::string &service_word(int svc);
// "SONARR": the provider handler's runtime type, and the key's variable
// (KESTRUNE_SONARR_KEY).
std::string service_runtime(int svc);
// True when the service has every VUND_CAP_* bit of caps.
bool service_can(int svc, unsigned caps);
// The words of the services that have caps, in index order, sep between
// them and last before the final one: "sonarr|radarr", "jackett, sonarr
// or radarr".
std::string service_words(unsigned caps, const char *sep, const char *last);
// Index of a service word; -1 for none.
int service_of_word(const std::string &w);

// How the command line names what a service holds: texts the library does
// not publish. Known services have their row; any other gets generic words,
// so a service added to the library works with its generic options: the
// defaults below.
struct service_terms {
  const char *item = "item";  // "series": in texts, and --series ID names one
  const char *ext_option = "id";       // "tvdb": the external id as an option
  const char *ext_label = "external";  // "TVDB": the external id in texts
  // Seasons and episodes: release searches, grabs and search-or-add take
  // --season and --episode; a lookup can go by title alone.
  bool episodic = false;
  const char *ids_option = "id";   // "episode-id": what search-now searches
  const char *id_item = "item";    // "episode"
  const char *id_items = "items";  // "episodes"
  // The search takes --kind (any, series, movie) and can go by a title
  // alone; without it the title only narrows a search by IMDb id, which
  // then needs --imdb or --query.
  bool search_kinds = false;
};
const service_terms &service_terms_of(int svc);
