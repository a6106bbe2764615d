// Search-or-add: lookup, library check, add when missing, release search.
#include "api_ops_util.h"

using namespace ops;

namespace {

using keys_t = std::vector<std::string>;

const std::string kSonarrLookup =
    url(1, "/api/v3/series/lookup", "term=tt0944947");
// Sonarr's library find (GET) and add (POST) share this URL.
const std::string kSeries = url(1, "/api/v3/series", "tvdbId=121361");
const std::string kSonarrRoot = url(1, "/api/v3/rootfolder");
const std::string kSonarrQp = url(1, "/api/v3/qualityprofile");
const std::string kRadarrLookup =
    url(2, "/api/v3/movie/lookup/imdb", "imdbId=tt0133093");
// Radarr's find carries the tmdbId while its add goes to kMoviePost without a query, so the two
// can be scripted apart, unlike Sonarr's.
const std::string kMovieFind = url(2, "/api/v3/movie", "tmdbId=603");
const std::string kRadarrRoot = url(2, "/api/v3/rootfolder");
const std::string kRadarrQp = url(2, "/api/v3/qualityprofile");

// Library find gives 0 (no element for tvdbId 121361) and the add takes the
// first element's id.
constexpr const char *kNewSeries = R"([{"id":57,"title":"Game of Thrones"}])";

// Scripts the steps of a run up to and including the add; the release search is left to the test.
// Setting a route again replaces its answer, so a test that wants one step to differ must call set
// after this, not before.
void script_new_series() {
  set(kSonarrLookup, 200, fixture("ops/sonarr_lookup.json"));
  set(kSeries, 200, kNewSeries);
  set(kSonarrRoot, 200, fixture("ops/rootfolder.json"));
  set(kSonarrQp, 200, fixture("ops/qualityprofile.json"));
}

// The root folder here ends in a slash, which must be gone before the movie's folder name is
// joined on, as in /movies/thematrix-tt0133093. The add answers with a single object, not with an
// array as Sonarr's shared route does.
void script_new_movie() {
  set(kRadarrLookup, 200, fixture("ops/radarr_movie.json"));
  set(kMovieFind, 200, "[]");
  set(kRadarrRoot, 200, R"([{"path":"/movies/","id":1}])");
  set(kRadarrQp, 200, fixture("ops/qualityprofile.json"));
  set(kMoviePost, 201, R"({"id":31,"title":"The Matrix"})");
}

// Follows a chain of ids: the lookup gives the tvdbId, the add's answer gives series 57, the list
// for season 1 gives episode 42, and that goes into the release search. Each request needs a
// result from before it, so the log order matters.
TEST(OpsSearchOrAdd, NewSeriesIsAddedThenItsEpisodeSearched) {
  start();
  // start() leaves writes disarmed, and without this call the run is refused before its first
  // request.
  vund_arm_library_writes(1);
  script_new_series();
  const std::string episodes =
      url(1, "/api/v3/episode", "seriesId=57&seasonNumber=1");
  const std::string release = url(1, "/api/v3/release", "episodeId=42");
  set(episodes, 200, fixture("ops/episodes_s1.json"));
  set(release, 200, fixture("ops/releases.json"));

  EXPECT_EQ(vund_sonarr_search_or_add("tt0944947", "Game of Thrones", 1, 3,
                                      "HD-1080p"),
            VUND_OK);
  EXPECT_STREQ(vund_last_error(), "");
  EXPECT_EQ(log_keys(),
            (keys_t{"SonarrV3_Series_Lookup_By_IMDbID", "SonarrV3_Series_Found",
                    "SonarrV3_Get_Rootfolder", "SonarrV3_Rootfolder",
                    "SonarrV3_Get_QualityProfile", "SonarrV3_QualityProfile",
                    "SonarrV3_Set_QualityProfile", "SonarrV3_Series_Add",
                    "SonarrV3_Series_Get_All_Episode",
                    "SonarrV3_Series_Search_Release_Episode"}));
  EXPECT_STREQ(vund_test_log_text(6), "Set up quality profile to 4");
  EXPECT_EQ(calls(kSeries), 2);  // find, then add
  EXPECT_EQ(vund_fake_post_count(), 1);
  EXPECT_EQ(vund_fake_last_post_url(), kSeries);
  // The path string read below points into this document, so body has to outlive that check.
  json body(vund_fake_last_post_body());
  // The path is the root folder, a slash, the title in lower case without spaces or its "of", a
  // dash and the IMDb id. The Matrix keeps its article and gives thematrix.
  EXPECT_STREQ(yyjson_get_str(yyjson_obj_get(body.root(), "path")),
               "/data/tv/gamethrones-tt0944947");
  EXPECT_EQ(yyjson_get_int(yyjson_obj_get(body.root(), "qualityProfileId")), 4);
  EXPECT_EQ(calls(release), 1);
  EXPECT_EQ(vund_result_count(), 2);
  EXPECT_EQ(vund_lookup_match(), 2);
  EXPECT_STREQ(vund_rootfolder(), "/data/tv");
  EXPECT_EQ(vund_quality_profile_count(), 2);
}

TEST(OpsSearchOrAdd, NewMovieIsAddedThenSearched) {
  start();
  vund_arm_library_writes(1);
  script_new_movie();
  const std::string release = url(2, "/api/v3/release", "movieId=31");
  set(release, 200, fixture("ops/releases.json"));

  // With no profile named, the first one in the list is used, here id 1.
  EXPECT_EQ(vund_radarr_search_or_add("tt0133093", nullptr), VUND_OK);
  EXPECT_EQ(log_keys(),
            (keys_t{"RadarrV3_Movie_Lookup_By_IMDbID", "RadarrV3_Movie_Found",
                    "RadarrV3_Get_Rootfolder", "RadarrV3_Rootfolder",
                    "RadarrV3_Get_QualityProfile", "RadarrV3_QualityProfile",
                    "RadarrV3_Set_QualityProfile", "RadarrV3_Movie_Add",
                    "RadarrV3_Movie_Search_Release"}));
  EXPECT_STREQ(vund_test_log_text(6), "Set up quality profile to 1");
  EXPECT_EQ(vund_fake_last_post_url(), kMoviePost);
  json body(vund_fake_last_post_body());
  EXPECT_STREQ(yyjson_get_str(yyjson_obj_get(body.root(), "path")),
               "/movies/thematrix-tt0133093");
  EXPECT_EQ(calls(release), 1);
  EXPECT_EQ(vund_result_count(), 2);
}

TEST(OpsSearchOrAdd, ItemInTheLibraryIsOnlySearched) {
  start();
  vund_arm_library_writes(1);
  // Root folder and profiles of an earlier test stay as they were.
  set(kSonarrRoot, 200, R"([{"path":"/earlier"}])");
  set(kSonarrQp, 200, fixture("ops/qualityprofile.json"));
  // Leaves /earlier and two profiles behind. A run for a series already in the library needs
  // neither, so it must not fetch or clear them.
  ASSERT_EQ(vund_sonarr_test(), VUND_OK);
  const int root_calls = calls(kSonarrRoot);

  set(kSonarrLookup, 200, fixture("ops/sonarr_lookup.json"));
  set(kSeries, 200, R"([{"title":"Game of Thrones","tvdbId":121361,"id":7}])");
  const std::string season =
      url(1, "/api/v3/release", "seriesId=7&seasonNumber=2");
  set(season, 200, fixture("ops/releases.json"));
  // Episode 0 asks for the whole season, so no episode list is fetched. The series id 7 comes from
  // the library element with tvdbId 121361.
  EXPECT_EQ(vund_sonarr_search_or_add("tt0944947", nullptr, 2, 0, nullptr),
            VUND_OK);
  EXPECT_EQ(log_keys(),
            (keys_t{"SonarrV3_Series_Lookup_By_IMDbID", "SonarrV3_Series_Found",
                    "SonarrV3_Series_Search_Release_Season"}));
  EXPECT_EQ(calls(kSonarrRoot), root_calls);
  EXPECT_EQ(calls(kSonarrQp), 1);
  EXPECT_EQ(vund_fake_post_count(), 0);
  EXPECT_EQ(calls(season), 1);
  EXPECT_STREQ(vund_rootfolder(), "/earlier");
  EXPECT_EQ(vund_quality_profile_count(), 2);

  set(kRadarrLookup, 200, fixture("ops/radarr_movie.json"));
  set(kMovieFind, 200, R"([{"tmdbId":603,"id":31}])");
  set(url(2, "/api/v3/release", "movieId=31"), 200, "[]");
  // The wish for profile 4 has no effect, as nothing is added. An empty release list gives
  // VUND_ERR_EMPTY even though the lookup and the library check succeeded.
  EXPECT_EQ(vund_radarr_search_or_add("tt0133093", "4"), VUND_ERR_EMPTY);
  EXPECT_STREQ(vund_last_error(), "Radarr: no releases");
  EXPECT_EQ(log_keys(),
            (keys_t{"RadarrV3_Movie_Lookup_By_IMDbID", "RadarrV3_Movie_Found",
                    "RadarrV3_Movie_Search_Release"}));
  EXPECT_EQ(vund_fake_post_count(), 0);
}

TEST(OpsSearchOrAdd, RefusalsBeforeTheRunKeepThePreviousLog) {
  // Each case breaks one rule: the first two are unarmed but otherwise valid, the others are armed
  // and have a missing id or a negative number.
  struct {
    bool arm;
    bool sonarr;
    const char *imdb;
    int season, episode;
    int rc;
    const char *msg;
  } cases[] = {
      {false, true, "tt0944947", 1, 1, VUND_ERR_NOT_ARMED,
       "library writes are not armed (vund_arm_library_writes)"},
      {false, false, "tt0133093", 0, 0, VUND_ERR_NOT_ARMED,
       "library writes are not armed (vund_arm_library_writes)"},
      {true, true, nullptr, 1, 1, VUND_ERR_INVALID_ARG,
       "search_or_add: no IMDb id"},
      {true, false, "", 0, 0, VUND_ERR_INVALID_ARG,
       "search_or_add: no IMDb id"},
      {true, true, "tt0944947", 1, -1, VUND_ERR_INVALID_ARG,
       "search_or_add: invalid season/episode"},
      {true, true, "tt0944947", -1, 0, VUND_ERR_INVALID_ARG,
       "search_or_add: invalid season/episode"},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.msg);
    start();
    // The steps up to the add have good answers scripted, so a call that got past its check would
    // send requests and raise the count.
    script_new_series();
    script_new_movie();
    seed_log();
    const int before = vund_fake_calls(nullptr);
    vund_arm_library_writes(t.arm);
    int rc = t.sonarr ? vund_sonarr_search_or_add(t.imdb, "Game of Thrones",
                                                  t.season, t.episode, nullptr)
                      : vund_radarr_search_or_add(t.imdb, nullptr);
    EXPECT_EQ(rc, t.rc);
    EXPECT_EQ(vund_last_rc(), t.rc);
    EXPECT_STREQ(vund_last_error(), t.msg);
    EXPECT_EQ(vund_fake_calls(nullptr), before);
    // The seeded entry is still there, so the refusal comes before the log is cleared. The
    // connection tests differ: they log their announcement even when the service is not
    // configured.
    EXPECT_EQ(log_keys(), keys_t{"RadarrV3_Movie_Search_Release"});
  }
}

