// kestrune-indexer - command-line host of the indexer client library. It
// supplies the transport the library lacks: libcurl against real services,
// or the library's scripted transport loaded with the sample answers in
// examples/ when no service is named.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "calls.h"
#include "curl_io.h"
#include "exit_codes.h"
#include "frame/descriptor.h"
#include "grab.h"
#include "kestrune-quorvane-indexer-client.h"
#include "mask.h"
#include "number.h"
#include "report.h"
#include "routes.h"

#ifndef KI_SOURCE_EXAMPLES
#define KI_SOURCE_EXAMPLES ""
#endif
#ifndef KI_INSTALLED_EXAMPLES
#define KI_INSTALLED_EXAMPLES ""
#endif

namespace {

// Command word of a service: "sonarr".
const char *word(int svc) { return k_vund_services[svc].word; }

// "Sonarr releases".
std::string releases_title(int svc) {
  return std::string(k_vund_services[svc].name) + " releases";
}

// NULL for an empty text: an option given as "" counts as not given.
const char *or_null(const std::string &s) {
  return s.empty() ? nullptr : s.c_str();
}

// Sets of service indexes, for svc_arg.
constexpr unsigned k_svc_bit(int svc) { return 1u << svc; }
constexpr unsigned k_svc_any = k_svc_bit(VUND_SVC_COUNT) - 1;
// The services with a library.
constexpr unsigned k_svc_library =
    k_svc_bit(VUND_SVC_SONARR) | k_svc_bit(VUND_SVC_RADARR);
// The services that search indexers: search --via, and their tests list them.
constexpr unsigned k_svc_indexers =
    k_svc_bit(VUND_SVC_JACKETT) | k_svc_bit(VUND_SVC_PROWLARR);

const char k_usage[] =
    "usage: kestrune-indexer [options] COMMAND [arguments]\n"
    "\n"
    "Commands:\n"
    "  demo                       scripted run on the sample answers: a "
    "Jackett\n"
    "                             and a Prowlarr search, a Sonarr and a "
    "Radarr\n"
    "                             search-or-add, a grab\n"
    "  test jackett|sonarr|radarr|prowlarr\n"
    "                             connection test (indexers; root folder and\n"
    "                             quality profiles)\n"
    "  search --imdb ID [--title T] [--query Q]\n"
    "  search --query Q           Jackett search: IMDb id, then title, then "
    "query\n"
    "  search --via prowlarr [--kind any|series|movie] [--imdb ID] [--title "
    "T]\n"
    "         [--query Q]         Prowlarr search, the same three steps (the "
    "IMDb\n"
    "                             id with --kind series or movie only)\n"
    "  lookup sonarr --imdb ID [--title T]\n"
    "  lookup radarr --imdb ID    series or movie lookup\n"
    "  find sonarr --tvdb ID\n"
    "  find radarr --tmdb ID      library id of an item (0: not in the "
    "library)\n"
    "  releases sonarr --series ID --season N [--episode N]\n"
    "  releases radarr --movie ID release search (episode 0: whole season)\n"
    "  add sonarr --tvdb ID [--root PATH] [--profile ID|NAME] --arm\n"
    "  add radarr --tmdb ID [--root PATH] [--profile ID|NAME] --arm\n"
    "                             add unmonitored; root and profile are "
    "fetched\n"
    "                             from the service when not given\n"
    "  search-or-add sonarr --imdb ID [--title T] --season N [--episode N]\n"
    "                [--profile ID|NAME] --arm\n"
    "  search-or-add radarr --imdb ID [--profile ID|NAME] --arm\n"
    "                             lookup, add when missing, release search\n"
    "  grab sonarr --series ID --season N [--episode N] (--guid G|--pick N) "
    "--arm\n"
    "  grab radarr --movie ID (--guid G|--pick N) --arm\n"
    "  grab prowlarr [--kind K] [--imdb ID] [--title T] [--query Q]\n"
    "                (--guid G|--pick N) --arm\n"
    "                             release search, then the service fetches "
    "the\n"
    "                             row with that guid or number (1 = first)\n"
    "  queue sonarr|radarr [--page N] [--page-size N]\n"
    "                             the download queue with progress (default\n"
    "                             page 1, 20 entries)\n"
    "  search-now sonarr --episode-id ID... --arm [--wait]\n"
    "  search-now radarr --movie ID... --arm [--wait]\n"
    "                             the service searches the items now and "
    "grabs\n"
    "                             what it finds; --wait follows the "
    "command's\n"
    "                             state until it ends, checking every --poll "
    "MS\n"
    "                             (default 1000), for at most --deadline MS "
    "from\n"
    "                             the start, or " KI_STR(
        KI_WAIT_LIMIT_HOURS) " hours without it\n"
    "  parse jackett|releases|torznab FILE\n"
    "                             offline parse of a stored answer (- = "
    "stdin)\n"
    "  validate jackett|sonarr|radarr|prowlarr FILE\n"
    "                             provider validation of a settings JSON file\n"
    "                             over HTTP (--scripted: from the routes "
    "file)\n"
    "\n"
    "Services (any --SVC-host selects the HTTP transport; with none, every\n"
    "command runs on the scripted sample answers of the routes file):\n"
    "  --SVC-host HOST            SVC is jackett, sonarr, radarr or prowlarr\n"
    "  --SVC-port N               default 9117, 8989, 7878, 9696\n"
    "  --SVC-https                use HTTPS\n"
    "  --SVC-key-env NAME         read the API key from variable NAME\n"
    "  --SVC-key KEY              the API key itself (visible in shell "
    "history\n"
    "                             and process lists; prefer --SVC-key-env)\n"
    "                             without either, KESTRUNE_SVC_KEY is read\n"
    "                             (KESTRUNE_JACKETT_KEY, ...)\n"
    "Transport and output:\n"
    "  --timeout MS               request time-out (default 100000)\n"
    "  --max-answer SIZE          largest answer taken, counted after\n"
    "                             decompression; SIZE in bytes or with K, M,\n"
    "                             G (KiB, MiB, GiB); default 512M\n"
    "  --cacert FILE              CA bundle for HTTPS (TLS 1.2 or later)\n"
    "  --deadline MS              time budget of all the requests of one "
    "library\n"
    "                             call together (default 0: none); of the "
    "whole\n"
    "                             wait with search-now --wait\n"
    "  --verbose, -v              each request (API key masked) on stderr\n"
    "  --quiet, -q                no live status line on stderr while a "
    "request\n"
    "                             is in flight (none is shown with --json "
    "or\n"
    "                             when stderr is not a terminal)\n"
    "  --routes FILE              scripted answers (default: the sample\n"
    "                             routes.txt in the examples folder)\n"
    "  --examples DIR             folder of the sample answers\n"
    "  --json                     print the library's result JSON; steps go\n"
    "                             to stderr\n"
    "  --show-links               print links in tables and JSON whole, with\n"
    "                             the keys they carry, for a downloader; by\n"
    "                             default every API key and the values of\n"
    "                             apikey=, jackett_apikey= and passkey= in\n"
    "                             links print as ***. Diagnostics on stderr\n"
    "                             stay masked.\n"
    "  --arm                      allow writes (add, search-or-add, grab,\n"
    "                             search-now)\n"
    "  --help, --version\n"
    "\n";

// The whole of --help: the text above, then the exit statuses.
void print_usage(FILE *f) {
  fputs(k_usage, f);
  print_exit_codes(f);
}

// ---- Command line -----------------------------------------------------------

struct svc_opts {
  std::string host, port, key, key_env;
  bool https = false;
  bool host_set = false;
};

struct options {
  svc_opts svc[VUND_SVC_COUNT];
  std::map<std::string, std::string> val;  // --name VALUE options, the last
  std::map<std::string, std::vector<std::string>> all;  // and every one
  std::set<std::string> flags;                          // --name flags
  std::vector<std::string> pos;                         // command and its words
};

const std::set<std::string> k_flag_opts = {"json",       "verbose", "arm",
                                           "scripted",   "help",    "version",
                                           "show-links", "wait",    "quiet"};
const std::set<std::string> k_val_opts = {
    "imdb",       "title",      "query",   "tvdb",     "tmdb",
    "series",     "season",     "episode", "movie",    "root",
    "profile",    "timeout",    "cacert",  "routes",   "examples",
    "max-answer", "guid",       "pick",    "deadline", "page",
    "page-size",  "episode-id", "poll",    "via",      "kind"};

int usage_error(const std::string &msg) {
  fprintf(stderr, "kestrune-indexer: %s\n(see kestrune-indexer --help)\n",
          msg.c_str());
  return EXIT_USAGE;
}

// Parses argv into o; returns -1 when fine, else the exit code.
int parse_args(int argc, char **argv, options *o) {
  bool only_pos = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (only_pos || a.size() < 2 || a[0] != '-') {
      o->pos.push_back(a);
      continue;
    }
    if (a == "--") {
      only_pos = true;
      continue;
    }
    if (a == "-v") a = "--verbose";
    if (a == "-q") a = "--quiet";
    if (a == "-h") a = "--help";
    if (a.compare(0, 2, "--") != 0) return usage_error("unknown option " + a);
    std::string name = a.substr(2), value;
    bool has_value = false;
    size_t eq = name.find('=');
    if (eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }
    // Per-service options: --jackett-host and friends.
    int svc = -1;
    std::string what;
    for (int s = 0; s < VUND_SVC_COUNT; s++) {
      std::string p = std::string(word(s)) + "-";
      if (name.compare(0, p.size(), p) == 0) {
        svc = s;
        what = name.substr(p.size());
      }
    }
    bool is_flag = svc >= 0 ? what == "https" : k_flag_opts.count(name) > 0;
    bool is_val = svc >= 0 ? (what == "host" || what == "port" ||
                              what == "key" || what == "key-env")
                           : k_val_opts.count(name) > 0;
    if (!is_flag && !is_val) return usage_error("unknown option --" + name);
    if (is_flag) {
      if (has_value) return usage_error("--" + name + " takes no value");
      if (svc >= 0)
        o->svc[svc].https = true;
      else
        o->flags.insert(name);
      continue;
    }
    if (!has_value) {
      if (i + 1 >= argc) return usage_error("--" + name + " needs a value");
      value = argv[++i];
    }
    if (svc >= 0) {
      svc_opts &so = o->svc[svc];
      if (what == "host") {
        so.host = value;
        so.host_set = true;
      } else if (what == "port") {
        so.port = value;
      } else if (what == "key") {
        so.key = value;
      } else {
        so.key_env = value;
      }
    } else {
      o->val[name] = value;
      o->all[name].push_back(value);
    }
  }
  return -1;
}

