// Library membership and the release searches of Sonarr and Radarr.
#include "api_ops_util.h"

using namespace ops;

namespace {

// The ids in these URLs are the ones the tests pass: 121361 and 603 for the finds, series 7 with
// season 1, and movie 9 for the searches. An id changed in a call has to change here as well.
const std::string kSeries = url(1, "/api/v3/series", "tvdbId=121361");
const std::string kMovie = url(2, "/api/v3/movie", "tmdbId=603");
const std::string kEpisodes =
    url(1, "/api/v3/episode", "seriesId=7&seasonNumber=1");
const std::string kSeason =
    url(1, "/api/v3/release", "seriesId=7&seasonNumber=1");
// 42 is Sonarr's own episode id, which the episode list gives for season 1, episode 3. The caller
// passes only the number 3.
const std::string kEpisode42 = url(1, "/api/v3/release", "episodeId=42");
const std::string kMovieReleases = url(2, "/api/v3/release", "movieId=9");

// Both 0 and a negative id are refused before a request goes out.
TEST(OpsLibraryFind, InvalidIdsSendNothing) {
  start();
  EXPECT_EQ(vund_sonarr_library_find(0), VUND_ERR_INVALID_ARG);
  EXPECT_STREQ(vund_last_error(), "Sonarr: invalid tvdbId");
  EXPECT_EQ(vund_radarr_library_find(-4), VUND_ERR_INVALID_ARG);
  EXPECT_STREQ(vund_last_error(), "Radarr: invalid tmdbId");
  EXPECT_EQ(vund_fake_calls(nullptr), 0);
}

// The return value carries either the library id, 0 for not found, or an error code, and
// vund_last_rc keeps the same value. An element qualifies only if both its tvdbId matches and its
// id is valid. One that matches but has a bad id does not end the search: in the fourth case four
// such elements are passed over before 12 is found.
TEST(OpsLibraryFind, FirstQualifyingElementGivesTheId) {
  struct {
    const char *answer;
    int rc;
    const char *msg;
  } cases[] = {
      {R"([{"tvdbId":5,"id":3},{"title":"GoT","tvdbId":121361,"id":7}])", 7,
       ""},
      {"[]", 0, ""},
      // ids are JSON integers in 1..INT_MAX: texts and reals are none
      {R"([{"tvdbId":"121361","id":9},{"tvdbId":121361,"id":"9"},)"
       R"({"tvdbId":121361.0,"id":9},{"tvdbId":121361,"id":9.0}])",
       0, ""},
      {R"([{"tvdbId":121361,"id":0},{"tvdbId":121361},)"
       R"({"tvdbId":121361,"id":2147483648},{"tvdbId":121361,"id":-5},)"
       R"({"tvdbId":121361,"id":12}])",
       12, ""},
      {R"([{"tvdbId":121361,"id":2147483647}])", 2147483647, ""},
      {R"([5,"x",null,{"id":3},{"tvdbId":121362,"id":4}])", 0, ""},
      {R"({"tvdbId":121361,"id":7})", VUND_ERR_JSON,
       "Sonarr library: not a JSON array"},
      {"", VUND_ERR_JSON, "Sonarr library: not a JSON array"},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.answer);
    start();
    // This puts one entry into the log beforehand, so that the count of 1 below shows the find
    // neither adds to the log nor clears it.
    seed_log();
    set(kSeries, 200, t.answer);
    EXPECT_EQ(vund_sonarr_library_find(121361), t.rc);
    EXPECT_EQ(vund_last_rc(), t.rc);
    EXPECT_STREQ(vund_last_error(), t.msg);
    EXPECT_EQ(calls(kSeries), 1);
    EXPECT_EQ(vund_test_log_count(), 1);  // the find leaves the log alone
  }
}

TEST(OpsLibraryFind, RadarrUsesTheTmdbId) {
  start();
  set(kMovie, 200, R"([{"title":"The Matrix","tmdbId":603,"id":31}])");
  EXPECT_EQ(vund_radarr_library_find(603), 31);
  set(kMovie, 401, "");
  // An HTTP failure is kept apart from 0, so a rejected key does not read as a movie missing from
  // the library.
  EXPECT_EQ(vund_radarr_library_find(603), VUND_ERR_AUTH);
  EXPECT_STREQ(vund_last_error(),
               "Radarr library: HTTP 401 (API key rejected)");
}

