// Sessions: each one a state of its own beside the default session, one call
// at a time on each, calls on different sessions side by side.
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "api_ops_util.h"

using namespace ops;

namespace {

// One reading function in either form: on s, or on the default session when
// s is null.
#define R(name, ...) \
  (s ? vund_s_##name(s __VA_OPT__(, ) __VA_ARGS__) : vund_##name(__VA_ARGS__))

// Everything a host can read of a session, as one comparable text.
std::string dump(vund_session *s) {
  std::string d = "rc " + std::to_string(R(last_rc)) + " http " +
                  std::to_string(R(last_http_code)) + " err " + R(last_error) +
                  "\n";
  for (int i = 0; i < R(warning_count); i++)
    d += std::string("warn ") + R(warning, i) + "\n";
  for (int i = 0; i < R(test_log_count); i++)
    d += std::string("log ") + R(test_log_key, i) + " " + R(test_log_text, i) +
         "\n";
  for (int svc = 0; svc < VUND_SVC_COUNT; svc++)
    d += std::string("base ") + R(base_url, svc) + " " +
         R(service_version, svc) + "\n";
  d += "retry " + std::to_string(R(retry_after_s)) + "\n";
  d += "timeout " + std::to_string(R(timeout_ms)) + " deadline " +
       std::to_string(R(deadline_ms)) + " armed " +
       std::to_string(R(library_writes_armed)) + " stage " +
       std::to_string(R(search_stage)) + "\n";
  d += std::string("root ") + R(rootfolder) + " qp " +
       std::to_string(R(quality_profile_count)) + " " +
       std::to_string(R(quality_profile_id, 0)) + R(quality_profile_name, 0) +
       " pick " + std::to_string(R(quality_profile_pick, "x")) + "\n";
  d += "lookup " + std::to_string(R(lookup_count)) + " " +
       std::to_string(R(lookup_match)) + R(lookup_title, 0) +
       R(lookup_clean_title, 0) + R(lookup_imdb, 0) +
       std::to_string(R(lookup_tvdb, 0)) + std::to_string(R(lookup_tmdb, 0)) +
       std::to_string(R(lookup_year, 0)) +
       std::to_string(R(lookup_library_id, 0)) + "\n";
  d += "rows " + std::to_string(R(result_count)) + "\n";
  for (int i = 0; i <= R(result_count); i++) {  // one out of range too
    unsigned long long size = 0;
    int known = R(result_size, i, &size);
    d += std::string(" ") + R(result_title, i) + "|" + R(result_tracker, i) +
         "|" + R(result_tracker_id, i) + "|" + R(result_guid, i) + "|" +
         R(result_link, i) + "|" + R(result_details, i) + "|" +
         R(result_magnet, i) + "|" + R(result_info_hash, i) + "|" +
         R(result_category_desc, i) + "|" + R(result_imdb, i) + "|" +
         R(result_tmdb, i) + "|" + R(result_tvdb, i) + "|" +
         std::to_string(known) + "/" + std::to_string(size) + "|" +
         std::to_string(R(result_seeders, i)) + "|" +
         std::to_string(R(result_peers, i)) + "|" +
         std::to_string(R(result_files, i)) + "|" +
         std::to_string(R(result_category_count, i)) + ":" +
         std::to_string(R(result_category, i, 0)) + "|" +
         std::to_string(R(result_publish_date, i)) + "|" +
         std::to_string(R(result_download_volume_factor, i)) + "|" +
         std::to_string(R(result_season, i)) + "|" +
         std::to_string(R(result_episode, i)) + "|" +
         std::to_string(R(result_full_season, i)) + "|" +
         R(result_field, i, "Title") + "\n";
  }
  d += "indexers " + std::to_string(R(indexer_count)) + " errored " +
       std::to_string(R(indexers_errored)) + "\n";
  for (int i = 0; i <= R(indexer_count); i++)
    d += std::string(" ") + R(indexer_id, i) + "|" + R(indexer_name, i) + "|" +
         std::to_string(R(indexer_status, i)) + "|" +
         std::to_string(R(indexer_results, i)) + "|" + R(indexer_error, i) +
         "\n";
  d += std::string("json ") + R(result_json) + "\n";
  d += "queue " + std::to_string(R(queue_count)) + " " +
       std::to_string(R(queue_total)) + "\n";
  for (int i = 0; i <= R(queue_count); i++)
    d += " " + std::to_string(R(queue_id, i)) + "|" +
         std::to_string(R(queue_item_id, i)) + "|" +
         std::to_string(R(queue_episode_id, i)) + "|" + R(queue_title, i) +
         "|" + R(queue_status, i) + "|" + R(queue_tracked_state, i) + "|" +
         R(queue_tracked_status, i) + "|" + R(queue_protocol, i) + "|" +
         R(queue_client, i) + "|" + R(queue_indexer, i) + "|" +
         R(queue_download_id, i) + "|" + R(queue_error, i) + "|" +
         std::to_string(R(queue_size, i)) + "|" +
         std::to_string(R(queue_size_left, i)) + "|" +
         std::to_string(R(queue_permille, i)) + "|" +
         std::to_string(R(queue_time_left_s, i)) + "|" +
         std::to_string(R(queue_eta, i)) + "\n";
  d += std::string("queue json ") + R(queue_json) + "\ncommand " +
       R(command_message) + " " + std::to_string(R(command_result)) +
       "\nimdb " + R(imdb_numeric, "tt0133093") + "\n";
  return d;
}

// Owns a session for one test.
struct session {
  vund_session *s = vund_session_open();
  session() = default;
  ~session() { EXPECT_EQ(vund_session_close(s), VUND_OK); }
  session(const session &) = delete;
  session &operator=(const session &) = delete;
  operator vund_session *() const { return s; }
};

const std::string kJackettAnswer = R"({"Results":[
  {"Title":"Matrix 1080p","Tracker":"t1","TrackerId":"a","Guid":"g1",
   "Size":1000,"Seeders":5,"Imdb":133093,"Category":[2000,2040]},
  {"Title":"Matrix 720p","Tracker":"t2","Size":"x","Seeders":[1]}],
 "Indexers":[{"ID":"a","Name":"A","Status":2,"Results":1},
             {"ID":"b","Name":"B","Status":1,"Error":"down"}]})";

