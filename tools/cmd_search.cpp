// cmd_search.cpp - searches through Jackett or Prowlarr, and connection
// tests.
#include "commands.h"
#include "exit_codes.h"
#include "mask.h"
#include "output.h"
#include "report.h"

namespace {

const char *stage_name(int st) {
  // Any stage outside 1 to 3, including 0, is shown as "none".
  switch (st) {
    case 1:
      return "IMDb id";
    case 2:
      return "title";
    case 3:
      return "query";
    default:
      return "none";
  }
}

// --via, --kind, --imdb, --title and --query; -1 when fine, else the exit
// code of a usage error.
int search_opts(const run &r, search_args *a) {
  // The default applies unless --via names another service.
  a->svc = default_search_service();
  if (has_opt(r.o, "via")) {
    const std::string via = opt(r.o, "via");
    a->svc = service_of_word(via);
    // The sign is tested first, so that an unknown word's negative result is never passed to
    // service_can.
    if (a->svc < 0 || !service_can(a->svc, VUND_CAP_SEARCH))
      return usage_error("--via: expected " +
                         service_words(VUND_CAP_SEARCH, ", ", " or ") +
                         ", not '" + via + "'");
  }
  // This check needs the final service, so it comes after --via has been read.
  if (has_opt(r.o, "kind") && !service_terms_of(a->svc).search_kinds) {
    // The hint is built from the service table: the first match adds "--via " and its word, later
    // ones " or " and theirs. A new service with search kinds thus appears without a change here.
    std::string kinds;
    for (int s = 0; s < service_count(); s++)
      if (service_can(s, VUND_CAP_SEARCH) && service_terms_of(s).search_kinds)
        kinds += (kinds.empty() ? "--via " : " or ") + service_word(s);
    return usage_error("--kind is for " + kinds);
  }
  int e = kind_opt(r, &a->kind);
  if (e >= 0) return e;
  a->imdb = opt(r.o, "imdb");
  a->title = opt(r.o, "title");
  a->query = opt(r.o, "query");
  return -1;
}

}  // namespace

int search_once(run &r, const search_args &a) {
  // Options that were left out are empty strings here and go to the library through or_null.
  const int rc = vund_search(a.svc, a.kind, or_null(a.imdb), or_null(a.title),
                             or_null(a.query));
  report(r, rc);
  if (!r.json) {
    // The stage is read after the search and tells which of the id, title or query steps it names,
    // for example "(stage 2: title)".
    show_releases(r, (std::string(service_name(a.svc)) + " search (stage " +
                      std::to_string(vund_search_stage()) + ": " +
                      stage_name(vund_search_stage()) + ")")
                         .c_str());
    if (vund_indexer_count() > 0) print_indexers(stdout, r.width);
  }
  return rc;
}

// The JSON document is added here and not in search_once, because cmd_grab also calls that one and
// prints its own document after the grab.
int do_search(run &r, const search_args &a) {
  int rc = search_once(r, a);
  print_json(r);
  return rc;
}

int kind_opt(const run &r, int *kind) {
  // Without --kind, *kind is left alone and keeps the value the caller's record started with.
  if (!has_opt(r.o, "kind")) return -1;
  static const char *const k_kinds[] = {"any", "series", "movie"};
  // The index in the table is passed on as the library's value, so "movie" at index 2 must equal
  // VUND_KIND_MOVIE. The build stops if the two ever drift apart.
  static_assert(
      VUND_KIND_ANY == 0 && VUND_KIND_SERIES == 1 && VUND_KIND_MOVIE == 2,
      "kinds in index order");
  const std::string k = opt(r.o, "kind");
  for (int i = 0; i < 3; i++)
    if (k == k_kinds[i]) {
      *kind = i;
      return -1;
    }
  return usage_error("--kind: expected any, series or movie, not '" + k + "'");
}

int cmd_search(run &r) {
  if (r.o.pos.size() > 1) return usage_error("search takes options only");
  search_args a;
  int e = search_opts(r, &a);
  if (e >= 0) return e;
  // A service with search kinds can search on a title alone. For the others a title may go along,
  // but an id or a query must be there.
  if (service_terms_of(a.svc).search_kinds) {
    if (!has_opt(r.o, "imdb") && !has_opt(r.o, "title") &&
        !has_opt(r.o, "query"))
      return usage_error("search --via " + service_word(a.svc) +
                         " needs --imdb ID, --title T or --query TEXT");
  } else if (!has_opt(r.o, "imdb") && !has_opt(r.o, "query")) {
    return usage_error("search needs --imdb ID or --query TEXT");
  }
  return exit_for(do_search(r, a));
}

int cmd_test(run &r) {
  int svc = 0, e = svc_arg(r.o, 1, VUND_CAP_TEST, &svc);
  if (e >= 0) return e;
  // The result is kept but does not end the command: whatever the test gathered is printed first,
  // and rc only sets the exit status.
  int rc = vund_test(svc);
  report(r, rc);
  // What the service said it is (X-Application-Version); Jackett sends none.
  const std::string version = vund_service_version(svc);
  if (!r.json) {
    if (service_can(svc, VUND_CAP_SEARCH))  // its test lists the indexers
      print_indexers(stdout, r.width);
    else
      print_profiles(stdout);
    // The version text comes from the service, so it passes through screen before it reaches the
    // terminal.
    if (!version.empty()) printf("version: %s\n", screen(version).c_str());
  } else if (!version.empty()) {
    // The document holds no test log: the version is added to it.
    mask_write_json(stdout, json_with_member(vund_result_json(), "version",
                                             json_text(version)));
    fputc('\n', stdout);
  } else {
    // With no version to add, the plain result document is enough; one JSON document is printed in
    // either case.
    print_json(r);
  }
  return exit_for(rc);
}