// ---- Run state --------------------------------------------------------------

struct run {
  options o;
  bool live = false;    // HTTP transport in use
  kestrune_io io = {};  // the HTTP transport when live
  bool io_open = false;
  bool json = false;
  FILE *steps = stdout;  // stderr with --json
  int width = 0;
};

bool has(const run &r, const char *flag) { return r.o.flags.count(flag) > 0; }

std::string opt(const run &r, const char *name) {
  auto it = r.o.val.find(name);
  return it == r.o.val.end() ? std::string() : it->second;
}

bool has_opt(const run &r, const char *name) { return r.o.val.count(name) > 0; }

// Integer option; -1 when fine, else the exit code of a usage error.
int int_opt(const run &r, const char *name, bool required, long lo, long hi,
            int *out) {
  if (!has_opt(r, name)) {
    if (required) return usage_error(std::string("--") + name + " is required");
    return -1;
  }
  if (!to_int(opt(r, name), lo, hi, out))
    return usage_error(std::string("--") + name + ": expected a number from " +
                       std::to_string(lo) + " to " + std::to_string(hi));
  return -1;
}

std::string exe_dir() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  buf[n] = '\0';
  std::string p = buf;
  size_t s = p.rfind('/');
  return s == std::string::npos ? std::string() : p.substr(0, s);
}