const std::string kReleases = R"([
  {"title":"Matrix.1999.2160p","guid":"rg1","indexerId":4,"size":5,
   "seeders":9,"protocol":"torrent"}])";

class Sessions : public ::testing::Test {
 protected:
  void SetUp() override { start(); }
  void TearDown() override {
    vund_reset();
    vund_fake_reset();
  }
};

// A new session answers as the default one does after vund_reset(), and a
// NULL session gives every reading function's empty value and refuses every
// call that returns a code.
TEST_F(Sessions, NewAndNullSessions) {
  vund_reset();
  const std::string fresh = dump(nullptr);
  session s;
  ASSERT_NE(s.s, nullptr);
  EXPECT_EQ(dump(s), fresh);

  vund_session *none = nullptr;
  std::string null_dump = std::to_string(vund_s_last_rc(none));
  null_dump += vund_s_last_error(none);
  null_dump += std::to_string(vund_s_timeout_ms(none));
  null_dump += vund_s_result_json(none);
  null_dump += vund_s_queue_json(none);
  null_dump += vund_s_imdb_numeric(none, "tt1");
  null_dump += std::to_string(vund_s_result_size(none, 0, nullptr));
  null_dump += std::to_string(vund_s_lookup_match(none));
  null_dump += std::to_string(vund_s_queue_total(none));
  null_dump += " " + std::to_string(vund_s_parse_jackett(none, "{}"));
  null_dump += " " + std::to_string(vund_s_parse_arr_releases(none, "[]"));
  null_dump +=
      " " + std::to_string(vund_s_parse_torznab_indexers(none, "<x/>"));
  null_dump += " " + std::to_string(vund_s_use_curl(none));
  vund_s_reset(none);
  vund_s_set_timeout_ms(none, 5);
  vund_s_use_fake(none);
  EXPECT_EQ(null_dump, "0100000-6-1-1 -10 -10 -10 -10");
  // A text read with its length sets the length to 0 on the empty answer too.
  size_t len = 99;
  EXPECT_STREQ(vund_s_result_field_text(none, 0, 0, &len), "");
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(vund_s_parse_jackett_n(none, "{}", 2), VUND_ERR_INVALID_ARG);
  // A block read refuses, writing nothing, rather than look like an end.
  const char *text = nullptr;
  long long number = -99;
  len = 99;
  EXPECT_EQ(vund_s_result_texts(none, 0, 1, 0, &text, &len),
            VUND_ERR_INVALID_ARG);
  EXPECT_EQ(vund_s_result_numbers(none, 0, 1, 0, &number),
            VUND_ERR_INVALID_ARG);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(len, 99u);
  EXPECT_EQ(number, -99);
  EXPECT_EQ(vund_session_close(nullptr), VUND_OK);
}

