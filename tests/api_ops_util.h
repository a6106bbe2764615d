// Shared set-up of the service-operation tests: configured services on the
// scripted transport, and the exact URLs the library must send.
#pragma once

#include <gtest/gtest.h>
#include <yyjson.h>

#include <string>
#include <utility>
#include <vector>

#include "kestrune-quorvane-indexer-client.h"
#include "support.h"

namespace ops {

// One scripted answer and what the operation must make of it.
struct answer_case {
  int status;
  const char *body;
  int rc;
  const char *msg;
};

// A key that needs encoding: the URLs below carry it written out by hand.
inline constexpr const char *kKey = "s3cr3t key/+";
inline constexpr const char *kKeyEnc = "s3cr3t%20key%2F%2B";

inline const char *base(int svc) {
  switch (svc) {
    case 0:
      return "http://10.0.0.1:9117";
    case 1:
      return "http://10.0.0.2:8989";
    case 3:
      return "http://10.0.0.4:9696";
    default:
      return "http://10.0.0.3:7878";
  }
}

// base + path + "?apikey=" + encoded key [+ "&" + extra]
inline std::string url(int svc, const std::string &path,
                       const std::string &extra = "") {
  std::string u = std::string(base(svc)) + path + "?apikey=" + kKeyEnc;
  if (!extra.empty()) u += "&" + extra;
  return u;
}

// The direct adds' lookups and posts, for tvdb 121361 and tmdb 603.
inline const std::string kTvdbLookup =
    url(1, "/api/v3/series/lookup", "term=tvdb%3A121361");
inline const std::string kSeriesPost =
    url(1, "/api/v3/series", "tvdbId=121361");
inline const std::string kTmdbLookup =
    url(2, "/api/v3/movie/lookup/tmdb", "tmdbId=603");
inline const std::string kMoviePost = url(2, "/api/v3/movie");

// Fresh context and routes, every service configured, scripted transport
// selected, writes disarmed.
inline void start() {
  vund_reset();
  vund_fake_reset();
  ASSERT_EQ(vund_jackett_configure("10.0.0.1", 0, 0, kKey), VUND_OK);
  ASSERT_EQ(vund_sonarr_configure("10.0.0.2", 0, 0, kKey), VUND_OK);
  ASSERT_EQ(vund_radarr_configure("10.0.0.3", 0, 0, kKey), VUND_OK);
  ASSERT_EQ(vund_prowlarr_configure("10.0.0.4", 0, 0, kKey), VUND_OK);
  vund_use_fake();
}

inline void set(const std::string &u, int code, const std::string &body) {
  ASSERT_EQ(vund_fake_set(u.c_str(), code, body.c_str()), VUND_OK);
}

inline int calls(const std::string &u) { return vund_fake_calls(u.c_str()); }

using entries = std::vector<std::pair<std::string, std::string>>;

inline std::vector<std::string> log_keys() {
  std::vector<std::string> k;
  for (int i = 0; i < vund_test_log_count(); i++)
    k.push_back(vund_test_log_key(i));
  return k;
}

inline entries log_entries() {
  entries e;
  for (int i = 0; i < vund_test_log_count(); i++)
    e.emplace_back(vund_test_log_key(i), vund_test_log_text(i));
  return e;
}

inline std::vector<std::string> warnings() {
  std::vector<std::string> w;
  for (int i = 0; i < vund_warning_count(); i++) w.push_back(vund_warning(i));
  return w;
}

// Leaves one recognisable entry in the test log, for the checks that a
// refused call does not clear it.
inline void seed_log() {
  set(url(2, "/api/v3/release", "movieId=1"), 200, "[]");
  vund_radarr_releases(1);
  ASSERT_EQ(vund_test_log_count(), 1);
  ASSERT_STREQ(vund_test_log_key(0), "RadarrV3_Movie_Search_Release");
}

// A parsed JSON text (the last POST body, usually), released on scope exit.
struct json {
  yyjson_doc *d;
  explicit json(const std::string &s) : d(yyjson_read(s.data(), s.size(), 0)) {}
  ~json() { yyjson_doc_free(d); }
  json(const json &) = delete;
  json &operator=(const json &) = delete;
  yyjson_val *root() const { return yyjson_doc_get_root(d); }
};

// Member names of an object in document order.
inline std::vector<std::string> keys(yyjson_val *o) {
  std::vector<std::string> k;
  size_t i, max;
  yyjson_val *key, *val;
  yyjson_obj_foreach(o, i, max, key, val) k.push_back(yyjson_get_str(key));
  return k;
}

// How often name occurs among the members of o.
inline int count_key(yyjson_val *o, const std::string &name) {
  int n = 0;
  for (const std::string &k : keys(o)) n += k == name;
  return n;
}

}  // namespace ops
