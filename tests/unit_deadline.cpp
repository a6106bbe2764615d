// One time budget per operation, on a clock the test moves: each request
// "takes" a set number of milliseconds, so the budget runs out at an exact
// request whatever the load of the machine.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "api/api.h"
#include "support.h"

namespace {

int64_t g_now;
int64_t test_clock() { return g_now; }

// A host transport answering from a table by method and URL. Every request
// records the time-out it was given and then advances the clock by step.
struct timed_io {
  std::map<std::pair<bool, std::string>, std::pair<long, std::string>> routes;
  int64_t step = 0;
  std::vector<int> timeouts;  // vund_timeout_ms() seen by each request
  std::vector<std::string> urls;

  int answer(bool post, const char *url, char **ob, long *code) {
    timeouts.push_back(vund_timeout_ms());
    urls.push_back(url);
    g_now += step;
    auto it = routes.find({post, url});
    if (it == routes.end()) return -1;
    *ob = strdup(it->second.second.c_str());
    *code = it->second.first;
    return 0;
  }
  static int get(void *ctx, const char *url, char **ob, long *code, char **) {
    return static_cast<timed_io *>(ctx)->answer(false, url, ob, code);
  }
  static int post(void *ctx, const char *url, const char *, const char *,
                  char **ob, long *code, char **) {
    return static_cast<timed_io *>(ctx)->answer(true, url, ob, code);
  }
};

const std::string kJ = "http://10.0.0.1:9117/api/v2.0/indexers/all/results";
const std::string kS = "http://10.0.0.2:8989";

class Deadline : public ::testing::Test {
 protected:
  timed_io h;
  kestrune_io io{&h, timed_io::get, timed_io::post, nullptr};

  void SetUp() override {
    vund_reset();
    g_now = 5000000;
    g_vund_clock = test_clock;
    ASSERT_EQ(vund_jackett_configure("10.0.0.1", 0, 0, "k"), VUND_OK);
    ASSERT_EQ(vund_sonarr_configure("10.0.0.2", 0, 0, "k"), VUND_OK);
    vund_set_io(&io);
  }
  void TearDown() override {
    vund_reset();
    g_vund_clock = nullptr;
  }

  void get(const std::string &u, const std::string &body, long code = 200) {
    h.routes[{false, u}] = {code, body};
  }

  // Three steps: the IMDb id finds nothing, the title only other films, the
  // query the rows.
  void script_jackett() {
    get(kJ + "?apikey=k&Query=tt0133093", R"({"Results":[],"Indexers":[]})");
    get(kJ + "?apikey=k&Query=The%20Matrix",
        R"({"Results":[{"Title":"x","Imdb":"tt7","Guid":"9"}],"Indexers":[]})");
    get(kJ + "?apikey=k&Query=matrix", fixture("ops/jackett_results.json"));
  }
  int search() {
    return vund_jackett_search_imdb("tt0133093", "The Matrix", "matrix");
  }