// The same calls on a session and on the default one leave the same
// outcome: the two forms are one function.
TEST_F(Sessions, FormsAgree) {
  session s;
  const struct {
    const char *name;
    std::function<int(vund_session *)> call;
  } steps[] = {
      {"jackett",
       [](vund_session *s) {
         return R(parse_jackett, kJackettAnswer.c_str());
       }},
      {"releases",
       [](vund_session *s) {
         return R(parse_arr_releases, kReleases.c_str());
       }},
      {"releases empty",
       [](vund_session *s) { return R(parse_arr_releases, "[]"); }},
      {"torznab",
       [](vund_session *s) {
         return R(parse_torznab_indexers,
                  "<indexers><indexer id=\"x\" configured=\"true\"><title>X"
                  "</title></indexer></indexers>");
       }},
      {"null", [](vund_session *s) { return R(parse_jackett, nullptr); }},
      {"not json", [](vund_session *s) { return R(parse_jackett, "{"); }},
  };
  for (const auto &step : steps) {
    vund_reset();
    vund_s_reset(s);
    for (vund_session *on : {static_cast<vund_session *>(nullptr), s.s}) {
      vund_session *s = on;
      R(set_timeout_ms, 2500);
      R(set_deadline_ms, 40);
      R(arm_library_writes, 7);
    }
    const int d = step.call(nullptr), o = step.call(s);
    EXPECT_EQ(o, d) << step.name;
    EXPECT_EQ(dump(s), dump(nullptr)) << step.name;
  }
}

// Settings and sets of one session stay its own: the default session and a
// second session are untouched, and their texts stay valid.
TEST_F(Sessions, IndependentOfEachOther) {
  set(url(1, "/api/v3/queue", "page=1&pageSize=20"), 200,
      fixture("ops/sonarr_queue.json"));
  ASSERT_EQ(vund_sonarr_queue(1, 20), VUND_OK);
  ASSERT_EQ(vund_parse_arr_releases(kReleases.c_str()), VUND_OK);
  vund_arm_library_writes(1);
  const std::string before = dump(nullptr);
  const char *title = vund_result_title(0);
  const char *json = vund_result_json();  // until the next one on it
  const std::string json_copy = json;

  session a, b;
  const std::string fresh = dump(b);
  EXPECT_EQ(vund_s_parse_jackett(a, kJackettAnswer.c_str()), VUND_PARTIAL);
  vund_s_set_timeout_ms(a, 2500);
  vund_s_set_deadline_ms(a, 900);
  vund_s_use_fake(a);
  EXPECT_EQ(
      vund_s_configure_url(a, VUND_SVC_RADARR, "http://radarr-4k:7879/", "k4"),
      VUND_OK);
  EXPECT_EQ(vund_s_set_header(a, VUND_SVC_RADARR, "X-Tenant", "4k"), VUND_OK);
  EXPECT_STREQ(vund_s_base_url(a, VUND_SVC_RADARR), "http://radarr-4k:7879");
  const char *a_json = vund_s_result_json(a);
  const std::string a_json_copy = a_json;
  EXPECT_EQ(vund_s_result_count(a), 2);
  EXPECT_EQ(vund_s_timeout_ms(a), 2500);

  EXPECT_EQ(vund_s_parse_arr_releases(b, "[]"), VUND_ERR_EMPTY);
  vund_s_reset(b);
  EXPECT_EQ(dump(b), fresh);
  EXPECT_STREQ(title, "Matrix.1999.2160p");
  EXPECT_EQ(std::string(json), json_copy);
  EXPECT_EQ(std::string(a_json), a_json_copy);
  EXPECT_EQ(dump(nullptr), before);

  vund_reset();  // the default session's reset leaves the others alone
  EXPECT_EQ(vund_s_result_count(a), 2);
  EXPECT_EQ(vund_s_deadline_ms(a), 900);
  EXPECT_EQ(std::string(a_json), a_json_copy);
}

