// cmd_library.cpp - the commands on a library (Sonarr, Radarr): lookup,
// find, release search, add, search-or-add, and the grab of a release.
#include <limits.h>
#include <stdio.h>

#include "commands.h"
#include "exit_codes.h"
#include "number.h"
#include "output.h"
#include "report.h"

namespace {

// "Sonarr releases".
std::string releases_title(int svc) {
  return std::string(service_name(svc)) + " releases";
}

// The item and, where the service has them, season and episode of a release
// search. -1 when fine, else the exit code.
int release_args(run &r, int svc, int *id, int *season, int *episode) {
  // The terms of the service decide which options apply: t.item names the id option, and
  // t.episodic says whether season and episode are read at all.
  const service_terms &t = service_terms_of(svc);
  int e = int_opt(r.o, t.item, true, 1, INT_MAX, id);
  // This also returns the -1 of a good id for a service without episodes, leaving season and
  // episode at the caller's 0.
  if (e >= 0 || !t.episodic) return e;
  // The season must be given and may be 0. The episode is optional and keeps the caller's 0 when
  // left out.
  if ((e = int_opt(r.o, "season", true, 0, INT_MAX, season)) >= 0) return e;
  return int_opt(r.o, "episode", false, 0, INT_MAX, episode);
}

}  // namespace

int cmd_lookup(run &r) {
  int svc = 0, e = svc_arg(r.o, 1, VUND_CAP_LOOKUP, &svc);
  if (e >= 0) return e;
  // A title counts only for an episodic service. For the others it neither satisfies the check
  // below nor reaches the library, which gets a null title instead.
  const bool by_title = service_terms_of(svc).episodic;
  if (!has_opt(r.o, "imdb") && !(by_title && has_opt(r.o, "title")))
    return usage_error("lookup " + service_word(svc) + " needs --imdb ID" +
                       (by_title ? " (and/or --title T)" : ""));
  // The strings are named locals so that the pointers made from them stay valid during the lookup.
  std::string imdb = opt(r.o, "imdb"), title = opt(r.o, "title");
  int rc = vund_lookup(svc, or_null(imdb), by_title ? or_null(title) : nullptr);
  report(r, rc);
  if (!r.json) print_lookup(stdout, r.width);
  print_json(r);
  return exit_for(rc);
}

int cmd_find(run &r) {
  int svc = 0, e = svc_arg(r.o, 1, VUND_CAP_LIBRARY, &svc);
  if (e >= 0) return e;
  const service_terms &sd = service_terms_of(svc);
  int id = 0;
  e = int_opt(r.o, sd.ext_option, true, 1, INT_MAX, &id);
  if (e >= 0) return e;
  // The result has three meanings: above 0 it is the library id, 0 means not in the library, and
  // below 0 it is an error code.
  int rc = vund_library_find(svc, id);
  // A library id must not be reported as an error code, so a positive result is reported as
  // VUND_OK.
  report(r, rc > 0 ? VUND_OK : rc);
  if (!r.json) {
    if (rc > 0)
      printf("%s with %s id %d: library id %d\n", sd.item, sd.ext_label, id,
             rc);
    else if (rc == 0)
      printf("%s with %s id %d: not in the library\n", sd.item, sd.ext_label,
             id);
  }
  print_json(r);
  // Not being in the library is a valid answer, so 0 also exits with EXIT_OK. Scripts must read
  // the output to tell the two apart.
  return rc >= 0 ? EXIT_OK : exit_for(rc);
}

int cmd_releases(run &r) {
  int svc = 0, e = svc_arg(r.o, 1, VUND_CAP_RELEASES, &svc);
  if (e >= 0) return e;
  int id = 0, season = 0, episode = 0;
  if ((e = release_args(r, svc, &id, &season, &episode)) >= 0) return e;
  int rc = vund_releases(svc, id, season, episode);
  report(r, rc);
  show_releases(r, releases_title(svc).c_str());
  print_json(r);
  return exit_for(rc);
}

int cmd_add(run &r) {
  int svc = 0, e = svc_arg(r.o, 1, VUND_CAP_ADD, &svc);
  if (e >= 0) return e;
  const service_terms &sd = service_terms_of(svc);
  int id = 0;
  if ((e = int_opt(r.o, sd.ext_option, true, 1, INT_MAX, &id)) >= 0) return e;
  // The call handed to need_arm uses "/" and 1 because root and profile are not settled yet. The
  // add with the real values comes further down.
  if ((e = need_arm(r, [&] { return vund_add(svc, id, "/", 1); })) >= 0)
    return e;
  std::string root = opt(r.o, "root"), profile = opt(r.o, "profile");
  int qp = 0;
  // A profile that is a whole number from 1 up is used as the id directly: "4" gives qp 4. Any
  // other text is kept as a name for vund_quality_profile_pick.
  bool qp_given = to_int(profile, 1, INT_MAX, &qp);
  // The connection test runs only when a value is still open; with --root and a numeric --profile
  // the add goes out without it.
  if (root.empty() || !qp_given) {
    // Root folder or profile from the service, as its connection test sees it.
    int rc = vund_test(svc);
    report(r, rc);
    if (!r.json) print_profiles(stdout);
    if (root.empty()) root = vund_rootfolder();
    // Null stands for no --profile at all, while a name that was given is passed on to be matched.
    if (!qp_given)
      qp = vund_quality_profile_pick(profile.empty() ? nullptr
                                                     : profile.c_str());
    // The test's own result does not stop the add; a missing root or profile does. If both are
    // missing, the message names the root folder.
    if (root.empty() || qp <= 0) {
      fprintf(stderr, "kestrune-indexer: no %s; give --root and --profile\n",
              root.empty() ? "root folder" : "quality profile");
      // The connection test's document, with the outcome of the add.
      int out = rc < 0 ? rc : VUND_ERR_EMPTY;
      // A failed test keeps its own error code. After a test that passed, the outcome is
      // VUND_ERR_EMPTY, so the document does not report success for an add that was never sent.
      print_json(r, out);
      return exit_for(out);
    }
  }
  // Writes are armed for this single call and disarmed straight after it. Keep any return out of
  // the lines between, or the library stays armed.
  vund_arm_library_writes(1);
  int rc = vund_add(svc, id, root.c_str(), qp);
  vund_arm_library_writes(0);
  report(r, rc > 0 ? VUND_OK : rc);  // a positive result is the library id
  if (!r.json && rc > 0)
    printf("added %s (root %s, quality profile %d): library id %d\n", sd.item,
           screen(root).c_str(), qp, rc);
  print_json(r);
  return rc > 0 ? EXIT_OK : exit_for(rc);
}