TEST(OpsSearchOrAdd, NoRootFolderOrProfileMeansNoAdd) {
  // A null root or profiles column keeps the good answer from the scripts. In the first two cases
  // the profiles are still read after the folder turned out missing, so the last entry is the
  // profile one. A root of / is stripped to nothing and counts as missing.
  struct {
    bool sonarr;
    const char *root, *profiles, *msg, *last;
  } cases[] = {
      {true, R"([{"path":"/"}])", nullptr,
       "Sonarr: no root folder, refusing to add at '/' (F11)",
       "SonarrV3_QualityProfile"},
      {false, "[]", nullptr,
       "Radarr: no root folder, refusing to add at '/' (F11)",
       "RadarrV3_QualityProfile"},
      {true, nullptr, "[]", "Sonarr: no quality profile (F12)",
       "SonarrV3_NoQualityProfile"},
      // a profile whose id is 0 is listed but cannot be used
      {false, nullptr, R"([{"id":0,"name":"zero"}])",
       "Radarr: no quality profile (F12)", "RadarrV3_QualityProfile"},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.msg);
    start();
    vund_arm_library_writes(1);
    script_new_series();
    script_new_movie();
    if (t.root) set(t.sonarr ? kSonarrRoot : kRadarrRoot, 200, t.root);
    if (t.profiles) set(t.sonarr ? kSonarrQp : kRadarrQp, 200, t.profiles);
    int rc = t.sonarr ? vund_sonarr_search_or_add("tt0944947", nullptr, 1, 0,
                                                  nullptr)
                      : vund_radarr_search_or_add("tt0133093", nullptr);
    EXPECT_EQ(rc, VUND_ERR_EMPTY);
    EXPECT_STREQ(vund_last_error(), t.msg);
    EXPECT_EQ(vund_fake_post_count(), 0);
    // back() on an empty vector is undefined, so an empty log must end the test first.
    ASSERT_GT(vund_test_log_count(), 0);
    EXPECT_EQ(log_keys().back(), t.last);  // nothing logged after the profiles
  }
}

