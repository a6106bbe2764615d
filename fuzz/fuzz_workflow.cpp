// Whole operations whose every answer (status and body) comes from the input:
// the first byte picks the operation and its arguments, the rest scripts the
// transport, one record per request.
#include "fuzz_common.h"

namespace {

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
  const bool key_in_input = fz::has_key(d, n);
  fz::feed f;
  f.p = d + 2;
  f.n = n - 2;
  kestrune_io io{&f, fz::get, fz::post, (d[1] & 64) ? nullptr : fz::release};
  vund_reset();
  vund_jackett_configure("10.0.0.1", 0, 0, fz::kKey);
  vund_sonarr_configure("10.0.0.2", 0, 0, fz::kKey);
  vund_radarr_configure("10.0.0.3", 0, 0, fz::kKey);
  vund_set_io(&io);
  vund_arm_library_writes((d[1] & 128) ? 0 : 1);

  int rc = run(d[0], d[1]);
  if (rc != vund_last_rc()) fz::die("rc differs from last rc");
  const unsigned op = d[0] % 16u;
  const bool id_result = op == 9 || op == 10 || op == 13 || op == 14;
  if (rc < fz::kRcMin || (rc > fz::kRcMax && !id_result))
    fz::die("rc out of range");
  if (f.requests > 16) fz::die("too many requests");
  if (f.posts > 2) fz::die("too many posts");
  if ((d[1] & 128) && f.posts) fz::die("posted while disarmed");
  fz::check_diagnostics(key_in_input);
  fz::check_results(key_in_input);
  fz::check_lookup();
  vund_reset();
  return 0;
}
