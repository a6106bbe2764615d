// Whole operations whose every answer (status and body) comes from the input:
// the first byte picks the operation and its arguments, the rest scripts the
// transport, one record per request.
//
// First byte: bits 0-3 the operation; bit 4 grabs a row afterwards (bit 5:
// through Radarr, else Sonarr; bit 6: row 1, else row 0); bit 7 puts the
// operation under a deadline of 10 ms times the third byte, and then the
// records start after that byte. The clock is the target's own: each request
// takes 25 ms.
#include "api/api.h"
#include "fuzz_common.h"

namespace {

constexpr int64_t k_request_ms = 25;
int64_t g_now;
int g_budget_ms;       // 0: no deadline
int64_t g_budget_end;  // when the running call's budget ends, 0: not known
int64_t fuzz_clock() { return g_now; }

// The transport checks what the deadline promises before it answers.
void timed() {
  int t = vund_timeout_ms();
  if (g_budget_end) {
    int64_t left = g_budget_end - g_now;
    if (left <= 0) fz::die("request sent after the deadline");
    if (t != (left < 100000 ? static_cast<int>(left) : 100000))
      fz::die("time-out not cut to the budget");
  } else if (g_budget_ms) {
    if (t < 1 || t > g_budget_ms) fz::die("time-out beyond the budget");
  } else if (t != 100000) {
    fz::die("time-out changed without a deadline");
  }
  g_now += k_request_ms;
}

int timed_get(void *ctx, const char *url, char **ob, long *code, char **oe) {
  timed();
  return fz::get(ctx, url, ob, code, oe);
}

int timed_post(void *ctx, const char *url, const char *body, const char *ct,
               char **ob, long *code, char **oe) {
  timed();
  return fz::post(ctx, url, body, ct, ob, code, oe);
}

int run(uint8_t op, uint8_t arg) {
  const char *imdb = (arg & 1) ? "tt0944947" : "0944947";
  const char *title = (arg & 2) ? "Game of Thrones" : nullptr;
  const char *profile = (arg & 4) ? "HD-1080p" : ((arg & 8) ? "4" : nullptr);
  const int episode = (arg & 16) ? 0 : 3;
  switch (op % 16) {
    case 0:
      return vund_jackett_search_imdb(imdb, title, (arg & 32) ? "matrix" : "");
    case 1:
      return vund_jackett_search_query("the matrix & co");
    case 2:
      return vund_sonarr_search_or_add(imdb, title, 1, episode, profile);
    case 3:
      return vund_radarr_search_or_add("tt0133093", profile);
    case 4:
      return vund_jackett_test();
    case 5:
      return vund_sonarr_test();
    case 6:
      return vund_radarr_test();
    case 7:
      return vund_sonarr_lookup(imdb, title);
    case 8:
      return vund_radarr_lookup_imdb("tt0133093");
    case 9:
      return vund_sonarr_library_find(121361);
    case 10:
      return vund_radarr_library_find(603);
    case 11:
      return vund_sonarr_releases(7, 1, episode);
    case 12:
      return vund_radarr_releases(31);
    case 13:
      return vund_sonarr_add_series(121361, (arg & 32) ? "D:\\tv\\" : "/tv/",
                                    4);
    case 14:
      return vund_radarr_add_movie(603, "/movies", 1);
    default:
      // two operations in a row: the second replaces what the first left
      vund_sonarr_search_or_add(imdb, title, 1, episode, profile);
      return vund_radarr_search_or_add("tt0133093", profile);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *d, size_t n) {
  if (n < 2) return 0;
  const bool grab = d[0] & 16;
  const bool deadline = d[0] & 128;
  const size_t head = deadline ? 3 : 2;
  if (n < head) return 0;
  const bool key_in_input = fz::has_key(d, n);
  fz::feed f;
  f.p = d + head;
  f.n = n - head;
  kestrune_io io{&f, timed_get, timed_post,
                 (d[1] & 64) ? nullptr : fz::release};
  vund_reset();
  g_vund_clock = fuzz_clock;
  g_now = 1000000;
  g_budget_ms = 0;
  g_budget_end = 0;
  vund_jackett_configure("10.0.0.1", 0, 0, fz::kKey);
  vund_sonarr_configure("10.0.0.2", 0, 0, fz::kKey);
  vund_radarr_configure("10.0.0.3", 0, 0, fz::kKey);
  vund_set_io(&io);
  vund_arm_library_writes((d[1] & 128) ? 0 : 1);
  if (deadline) {
    vund_set_deadline_ms(10 * d[2]);
    g_budget_ms = 10 * d[2];
    // The clock stands still until the first request; op 15 runs two calls,
    // each with a budget of its own.
    if (g_budget_ms && d[0] % 16 != 15) g_budget_end = g_now + g_budget_ms;
  }

  int rc = run(d[0], d[1]);
  const unsigned op = d[0] % 16u;
  bool id_result = op == 9 || op == 10 || op == 13 || op == 14;
  if (grab) {
    // a grab leaves the rows as they were; it has a budget of its own
    if (rc != vund_last_rc()) fz::die("rc differs from last rc");
    int rows = vund_result_count();
    std::string guids;
    for (int i = 0; i < rows; i++)
      guids += std::string(vund_result_guid(i)) + "\n";
    if (g_budget_ms) g_budget_end = g_now + g_budget_ms;
    int posts = f.posts;
    rc = (d[0] & 32) ? vund_radarr_grab((d[0] & 64) ? 1 : 0)
                     : vund_sonarr_grab((d[0] & 64) ? 1 : 0);
    std::string after;
    for (int i = 0; i < vund_result_count(); i++)
      after += std::string(vund_result_guid(i)) + "\n";
    if (vund_result_count() != rows || after != guids)
      fz::die("grab changed the result set");
    if (rc == VUND_ERR_INVALID_ARG && f.posts != posts)
      fz::die("refused grab posted");
    if (f.posts > posts + 1) fz::die("grab posted twice");
    id_result = false;
  }
  if (rc != vund_last_rc()) fz::die("rc differs from last rc");
  if (rc < fz::kRcMin || (rc > fz::kRcMax && !id_result))
    fz::die("rc out of range");
  if (f.requests > (grab ? 17 : 16)) fz::die("too many requests");
  if (f.posts > (grab ? 3 : 2)) fz::die("too many posts");
  if ((d[1] & 128) && f.posts) fz::die("posted while disarmed");
  if (strstr(vund_last_error(), "(vund_set_deadline_ms) is spent") &&
      rc != VUND_ERR_TRANSPORT)
    fz::die("deadline refusal that is not ERR_TRANSPORT");
  fz::check_diagnostics(key_in_input);
  fz::check_results(key_in_input);
  fz::check_lookup();
  vund_reset();
  if (vund_deadline_ms() != 0) fz::die("deadline survived the reset");
  g_vund_clock = nullptr;
  return 0;
}