TEST(OpsSearchOrAdd, ProfileChoice) {
  // The last two cases share one list, where the fallback would give 9. There 4 matches the second
  // profile's id although the first is named 4, and HD matches by name. An unknown name falls back
  // to the first profile, id 1.
  struct {
    const char *wanted, *profiles;
    int id;
  } cases[] = {
      {"HD-1080p", nullptr, 4},
      {"no such profile", nullptr, 1},
      {"4", R"([{"id":9,"name":"4"},{"id":4,"name":"HD"}])", 4},
      {"HD", R"([{"id":9,"name":"4"},{"id":4,"name":"HD"}])", 4},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.wanted);
    start();
    vund_arm_library_writes(1);
    script_new_movie();
    if (t.profiles) set(kRadarrQp, 200, t.profiles);
    set(url(2, "/api/v3/release", "movieId=31"), 200,
        fixture("ops/releases.json"));
    EXPECT_EQ(vund_radarr_search_or_add("tt0133093", t.wanted), VUND_OK);
    json body(vund_fake_last_post_body());
    EXPECT_EQ(yyjson_get_int(yyjson_obj_get(body.root(), "qualityProfileId")),
              t.id);
    EXPECT_EQ(vund_test_log_text(6),
              "Set up quality profile to " + std::to_string(t.id));
  }
}

