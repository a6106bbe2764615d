// Grab: a row of a Sonarr or Radarr release search handed back to that
// service with POST /api/v3/release.
#include "api_ops_util.h"

using namespace ops;

namespace {

const std::string kSonarrSeason =
    url(1, "/api/v3/release", "seriesId=7&seasonNumber=1");
const std::string kRadarrMovie = url(2, "/api/v3/release", "movieId=31");

std::string grab_url(int svc) { return url(svc, "/api/v3/release"); }

// A Sonarr season search (rows of ops/releases.json) and a scripted answer
// to the grab; writes armed.
void sonarr_set(int grab_status = 200, const char *grab_body = "{}") {
  start();
  set(kSonarrSeason, 200, fixture("ops/releases.json"));
  ASSERT_EQ(vund_sonarr_releases(7, 1, 0), VUND_OK);
  set(grab_url(1), grab_status, grab_body);
  vund_arm_library_writes(1);
}

// guid and indexerId of the last POST body; fails the test unless the body
// is an object of exactly those two members, a string and an integer.
std::pair<std::string, long long> posted() {
  json body(vund_fake_last_post_body());
  yyjson_val *o = body.root();
  EXPECT_EQ(keys(o), (std::vector<std::string>{"guid", "indexerId"}));
  yyjson_val *g = yyjson_obj_get(o, "guid");
  yyjson_val *x = yyjson_obj_get(o, "indexerId");
  EXPECT_TRUE(yyjson_is_str(g));
  EXPECT_TRUE(yyjson_is_int(x));
  return {yyjson_is_str(g) ? yyjson_get_str(g) : "",
          yyjson_is_int(x) ? yyjson_get_sint(x) : -1};
}

TEST(OpsGrab, SonarrRowIsPostedWithGuidAndIndexerId) {
  sonarr_set();
  const std::string before = vund_result_json();
  EXPECT_EQ(vund_sonarr_grab(1), VUND_OK);
  EXPECT_STREQ(vund_last_error(), "");
  EXPECT_EQ(vund_last_rc(), VUND_OK);
  EXPECT_EQ(vund_last_http_code(), 200);
  EXPECT_EQ(vund_fake_post_count(), 1);
  EXPECT_EQ(vund_fake_last_post_url(), grab_url(1));  // no query after the key
  EXPECT_EQ(posted(), std::make_pair(
                          std::string("https://tracker2.example/t/2222"), 5LL));
  // The step names the release by its title, never by a link.
  EXPECT_EQ(log_entries(),
            (entries{{"SonarrV3_Release_Grab",
                      "Grabbing release "
                      "Game.of.Thrones.S01E03.720p.WEB.h264-OTHER"}}));
  // The set is as it was: another row can be grabbed.
  EXPECT_EQ(vund_result_json(), before);
  EXPECT_EQ(vund_sonarr_grab(0), VUND_OK);
  EXPECT_EQ(
      posted(),
      std::make_pair(std::string("https://tracker.example/details/1111"), 3LL));
  EXPECT_EQ(vund_fake_post_count(), 2);
  EXPECT_EQ(vund_result_count(), 2);
}

TEST(OpsGrab, RadarrRowIsPostedToRadarr) {
  start();
  set(kRadarrMovie, 200,
      R"([{"guid":"m-1","title":"The.Matrix.1999.1080p","indexerId":12,)"
      R"("downloadUrl":"http://dl.example/secret-link"}])");
  ASSERT_EQ(vund_radarr_releases(31), VUND_OK);
  set(grab_url(2), 200, R"({"guid":"m-1"})");
  vund_arm_library_writes(1);
  EXPECT_EQ(vund_radarr_grab(0), VUND_OK);
  EXPECT_EQ(vund_fake_last_post_url(), grab_url(2));
  EXPECT_EQ(posted(), std::make_pair(std::string("m-1"), 12LL));
  EXPECT_EQ(log_entries(),
            (entries{{"RadarrV3_Release_Grab",
                      "Grabbing release The.Matrix.1999.1080p"}}));
}

// What a refused grab leaves: the message, no request, the set untouched.
void expect_refused(int rc, const std::string &msg) {
  EXPECT_EQ(rc, VUND_ERR_INVALID_ARG);
  EXPECT_EQ(vund_last_rc(), VUND_ERR_INVALID_ARG);
  EXPECT_EQ(vund_last_error(), msg);
  EXPECT_EQ(vund_fake_post_count(), 0);
  EXPECT_EQ(vund_last_http_code(), 0);
}

TEST(OpsGrab, SetFromElsewhereIsRefused) {
  const std::string not_sonarr =
      "Sonarr grab: the current results are not from a Sonarr release search";
  const std::string not_radarr =
      "Radarr grab: the current results are not from a Radarr release search";
  const std::string rel = fixture("ops/releases.json");

  // nothing searched yet
  start();
  vund_arm_library_writes(1);
  expect_refused(vund_sonarr_grab(0), not_sonarr);

  // a Jackett search
  start();
  set(url(0, "/api/v2.0/indexers/all/results", "Query=matrix"), 200,
      fixture("ops/jackett_results.json"));
  ASSERT_EQ(vund_jackett_search_query("matrix"), VUND_OK);
  vund_arm_library_writes(1);
  int n = vund_result_count();
  expect_refused(vund_sonarr_grab(0), not_sonarr);
  expect_refused(vund_radarr_grab(0), not_radarr);
  EXPECT_EQ(vund_result_count(), n);

  // the same release list, parsed offline
  start();
  ASSERT_EQ(vund_parse_arr_releases(rel.c_str()), VUND_OK);
  vund_arm_library_writes(1);
  expect_refused(vund_sonarr_grab(0), not_sonarr);

  // the other service's release search
  start();
  set(kRadarrMovie, 200, rel);
  ASSERT_EQ(vund_radarr_releases(31), VUND_OK);
  vund_arm_library_writes(1);
  expect_refused(vund_sonarr_grab(0), not_sonarr);
  set(kSonarrSeason, 200, rel);
  ASSERT_EQ(vund_sonarr_releases(7, 1, 0), VUND_OK);
  expect_refused(vund_radarr_grab(0), not_radarr);
  EXPECT_EQ(vund_result_count(), 2);

  // a release search that failed leaves no set to grab from
  set(kSonarrSeason, 500, "boom");
  ASSERT_EQ(vund_sonarr_releases(7, 1, 0), VUND_ERR_HTTP);
  expect_refused(vund_sonarr_grab(0), not_sonarr);
}

TEST(OpsGrab, IndexOutOfRangeIsRefused) {
  sonarr_set();
  expect_refused(vund_sonarr_grab(-1), "Sonarr grab: no row -1 (2 rows)");
  expect_refused(vund_sonarr_grab(2), "Sonarr grab: no row 2 (2 rows)");
  // an empty answer is a set of no rows
  set(kSonarrSeason, 200, "[]");
  ASSERT_EQ(vund_sonarr_releases(7, 1, 0), VUND_ERR_EMPTY);
  expect_refused(vund_sonarr_grab(0), "Sonarr grab: no row 0 (0 rows)");
}

TEST(OpsGrab, RowWithoutGuidOrIndexerIdIsRefused) {
  struct row_case {
    const char *row;
    const char *msg;
  };
  const row_case cases[] = {
      {R"({"title":"a","indexerId":4})", "Radarr grab: row 0 has no guid"},
      {R"({"guid":"","indexerId":4})", "Radarr grab: row 0 has no guid"},
      {R"({"guid":{"x":1},"indexerId":4})", "Radarr grab: row 0 has no guid"},
      {R"({"guid":"g"})", "Radarr grab: row 0 has no indexer id"},
      {R"({"guid":"g","indexerId":0})", "Radarr grab: row 0 has no indexer id"},
      {R"({"guid":"g","indexerId":-3})",
       "Radarr grab: row 0 has no indexer id"},
      {R"({"guid":"g","indexerId":"four"})",
       "Radarr grab: row 0 has no indexer id"},
      // an id is a JSON integer: a text of digits is none
      {R"({"guid":"g","indexerId":"12"})",
       "Radarr grab: row 0 has no indexer id"},
      {R"({"guid":"g","indexerId":null})",
       "Radarr grab: row 0 has no indexer id"},
      {R"({"guid":"g","indexerId":4294967297})",
       "Radarr grab: row 0 has no indexer id"},
      // only what the service gave: no conversion of other forms
      {R"({"guid":"g","indexerId":12.5})",
       "Radarr grab: row 0 has no indexer id"},
      {R"({"guid":"g","indexerId":12.0})",
       "Radarr grab: row 0 has no indexer id"},
      {R"({"guid":"g","indexerId":1e1})",
       "Radarr grab: row 0 has no indexer id"},
      {R"({"guid":"g","indexerId":2147483648})",
       "Radarr grab: row 0 has no indexer id"},
      {R"({"guid":"g","indexerId":true})",
       "Radarr grab: row 0 has no indexer id"},
      {R"({"guid":"g","indexerId":[4]})",
       "Radarr grab: row 0 has no indexer id"},
      {R"({"guid":"g","indexerId":"0x10"})",
       "Radarr grab: row 0 has no indexer id"},
      {R"({"guid":"g","indexerId":"1e1"})",
       "Radarr grab: row 0 has no indexer id"},
      {R"({"guid":"g","indexerId":"12.5"})",
       "Radarr grab: row 0 has no indexer id"},
      {R"({"guid":"g","indexerId":" 12"})",
       "Radarr grab: row 0 has no indexer id"},
      {R"({"guid":"g","indexerId":"\n12"})",
       "Radarr grab: row 0 has no indexer id"},
      {R"({"guid":"g","indexerId":"12 "})",
       "Radarr grab: row 0 has no indexer id"},
      {R"({"guid":"g","indexerId":"+12"})",
       "Radarr grab: row 0 has no indexer id"},
      {R"({"guid":"g","indexerId":"-12"})",
       "Radarr grab: row 0 has no indexer id"},
      {R"({"guid":"g","indexerId":"0"})",
       "Radarr grab: row 0 has no indexer id"},
      {R"({"guid":"g","indexerId":""})",
       "Radarr grab: row 0 has no indexer id"},
      {R"({"guid":"g","indexerId":"2147483648"})",
       "Radarr grab: row 0 has no indexer id"},
      {R"({"guid":"g","indexerId":"99999999999999999999"})",
       "Radarr grab: row 0 has no indexer id"},
      {R"({"guid":"abc\u0000def","indexerId":4})",
       "Radarr grab: row 0 has no guid"},
      {R"({"guid":123,"indexerId":4})", "Radarr grab: row 0 has no guid"},
      {R"({"guid":true,"indexerId":4})", "Radarr grab: row 0 has no guid"},
      {R"({"guid":null,"indexerId":4})", "Radarr grab: row 0 has no guid"},
  };
  for (const row_case &k : cases) {
    SCOPED_TRACE(k.row);
    start();
    set(kRadarrMovie, 200, std::string("[") + k.row + "]");
    ASSERT_EQ(vund_radarr_releases(31), VUND_OK);
    set(grab_url(2), 200, "{}");
    vund_arm_library_writes(1);
    expect_refused(vund_radarr_grab(0), k.msg);
    EXPECT_EQ(vund_result_count(), 1);
  }
}

TEST(OpsGrab, NeedsArmingAndKeepsTheLogWhenRefused) {
  sonarr_set();
  vund_arm_library_writes(0);
  EXPECT_EQ(vund_sonarr_grab(0), VUND_ERR_NOT_ARMED);
  EXPECT_STREQ(vund_last_error(),
               "library writes are not armed (vund_arm_library_writes)");
  EXPECT_EQ(vund_fake_post_count(), 0);
  EXPECT_EQ(
      log_keys(),
      (std::vector<std::string>{"SonarrV3_Series_Search_Release_Season"}));
  EXPECT_EQ(vund_radarr_grab(0), VUND_ERR_NOT_ARMED);
  EXPECT_EQ(vund_fake_post_count(), 0);

  vund_arm_library_writes(1);
  EXPECT_EQ(vund_sonarr_grab(0), VUND_OK);
  EXPECT_EQ(vund_fake_post_count(), 1);
  vund_reset();  // disarms
  EXPECT_EQ(vund_sonarr_grab(0), VUND_ERR_NOT_ARMED);
}

// The result JSON from its rows on (the outcome members before them change).
std::string rows_json(const std::string &doc) {
  return doc.substr(doc.find("\"results\""));
}

TEST(OpsGrab, AnswersAreClassified) {
  const answer_case cases[] = {
      {200, "", VUND_OK, ""},
      {201, R"({"guid":"x"})", VUND_OK, ""},
      {204, "", VUND_OK, ""},
      {404, R"({"message":"Couldn't find requested release in cache"})",
       VUND_ERR_NOT_FOUND,
       "Sonarr grab: HTTP 404, Sonarr no longer holds that release (its "
       "search results expire); search again"},
      {500, "boom", VUND_ERR_HTTP, "Sonarr grab: HTTP 500"},
      {503, "", VUND_ERR_HTTP, "Sonarr grab: HTTP 503"},
      {400, "[]", VUND_ERR_HTTP, "Sonarr grab: HTTP 400"},
      {401, "", VUND_ERR_AUTH, "Sonarr grab: HTTP 401 (API key rejected)"},
  };
  for (const answer_case &k : cases) {
    SCOPED_TRACE(k.status);
    sonarr_set(k.status, k.body);
    const std::string before = vund_result_json();
    EXPECT_EQ(vund_sonarr_grab(0), k.rc);
    EXPECT_STREQ(vund_last_error(), k.msg);
    EXPECT_EQ(vund_last_http_code(), k.status);
    EXPECT_EQ(vund_fake_post_count(), 1);
    EXPECT_EQ(log_keys(), (std::vector<std::string>{"SonarrV3_Release_Grab"}));
    // whatever the answer, the rows stay for another try
    EXPECT_EQ(rows_json(vund_result_json()), rows_json(before));
  }
  sonarr_set();
  ASSERT_EQ(vund_fake_fail(grab_url(1).c_str(), nullptr), VUND_OK);
  EXPECT_EQ(vund_sonarr_grab(0), VUND_ERR_TRANSPORT);
  EXPECT_STREQ(vund_last_error(), "Sonarr grab: transport failure");
  EXPECT_EQ(vund_result_count(), 2);
}

TEST(OpsGrab, AfterSearchOrAdd) {
  start();
  vund_arm_library_writes(1);
  const std::string series = url(1, "/api/v3/series", "tvdbId=121361");
  set(url(1, "/api/v3/series/lookup", "term=tt0944947"), 200,
      fixture("ops/sonarr_lookup.json"));
  set(series, 200, R"([{"id":57,"title":"Game of Thrones"}])");
  set(url(1, "/api/v3/rootfolder"), 200, fixture("ops/rootfolder.json"));
  set(url(1, "/api/v3/qualityprofile"), 200,
      fixture("ops/qualityprofile.json"));
  set(url(1, "/api/v3/episode", "seriesId=57&seasonNumber=1"), 200,
      fixture("ops/episodes_s1.json"));
  set(url(1, "/api/v3/release", "episodeId=42"), 200,
      fixture("ops/releases.json"));
  ASSERT_EQ(vund_sonarr_search_or_add("tt0944947", nullptr, 1, 3, nullptr),
            VUND_OK);
  ASSERT_EQ(vund_fake_post_count(), 1);  // the add
  set(grab_url(1), 200, "{}");
  EXPECT_EQ(vund_sonarr_grab(1), VUND_OK);
  EXPECT_EQ(vund_fake_post_count(), 2);
  EXPECT_EQ(vund_fake_last_post_url(), grab_url(1));
  EXPECT_EQ(posted().first, "https://tracker2.example/t/2222");
  // the lookup rows of the workflow are still there
  EXPECT_EQ(vund_lookup_match(), 2);
  // and Radarr cannot take Sonarr's rows
  EXPECT_EQ(vund_radarr_grab(1), VUND_ERR_INVALID_ARG);
  EXPECT_EQ(vund_fake_post_count(), 2);
}

// The guid goes back byte for byte, escaped as JSON needs; the indexer id as
// the integer it was, from a JSON integer or a text of digits.
TEST(OpsGrab, WhatTheServiceGaveIsSentUnchanged) {
  struct {
    const char *row;
    std::string guid;
    long long indexer;
  } cases[] = {
      {R"({"guid":"g","indexerId":12})", "g", 12},
      {R"({"guid":"g","indexerId":2147483647})", "g", 2147483647},
      {R"({"guid":" a\"b\\c\u0001/\u00e9\u2028 ","indexerId":1})",
       " a\"b\\c\x01/\xc3\xa9\xe2\x80\xa8 ", 1},
      {R"({"guid":"magnet:?xt=urn:btih:ABC&dn=x%20y","indexerId":3})",
       "magnet:?xt=urn:btih:ABC&dn=x%20y", 3},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.row);
    start();
    set(kRadarrMovie, 200, std::string("[") + k.row + "]");
    ASSERT_EQ(vund_radarr_releases(31), VUND_OK);
    set(grab_url(2), 200, "{}");
    vund_arm_library_writes(1);
    EXPECT_EQ(vund_radarr_grab(0), VUND_OK);
    json body(vund_fake_last_post_body());
    yyjson_val *g = yyjson_obj_get(body.root(), "guid");
    ASSERT_TRUE(yyjson_is_str(g));
    EXPECT_EQ(std::string(yyjson_get_str(g), yyjson_get_len(g)), k.guid);
    EXPECT_EQ(posted().second, k.indexer);
  }
}