// A grab is refused when the set it picks from was replaced, and only then:
// a set parsed on another session is not the grabbing session's.
TEST_F(Sessions, GrabRefusedOnlyWhenItsOwnSetChanged) {
  vund_arm_library_writes(1);
  set(url(2, "/api/v3/release", "movieId=31"), 200, kReleases);
  set(url(2, "/api/v3/release"), 200, R"({"guid":"rg1"})");
  ASSERT_EQ(vund_radarr_releases(31), VUND_OK);
  session other;
  for (int i = 0; i < 3; i++)
    ASSERT_EQ(vund_s_parse_arr_releases(other, kReleases.c_str()), VUND_OK);
  EXPECT_EQ(vund_radarr_grab(0), VUND_OK);
  EXPECT_EQ(vund_fake_post_count(), 1);
  ASSERT_EQ(vund_parse_arr_releases(kReleases.c_str()), VUND_OK);
  EXPECT_EQ(vund_radarr_grab(0), VUND_ERR_INVALID_ARG);
  EXPECT_EQ(vund_fake_post_count(), 1);
}

// A host transport whose requests wait at a gate until the test opens it.
struct gate_io {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  int inside = 0;
  std::vector<std::string> asked;
  std::map<std::string, std::string> routes;

  static int get(void *ctx, const char *url, char **ob, long *code, char **) {
    gate_io *g = static_cast<gate_io *>(ctx);
    std::unique_lock<std::mutex> l(g->m);
    g->asked.push_back(url);
    g->inside++;
    g->cv.notify_all();
    g->cv.wait(l, [g] { return g->open; });
    g->inside--;
    auto it = g->routes.find(url);
    if (it == g->routes.end()) return -1;
    *ob = strdup(it->second.c_str());
    *code = 200;
    return 0;
  }
  static void release(void *, void *p) { free(p); }
  void wait_inside() {
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [this] { return inside > 0; });
  }
  void let_go() {
    std::lock_guard<std::mutex> l(m);
    open = true;
    cv.notify_all();
  }
  size_t count() {
    std::lock_guard<std::mutex> l(m);
    return asked.size();
  }
};

