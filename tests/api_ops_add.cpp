// Adding a series or a movie: arming, lookups, the posted body, the answer.
#include <algorithm>

#include "api_ops_util.h"

using namespace ops;

namespace {

// The order matters: the key lists are compared as ordered vectors, so this is the exact sequence
// in which the add has to append its members. It holds the same seven names that expected_keys()
// drops for Sonarr.
const std::vector<std::string> kSonarrTail = {
    "path",         "rootFolderPath",  "qualityProfileId", "monitored",
    "seasonFolder", "monitorNewItems", "addOptions"};
// seasonFolder and monitorNewItems are left out here, so a movie row that carries them is expected
// to keep them in their old place and with their old values.
const std::vector<std::string> kRadarrTail = {
    "path", "rootFolderPath", "qualityProfileId", "monitored", "addOptions"};

// Member names of o without the ones the add replaces, then the appended
// ones: what the posted object must hold, in this order.
std::vector<std::string> expected_keys(yyjson_val *o, bool sonarr) {
  // The dropped names and the matching tail have to stay the same set. A name only in the tail
  // would be expected twice when the row already has it, and a name only in this list would be
  // missing from the expectation.
  std::vector<std::string> drop = {"path", "rootFolderPath", "qualityProfileId",
                                   "monitored", "addOptions"};
  if (sonarr) {
    drop.push_back("seasonFolder");
    drop.push_back("monitorNewItems");
  }
  std::vector<std::string> k;
  // Names are compared exactly and every repeat of a dropped name goes, while repeats of other
  // names stay. A member called "Monitored" is therefore kept although "monitored" is dropped.
  for (const std::string &n : keys(o))
    if (std::find(drop.begin(), drop.end(), n) == drop.end()) k.push_back(n);
  const auto &tail = sonarr ? kSonarrTail : kRadarrTail;
  k.insert(k.end(), tail.begin(), tail.end());
  return k;
}

// A missing member or one of another type fails the check but not the whole test: the empty text
// is returned and the later checks still run. The result is a copy, so it may outlive the parsed
// document.
std::string str(yyjson_val *o, const char *k) {
  yyjson_val *v = yyjson_obj_get(o, k);
  EXPECT_TRUE(yyjson_is_str(v)) << k;
  return yyjson_is_str(v) ? yyjson_get_str(v) : "";
}

// Call it after start(): the first test expects writes to be unarmed right after start(), and an
// unarmed add ends with VUND_ERR_NOT_ARMED before anything else can be tested.
void arm() { vund_arm_library_writes(1); }

TEST(OpsAdd, ArmingGuardsEveryAdd) {
  start();
  seed_log();
  // Taken after seed_log(), so that any calls made while seeding do not count. The refused adds
  // must leave this number as it is, which shows that not even the lookup is sent.
  int before = vund_fake_calls(nullptr);
  EXPECT_EQ(vund_library_writes_armed(), 0);
  EXPECT_EQ(vund_sonarr_add_series(121361, "/tv", 1), VUND_ERR_NOT_ARMED);
  EXPECT_STREQ(vund_last_error(),
               "library writes are not armed (vund_arm_library_writes)");
  EXPECT_EQ(vund_radarr_add_movie(603, "/movies", 1), VUND_ERR_NOT_ARMED);
  EXPECT_EQ(vund_last_rc(), VUND_ERR_NOT_ARMED);
  EXPECT_EQ(vund_fake_calls(nullptr), before);
  EXPECT_EQ(vund_fake_post_count(), 0);
  // The seeded entry is still the only one: a refused add neither clears the log nor writes to it.
  EXPECT_EQ(log_keys(),
            std::vector<std::string>{"RadarrV3_Movie_Search_Release"});

  // The flag is normalised, so 5 reads back as 1, and 0 turns it off again. At the end
  // vund_reset() has to leave it at 0 even after -1 was passed in.
  vund_arm_library_writes(5);
  EXPECT_EQ(vund_library_writes_armed(), 1);
  EXPECT_EQ(vund_last_rc(), VUND_ERR_NOT_ARMED);  // a setting, not an operation
  vund_arm_library_writes(0);
  EXPECT_EQ(vund_library_writes_armed(), 0);
  vund_arm_library_writes(-1);
  vund_reset();
  EXPECT_EQ(vund_library_writes_armed(), 0);
}

TEST(OpsAdd, InvalidArgumentsSendNothing) {
  // Each row spoils one argument and keeps the other two valid, so the refusal can only come from
  // that one: the id in the first two rows, the root in the next two, the profile in the last two.
  // Both services get the same rows.
  struct {
    int id;
    const char *root;
    int qp;
  } cases[] = {{0, "/tv", 1}, {-3, "/tv", 1}, {5, nullptr, 1},
               {5, "", 1},    {5, "/tv", 0},  {5, "/tv", -2}};
  for (const auto &t : cases) {
    SCOPED_TRACE(testing::Message()
                 << t.id << " " << (t.root ? t.root : "null") << " " << t.qp);
    start();
    arm();
    EXPECT_EQ(vund_sonarr_add_series(t.id, t.root, t.qp), VUND_ERR_INVALID_ARG);
    EXPECT_STREQ(vund_last_error(),
                 "Sonarr add: invalid tvdb id / root / profile");
    EXPECT_EQ(vund_radarr_add_movie(t.id, t.root, t.qp), VUND_ERR_INVALID_ARG);
    EXPECT_STREQ(vund_last_error(),
                 "Radarr add: invalid tmdb id / root / profile");
    // Armed this time, so the argument check itself is what stops the add, and it has to do so
    // before the lookup goes out.
    EXPECT_EQ(vund_fake_calls(nullptr), 0);
    EXPECT_EQ(vund_fake_post_count(), 0);
  }
}

TEST(OpsAdd, SonarrPostsTheMatchingLookupRowUnmonitored) {
  start();
  arm();
  const std::string lookup = fixture("ops/sonarr_lookup.json");
  set(kTvdbLookup, 200, lookup);
  set(kSeriesPost, 201,
      R"({"title":"Game of Thrones","tvdbId":121361,"id":57})");
  // On success the return value is the id from the answer to the post, here 57, and not a zero
  // status. The root is given with a trailing slash to show that it is cut off both in the path
  // and in rootFolderPath.
  EXPECT_EQ(vund_sonarr_add_series(121361, "/data/tv/", 4), 57);
  EXPECT_EQ(vund_last_rc(), 57);
  EXPECT_STREQ(vund_last_error(), "");
  EXPECT_EQ(vund_fake_post_count(), 1);
  EXPECT_EQ(vund_fake_last_post_url(), kSeriesPost);
  EXPECT_EQ(log_entries(),
            (entries{{"SonarrV3_Series_Add",
                      "Adding series details to library for gamethrones and "
                      "tvdbId is 121361"}}));
  EXPECT_EQ(vund_lookup_count(), 3);  // the add's own lookup stays readable
  // The add chose row 2, but that choice is not reported here: the match index has to read -1
  // after an add.
  EXPECT_EQ(vund_lookup_match(), -1);

  // yyjson values point into the document they were parsed from, so both documents are kept in
  // named objects for as long as src and o are used.
  json in(lookup);
  yyjson_val *src = yyjson_arr_get(in.root(), 2);  // not the first row
  json out(vund_fake_last_post_body());
  yyjson_val *o = out.root();
  ASSERT_TRUE(yyjson_is_obj(o));
  EXPECT_EQ(keys(o), expected_keys(src, true));
  // Built from the trimmed root, a slash, cleanTitle, a dash and imdbId: "/data/tv" + "/" +
  // "gamethrones" + "-" + "tt0944947".
  EXPECT_EQ(str(o, "path"), "/data/tv/gamethrones-tt0944947");
  EXPECT_EQ(str(o, "rootFolderPath"), "/data/tv");
  EXPECT_TRUE(yyjson_is_int(yyjson_obj_get(o, "qualityProfileId")));
  EXPECT_EQ(yyjson_get_int(yyjson_obj_get(o, "qualityProfileId")), 4);
  EXPECT_TRUE(yyjson_is_false(yyjson_obj_get(o, "monitored")));
  EXPECT_TRUE(yyjson_is_true(yyjson_obj_get(o, "seasonFolder")));
  EXPECT_EQ(str(o, "monitorNewItems"), "none");
  yyjson_val *opts = yyjson_obj_get(o, "addOptions");
  EXPECT_EQ(keys(opts),
            (std::vector<std::string>{"monitor", "searchForMissingEpisodes",
                                      "searchForCutoffUnmetEpisodes"}));
  EXPECT_EQ(str(opts, "monitor"), "none");
  EXPECT_TRUE(
      yyjson_is_false(yyjson_obj_get(opts, "searchForMissingEpisodes")));
  EXPECT_TRUE(
      yyjson_is_false(yyjson_obj_get(opts, "searchForCutoffUnmetEpisodes")));

  // Everything else travels back unchanged.
  for (const char *k : {"title", "images", "ratings", "statistics", "genres",
                        "tvRageId", "firstAired", "titleSlug"})
    EXPECT_TRUE(yyjson_equals(yyjson_obj_get(o, k), yyjson_obj_get(src, k)))
        << k;

  // Every season object ends with exactly one "monitored": false.
  yyjson_val *seasons = yyjson_obj_get(o, "seasons");
  // Three season objects and one plain text. The size is asserted because the lines below index up
  // to 3; the text at index 3 shows that an element which is no object passes through untouched.
  ASSERT_EQ(yyjson_arr_size(seasons), 4u);
  for (size_t i = 0; i < 3; i++) {
    yyjson_val *s = yyjson_arr_get(seasons, i);
    std::vector<std::string> k = keys(s);
    // yyjson_obj_get() returns the first member of that name, so checking the value alone would
    // not notice a second "monitored". Hence the count and the check that it comes last.
    EXPECT_EQ(count_key(s, "monitored"), 1);
    EXPECT_EQ(k.back(), "monitored");
    EXPECT_TRUE(yyjson_is_false(yyjson_obj_get(s, "monitored")));
  }
  EXPECT_EQ(
      keys(yyjson_arr_get(seasons, 2)),
      (std::vector<std::string>{"seasonNumber", "statistics", "monitored"}));
  EXPECT_STREQ(yyjson_get_str(yyjson_arr_get(seasons, 3)), "not-a-season");

  // Compact: no white space between tokens.
  std::string body = vund_fake_last_post_body();
  // These searches run over the raw text, including the values. A title or description with a
  // comma and a space in it would fail them too, so the fixture row must not contain one.
  EXPECT_EQ(body.find(", "), std::string::npos);
  EXPECT_EQ(body.find("\n"), std::string::npos);
  EXPECT_EQ(body.find("\": "), std::string::npos);
}

// JSON objects may repeat a name. The row holds "monitored" and "addOptions" twice; both copies
// have to go and one new member of each is appended. "seasons" is not among the replaced names, so
// its two members both stay, in place.
TEST(OpsAdd, RepeatedStorageMembersEndUpOnceEach) {
  start();
  arm();
  set(kTvdbLookup, 200,
      R"([{"title":"T","monitored":true,"path":"/x","tvdbId":121361,)"
      R"("addOptions":{"monitor":"all"},"monitored":true,"Monitored":true,)"
      R"("rootFolderPath":"/r","addOptions":{"searchForMissingEpisodes":true},)"
      R"("qualityProfileId":9,"seasonFolder":false,"monitorNewItems":"all",)"
      R"("cleanTitle":"t","imdbId":"tt7",)"
      R"("seasons":[{"monitored":true,"seasonNumber":1,"monitored":true}],)"
      R"("seasons":[{"monitored":true}]}])");
  set(kSeriesPost, 200, R"({"id":3})");
  ASSERT_EQ(vund_sonarr_add_series(121361, "/tv", 2), 3);
  json out(vund_fake_last_post_body());
  yyjson_val *o = out.root();
  std::vector<std::string> want = {"title",      "tvdbId", "Monitored",
                                   "cleanTitle", "imdbId", "seasons",
                                   "seasons"};
  want.insert(want.end(), kSonarrTail.begin(), kSonarrTail.end());
  EXPECT_EQ(keys(o), want);
  EXPECT_TRUE(yyjson_is_false(yyjson_obj_get(o, "monitored")));
  EXPECT_TRUE(yyjson_is_true(yyjson_obj_get(o, "Monitored")));  // other name
  // The new addOptions replaces the old ones instead of merging with them: three members, as in
  // the plain Sonarr add, whatever the two objects in the row held.
  EXPECT_EQ(keys(yyjson_obj_get(o, "addOptions")).size(), 3u);

  // Only the first "seasons" member is unmonitored.
  yyjson_val *key, *val;
  size_t i, max;
  std::vector<yyjson_val *> seasons;
  // Walks the members by hand because a lookup by name would give the first "seasons" twice and
  // never reach the second.
  yyjson_obj_foreach(o, i, max, key, val) {
    if (std::string(yyjson_get_str(key)) == "seasons") seasons.push_back(val);
  }
  ASSERT_EQ(seasons.size(), 2u);
  // This season came in as monitored, seasonNumber, monitored. Both old flags are removed and one
  // false is added at the end, which leaves two members.
  yyjson_val *first = yyjson_arr_get(seasons[0], 0);
  EXPECT_EQ(keys(first),
            (std::vector<std::string>{"seasonNumber", "monitored"}));
  EXPECT_TRUE(yyjson_is_false(yyjson_obj_get(first, "monitored")));
  EXPECT_TRUE(yyjson_is_true(
      yyjson_obj_get(yyjson_arr_get(seasons[1], 0), "monitored")));
}

TEST(OpsAdd, RadarrLeavesSeriesMembersAlone) {
  start();
  arm();
  // The extra members go in before the last closing brace, which has to be that of the outer
  // object. The inserted text starts with a comma, so the fixture object must not be empty. The
  // changed text is both the lookup answer and the later reference.
  std::string movie = fixture("ops/radarr_movie.json");
  // A Radarr object that happens to carry series members keeps them.
  movie.insert(movie.rfind('}'),
               R"(,"seasonFolder":false,"monitorNewItems":"all",)"
               R"("seasons":[{"seasonNumber":1,"monitored":true}])");
  set(kTmdbLookup, 200, movie);
  set(kMoviePost, 201, R"([{"id":88,"title":"The Matrix"}])");
  // The Radarr lookup answers with a single object where Sonarr's gives an array, and the answer
  // to this post is an array, whose first element supplies the id 88.
  EXPECT_EQ(vund_radarr_add_movie(603, "/movies", 6), 88);
  EXPECT_EQ(vund_fake_last_post_url(), kMoviePost);
  EXPECT_EQ(log_entries(),
            (entries{{"RadarrV3_Movie_Add",
                      "Adding movie details to library for thematrix and "
                      "tmdbid is 603"}}));

  json in(movie);
  json out(vund_fake_last_post_body());
  yyjson_val *o = out.root();
  EXPECT_EQ(keys(o), expected_keys(in.root(), false));
  EXPECT_EQ(str(o, "path"), "/movies/thematrix-tt0133093");
  EXPECT_EQ(str(o, "rootFolderPath"), "/movies");
  EXPECT_EQ(yyjson_get_int(yyjson_obj_get(o, "qualityProfileId")), 6);
  EXPECT_TRUE(yyjson_is_false(yyjson_obj_get(o, "monitored")));
  yyjson_val *opts = yyjson_obj_get(o, "addOptions");
  // The order differs from Sonarr's addOptions: here the search flag comes first and "monitor"
  // second.
  EXPECT_EQ(keys(opts),
            (std::vector<std::string>{"searchForMovie", "monitor"}));
  EXPECT_TRUE(yyjson_is_false(yyjson_obj_get(opts, "searchForMovie")));
  EXPECT_EQ(str(opts, "monitor"), "none");
  EXPECT_TRUE(yyjson_is_false(yyjson_obj_get(o, "seasonFolder")));
  EXPECT_EQ(str(o, "monitorNewItems"), "all");
  EXPECT_TRUE(yyjson_equals(yyjson_obj_get(o, "seasons"),
                            yyjson_obj_get(in.root(), "seasons")));
  for (const char *k : {"alternateTitles", "images", "ratings", "folder",
                        "minimumAvailability", "popularity"})
    EXPECT_TRUE(
        yyjson_equals(yyjson_obj_get(o, k), yyjson_obj_get(in.root(), k)))
        << k;
}

// The folder is cleanTitle, or "untitled" when that is missing, empty or no text, plus a dash and
// imdbId if there is one. Both names are found whatever their case. Trailing slashes are cut, so
// "/srv/tv///" gives "/srv/tv", and so is a final backslash; in "D:\Media\/" only the slash goes.
// The joint is a forward slash even after a Windows root.
TEST(OpsAdd, FolderPathRules) {
  struct {
    const char *root, *extra, *path, *root_out, *title;
  } cases[] = {
      {"/tv", R"("cleanTitle":"thematrix","imdbId":"tt0133093")",
       "/tv/thematrix-tt0133093", "/tv", "thematrix"},
      {"/tv/", R"("imdbId":"tt0944947")", "/tv/untitled-tt0944947", "/tv",
       "untitled"},
      {"/tv", R"("cleanTitle":"","imdbId":"")", "/tv/untitled", "/tv",
       "untitled"},
      {"/tv", R"("cleanTitle":42)", "/tv/untitled", "/tv", "untitled"},
      {"/tv", R"("cleanTitle":"got")", "/tv/got", "/tv", "got"},
      {"D:\\Media\\", R"("cleanTitle":"thematrix","imdbId":"tt0133093")",
       "D:\\Media/thematrix-tt0133093", "D:\\Media", "thematrix"},
      {"D:\\Media\\/", R"("cleanTitle":"x")", "D:\\Media\\/x", "D:\\Media\\",
       "x"},
      {"/srv/tv///", R"("cleanTitle":"x")", "/srv/tv/x", "/srv/tv", "x"},
      {"/tv", R"("CleanTitle":"folded","IMDBID":"tt5")", "/tv/folded-tt5",
       "/tv", "folded"},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.path);
    start();
    arm();
    set(kTvdbLookup, 200,
        std::string(R"([{"title":"T","tvdbId":121361,)") + t.extra + "}]");
    set(kSeriesPost, 200, R"({"id":1})");
    EXPECT_EQ(vund_sonarr_add_series(121361, t.root, 1), 1);
    json out(vund_fake_last_post_body());
    EXPECT_EQ(str(out.root(), "path"), t.path);
    EXPECT_EQ(str(out.root(), "rootFolderPath"), t.root_out);
    // The log names the cleaned title alone, without the imdbId part of the folder, and falls back
    // to "untitled" in the same way.
    EXPECT_EQ(vund_test_log_text(0),
              std::string("Adding series details to library for ") + t.title +
                  " and tvdbId is 121361");
  }
}

