// options.cpp - the usage text and the option parser (see options.h).
#include "options.h"

#include "exit_codes.h"
#include "number.h"
#include "services.h"

namespace {

// The columns of --help: commands from 2, no synopsis line past 79; their
// descriptions from 29 to 76.
constexpr size_t k_what_col = 29, k_help_width = 79, k_what_width = 76;

// Words of a text; with groups, a bracketed group of a synopsis ("[--title
// T]", "(--guid G|--pick N)") stays whole.
std::vector<std::string> help_words(const std::string &s, bool groups) {
  std::vector<std::string> w;
  // Counts the brackets open around the current character. Without groups it stays 0, so "[--title
  // T] --arm" gives three words; with groups it gives two.
  int depth = 0;
  std::string cur;
  for (char c : s) {
    if (groups && (c == '[' || c == '(')) depth++;
    if (groups && (c == ']' || c == ')')) depth--;
    if (c == ' ' && depth == 0) {
      // The check for an empty word makes a run of spaces, or one at either end, add nothing.
      if (!cur.empty()) w.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) w.push_back(cur);
  return w;
}

// One command of --help: each synopsis wrapped with its continuation under
// the word after the command, then the description wrapped from its column
// (on the last synopsis line when that leaves room).
void entry(std::string &out, const std::vector<std::string> &synopses,
           const std::string &what) {
  // Outlives the loop below: the last synopsis line stays in it unprinted, so that the description
  // can start on the same line.
  std::string line;
  for (const std::string &syn : synopses) {
    const std::vector<std::string> w = help_words(syn, true);
    // Two leading spaces, the command and one space: for "queue" that is 2 + 5 + 1 = 8, so a
    // continuation starts under the word after the command. An empty synopsis has no w[0] to
    // measure.
    const std::string indent(2 + (w.empty() ? 0 : w[0].size() + 1), ' ');
    line = "  ";
    for (size_t i = 0; i < w.size(); i++) {
      // The break is allowed only from the third word on, so the command always keeps its first
      // argument beside it. A group too long for the width is not split; it takes a line of its
      // own and runs over.
      if (i > 1 && line.size() + 1 + w[i].size() > k_help_width) {
        out += line + "\n";
        line = indent + w[i];
      } else {
        line += (i ? " " : "") + w[i];
      }
    }
    // Compares addresses, not text, so two equal synopses are still told apart. The last one is
    // held back for the description.
    if (&syn != &synopses.back()) out += line + "\n";
  }
  const std::vector<std::string> words = help_words(what, false);
  size_t i = 0;
  // A line of 29 or more characters would reach into the description column, so it is written out
  // and the description starts below it. One of 28 still fits, with a single space of padding as
  // the gap.
  if (line.size() >= k_what_col) {
    out += line + "\n";
    line.clear();
  }
  while (i < words.size()) {
    // Pads a short synopsis up to the column on the first round. On later rounds line is empty, so
    // this gives the plain indent of 29 spaces.
    line.resize(k_what_col, ' ');
    // The first word is taken without a width check; a word wider than the column then still moves
    // the loop forward.
    line += words[i++];
    while (i < words.size() &&
           line.size() + 1 + words[i].size() <= k_what_width)
      line += " " + words[i++];
    out += line + "\n";
    line.clear();
  }
  if (words.empty()) out += line + "\n";
}

// The synopsis of each service that has caps, from f(svc).
template <class F>
std::vector<std::string> each(unsigned caps, F f) {
  // Results keep the order of the service numbers. f gets both the number, for looking up terms,
  // and the word typed on the command line.
  std::vector<std::string> v;
  for (int s = 0; s < service_count(); s++)
    if (service_can(s, caps)) v.push_back(f(s, service_word(s)));
  return v;
}

// The services with a provider handler: validate's.
std::string validate_words() {
  // A service is listed when the library returns a handler for its runtime name, so this list does
  // not depend on the capability bits the other commands use.
  std::string out;
  for (int s = 0; s < service_count(); s++)
    if (vund_qenta_handler(service_runtime(s).c_str()))
      out += (out.empty() ? "" : "|") + service_word(s);
  return out;
}

// The commands part of --help, from the services the library lists.
std::string commands_help() {
  std::string out = "Commands:\n";
  entry(out, {"demo"},
        "scripted run on the sample answers: a Jackett and a Prowlarr search, "
        "a Sonarr and a Radarr search-or-add, a grab, the queue, a week of "
        "the calendar and the health checks");
  entry(out, {"test " + service_words(VUND_CAP_TEST, "|", "|")},
        "connection test (indexers; root folder and quality profiles)");
  // The service that a search without --via is documented for. It is compared by number in the
  // loop, so just one service gets the short synopses.
  const int via = default_search_service();
  for (int s = 0; s < service_count(); s++) {
    if (!service_can(s, VUND_CAP_SEARCH)) continue;
    const std::string name = service_name(s);
    if (s == via) {
      entry(out,
            {"search --imdb ID [--title T] [--query Q]", "search --query Q"},
            name + " search: IMDb id, then title, then query");
      continue;
    }
    // Decides both the --kind part of the synopsis and the remark on it in the description, which
    // keeps the two in step.
    const bool kinds = service_terms_of(s).search_kinds;
    entry(out,
          {"search --via " + service_word(s) +
           (kinds ? " [--kind any|series|movie]" : "") +
           " [--imdb ID] [--title T] [--query Q]"},
          name + " search, the same three steps" +
              (kinds ? " (the IMDb id with --kind series or movie only)" : ""));
  }
  // Both are gathered over the services with lookup: items joins their item names with " or ", and
  // seasons turns true as soon as one of them is episodic. The releases entry further down uses
  // seasons for its note on episode 0.
  std::string items;
  bool seasons = false;
  for (int s = 0; s < service_count(); s++) {
    if (!service_can(s, VUND_CAP_LOOKUP)) continue;
    items +=
        (items.empty() ? "" : " or ") + std::string(service_terms_of(s).item);
    seasons = seasons || service_terms_of(s).episodic;
  }
  entry(out,
        each(VUND_CAP_LOOKUP,
             [](int s, const std::string &w) {
               return "lookup " + w + " --imdb ID" +
                      (service_terms_of(s).episodic ? " [--title T]" : "");
             }),
        items + " lookup");
  entry(out,
        each(VUND_CAP_LIBRARY,
             [](int s, const std::string &w) {
               return "find " + w + " --" + service_terms_of(s).ext_option +
                      " ID";
             }),
        "library id of an item (0: not in the library)");
  // The item, and its season and episode where it has them.
  auto item_args = [](int s) {
    // Used by both the releases and the grab synopses, so the two show the same arguments. The
    // text begins with a space because it is appended straight after the service word.
    const service_terms &t = service_terms_of(s);
    return std::string(" --") + t.item + " ID" +
           (t.episodic ? " --season N [--episode N]" : "");
  };
  entry(out,
        each(VUND_CAP_RELEASES,
             [&](int s, const std::string &w) {
               return "releases " + w + item_args(s);
             }),
        std::string("release search") +
            (seasons ? " (episode 0: whole season)" : ""));
  entry(out,
        each(VUND_CAP_ADD,
             [](int s, const std::string &w) {
               return "add " + w + " --" + service_terms_of(s).ext_option +
                      " ID [--root PATH] [--profile ID|NAME] --arm";
             }),
        "add unmonitored; root and profile are fetched from the service when "
        "not given");
  entry(out,
        each(VUND_CAP_ADD,
             [](int s, const std::string &w) {
               return "search-or-add " + w + " --imdb ID" +
                      (service_terms_of(s).episodic
                           ? " [--title T] --season N [--episode N]"
                           : "") +
                      " [--profile ID|NAME] --arm";
             }),
        "lookup, add when missing, release search");
  entry(
      out,
      each(VUND_CAP_GRAB,
           [&](int s, const std::string &w) {
             // A service with a release search names its item by id; the others pick from a search
             // and so show the search terms instead.
             if (service_can(s, VUND_CAP_RELEASES))
               return "grab " + w + item_args(s) + " (--guid G|--pick N) --arm";
             return "grab " + w +
                    (service_terms_of(s).search_kinds ? " [--kind K]" : "") +
                    " [--imdb ID] [--title T] [--query Q] (--guid G|--pick N) "
                    "--arm";
           }),
      "release search, then the service fetches the row with that guid or "
      "number (1 = first)");
  entry(out,
        {"queue " + service_words(VUND_CAP_QUEUE, "|", "|") +
         " [--page N] [--page-size N]"},
        "the download queue with progress (by default page 1, 20 entries)");
  entry(out,
        {"queue remove " + service_words(VUND_CAP_QUEUE_REMOVE, "|", "|") +
         " ID [--blocklist] [--keep-in-client] [--skip-redownload] --arm"},
        "takes entry ID (the queue's Id column) out of the queue; the client "
        "drops the download and its files unless --keep-in-client; "
        "--blocklist keeps the release from being grabbed again, and "
        "--skip-redownload with it searches for no other");
  // The season searches are appended to this list, so both forms share one description. A service
  // with both capabilities gets a line for each.
  std::vector<std::string> now =
      each(VUND_CAP_COMMANDS, [](int s, const std::string &w) {
        return "search-now " + w + " --" + service_terms_of(s).ids_option +
               " ID... --arm [--wait]";
      });
  for (const std::string &season :
       each(VUND_CAP_SEASON_SEARCH, [](int s, const std::string &w) {
         return "search-now " + w + " --" + service_terms_of(s).item +
                " ID --season N --arm [--wait]";
       }))
    now.push_back(season);
  // KI_STR puts the hour limit into the string literal itself, so the help text follows the
  // constant when it changes.
  entry(out, now,
        "the service searches the items (or a whole season) now and grabs "
        "what it finds; --wait "
        "follows the command's state until it ends, checking every --poll MS "
        "(default 1000), for at most --deadline MS from the start, or " KI_STR(
            KI_WAIT_LIMIT_HOURS) " hours without it");
  entry(out,
        {"calendar " + service_words(VUND_CAP_CALENDAR, "|", "|") +
         " [--days N] [--from DATE]"},
        "what comes in the N days (default 7) from DATE (default today), "
        "grouped by day in local time");
  entry(out,
        {"history " + service_words(VUND_CAP_HISTORY, "|", "|") +
         " --since DATE|DURATION"},
        "what happened since DATE, or since DURATION ago (45m, 2h, 3d, 1w); "
        "a DATE is 2024-03-05 (local midnight), 2024-03-05 20:15 (local) or "
        "2024-03-05T20:15Z (UTC)");
  entry(out,
        {"wanted " + service_words(VUND_CAP_WANTED, "|", "|") +
         " [--page N] [--page-size N]"},
        "what is missing (by default page 1, 20 entries)");
  entry(out, {"health " + service_words(VUND_CAP_HEALTH, "|", "|")},
        "the service's health checks");
  entry(out, {"disk " + service_words(VUND_CAP_DISK_SPACE, "|", "|")},
        "free space of each disk, as a bar");
  // The formats are written out here and not built from the service list, so a new one has to be
  // added by hand.
  entry(out, {"parse jackett|releases|torznab FILE"},
        "offline parse of a stored answer (- = stdin)");
  entry(out, {"validate " + validate_words() + " FILE"},
        "provider validation of a settings JSON file over HTTP (--scripted: "
        "from the routes file)");
  return out;
}

// clang-format off
constexpr const char k_usage_options[] = R"USAGE(
Services (any --SVC-host or --SVC-url selects the HTTP transport; with
none, every command runs on the scripted sample answers of the routes file):
  --SVC-host HOST            SVC is @WORDS@
  --SVC-port N               default @PORTS@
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
                             search-now, queue remove)
  --help, --version

)USAGE";
// clang-format on