  // Seven requests: lookup, library find, root folder, profiles, the add
  // (POST), episode list, release search.
  void script_sonarr() {
    const std::string added = R"([{"id":57,"title":"Game of Thrones"}])";
    get(kS + "/api/v3/series/lookup?apikey=k&term=tt0944947",
        fixture("ops/sonarr_lookup.json"));
    get(kS + "/api/v3/series?apikey=k&tvdbId=121361", added);
    get(kS + "/api/v3/rootfolder?apikey=k", fixture("ops/rootfolder.json"));
    get(kS + "/api/v3/qualityprofile?apikey=k",
        fixture("ops/qualityprofile.json"));
    h.routes[{true, kS + "/api/v3/series?apikey=k&tvdbId=121361"}] = {201,
                                                                      added};
    get(kS + "/api/v3/episode?apikey=k&seriesId=57&seasonNumber=1",
        fixture("ops/episodes_s1.json"));
    get(kS + "/api/v3/release?apikey=k&episodeId=42",
        fixture("ops/releases.json"));
    vund_arm_library_writes(1);
  }
  int search_or_add() {
    return vund_sonarr_search_or_add("tt0944947", nullptr, 1, 3, nullptr);
  }
};

using ints = std::vector<int>;

TEST_F(Deadline, JackettSearchHandsEachStepWhatRemains) {
  script_jackett();
  h.step = 400;
  vund_set_deadline_ms(1000);
  EXPECT_EQ(search(), VUND_OK);
  EXPECT_EQ(vund_jackett_stage(), 3);
  EXPECT_EQ(h.timeouts, (ints{1000, 600, 200}));
  // outside a request the stored time-out is unchanged
  EXPECT_EQ(vund_timeout_ms(), 100000);
}

TEST_F(Deadline, SpentBudgetSendsNoFurtherRequest) {
  script_jackett();
  h.step = 500;
  vund_set_deadline_ms(1000);
  EXPECT_EQ(search(), VUND_ERR_TRANSPORT);
  EXPECT_EQ(h.timeouts, (ints{1000, 500}));  // the query step was not sent
  EXPECT_STREQ(vund_last_error(),
               "Jackett search: not sent, the deadline of 1000 ms "
               "(vund_set_deadline_ms) is spent");
  EXPECT_EQ(vund_last_rc(), VUND_ERR_TRANSPORT);
  EXPECT_EQ(vund_last_http_code(), 200);  // of the last request sent

  // The next operation has a budget of its own, whatever time has passed.
  g_now += 3600000;
  h.timeouts.clear();
  h.step = 100;
  EXPECT_EQ(search(), VUND_OK);
  EXPECT_EQ(h.timeouts, (ints{1000, 900, 800}));
}

TEST_F(Deadline, ShorterTimeOutWinsOverTheBudget) {
  script_jackett();
  h.step = 450;
  vund_set_timeout_ms(300);
  vund_set_deadline_ms(1000);
  EXPECT_EQ(search(), VUND_OK);
  EXPECT_EQ(h.timeouts, (ints{300, 300, 100}));
}

TEST_F(Deadline, SearchOrAddSharesOneBudgetOverItsSevenRequests) {
  script_sonarr();
  h.step = 100;
  vund_set_deadline_ms(700);
  EXPECT_EQ(search_or_add(), VUND_OK) << vund_last_error();
  EXPECT_EQ(h.timeouts, (ints{700, 600, 500, 400, 300, 200, 100}));

  // A little slower: the release search, seventh, is not sent; the add,
  // fifth, was.
  h.timeouts.clear();
  h.urls.clear();
  h.step = 120;
  EXPECT_EQ(search_or_add(), VUND_ERR_TRANSPORT);
  EXPECT_EQ(h.timeouts, (ints{700, 580, 460, 340, 220, 100}));
  EXPECT_EQ(h.urls[4], kS + "/api/v3/series?apikey=k&tvdbId=121361");
  EXPECT_STREQ(vund_last_error(),
               "Sonarr release search: not sent, the deadline of 700 ms "
               "(vund_set_deadline_ms) is spent");
  EXPECT_EQ(vund_result_count(), 0);
}

TEST_F(Deadline, ZeroKeepsTodaysBehaviour) {
  script_sonarr();
  h.step = 10000000;  // every request "takes" hours
  vund_set_deadline_ms(0);
  EXPECT_EQ(search_or_add(), VUND_OK) << vund_last_error();
  EXPECT_EQ(h.timeouts, ints(7, 100000));
  script_jackett();
  h.timeouts.clear();
  vund_set_timeout_ms(2500);
  EXPECT_EQ(search(), VUND_OK);
  EXPECT_EQ(h.timeouts, ints(3, 2500));
}

TEST_F(Deadline, SettingAndReset) {
  EXPECT_EQ(vund_deadline_ms(), 0);
  vund_set_deadline_ms(250);
  EXPECT_EQ(vund_deadline_ms(), 250);
  vund_set_deadline_ms(-5);
  EXPECT_EQ(vund_deadline_ms(), 0);

  // A setting: the diagnostics of the last operation stay.
  EXPECT_EQ(vund_jackett_search_query(""), VUND_ERR_INVALID_ARG);
  vund_set_deadline_ms(250);
  EXPECT_EQ(vund_last_rc(), VUND_ERR_INVALID_ARG);
  EXPECT_STREQ(vund_last_error(), "Jackett search: empty query");

  vund_reset();
  EXPECT_EQ(vund_deadline_ms(), 0);
}

}  // namespace