TEST(OpsSearchOrAdd, AddedSeriesWithoutReleasesIsFoundNextTime) {
  start();
  vund_arm_library_writes(1);
  script_new_series();
  const std::string season57 =
      url(1, "/api/v3/release", "seriesId=57&seasonNumber=1");
  set(season57, 200, "[]");
  // The series stays added although its search found nothing, so VUND_ERR_EMPTY does not mean that
  // nothing was written.
  EXPECT_EQ(vund_sonarr_search_or_add("tt0944947", nullptr, 1, 0, nullptr),
            VUND_ERR_EMPTY);
  EXPECT_STREQ(vund_last_error(), "Sonarr: no releases");
  EXPECT_EQ(vund_fake_post_count(), 1);

  // The service now lists the series: no second add.
  set(kSeries, 200, R"([{"tvdbId":121361,"id":57}])");
  set(season57, 200, fixture("ops/releases.json"));
  // The find now meets an element with the right tvdbId and takes its id 57. The post count covers
  // both runs, so staying at 1 rules out a second add, and the two release calls are one per run.
  EXPECT_EQ(vund_sonarr_search_or_add("tt0944947", nullptr, 1, 0, nullptr),
            VUND_OK);
  EXPECT_EQ(vund_fake_post_count(), 1);
  EXPECT_EQ(calls(season57), 2);
}

TEST(OpsSearchOrAdd, UnlistedEpisodeSearchesTheSeason) {
  start();
  vund_arm_library_writes(1);
  script_new_series();
  set(url(1, "/api/v3/episode", "seriesId=57&seasonNumber=1"), 200,
      fixture("ops/episodes_s1.json"));
  const std::string season57 =
      url(1, "/api/v3/release", "seriesId=57&seasonNumber=1");
  set(season57, 200, fixture("ops/releases.json"));
  // Episode 8 is not in the season's list. The run then searches the whole season and still
  // returns VUND_OK, so the warning is what tells the caller that the results are wider than
  // asked.
  EXPECT_EQ(vund_sonarr_search_or_add("tt0944947", nullptr, 1, 8, nullptr),
            VUND_OK);
  EXPECT_EQ(
      warnings(),
      keys_t{"Sonarr: episode S1E8 not found, searching the whole season"});
  EXPECT_EQ(calls(season57), 1);
  EXPECT_EQ(log_keys().back(), "SonarrV3_Series_Search_Release_Season");
}