// Every value of text's @NAME@ replaced.
std::string filled(std::string text, const std::string &name,
                   const std::string &value) {
  // Each round searches from the start again, so value must not contain name, or the loop would
  // never end. With no match left, the text is returned as it is.
  for (size_t at; (at = text.find(name)) != std::string::npos;)
    text.replace(at, name.size(), value);
  return text;
}

// Names are kept without their dashes. An option listed here takes no value, and the parser
// refuses "--json=1". One that takes a value belongs in the next set, since parse_args looks here
// first.
const std::set<std::string> k_flag_opts = {
    "json",           "verbose",        "arm",  "scripted", "help",
    "version",        "show-links",     "wait", "quiet",    "blocklist",
    "keep-in-client", "skip-redownload"};
// The options with a value every service shares; the ones that name a
// service's items (--series, --tvdb, --episode-id) come from its terms.
const std::set<std::string> k_val_opts = {
    "imdb",    "title",   "query",    "season", "episode",   "root",
    "profile", "timeout", "cacert",   "routes", "examples",  "max-answer",
    "guid",    "pick",    "deadline", "page",   "page-size", "poll",
    "via",     "kind",    "days",     "from",   "since"};

bool value_option(const std::string &name) {
  if (k_val_opts.count(name)) return true;
  // A term counts as an option only if some service has a capability whose command uses it: the
  // external id for find or add, the item for releases, the id list for search-now. The command
  // actually given is not looked at, so an option that does not fit it still parses.
  for (int s = 0; s < service_count(); s++) {
    const service_terms &t = service_terms_of(s);
    if ((name == t.ext_option &&
         (service_can(s, VUND_CAP_LIBRARY) || service_can(s, VUND_CAP_ADD))) ||
        (name == t.item && service_can(s, VUND_CAP_RELEASES)) ||
        (name == t.ids_option && service_can(s, VUND_CAP_COMMANDS)))
      return true;
  }
  return false;
}

}  // namespace