// While a call waits in its transport, a second thread on the same session
// is turned away at once: VUND_ERR_BUSY, nothing sent, nothing changed, its
// reads empty. Another session serves it meanwhile. The waiting call then
// ends exactly as an undisturbed one.
TEST_F(Sessions, SecondThreadOnOneSessionIsBusy) {
  gate_io g;
  const std::string queue = url(1, "/api/v3/queue", "page=1&pageSize=20");
  g.routes[queue] = fixture("ops/sonarr_queue.json");
  kestrune_io io{&g, gate_io::get, nullptr, gate_io::release};
  vund_set_io(&io);
  ASSERT_EQ(vund_parse_arr_releases(kReleases.c_str()), VUND_OK);
  g.open = true;
  ASSERT_EQ(vund_sonarr_queue(1, 20), VUND_OK);
  const std::string want = dump(nullptr);
  g.open = false;
  g.asked.clear();

  int rc = -100;
  std::thread a([&] { rc = vund_sonarr_queue(1, 20); });
  g.wait_inside();
  std::string busy;
  auto expect = [&](const char *what, int got, int want_rc) {
    if (got != want_rc)
      busy += std::string(what) + " " + std::to_string(got) + "; ";
  };
  expect("test", vund_sonarr_test(), VUND_ERR_BUSY);
  expect("releases", vund_radarr_releases(31), VUND_ERR_BUSY);
  expect("parse", vund_parse_jackett(kJackettAnswer.c_str()), VUND_ERR_BUSY);
  expect("configure", vund_sonarr_configure("x", 0, 0, "k"), VUND_ERR_BUSY);
  expect("curl", vund_use_curl(), VUND_ERR_BUSY);
  vund_set_io(nullptr);
  vund_reset();
  vund_set_timeout_ms(5);
  vund_arm_library_writes(1);
  expect("count", vund_result_count(), 0);
  expect("last_rc", vund_last_rc(), 0);
  expect("timeout", vund_timeout_ms(), 100000);
  if (*vund_result_title(0) || *vund_result_json() || *vund_base_url(1))
    busy += "texts not empty; ";
  session other;
  expect("other session", vund_s_parse_jackett(other, kJackettAnswer.c_str()),
         VUND_PARTIAL);
  expect("other count", vund_s_result_count(other), 2);
  const size_t sent = g.count();
  g.let_go();
  a.join();
  EXPECT_EQ(busy, "");
  EXPECT_EQ(sent, 1u);
  EXPECT_EQ(g.asked, std::vector<std::string>{queue});
  EXPECT_EQ(rc, VUND_OK);
  EXPECT_EQ(dump(nullptr), want);
}

// From inside a call's transport: its own session reads and refuses as
// always, other sessions take calls, are opened and closed.
TEST_F(Sessions, TransportCallsIntoAnotherSession) {
  session kept;
  ASSERT_EQ(vund_s_parse_arr_releases(kept, kReleases.c_str()), VUND_OK);
  struct hook {
    vund_session *kept;
    std::string seen;
    static int get(void *ctx, const char *, char **ob, long *code, char **) {
      hook *h = static_cast<hook *>(ctx);
      vund_session *fresh = vund_session_open();
      std::string &o = h->seen;
      o = std::to_string(vund_s_parse_jackett(fresh, kJackettAnswer.c_str()));
      o += std::string(" ") + vund_s_result_title(fresh, 0);
      o += " " + std::to_string(vund_session_close(fresh));
      o += " " + std::to_string(vund_parse_jackett("{}"));
      o += std::string(" ") + vund_last_error();
      o += " " +
           std::to_string(vund_s_parse_jackett(h->kept, "{\"Results\":[]}"));
      o += " " + std::to_string(vund_s_result_count(h->kept));
      *ob = strdup("[]");
      *code = 200;
      return 0;
    }
  } h{kept, ""};
  kestrune_io io{&h, hook::get, nullptr, gate_io::release};
  vund_set_io(&io);
  EXPECT_EQ(vund_radarr_releases(31), VUND_ERR_EMPTY);
  EXPECT_EQ(h.seen,
            "1 Matrix 1080p 0 -10 refused: called from inside a transport "
            "call -7 0");
  EXPECT_STREQ(vund_last_error(), "Radarr: no releases");
  EXPECT_EQ(vund_s_last_rc(kept), VUND_ERR_EMPTY);
}

