// Sessions side by side: offline parses of a 10,000-row answer (a Jackett
// answer and a Sonarr release list, with the members those services send)
// on 1, 2, 4 and 8 sessions, one thread each, all in one run; then what a
// session costs: opening and closing one, and the heap an unused one holds.
//
// The table gives rows per second of all threads together, the speed-up
// over one thread and its share of the ideal (speed-up / threads), and the
// answer bytes read per second: the parse reads the whole answer and writes
// a document and rows about its size, so where the share falls while the
// bytes per second stop growing, memory bandwidth is what stops it. Each
// figure is the fastest of five repetitions (the machine is shared).
#include <benchmark/benchmark.h>
#include <limits.h>
#include <malloc.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "bench_text.h"
#include "kestrune-quorvane-indexer-client.h"

namespace {

constexpr int kRows = 10000;
constexpr int kMaxThreads = 8;
const int k_threads[] = {1, 2, 4, 8};

const char *const k_trackers[] = {"Aurora", "Borealis", "Cirrus", "Delta",
                                  "Ember",  "Fjord",    "Gale",   "Heron"};

std::string jackett_answer(int rows) {
  std::string s = "{\"Results\":[";
  for (int i = 0; i < rows; i++) {
    if (i) s += ',';
    add(s,
        "{\"FirstSeen\":\"0001-01-01T00:00:00\",\"Tracker\":\"%s\","
        "\"TrackerId\":\"%s-%d\",\"TrackerType\":\"public\","
        "\"CategoryDesc\":\"TV/HD\",\"BlackholeLink\":null,"
        "\"Title\":\"Kestrel.Harbour.S%02dE%02d.1080p.WEB.H264-NTb\","
        "\"Guid\":\"https://tracker.example/torrent/%d\","
        "\"Link\":\"http://127.0.0.1:9117/dl/%s/"
        "?jackett_apikey=abcdef&path=%d\","
        "\"Details\":\"https://tracker.example/torrent/%d/\","
        "\"PublishDate\":\"2024-%02d-%02dT10:20:30+01:00\","
        "\"Category\":[5000,5040],\"Size\":%llu,\"Files\":%d,\"Grabs\":%d,"
        "\"Description\":null,\"TVDBId\":%d,\"Imdb\":%d,\"TMDb\":%d,"
        "\"Genres\":[],\"Languages\":[\"en-US\"],\"Year\":2024,\"Seeders\":%d,"
        "\"Peers\":%d,\"InfoHash\":\"7D1B2A0C9E8F6A5B4C3D2E1F0A9B8C7D6E5F%"
        "04X\","
        "\"MagnetUri\":\"magnet:?xt=urn:btih:7D1B2A0C9E8F6A5B4C3D2E1F0A9B8C7D6E"
        "5F%04X\",\"MinimumRatio\":1.0,\"DownloadVolumeFactor\":%s,"
        "\"UploadVolumeFactor\":1.0}",
        k_trackers[i % 8], k_trackers[i % 8], i % 3, 1 + i % 9, 1 + i % 24,
        1000000 + i, k_trackers[i % 8], i, 1000000 + i, 1 + i % 12, 1 + i % 28,
        1000000000ULL + 7919ULL * static_cast<unsigned>(i), 1 + i % 5, i % 3000,
        300000 + i % 100, 1234567 + i % 100, 60000 + i % 100, i % 500, i % 800,
        i & 0xFFFF, i & 0xFFFF, i % 10 == 0 ? "0" : "1");
  }
  s += "],\"Indexers\":[";
  for (int k = 0; k < 8; k++) {
    if (k) s += ',';
    add(s, "{\"ID\":\"%s\",\"Name\":\"%s\",\"Status\":2,\"Results\":%d}",
        k_trackers[k], k_trackers[k], rows / 8);
  }
  return s + "]}";
}

std::string release_list(int rows) {
  std::string s = "[";
  for (int i = 0; i < rows; i++) {
    if (i) s += ',';
    add(s,
        "{\"guid\":\"https://tracker.example/torrent/%d\",\"quality\":{"
        "\"quality\":{\"id\":3,\"name\":\"WEBDL-1080p\"},\"revision\":{"
        "\"version\":1}},\"customFormats\":[],\"age\":%d,\"size\":%llu,"
        "\"indexerId\":%d,\"indexer\":\"%s (Relay)\",\"releaseGroup\":\"NTb\","
        "\"title\":\"Kestrel.Harbour.S%02dE%02d.1080p.WEB.H264-NTb\","
        "\"fullSeason\":false,\"seasonNumber\":%d,\"languages\":[{\"id\":1,"
        "\"name\":\"English\"}],\"episodeNumbers\":[%d],\"approved\":true,"
        "\"rejected\":false,\"tvdbId\":%d,\"imdbId\":\"tt%07d\","
        "\"rejections\":[],\"publishDate\":\"2024-%02d-%02dT10:20:30Z\","
        "\"downloadUrl\":\"http://127.0.0.1:9696/%d/download?link=%d\","
        "\"infoUrl\":\"https://tracker.example/torrent/%d\","
        "\"infoHash\":\"0A1B2C3D4E5F60718293A4B5C6D7E8F90123%04X\","
        "\"seeders\":%d,\"leechers\":%d,\"protocol\":\"torrent\"}",
        2000000 + i, i % 400, 700000000ULL + 4099ULL * static_cast<unsigned>(i),
        1 + i % 8, k_trackers[i % 8], 1 + i % 9, 1 + i % 24, 1 + i % 9,
        1 + i % 24, 300000 + i % 100, 1234567 + i % 100, 1 + i % 12, 1 + i % 28,
        1 + i % 8, 3000000 + i, 2000000 + i, i & 0xFFFF, i % 500, i % 90);
  }
  return s + "]";
}

enum kind { JACKETT = 0, RELEASES = 1 };
const char *const k_kind_name[] = {"jackett", "releases"};
std::string g_answer[2];
vund_session *g_sessions[kMaxThreads];

int parse(vund_session *s, int k) {
  return k == JACKETT ? vund_s_parse_jackett(s, g_answer[k].c_str())
                      : vund_s_parse_arr_releases(s, g_answer[k].c_str());
}

// Each thread parses on its own session; items are rows.
void bm_parse(benchmark::State &st, int k) {
  vund_session *s = g_sessions[st.thread_index()];
  parse(s, k);  // every timed parse also releases a set this size
  for (auto _ : st) {
    if (parse(s, k) < 0 || vund_s_result_count(s) != kRows) {
      st.SkipWithError(vund_s_last_error(s));
      break;
    }
  }
  st.SetItemsProcessed(st.iterations() * kRows);
  st.SetBytesProcessed(
      static_cast<int64_t>(st.iterations() * g_answer[k].size()));
}

// Keeps the fastest repetition's rows and bytes per second of each run.
class summary_reporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::pair<int, int>, std::pair<double, double>> best;  // (k, n)