int default_search_service() {
  // The lowest service number with search wins, so the library's service order sets the default.
  // -1 means that no service can search.
  for (int s = 0; s < service_count(); s++)
    if (service_can(s, VUND_CAP_SEARCH)) return s;
  return -1;
}

void print_usage(FILE *f) {
  // Default ports in service order, joined with commas to fill @PORTS@ in the options text.
  std::string ports;
  for (int s = 0; s < service_count(); s++)
    ports += (s ? ", " : "") + std::to_string(vund_default_port(s));
  fputs("usage: kestrune-indexer [options] COMMAND [arguments]\n\n", f);
  fputs(commands_help().c_str(), f);
  fputs(
      filled(filled(k_usage_options, "@WORDS@", service_words(0, ", ", " or ")),
             "@PORTS@", ports)
          .c_str(),
      f);
  print_exit_codes(f);
}

int usage_error(const std::string &msg) {
  // Goes to stderr and returns the exit code, so that a caller can report and leave in one
  // statement: return usage_error(...).
  fprintf(stderr, "kestrune-indexer: %s\n(see kestrune-indexer --help)\n",
          msg.c_str());
  return EXIT_USAGE;
}

int parse_args(int argc, char **argv, options *o) {
  // One entry for each service, made before the loop because the options below index it by service
  // number.
  o->svc.assign(service_count(), svc_opts());
  bool only_pos = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    // An empty argument and a lone "-" count as positional, which is how "parse releases -" can
    // name stdin.
    if (only_pos || a.size() < 2 || a[0] != '-') {
      o->pos.push_back(a);
      continue;
    }
    if (a == "--") {
      // The "--" itself is dropped; each argument after it is positional, even one that starts
      // with a dash.
      only_pos = true;
      continue;
    }
    // Short forms are rewritten to the long ones, so the code below has one spelling to handle.
    // Other single-dash words such as "-x" are refused.
    if (a == "-v") a = "--verbose";
    if (a == "-q") a = "--quiet";
    if (a == "-h") a = "--help";
    if (a.compare(0, 2, "--") != 0) return usage_error("unknown option " + a);
    std::string name = a.substr(2), value;
    bool has_value = false;
    // Splits at the first '=' only: "--title=a=b" gives the name title and the value a=b.
    // "--title=" is a given but empty value, which has_value tells apart from none.
    size_t eq = name.find('=');
    if (eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }
    // Per-service options: --jackett-host and friends.
    int svc = -1;
    std::string what;
    // The prefix includes the dash: "--jackett-key-env" gives the jackett service with key-env
    // left in what. With no match svc stays -1 and the name is looked up among the general
    // options.
    for (int s = 0; s < service_count(); s++) {
      std::string p = service_word(s) + "-";
      if (name.compare(0, p.size(), p) == 0) {
        svc = s;
        what = name.substr(p.size());
      }
    }
    // Once a service prefix matched, only the service's own option names count, so
    // "--jackett-json" is unknown although --json exists.
    bool is_flag = svc >= 0 ? what == "https" : k_flag_opts.count(name) > 0;
    bool is_val = svc >= 0
                      ? (what == "host" || what == "port" || what == "key" ||
                         what == "key-env" || what == "url" ||
                         what == "header" || what == "header-env")
                      : value_option(name);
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
      // The next word is taken whatever it looks like: "--query -v" searches for "-v" and does not
      // turn on verbose.
      value = argv[++i];
    }
    if (svc >= 0) {
      svc_opts &so = o->svc[svc];
      if (what == "host") {
        so.host = value;
        // Records that the option was given, whatever its value, an empty one included.
        so.host_set = true;
      } else if (what == "port") {
        // Kept as text; the parser does not check that it is a number.
        so.port = value;
      } else if (what == "key") {
        so.key = value;
      } else if (what == "key-env") {
        so.key_env = value;
      } else if (what == "url") {
        so.url = value;
        so.url_set = true;
      } else if (what == "header") {
        // Headers add up, while a repeated host, port, key or url replaces the one before.
        so.headers.push_back(value);
      } else {  // header-env NAME VAR: the variable is one more word
        // The header name is already in value, from after the '=' or from the word just taken, so
        // the variable is the next word in both spellings.
        if (i + 1 >= argc)
          return usage_error("--" + name +
                             " needs a header name and a variable");
        // Stores the variable's name; its content is not read here.
        so.header_envs.push_back({value, argv[++i]});
      }
    } else {
      // val keeps the last value and all keeps each one in order: "--pick 1 --pick 2" leaves 2 in
      // val, and 1 and 2 in all. Options that take several ids need the second.
      o->val[name] = value;
      o->all[name].push_back(value);
    }
  }
  // No exit code: the caller goes on. Whether a command was given, and whether its arguments fit,
  // is left to later checks.
  return -1;
}