bool file_exists(const std::string &p) { return access(p.c_str(), R_OK) == 0; }

// The folder of the sample answers: --examples, next to an installed tool,
// then the source tree the tool was built from.
std::string examples_dir(const run &r) {
  if (has_opt(r, "examples")) return opt(r, "examples");
  std::string inst = exe_dir() + "/" + KI_INSTALLED_EXAMPLES;
  if (KI_INSTALLED_EXAMPLES[0] && file_exists(inst + "/routes.txt")) {
    char *real = realpath(inst.c_str(), nullptr);
    if (real) {
      inst = real;
      free(real);
    }
    return inst;
  }
  return KI_SOURCE_EXAMPLES;
}

// Prints the outcome of one library call: steps, warnings, error.
void report(run &r, int rc) {
  print_steps(r.steps);
  fflush(r.steps);  // steps, warnings and errors in the order they came
  print_warnings();
  if (rc == VUND_OK) return;
  const char *msg = vund_last_error();
  fprintf(stderr, "%s: %s\n", rc == VUND_PARTIAL ? "partial" : "error",
          diag(msg[0] ? std::string(vund_strerror(rc)) + ": " + msg
                      : std::string(vund_strerror(rc)))
              .c_str());
  if (rc == VUND_ERR_TRANSPORT && r.live) {
    std::string t = curl_io_last_error(&r.io);
    if (!t.empty()) fprintf(stderr, "transport: %s\n", diag(t).c_str());
  } else if (rc == VUND_ERR_TRANSPORT && !strstr(msg, "deadline")) {
    fprintf(stderr,
            "transport: no scripted answer for that request (the routes file "
            "answers the sample items only; --SVC-host reaches a real "
            "service)\n");
  }
}

// The result document, keys masked as the table's are.
void print_json(run &r) {
  if (!r.json) return;
  mask_write_json(stdout, vund_result_json());
  fputc('\n', stdout);
}

// The same when the tool itself decided the outcome after the library call
// (nothing to add, no such row): the document's "rc" is that outcome, the
// one the exit status reports.
void print_json(run &r, int outcome) {
  if (!r.json) return;
  if (outcome == vund_last_rc()) return print_json(r);
  mask_write_json(stdout, json_with_rc(vund_result_json(), outcome));
  fputc('\n', stdout);
}

// ---- Transport selection ----------------------------------------------------

// Resolves the API key of a service given on the command line.
bool key_of(const svc_opts &so, int svc, std::string *key, std::string *err) {
  if (!so.key.empty()) {
    *key = so.key;
    return true;
  }
  std::string env = so.key_env;
  if (env.empty()) {
    env = std::string("KESTRUNE_") + k_vund_services[svc].runtime + "_KEY";
    const char *v = getenv(env.c_str());
    if (v && *v) {
      *key = v;
      return true;
    }
    *err = std::string("no API key for ") + word(svc) + ": give --" +
           word(svc) + "-key-env NAME, --" + word(svc) + "-key KEY or set " +
           env;
    return false;
  }
  const char *v = getenv(env.c_str());
  if (!v || !*v) {
    *err = std::string("--") + word(svc) + "-key-env: variable " + env +
           " is not set or empty";
    return false;
  }
  *key = v;
  return true;
}

int open_http(run &r) {
  curl_io_opts co;
  co.verbose = has(r, "verbose");
  co.status_line = !r.json && !has(r, "quiet") && isatty(STDERR_FILENO);
  co.cacert = opt(r, "cacert");
  if (has_opt(r, "max-answer") &&
      !to_size(opt(r, "max-answer"), 1024, SIZE_MAX / 2, &co.max_answer))
    return usage_error(
        "--max-answer: expected a size of at least 1K (a number, or one "
        "with K, M or G)");
  std::string err;
  if (!curl_io_open(&r.io, co, &err)) {
    fprintf(stderr, "kestrune-indexer: %s\n", err.c_str());
    return EXIT_TOOL;
  }
  r.io_open = true;
  vund_set_io(&r.io);
  return -1;
}

// Selects the transport and configures the services. -1 when fine, else
// the exit code.
int setup(run &r, bool allow_live) {
  int timeout = 0;
  int e = int_opt(r, "timeout", false, 1, INT_MAX, &timeout);
  if (e >= 0) return e;
  if (timeout > 0) vund_set_timeout_ms(timeout);
  int deadline = 0;
  if ((e = int_opt(r, "deadline", false, 0, INT_MAX, &deadline)) >= 0) return e;
  vund_set_deadline_ms(deadline);
  for (int s = 0; s < VUND_SVC_COUNT; s++) {
    const svc_opts &so = r.o.svc[s];
    if (so.host_set) r.live = true;
    if (!so.host_set && (!so.port.empty() || so.https || !so.key.empty() ||
                         !so.key_env.empty()))
      return usage_error(std::string("--") + word(s) +
                         "-host is required with the other --" + word(s) +
                         "-* options");
  }
  if (r.live && !allow_live)
    return usage_error(
        "demo runs on the scripted sample answers only; drop the service "
        "options");
  if (!r.live) {
    std::string routes = has_opt(r, "routes") ? opt(r, "routes")
                                              : examples_dir(r) + "/routes.txt";
    scripted_set set;
    std::string err;
    if (!load_routes(routes, &set, &err)) {
      fprintf(stderr, "kestrune-indexer: %s\n", diag(err).c_str());
      return EXIT_TOOL;
    }
    for (const scripted_service &sv : set.services) mask_add_key(sv.key);
    if (!install_routes(set, &err)) {
      fprintf(stderr, "kestrune-indexer: %s\n", diag(err).c_str());
      return EXIT_TOOL;
    }
    return -1;
  }
  e = open_http(r);
  if (e >= 0) return e;
  for (int s = 0; s < VUND_SVC_COUNT; s++) {
    const svc_opts &so = r.o.svc[s];
    if (!so.host_set) continue;
    int port = 0;
    if (!so.port.empty() && !to_int(so.port, 1, 65535, &port))
      return usage_error(std::string("--") + word(s) +
                         "-port: expected a number from 1 to 65535");
    std::string key, err;
    if (!key_of(so, s, &key, &err)) return usage_error(err);
    mask_add_key(key);
    int rc = k_calls[s].configure(so.host.c_str(), port, so.https ? 1 : 0,
                                  key.c_str());
    if (rc != VUND_OK) {
      report(r, rc);
      print_json(r);
      return exit_for(rc);
    }
  }
  return -1;
}