// An id in the matching lookup row means the item is already in the library. Only that row
// decides: the first Sonarr row has id 1, but the message must name 12, from the row with the
// requested tvdbId.
TEST(OpsAdd, ItemsAlreadyInTheLibraryAreNotPosted) {
  start();
  arm();
  set(kTvdbLookup, 200,
      R"([{"title":"A","tvdbId":5,"id":1},{"title":"B","tvdbId":121361,"id":12}])");
  EXPECT_EQ(vund_sonarr_add_series(121361, "/tv", 1), VUND_ERR_INVALID_ARG);
  EXPECT_STREQ(vund_last_error(),
               "Sonarr add: series is already in the library (id 12)");
  set(kTmdbLookup, 200, R"({"title":"M","tmdbId":603,"id":31})");
  EXPECT_EQ(vund_radarr_add_movie(603, "/movies", 1), VUND_ERR_INVALID_ARG);
  EXPECT_STREQ(vund_last_error(),
               "Radarr add: movie is already in the library (id 31)");
  EXPECT_EQ(vund_fake_post_count(), 0);
  // The count is that of the Radarr lookup, which replaced the two Sonarr rows. The log is empty
  // because the add entry is not written for an item that is refused here.
  EXPECT_EQ(vund_lookup_count(), 1);
  EXPECT_EQ(vund_test_log_count(), 0);
}