// Episode 0 stands for the whole season. Then there is no episode number to turn into an id, and
// the episode list is not requested.
TEST(OpsSonarrReleases, WholeSeasonNeedsNoEpisodeList) {
  start();
  // A Jackett search first: the release search resets stage.
  set(url(0, "/api/v2.0/indexers/all/results", "Query=x"), 200,
      R"({"Results":[{"Title":"j"}]})");
  ASSERT_EQ(vund_jackett_search_query("x"), VUND_OK);
  // Stage 3 is asserted first, because the 0 expected after the release search would otherwise be
  // met without any reset.
  ASSERT_EQ(vund_jackett_stage(), 3);

  set(kSeason, 200, fixture("ops/releases.json"));
  EXPECT_EQ(vund_sonarr_releases(7, 1, 0), VUND_OK);
  EXPECT_EQ(calls(kEpisodes), 0);
  EXPECT_EQ(calls(kSeason), 1);
  EXPECT_EQ(vund_jackett_stage(), 0);
  ASSERT_EQ(vund_result_count(), 2);
  EXPECT_STREQ(vund_result_title(0),
               "Game.of.Thrones.S01E03.1080p.HDTV.x264-GRP");
  EXPECT_EQ(vund_indexer_count(), 0);
  EXPECT_EQ(log_entries(),
            (entries{{"SonarrV3_Series_Search_Release_Season",
                      "Searching available releases for episodes for season "
                      "1"}}));
}

// A single episode takes two requests: the episode list turns season 1, episode 3 into the id 42,
// and the release search then uses that id. The season URL is given an empty answer, so a wrong
// turn to it would not deliver the two results.
TEST(OpsSonarrReleases, ListedEpisodeIsSearchedByItsId) {
  start();
  set(kEpisodes, 200, fixture("ops/episodes_s1.json"));
  set(kEpisode42, 200, fixture("ops/releases.json"));
  set(kSeason, 200, "[]");
  EXPECT_EQ(vund_sonarr_releases(7, 1, 3), VUND_OK);
  EXPECT_EQ(calls(kEpisode42), 1);
  EXPECT_EQ(calls(kSeason), 0);
  EXPECT_EQ(vund_result_count(), 2);
  EXPECT_EQ(vund_warning_count(), 0);
  EXPECT_EQ(log_entries(),
            (entries{{"SonarrV3_Series_Get_All_Episode",
                      "Get all episodes for series 7"},
                     {"SonarrV3_Series_Search_Release_Episode",
                      "Searching available releases for episode 3 in season 1 "
                      "with Sonarr episodeId 42"}}));
}

// The list was read but holds no usable entry: the number is missing, the season is another one,
// the ids are invalid, or the list is empty. The search then widens to the season and succeeds
// with a warning, so the caller may receive releases of other episodes.
TEST(OpsSonarrReleases, UnlistedEpisodeFallsBackToTheSeason) {
  struct {
    int episode;
    // A null list stands for the fixture, which cannot be named in the table as plain text.
    const char *list;
  } cases[] = {
      {9, nullptr},  // not in the fixture
      {3, R"([{"seasonNumber":2,"episodeNumber":3,"id":55}])"},
      {3, R"([{"seasonNumber":1,"episodeNumber":3,"id":0},)"
          R"({"seasonNumber":1,"episodeNumber":3,"id":2147483648},)"
          R"({"seasonNumber":1,"episodeNumber":3,"id":"42"},)"
          R"({"seasonNumber":1,"episodeNumber":3}])"},
      {3, "[]"},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.episode);
    start();
    set(kEpisodes, 200, t.list ? t.list : fixture("ops/episodes_s1.json"));
    set(kSeason, 200, fixture("ops/releases.json"));
    EXPECT_EQ(vund_sonarr_releases(7, 1, t.episode), VUND_OK);
    EXPECT_EQ(calls(kSeason), 1);
    EXPECT_EQ(warnings(),
              std::vector<std::string>{
                  "Sonarr: episode S1E" + std::to_string(t.episode) +
                  " not found, searching the whole season"});
    EXPECT_EQ(log_keys(), (std::vector<std::string>{
                              "SonarrV3_Series_Get_All_Episode",
                              "SonarrV3_Series_Search_Release_Season"}));
  }
  // Season and episode numbers given as texts still match.
  start();
  set(kEpisodes, 200, R"([{"seasonNumber":"1","episodeNumber":"3","id":42}])");
  set(kEpisode42, 200, fixture("ops/releases.json"));
  // The texts "1" and "3" match the numbers here, whereas the id itself has to be a JSON integer:
  // "42" as a text is among the unusable ids above.
  EXPECT_EQ(vund_sonarr_releases(7, 1, 3), VUND_OK);
  EXPECT_EQ(calls(kEpisode42), 1);
}

// A list that could not be read is not the same as an episode that is not listed. The error is
// returned at once and the season search is not tried.
TEST(OpsSonarrReleases, EpisodeListFailureEndsTheSearch) {
  const ops::answer_case cases[] = {
      {500, "", VUND_ERR_HTTP, "Sonarr episode list: HTTP 500"},
      {200, R"({"id":42})", VUND_ERR_JSON,
       "Sonarr episode list: not a JSON array"},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.msg);
    start();
    set(kSeason, 200, fixture("ops/releases.json"));
    // This successful season search supplies the two results and the one season request that the
    // checks below count on.
    ASSERT_EQ(vund_sonarr_releases(7, 1, 0), VUND_OK);
    set(kEpisodes, t.status, t.body);
    EXPECT_EQ(vund_sonarr_releases(7, 1, 3), t.rc);
    EXPECT_STREQ(vund_last_error(), t.msg);
    EXPECT_EQ(calls(kSeason), 1);       // no fallback
    EXPECT_EQ(vund_result_count(), 2);  // the set was not touched
    // The entry of the first search is gone, so the log begins anew with each release search, even
    // one that fails early.
    EXPECT_EQ(log_keys(),
              std::vector<std::string>{"SonarrV3_Series_Get_All_Episode"});
  }
}

