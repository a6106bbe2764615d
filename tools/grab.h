// grab.h - the grab command of the command-line host: a Sonarr or Radarr
// release search or a Prowlarr search, one row chosen by guid or by its
// number in the table, and that row handed back to the service, which
// fetches it.
#pragma once

#include <functional>
#include <string>

#include "kestrune-quorvane-indexer-client.h"

struct grab_args {
  int svc = VUND_SVC_SONARR;  // or VUND_SVC_RADARR, VUND_SVC_PROWLARR
  int series = 0, season = 0, episode = 0;  // Sonarr; episode 0: the season
  int movie = 0;                            // Radarr
  int kind = VUND_KIND_ANY;                 // Prowlarr: its search
  std::string imdb, title, query;
  std::string guid;  // the row with this guid, or else
  int pick = 0;      // the row with this number in the table (1 = first)
};

// How the host prints: report(rc) shows the steps, warnings and error of
// the last library call.
struct grab_output {
  bool json = false;
  int width = 0;
  std::function<void(int)> report;
};

// Release search, choice of the row, grab. Returns the library result code
// of the step that ended it (VUND_ERR_NOT_FOUND when no row matches).
int run_grab(const grab_args &a, const grab_output &o);

// The library's grab of row (0-based) through svc, armed or not as it is.
int service_grab(int svc, int row);

// Grabs row (0-based) of the current result set through svc, with library
// writes armed for that call only, and prints what was grabbed.
int grab_row(int svc, int row, const grab_output &o);
