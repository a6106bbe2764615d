// Sessions side by side: eight threads, each on a session of its own (the
// first on the default session) with a Radarr instance of its own, run mixed
// programs of searches, lookups, release searches, grabs, queue pages,
// commands, offline parses, result JSON and provider validations on scripted
// answers, all at once and many times over.
// Every outcome must be byte for byte the one the same program gives run alone,
// one thread after another. Built with ThreadSanitizer by scripts/tsan.sh,
// where any race report fails the run; bounded in rounds.
#include <stdio.h>
#include <string.h>

#include <array>
#include <functional>
#include <latch>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixture_file.h"
#include "kestrune-quorvane-indexer-client.h"

namespace {

constexpr int kThreads = 8;
// Each round runs the whole program of 21 operations, so 8 threads and 25 rounds make 4200
// compared calls.
constexpr int kRounds = 25;

// Ends the process with 2, apart from the 1 that main returns for differing outcomes. It is called
// from script() alone, before any thread exists.
std::string fixture(const char *name) {
  std::string s;
  if (!vund_read_fixture(name, &s)) {
    fprintf(stderr, "missing fixture %s\n", name);
    exit(2);
  }
  return s;
}

// Either form of one function: on s, or on the default session for null.
#define F(name, ...) \
  (s ? vund_s_##name(s __VA_OPT__(, ) __VA_ARGS__) : vund_##name(__VA_ARGS__))

// What a host reads of the outcome: the call's own code and everything the
// session shows afterwards. Counters of the scripted transport are shared by
// all sessions and left out.
std::string outcome(vund_session *s, int rc) {
  // Must be called right after the operation, before the next one changes the session. Rows 0 and
  // 1 and the first lookup title are read without asking the counts, so what the accessors give
  // for an absent row is part of the compared text too.
  std::string o = "rc " + std::to_string(rc) + " last " +
                  std::to_string(F(last_rc)) + " http " +
                  std::to_string(F(last_http_code)) + " err " + F(last_error) +
                  "\n";
  for (int i = 0; i < F(warning_count); i++)
    o += std::string("warn ") + F(warning, i) + "\n";
  for (int i = 0; i < F(test_log_count); i++)
    o += std::string("log ") + F(test_log_key, i) + " " + F(test_log_text, i) +
         "\n";
  o += std::string("json ") + F(result_json) + "\n";
  o += std::string("field ") + F(result_field, 0, "title");
  o += std::string("|") + F(result_field, 1, "Size") + "\n";  // ends the first
  o += std::string("queue ") + F(queue_json) + "\n";
  o += std::string("items ") + F(items_json) + "\n";
  o += std::string("command ") + F(command_message) + "\n";
  o += "lookup " + std::to_string(F(lookup_count)) + " " +
       std::to_string(F(lookup_match)) + " " + F(lookup_title, 0) + "\n";
  o += std::string("root ") + F(rootfolder) + " " +
       std::to_string(F(quality_profile_count)) + "\n";
  o += std::string("imdb ") + F(imdb_numeric, "tt0133093") + "\n";
  return o;
}

// ---- Scripted answers
// ---------------------------------------------------------

constexpr const char *kKey = "stress";
const std::string kJackett = "http://10.0.0.1:9117";
const std::string kSonarr = "http://10.0.0.2:8989";
const std::string kProwlarr = "http://10.0.0.4:9696";

// Each thread's Radarr is an instance of its own, whose answers name the
// thread: a call that reached another thread's configuration or rows would
// not give the outcome of the thread's own run alone.
std::string radarr_host(int t) { return "10.0.1." + std::to_string(t + 1); }
// The port is written out here, while prepare passes just the host and zeros; the routes match
// only if the library fills in this same port.
std::string radarr(int t) { return "http://" + radarr_host(t) + ":7878"; }

// The key comes first and q follows after "&", so "page=1&pageSize=20" ends up as
// "?apikey=stress&page=1&pageSize=20". The key is all letters and needs no encoding.
std::string url(const std::string &base, const std::string &path,
                const std::string &q = "") {
  return base + path + "?apikey=" + kKey + (q.empty() ? "" : "&" + q);
}

struct texts {
  std::string jackett, releases, sonarr_queue, radarr_queue, prowlarr, torznab,
      parse_jackett, parse_sonarr, parse_radarr;
};

// Written by script() before the threads start and only read afterwards, which is why the threads
// can share it without a lock.
texts g_texts;

void script() {
  texts &t = g_texts;
  t.jackett = fixture("ops/jackett_results.json");
  t.releases = fixture("ops/releases.json");
  t.sonarr_queue = fixture("ops/sonarr_queue.json");
  t.radarr_queue = fixture("ops/radarr_queue.json");
  t.prowlarr = fixture("ops/prowlarr_search.json");
  t.torznab = fixture("ops/torznab_indexers.xml");
  t.parse_jackett = fixture("parse/jackett_search.json");
  t.parse_sonarr = fixture("parse/sonarr_releases.json");
  t.parse_radarr = fixture("parse/radarr_releases.json");
  const std::string movie = fixture("ops/radarr_movie.json");
  // Each row is URL, status and body. The status is kept as text so that one array type holds all
  // three, and atoi turns it back when the route is registered.
  std::vector<std::array<std::string, 3>> routes = {
      {url(kJackett, "/api/v2.0/indexers/all/results", "Query=tt0133093"),
       "200", t.jackett},
      {url(kSonarr, "/api/v3/release", "seriesId=7&seasonNumber=1"), "200",
       t.releases},
      {url(kSonarr, "/api/v3/queue", "page=1&pageSize=20"), "200",
       t.sonarr_queue},
      {url(kSonarr, "/api/v3/health"), "200", fixture("ops/health.json")},
      {url(kSonarr, "/api/v3/command"), "201",
       R"({"name":"SeasonSearch","id":6120,"status":"queued"})"},
      // through the transport that carries methods and headers
      {kSonarr + "/api/v3/queue/7?removeFromClient=true&blocklist=false"
                 "&skipRedownload=false",
       "200", ""},
      {url(kProwlarr, "/api/v1/search",
           "query=%7Bimdbid%3Att0133093%7D&type=movie"),
       "200", t.prowlarr},
  };
  for (int k = 0; k < kThreads; k++) {
    const std::string r = radarr(k), n = std::to_string(k);
    // Puts a row of the thread's own ahead of the fixture's rows: the text after the fixture's
    // first "[" is appended behind a comma, so the fixture has to be a non-empty array. For k = 2
    // the new row has guid "g2", indexerId 3 and size 1002.
    routes.push_back({url(r, "/api/v3/release", "movieId=31"), "200",
                      R"([{"title":"Harbour.Kestrel.T)" + n +
                          R"(.2160p","guid":"g)" + n + R"(","indexerId":)" +
                          std::to_string(k + 1) + R"(,"size":)" +
                          std::to_string(1000 + k) + "}," +
                          t.releases.substr(t.releases.find('[') + 1)});
    // The grab uses the same path without movieId, hence a separate route. It answers with the
    // guid of the row added above.
    routes.push_back(
        {url(r, "/api/v3/release"), "200", R"({"guid":"g)" + n + R"("})"});
    routes.push_back(
        {url(r, "/api/v3/queue", "page=2&pageSize=2"), "200", t.radarr_queue});
    // The command's id is 12 + k, and the status route below and the "radarr command state"
    // operation count the same way. That operation asks by number and not by an id it remembers,
    // so it works whether or not the search has run before it in the thread's program.
    routes.push_back({url(r, "/api/v3/command"), "201",
                      R"({"id":)" + std::to_string(12 + k) +
                          R"(,"status":"queued","message":"Queued )" + n +
                          R"("})"});
    routes.push_back({url(r, "/api/v3/command/" + std::to_string(12 + k)),
                      "200", fixture("ops/command_status_completed.json")});
    routes.push_back({url(r, "/api/v3/movie/lookup/imdb", "imdbId=tt0133093"),
                      "200", movie});
    routes.push_back(
        {url(r, "/api/v3/calendar",
             "start=2024-03-05T00:00:00Z&end=2024-03-12T00:00:00Z"),
         "200", fixture("ops/radarr_calendar.json")});
    routes.push_back({url(r, "/api/v3/diskspace"), "200",
                      R"([{"path":"/movies/)" + n +
                          R"(","freeSpace":1000,"totalSpace":4000}])"});
  }
  for (const auto &r : routes)
    vund_fake_set(r[0].c_str(), atoi(r[1].c_str()), r[2].c_str());
}

