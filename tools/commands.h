// commands.h - the tool's commands, each taking the run and giving the exit
// status, and the steps several of them (and the demo) share.
#pragma once

#include <string>

#include "grab.h"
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
