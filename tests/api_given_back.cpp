// Texts the library handed out, given straight back to it: a row's title as
// a new search, a lookup row's IMDb id to search-or-add, a warning as a
// query. Each export must read its arguments before it releases the state
// they point into, and do exactly what it does with a private copy of the
// same text (under ASan a use after free fails here at once).
#include <functional>
#include <map>

#include "api_ops_util.h"

using namespace ops;

namespace {

// A host transport answering from a table; unknown URLs fail. Records every
// request, so that two runs can be compared.
struct table_io {
  std::map<std::string, std::pair<long, std::string>> routes;
  std::vector<std::string> asked;

  // Matches on the whole URL, query included, and notes the request before the lookup, so failed
  // requests are compared too. A miss returns -1 and leaves the outputs untouched.
  static int answer(table_io *t, const char *url, char **ob, long *code) {
    t->asked.push_back(url);
    auto it = t->routes.find(url);
    if (it == t->routes.end()) return -1;
    *code = it->second.first;
    *ob = strdup(it->second.second.c_str());
    return 0;
  }
  static int get(void *ctx, const char *url, char **ob, long *code, char **) {
    return answer(static_cast<table_io *>(ctx), url, ob, code);
  }
  // Answers by URL alone, so a POST shares its route with a GET of the same URL. It leaves two
  // entries in asked, the body first and then the URL, which lets a damaged body show up in the
  // comparison.
  static int post(void *ctx, const char *url, const char *body, const char *,
                  char **ob, long *code, char **) {
    table_io *t = static_cast<table_io *>(ctx);
    t->asked.push_back(std::string("POST ") + body);
    return answer(t, url, ob, code);
  }
  // Pairs with the strdup in answer; both must stay on the malloc family.
  static void release(void *, void *p) { free(p); }
};

table_io g_t;
const kestrune_io g_io{&g_t, table_io::get, table_io::post, table_io::release};

// The first argument of url picks the service: 0 Jackett, 1 Sonarr, 2 Radarr. Texts that lead to
// URLs outside this table get a transport failure, which serves the comparison as well as an
// answer does, since both runs meet it.
void script() {
  auto &r = g_t.routes;
  r.clear();
  // The "warning" source runs the Jackett test against this empty list and needs a warning text
  // from it.
  r[url(0, "/api/v2.0/indexers/all/results/torznab/api",
        "t=indexers&configured=true")] = {200, "<indexers></indexers>"};
  r[url(1, "/api/v3/series/lookup", "term=tt0944947")] = {
      200, fixture("ops/sonarr_lookup.json")};
  r[url(1, "/api/v3/series", "tvdbId=121361")] = {200, R"([{"id":57}])"};
  r[url(1, "/api/v3/release", "seriesId=57&seasonNumber=1")] = {
      200, fixture("ops/releases.json")};
  r[url(2, "/api/v3/movie/lookup/imdb", "imdbId=tt0133093")] = {
      200, fixture("ops/radarr_movie.json")};
  r[url(2, "/api/v3/movie/lookup/tmdb", "tmdbId=603")] = {
      200, fixture("ops/radarr_movie.json")};
  // An empty array means the movie is not in the library, which sends search-or-add down its
  // longest path: root folder, quality profiles, a POST answered with id 31, then the releases of
  // movie 31.
  r[url(2, "/api/v3/movie", "tmdbId=603")] = {200, "[]"};
  r[url(2, "/api/v3/rootfolder")] = {200, R"([{"path":"/movies/"}])"};
  r[url(2, "/api/v3/qualityprofile")] = {200,
                                         fixture("ops/qualityprofile.json")};
  r[url(2, "/api/v3/movie")] = {201, R"({"id":31})"};
  r[url(2, "/api/v3/release", "movieId=31")] = {200,
                                                fixture("ops/releases.json")};
  r[url(2, "/api/v3/queue", "page=1&pageSize=20")] = {
      200, fixture("ops/radarr_queue.json")};
  r[url(2, "/api/v3/command/778")] = {
      200, fixture("ops/command_status_completed.json")};
  r[url(2, "/api/v3/health")] = {200, fixture("ops/health.json")};
}

// A library text and the calls that put it in place.
struct source {
  const char *name;
  std::function<void()> setup;
  // Returns the library's own pointer, not a copy; it is called only after setup has run.
  std::function<const char *()> text;
};

void on_host_io() { vund_set_io(&g_io); }

// Return codes are not checked here; a setup that failed would leave an empty text, which the test
// refuses before it compares. Page 1 with 20 rows and command 778 have to match the routes in
// script.
void radarr_queue() {
  on_host_io();
  vund_radarr_queue(1, 20);
  vund_radarr_command_status(778);
}

void radarr_fetch() {
  on_host_io();
  vund_radarr_test();
}

void jackett_parse() {
  on_host_io();
  // An ASSERT in a helper ends only the helper, so after a failure the test goes on to its own
  // check for an empty text.
  ASSERT_EQ(vund_parse_jackett(fixture("ops/jackett_results.json").c_str()),
            VUND_OK);
}

void radarr_lookup() {
  on_host_io();
  ASSERT_EQ(vund_radarr_lookup_imdb("tt0133093"), VUND_OK);
}

void radarr_health() {
  on_host_io();
  vund_health(VUND_SVC_RADARR);
}

// The position counts: SearchOrAddWithTheLookupRowsImdbId takes entry 3, the "lookup imdb" row, by
// its index.
const source k_sources[] = {
    {"row title", jackett_parse, [] { return vund_result_title(0); }},
    {"row imdb", jackett_parse, [] { return vund_result_imdb(0); }},
    {"indexer name", jackett_parse, [] { return vund_indexer_name(1); }},
    {"lookup imdb", radarr_lookup, [] { return vund_lookup_imdb(0); }},
    {"lookup title", radarr_lookup, [] { return vund_lookup_title(0); }},
    {"profile name", radarr_fetch, [] { return vund_quality_profile_name(0); }},
    {"root folder", radarr_fetch, [] { return vund_rootfolder(); }},
    {"test log key", radarr_fetch, [] { return vund_test_log_key(0); }},
    {"test log text", radarr_fetch, [] { return vund_test_log_text(0); }},
    {"warning",
     [] {
       on_host_io();
       vund_jackett_test();
     },
     [] { return vund_warning(0); }},
    {"error message",
     [] {
       on_host_io();
       // The null query is there to provoke the error text handed out below.
       vund_jackett_search_query(nullptr);
     },
     [] { return vund_last_error(); }},
    {"result field", jackett_parse,
     [] { return vund_result_field(0, "Guid"); }},
    {"imdb numeric", on_host_io, [] { return vund_imdb_numeric("tt0133093"); }},
    {"result json", jackett_parse, [] { return vund_result_json(); }},
    {"queue title", radarr_queue, [] { return vund_queue_title(0); }},
    {"queue error", radarr_queue, [] { return vund_queue_error(1); }},
    {"queue json", radarr_queue, [] { return vund_queue_json(); }},
    {"command message", radarr_queue, [] { return vund_command_message(); }},
    {"item message", radarr_health,
     [] { return vund_item_text(0, VUND_ITEM_MESSAGE); }},
    {"items json", radarr_health, [] { return vund_items_json(); }},
    {"base url", on_host_io, [] { return vund_base_url(VUND_SVC_RADARR); }},
    {"scripted post body",
     [] {
       // The scripted transport records the last POST, so the setup runs a search and a grab on
       // it. The releases must come first, because grab(0) posts a row of that result.
       vund_use_fake();
       const std::string rel = url(2, "/api/v3/release", "movieId=31");
       set(rel, 200, fixture("ops/releases.json"));
       ASSERT_EQ(vund_radarr_releases(31), VUND_OK);
       set(url(2, "/api/v3/release"), 200, "{}");
       ASSERT_EQ(vund_radarr_grab(0), VUND_OK);
       // Back to the table, so that the target's requests land in g_t.asked; the recorded POST
       // stays readable after the switch.
       on_host_io();
     },
     [] { return vund_fake_last_post_body(); }},
    {"scripted post url",
     [] {
       vund_use_fake();
       set(url(2, "/api/v3/release", "movieId=31"), 200,
           fixture("ops/releases.json"));
       ASSERT_EQ(vund_radarr_releases(31), VUND_OK);
       set(url(2, "/api/v3/release"), 200, "{}");
       ASSERT_EQ(vund_radarr_grab(0), VUND_OK);
       on_host_io();
     },
     [] { return vund_fake_last_post_url(); }},
    {"prowlarr row link",
     [] {
       vund_use_fake();
       set(url(3, "/api/v1/search", "query=x&type=search"), 200,
           fixture("ops/prowlarr_search.json"));
       ASSERT_EQ(vund_prowlarr_search(VUND_KIND_ANY, nullptr, nullptr, "x"),
                 VUND_OK);
       on_host_io();
     },
     [] { return vund_result_link(0); }},
};

// An export that takes a text; what it answers besides the context.
struct target {
  const char *name;
  std::function<std::string(const char *)> call;
};

std::string num(long long v) { return std::to_string(v); }

// Many entries pass the same pointer for several parameters, as in vund_jackett_search_imdb(s, s,
// s). An export that copies its first argument and then releases state before reading the second
// is caught that way as well.
const target k_targets[] = {
    {"jackett_configure key",
     [](const char *s) {
       return num(vund_jackett_configure("10.0.0.1", 0, 0, s));
     }},
    {"sonarr_configure host",
     [](const char *s) { return num(vund_sonarr_configure(s, 0, 0, kKey)); }},
    {"radarr_configure host and key",
     [](const char *s) { return num(vund_radarr_configure(s, 0, 1, s)); }},
    {"jackett_search_imdb",
     [](const char *s) { return num(vund_jackett_search_imdb(s, s, s)); }},
    {"jackett_search_query",
     [](const char *s) { return num(vund_jackett_search_query(s)); }},
    {"sonarr_lookup",
     [](const char *s) { return num(vund_sonarr_lookup(s, s)); }},
    {"radarr_lookup_imdb",
     [](const char *s) { return num(vund_radarr_lookup_imdb(s)); }},
    {"sonarr_add_series",
     [](const char *s) { return num(vund_sonarr_add_series(121361, s, 4)); }},
    {"radarr_add_movie",
     [](const char *s) { return num(vund_radarr_add_movie(603, s, 4)); }},
    {"sonarr_search_or_add",
     [](const char *s) {
       return num(vund_sonarr_search_or_add(s, s, 1, 0, s));
     }},
    {"radarr_search_or_add",
     [](const char *s) { return num(vund_radarr_search_or_add(s, s)); }},
    {"radarr_search_or_add imdb",
     [](const char *s) { return num(vund_radarr_search_or_add(s, nullptr)); }},
    {"prowlarr_configure host and key",
     [](const char *s) { return num(vund_prowlarr_configure(s, 0, 0, s)); }},
    {"prowlarr_search",
     [](const char *s) {
       return num(vund_prowlarr_search(VUND_KIND_MOVIE, s, s, s));
     }},
    {"parse_jackett", [](const char *s) { return num(vund_parse_jackett(s)); }},
    {"parse_arr_releases",
     [](const char *s) { return num(vund_parse_arr_releases(s)); }},
    {"parse_torznab_indexers",
     [](const char *s) { return num(vund_parse_torznab_indexers(s)); }},
    {"result_field",
     [](const char *s) { return std::string(vund_result_field(0, s)); }},
    {"imdb_numeric",
     [](const char *s) { return std::string(vund_imdb_numeric(s)); }},
    {"quality_profile_pick",
     [](const char *s) { return num(vund_quality_profile_pick(s)); }},
    {"fake_set", [](const char *s) { return num(vund_fake_set(s, 200, s)); }},
    {"fake_fail", [](const char *s) { return num(vund_fake_fail(s, s)); }},
    {"fake_calls", [](const char *s) { return num(vund_fake_calls(s)); }},
    {"qenta_handler",
     [](const char *s) {
       return std::string(vund_qenta_handler(s) ? "record" : "none");
     }},
    {"validate",
     [](const char *s) {
       char out[512];
       int rc =
           vund_qenta_handler("RADARR")->validate(&g_io, s, out, sizeof out);
       return num(rc) + " " + out;
     }},
};

// Everything a host can read afterwards, as one comparable text.
std::string outcome(const std::string &answer) {
  std::string s = "answer " + answer + "\nrc " + num(vund_last_rc()) +
                  "\nerr " + vund_last_error() + "\nhttp " +
                  num(vund_last_http_code()) + "\n";
  for (const std::string &w : warnings()) s += "warn " + w + "\n";
  for (const auto &e : log_entries())
    s += "log " + e.first + " " + e.second + "\n";
  s += std::string("json ") + vund_result_json() + "\n";
  s += "lookup " + num(vund_lookup_count()) + " " + num(vund_lookup_match()) +
       " " + vund_lookup_imdb(0) + "\n";
  s += std::string("root ") + vund_rootfolder() + " qp " +
       num(vund_quality_profile_count()) + "\n";
  for (int i = 0; i < 3; i++)
    s += std::string("base ") + vund_base_url(i) + "\n";
  s += std::string("fake ") + vund_fake_last_post_url() + " " +
       vund_fake_last_post_body() + "\n";
  // Kept in order, so an extra, missing or reordered request makes the outcomes differ.
  for (const std::string &u : g_t.asked) s += "asked " + u + "\n";
  return s;
}

// Brings the library to the same state before each run: start, routes, armed writes, then the
// source's setup. Both runs need it, since the first call may already have changed the state.
void fresh(const source &src) {
  start();
  script();
  g_t.asked.clear();
  // The add and search-or-add targets create library entries, so writes are armed before each run.
  vund_arm_library_writes(1);
  src.setup();
  // Drops the setup's own requests, leaving only the target's for outcome.
  g_t.asked.clear();
}

TEST(GivenBack, EveryTextTakingExportReadsItsArgumentFirst) {
  for (const source &src : k_sources) {
    for (const target &tg : k_targets) {
      SCOPED_TRACE(testing::Message() << tg.name << " given the " << src.name);
      // The same call on a private copy of the text is the reference.
      fresh(src);
      const std::string copy = src.text();
      // An empty text would make the comparison pass without testing anything.
      ASSERT_FALSE(copy.empty());
      const std::string want = outcome(tg.call(copy.c_str()));

      fresh(src);
      // Taken from the rebuilt state right before the call and passed on uncopied: it points into
      // state that the export may replace while it works.
      const char *given = src.text();
      ASSERT_EQ(copy, given);
      EXPECT_EQ(outcome(tg.call(given)), want);
    }
  }
  // Library and scripted transport are process-wide, so later tests would otherwise find the last
  // combination's state.
  vund_reset();
  vund_fake_reset();
}

// The crash as a host met it: search-or-add with the lookup row's own id.
TEST(GivenBack, SearchOrAddWithTheLookupRowsImdbId) {
  fresh(k_sources[3]);
  // tt0133093 finds the movie, tmdbId=603 finds no library entry, the POST gives id 31 and
  // movieId=31 gives the two releases counted below.
  EXPECT_EQ(vund_radarr_search_or_add(vund_lookup_imdb(0), nullptr), VUND_OK);
  EXPECT_EQ(vund_result_count(), 2);
  EXPECT_EQ(vund_lookup_imdb(0), std::string("tt0133093"));
  vund_reset();
  vund_fake_reset();
}

}  // namespace
