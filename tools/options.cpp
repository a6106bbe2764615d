// options.cpp - the usage text and the option parser (see options.h).
#include "options.h"

#include "exit_codes.h"
#include "number.h"

namespace {

// clang-format off
const char k_usage[] = R"USAGE(usage: kestrune-indexer [options] COMMAND [arguments]

Commands:
  demo                       scripted run on the sample answers: a Jackett
                             and a Prowlarr search, a Sonarr and a Radarr
                             search-or-add, a grab
  test jackett|sonarr|radarr|prowlarr
                             connection test (indexers; root folder and
                             quality profiles)
  search --imdb ID [--title T] [--query Q]
  search --query Q           Jackett search: IMDb id, then title, then query
  search --via prowlarr [--kind any|series|movie] [--imdb ID] [--title T]
         [--query Q]         Prowlarr search, the same three steps (the IMDb
                             id with --kind series or movie only)
  lookup sonarr --imdb ID [--title T]
  lookup radarr --imdb ID    series or movie lookup
  find sonarr --tvdb ID
  find radarr --tmdb ID      library id of an item (0: not in the library)
  releases sonarr --series ID --season N [--episode N]
  releases radarr --movie ID release search (episode 0: whole season)
  add sonarr --tvdb ID [--root PATH] [--profile ID|NAME] --arm
  add radarr --tmdb ID [--root PATH] [--profile ID|NAME] --arm
                             add unmonitored; root and profile are fetched
                             from the service when not given
  search-or-add sonarr --imdb ID [--title T] --season N [--episode N]
                [--profile ID|NAME] --arm
  search-or-add radarr --imdb ID [--profile ID|NAME] --arm
                             lookup, add when missing, release search
  grab sonarr --series ID --season N [--episode N] (--guid G|--pick N) --arm
  grab radarr --movie ID (--guid G|--pick N) --arm
  grab prowlarr [--kind K] [--imdb ID] [--title T] [--query Q]
                (--guid G|--pick N) --arm
                             release search, then the service fetches the
                             row with that guid or number (1 = first)
  queue sonarr|radarr [--page N] [--page-size N]
                             the download queue with progress (default
                             page 1, 20 entries)
  search-now sonarr --episode-id ID... --arm [--wait]
  search-now radarr --movie ID... --arm [--wait]
                             the service searches the items now and grabs
                             what it finds; --wait follows the command's
                             state until it ends, checking every --poll MS
                             (default 1000), for at most --deadline MS from
                             the start, or )USAGE" KI_STR(KI_WAIT_LIMIT_HOURS) R"USAGE( hours without it
  parse jackett|releases|torznab FILE
                             offline parse of a stored answer (- = stdin)
  validate jackett|sonarr|radarr|prowlarr FILE
                             provider validation of a settings JSON file
                             over HTTP (--scripted: from the routes file)

Services (any --SVC-host or --SVC-url selects the HTTP transport; with
none, every command runs on the scripted sample answers of the routes file):
  --SVC-host HOST            SVC is jackett, sonarr, radarr or prowlarr
  --SVC-port N               default 9117, 8989, 7878, 9696
  --SVC-https                use HTTPS
  --SVC-url URL              instead of the three above: the service as a
                             reverse proxy serves it, with a path prefix
                             (https://nas.example/sonarr; without a port,
                             the scheme's own)
  --SVC-key-env NAME         read the API key from variable NAME
  --SVC-key KEY              the API key itself (visible in shell history
                             and process lists; prefer --SVC-key-env)
                             without either, KESTRUNE_SVC_KEY is read
                             (KESTRUNE_JACKETT_KEY, ...); Sonarr, Radarr
                             and Prowlarr get it as X-Api-Key, Jackett in
                             its query
  --SVC-header 'NAME: VALUE' a header for every request to the service (a
                             proxy's credentials; repeatable)
  --SVC-header-env NAME VAR  the same, its value read from variable VAR;
                             header values are secrets, printed as ***
Transport and output:
  --timeout MS               request time-out (default 100000)
  --max-answer SIZE          largest answer taken, counted after
                             decompression; SIZE in bytes or with K, M,
                             G (KiB, MiB, GiB); default 512M
  --cacert FILE              CA bundle for HTTPS (TLS 1.2 or later)
  --deadline MS              time budget of all the requests of one library
                             call together (default 0: none); of the whole
                             wait with search-now --wait
  --verbose, -v              each request on stderr: method, URL (API key
                             masked), header names (values as ***), status
  --quiet, -q                no live status line on stderr while a request
                             is in flight (none is shown with --json or
                             when stderr is not a terminal)
  --routes FILE              scripted answers (default: the sample
                             routes.txt in the examples folder)
  --examples DIR             folder of the sample answers
  --json                     print the library's result JSON; steps go
                             to stderr
  --show-links               print links in tables and JSON whole, with
                             the keys they carry, for a downloader; by
                             default every API key and the values of
                             apikey=, jackett_apikey= and passkey= in
                             links print as ***. Diagnostics on stderr
                             stay masked.
  --arm                      allow writes (add, search-or-add, grab,
                             search-now)
  --help, --version

)USAGE";
// clang-format on

const std::set<std::string> k_flag_opts = {"json",       "verbose", "arm",
                                           "scripted",   "help",    "version",
                                           "show-links", "wait",    "quiet"};
const std::set<std::string> k_val_opts = {
    "imdb",       "title",      "query",   "tvdb",     "tmdb",
    "series",     "season",     "episode", "movie",    "root",
    "profile",    "timeout",    "cacert",  "routes",   "examples",
    "max-answer", "guid",       "pick",    "deadline", "page",
    "page-size",  "episode-id", "poll",    "via",      "kind"};

}  // namespace

void print_usage(FILE *f) {
  fputs(k_usage, f);
  print_exit_codes(f);
}

int usage_error(const std::string &msg) {
  fprintf(stderr, "kestrune-indexer: %s\n(see kestrune-indexer --help)\n",
          msg.c_str());
  return EXIT_USAGE;
}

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
    bool is_val = svc >= 0
                      ? (what == "host" || what == "port" || what == "key" ||
                         what == "key-env" || what == "url" ||
                         what == "header" || what == "header-env")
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
      } else if (what == "key-env") {
        so.key_env = value;
      } else if (what == "url") {
        so.url = value;
        so.url_set = true;
      } else if (what == "header") {
        so.headers.push_back(value);
      } else {  // header-env NAME VAR: the variable is one more word
        if (i + 1 >= argc)
          return usage_error("--" + name +
                             " needs a header name and a variable");
        so.header_envs.push_back({value, argv[++i]});
      }
    } else {
      o->val[name] = value;
      o->all[name].push_back(value);
    }
  }
  return -1;
}