  void ReportRuns(const std::vector<Run> &reports) override {
    ConsoleReporter::ReportRuns(reports);
    for (const Run &r : reports) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      const std::string name = r.benchmark_name();
      const int k = name.rfind("jackett", 0) == 0 ? JACKETT : RELEASES;
      auto items = r.counters.find("items_per_second");
      auto bytes = r.counters.find("bytes_per_second");
      if (items == r.counters.end() || bytes == r.counters.end()) continue;
      auto &b = best[{k, static_cast<int>(r.threads)}];
      if (items->second.value > b.first)
        b = {items->second.value, bytes->second.value};
    }
  }
};

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0)
      .count();
}

}  // namespace

int main(int argc, char **argv) {
  // Freed memory stays with the process (see bench_parse.cpp).
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  // The machine is shared: what else ran is part of the figures.
  double load[1] = {-1};
  getloadavg(load, 1);
  const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  g_answer[JACKETT] = jackett_answer(kRows);
  g_answer[RELEASES] = release_list(kRows);
  for (vund_session *&s : g_sessions) {
    s = vund_session_open();
    if (!s) return 1;
  }
  for (int k : {JACKETT, RELEASES})
    for (int n : k_threads)
      benchmark::RegisterBenchmark(
          (std::string(k_kind_name[k]) + "/sessions").c_str(), bm_parse, k)
          ->Threads(n)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond)
          ->Repetitions(5);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  summary_reporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  benchmark::Shutdown();
  for (vund_session *s : g_sessions) vund_session_close(s);

  printf(
      "\noffline parses of %d rows, one session per thread (%ld CPUs, "
      "load %.1f before the run):\n",
      kRows, cpus, load[0]);
  printf("%-9s %7s %12s %12s %8s %7s %9s\n", "answer", "threads", "rows/s",
         "rows/s/thr", "speedup", "share", "MB/s read");
  for (int k : {JACKETT, RELEASES}) {
    const double one = rep.best[{k, 1}].first;
    for (int n : k_threads) {
      const auto f = rep.best[{k, n}];
      const double up = one > 0 ? f.first / one : -1;
      printf("%-9s %7d %12.0f %12.0f %8.2f %7.2f %9.0f%s\n", k_kind_name[k], n,
             f.first, f.first / n, up, up / n, f.second / 1e6,
             up / n < 0.8 ? "  below 0.8" : "");
    }
  }

  // Opening and closing: many pairs, the fastest of five rounds.
  constexpr int kPairs = 200000;
  double best = 1e9;
  for (int r = 0; r < 5; r++) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kPairs; i++) {
      vund_session *s = vund_session_open();
      benchmark::DoNotOptimize(s);
      vund_session_close(s);
    }
    best = std::min(best, seconds_since(t0) / kPairs);
  }
  // The heap an unused session holds: many open at once, against the heap
  // before them.
  constexpr int kOpen = 1000;
  std::vector<vund_session *> open(kOpen);
  const size_t before = mallinfo2().uordblks;
  for (vund_session *&s : open) s = vund_session_open();
  const size_t after = mallinfo2().uordblks;
  for (vund_session *s : open) vund_session_close(s);
  printf(
      "\nsession: open and close %.0f ns; an unused session holds %zu bytes "
      "of heap\n",
      best * 1e9, (after - before) / kOpen);
  return 0;
}
