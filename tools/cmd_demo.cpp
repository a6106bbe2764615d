// cmd_demo.cpp - the scripted run on the sample answers in examples/.
#include "commands.h"
#include "exit_codes.h"
#include "output.h"
#include "report.h"
#include "transport.h"

// The demo's items match the sample answers in examples/.
int cmd_demo(run &r) {
  if (r.o.pos.size() > 1) return usage_error("demo takes no arguments");
  int worst = EXIT_OK;
  auto note = [&](int rc) {
    int x = exit_for(rc);
    if (worst == EXIT_OK) worst = x;
  };
  auto head = [&](const char *t) {
    if (!r.json) printf("%s== %s ==\n", t[0] == '1' ? "" : "\n", t);
  };
  search_args jackett;
  jackett.svc = VUND_SVC_JACKETT;
  jackett.imdb = "tt8765432";
  jackett.title = "The Lantern Keeper";
  head("1/8 Jackett search: IMDb tt8765432, title \"The Lantern Keeper\"");
  note(do_search(r, jackett));
  search_args prowlarr = jackett;
  prowlarr.svc = VUND_SVC_PROWLARR;
  prowlarr.kind = VUND_KIND_MOVIE;
  head("2/8 Prowlarr search: movie tt8765432, title \"The Lantern Keeper\"");
  note(do_search(r, prowlarr));
  head("3/8 Sonarr search-or-add: tt7654321 \"Harbor Lights\" S01E03");
  note(do_search_or_add(r, VUND_SVC_SONARR, "tt7654321", "Harbor Lights", 1, 3,
                        "HD-1080p"));
  head("4/8 Radarr search-or-add: tt8765432, profile HD-1080p");
  note(do_search_or_add(r, VUND_SVC_RADARR, "tt8765432", "", 0, 0, "HD-1080p"));
  head("5/8 Radarr grab: release #1 of that search");
  note(grab_row(VUND_SVC_RADARR, 0, grab_out(r)));
  head("6/8 Radarr queue: the grabbed release downloading");
  note(do_queue(r, VUND_SVC_RADARR, 1, 20));
  // The week after those releases, 2019-10-21 to 2019-10-28 UTC: the routes
  // answer that range only; the table shows it in local time.
  head("7/8 Sonarr calendar: the week from 2019-10-21");
  note(do_calendar(r, VUND_SVC_SONARR, 1571616000LL, 1572220800LL));
  head("8/8 Sonarr health: its checks");
  note(do_health(r, VUND_SVC_SONARR));
  if (!r.json)
    printf("\n(scripted: sample answers from %s; nothing left this machine)\n",
           has_opt(r.o, "routes")
               ? diag(opt(r.o, "routes")).c_str()
               : diag(examples_dir(r) + "/routes.txt").c_str());
  return worst;
}