// Two instances of one service, a 4K and a 1080p Radarr, each on a session
// of its own: each search asks its own instance and keeps its own rows, and
// a grab goes to the instance whose rows it picks from, refused only when
// its own session's set was replaced.
TEST_F(Sessions, TwoInstancesOfOneService) {
  session uhd, hd;
  const std::string uhd_base = "http://10.0.4.1:7878",
                    hd_base = "http://10.0.4.2:7878";
  const std::string q = "?apikey=" + std::string(kKeyEnc);
  set(uhd_base + "/api/v3/release" + q + "&movieId=31", 200,
      R"([{"title":"Matrix.2160p","guid":"u1","indexerId":4}])");
  set(hd_base + "/api/v3/release" + q + "&movieId=31", 200,
      R"([{"title":"Matrix.1080p","guid":"h1","indexerId":5}])");
  set(uhd_base + "/api/v3/release" + q, 200, R"({"guid":"u1"})");
  set(hd_base + "/api/v3/release" + q, 200, R"({"guid":"h1"})");
  for (vund_session *s : {uhd.s, hd.s}) {
    vund_s_use_fake(s);
    vund_s_arm_library_writes(s, 1);
  }
  ASSERT_EQ(vund_s_configure(uhd, VUND_SVC_RADARR, "10.0.4.1", 0, 0, kKey),
            VUND_OK);
  ASSERT_EQ(vund_s_configure(hd, VUND_SVC_RADARR, "10.0.4.2", 0, 0, kKey),
            VUND_OK);
  ASSERT_EQ(vund_parse_arr_releases(kReleases.c_str()), VUND_OK);
  const std::string before = dump(nullptr);

  EXPECT_EQ(vund_s_releases(uhd, VUND_SVC_RADARR, 31, 0, 0), VUND_OK);
  EXPECT_EQ(vund_s_releases(hd, VUND_SVC_RADARR, 31, 0, 0), VUND_OK);
  EXPECT_STREQ(vund_s_result_title(uhd, 0), "Matrix.2160p");
  EXPECT_STREQ(vund_s_result_title(hd, 0), "Matrix.1080p");
  EXPECT_EQ(vund_s_grab(hd, VUND_SVC_RADARR, 0), VUND_OK);
  EXPECT_EQ(vund_fake_last_post_url(), hd_base + "/api/v3/release" + q);
  EXPECT_NE(std::string(vund_fake_last_post_body()).find("\"h1\""),
            std::string::npos);
  EXPECT_EQ(vund_s_grab(uhd, VUND_SVC_RADARR, 0), VUND_OK);
  EXPECT_EQ(vund_fake_last_post_url(), uhd_base + "/api/v3/release" + q);

  // hd's set replaced: only hd refuses
  ASSERT_EQ(vund_s_parse_arr_releases(hd, kReleases.c_str()), VUND_OK);
  EXPECT_EQ(vund_s_grab(hd, VUND_SVC_RADARR, 0), VUND_ERR_INVALID_ARG);
  EXPECT_EQ(vund_s_grab(uhd, VUND_SVC_RADARR, 0), VUND_OK);
  EXPECT_EQ(vund_fake_post_count(), 3);
  EXPECT_EQ(dump(nullptr), before);
}

// The same rules on a session of its own: while its call waits in its
// transport, a second thread is turned away (VUND_ERR_BUSY, nothing sent,
// close refused, reads empty), the default session and another session
// serve meanwhile, and the waiting call ends as an undisturbed one.
TEST_F(Sessions, BusySessionOfItsOwn) {
  gate_io g;
  const std::string queue = url(1, "/api/v3/queue", "page=1&pageSize=20");
  g.routes[queue] = fixture("ops/sonarr_queue.json");
  kestrune_io io{&g, gate_io::get, nullptr, gate_io::release};
  session s;
  vund_s_set_io(s, &io);
  ASSERT_EQ(vund_s_configure(s, VUND_SVC_SONARR, "10.0.0.2", 0, 0, kKey),
            VUND_OK);
  ASSERT_EQ(vund_s_parse_arr_releases(s, kReleases.c_str()), VUND_OK);
  g.open = true;
  ASSERT_EQ(vund_s_queue(s, VUND_SVC_SONARR, 1, 20), VUND_OK);
  const std::string want = dump(s);
  g.open = false;
  g.asked.clear();

  int rc = -100;
  std::thread a([&] { rc = vund_s_queue(s, VUND_SVC_SONARR, 1, 20); });
  g.wait_inside();
  std::string busy;
  auto expect = [&](const char *what, int got, int want_rc) {
    if (got != want_rc)
      busy += std::string(what) + " " + std::to_string(got) + "; ";
  };
  expect("test", vund_s_test(s, VUND_SVC_SONARR), VUND_ERR_BUSY);
  expect("queue", vund_s_queue(s, VUND_SVC_SONARR, 1, 20), VUND_ERR_BUSY);
  expect("configure", vund_s_configure(s, VUND_SVC_SONARR, "x", 0, 0, "k"),
         VUND_ERR_BUSY);
  expect("close", vund_session_close(s), VUND_ERR_BUSY);
  vund_s_reset(s);
  vund_s_set_io(s, nullptr);
  expect("count", vund_s_result_count(s), 0);
  expect("queue count", vund_s_queue_count(s), 0);
  if (*vund_s_result_title(s, 0) || *vund_s_base_url(s, 1))
    busy += "texts not empty; ";
  const char *text = nullptr;
  size_t len = 99;
  long long number = -99;
  expect("block texts", vund_s_result_texts(s, 0, 1, 0, &text, &len),
         VUND_ERR_BUSY);
  expect("block numbers", vund_s_result_numbers(s, 0, 1, 0, &number),
         VUND_ERR_BUSY);
  if (text || len != 99 || number != -99) busy += "block read wrote; ";
  // the default session and another one serve meanwhile
  set(url(2, "/api/v3/release", "movieId=31"), 200, kReleases);
  expect("default", vund_radarr_releases(31), VUND_OK);
  session other;
  expect("other", vund_s_parse_jackett(other, kJackettAnswer.c_str()),
         VUND_PARTIAL);
  const size_t sent = g.count();
  g.let_go();
  a.join();
  EXPECT_EQ(busy, "");
  EXPECT_EQ(sent, 1u);
  EXPECT_EQ(rc, VUND_OK);
  EXPECT_EQ(dump(s), want);
  EXPECT_EQ(vund_result_count(), 1);
  EXPECT_EQ(vund_s_result_texts(s, 0, 1, 0, &text, &len), 1);
  EXPECT_EQ(text, vund_s_result_title(s, 0));
}

