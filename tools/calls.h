// calls.h - the library calls of each service, one row per service in one
// shape for all of them, indexed like the library's service descriptors.
#pragma once

#include "frame/descriptor.h"

struct svc_calls {
  int svc;  // VUND_SVC_*
  int (*configure)(const char *host, int port, int https, const char *key);
  int (*test)();
  // nullptr below: the service has no such call.
  int (*lookup)(const char *imdb, const char *title);
  bool lookup_by_title;  // the title alone can find candidates
  int (*find)(int id);
  int (*add)(int id, const char *root, int qp);
  int (*search_or_add)(const char *imdb, const char *title, int season,
                       int episode, const char *profile);
  // The release search of one item (with season and episode where
  // release_seasons), and the grab of one of its rows.
  int (*releases)(int id, int season, int episode);
  const char *release_item;  // option naming the item: "series", "movie"
  bool release_seasons;      // --season and --episode apply
  int (*grab)(int row);
  // The download queue, search now (ids named by search_option) and the
  // state of a command.
  int (*queue)(int page, int page_size);
  int (*search_now)(const int *ids, int n);
  const char *search_option;  // "episode-id", "movie"
  const char *search_item;    // "episode", "movie"
  const char *search_items;   // "episodes", "movies"
  int (*command_status)(int id);
  // The library's item and its external id (Sonarr and Radarr).
  const char *item;        // "series": in the find's and add's texts
  const char *ext_label;   // "TVDB": the external id in texts
  const char *ext_option;  // "tvdb": the external id as an option
};

extern const svc_calls k_calls[VUND_SVC_COUNT];