// For Radarr, "not found" comes in several shapes: a 404, a 500 whose body says the movie was not
// found, or a 200 with another id. A list is not searched, so the array holding 603 is refused as
// well. A 500 with other text remains an HTTP error.
TEST(OpsAdd, LookupsThatFindNothingToAdd) {
  struct {
    bool sonarr;
    int status;
    const char *answer;
    int rc;
    const char *msg;
  } cases[] = {
      {true, 200, R"([{"title":"A","tvdbId":5}])", VUND_ERR_NOT_FOUND,
       "Sonarr add: tvdb id not found"},
      {true, 200, "[]", VUND_ERR_NOT_FOUND, "Sonarr add: tvdb id not found"},
      {true, 200, "oops", VUND_ERR_JSON, "Sonarr lookup: not JSON"},
      {true, 500, "", VUND_ERR_HTTP, "Sonarr series lookup: HTTP 500"},
      {false, 404, "", VUND_ERR_NOT_FOUND, "Radarr add: tmdb id not found"},
      {false, 500, R"({"message":"Movie with TmdbId 603 was not found"})",
       VUND_ERR_NOT_FOUND, "Radarr add: tmdb id not found"},
      {false, 500, "MovieNotFoundException", VUND_ERR_NOT_FOUND,
       "Radarr add: tmdb id not found"},
      {false, 500, "disk full", VUND_ERR_HTTP, "Radarr movie lookup: HTTP 500"},
      {false, 200, R"({"title":"M","tmdbId":604})", VUND_ERR_NOT_FOUND,
       "Radarr add: tmdb id not found"},
      {false, 200, R"([{"tmdbId":1},{"title":"M","tmdbId":603}])",
       VUND_ERR_NOT_FOUND, "Radarr add: tmdb id not found"},
      {false, 200, "[]", VUND_ERR_NOT_FOUND, "Radarr add: tmdb id not found"},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.msg);
    start();
    arm();
    set(t.sonarr ? kTvdbLookup : kTmdbLookup, t.status, t.answer);
    EXPECT_EQ(t.sonarr ? vund_sonarr_add_series(121361, "/tv", 1)
                       : vund_radarr_add_movie(603, "/movies", 1),
              t.rc);
    EXPECT_STREQ(vund_last_error(), t.msg);
    EXPECT_EQ(vund_fake_post_count(), 0);
  }
}