// A host transport for validations, read-only and so shared by every thread:
// a Sonarr instance with a root folder and one quality profile.
int validation_get(void *, const char *u, char **ob, long *code, char **) {
  // Only these two exact URLs are answered. For anything else it returns -1 and leaves body and
  // status unwritten.
  const std::string url = u;
  const char *body = nullptr;
  if (url == "http://h:8989/api/v3/rootfolder?apikey=K")
    body = R"([{"path":"/tv/"}])";
  else if (url == "http://h:8989/api/v3/qualityprofile?apikey=K")
    body = R"([{"id":1,"name":"Any"}])";
  if (!body) return -1;
  *ob = strdup(body);
  *code = 200;
  return 0;
}
// Pairs with the strdup in validation_get, so the body must stay malloc memory.
void validation_free(void *, void *p) { free(p); }
const kestrune_io k_validation_io = {nullptr, validation_get, nullptr,
                                     validation_free};

// ---- The operations
// -----------------------------------------------------------

struct op {
  const char *name;
  // The thread number is for operations whose arguments differ between threads; at present only
  // the command state uses it.
  std::function<int(vund_session *, int)> run;  // (session, thread)
};

// Built once, on the first call, which main makes through program() before it starts a thread. The
// programs hold pointers into this vector, so it must not change afterwards.
const std::vector<op> &ops() {
  static const std::vector<op> v = {
      {"parse jackett",
       [](vund_session *s, int) {
         return F(parse_jackett, g_texts.parse_jackett.c_str());
       }},
      {"parse sonarr",
       [](vund_session *s, int) {
         return F(parse_arr_releases, g_texts.parse_sonarr.c_str());
       }},
      {"parse radarr",
       [](vund_session *s, int) {
         return F(parse_arr_releases, g_texts.parse_radarr.c_str());
       }},
      {"parse torznab",
       [](vund_session *s, int) {
         return F(parse_torznab_indexers, g_texts.torznab.c_str());
       }},
      {"parse refused",
       [](vund_session *s, int) {
         // Valid JSON, but "Results" is a number. The code it returns is not checked against a
         // fixed value, just compared with the run alone.
         return F(parse_jackett, "{\"Results\":7}");
       }},
      {"validate",
       [](vund_session *, int) {
         // Packs the handler's result and the length of its message into one int. The buffer
         // limits a terminated message to 255 characters, so the length never spills into the
         // thousands: result 1 with 12 characters gives 1012. No session takes part.
         char out[256];
         const int q = vund_qenta_handler("SONARR")->validate(
             &k_validation_io,
             R"({"Host":"h","APIKey":"K","ID":"e","Port":"x"})", out,
             sizeof out);
         return q * 1000 + static_cast<int>(strlen(out));
       }},
      {"settings",
       [](vund_session *s, int) {
         // Gives 62500 when both values are read back as they were set.
         F(set_timeout_ms, 2500);
         F(set_deadline_ms, 60000);
         return F(timeout_ms) + F(deadline_ms);
       }},
      {"jackett search",
       [](vund_session *s, int) {
         return F(search, VUND_SVC_JACKETT, VUND_KIND_ANY, "tt0133093", nullptr,
                  nullptr);
       }},
      {"sonarr releases",
       [](vund_session *s, int) {
         return F(releases, VUND_SVC_SONARR, 7, 1, 0);
       }},
      {"radarr releases and grab",
       [](vund_session *s, int) {
         // The grab names its row by index in the list just fetched, so it is tried only if the
         // fetch succeeded; otherwise the fetch's own code is the outcome.
         int rc = F(releases, VUND_SVC_RADARR, 31, 0, 0);
         return rc == VUND_OK ? F(grab, VUND_SVC_RADARR, 0) : rc;
       }},
      {"radarr lookup",
       [](vund_session *s, int) {
         return F(lookup, VUND_SVC_RADARR, "tt0133093", nullptr);
       }},
      {"sonarr queue",
       [](vund_session *s, int) { return F(queue, VUND_SVC_SONARR, 1, 20); }},
      {"radarr queue",
       [](vund_session *s, int) { return F(queue, VUND_SVC_RADARR, 2, 2); }},
      {"radarr search now",
       [](vund_session *s, int) {
         static const int ids[] = {31};
         return F(search_now, VUND_SVC_RADARR, ids, 1);
       }},
      {"radarr command state",
       [](vund_session *s, int t) {
         return F(command_status, VUND_SVC_RADARR, 12 + t);  // its own command
       }},
      {"radarr calendar",
       [](vund_session *s, int) {
         // The times are 604800 seconds, seven days, apart and must match the start and end
         // written in the calendar route of script().
         return F(calendar, VUND_SVC_RADARR, 1709596800LL, 1710201600LL);
       }},
      {"radarr disk space",
       [](vund_session *s, int) { return F(disk_space, VUND_SVC_RADARR); }},
      {"sonarr health",
       [](vund_session *s, int) { return F(health, VUND_SVC_SONARR); }},
      {"sonarr season search",
       [](vund_session *s, int) {
         return F(search_season, VUND_SVC_SONARR, 7, 1);
       }},
      {"sonarr queue removal",
       [](vund_session *s, int) {
         // The removal's route is reached through the transport with methods and headers. The
         // plain one is put back before returning, because the operations that follow in the
         // program expect it.
         F(use_fake_headers);
         const int rc = F(queue_remove, VUND_SVC_SONARR, 7, 0u);
         F(use_fake);
         return rc;
       }},
      {"prowlarr search",
       [](vund_session *s, int) {
         return F(search, VUND_SVC_PROWLARR, VUND_KIND_MOVIE, "tt0133093",
                  nullptr, nullptr);
       }},
  };
  return v;
}