// Knows only options without a value; for one with a value use has_opt, as those are never put
// into flags.
bool has(const options &o, const char *flag) { return o.flags.count(flag) > 0; }

std::string opt(const options &o, const char *name) {
  // Gives an empty string both for a missing option and for one given empty; has_opt tells them
  // apart. A lookup with find also works on const options, where operator[] would not.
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
    // Missing but optional: *out is left alone, so a default the caller put there stands.
    return -1;
  }
  // to_int refuses empty text, trailing characters and values outside the bounds, both of which
  // are allowed values. With lo 1, "0" and "5x" end in the same message and *out stays unchanged.
  if (!to_int(opt(o, name), lo, hi, out))
    return usage_error(std::string("--") + name + ": expected a number from " +
                       std::to_string(lo) + " to " + std::to_string(hi));
  return -1;
}

int svc_arg(const options &o, size_t at, unsigned caps, int *svc) {
  // Built from the same capability mask as the check below, so the message names the services this
  // command takes. The errors also use o.pos[0], so the command must already be there.
  const std::string want = service_words(caps, "|", "|");
  if (o.pos.size() <= at) return usage_error(o.pos[0] + ": expected " + want);
  const int s = service_of_word(o.pos[at]);
  // The sign is tested first, so service_can is not asked about an unknown word. A known service
  // without the capability gets the same error as a misspelt one, and *svc is set only on success.
  if (s >= 0 && service_can(s, caps)) {
    *svc = s;
    return -1;
  }
  return usage_error(o.pos[0] + ": expected " + want + ", not '" + o.pos[at] +
                     "'");
}