// Series must be at least 1, while season and episode may be 0. A refused search leaves the
// earlier results in place, unlike a refused list call, which empties the item list.
TEST(OpsSonarrReleases, InvalidArgumentsTouchNothing) {
  struct {
    int series, season, episode;
  } cases[] = {{0, 1, 0}, {-1, 1, 1}, {7, -1, 0}, {7, 1, -1}};
  for (const auto &t : cases) {
    SCOPED_TRACE(testing::Message()
                 << t.series << "/" << t.season << "/" << t.episode);
    start();
    set(kSeason, 200, fixture("ops/releases.json"));
    ASSERT_EQ(vund_sonarr_releases(7, 1, 0), VUND_OK);
    // The count is taken after the seeding search, so the later comparison concerns the refused
    // call alone.
    int before = vund_fake_calls(nullptr);
    EXPECT_EQ(vund_sonarr_releases(t.series, t.season, t.episode),
              VUND_ERR_INVALID_ARG);
    EXPECT_STREQ(vund_last_error(),
                 "Sonarr releases: invalid series/season/episode");
    EXPECT_EQ(vund_fake_calls(nullptr), before);
    EXPECT_EQ(vund_result_count(), 2);
  }
  // Season 0 (specials) is a season like any other.
  start();
  const std::string specials =
      url(1, "/api/v3/release", "seriesId=7&seasonNumber=0");
  set(specials, 200, fixture("ops/releases.json"));
  EXPECT_EQ(vund_sonarr_releases(7, 0, 0), VUND_OK);
  EXPECT_EQ(calls(specials), 1);
}

// Here the release request itself was answered, and the old results are dropped whether the answer
// is an empty array or no array at all. An empty array is reported as VUND_ERR_EMPTY, not as
// success.
TEST(OpsReleases, EmptyOrUnusableAnswers) {
  struct {
    bool sonarr;
    const char *body;
    int rc;
    const char *msg;
  } cases[] = {
      {true, "[]", VUND_ERR_EMPTY, "Sonarr: no releases"},
      {false, "[]", VUND_ERR_EMPTY, "Radarr: no releases"},
      {true, "nope", VUND_ERR_JSON, "release list is not JSON"},
      {false, "{}", VUND_ERR_JSON, "release list is object, not an array"},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.msg);
    start();
    set(kMovieReleases, 200, fixture("ops/releases.json"));
    // The earlier results come from Radarr in the Sonarr cases too, as both searches fill one
    // shared result set.
    ASSERT_EQ(vund_radarr_releases(9), VUND_OK);
    set(kSeason, 200, t.body);
    set(kMovieReleases, 200, t.body);
    EXPECT_EQ(
        t.sonarr ? vund_sonarr_releases(7, 1, 0) : vund_radarr_releases(9),
        t.rc);
    EXPECT_STREQ(vund_last_error(), t.msg);
    EXPECT_EQ(vund_result_count(), 0);  // the previous set is gone either way
    EXPECT_EQ(vund_jackett_stage(), 0);
  }
}

TEST(OpsRadarrReleases, MovieSearch) {
  start();
  set(kMovieReleases, 200, fixture("ops/releases.json"));
  EXPECT_EQ(vund_radarr_releases(9), VUND_OK);
  EXPECT_EQ(vund_result_count(), 2);
  EXPECT_EQ(log_entries(), (entries{{"RadarrV3_Movie_Search_Release",
                                     "Searching available releases for "
                                     "movie"}}));

  EXPECT_EQ(vund_radarr_releases(0), VUND_ERR_INVALID_ARG);
  EXPECT_STREQ(vund_last_error(), "Radarr releases: invalid movie id");
  // The refused call empties the log of the search before it but keeps that search's two results.
  EXPECT_EQ(vund_test_log_count(), 0);
  EXPECT_EQ(vund_result_count(), 2);

  set(kMovieReleases, 502, "");
  EXPECT_EQ(vund_radarr_releases(9), VUND_ERR_HTTP);
  EXPECT_STREQ(vund_last_error(), "Radarr release search: HTTP 502");
  // Once the release request was sent, its failure clears the results. They survive only a search
  // that ends before that point, through a refused argument or a failed episode list.
  EXPECT_EQ(vund_result_count(), 0);
}

}  // namespace
