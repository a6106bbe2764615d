// Outcomes that must never look like success: adds at a blank or unwritable
// root, and an HTTP status that does not fit an int.
#include <limits.h>

#include "api_ops_util.h"

using namespace ops;

namespace {

void script_both() {
  set(kTvdbLookup, 200,
      R"([{"title":"T","tvdbId":121361,"cleanTitle":"t","imdbId":"tt1"}])");
  set(kSeriesPost, 201, R"({"id":57})");
  set(kTmdbLookup, 200,
      R"({"title":"M","tmdbId":603,"cleanTitle":"m","imdbId":"tt2"})");
  set(kMoviePost, 201, R"({"id":31})");
}

int add(bool sonarr, const char *root) {
  return sonarr ? vund_sonarr_add_series(121361, root, 1)
                : vund_radarr_add_movie(603, root, 1);
}

// A root of separators only would put the item at /<title> with an empty
// root folder: refused as the search-or-add refuses it, nothing posted.
TEST(Promises, AddRefusesARootThatTrimsToNothing) {
  for (bool sonarr : {true, false}) {
    for (const char *root : {"/", "///", "\\", "\\\\", "/\\"}) {
      SCOPED_TRACE(std::string(sonarr ? "sonarr " : "radarr ") + root);
      start();
      vund_arm_library_writes(1);
      script_both();
      EXPECT_EQ(add(sonarr, root), VUND_ERR_EMPTY);
      EXPECT_EQ(vund_last_error(),
                std::string(sonarr ? "Sonarr" : "Radarr") +
                    ": no root folder, refusing to add at '/' (F11)");
      EXPECT_EQ(vund_fake_post_count(), 0);
    }
    start();
    vund_arm_library_writes(1);
    script_both();
    EXPECT_EQ(add(sonarr, "/x/"), sonarr ? 57 : 31);
    json body(vund_fake_last_post_body());
    EXPECT_STREQ(yyjson_get_str(yyjson_obj_get(body.root(), "rootFolderPath")),
                 "/x");
  }
}

// The body writer refuses text that is not UTF-8; that is the caller's
// argument at fault, not exhausted memory.
TEST(Promises, AddRefusesARootThatIsNotUtf8) {
  for (bool sonarr : {true, false}) {
    for (const char *root : {"/tv/\xff", "/tv/\xc3", "/tv/\xc0\xaf",
                             "/tv/\xed\xa0\x80", "\x80/"}) {
      SCOPED_TRACE(std::string(sonarr ? "sonarr " : "radarr ") + root);
      start();
      vund_arm_library_writes(1);
      script_both();
      EXPECT_EQ(add(sonarr, root), VUND_ERR_INVALID_ARG);
      EXPECT_EQ(vund_last_error(), std::string(sonarr ? "Sonarr" : "Radarr") +
                                       " add: root folder is not valid UTF-8");
      EXPECT_EQ(vund_fake_post_count(), 0);
    }
    start();
    vund_arm_library_writes(1);
    script_both();
    const char *fine =
        "/m\xc3\xa9"
        "dia/\xe2\x82\xac";
    EXPECT_EQ(add(sonarr, fine), sonarr ? 57 : 31);
    json body(vund_fake_last_post_body());
    EXPECT_STREQ(yyjson_get_str(yyjson_obj_get(body.root(), "rootFolderPath")),
                 fine);
  }
}

// A host transport that answers every GET with one status.
struct status_io {
  long code;
  static int get(void *ctx, const char *, char **ob, long *code, char **) {
    *code = static_cast<status_io *>(ctx)->code;
    *ob = strdup("[]");
    return 0;
  }
};

// The transport's status is a long, 32 or 64 bits wide by platform. What
// does not fit an int is clamped, never wrapped (4294967496 would read as
// 200); the message keeps the status as the transport gave it. Where long is
// as narrow as int the extremes pass unchanged, and the wider cases cannot
// be given at all.
TEST(Promises, HttpCodeIsClampedNotWrapped) {
  const struct {
    long long code;
    int rc;
    int shown;
  } cases[] = {
      {4294967496LL, VUND_ERR_HTTP, INT_MAX},  // 2^32 + 200
      {2147483648LL, VUND_ERR_HTTP, INT_MAX},
      {-2147483649LL, VUND_ERR_HTTP, INT_MIN},
      {-4294967096LL, VUND_ERR_HTTP, INT_MIN},  // 200 - 2^32
      {LONG_MAX, VUND_ERR_HTTP, INT_MAX},
      {LONG_MIN, VUND_ERR_HTTP, INT_MIN},
      {INT_MAX, VUND_ERR_HTTP, INT_MAX},
      {INT_MIN, VUND_ERR_HTTP, INT_MIN},
      {404, VUND_ERR_HTTP, 404},
      {200, 0, 200},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.code);
    if (c.code < LONG_MIN || c.code > LONG_MAX) {
      EXPECT_EQ(sizeof(long),
                sizeof(int));  // only a narrow long cannot hold it
      continue;
    }
    start();
    status_io s{static_cast<long>(c.code)};
    kestrune_io io{&s, status_io::get, nullptr, nullptr};
    vund_set_io(&io);
    EXPECT_EQ(vund_radarr_library_find(603), c.rc);
    EXPECT_EQ(vund_last_http_code(), c.shown);
    if (c.rc != 0) {
      EXPECT_EQ(vund_last_error(),
                "Radarr library: HTTP " + std::to_string(c.code));
    }
    vund_set_io(nullptr);
  }
  vund_reset();
}

}  // namespace

// Host texts that are not UTF-8 reach the test log through the title step;
// what the host reads back is UTF-8 all the same, cut at a character.
TEST(HostTexts, IllFormedTitlesAreRepairedInTheLog) {
  const std::string R = "\xEF\xBF\xBD";
  std::string ff(2000, '\xFF');
  std::string repaired;  // 1023 bytes hold 341 replacements
  for (int i = 0; i < 341; i++) repaired += R;
  const std::string head = "Searching by title:";
  const struct {
    std::string title, logged;
  } cases[] = {
      {"Caf\xE9", head + "Caf" + R + "..."},
      {"\xE2\x82", head + R + "..."},  // a character cut short
      {"ok \xF0\x9F\x8E\xAC", head + "ok \xF0\x9F\x8E\xAC..."},
      {ff,
       (head + repaired).substr(0, head.size() + (1023 - head.size()) / 3 * 3)},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.title.substr(0, 16));
    start();
    set(url(0, "/api/v2.0/indexers/all/results", "Query=tt0133093"), 200,
        R"({"Results":[],"Indexers":[]})");
    vund_jackett_search_imdb("tt0133093", t.title.c_str(), nullptr);
    ASSERT_EQ(vund_test_log_count(), 2);
    const std::string logged = vund_test_log_text(1);
    EXPECT_TRUE(utf8_valid(logged));
    EXPECT_EQ(logged, t.logged);
  }
  vund_reset();
  vund_fake_reset();
}
