// registry.cpp - the services' rows by index: a new service is its own file
// and one line here.
#include "services/services.h"

// Each defined in its service's file.
extern const vund_svc_row k_vund_jackett;
extern const vund_svc_row k_vund_sonarr;
extern const vund_svc_row k_vund_radarr;
extern const vund_svc_row k_vund_prowlarr;

namespace {

// The index is repeated beside the pointer because the rows are defined in other source files:
// their addresses are constants here, but their svc members cannot be read at compile time.
struct registered {
  int svc;  // VUND_SVC_*
  const vund_svc_row *row;
};

// The position is the index that vund_row_of uses, so a new line goes where its VUND_SVC_* value
// puts it.
constexpr registered k_rows[] = {
    {VUND_SVC_JACKETT, &k_vund_jackett},
    {VUND_SVC_SONARR, &k_vund_sonarr},
    {VUND_SVC_RADARR, &k_vund_radarr},
    {VUND_SVC_PROWLARR, &k_vund_prowlarr},
};
static_assert(vund_rows_in_order(k_rows), "one row per service, in order");

}  // namespace

const vund_svc_row *vund_row_of(int svc) {
  // The cast lets one comparison reject both ends: -1 turns into a huge unsigned value and gives
  // null.
  return static_cast<unsigned>(svc) < VUND_SVC_COUNT ? k_rows[svc].row
                                                     : nullptr;
}

// An entry added to vund_svc_row needs its line in this table too, or its capability is not
// reported. Radarr's row, with search and season_search null, gets 14 of the 16 entries.
unsigned vund_caps_of(const vund_svc_row &s) {
  const struct {
    bool has;
    unsigned cap;
  } entries[] = {
      {s.test != nullptr, VUND_CAP_TEST},
      {s.search != nullptr, VUND_CAP_SEARCH},
      {s.lookup != nullptr, VUND_CAP_LOOKUP},
      {s.library != nullptr, VUND_CAP_LIBRARY},
      {s.releases != nullptr, VUND_CAP_RELEASES},
      {s.add != nullptr, VUND_CAP_ADD},
      {s.grab != nullptr, VUND_CAP_GRAB},
      {s.queue != nullptr, VUND_CAP_QUEUE},
      {s.command != nullptr, VUND_CAP_COMMANDS},
      {s.calendar != nullptr, VUND_CAP_CALENDAR},
      {s.history != nullptr, VUND_CAP_HISTORY},
      {s.wanted != nullptr, VUND_CAP_WANTED},
      {s.health != nullptr, VUND_CAP_HEALTH},
      {s.disk_space != nullptr, VUND_CAP_DISK_SPACE},
      {s.queue_remove != nullptr, VUND_CAP_QUEUE_REMOVE},
      {s.season_search != nullptr, VUND_CAP_SEASON_SEARCH},
  };
  unsigned caps = 0;
  for (const auto &e : entries)
    if (e.has) caps |= e.cap;
  return caps;
}