bool has(const options &o, const char *flag) { return o.flags.count(flag) > 0; }

std::string opt(const options &o, const char *name) {
  auto it = o.val.find(name);
  return it == o.val.end() ? std::string() : it->second;
}

bool has_opt(const options &o, const char *name) {
  return o.val.count(name) > 0;
}

int int_opt(const options &o, const char *name, bool required, long lo, long hi,
            int *out) {
  if (!has_opt(o, name)) {
    if (required) return usage_error(std::string("--") + name + " is required");
    return -1;
  }
  if (!to_int(opt(o, name), lo, hi, out))
    return usage_error(std::string("--") + name + ": expected a number from " +
                       std::to_string(lo) + " to " + std::to_string(hi));
  return -1;
}

int svc_arg(const options &o, size_t at, unsigned allowed, int *svc) {
  std::string want;
  for (int s = 0; s < VUND_SVC_COUNT; s++)
    if (allowed & k_svc_bit(s))
      want += std::string(want.empty() ? "" : "|") + word(s);
  if (o.pos.size() <= at) return usage_error(o.pos[0] + ": expected " + want);
  for (int s = 0; s < VUND_SVC_COUNT; s++)
    if ((allowed & k_svc_bit(s)) && o.pos[at] == word(s)) {
      *svc = s;
      return -1;
    }
  return usage_error(o.pos[0] + ": expected " + want + ", not '" + o.pos[at] +
                     "'");
}