// Thread t's session, set up alike every time; null is the default session.
void prepare(vund_session *s, int t) {
  // Runs at the start of every program, so that a round does not begin with what the previous one
  // left. The reset goes first, and everything set below therefore comes after it.
  F(reset);
  F(use_fake);
  F(arm_library_writes, 1);
  F(configure, VUND_SVC_JACKETT, "10.0.0.1", 0, 0, kKey);
  F(configure, VUND_SVC_SONARR, "10.0.0.2", 0, 0, kKey);
  F(configure, VUND_SVC_RADARR, radarr_host(t).c_str(), 0, 0, kKey);
  F(configure, VUND_SVC_PROWLARR, "10.0.0.4", 0, 0, kKey);
}

// Thread t's program: every operation, in an order of its own.
std::vector<const op *> program(int t) {
  std::vector<const op *> p;
  const std::vector<op> &all = ops();
  // Stepping by 5 through 21 operations visits each exactly once, since the two numbers share no
  // factor; with a count divisible by 5 some would repeat and others be left out. Thread 0 starts
  // 0, 5, 10, 15, 20, 4 and thread 1 starts 1, 6, 11, 16, 0.
  for (size_t k = 0; k < all.size(); k++)
    p.push_back(&all[(k * 5 + static_cast<size_t>(t)) % all.size()]);
  return p;
}