// Service word of a command: "sonarr" -> 1. allowed is a bit set of indexes.
int svc_arg(const run &r, size_t at, unsigned allowed, int *svc) {
  std::string want;
  for (int s = 0; s < VUND_SVC_COUNT; s++)
    if (allowed & k_svc_bit(s))
      want += std::string(want.empty() ? "" : "|") + word(s);
  if (r.o.pos.size() <= at)
    return usage_error(r.o.pos[0] + ": expected " + want);
  for (int s = 0; s < VUND_SVC_COUNT; s++)
    if ((allowed & k_svc_bit(s)) && r.o.pos[at] == word(s)) {
      *svc = s;
      return -1;
    }
  return usage_error(r.o.pos[0] + ": expected " + want + ", not '" +
                     r.o.pos[at] + "'");
}

// ---- Commands
// -----------------------------------------------------------------

const char *stage_name(int st) {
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

void show_releases(run &r, const char *what) {
  if (r.json) return;
  int n = vund_result_count();
  printf("%s: %d release%s\n", what, n, n == 1 ? "" : "s");
  if (n > 0) print_releases(stdout, r.width);
}

// What a search looks for and through which service.
struct search_args {
  int svc = VUND_SVC_JACKETT;  // or VUND_SVC_PROWLARR
  int kind = VUND_KIND_ANY;    // Prowlarr's
  std::string imdb, title, query;
};

// The search of a; its steps and rows printed. Returns the library's code.
int search_once(run &r, const search_args &a) {
  int rc;
  if (a.svc == VUND_SVC_PROWLARR)
    rc = vund_prowlarr_search(a.kind, or_null(a.imdb), or_null(a.title),
                              or_null(a.query));
  else
    rc = a.imdb.empty() && a.title.empty()
             ? vund_jackett_search_query(a.query.c_str())
             : vund_jackett_search_imdb(or_null(a.imdb), or_null(a.title),
                                        or_null(a.query));
  report(r, rc);
  if (!r.json) {
    show_releases(r, (std::string(k_vund_services[a.svc].name) +
                      " search (stage " + std::to_string(vund_search_stage()) +
                      ": " + stage_name(vund_search_stage()) + ")")
                         .c_str());
    if (vund_indexer_count() > 0) print_indexers(stdout, r.width);
  }
  return rc;
}

int do_search(run &r, const search_args &a) {
  int rc = search_once(r, a);
  print_json(r);
  return rc;
}

// --kind of a Prowlarr search; -1 when fine, else the exit code of a usage
// error.
int kind_opt(const run &r, int *kind) {
  if (!has_opt(r, "kind")) return -1;
  static const char *const k_kinds[] = {"any", "series", "movie"};
  static_assert(
      VUND_KIND_ANY == 0 && VUND_KIND_SERIES == 1 && VUND_KIND_MOVIE == 2,
      "kinds in index order");
  const std::string k = opt(r, "kind");
  for (int i = 0; i < 3; i++)
    if (k == k_kinds[i]) {
      *kind = i;
      return -1;
    }
  return usage_error("--kind: expected any, series or movie, not '" + k + "'");
}

// --via, --kind, --imdb, --title and --query; -1 when fine, else the exit
// code of a usage error.
int search_opts(const run &r, search_args *a) {
  const std::string via = has_opt(r, "via") ? opt(r, "via") : "jackett";
  if (via == word(VUND_SVC_PROWLARR))
    a->svc = VUND_SVC_PROWLARR;
  else if (via != word(VUND_SVC_JACKETT))
    return usage_error("--via: expected jackett or prowlarr, not '" + via +
                       "'");
  if (has_opt(r, "kind") && a->svc != VUND_SVC_PROWLARR)
    return usage_error("--kind is for --via prowlarr");
  int e = kind_opt(r, &a->kind);
  if (e >= 0) return e;
  a->imdb = opt(r, "imdb");
  a->title = opt(r, "title");
  a->query = opt(r, "query");
  return -1;
}

int cmd_search(run &r) {
  if (r.o.pos.size() > 1) return usage_error("search takes options only");
  search_args a;
  int e = search_opts(r, &a);
  if (e >= 0) return e;
  if (a.svc == VUND_SVC_PROWLARR) {
    if (!has_opt(r, "imdb") && !has_opt(r, "title") && !has_opt(r, "query"))
      return usage_error(
          "search --via prowlarr needs --imdb ID, --title T or --query TEXT");
  } else if (!has_opt(r, "imdb") && !has_opt(r, "query")) {
    return usage_error("search needs --imdb ID or --query TEXT");
  }
  return exit_for(do_search(r, a));
}

int cmd_test(run &r) {
  int svc = 0, e = svc_arg(r, 1, k_svc_any, &svc);
  if (e >= 0) return e;
  int rc = k_calls[svc].test();
  report(r, rc);
  if (!r.json) {
    if (k_svc_indexers & k_svc_bit(svc))
      print_indexers(stdout, r.width);
    else
      print_profiles(stdout);
  }
  print_json(r);
  return exit_for(rc);
}

int cmd_lookup(run &r) {
  int svc = 0, e = svc_arg(r, 1, k_svc_library, &svc);
  if (e >= 0) return e;
  const svc_calls &call = k_calls[svc];
  if (!has_opt(r, "imdb") && !(call.lookup_by_title && has_opt(r, "title")))
    return usage_error(std::string("lookup ") + word(svc) + " needs --imdb ID" +
                       (call.lookup_by_title ? " (and/or --title T)" : ""));
  std::string imdb = opt(r, "imdb"), title = opt(r, "title");
  int rc = call.lookup(or_null(imdb), or_null(title));
  report(r, rc);
  if (!r.json) print_lookup(stdout, r.width);
  print_json(r);
  return exit_for(rc);
}

int cmd_find(run &r) {
  int svc = 0, e = svc_arg(r, 1, k_svc_library, &svc);
  if (e >= 0) return e;
  const svc_calls &sd = k_calls[svc];
  int id = 0;
  e = int_opt(r, sd.ext_option, true, 1, INT_MAX, &id);
  if (e >= 0) return e;
  int rc = k_calls[svc].find(id);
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
  return rc >= 0 ? EXIT_OK : exit_for(rc);
}

// The item and, where the service has them, season and episode of a release
// search. -1 when fine, else the exit code.
int release_args(run &r, int svc, int *id, int *season, int *episode) {
  const svc_calls &call = k_calls[svc];
  int e = int_opt(r, call.release_item, true, 1, INT_MAX, id);
  if (e >= 0 || !call.release_seasons) return e;
  if ((e = int_opt(r, "season", true, 0, INT_MAX, season)) >= 0) return e;
  return int_opt(r, "episode", false, 0, INT_MAX, episode);
}

int cmd_releases(run &r) {
  int svc = 0, e = svc_arg(r, 1, k_svc_library, &svc);
  if (e >= 0) return e;
  int id = 0, season = 0, episode = 0;
  if ((e = release_args(r, svc, &id, &season, &episode)) >= 0) return e;
  int rc = k_calls[svc].releases(id, season, episode);
  report(r, rc);
  show_releases(r, releases_title(svc).c_str());
  print_json(r);
  return exit_for(rc);
}

// Without --arm the command stops before any request. With --json the
// library itself refuses the unarmed write (it sends nothing) and its
// document, rc ERR_NOT_ARMED, is printed like every other outcome.
template <class F>
int need_arm(run &r, F unarmed_call,
             const char *what = "writes to the library") {
  if (has(r, "arm")) return -1;
  fprintf(stderr, "kestrune-indexer: %s %s; refusing without --arm\n",
          r.o.pos[0].c_str(), what);
  if (r.json) {
    vund_arm_library_writes(0);
    unarmed_call();
    print_json(r);
  }
  return exit_for(VUND_ERR_NOT_ARMED);
}

int cmd_add(run &r) {
  int svc = 0, e = svc_arg(r, 1, k_svc_library, &svc);
  if (e >= 0) return e;
  const svc_calls &sd = k_calls[svc];
  int id = 0;
  if ((e = int_opt(r, sd.ext_option, true, 1, INT_MAX, &id)) >= 0) return e;
  if ((e = need_arm(r, [&] { return k_calls[svc].add(id, "/", 1); })) >= 0)
    return e;
  std::string root = opt(r, "root"), profile = opt(r, "profile");
  int qp = 0;
  bool qp_given = to_int(profile, 1, INT_MAX, &qp);
  if (root.empty() || !qp_given) {
    // Root folder or profile from the service, as its connection test sees it.
    int rc = k_calls[svc].test();
    report(r, rc);
    if (!r.json) print_profiles(stdout);
    if (root.empty()) root = vund_rootfolder();
    if (!qp_given)
      qp = vund_quality_profile_pick(profile.empty() ? nullptr
                                                     : profile.c_str());
    if (root.empty() || qp <= 0) {
      fprintf(stderr, "kestrune-indexer: no %s; give --root and --profile\n",
              root.empty() ? "root folder" : "quality profile");
      // The connection test's document, with the outcome of the add.
      int out = rc < 0 ? rc : VUND_ERR_EMPTY;
      print_json(r, out);
      return exit_for(out);
    }
  }
  vund_arm_library_writes(1);
  int rc = k_calls[svc].add(id, root.c_str(), qp);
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
  vund_arm_library_writes(1);
  int rc = k_calls[svc].search_or_add(imdb.c_str(), or_null(title), season,
                                      episode, or_null(profile));
  vund_arm_library_writes(0);
  report(r, rc);
  show_releases(r, releases_title(svc).c_str());
  print_json(r);
  return rc;
}

int cmd_search_or_add(run &r) {
  int svc = 0, e = svc_arg(r, 1, k_svc_library, &svc);
  if (e >= 0) return e;
  if (!has_opt(r, "imdb")) return usage_error("search-or-add needs --imdb ID");
  int season = 0, episode = 0;
  if (svc == VUND_SVC_SONARR) {
    if ((e = int_opt(r, "season", true, 0, INT_MAX, &season)) >= 0) return e;
    if ((e = int_opt(r, "episode", false, 0, INT_MAX, &episode)) >= 0) return e;
  }
  const std::string imdb = opt(r, "imdb"), title = opt(r, "title");
  if ((e = need_arm(r, [&] {
         return k_calls[svc].search_or_add(
             imdb.c_str(), title.empty() ? nullptr : title.c_str(), season,
             episode, nullptr);
       })) >= 0)
    return e;
  return exit_for(do_search_or_add(r, svc, imdb, title, season, episode,
                                   opt(r, "profile")));
}

grab_output grab_out(run &r) {
  grab_output o;
  o.json = r.json;
  o.width = r.width;
  o.report = [&r](int rc) { report(r, rc); };
  return o;
}

// Release search, the row chosen by guid or number, and its grab.
int cmd_grab(run &r) {
  int svc = 0,
      e = svc_arg(r, 1, k_svc_library | k_svc_bit(VUND_SVC_PROWLARR), &svc);
  if (e >= 0) return e;
  grab_args a;
  // Prowlarr's rows come from its own search, with the search's options.
  const bool by_search = !k_calls[svc].releases;
  search_args s;
  s.svc = svc;
  if (by_search) {
    if ((e = kind_opt(r, &s.kind)) >= 0) return e;
    s.imdb = opt(r, "imdb");
    s.title = opt(r, "title");
    s.query = opt(r, "query");
    if (s.imdb.empty() && s.title.empty() && s.query.empty())
      return usage_error(std::string("grab ") + word(svc) +
                         " needs --imdb ID, --title T or --query TEXT");
  } else if ((e = release_args(r, svc, &a.id, &a.season, &a.episode)) >= 0) {
    return e;
  }
  if (has_opt(r, "guid") == has_opt(r, "pick"))
    return usage_error("grab needs one of --guid G and --pick N");
  a.guid = opt(r, "guid");
  if (has_opt(r, "guid") && a.guid.empty())
    return usage_error("--guid: expected a guid");
  if ((e = int_opt(r, "pick", false, 1, INT_MAX, &a.pick)) >= 0) return e;
  if ((e = need_arm(
           r, [&] { return k_calls[svc].grab(0); },
           "makes the service fetch a release")) >= 0)
    return e;
  int rc;
  if (by_search) {
    rc = search_once(r, s);
  } else {
    rc = k_calls[svc].releases(a.id, a.season, a.episode);
    report(r, rc);
    show_releases(r, releases_title(svc).c_str());
  }
  if (rc == VUND_OK) {
    const int row = grab_choose(a);
    rc = row < 0 ? VUND_ERR_NOT_FOUND : grab_row(svc, row, grab_out(r));
  }
  print_json(r, rc);  // ERR_NOT_FOUND when no row matched
  return exit_for(rc);
}

// The queue's own document on success; a failure prints the library's
// result document, whose rc is the outcome, as every other command does.
int do_queue(run &r, int svc, int page, int page_size) {
  int rc = k_calls[svc].queue(page, page_size);
  report(r, rc);
  if (r.json) {
    mask_write_json(stdout,
                    rc == VUND_OK ? vund_queue_json() : vund_result_json());
    fputc('\n', stdout);
    return rc;
  }
  if (rc != VUND_OK) return rc;
  const int n = vund_queue_count(), total = vund_queue_total();
  printf("%s queue: %d entr%s", k_vund_services[svc].name, n,
         n == 1 ? "y" : "ies");
  if (total >= 0 && total != n) printf(" of %d (page %d)", total, page);
  printf("\n");
  print_queue(stdout, r.width);
  return rc;
}

int cmd_queue(run &r) {
  int svc = 0, e = svc_arg(r, 1, k_svc_library, &svc);
  if (e >= 0) return e;
  if (r.o.pos.size() > 2) return usage_error("queue takes options only");
  int page = 1, size = 20;
  if ((e = int_opt(r, "page", false, 1, INT_MAX, &page)) >= 0) return e;
  if ((e = int_opt(r, "page-size", false, 1, VUND_MAX_QUEUE, &size)) >= 0)
    return e;
  return exit_for(do_queue(r, svc, page, size));
}

const char *state_name(int st) {
  static const char *const names[] = {"queued",   "started", "completed",
                                      "failed",   "aborted", "cancelled",
                                      "orphaned", "unknown"};
  return st >= 0 && st <= VUND_CMD_UNKNOWN ? names[st] : "unknown";
}

// Only the states that end a command end the wait: one the library does not
// know (or a code of a later library) may still move on.
bool state_ended(int st) {
  return st == VUND_CMD_COMPLETED || st == VUND_CMD_FAILED ||
         st == VUND_CMD_ABORTED || st == VUND_CMD_CANCELLED ||
         st == VUND_CMD_ORPHANED;
}

constexpr long long k_wait_limit_ms = KI_WAIT_LIMIT_HOURS * 3600000LL;

// A JSON string of s, escaped; the document it goes into is masked whole.
std::string json_text(const std::string &s) {
  std::string o = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      o += '\\';
      o += static_cast<char>(c);
    } else if (c < 0x20) {
      char b[8];
      snprintf(b, sizeof b, "\\u%04x", c);
      o += b;
    } else {
      o += static_cast<char>(c);
    }
  }
  return o + "\"";
}

