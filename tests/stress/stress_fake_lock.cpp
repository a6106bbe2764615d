// The scripted transport's lock: one thread scripts, fails, counts and resets
// routes and reads the last POST while another runs operations (POSTs
// included) through the scripted transport. Only the second thread touches
// the context. Built with ThreadSanitizer by scripts/tsan.sh; any race report
// fails the run there. Bounded in rounds and in time.
//
// Neither thread may run far ahead of the other: a mutex is not fair, and
// under a serialising scheduler (valgrind, one core) one thread could
// otherwise hold the lock for the whole run while the other never gets in.
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "kestrune-quorvane-indexer-client.h"

namespace {

constexpr const char *kKey = "lock-key";
const std::string kBase1 = "http://10.0.0.2:8989";
const std::string kBase2 = "http://10.0.0.3:7878";

std::string url(const std::string &base, const std::string &path,
                const std::string &q = "") {
  std::string u = base + path + "?apikey=" + kKey;
  if (!q.empty()) u += "&" + q;
  return u;
}

std::atomic<bool> g_stop{false};
std::atomic<long> g_ops{0};
std::atomic<long> g_scripts{0};
std::atomic<long> g_rounds{0};
std::atomic<bool> g_scripter_done{false};

// About four operations per scripting round; the slack keeps both busy.
constexpr long kOpsPerRound = 4;
constexpr long kSlack = 400;

void pause_briefly() {
  std::this_thread::sleep_for(std::chrono::microseconds(50));
}

void scripter() {
  const std::string routes[][2] = {
      {url(kBase1, "/api/v3/rootfolder"), R"([{"path":"/tv/"}])"},
      {url(kBase1, "/api/v3/qualityprofile"), R"([{"id":1,"name":"Any"}])"},
      {url(kBase1, "/api/v3/series/lookup", "term=tt0944947"),
       R"([{"title":"G","imdbId":"tt0944947","tvdbId":121361,"cleanTitle":"g"}])"},
      {url(kBase1, "/api/v3/series", "tvdbId=121361"), R"([{"id":57}])"},
      {url(kBase1, "/api/v3/release", "seriesId=57&seasonNumber=1"),
       R"([{"title":"r","guid":"1"}])"},
      {url(kBase2, "/api/v3/movie/lookup/tmdb", "tmdbId=603"),
       R"({"tmdbId":603,"imdbId":"tt0133093","cleanTitle":"m"})"},
      {url(kBase2, "/api/v3/movie"), R"({"id":31})"},
  };
  char extra[64];
  for (long round = 0; !g_stop.load(); round++) {
    while (!g_stop.load() && round * kOpsPerRound > g_ops.load() + kSlack)
      pause_briefly();
    if (g_stop.load()) break;
    for (const auto &r : routes) {
      vund_fake_set(r[0].c_str(), 200, r[1].c_str());
      g_scripts++;
    }
    // growth of the table while requests scan it
    for (int i = 0; i < 40; i++) {
      snprintf(extra, sizeof extra, "http://filler/%ld/%d", round % 7, i);
      if (i % 3)
        vund_fake_set(extra, 200, "{}");
      else
        vund_fake_fail(extra, i % 2 ? nullptr : "boom");
    }
    (void)vund_fake_calls(routes[0][0].c_str());
    (void)vund_fake_calls(nullptr);
    (void)vund_fake_post_count();
    (void)strlen(vund_fake_last_post_url());
    (void)strlen(vund_fake_last_post_body());
    if (round % 3 == 0) vund_fake_fail(routes[1][0].c_str(), nullptr);
    if (round % 5 == 0) vund_fake_reset();
    g_rounds++;
    if (round > 200000) break;
  }
  g_scripter_done = true;
}

void operator_thread() {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  vund_reset();
  vund_sonarr_configure("10.0.0.2", 0, 0, kKey);
  vund_radarr_configure("10.0.0.3", 0, 0, kKey);
  vund_use_fake();
  vund_arm_library_writes(1);
  for (long i = 0; i < 20000 && std::chrono::steady_clock::now() < until; i++) {
    while (!g_scripter_done.load() &&
           i > g_rounds.load() * kOpsPerRound + kSlack &&
           std::chrono::steady_clock::now() < until)
      pause_briefly();
    switch (i % 5) {
      case 0:
        vund_sonarr_test();
        break;
      case 1:
        vund_sonarr_search_or_add("tt0944947", nullptr, 1, 0, nullptr);
        break;
      case 2:
        vund_radarr_add_movie(603, "/movies", 1);
        break;
      case 3:
        vund_sonarr_releases(57, 1, 0);
        break;
      default:
        vund_sonarr_lookup("tt0944947", nullptr);
        break;
    }
    (void)strlen(vund_last_error());
    g_ops++;
  }
  vund_reset();
}

}  // namespace

int main() {
  std::thread a(scripter);
  std::thread b(operator_thread);
  b.join();
  g_stop = true;
  a.join();
  vund_fake_reset();
  printf("stress_fake_lock: %ld operations against %ld scriptings\n",
         g_ops.load(), g_scripts.load());
  // both threads must have had real turns, or the run proved nothing
  return g_ops.load() > kSlack && g_rounds.load() > 0 ? 0 : 1;
}