// The id and the error codes share one return value, so an id of 1 equals PARTIAL and only the
// empty error text shows that the add went well. For an array the first element counts, and only
// one level is opened: [[{"id":4}]] has no id. 2147483648 is one above INT_MAX and is refused, not
// wrapped.
TEST(OpsAdd, TheNewIdComesFromTheAnswer) {
  struct {
    bool sonarr;
    const char *answer;
    int rc;
    const char *msg;
  } cases[] = {
      {true, R"([{"id":57},{"id":58}])", 57, ""},
      {true, R"({"id":2147483647})", 2147483647, ""},
      {true, R"({"id":1})", 1, ""},  // the same number as PARTIAL
      {true, R"({"id":2147483646})", 2147483646, ""},
      {true, "{}", VUND_ERR_JSON, "Sonarr add: the answer carries no id"},
      {true, "[]", VUND_ERR_JSON, "Sonarr add: the answer carries no id"},
      {true, "", VUND_ERR_JSON, "Sonarr add: the answer carries no id"},
      {true, R"({"id":0})", VUND_ERR_JSON,
       "Sonarr add: the answer carries no id"},
      // an id is a JSON integer in 1..INT_MAX, nothing else
      {true, R"({"id":"61"})", VUND_ERR_JSON,
       "Sonarr add: the answer carries no id"},
      {true, R"({"id":61.0})", VUND_ERR_JSON,
       "Sonarr add: the answer carries no id"},
      {true, R"({"id":2147483648})", VUND_ERR_JSON,
       "Sonarr add: the answer carries no id"},
      {false, R"({"id":"x"})", VUND_ERR_JSON,
       "Radarr add: the answer carries no id"},
      {false, R"([[{"id":4}]])", VUND_ERR_JSON,
       "Radarr add: the answer carries no id"},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.answer);
    start();
    arm();
    set(kTvdbLookup, 200, R"([{"title":"T","tvdbId":121361}])");
    set(kTmdbLookup, 200, R"({"title":"M","tmdbId":603})");
    set(kSeriesPost, 201, t.answer);
    set(kMoviePost, 201, t.answer);
    EXPECT_EQ(t.sonarr ? vund_sonarr_add_series(121361, "/tv", 1)
                       : vund_radarr_add_movie(603, "/movies", 1),
              t.rc);
    EXPECT_EQ(vund_last_rc(), t.rc);
    EXPECT_STREQ(vund_last_error(), t.msg);
    // Holds for the failing rows too: the answer is read after the post has gone out, so a JSON
    // error here does not mean that nothing was sent.
    EXPECT_EQ(vund_fake_post_count(), 1);
  }
}

