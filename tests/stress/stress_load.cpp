// Load at the library's limits: answers longer than every cap, and arguments
// of many megabytes, which reach the transport whole and encoded.
#include <yyjson.h>

#include "stress_util.h"

using namespace stress;

namespace {

// Joins n copies of item with commas between open and close; repeat("2000", 3, "[", "]") gives
// [2000,2000,2000], and n = 0 gives just open and close.
std::string repeat(const std::string &item, int n, const std::string &open,
                   const std::string &close) {
  std::string s = open;
  // One separator is counted per item, so megabyte bodies grow without repeated reallocation.
  s.reserve(open.size() + (item.size() + 1) * static_cast<size_t>(n) + 2);
  for (int i = 0; i < n; i++) {
    if (i) s += ',';
    s += item;
  }
  return s + close;
}

TEST(Load, AnswersBeyondEveryCapAreCut) {
  hostile h;
  kestrune_io io = h.io();

  start(&io);
  // One row past the cap of 200000, so exactly one row is dropped and exactly one warning appears.
  h.body = repeat(R"({"title":"t","guid":"g","size":1})", 200001, "[", "]");
  EXPECT_EQ(vund_radarr_releases(31), VUND_OK);
  EXPECT_EQ(vund_result_count(), 200000);
  ASSERT_EQ(vund_warning_count(), 1);
  EXPECT_STREQ(vund_warning(0), "more than 200000 releases, the rest dropped");

  start(&io);
  // Each row carries the IMDb id asked for, so the match must be index 0, the first of many equal
  // candidates.
  h.body =
      repeat(R"({"title":"s","imdbId":"tt1","tvdbId":5})", 100001, "[", "]");
  EXPECT_EQ(vund_sonarr_lookup("tt1", nullptr), VUND_OK);
  EXPECT_EQ(vund_lookup_count(), 100000);
  EXPECT_EQ(vund_lookup_match(), 0);

  start(&io);
  // The transport gives the same body to every request, so each row has to serve both as a root
  // folder (path) and as a quality profile (id, name).
  h.body = repeat(R"({"id":3,"name":"Profile","path":"/tv"})", 10001, "[", "]");
  EXPECT_EQ(vund_sonarr_test(), VUND_OK);
  EXPECT_EQ(vund_quality_profile_count(), 10000);
  EXPECT_EQ(strlen(vund_test_log_text(vund_test_log_count() - 1)), 1023u);

  start(&io);
  // All 50000 indexers are kept and counted as errored. With no results beside them the code is
  // VUND_ERR_INDEXERS, not the VUND_ERR_EMPTY that an answer without indexers gets.
  h.body = repeat(R"({"ID":"i","Name":"n","Status":1})", 50000,
                  R"({"Results":[],"Indexers":[)", "]}");
  EXPECT_EQ(vund_jackett_search_query("q"), VUND_ERR_INDEXERS);
  EXPECT_EQ(vund_indexer_count(), 50000);
  EXPECT_EQ(vund_indexers_errored(), 50000);

  std::string cats = repeat("2000", 10000, "[", "]");
  start(&io);
  h.body = R"({"Results":[{"Title":"c","Category":)" + cats + "}]}";
  EXPECT_EQ(vund_jackett_search_query("q"), VUND_OK);
  EXPECT_EQ(vund_result_category_count(0), 4096);

  // Three fields of the wrong type in each of 100 rows: the parse still succeeds, and the warning
  // list stops at 64.
  std::string warn_rows = repeat(R"({"Title":[1],"Guid":{},"Link":[]})", 100,
                                 R"({"Results":[)", "]}");
  EXPECT_EQ(vund_parse_jackett(warn_rows.c_str()), VUND_OK);
  EXPECT_EQ(vund_warning_count(), 64);
  EXPECT_TRUE(h.out.empty());
  vund_reset();
}

// Arguments of many megabytes: every request still carries them whole.
TEST(Load, HugeArgumentsReachTheTransportEncoded) {
  hostile h;
  kestrune_io io = h.io();
  const std::string big(4u << 20, ' ');  // each byte encodes to %20

  start(&io);
  h.body = R"({"Results":[{"Title":"x"}]})";
  EXPECT_EQ(vund_jackett_search_query(big.c_str()), VUND_OK);
  ASSERT_EQ(h.urls.size(), 1u);
  // The 4194304 spaces become 12582912 bytes of query. Only the length is compared, which is
  // enough to show that nothing was cut.
  EXPECT_EQ(h.urls[0].size(), strlen("http://10.0.0.1:9117") +
                                  strlen("/api/v2.0/indexers/all/results") +
                                  strlen("?apikey=") + strlen(kKey) +
                                  strlen("&Query=") + 3 * big.size());
  // The log text is bounded even though the request itself is not.
  EXPECT_EQ(strlen(vund_test_log_text(0)), 1023u);

  start(&io);
  // start resets the library, not the transport object, so the URL recorded above must be cleared
  // before counting again.
  h.urls.clear();
  h.body = "[]";
  EXPECT_EQ(vund_sonarr_lookup(big.c_str(), big.c_str()), VUND_ERR_EMPTY);
  EXPECT_EQ(h.urls.size(), 2u);

  // a root folder of megabytes ends up in the add body whole
  start(&io);
  // The POST is answered with this same array, which has no id at its top level, hence the
  // VUND_ERR_JSON below.
  h.body = R"([{"tvdbId":121361,"cleanTitle":"t","imdbId":"tt1"}])";
  std::string root = "/" + std::string(3u << 20, 'r') + "/";
  EXPECT_EQ(vund_sonarr_add_series(121361, root.c_str(), 1), VUND_ERR_JSON);
  EXPECT_STREQ(vund_last_error(), "Sonarr add: the answer carries no id");

  // The hostile transport ignores the POST body, so the add is repeated through the scripted
  // transport, which records it.
  vund_reset();
  vund_fake_reset();
  vund_sonarr_configure("10.0.0.2", 0, 0, kKey);
  vund_use_fake();
  vund_arm_library_writes(1);
  // The route must equal the requested URL as sent, with the colon of tvdb:121361 encoded as %3A.
  std::string lookup_url = std::string("http://10.0.0.2:8989/api/v3/series/") +
                           "lookup?apikey=" + kKey + "&term=tvdb%3A121361";
  ASSERT_EQ(vund_fake_set(lookup_url.c_str(), 200, h.body.c_str()), VUND_OK);
  EXPECT_EQ(vund_sonarr_add_series(121361, root.c_str(), 1),
            VUND_ERR_TRANSPORT);  // the POST has no route
  EXPECT_EQ(vund_fake_post_count(), 1);
  // The root is 3145730 bytes, so the body must exceed 6291460; a single copy of it would not
  // pass.
  EXPECT_GT(strlen(vund_fake_last_post_body()), 2 * root.size());
  EXPECT_EQ(strlen(vund_fake_last_post_url()),
            strlen("http://10.0.0.2:8989/api/v3/series?apikey=") +
                strlen(kKey) + strlen("&tvdbId=121361"));
  EXPECT_TRUE(h.out.empty());
  vund_reset();
  vund_fake_reset();
}

}  // namespace