long long now_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// The ids of --episode-id or --movie: every occurrence, each a number or a
// comma-separated list, then any further words of the command.
int ids_arg(const run &r, const char *name, std::vector<int> *ids) {
  std::vector<std::string> words;
  auto it = r.o.all.find(name);
  if (it != r.o.all.end()) words = it->second;
  words.insert(words.end(), r.o.pos.begin() + 2, r.o.pos.end());
  for (const std::string &w : words) {
    size_t at = 0;
    for (;;) {
      size_t comma = w.find(',', at);
      std::string one = w.substr(
          at, comma == std::string::npos ? std::string::npos : comma - at);
      int id = 0;
      if (!to_int(one, 1, INT_MAX, &id))
        return usage_error(std::string("--") + name +
                           ": expected ids from 1 to 2147483647, not '" + one +
                           "'");
      ids->push_back(id);
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
  }
  if (ids->empty())
    return usage_error(std::string("search-now ") + r.o.pos[1] + " needs --" +
                       name + " ID");
  if (ids->size() > 1000)
    return usage_error(std::string("--") + name + ": at most 1000 ids");
  return -1;
}

int cmd_search_now(run &r) {
  int svc = 0, e = svc_arg(r, 1, k_svc_library, &svc);
  if (e >= 0) return e;
  const svc_calls &call = k_calls[svc];
  std::vector<int> ids;
  if ((e = ids_arg(r, call.search_option, &ids)) >= 0) return e;
  int poll = 1000, deadline = 0;
  if ((e = int_opt(r, "poll", false, 10, 600000, &poll)) >= 0) return e;
  if ((e = int_opt(r, "deadline", false, 0, INT_MAX, &deadline)) >= 0) return e;
  auto search = [&] {
    return call.search_now(ids.data(), static_cast<int>(ids.size()));
  };
  auto status = [&](int id) { return call.command_status(id); };
  const char *name = k_vund_services[svc].name;
  auto document = [&](int rc, int id, int st) {
    if (!r.json) return;
    const std::string doc =
        "{\"service\":\"" + std::string(word(svc)) +
        "\",\"rc\":" + std::to_string(rc) +
        ",\"command_id\":" + std::to_string(id) +
        ",\"state\":" + (st >= 0 ? json_text(state_name(st)) : "null") +
        ",\"message\":" + json_text(vund_command_message()) + "}";
    mask_write_json(stdout, doc);
    fputc('\n', stdout);
  };
  if (!has(r, "arm")) {
    fprintf(stderr,
            "kestrune-indexer: search-now makes the service grab what it "
            "finds; refusing without --arm\n");
    if (r.json) {  // the library's own refusal, as a document
      vund_arm_library_writes(0);
      document(search(), 0, -1);
    }
    return exit_for(VUND_ERR_NOT_ARMED);
  }
  const long long t0 = now_ms();
  vund_arm_library_writes(1);
  const int id = search();
  vund_arm_library_writes(0);
  report(r, id > 0 ? VUND_OK : id);
  if (id <= 0) {
    document(id, 0, -1);
    return exit_for(id);
  }
  if (!r.json)
    printf("%s command %d: search of %zu %s started\n", name, id, ids.size(),
           ids.size() == 1 ? call.search_item : call.search_items);
  if (!has(r, "wait")) {
    document(VUND_OK, id, -1);
    return EXIT_OK;
  }
  // The outcome of a command that ended in state st: its document, the
  // reason on stderr, the exit status. The document's rc is the outcome the
  // exit status reports: 0, or EXIT_COMMAND for a command that did not
  // complete.
  // A command completed may still say its work was unsuccessful.
  auto command_ended = [&](int st) -> int {
    const bool done = st == VUND_CMD_COMPLETED && vund_command_result() >= 0;
    document(done ? VUND_OK : static_cast<int>(EXIT_COMMAND), id, st);
    if (done) return EXIT_OK;
    fprintf(stderr, "error: %s command %d ended %s\n", name, id,
            st == VUND_CMD_COMPLETED ? "unsuccessful" : state_name(st));
    return EXIT_COMMAND;
  };
  // The wait's budget counts from the start of the command line; every
  // status call gets what remains of it as its library deadline.
  const long long limit = deadline > 0 ? deadline : k_wait_limit_ms;
  auto left_ms = [&] { return t0 + limit - now_ms(); };
  int last = -1;
  auto waited_out = [&] {
    const std::string command =
        std::string(name) + " command " + std::to_string(id) +
        (last < 0 ? std::string(" had not answered")
                  : std::string(" was ") + state_name(last));
    if (deadline > 0)
      fprintf(stderr,
              "error: ERR_TRANSPORT: the deadline of %d ms (--deadline) "
              "passed while %s\n",
              deadline, command.c_str());
    else
      fprintf(stderr,
              "error: ERR_TRANSPORT: the wait limit of %d hours passed while "
              "%s (--deadline MS sets another)\n",
              KI_WAIT_LIMIT_HOURS, command.c_str());
    document(VUND_ERR_TRANSPORT, id, last);
    return exit_for(VUND_ERR_TRANSPORT);
  };
  for (;;) {
    const long long left = left_ms();
    if (left <= 0) return waited_out();
    vund_set_deadline_ms(static_cast<int>(std::min<long long>(left, INT_MAX)));
    const int st = status(id);
    // A status request the remaining budget cut short ends the wait as the
    // budget's end (the clock is read in whole milliseconds on both sides).
    if (st == VUND_ERR_TRANSPORT && left_ms() <= 1) return waited_out();
    if (st < 0) {
      report(r, st);
      document(st, id, last);
      return exit_for(st);
    }
    if (st != last) {
      print_steps(r.steps);
      fflush(r.steps);
      if (!r.json) {
        const std::string msg = vund_command_message();
        printf("%s command %d: %s%s%s\n", name, id, state_name(st),
               msg.empty() ? "" : ": ", screen(msg).c_str());
      }
      last = st;
    }
    if (state_ended(st)) return command_ended(st);
    const long long wait = std::min<long long>(poll, left_ms());
    if (wait > 0) usleep(static_cast<useconds_t>(wait * 1000));
  }
}

int cmd_parse(run &r) {
  if (r.o.pos.size() != 3)
    return usage_error("parse: expected jackett|releases|torznab FILE");
  const std::string &kind = r.o.pos[1];
  if (kind != "jackett" && kind != "releases" && kind != "torznab")
    return usage_error("parse: expected jackett, releases or torznab, not '" +
                       kind + "'");
  std::string text, err;
  if (!read_file(r.o.pos[2], &text, &err)) {
    fprintf(stderr, "kestrune-indexer: %s\n", err.c_str());
    return EXIT_TOOL;
  }
  int rc = kind == "jackett"    ? vund_parse_jackett(text.c_str())
           : kind == "releases" ? vund_parse_arr_releases(text.c_str())
                                : vund_parse_torznab_indexers(text.c_str());
  report(r, rc);
  if (!r.json) {
    if (kind == "torznab") {
      print_indexers(stdout, r.width);
    } else {
      show_releases(r, kind == "jackett" ? "Jackett answer" : "release list");
      if (vund_indexer_count() > 0) print_indexers(stdout, r.width);
    }
  }
  print_json(r);
  return exit_for(rc);
}

// A transport that answers from the routes file, for validate --scripted
// (the provider handler takes a transport record, not the library's
// selection).
int routes_get(void *ctx, const char *url, char **ob, long *code, char **oe) {
  const scripted_set *set = static_cast<const scripted_set *>(ctx);
  for (const scripted_route &rt : set->routes) {
    if (rt.url != url) continue;
    const std::string &s =
        rt.fail ? (rt.err.empty() ? std::string("scripted failure") : rt.err)
                : rt.body;
    char *p = static_cast<char *>(malloc(s.size() + 1));
    if (p) memcpy(p, s.c_str(), s.size() + 1);
    if (rt.fail) {
      *oe = p;
      return -1;
    }
    *ob = p;
    *code = rt.status;
    return p ? 0 : -1;
  }
  return -1;
}

int cmd_validate(run &r) {
  int svc = 0, e = svc_arg(r, 1, k_svc_any, &svc);
  if (e >= 0) return e;
  if (r.o.pos.size() != 3)
    return usage_error(
        "validate: expected jackett|sonarr|radarr|prowlarr FILE");
  std::string settings, err;
  if (!read_file(r.o.pos[2], &settings, &err)) {
    fprintf(stderr, "kestrune-indexer: %s\n", err.c_str());
    return EXIT_TOOL;
  }
  int timeout = 0;
  if ((e = int_opt(r, "timeout", false, 1, INT_MAX, &timeout)) >= 0) return e;
  if (timeout > 0) vund_set_timeout_ms(timeout);
  scripted_set set;
  kestrune_io rio = {&set, routes_get, nullptr, nullptr};
  const kestrune_io *io = &rio;
  if (has(r, "scripted")) {
    std::string routes = has_opt(r, "routes") ? opt(r, "routes")
                                              : examples_dir(r) + "/routes.txt";
    if (!load_routes(routes, &set, &err)) {
      fprintf(stderr, "kestrune-indexer: %s\n", diag(err).c_str());
      return EXIT_TOOL;
    }
    for (const scripted_service &sv : set.services) mask_add_key(sv.key);
  } else {
    if ((e = open_http(r)) >= 0) return e;
    r.live = true;
    io = &r.io;
  }
  const char *rtype = k_vund_services[svc].runtime;
  const qenta_handler *h = vund_qenta_handler(rtype);
  if (!h) {
    fprintf(stderr, "kestrune-indexer: no provider handler for %s\n", rtype);
    return EXIT_TOOL;
  }
  std::vector<char> out(65536);
  int q = h->validate(io, settings.c_str(), out.data(),
                      static_cast<int>(out.size()));
  mask_write_json(stdout, out.data());
  fputc('\n', stdout);
  if (q != QENTA_OK) {
    fprintf(stderr, "error: %s\n", qenta_name(q));
    if (r.live) {
      std::string t = curl_io_last_error(&r.io);
      if (!t.empty()) fprintf(stderr, "transport: %s\n", diag(t).c_str());
    }
  }
  return exit_for_qenta(q);
}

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
  jackett.imdb = "tt8765432";
  jackett.title = "The Lantern Keeper";
  head("1/6 Jackett search: IMDb tt8765432, title \"The Lantern Keeper\"");
  note(do_search(r, jackett));
  search_args prowlarr = jackett;
  prowlarr.svc = VUND_SVC_PROWLARR;
  prowlarr.kind = VUND_KIND_MOVIE;
  head("2/6 Prowlarr search: movie tt8765432, title \"The Lantern Keeper\"");
  note(do_search(r, prowlarr));
  head("3/6 Sonarr search-or-add: tt7654321 \"Harbor Lights\" S01E03");
  note(do_search_or_add(r, VUND_SVC_SONARR, "tt7654321", "Harbor Lights", 1, 3,
                        "HD-1080p"));
  head("4/6 Radarr search-or-add: tt8765432, profile HD-1080p");
  note(do_search_or_add(r, VUND_SVC_RADARR, "tt8765432", "", 0, 0, "HD-1080p"));
  head("5/6 Radarr grab: release #1 of that search");
  note(grab_row(VUND_SVC_RADARR, 0, grab_out(r)));
  head("6/6 Radarr queue: the grabbed release downloading");
  note(do_queue(r, VUND_SVC_RADARR, 1, 20));
  if (!r.json)
    printf("\n(scripted: sample answers from %s; nothing left this machine)\n",
           has_opt(r, "routes")
               ? diag(opt(r, "routes")).c_str()
               : diag(examples_dir(r) + "/routes.txt").c_str());
  return worst;
}

}  // namespace