TEST(OpsAdd, RefusedPostAndUnwritableBody) {
  start();
  arm();
  set(kTvdbLookup, 200, R"([{"title":"T","tvdbId":121361}])");
  set(kSeriesPost, 400, R"([{"errorMessage":"Path is already configured"}])");
  EXPECT_EQ(vund_sonarr_add_series(121361, "/tv", 1), VUND_ERR_HTTP);
  EXPECT_STREQ(vund_last_error(), "Sonarr add series: HTTP 400");
  EXPECT_EQ(vund_last_http_code(), 400);
  EXPECT_EQ(vund_fake_post_count(), 1);
  // The lookup rows stay readable after a refused post.
  EXPECT_EQ(vund_lookup_count(), 1);

  // A root that is not UTF-8 cannot be written: nothing is posted.
  EXPECT_EQ(vund_sonarr_add_series(121361, "/tv\xff", 1), VUND_ERR_INVALID_ARG);
  EXPECT_STREQ(vund_last_error(), "Sonarr add: root folder is not valid UTF-8");
  // Still 1, from the first add. The byte 0xFF occurs nowhere in UTF-8, so the second add fails
  // while its body is being made. Neither failure leaves a log entry.
  EXPECT_EQ(vund_fake_post_count(), 1);
  EXPECT_EQ(vund_test_log_count(), 0);
}

