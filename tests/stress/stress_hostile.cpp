// Hostile transports: huge bodies, a NUL byte early in a body, statuses no
// service sends, failures that also hand out a body and an error text, and an
// answer nested a million arrays deep. Every operation gets its specified
// code, and every buffer the transport hands out is released exactly once.
#include <limits.h>
#include <yyjson.h>

#include <map>

#include "stress_util.h"

using namespace stress;

namespace {

// The first request of each operation, as named in its failure messages.
const std::map<std::string, std::string> k_first_request = {
    {"jackett_test", "Jackett indexer list"},
    {"sonarr_test", "Sonarr rootfolder"},
    {"radarr_test", "Radarr rootfolder"},
    {"jackett_search_imdb", "Jackett search"},
    {"jackett_search_query", "Jackett search"},
    {"sonarr_lookup", "Sonarr series lookup"},
    {"radarr_lookup", "Radarr movie lookup"},
    {"sonarr_library_find", "Sonarr library"},
    {"radarr_library_find", "Radarr library"},
    {"sonarr_releases_episode", "Sonarr episode list"},
    {"sonarr_releases_season", "Sonarr release search"},
    {"radarr_releases", "Radarr release search"},
    {"sonarr_add", "Sonarr series lookup"},
    {"radarr_add", "Radarr movie lookup"},
    {"sonarr_search_or_add", "Sonarr series lookup"},
    {"radarr_search_or_add", "Radarr movie lookup"},
};

struct expect {
  int rc;
  const char *err;
};

// An answer that is neither JSON nor a Torznab listing.
const std::map<std::string, expect> k_unreadable = {
    {"jackett_test", {VUND_ERR_JSON, "Jackett: not a Torznab indexer list"}},
    {"sonarr_test", {VUND_ERR_JSON, "Sonarr rootfolder: not a JSON array"}},
    {"radarr_test", {VUND_ERR_JSON, "Radarr rootfolder: not a JSON array"}},
    {"jackett_search_imdb", {VUND_ERR_JSON, "Jackett: response is not JSON"}},
    {"jackett_search_query", {VUND_ERR_JSON, "Jackett: response is not JSON"}},
    {"sonarr_lookup", {VUND_ERR_JSON, "Sonarr lookup: not JSON"}},
    {"radarr_lookup", {VUND_ERR_JSON, "Radarr lookup: not JSON"}},
    {"sonarr_library_find",
     {VUND_ERR_JSON, "Sonarr library: not a JSON array"}},
    {"radarr_library_find",
     {VUND_ERR_JSON, "Radarr library: not a JSON array"}},
    {"sonarr_releases_episode",
     {VUND_ERR_JSON, "Sonarr episode list: not a JSON array"}},
    {"sonarr_releases_season", {VUND_ERR_JSON, "release list is not JSON"}},
    {"radarr_releases", {VUND_ERR_JSON, "release list is not JSON"}},
    {"sonarr_add", {VUND_ERR_JSON, "Sonarr lookup: not JSON"}},
    {"radarr_add", {VUND_ERR_JSON, "Radarr lookup: not JSON"}},
    {"sonarr_search_or_add", {VUND_ERR_JSON, "Sonarr lookup: not JSON"}},
    {"radarr_search_or_add", {VUND_ERR_JSON, "Radarr lookup: not JSON"}},
};

// A valid array nested a million deep: no element is an object.
const std::map<std::string, expect> k_deep_valid = {
    {"jackett_test", {VUND_ERR_JSON, "Jackett: not a Torznab indexer list"}},
    {"sonarr_test",
     {VUND_ERR_EMPTY, "Sonarr: no root folder and no quality profile"}},
    {"radarr_test",
     {VUND_ERR_EMPTY, "Radarr: no root folder and no quality profile"}},
    {"jackett_search_imdb",
     {VUND_ERR_JSON, "Jackett: response is not a JSON object"}},
    {"jackett_search_query",
     {VUND_ERR_JSON, "Jackett: response is not a JSON object"}},
    {"sonarr_lookup", {VUND_ERR_EMPTY, "Sonarr lookup: no series found"}},
    {"radarr_lookup",
     {VUND_ERR_NOT_FOUND,
      "Radarr lookup: the answer is for a different IMDb id or has no TMDb "
      "id"}},
    {"sonarr_library_find", {0, ""}},
    {"radarr_library_find", {0, ""}},
    {"sonarr_releases_episode", {VUND_ERR_EMPTY, "Sonarr: no releases"}},
    {"sonarr_releases_season", {VUND_ERR_EMPTY, "Sonarr: no releases"}},
    {"radarr_releases", {VUND_ERR_EMPTY, "Radarr: no releases"}},
    {"sonarr_add", {VUND_ERR_NOT_FOUND, "Sonarr add: tvdb id not found"}},
    {"radarr_add", {VUND_ERR_NOT_FOUND, "Radarr add: tmdb id not found"}},
    {"sonarr_search_or_add",
     {VUND_ERR_EMPTY, "Sonarr lookup: no series found"}},
    {"radarr_search_or_add",
     {VUND_ERR_NOT_FOUND,
      "Radarr lookup: the answer is for a different IMDb id or has no TMDb "
      "id"}},
};

void run_table(hostile &h, const std::map<std::string, expect> &table) {
  kestrune_io io = h.io();
  for (const op &o : all_ops()) {
    SCOPED_TRACE(o.name);
    start(&io);
    h.requests = 0;
    const expect &e = table.at(o.name);
    EXPECT_EQ(o.run(), e.rc);
    EXPECT_EQ(vund_last_rc(), e.rc);
    EXPECT_STREQ(vund_last_error(), e.err);
    EXPECT_GE(h.requests, 1);
    EXPECT_TRUE(h.out.empty()) << h.out.size() << " buffers not released";
    EXPECT_EQ(h.bad_frees, 0);
  }
  vund_reset();
}

std::string nested(size_t depth, bool closed) {
  std::string s(depth, '[');
  if (closed) s.append(depth, ']');
  return s;
}

TEST(HostileTransport, FiftyMegabytesOfNoiseIsUnreadableEverywhere) {
  hostile h;
  h.body.assign(50u << 20, 'x');
  run_table(h, k_unreadable);
}

TEST(HostileTransport, EndlessNestingIsUnreadableEverywhere) {
  hostile h;
  h.body = nested(1000000, false);
  run_table(h, k_unreadable);
}

TEST(HostileTransport, MillionDeepValidNestingIsReadSafely) {
  hostile h;
  h.body = nested(1000000, true);
  run_table(h, k_deep_valid);
}

// A lookup object carrying a member nested a million deep is copied into the
// add body and written; the answer (the same text) carries no id.
TEST(HostileTransport, DeepMemberInLookupObjectSurvivesTheAdd) {
  hostile h;
  const std::string deep = nested(1000000, true);
  kestrune_io io = h.io();
  struct each {
    const char *name;
    std::string body;
    std::function<int()> run;
    const char *err;
  } cases[] = {
      {"sonarr", R"([{"tvdbId":121361,"cleanTitle":"x","deep":)" + deep + "}]",
       [] { return vund_sonarr_add_series(121361, "/tv", 1); },
       "Sonarr add: the answer carries no id"},
      {"radarr", R"({"tmdbId":603,"cleanTitle":"x","deep":)" + deep + "}",
       [] { return vund_radarr_add_movie(603, "/movies", 1); },
       "Radarr add: the answer carries no id"},
  };
  for (each &c : cases) {
    SCOPED_TRACE(c.name);
    start(&io);
    h.body = c.body;
    h.requests = 0;
    EXPECT_EQ(c.run(), VUND_ERR_JSON);
    EXPECT_STREQ(vund_last_error(), c.err);
    EXPECT_EQ(h.requests, 2);  // the lookup and the POST
    EXPECT_TRUE(h.out.empty());
  }
  vund_reset();
}

// The status is a long of the platform's width; the wider ones exist only
// where long has 64 bits.
TEST(HostileTransport, StatusesNoServiceSendsAreHttpErrors) {
  const struct {
    long long code;
    int shown;  // clamped to the int range, never wrapped
  } cases[] = {
      {-1, -1},
      {99999, 99999},
      {0, 0},
      {199, 199},
      {300, 300},
      {LONG_MIN, INT_MIN},
      {LONG_MAX, INT_MAX},
      {2147483648LL, INT_MAX},
      {-2147483649LL, INT_MIN},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.code);
    if (c.code < LONG_MIN || c.code > LONG_MAX) {
      EXPECT_EQ(sizeof(long),
                sizeof(int));  // only a narrow long cannot hold it
      continue;
    }
    hostile h;
    h.code = static_cast<long>(c.code);
    h.body = "[]";
    kestrune_io io = h.io();
    for (const op &o : all_ops()) {
      SCOPED_TRACE(o.name);
      start(&io);
      EXPECT_EQ(o.run(), VUND_ERR_HTTP);
      const std::string want =
          k_first_request.at(o.name) + ": HTTP " + std::to_string(c.code);
      EXPECT_EQ(vund_last_error(), want);
      EXPECT_EQ(vund_last_http_code(), c.shown);
      EXPECT_TRUE(h.out.empty());
    }
  }
  vund_reset();
}

