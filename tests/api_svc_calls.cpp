// The calls that take a service index against the per-service names they
// stand for: the same requests, one for one, and the same outcome; and
// their refusals, which send nothing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kestrune-quorvane-indexer-client.h"
#include "support.h"

namespace {

// A transport that records every request and answers by method and path.
struct recorder {
  // Equality covers all three members, and url is kept whole with its query, so two runs whose
  // requests differ in one parameter compare as different.
  struct request {
    std::string method, url, body;
    bool operator==(const request &) const = default;
  };
  // In order of arrival, and compared in that order: the same requests sent in another sequence do
  // not count as equal.
  std::vector<request> seen;
  // The key has neither host nor query, so one entry answers every service that asks for that
  // path, whatever its parameters.
  std::map<std::string, std::pair<long, std::string>> routes;  // "GET /path"

  // The copy takes size() + 1 bytes to carry the terminating NUL. The recorder keeps no pointer to
  // it, so the buffer belongs to whoever receives it.
  static char *dup(const std::string &s) {
    char *p = static_cast<char *>(malloc(s.size() + 1));
    memcpy(p, s.c_str(), s.size() + 1);
    return p;
  }
  // Always returns 0. A path without a route is thus an HTTP 404 with an empty body, not a failure
  // of the transport, and it is recorded like any other request.
  int answer(const char *method, const char *url, const char *body, char **ob,
             long *code) {
    // A GET passes a null body, which becomes an empty string here; building a std::string from
    // null would be undefined.
    seen.push_back({method, url, body ? body : ""});
    std::string path = url;
    path = path.substr(path.find('/', path.find("//") + 2));
    // Without a query find gives npos, and substr then keeps the whole path.
    path = path.substr(0, path.find('?'));
    auto it = routes.find(std::string(method) + " " + path);
    *code = it == routes.end() ? 404 : it->second.first;
    *ob = dup(it == routes.end() ? "" : it->second.second);
    return 0;
  }
  // Static, so that it fits a plain function pointer; the recorder comes back through ctx, which
  // k_io sets to &g_rec. The last parameter is left untouched.
  static int get(void *ctx, const char *url, char **ob, long *code, char **) {
    return static_cast<recorder *>(ctx)->answer("GET", url, nullptr, ob, code);
  }
  // The body is recorded, while the unnamed string after it is ignored and so takes no part in any
  // comparison.
  static int post(void *ctx, const char *url, const char *body, const char *,
                  char **ob, long *code, char **) {
    return static_cast<recorder *>(ctx)->answer("POST", url, body, ob, code);
  }
};

// Shared by all the tests here, so a test must go through start() before it reads seen or relies
// on the routes.
recorder g_rec;
// Lives as long as the program, so the pointer handed to vund_set_io stays valid across tests.
const kestrune_io k_io = {&g_rec, recorder::get, recorder::post, nullptr};

// Every service configured on the loopback address, writes armed, the
// recorder installed with the answers of a small library.
void start() {
  // Comes first, so that each run begins from the same state and two runs can be compared field by
  // field.
  vund_reset();
  // ASSERT_EQ needs a function returning void. On failure it leaves start() only: the steps below
  // are skipped, but the caller goes on.
  for (int svc = 0; svc < vund_service_count(); svc++)
    ASSERT_EQ(vund_configure(svc, "127.0.0.1", 0, 0, "key"), VUND_OK);
  vund_set_io(&k_io);
  vund_arm_library_writes(1);
  g_rec.seen.clear();
  // One record carries seriesId, episodeId and movieId together, because Sonarr and Radarr ask for
  // the queue under the same path and get this same body.
  const std::string queue =
      R"({"page":1,"pageSize":10,"totalRecords":1,"records":[{"id":1,)"
      R"("seriesId":7,"movieId":8,"episodeId":42,"title":"x","size":100,)"
      R"("sizeleft":25,"status":"downloading"}]})";
  // Replaces the whole map. Several values come back in the tables below: the series and movie
  // lists are empty, so the Sonarr library case expects 0; the POST answers carry ids 9 and 5,
  // which the add cases expect as return codes; a command is answered with id 88, and only command
  // 88 has a status route, so asking for 7 meets a 404 and the case expects VUND_ERR_NOT_FOUND.
  g_rec.routes = {
      {"GET /api/v2.0/indexers/all/results/torznab/api",
       {200, fixture("ops/torznab_indexers.xml")}},
      {"GET /api/v2.0/indexers/all/results",
       {200, fixture("ops/jackett_results.json")}},
      {"GET /api/v3/rootfolder", {200, fixture("ops/rootfolder.json")}},
      {"GET /api/v3/qualityprofile", {200, fixture("ops/qualityprofile.json")}},
      {"GET /api/v3/languageprofile", {200, R"([{"id":2,"name":"English"}])"}},
      {"GET /api/v3/series/lookup", {200, fixture("ops/sonarr_lookup.json")}},
      {"GET /api/v3/series", {200, "[]"}},
      {"POST /api/v3/series", {201, R"({"id":9})"}},
      {"GET /api/v3/episode", {200, fixture("ops/episodes_s1.json")}},
      {"GET /api/v3/release", {200, fixture("ops/releases.json")}},
      {"POST /api/v3/release", {200, "{}"}},
      {"GET /api/v3/movie/lookup/imdb",
       {200, fixture("ops/radarr_movie.json")}},
      {"GET /api/v3/movie/lookup/tmdb",
       {200, fixture("ops/radarr_movie.json")}},
      {"GET /api/v3/movie", {200, "[]"}},
      {"POST /api/v3/movie", {201, R"({"id":5})"}},
      {"GET /api/v3/queue", {200, queue}},
      {"POST /api/v3/command", {201, R"({"id":88,"message":"queued"})"}},
      {"GET /api/v3/command/88",
       {200, R"({"id":88,"status":"completed","result":"successful"})"}},
      {"GET /api/v1/indexer", {200, fixture("ops/prowlarr_indexers.json")}},
      {"GET /api/v1/indexerstatus",
       {200, fixture("ops/prowlarr_indexerstatus.json")}},
      {"GET /api/v1/search", {200, fixture("ops/prowlarr_search.json")}},
      {"POST /api/v1/search", {200, "{}"}},
  };
}

// Everything a call leaves for a host to read.
struct outcome {
  // Not only an error code: some calls return an id or a state here, such as 9 for the added
  // series.
  int rc;
  std::vector<recorder::request> requests;
  // Held as strings of their own, so the first outcome stays intact while the second run resets
  // the library.
  std::string error, result, queue, base, lookup, profiles;
  std::vector<std::string> log, warnings;
  int http, stage, command_result;
  std::string command_message;
  // Defaulted, so a field added to this struct joins the comparison by itself; run() must fill it,
  // or it compares equal for nothing.
  bool operator==(const outcome &) const = default;
};

// Writes every lookup row as "field=value;" pairs, one row to a line, then the match. With no rows
// the text is just "match=" and its number.
std::string lookup_rows() {
  std::string s;
// Uses the i of the loop below, so it only works inside it. The field name serves twice, as the
// printed label and as the end of the accessor's name.
#define LOOKUP_TEXT_(f) s += std::string(#f "=") + vund_lookup_##f(i) + ";";
#define LOOKUP_INT_(f) s += #f "=" + std::to_string(vund_lookup_##f(i)) + ";";
// Pastes kind into the name of one of the two macros above, so a kind other than TEXT or INT does
// not compile. The third argument is dropped.
#define LOOKUP_(f, kind, camel) LOOKUP_##kind##_(f)
  for (int i = 0; i < vund_lookup_count(); i++) {
    // Expands to one append for each field in the list, so a field added there is compared without
    // a change here. Each append brings its own semicolon.
    VUND_LOOKUP_FIELDS(LOOKUP_)
    s += "\n";
  }
#undef LOOKUP_
  return s + "match=" + std::to_string(vund_lookup_match());
}

// Resets everything, makes the call, then copies what it left. The call must therefore do its own
// preparation, such as the search before a grab, since nothing set up before run() is kept.
outcome run(const std::function<int()> &call) {
  start();
  outcome o{};
  o.rc = call();
  // Includes the requests of any preparing call made inside the same function.
  o.requests = g_rec.seen;
  o.error = vund_last_error();
  o.http = vund_last_http_code();
  o.result = vund_result_json();
  o.queue = vund_queue_json();
  o.stage = vund_search_stage();
  o.lookup = lookup_rows();
  o.profiles = vund_rootfolder();
  // The ids follow the root folder in the same string, each after a semicolon, so their order and
  // number are compared too.
  for (int i = 0; i < vund_quality_profile_count(); i++)
    o.profiles += ";" + std::to_string(vund_quality_profile_id(i));
  for (int i = 0; i < vund_test_log_count(); i++)
    o.log.push_back(std::string(vund_test_log_key(i)) + ": " +
                    vund_test_log_text(i));
  for (int i = 0; i < vund_warning_count(); i++)
    o.warnings.push_back(vund_warning(i));
  o.command_message = vund_command_message();
  o.command_result = vund_command_result();
  // Reads all services, not just the one called, so that a call which configured the wrong row
  // would show.
  for (int svc = 0; svc < vund_service_count(); svc++)
    o.base += std::string(vund_base_url(svc)) + ";";
  return o;
}

TEST(SvcCalls, EachIsItsNamedForm) {
  // The lambdas below capture this array by copy, so each holds both elements. Sonarr's case
  // passes a count of 2, Radarr's a count of 1 and so only the 42.
  const int ids[] = {42, 43};
  // rc is the expected code of the named form; the generic form is then held to whatever the named
  // one did.
  const struct {
    const char *what;
    int rc;  // of both
    std::function<int()> named, generic;
  } cases[] = {
      {"configure", VUND_OK,
       [] { return vund_sonarr_configure("127.0.0.2", 1234, 1, "k2"); },
       [] {
         // Host, port and key differ from those start() sets, so the call has something to change.
         return vund_configure(VUND_SVC_SONARR, "127.0.0.2", 1234, 1, "k2");
       }},
      {"configure refused", VUND_ERR_INVALID_ARG,
       [] { return vund_prowlarr_configure("bad host", 0, 0, "k2"); },
       [] {
         return vund_configure(VUND_SVC_PROWLARR, "bad host", 0, 0, "k2");
       }},
      {"Jackett test", VUND_OK, vund_jackett_test,
       [] { return vund_test(VUND_SVC_JACKETT); }},
      {"Sonarr test", VUND_OK, vund_sonarr_test,
       [] { return vund_test(VUND_SVC_SONARR); }},
      {"Radarr test", VUND_OK, vund_radarr_test,
       [] { return vund_test(VUND_SVC_RADARR); }},
      {"Prowlarr test", VUND_OK, vund_prowlarr_test,
       [] { return vund_test(VUND_SVC_PROWLARR); }},
      {"Jackett search", VUND_OK,
       [] { return vund_jackett_search_imdb("tt0944947", "Game", "q"); },
       [] {
         return vund_search(VUND_SVC_JACKETT, VUND_KIND_ANY, "tt0944947",
                            "Game", "q");
       }},
      {"Jackett search, nothing to search with", VUND_ERR_INVALID_ARG,
       [] { return vund_jackett_search_imdb(nullptr, "Game", nullptr); },
       [] {
         // The title alone is not enough: with neither id nor query both forms must refuse.
         return vund_search(VUND_SVC_JACKETT, VUND_KIND_ANY, nullptr, "Game",
                            nullptr);
       }},
      {"Prowlarr search", VUND_OK,
       [] {
         return vund_prowlarr_search(VUND_KIND_MOVIE, "tt0133093", "Matrix",
                                     nullptr);
       },
       [] {
         return vund_search(VUND_SVC_PROWLARR, VUND_KIND_MOVIE, "tt0133093",
                            "Matrix", nullptr);
       }},
      {"Prowlarr search, unknown kind", VUND_ERR_INVALID_ARG,
       [] { return vund_prowlarr_search(7, "tt1", nullptr, "q"); },
       [] { return vund_search(VUND_SVC_PROWLARR, 7, "tt1", nullptr, "q"); }},
      {"Sonarr lookup", VUND_OK,
       [] { return vund_sonarr_lookup("tt0944947", "Game of Thrones"); },
       [] {
         return vund_lookup(VUND_SVC_SONARR, "tt0944947", "Game of Thrones");
       }},
      {"Radarr lookup", VUND_OK,
       [] { return vund_radarr_lookup_imdb("tt0133093"); },
       [] { return vund_lookup(VUND_SVC_RADARR, "tt0133093", "unused"); }},
      {"Sonarr library", 0, [] { return vund_sonarr_library_find(121361); },
       [] { return vund_library_find(VUND_SVC_SONARR, 121361); }},
      {"Radarr library, bad id", VUND_ERR_INVALID_ARG,
       [] { return vund_radarr_library_find(0); },
       [] { return vund_library_find(VUND_SVC_RADARR, 0); }},
      {"Sonarr releases", VUND_OK, [] { return vund_sonarr_releases(7, 1, 3); },
       [] { return vund_releases(VUND_SVC_SONARR, 7, 1, 3); }},
      {"Radarr releases", VUND_OK, [] { return vund_radarr_releases(31); },
       [] { return vund_releases(VUND_SVC_RADARR, 31, 5, 6); }},
      {"Sonarr add", 9, [] { return vund_sonarr_add_series(121361, "/tv", 4); },
       [] { return vund_add(VUND_SVC_SONARR, 121361, "/tv", 4); }},
      {"Radarr add", 5, [] { return vund_radarr_add_movie(603, "/movies", 4); },
       [] { return vund_add(VUND_SVC_RADARR, 603, "/movies", 4); }},
      {"Sonarr search or add", VUND_OK,
       [] {
         return vund_sonarr_search_or_add("tt0944947", "Game of Thrones", 1, 3,
                                          "HD-1080p");
       },
       [] {
         return vund_search_or_add(VUND_SVC_SONARR, "tt0944947",
                                   "Game of Thrones", 1, 3, "HD-1080p");
       }},
      {"Radarr search or add", VUND_OK,
       [] { return vund_radarr_search_or_add("tt0133093", nullptr); },
       [] {
         // The named form has no title and no pair of numbers. The generic one gets "unused" and
         // -1, -1 and must still send the same requests; Radarr's lookup and releases cases pass
         // surplus arguments for the same reason.
         return vund_search_or_add(VUND_SVC_RADARR, "tt0133093", "unused", -1,
                                   -1, nullptr);
       }},
      {"Sonarr grab", VUND_OK,
       [] {
         // The grab picks a row by its position in the list just fetched, so both calls have to
         // sit in one function, after the reset in run().
         vund_sonarr_releases(7, 1, 0);
         return vund_sonarr_grab(1);
       },
       [] {
         vund_releases(VUND_SVC_SONARR, 7, 1, 0);
         return vund_grab(VUND_SVC_SONARR, 1);
       }},
      {"Radarr grab of Sonarr's rows", VUND_ERR_INVALID_ARG,
       [] {
         // Row 0 does exist, as the Sonarr case above grabs row 1 of the same list; the refusal
         // comes from the rows belonging to another service.
         vund_sonarr_releases(7, 1, 0);
         return vund_radarr_grab(0);
       },
       [] {
         vund_releases(VUND_SVC_SONARR, 7, 1, 0);
         return vund_grab(VUND_SVC_RADARR, 0);
       }},
      {"Prowlarr grab", VUND_OK,
       [] {
         vund_prowlarr_search(VUND_KIND_ANY, nullptr, nullptr, "matrix");
         return vund_prowlarr_grab(0);
       },
       [] {
         vund_search(VUND_SVC_PROWLARR, VUND_KIND_ANY, nullptr, nullptr,
                     "matrix");
         return vund_grab(VUND_SVC_PROWLARR, 0);
       }},
      {"Sonarr queue", VUND_OK, [] { return vund_sonarr_queue(1, 10); },
       [] { return vund_queue(VUND_SVC_SONARR, 1, 10); }},
      {"Radarr queue, bad page", VUND_ERR_INVALID_ARG,
       [] { return vund_radarr_queue(0, 10); },
       [] { return vund_queue(VUND_SVC_RADARR, 0, 10); }},
      {"Sonarr search now", 88,
       [=] { return vund_sonarr_search_episodes(ids, 2); },
       [=] { return vund_search_now(VUND_SVC_SONARR, ids, 2); }},
      {"Radarr search now", 88,
       [=] { return vund_radarr_search_movies(ids, 1); },
       [=] { return vund_search_now(VUND_SVC_RADARR, ids, 1); }},
      {"Sonarr command", VUND_CMD_COMPLETED,
       [] { return vund_sonarr_command_status(88); },
       [] { return vund_command_status(VUND_SVC_SONARR, 88); }},
      {"Radarr command, unknown", VUND_ERR_NOT_FOUND,
       [] { return vund_radarr_command_status(7); },
       [] { return vund_command_status(VUND_SVC_RADARR, 7); }},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    const outcome named = run(k.named);
    const outcome generic = run(k.generic);
    // Checked against the table as well, because two forms that fail alike would otherwise pass as
    // equal.
    EXPECT_EQ(named.rc, k.rc);
    // These four repeat part of the last check, since a failure here prints the differing values,
    // while the comparison of whole outcomes only says false. That last one covers the rest, such
    // as the queue, lookup rows and base URLs.
    EXPECT_EQ(generic.requests, named.requests);
    EXPECT_EQ(generic.rc, named.rc);
    EXPECT_EQ(generic.error, named.error);
    EXPECT_EQ(generic.log, named.log);
    EXPECT_TRUE(generic == named);
  }
}

// What a service's row has no entry for, and an index without a service, is
// refused before anything is sent; the message names both.
TEST(SvcCalls, RefusalsSendNothing) {
  const int ids[] = {1};
  // The index is passed into call, so each row names its service once. VUND_SVC_COUNT is 4, the
  // first index past the services, as its message shows; -1 and 7 lie outside as well.
  const struct {
    int svc;
    std::function<int(int)> call;
    const char *msg;
  } cases[] = {
      {VUND_SVC_JACKETT, [=](int s) { return vund_queue(s, 1, 10); },
       "Jackett has no download queue"},
      {VUND_SVC_PROWLARR, [=](int s) { return vund_search_now(s, ids, 1); },
       "Prowlarr has no commands"},
      {VUND_SVC_PROWLARR, [=](int s) { return vund_command_status(s, 1); },
       "Prowlarr has no commands"},
      {VUND_SVC_JACKETT, [=](int s) { return vund_grab(s, 0); },
       "Jackett has no grab"},
      {VUND_SVC_SONARR,
       [=](int s) { return vund_search(s, VUND_KIND_ANY, "tt1", "t", "q"); },
       "Sonarr has no indexer search"},
      {VUND_SVC_PROWLARR, [=](int s) { return vund_lookup(s, "tt1", "t"); },
       "Prowlarr has no lookup"},
      {VUND_SVC_JACKETT, [=](int s) { return vund_library_find(s, 5); },
       "Jackett has no library"},
      {VUND_SVC_PROWLARR, [=](int s) { return vund_releases(s, 5, 1, 1); },
       "Prowlarr has no release search"},
      {VUND_SVC_JACKETT, [=](int s) { return vund_add(s, 5, "/x", 1); },
       "Jackett has no library add"},
      {VUND_SVC_PROWLARR,
       [=](int s) { return vund_search_or_add(s, "tt1", "t", 1, 1, "p"); },
       "Prowlarr has no library add"},
      {VUND_SVC_COUNT, [=](int s) { return vund_test(s); },
       "unknown service 4"},
      {-1, [=](int s) { return vund_queue(s, 1, 10); }, "unknown service -1"},
      {VUND_SVC_COUNT,
       [=](int s) { return vund_configure(s, "127.0.0.1", 0, 0, "k"); },
       "unknown service 4"},
      {7, [=](int s) { return vund_grab(s, 0); }, "unknown service 7"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.msg);
    start();
    // Gives the refusal something it could wrongly clear or add to. Its own requests are dropped
    // from the recorder below, before the call under test.
    vund_jackett_search_imdb("tt0944947", nullptr, nullptr);  // a set and log
    const std::string set = vund_result_json();
    const int log = vund_test_log_count();
    g_rec.seen.clear();
    EXPECT_EQ(k.call(k.svc), VUND_ERR_INVALID_ARG);
    EXPECT_EQ(vund_last_rc(), VUND_ERR_INVALID_ARG);
    EXPECT_STREQ(vund_last_error(), k.msg);
    EXPECT_TRUE(g_rec.seen.empty());
    EXPECT_EQ(vund_test_log_count(), log);
    // The set had rows if the copy taken before lacks an empty results array; in that case the
    // count must still be above 0 after the refusal.
    EXPECT_EQ(vund_result_count() > 0,
              set.find("\"results\":[]") == std::string::npos);
  }
  // Jackett's search takes the kinds of the others and refuses the rest.
  start();
  // The id is a usable one, so the kind alone can cause the refusal.
  EXPECT_EQ(vund_search(VUND_SVC_JACKETT, 3, "tt0944947", nullptr, nullptr),
            VUND_ERR_INVALID_ARG);
  EXPECT_STREQ(vund_last_error(), "Jackett search: unknown kind 3");
  EXPECT_TRUE(g_rec.seen.empty());
  // The order in which the two searches run is unspecified, which does no harm as only their
  // return codes are compared.
  EXPECT_EQ(vund_search(VUND_SVC_JACKETT, VUND_KIND_SERIES, "tt0944947",
                        nullptr, nullptr),
            vund_jackett_search_imdb("tt0944947", nullptr, nullptr));
}

// The item lists and the acts beside the queue refuse exactly where the
// service's capabilities lack their group's bit, naming the group; where the
// bit is set the request goes out (the removal's DELETE needs a transport
// of the second kind, which this one is not).
TEST(SvcCalls, ListsAndActsRefuseExactlyWithoutTheirBit) {
  // what is the end of the refusal message, and sent tells whether this transport sees a request
  // once the bit is set.
  const struct {
    unsigned cap;
    const char *what;
    bool sent;
    std::function<int(int)> call;
  } groups[] = {
      {VUND_CAP_CALENDAR, "calendar", true,
       [](int s) { return vund_calendar(s, 0, 86400); }},
      {VUND_CAP_HISTORY, "history", true,
       [](int s) { return vund_history_since(s, 0); }},
      {VUND_CAP_WANTED, "wanted list", true,
       [](int s) { return vund_wanted_missing(s, 1, 10); }},
      {VUND_CAP_HEALTH, "health", true, [](int s) { return vund_health(s); }},
      {VUND_CAP_DISK_SPACE, "disk space", true,
       [](int s) { return vund_disk_space(s); }},
      {VUND_CAP_QUEUE_REMOVE, "queue removal", false,
       [](int s) { return vund_queue_remove(s, 1, 0); }},
      {VUND_CAP_SEASON_SEARCH, "season search", true,
       [](int s) { return vund_search_season(s, 7, 1); }},
  };
  // By the capabilities listed in the last test, Jackett has none of the seven groups, Sonarr all
  // seven, Radarr all but season search, and Prowlarr only health: 14 of the 28 calls go through.
  for (int svc = 0; svc < vund_service_count(); svc++) {
    for (const auto &g : groups) {
      const std::string refusal =
          std::string(vund_service_name(svc)) + " has no " + g.what;
      SCOPED_TRACE(refusal);
      start();
      const int rc = g.call(svc);
      if (vund_service_caps(svc) & g.cap) {
        // The return code is not checked here, only printed on failure: start() sets no route for
        // a calendar, for one, so a request that goes out may well come back as a 404.
        EXPECT_NE(vund_last_error(), refusal);
        // Works both ways: for queue removal sent is false, so a GET or POST sent in its place
        // would fail the test.
        EXPECT_EQ(!g_rec.seen.empty(), g.sent) << rc;
      } else {
        EXPECT_EQ(rc, VUND_ERR_INVALID_ARG);
        EXPECT_EQ(vund_last_error(), refusal);
        EXPECT_TRUE(g_rec.seen.empty());
      }
    }
  }
}

// Names and capabilities as hosts read them to build their own tables.
TEST(SvcCalls, NamesAndCapabilities) {
  // The masks are compared whole, so a bit too many fails just as a missing one does, and a new
  // capability has to be entered here. An index outside the range yields an empty name, not null,
  // and no bits.
  const struct {
    int svc;
    const char *name;
    unsigned caps;
  } cases[] = {
      {VUND_SVC_JACKETT, "Jackett", VUND_CAP_TEST | VUND_CAP_SEARCH},
      {VUND_SVC_SONARR, "Sonarr",
       VUND_CAP_TEST | VUND_CAP_LOOKUP | VUND_CAP_LIBRARY | VUND_CAP_RELEASES |
           VUND_CAP_ADD | VUND_CAP_GRAB | VUND_CAP_QUEUE | VUND_CAP_COMMANDS |
           VUND_CAP_CALENDAR | VUND_CAP_HISTORY | VUND_CAP_WANTED |
           VUND_CAP_HEALTH | VUND_CAP_DISK_SPACE | VUND_CAP_QUEUE_REMOVE |
           VUND_CAP_SEASON_SEARCH},
      {VUND_SVC_RADARR, "Radarr",
       VUND_CAP_TEST | VUND_CAP_LOOKUP | VUND_CAP_LIBRARY | VUND_CAP_RELEASES |
           VUND_CAP_ADD | VUND_CAP_GRAB | VUND_CAP_QUEUE | VUND_CAP_COMMANDS |
           VUND_CAP_CALENDAR | VUND_CAP_HISTORY | VUND_CAP_WANTED |
           VUND_CAP_HEALTH | VUND_CAP_DISK_SPACE | VUND_CAP_QUEUE_REMOVE},
      {VUND_SVC_PROWLARR, "Prowlarr",
       VUND_CAP_TEST | VUND_CAP_SEARCH | VUND_CAP_GRAB | VUND_CAP_HEALTH},
      {VUND_SVC_COUNT, "", 0},
      {-1, "", 0},
  };
  for (const auto &k : cases) {
    // Compares the characters, not the pointers; a null name would not equal the empty one.
    EXPECT_STREQ(vund_service_name(k.svc), k.name) << k.svc;
    EXPECT_EQ(vund_service_caps(k.svc), k.caps) << k.svc;
  }
}

}  // namespace
