// commands.h - the tool's commands, each taking the run and giving the exit
// status, and the steps several of them (and the demo) share.
#pragma once

#include <stdio.h>

#include <string>

#include "exit_codes.h"
#include "grab.h"
#include "output.h"
#include "run.h"

int cmd_demo(run &r);
int cmd_test(run &r);
int cmd_search(run &r);
int cmd_lookup(run &r);
int cmd_find(run &r);
int cmd_releases(run &r);
int cmd_add(run &r);
int cmd_search_or_add(run &r);
int cmd_grab(run &r);
int cmd_queue(run &r);
int cmd_search_now(run &r);
int cmd_parse(run &r);
int cmd_validate(run &r);
int cmd_calendar(run &r);
int cmd_history(run &r);
int cmd_wanted(run &r);
int cmd_health(run &r);
int cmd_disk(run &r);

// What a search looks for and through which service.
struct search_args {
  int svc = 0;               // a service with VUND_CAP_SEARCH
  int kind = VUND_KIND_ANY;  // where the search takes kinds
  std::string imdb, title, query;
};

// The search of a; its steps and rows printed. Returns the library's code.
int search_once(run &r, const search_args &a);
// The same, then the result document with --json.
int do_search(run &r, const search_args &a);
// --kind of a Prowlarr search; -1 when fine, else the exit code of a usage
// error.
int kind_opt(const run &r, int *kind);

// Search-or-add with writes armed for that call; steps, releases, document.
int do_search_or_add(run &r, int svc, const std::string &imdb,
                     const std::string &title, int season, int episode,
                     const std::string &profile);
// How the grab prints in this run.
grab_output grab_out(run &r);

// One page of the download queue, printed as a table or its document.
int do_queue(run &r, int svc, int page, int page_size);

// The calendar from start to end, and the health checks, printed as tables
// or their document.
int do_calendar(run &r, int svc, long long start, long long end);
int do_health(run &r, int svc);

// Without --arm the command stops before any request. With --json the
// library itself refuses the unarmed write (it sends nothing) and its
// document, rc ERR_NOT_ARMED, is printed like every other outcome.
template <class F>
int need_arm(run &r, F unarmed_call,
             const char *what = "writes to the library") {
  if (has(r.o, "arm")) return -1;
  fprintf(stderr, "kestrune-indexer: %s %s; refusing without --arm\n",
          r.o.pos[0].c_str(), what);
  if (r.json) {
    vund_arm_library_writes(0);
    unarmed_call();
    print_json(r);
  }
  return exit_for(VUND_ERR_NOT_ARMED);
}