// The transport fails yet hands out a body and an error text: both come back
// through free_buf, neither is shown, the status is kept.
TEST(HostileTransport, FailureWithBodyAndErrorText) {
  hostile h;
  h.rc = -1;
  h.code = 500;
  h.body = R"({"Results":[{"Title":"must not be read"}]})";
  h.err_text = "connection reset by peer (secret-host-detail)";
  kestrune_io io = h.io();
  for (const op &o : all_ops()) {
    SCOPED_TRACE(o.name);
    start(&io);
    EXPECT_EQ(o.run(), VUND_ERR_TRANSPORT);
    EXPECT_EQ(vund_last_error(),
              k_first_request.at(o.name) + ": transport failure");
    EXPECT_EQ(vund_last_http_code(), 500);
    EXPECT_EQ(vund_result_count(), 0);
    EXPECT_EQ(std::string(vund_result_json()).find("must not be read"),
              std::string::npos);
    EXPECT_TRUE(h.out.empty());
    EXPECT_EQ(h.bad_frees, 0);
  }
  vund_reset();
}

// The transport interface carries no length: the body ends at its first NUL.
TEST(HostileTransport, NothingIsReadAfterAnEarlyNul) {
  hostile h;
  kestrune_io io = h.io();
  std::string tail(4096, 'z');

  start(&io);
  h.body = std::string(R"([{"title":"a","guid":"1"}])") + '\0' +
           R"(,{"title":"b","guid":"2"}])" + tail;
  EXPECT_EQ(vund_radarr_releases(31), VUND_OK);
  EXPECT_EQ(vund_result_count(), 1);
  EXPECT_STREQ(vund_result_title(0), "a");

  start(&io);
  h.body = std::string(R"({"Results":[],"Indexers":[]})") + '\0' +
           R"({"Results":[{"Title":"hidden"}]})";
  EXPECT_EQ(vund_jackett_search_query("q"), VUND_ERR_EMPTY);
  EXPECT_EQ(vund_result_count(), 0);

  start(&io);
  h.body = std::string(1, '\0') + R"([{"path":"/tv"}])";
  EXPECT_EQ(vund_sonarr_test(), VUND_ERR_JSON);
  EXPECT_STREQ(vund_last_error(), "Sonarr rootfolder: not a JSON array");
  EXPECT_STREQ(vund_rootfolder(), "");

  start(&io);
  h.body = std::string("<indexers>") + '\0' +
           R"(<indexer id="x"><title>X</title></indexer></indexers>)";
  EXPECT_EQ(vund_jackett_test(), VUND_OK);
  EXPECT_EQ(vund_indexer_count(), 0);
  EXPECT_TRUE(h.out.empty());
  vund_reset();
}