int do_search_or_add(run &r, int svc, const std::string &imdb,
                     const std::string &title, int season, int episode,
                     const std::string &profile) {
  // This function arms the library itself and asks nothing, so the caller must have passed
  // need_arm first, as cmd_search_or_add does.
  vund_arm_library_writes(1);
  int rc = vund_search_or_add(svc, imdb.c_str(), or_null(title), season,
                              episode, or_null(profile));
  vund_arm_library_writes(0);
  report(r, rc);
  show_releases(r, releases_title(svc).c_str());
  print_json(r);
  return rc;
}

int cmd_search_or_add(run &r) {
  int svc = 0, e = svc_arg(r.o, 1, VUND_CAP_ADD, &svc);
  if (e >= 0) return e;
  if (!has_opt(r.o, "imdb"))
    return usage_error("search-or-add needs --imdb ID");
  int season = 0, episode = 0;
  // Other services skip both options and send season 0 and episode 0.
  if (service_terms_of(svc).episodic) {
    if ((e = int_opt(r.o, "season", true, 0, INT_MAX, &season)) >= 0) return e;
    if ((e = int_opt(r.o, "episode", false, 0, INT_MAX, &episode)) >= 0)
      return e;
  }
  const std::string imdb = opt(r.o, "imdb"), title = opt(r.o, "title");
  if ((e = need_arm(r, [&] {
         return vund_search_or_add(svc, imdb.c_str(), or_null(title), season,
                                   episode, nullptr);
       })) >= 0)
    return e;
  return exit_for(do_search_or_add(r, svc, imdb, title, season, episode,
                                   opt(r.o, "profile")));
}

grab_output grab_out(run &r) {
  grab_output o;
  o.json = r.json;
  o.width = r.width;
  // The callback holds r by reference, so the returned object must not outlive the run it was made
  // from.
  o.report = [&r](int rc) { report(r, rc); };
  return o;
}

// Release search, the row chosen by guid or number, and its grab.
int cmd_grab(run &r) {
  int svc = 0, e = svc_arg(r.o, 1, VUND_CAP_GRAB, &svc);
  if (e >= 0) return e;
  // The arguments fill one of two records: a for a release search by item id, s for a service's
  // own search. The choice of row goes into a in both cases.
  grab_args a;
  // A service without a release search (Prowlarr) grabs from its own
  // search, with the search's options.
  const bool by_search = !service_can(svc, VUND_CAP_RELEASES);
  search_args s;
  s.svc = svc;
  if (by_search) {
    if (has_opt(r.o, "kind") && !service_terms_of(svc).search_kinds)
      return usage_error("grab " + service_word(svc) + " takes no --kind");
    if ((e = kind_opt(r, &s.kind)) >= 0) return e;
    s.imdb = opt(r.o, "imdb");
    s.title = opt(r.o, "title");
    s.query = opt(r.o, "query");
    // The texts themselves are tested, not just whether the options were given, so an empty
    // --title alone is not enough to search with.
    if (s.imdb.empty() && s.title.empty() && s.query.empty())
      return usage_error("grab " + service_word(svc) +
                         " needs --imdb ID, --title T or --query TEXT");
  } else if ((e = release_args(r, svc, &a.id, &a.season, &a.episode)) >= 0) {
    return e;
  }
  // Equal answers mean that both options were given or neither was; either way the row would not
  // be clear.
  if (has_opt(r.o, "guid") == has_opt(r.o, "pick"))
    return usage_error("grab needs one of --guid G and --pick N");
  a.guid = opt(r.o, "guid");
  // An empty guid would look the same in a.guid as no --guid at all, so it is refused before the
  // row is chosen.
  if (has_opt(r.o, "guid") && a.guid.empty())
    return usage_error("--guid: expected a guid");
  if ((e = int_opt(r.o, "pick", false, 1, INT_MAX, &a.pick)) >= 0) return e;
  // The arm check comes before the search, so a refused grab sends no search first.
  if ((e = need_arm(
           r, [&] { return vund_grab(svc, 0); },
           "makes the service fetch a release")) >= 0)
    return e;
  int rc;
  if (by_search) {
    // search_once prints no JSON document. The single one is printed at the end, with the outcome
    // of the grab.
    rc = search_once(r, s);
  } else {
    rc = vund_releases(svc, a.id, a.season, a.episode);
    report(r, rc);
    show_releases(r, releases_title(svc).c_str());
  }
  // A row is chosen only from a search that succeeded; otherwise the search's own code is the
  // outcome.
  if (rc == VUND_OK) {
    const int row = grab_choose(a);
    rc = row < 0 ? VUND_ERR_NOT_FOUND : grab_row(svc, row, grab_out(r));
  }
  print_json(r, rc);  // ERR_NOT_FOUND when no row matched
  return exit_for(rc);
}
