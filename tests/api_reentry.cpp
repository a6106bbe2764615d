// Re-entrant hosts: a transport that calls back into the library while a
// request is in flight. Context-changing exports refuse and change nothing of
// the running operation; reading exports and the provider handler work.
#include <functional>
#include <map>

#include "api_ops_util.h"

using namespace ops;

namespace {

constexpr const char *kBusy = "refused: called from inside a transport call";

// A host transport answering from a table; the hook runs inside the request
// numbered `at` (0 first), before the answer is handed back.
struct hook_io {
  std::map<std::string, std::pair<long, std::string>> routes;
  std::vector<std::string> asked;
  std::vector<std::string> posts;
  int at = -1;
  std::function<void()> hook;

  static int answer(hook_io *t, const char *url, char **ob, long *code) {
    int n = static_cast<int>(t->asked.size());
    t->asked.push_back(url);
    if (n == t->at && t->hook) t->hook();
    auto it = t->routes.find(url);
    if (it == t->routes.end()) return -1;
    *code = it->second.first;
    *ob = strdup(it->second.second.c_str());
    return 0;
  }
  static int get(void *ctx, const char *url, char **ob, long *code, char **) {
    return answer(static_cast<hook_io *>(ctx), url, ob, code);
  }
  static int post(void *ctx, const char *url, const char *body, const char *,
                  char **ob, long *code, char **) {
    hook_io *t = static_cast<hook_io *>(ctx);
    t->posts.push_back(body);
    return answer(t, url, ob, code);
  }
  static void release(void *, void *p) { free(p); }
};

const std::string kSonarrLookup =
    url(1, "/api/v3/series/lookup", "term=tt0944947");
const std::string kSeries = url(1, "/api/v3/series", "tvdbId=121361");
const std::string kRadarrLookup =
    url(2, "/api/v3/movie/lookup/imdb", "imdbId=tt0133093");

void script_series(hook_io &t) {
  t.routes[kSonarrLookup] = {200, fixture("ops/sonarr_lookup.json")};
  t.routes[kSeries] = {200, R"([{"id":57,"title":"Game of Thrones"}])"};
  t.routes[url(1, "/api/v3/rootfolder")] = {200,
                                            fixture("ops/rootfolder.json")};
  t.routes[url(1, "/api/v3/qualityprofile")] = {
      200, fixture("ops/qualityprofile.json")};
  t.routes[url(1, "/api/v3/episode", "seriesId=57&seasonNumber=1")] = {
      200, fixture("ops/episodes_s1.json")};
  t.routes[url(1, "/api/v3/release", "episodeId=42")] = {
      200, fixture("ops/releases.json")};
}

void script_movie(hook_io &t) {
  t.routes[kRadarrLookup] = {200, fixture("ops/radarr_movie.json")};
  t.routes[url(2, "/api/v3/movie", "tmdbId=603")] = {200, "[]"};
  t.routes[url(2, "/api/v3/rootfolder")] = {200, R"([{"path":"/movies/"}])"};
  t.routes[url(2, "/api/v3/qualityprofile")] = {
      200, fixture("ops/qualityprofile.json")};
  t.routes[url(2, "/api/v3/movie")] = {201, R"({"id":31})"};
  t.routes[url(2, "/api/v3/release", "movieId=31")] = {
      200, fixture("ops/releases.json")};
}

// Everything a host can read of the outcome, as one comparable text.
std::string outcome(const hook_io &t) {
  std::string s = "rc " + std::to_string(vund_last_rc()) + "\nerr " +
                  vund_last_error() + "\nhttp " +
                  std::to_string(vund_last_http_code()) + "\n";
  for (const std::string &w : warnings()) s += "warn " + w + "\n";
  for (const auto &e : log_entries())
    s += "log " + e.first + " " + e.second + "\n";
  s += std::string("json ") + vund_result_json() + "\n";
  s += "lookup " + std::to_string(vund_lookup_count()) + " " +
       std::to_string(vund_lookup_match()) + " " + vund_lookup_title(0) + "\n";
  s += std::string("root ") + vund_rootfolder() + " qp " +
       std::to_string(vund_quality_profile_count()) + "\n";
  s += "armed " + std::to_string(vund_library_writes_armed()) + " timeout " +
       std::to_string(vund_timeout_ms()) + "\n";
  for (int i = 0; i <= VUND_SVC_PROWLARR; i++)
    s += std::string("base ") + vund_base_url(i) + "\n";
  s += std::string("queue ") + vund_queue_json() + "\ncommand " +
       vund_command_message() + "\nitems " + vund_items_json() + "\n";
  for (const std::string &u : t.asked) s += "asked " + u + "\n";
  for (const std::string &b : t.posts) s += "posted " + b + "\n";
  return s;
}

class Reentry : public ::testing::Test {
 protected:
  hook_io t;
  kestrune_io io{&t, hook_io::get, hook_io::post, hook_io::release};