// Fifty megabytes of valid answer: 210000 rows, of which 200000 are kept, and
// one row whose title alone is fifty megabytes.
TEST(HostileTransport, FiftyMegabyteAnswersAreReadWhole) {
  hostile h;
  kestrune_io io = h.io();
  std::string row =
      R"({"Title":"The.Matrix.1999.1080p.BluRay.x264-GROUP","Tracker":"T",)"
      R"("Guid":"https://tracker.example/details/123456789","Size":1234567890,)"
      R"("Seeders":12,"Peers":3,"Category":[2000,2040],"Imdb":133093,)"
      R"("PublishDate":"2019-01-01T12:00:00Z","DownloadVolumeFactor":0.5})";
  std::string body = R"({"Indexers":[],"Results":[)";
  body.reserve(52u << 20);
  for (int i = 0; i < 210000; i++) {
    if (i) body += ',';
    body += row;
  }
  body += "]}";
  ASSERT_GT(body.size(), 50u << 20);
  h.body = body;
  start(&io);
  EXPECT_EQ(vund_jackett_search_query("q"), VUND_OK);
  EXPECT_EQ(vund_result_count(), 200000);
  ASSERT_EQ(vund_warning_count(), 1);
  EXPECT_STREQ(vund_warning(0),
               "Jackett: more than 200000 results, the rest dropped");
  EXPECT_EQ(vund_result_download_volume_factor(199999), 500);
  std::string js = vund_result_json();
  yyjson_doc *d = yyjson_read(js.data(), js.size(), 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(yyjson_arr_size(yyjson_obj_get(yyjson_doc_get_root(d), "results")),
            200000u);
  yyjson_doc_free(d);

  std::string title(50u << 20, 't');
  h.body = R"({"Results":[{"Title":")" + title + R"("}]})";
  start(&io);
  EXPECT_EQ(vund_parse_jackett(h.body.c_str()), VUND_OK);
  EXPECT_EQ(strlen(vund_result_title(0)), title.size());
  EXPECT_EQ(vund_jackett_search_query("q"), VUND_OK);
  EXPECT_EQ(strlen(vund_result_field(0, "title")), title.size());
  EXPECT_GT(strlen(vund_result_json()), title.size());
  EXPECT_TRUE(h.out.empty());
  vund_reset();
}

}  // namespace
