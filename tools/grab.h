// grab.h - the grab command's row choice and the grab itself: a row of the
// release search chosen by guid or by its number in the table, handed back
// to the service, which fetches it.
#pragma once

#include <functional>
#include <string>

#include "kestrune-quorvane-indexer-client.h"

struct grab_args {
  int id = 0;                   // the series or movie of the release search
  int season = 0, episode = 0;  // Sonarr; episode 0: the season
  std::string guid;             // the row with this guid, or else
  int pick = 0;  // the row with this number in the table (1 = first)
};

// How the host prints: report(rc) shows the steps, warnings and error of
// the last library call.
struct grab_output {
  bool json = false;
  int width = 0;
  std::function<void(int)> report;
};

// Index of the row of the current result set that a names, -1 (with the
// reason on stderr) when there is none.
int grab_choose(const grab_args &a);

// Grabs row (0-based) of the current result set through svc, with library
// writes armed for that call only, and prints what was grabbed.
int grab_row(int svc, int row, const grab_output &o);