// An outcome can still show what earlier operations left in the session, so results are comparable
// only between runs of the same p in the same order.
std::vector<std::string> run_program(vund_session *s, int t,
                                     const std::vector<const op *> &p) {
  std::vector<std::string> out;
  prepare(s, t);
  for (const op *o : p) {
    const int rc = o->run(s, t);
    out.push_back(std::string(o->name) + "\n" + outcome(s, rc));
  }
  return out;
}

// The operation and the first line where two outcomes part.
std::string first_difference(const std::string &a, const std::string &b) {
  // Both texts begin with the operation's name, so that line is taken from a and skipped in b. If
  // b runs out first, its side reads "(nothing)".
  std::istringstream x(a), y(b);
  std::string la, lb, name;
  std::getline(x, name);
  std::getline(y, lb);
  while (std::getline(x, la)) {
    if (!std::getline(y, lb)) lb = "(nothing)";
    if (la != lb) break;
  }
  // Cut to 300 characters, as the result JSON is a single line and can be long.
  return name + ":\n  alone:        " + la.substr(0, 300) +
         "\n  side by side: " + lb.substr(0, 300);
}

}  // namespace

int main() {
  script();
  // Slot 0 stays null, which F takes as the default session; the loop opens sessions for the other
  // seven.
  vund_session *sessions[kThreads] = {nullptr};
  for (int t = 1; t < kThreads; t++) {
    sessions[t] = vund_session_open();
    if (!sessions[t]) return 2;
  }
  std::vector<const op *> programs[kThreads];
  std::vector<std::string> alone[kThreads];
  // The reference outcomes, gathered one thread number after another before any thread exists, on
  // the same sessions and programs the threads use later.
  for (int t = 0; t < kThreads; t++) {
    programs[t] = program(t);
    alone[t] = run_program(sessions[t], t, programs[t]);
  }

  // Holds each thread until all eight have arrived, so that the first rounds overlap too instead
  // of the early threads running ahead.
  std::latch go(kThreads);
  // Every thread writes only its own slot of these arrays, and main reads them after the joins, so
  // they need no lock.
  long differ[kThreads] = {};
  long calls[kThreads] = {};
  std::string first_diff[kThreads];
  std::vector<std::thread> threads;
  // t is captured by value because the loop goes on changing it while the threads run; everything
  // else is by reference and outlives them thanks to the joins below.
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([&, t] {
      go.arrive_and_wait();
      for (int r = 0; r < kRounds; r++) {
        std::vector<std::string> got = run_program(sessions[t], t, programs[t]);
        // The count in differ rises only on a mismatch, because && stops before it otherwise, and
        // the details are stored just for the thread's first one.
        for (size_t k = 0; k < got.size(); k++, calls[t]++)
          if (got[k] != alone[t][k] && differ[t]++ == 0)
            first_diff[t] = first_difference(alone[t][k], got[k]);
      }
    });
  for (std::thread &th : threads) th.join();

  long bad = 0, total = 0;
  for (int t = 0; t < kThreads; t++) {
    bad += differ[t];
    total += calls[t];
    if (differ[t])
      fprintf(stderr, "thread %d: %ld outcomes differ; the first:\n%s\n", t,
              differ[t], first_diff[t].c_str());
    // The default session is null and is not closed here. A session that fails to close adds one
    // to bad and so fails the run as well.
    if (sessions[t] && vund_session_close(sessions[t]) != VUND_OK) bad++;
  }
  vund_reset();
  vund_fake_reset();
  printf("stress_sessions: %d threads, %ld calls, %ld outcomes differ\n",
         kThreads, total, bad);
  // 1 means a difference or a failed close; 2 is kept for set-up that failed.
  return bad ? 1 : 0;
}