  void SetUp() override {
    start();
    vund_set_io(&io);
    vund_arm_library_writes(1);
  }
  void TearDown() override {
    vund_reset();
    vund_fake_reset();
  }
  void rerun() {
    t.asked.clear();
    t.posts.clear();
  }
};

// The running search-or-add holds its lookup row across the library find; a
// reset there used to free it under the operation.
TEST_F(Reentry, ResetInsideTheLibraryFindOfSearchOrAdd) {
  script_series(t);
  ASSERT_EQ(vund_sonarr_search_or_add("tt0944947", nullptr, 1, 3, nullptr),
            VUND_OK);
  const std::string want = outcome(t);
  ASSERT_EQ(t.asked.at(1), kSeries);

  rerun();
  t.at = 1;
  t.hook = [] { vund_reset(); };
  EXPECT_EQ(vund_sonarr_search_or_add("tt0944947", nullptr, 1, 3, nullptr),
            VUND_OK);
  EXPECT_EQ(outcome(t), want);
}

// The add posts a copy of the lookup object it holds; a lookup during the
// root-folder request used to replace it under the operation.
TEST_F(Reentry, LookupInsideTheRootFolderRequestOfAnAdd) {
  script_movie(t);
  ASSERT_EQ(vund_radarr_search_or_add("tt0133093", nullptr), VUND_OK);
  const std::string want = outcome(t);
  ASSERT_EQ(t.asked.at(2), url(2, "/api/v3/rootfolder"));

  rerun();
  t.at = 2;
  int inner = 0;
  std::string msg;
  t.hook = [&] {
    inner = vund_radarr_lookup_imdb("tt0133093");
    msg = vund_last_error();
  };
  EXPECT_EQ(vund_radarr_search_or_add("tt0133093", nullptr), VUND_OK);
  EXPECT_EQ(inner, VUND_ERR_INVALID_ARG);
  EXPECT_EQ(msg, kBusy);
  EXPECT_EQ(outcome(t), want);
}

// Every export that changes the context, with arguments that would change
// it; kVoid marks the ones that return nothing.
constexpr int kVoid = 1000;
const struct {
  const char *name;
  int (*call)();
} kChanging[] = {
    {"reset", [] { return vund_reset(), kVoid; }},
    {"jackett_configure",
     [] { return vund_jackett_configure("other", 1, 1, "k"); }},
    {"sonarr_configure",
     [] { return vund_sonarr_configure("other", 1, 1, "k"); }},
    {"radarr_configure",
     [] { return vund_radarr_configure("other", 1, 1, "k"); }},
    {"set_io", [] { return vund_set_io(nullptr), kVoid; }},
    {"use_fake", [] { return vund_use_fake(), kVoid; }},
    {"use_curl", [] { return vund_use_curl(); }},
    {"set_timeout_ms", [] { return vund_set_timeout_ms(5), kVoid; }},
    {"arm", [] { return vund_arm_library_writes(0), kVoid; }},
    {"jackett_test", [] { return vund_jackett_test(); }},
    {"sonarr_test", [] { return vund_sonarr_test(); }},
    {"radarr_test", [] { return vund_radarr_test(); }},
    {"search_imdb", [] { return vund_jackett_search_imdb("tt1", "t", "q"); }},
    {"search_query", [] { return vund_jackett_search_query("q"); }},
    {"search_query_empty", [] { return vund_jackett_search_query(""); }},
    {"sonarr_lookup", [] { return vund_sonarr_lookup("tt0944947", "x"); }},
    {"radarr_lookup", [] { return vund_radarr_lookup_imdb("tt0133093"); }},
    {"sonarr_find", [] { return vund_sonarr_library_find(121361); }},
    {"radarr_find", [] { return vund_radarr_library_find(603); }},
    {"sonarr_releases", [] { return vund_sonarr_releases(57, 1, 3); }},
    {"radarr_releases", [] { return vund_radarr_releases(31); }},
    {"sonarr_add", [] { return vund_sonarr_add_series(121361, "/tv", 4); }},
    {"radarr_add", [] { return vund_radarr_add_movie(603, "/m", 4); }},
    {"sonarr_search_or_add",
     [] { return vund_sonarr_search_or_add("tt0944947", "x", 1, 3, "4"); }},
    {"radarr_search_or_add",
     [] { return vund_radarr_search_or_add("tt0133093", "4"); }},
    {"parse_jackett", [] { return vund_parse_jackett("{\"Results\":[]}"); }},
    {"parse_jackett_null", [] { return vund_parse_jackett(nullptr); }},
    {"parse_arr", [] { return vund_parse_arr_releases("[]"); }},
    {"parse_torznab",
     [] { return vund_parse_torznab_indexers("<indexers></indexers>"); }},
    {"set_deadline_ms", [] { return vund_set_deadline_ms(5), kVoid; }},
    {"sonarr_grab", [] { return vund_sonarr_grab(0); }},
    {"radarr_grab", [] { return vund_radarr_grab(0); }},
    {"prowlarr_configure",
     [] { return vund_prowlarr_configure("other", 1, 1, "k"); }},
    {"prowlarr_test", [] { return vund_prowlarr_test(); }},
    {"prowlarr_search",
     [] { return vund_prowlarr_search(VUND_KIND_MOVIE, "tt1", "t", "q"); }},
    {"prowlarr_search_bad_kind",
     [] { return vund_prowlarr_search(9, nullptr, nullptr, nullptr); }},
    {"prowlarr_grab", [] { return vund_prowlarr_grab(0); }},
    {"sonarr_queue", [] { return vund_sonarr_queue(1, 20); }},
    {"radarr_queue", [] { return vund_radarr_queue(1, 20); }},
    {"sonarr_search_episodes",
     [] {
       static const int ids[] = {42};
       return vund_sonarr_search_episodes(ids, 1);
     }},
    {"radarr_search_movies",
     [] {
       static const int ids[] = {31};
       return vund_radarr_search_movies(ids, 1);
     }},
    {"sonarr_command_status", [] { return vund_sonarr_command_status(5); }},
    {"radarr_command_status", [] { return vund_radarr_command_status(5); }},
    {"calendar", [] { return vund_calendar(1, 0, 86400); }},
    {"history_since", [] { return vund_history_since(2, 0); }},
    {"wanted_missing", [] { return vund_wanted_missing(1, 1, 10); }},
    {"health", [] { return vund_health(3); }},
    {"disk_space", [] { return vund_disk_space(2); }},
    {"queue_remove", [] { return vund_queue_remove(1, 5, 0); }},
    {"search_season", [] { return vund_search_season(1, 7, 1); }},
};

// Calls every changing export; each one that returns a code refuses with
// the message, readable right after the call.
std::string call_all_changing() {
  std::string bad;
  for (const auto &e : kChanging) {
    int rc = e.call();
    if (rc == kVoid) continue;
    if (rc != VUND_ERR_INVALID_ARG) bad += std::string(e.name) + " rc ";
    if (strcmp(vund_last_error(), kBusy) != 0)
      bad += std::string(e.name) + " msg '" + vund_last_error() + "' ";
  }
  return bad;
}

// At every request of a whole search-or-add, every changing export refuses
// and the outcome is that of an undisturbed run.
TEST_F(Reentry, EveryChangingExportRefusesAtEveryRequest) {
  for (bool series : {true, false}) {
    t.routes.clear();
    series ? script_series(t) : script_movie(t);
    auto run = [&] {
      return series ? vund_sonarr_search_or_add("tt0944947", nullptr, 1, 3, "4")
                    : vund_radarr_search_or_add("tt0133093", "4");
    };
    // a queue page and a command's message, which nothing below may touch
    const std::string queue = url(1, "/api/v3/queue", "page=1&pageSize=20");
    t.routes[queue] = {200, fixture("ops/sonarr_queue.json")};
    t.routes[url(1, "/api/v3/command/5")] = {
        200, R"({"status":"started","message":"m"})"};
    t.routes[url(1, "/api/v3/health")] = {200, fixture("ops/health.json")};
    ASSERT_EQ(vund_sonarr_queue(1, 20), VUND_OK);
    ASSERT_EQ(vund_sonarr_command_status(5), VUND_CMD_STARTED);
    ASSERT_EQ(vund_health(1), VUND_OK);
    ASSERT_EQ(vund_queue_count(), 3);
    rerun();
    t.at = -1;
    ASSERT_EQ(run(), VUND_OK);
    const std::string want = outcome(t);
    ASSERT_NE(want.find("queue {\"service\":\"sonarr\""), std::string::npos);
    ASSERT_NE(want.find("command m\n"), std::string::npos);
    ASSERT_NE(want.find("items {\"service\":\"sonarr\",\"list\":\"health\""),
              std::string::npos);
    const int requests = static_cast<int>(t.asked.size());
    ASSERT_GE(requests, 6);
    for (int k = 0; k < requests; k++) {
      rerun();
      t.at = k;
      std::string bad = "hook did not run";
      int inner_rc = 0;
      t.hook = [&] {
        bad = call_all_changing();
        inner_rc = vund_last_rc();
      };
      EXPECT_EQ(run(), VUND_OK) << "request " << k;
      EXPECT_EQ(bad, "") << "request " << k;
      EXPECT_EQ(inner_rc, VUND_ERR_INVALID_ARG) << "request " << k;
      EXPECT_EQ(outcome(t), want) << "request " << k;
    }
  }
}

// Inside the queue's own request the changing exports refuse too, and the
// page read afterwards is the whole page.
TEST_F(Reentry, QueueRequestRefusesAndReadsItsPage) {
  const std::string queue = url(1, "/api/v3/queue", "page=1&pageSize=20");
  t.routes[queue] = {200, fixture("ops/sonarr_queue.json")};
  ASSERT_EQ(vund_sonarr_queue(1, 20), VUND_OK);
  const std::string want = outcome(t);
  rerun();
  t.at = 0;
  std::string bad = "hook did not run";
  t.hook = [&] {
    bad = call_all_changing();
    // what a reader sees meanwhile: the previous page is already gone
    if (vund_queue_count() != 0) bad += "entries while in flight";
  };
  EXPECT_EQ(vund_sonarr_queue(1, 20), VUND_OK);
  EXPECT_EQ(bad, "");
  EXPECT_EQ(vund_queue_count(), 3);
  EXPECT_EQ(outcome(t), want);
}

// A failing operation keeps its own failure, not the refusal's message.
TEST_F(Reentry, FailingOperationKeepsItsOwnMessage) {
  script_series(t);
  t.routes[url(1, "/api/v3/rootfolder")] = {503, "down"};
  ASSERT_EQ(vund_sonarr_search_or_add("tt0944947", nullptr, 1, 3, nullptr),
            VUND_ERR_HTTP);
  const std::string want = outcome(t);
  ASSERT_EQ(t.asked.size(), 3u);

  rerun();
  t.at = 2;
  int curl = 0, kept = 0;
  t.hook = [&] {
    (void)vund_sonarr_test();
    curl = vund_use_curl();  // a setting: leaves the last result code alone
    kept = vund_last_rc();
  };
  EXPECT_EQ(vund_sonarr_search_or_add("tt0944947", nullptr, 1, 3, nullptr),
            VUND_ERR_HTTP);
  EXPECT_EQ(curl, VUND_ERR_INVALID_ARG);
  EXPECT_EQ(kept, VUND_ERR_INVALID_ARG);
  EXPECT_STREQ(vund_last_error(), "Sonarr rootfolder: HTTP 503");
  EXPECT_EQ(outcome(t), want);
}

// A second host transport answering a Sonarr validation of host "h", key
// "K"; its hook runs at the first request.
void script_validation(hook_io &h) {
  h.routes["http://h:8989/api/v3/rootfolder?apikey=K"] = {
      200, R"([{"path":"/tv"}])"};
  h.routes["http://h:8989/api/v3/qualityprofile?apikey=K"] = {
      200, R"([{"id":1,"name":"Any"}])"};
  h.at = 0;
}

// Reading exports, the scripted transport's own exports and the provider
// handler's validation keep working from inside a transport.
TEST_F(Reentry, ReadingExportsAndValidationWork) {
  script_series(t);
  ASSERT_EQ(vund_sonarr_search_or_add("tt0944947", nullptr, 1, 3, nullptr),
            VUND_OK);
  const std::string want = outcome(t);

  // A second host transport for the validation, itself calling back.
  hook_io other;
  kestrune_io other_io{&other, hook_io::get, nullptr, hook_io::release};
  script_validation(other);
  int nested_rc = 0;
  other.hook = [&] { nested_rc = vund_sonarr_configure("x", 1, 0, "k"); };

  rerun();
  t.at = 4;  // the add's POST: lookup rows, root and profiles are all there
  std::string seen;
  int qenta = -100;
  char out[512];
  t.hook = [&] {
    seen = std::to_string(vund_timeout_ms()) + " " + vund_base_url(1) + " " +
           std::to_string(vund_lookup_match()) + " " + vund_rootfolder() + " " +
           std::to_string(vund_quality_profile_pick("HD-1080p")) + " " +
           vund_imdb_numeric("tt0944947");
    (void)vund_result_json();
    (void)vund_result_field(0, "title");
    EXPECT_EQ(vund_fake_set("http://127.0.0.1:1/x", 200, "[]"), VUND_OK);
    EXPECT_EQ(vund_fake_calls("http://127.0.0.1:1/x"), 0);
    qenta = vund_qenta_handler("SONARR")->validate(
        &other_io, R"({"Host":"h","APIKey":"K","ID":"e"})", out, sizeof out);
  };
  EXPECT_EQ(vund_sonarr_search_or_add("tt0944947", nullptr, 1, 3, nullptr),
            VUND_OK);
  EXPECT_EQ(seen, "100000 http://10.0.0.2:8989 2 /data/tv 4 944947");
  EXPECT_EQ(qenta, QENTA_OK);
  EXPECT_STREQ(out, R"({"RuntimeType":"SONARR","URL":"http://h:8989"})");
  EXPECT_EQ(nested_rc, VUND_ERR_INVALID_ARG);
  EXPECT_EQ(outcome(t), want);
}

// The buffers a transport hands out go back through its free_buf while the
// operation still runs: a call from there is refused as one from inside the
// request, and the operation ends as it would have without it.
TEST_F(Reentry, CallsFromFreeBufAreRefused) {
  script_series(t);
  ASSERT_EQ(vund_sonarr_search_or_add("tt0944947", nullptr, 1, 3, nullptr),
            VUND_OK);
  const std::string want = outcome(t);
  static std::string seen;
  seen.clear();
  kestrune_io freeing{&t, hook_io::get, hook_io::post, [](void *, void *p) {
                        free(p);
                        const int rc = vund_sonarr_configure("x", 1, 0, "k");
                        vund_reset();
                        if (seen.empty())
                          seen = std::to_string(rc) + " " + vund_last_error();
                      }};
  vund_set_io(&freeing);
  rerun();
  EXPECT_EQ(vund_sonarr_search_or_add("tt0944947", nullptr, 1, 3, nullptr),
            VUND_OK);
  EXPECT_EQ(seen, std::string("-10 ") + kBusy);
  vund_set_io(&io);
  EXPECT_EQ(outcome(t), want);
}

// A validation runs on a session of its own: from inside its transport the
// default session is another session, which takes the call, and the
// validation's outcome is its own.
TEST_F(Reentry, ValidationTransportReachesTheDefaultSession) {
  hook_io other;
  kestrune_io other_io{&other, hook_io::get, nullptr, hook_io::release};
  script_validation(other);
  int inner = 0;
  std::string msg = "hook did not run";
  other.hook = [&] {
    inner = vund_sonarr_configure("x", 1, 0, "k");
    msg = vund_last_error();
  };
  ASSERT_EQ(vund_radarr_library_find(-1), VUND_ERR_INVALID_ARG);
  char out[512];
  EXPECT_EQ(
      vund_qenta_handler("SONARR")->validate(
          &other_io, R"({"Host":"h","APIKey":"K","ID":"e"})", out, sizeof out),
      QENTA_OK);
  EXPECT_STREQ(out, R"({"RuntimeType":"SONARR","URL":"http://h:8989"})");
  EXPECT_EQ(inner, VUND_OK);
  EXPECT_EQ(msg, "");
  EXPECT_EQ(vund_last_rc(), VUND_OK);
  EXPECT_STREQ(vund_base_url(1), "http://x:1");
}

}  // namespace