TEST(OpsSearchOrAdd, AFailingStepEndsTheRun) {
  // The cases follow the order of the run, and each fails before the add, hence no posts. The
  // lookup answer carries another IMDb id, and no title is given to look up instead. The library
  // case already fails on the find, although the add shares its URL.
  struct {
    const char *what;
    std::string route;
    int status;
    const char *body;
    int rc;
    const char *msg;
    int posts;
  } cases[] = {
      {"lookup", kSonarrLookup, 200, R"([{"imdbId":"tt1","tvdbId":3}])",
       VUND_ERR_NOT_FOUND,
       "Sonarr lookup: 1 series, none with that IMDb id and a TVDB id", 0},
      {"library", kSeries, 500, "", VUND_ERR_HTTP, "Sonarr library: HTTP 500",
       0},
      {"root", kSonarrRoot, 401, "", VUND_ERR_AUTH,
       "Sonarr rootfolder: HTTP 401 (API key rejected)", 0},
      {"profiles", kSonarrQp, 200, "{}", VUND_ERR_JSON,
       "Sonarr qualityprofile: not a JSON array", 0},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.what);
    start();
    vund_arm_library_writes(1);
    script_new_series();
    set(t.route, t.status, t.body);
    EXPECT_EQ(vund_sonarr_search_or_add("tt0944947", nullptr, 1, 0, nullptr),
              t.rc);
    EXPECT_STREQ(vund_last_error(), t.msg);
    EXPECT_EQ(vund_fake_post_count(), t.posts);
    EXPECT_EQ(vund_result_count(), 0);
  }

  // A refused add: no release search.
  start();
  vund_arm_library_writes(1);
  script_new_movie();
  set(kMoviePost, 400, R"([{"errorMessage":"Invalid path"}])");
  const std::string release = url(2, "/api/v3/release", "movieId=31");
  set(release, 200, fixture("ops/releases.json"));
  // The release route would answer with results, so zero calls below shows that the refused add
  // stopped the run. RadarrV3_Movie_Add is logged despite the refusal, so that entry alone does
  // not prove an add.
  EXPECT_EQ(vund_radarr_search_or_add("tt0133093", nullptr), VUND_ERR_HTTP);
  EXPECT_STREQ(vund_last_error(), "Radarr add movie: HTTP 400");
  EXPECT_EQ(calls(release), 0);
  EXPECT_EQ(log_keys().back(), "RadarrV3_Movie_Add");
}

// The lookup by id answers with an empty list, so a second one goes out with the title as its
// term, spaces encoded as %20. The series it finds goes through the same find and add, hence one
// post and a search for series 57.
TEST(OpsSearchOrAdd, SeriesFoundByTitleWhenTheIdFindsNothing) {
  start();
  vund_arm_library_writes(1);
  script_new_series();
  set(kSonarrLookup, 200, "[]");
  set(url(1, "/api/v3/series/lookup", "term=Game%20of%20Thrones"), 200,
      fixture("ops/sonarr_lookup.json"));
  set(url(1, "/api/v3/release", "seriesId=57&seasonNumber=1"), 200,
      fixture("ops/releases.json"));
  EXPECT_EQ(
      vund_sonarr_search_or_add("tt0944947", "Game of Thrones", 1, 0, nullptr),
      VUND_OK);
  EXPECT_EQ(vund_fake_post_count(), 1);
}

// An id cut to 32 bits names another item: 4294967899 would be 603 (The
// Matrix) and 4294967296 + 121361 Game of Thrones, both in the library.
TEST(OpsSearchOrAdd, IdBeyondIntMatchesNothing) {
  start();
  vund_arm_library_writes(1);
  script_new_movie();
  set(kRadarrLookup, 200,
      R"([{"title":"Other","imdbId":"tt0133093","tmdbId":4294967899}])");
  set(kMovieFind, 200, R"([{"id":31,"tmdbId":603}])");
  set(url(2, "/api/v3/release", "movieId=31"), 200,
      fixture("ops/releases.json"));
  // The IMDb id matches, so only the oversized tmdbId can rule the entry out. Library and releases
  // are scripted to succeed: an id cut to 603 would find movie 31 and return VUND_OK.
  EXPECT_EQ(vund_radarr_search_or_add("tt0133093", nullptr),
            VUND_ERR_NOT_FOUND);
  EXPECT_EQ(calls(kMovieFind), 0);
  EXPECT_EQ(vund_result_count(), 0);
  EXPECT_EQ(vund_lookup_tmdb(0), 0);

  start();
  vund_arm_library_writes(1);
  script_new_series();
  set(kSonarrLookup, 200,
      R"([{"title":"Other","imdbId":"tt0944947","tvdbId":4295088657}])");
  set(kSeries, 200, R"([{"id":57,"tvdbId":121361}])");
  // 4295088657 is 4294967296 + 121361, so a cut id would match series 57 in the library. The run
  // has to end at the lookup, before kSeries is asked.
  EXPECT_EQ(vund_sonarr_search_or_add("tt0944947", nullptr, 1, 0, nullptr),
            VUND_ERR_NOT_FOUND);
  EXPECT_EQ(calls(kSeries), 0);
  EXPECT_EQ(vund_fake_post_count(), 0);
}

}  // namespace