// A set belongs to the service as it was configured when it answered: the
// release it names means nothing to another server or account.
TEST(OpsGrab, ConfiguredAgainSinceTheSearchIsRefused) {
  const std::string again =
      "Sonarr grab: Sonarr was configured again since these results; search "
      "again";
  struct {
    const char *what;
    const char *host;
    int port;
    int https;
    const char *key;
    bool refused;
  } cases[] = {
      {"host", "10.0.0.9", 0, 0, kKey, true},
      {"port", "10.0.0.2", 8990, 0, kKey, true},
      {"scheme", "10.0.0.2", 0, 1, kKey, true},
      {"key", "10.0.0.2", 0, 0, "another key", true},
      {"the same settings", "10.0.0.2", 8989, 0, kKey, false},
      {"refused settings", "10.0.0.2", 70000, 0, kKey, false},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    sonarr_set();
    int rc = vund_sonarr_configure(k.host, k.port, k.https, k.key);
    ASSERT_EQ(rc, k.port > 65535 ? VUND_ERR_INVALID_ARG : VUND_OK);
    if (k.refused) {
      expect_refused(vund_sonarr_grab(0), again);
      EXPECT_NE(std::string(vund_last_error()).find("search again"),
                std::string::npos);
      EXPECT_EQ(vund_result_count(), 2);  // the rows stay readable
    } else {
      EXPECT_EQ(vund_sonarr_grab(0), VUND_OK);
      EXPECT_EQ(vund_fake_post_count(), 1);
    }
  }
  // back to the first settings is still not the service that answered
  sonarr_set();
  ASSERT_EQ(vund_sonarr_configure("10.0.0.9", 0, 0, kKey), VUND_OK);
  ASSERT_EQ(vund_sonarr_configure("10.0.0.2", 0, 0, kKey), VUND_OK);
  expect_refused(vund_sonarr_grab(0), again);
  // a new search under the new settings can be grabbed from again
  ASSERT_EQ(vund_sonarr_releases(7, 1, 0), VUND_OK);
  EXPECT_EQ(vund_sonarr_grab(0), VUND_OK);
  // Radarr's settings are Radarr's alone
  sonarr_set();
  ASSERT_EQ(vund_radarr_configure("10.0.0.9", 0, 0, kKey), VUND_OK);
  EXPECT_EQ(vund_sonarr_grab(0), VUND_OK);
}

}  // namespace
