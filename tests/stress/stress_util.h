// A host transport for the stress tests: one answer for every request, every
// buffer it hands out accounted for.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "kestrune-quorvane-indexer-client.h"

namespace stress {

struct hostile {
  int rc = 0;        // transport result
  long code = 200;   // status
  std::string body;  // answer bytes, NUL bytes included
  bool with_body = true;
  std::string err_text;  // handed out through *oe when not empty

  int requests = 0;
  std::vector<std::string> urls;
  std::set<void *> out;  // handed out, not yet released
  int bad_frees = 0;

  void *give(const std::string &s) {
    char *p = static_cast<char *>(malloc(s.size() + 1));
    memcpy(p, s.data(), s.size());
    p[s.size()] = '\0';
    out.insert(p);
    return p;
  }

  static hostile *self(void *ctx) { return static_cast<hostile *>(ctx); }

  static int get(void *ctx, const char *u, char **ob, long *code, char **oe) {
    hostile *h = self(ctx);
    h->requests++;
    h->urls.emplace_back(u);
    if (h->with_body) *ob = static_cast<char *>(h->give(h->body));
    if (!h->err_text.empty()) *oe = static_cast<char *>(h->give(h->err_text));
    *code = h->code;
    return h->rc;
  }

  static int post(void *ctx, const char *u, const char *, const char *,
                  char **ob, long *code, char **oe) {
    return get(ctx, u, ob, code, oe);
  }

  static void release(void *ctx, void *p) {
    hostile *h = self(ctx);
    if (h->out.erase(p) == 0) h->bad_frees++;  // unknown or released twice
    free(p);
  }

  kestrune_io io() { return kestrune_io{this, get, post, release}; }
};

inline constexpr const char *kKey = "stress-key";

// Fresh context, the three services configured, the transport installed,
// writes armed.
inline void start(const kestrune_io *io, const char *key = kKey) {
  vund_reset();
  vund_fake_reset();
  ASSERT_EQ(vund_jackett_configure("10.0.0.1", 0, 0, key), VUND_OK);
  ASSERT_EQ(vund_sonarr_configure("10.0.0.2", 0, 0, key), VUND_OK);
  ASSERT_EQ(vund_radarr_configure("10.0.0.3", 0, 0, key), VUND_OK);
  vund_set_io(io);
  vund_arm_library_writes(1);
}

// Every operation export, by name, with arguments that make each send its
// requests.
struct op {
  const char *name;
  std::function<int()> run;
};

inline std::vector<op> all_ops() {
  return {
      {"jackett_test", [] { return vund_jackett_test(); }},
      {"sonarr_test", [] { return vund_sonarr_test(); }},
      {"radarr_test", [] { return vund_radarr_test(); }},
      {"jackett_search_imdb",
       [] { return vund_jackett_search_imdb("tt0133093", "The Matrix", "q"); }},
      {"jackett_search_query", [] { return vund_jackett_search_query("q"); }},
      {"sonarr_lookup",
       [] { return vund_sonarr_lookup("tt0944947", "Game of Thrones"); }},
      {"radarr_lookup", [] { return vund_radarr_lookup_imdb("tt0133093"); }},
      {"sonarr_library_find", [] { return vund_sonarr_library_find(121361); }},
      {"radarr_library_find", [] { return vund_radarr_library_find(603); }},
      {"sonarr_releases_episode", [] { return vund_sonarr_releases(7, 1, 3); }},
      {"sonarr_releases_season", [] { return vund_sonarr_releases(7, 1, 0); }},
      {"radarr_releases", [] { return vund_radarr_releases(31); }},
      {"sonarr_add", [] { return vund_sonarr_add_series(121361, "/tv", 1); }},
      {"radarr_add", [] { return vund_radarr_add_movie(603, "/movies", 1); }},
      {"sonarr_search_or_add",
       [] {
         return vund_sonarr_search_or_add("tt0944947", "Game of Thrones", 1, 3,
                                          nullptr);
       }},
      {"radarr_search_or_add",
       [] { return vund_radarr_search_or_add("tt0133093", nullptr); }},
  };
}

}  // namespace stress