TEST(OpsAdd, LookupObjectWithoutAUsableId) {
  // A row whose tvdbId is a text is no row of that id: nothing is posted.
  start();
  arm();
  set(url(1, "/api/v3/series/lookup", "term=tvdb%3A7"), 200,
      R"([{"title":"T","tvdbId":"7"}])");
  // The id has to agree with the term in the lookup address above, where %3A is the encoded colon
  // of "tvdb:7".
  EXPECT_EQ(vund_sonarr_add_series(7, "/tv", 1), VUND_ERR_NOT_FOUND);
  EXPECT_STREQ(vund_last_error(), "Sonarr add: tvdb id not found");
  EXPECT_EQ(vund_fake_post_count(), 0);
}

}  // namespace

namespace {

const std::string kLanguageProfiles = url(1, "/api/v3/languageprofile");

// The member as the posted body carries it, written out; "absent" when it
// is not there.
std::string posted_member(const char *k) {
  // Written out as JSON, a text keeps its quotes, so the number 0 and the text "0" can be told
  // apart, and "absent" without quotes cannot be mistaken for a value. The value belongs to the
  // parsed document and must be written while that is alive.
  json out(vund_fake_last_post_body());
  yyjson_val *v = yyjson_obj_get(out.root(), k);
  if (!v) return "absent";
  char *t = yyjson_val_write(v, 0, nullptr);
  std::string s = t ? t : "";
  // yyjson_val_write() hands over a malloc'ed buffer that the caller has to free; on failure it is
  // null, which free() accepts.
  free(t);
  return s;
}

// Sonarr v3 refuses languageProfileId 0, which its own lookup rows carry;
// below 1 the first listed profile goes in, anything else is posted as is.
TEST(OpsAdd, SonarrLanguageProfileBelowOneIsReplaced) {
  // The first id is deliberately not the smallest: 3 has to win over 1, so the order of the list
  // decides.
  const char *listed = R"([{"id":3,"name":"English"},{"id":1,"name":"Any"}])";
  // Any number below 1 is replaced, 0.5 included, while a text, a null or a missing member is left
  // alone. When no usable profile turns up, because of an HTTP error, an empty list or a body that
  // is no array, the add goes on with the old value. 4294967299 is 2^32 + 3: cut to 32 bits it
  // would pass for 3, so it must count as unusable.
  struct {
    // Pasted into the row ahead of "tvdbId", so each text that is not empty must end with a comma.
    const char *member;    // the lookup row's member, "" for none
    int status;            // of the language profile answer
    const char *profiles;  // its body
    // Whether the profile list is requested at all. It is for a number below 1 and then exactly
    // once; otherwise no call may be made.
    bool asked;
    const char *sent;  // languageProfileId in the posted body
    const char *step;  // the test-log text of the extra step, "" for none
  } cases[] = {
      {R"("languageProfileId":0,)", 200, listed, true, "3",
       "Lookup has no language profile, using language profile 3"},
      {R"("languageProfileId":-2,)", 200, listed, true, "3",
       "Lookup has no language profile, using language profile 3"},
      {R"("languageProfileId":0.5,)", 200, R"([{"id":9}])", true, "9",
       "Lookup has no language profile, using language profile 9"},
      // the first profile with a usable id: a JSON integer in 1..INT_MAX
      {R"("languageProfileId":0,)", 200, R"([{"id":-1},{"id":4}])", true, "4",
       "Lookup has no language profile, using language profile 4"},
      {R"("languageProfileId":0,)", 200,
       R"([{"id":7.9},{"id":"5"},{"name":"x"},7,{"id":2147483648},{"id":6}])",
       true, "6", "Lookup has no language profile, using language profile 6"},
      {R"("languageProfileId":0,)", 200, R"([{"id":7.9},{"id":"5"}])", true,
       "0", "No language profile to use (none listed), adding as looked up"},
      {R"("languageProfileId":0,)", 500, R"({"message":"boom"})", true, "0",
       "No language profile to use (Sonarr languageprofile: HTTP 500), "
       "adding as looked up"},
      {R"("languageProfileId":0,)", 200, "[]", true, "0",
       "No language profile to use (none listed), adding as looked up"},
      {R"("languageProfileId":0,)", 200, R"([{"id":0},{"id":3}])", true, "3",
       "Lookup has no language profile, using language profile 3"},
      {R"("languageProfileId":0,)", 200, R"([{"id":4294967299}])", true, "0",
       "No language profile to use (none listed), adding as looked up"},
      {R"("languageProfileId":0,)", 200, R"({"id":3})", true, "0",
       "No language profile to use (Sonarr languageprofile: not a JSON "
       "array), adding as looked up"},
      {R"("languageProfileId":1,)", 200, listed, false, "1", ""},
      {R"("languageProfileId":7,)", 200, listed, false, "7", ""},
      {R"("languageProfileId":"0",)", 200, listed, false, "\"0\"", ""},
      {R"("languageProfileId":null,)", 200, listed, false, "null", ""},
      {"", 200, listed, false, "absent", ""},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(testing::Message() << t.member << " " << t.profiles);
    start();
    arm();
    set(kTvdbLookup, 200,
        std::string(R"([{"title":"Game of Thrones","cleanTitle":)"
                    R"("gamethrones","imdbId":"tt0944947",)") +
            t.member + R"("tvdbId":121361}])");
    set(kLanguageProfiles, t.status, t.profiles);
    set(kSeriesPost, 201, R"({"id":57})");
    EXPECT_EQ(vund_sonarr_add_series(121361, "/tv", 4), 57);
    // Also for the rows where the profile request fails: that error shows up only in the log step,
    // and the last HTTP code is the 201 of the post, not the 500 of the list.
    EXPECT_STREQ(vund_last_error(), "");
    EXPECT_EQ(vund_last_http_code(), 201);
    EXPECT_EQ(calls(kLanguageProfiles), t.asked ? 1 : 0);
    EXPECT_EQ(vund_fake_post_count(), 1);
    EXPECT_EQ(posted_member("languageProfileId"), t.sent);
    entries want;
    // The extra step has to come before the add entry, since the two logs are compared in order.
    if (*t.step) want.emplace_back("SonarrV3_LanguageProfile", t.step);
    want.emplace_back("SonarrV3_Series_Add",
                      "Adding series details to library for gamethrones and "
                      "tvdbId is 121361");
    EXPECT_EQ(log_entries(), want);
  }
}

// Radarr rows are never touched, whatever they carry.
TEST(OpsAdd, RadarrAddAsksForNoLanguageProfile) {
  start();
  arm();
  set(kTmdbLookup, 200,
      R"({"title":"The Matrix","cleanTitle":"thematrix","imdbId":"tt0133093",)"
      R"("tmdbId":603,"languageProfileId":0})");
  set(kMoviePost, 201, R"({"id":31})");
  EXPECT_EQ(vund_radarr_add_movie(603, "/movies", 4), 31);
  // One lookup and one post; a request for language profiles would make it three.
  EXPECT_EQ(vund_fake_calls(nullptr), 2);
  EXPECT_EQ(posted_member("languageProfileId"), "0");
}

}  // namespace