int main(int argc, char **argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);  // keeps stdout in step with stderr
  run r;
  int e = parse_args(argc, argv, &r.o);
  if (e >= 0) return e;
  if (has(r, "help") || (!r.o.pos.empty() && r.o.pos[0] == "help")) {
    print_usage(stdout);
    return EXIT_OK;
  }
  if (has(r, "version")) {
    printf("kestrune-indexer %s\n", vund_version());
    return EXIT_OK;
  }
  if (r.o.pos.empty()) {
    print_usage(stderr);
    return EXIT_USAGE;
  }
  r.json = has(r, "json");
  mask_set_whole_links(has(r, "show-links"));
  r.steps = r.json ? stderr : stdout;
  r.width = term_width();
  const std::string cmd = r.o.pos[0];
  static const std::map<std::string, int (*)(run &)> cmds = {
      {"demo", cmd_demo},
      {"test", cmd_test},
      {"search", cmd_search},
      {"lookup", cmd_lookup},
      {"find", cmd_find},
      {"releases", cmd_releases},
      {"add", cmd_add},
      {"search-or-add", cmd_search_or_add},
      {"parse", cmd_parse},
      {"validate", cmd_validate},
      {"grab", cmd_grab},
      {"queue", cmd_queue},
      {"search-now", cmd_search_now}};
  auto it = cmds.find(cmd);
  if (it == cmds.end()) return usage_error("unknown command '" + cmd + "'");
  bool offline = cmd == "validate" || cmd == "parse";
  for (int s = 0; s < VUND_SVC_COUNT && offline; s++)
    if (r.o.svc[s].host_set)
      return usage_error(cmd +
                         (cmd == "parse" ? " makes no request"
                                         : " takes the service from "
                                           "the settings file") +
                         "; drop the service options");
  if (!offline) {
    e = setup(r, cmd != "demo");
    if (e >= 0) {
      if (r.io_open) curl_io_close(&r.io);
      return e;
    }
  }
  int rc = it->second(r);
  fflush(stdout);
  vund_set_io(nullptr);
  vund_reset();
  vund_fake_reset();
  if (r.io_open) curl_io_close(&r.io);
  return rc;
}