// From inside its own transport a session reads and refuses as the default
// one does, and cannot be closed; the default session takes calls there.
TEST_F(Sessions, RefusesFromItsOwnTransport) {
  struct hook {
    vund_session *s;
    std::string seen;
    static int get(void *ctx, const char *, char **ob, long *code, char **) {
      hook *h = static_cast<hook *>(ctx);
      std::string &o = h->seen;
      o = std::to_string(
          vund_s_configure(h->s, VUND_SVC_RADARR, "x", 0, 0, "k"));
      o += std::string(" ") + vund_s_last_error(h->s);
      o += " " + std::to_string(vund_s_parse_arr_releases(h->s, "[]"));
      o += " " + std::to_string(vund_session_close(h->s));
      o += std::string(" ") + vund_s_base_url(h->s, VUND_SVC_RADARR);
      o += " " + std::to_string(vund_s_result_count(h->s));
      o += " " +
           std::to_string(vund_configure(VUND_SVC_JACKETT, "j", 0, 0, "k"));
      long long v = -99;  // read as the accessors are: the emptied set
      o += " " +
           std::to_string(vund_s_result_numbers(h->s, 0, 1, VUND_NUM_size, &v));
      *ob = strdup("[]");
      *code = 200;
      return 0;
    }
  };
  session s;
  hook h{s, ""};
  kestrune_io io{&h, hook::get, nullptr, gate_io::release};
  vund_s_set_io(s, &io);
  ASSERT_EQ(vund_s_configure(s, VUND_SVC_RADARR, "10.0.0.3", 0, 0, kKey),
            VUND_OK);
  ASSERT_EQ(vund_s_parse_arr_releases(s, kReleases.c_str()), VUND_OK);
  EXPECT_EQ(vund_s_releases(s, VUND_SVC_RADARR, 31, 0, 0), VUND_ERR_EMPTY);
  EXPECT_EQ(h.seen, std::string("-10 ") +
                        "refused: called from inside a transport call -10 " +
                        "-13 http://10.0.0.3:7878 0 0 0");
  EXPECT_STREQ(vund_s_last_error(s), "Radarr: no releases");
  EXPECT_STREQ(vund_s_base_url(s, VUND_SVC_RADARR), "http://10.0.0.3:7878");
  EXPECT_STREQ(vund_base_url(VUND_SVC_JACKETT), "http://j:9117");
}

}  // namespace
