// Series lookup (Sonarr) and movie lookup (Radarr).
#include "api_ops_util.h"

using namespace ops;

namespace {

// The text is appended as it stands, so callers pass it already percent-encoded. Ids and titles
// share the one term parameter, which is why the title fallback differs from the id request only
// in its value.
std::string term_url(const std::string &encoded) {
  return url(1, "/api/v3/series/lookup", "term=" + encoded);
}

// Service 2 has its own path for id lookups and names the parameter imdbId, so an id registered
// here cannot be answered by a Sonarr URL.
std::string imdb_url(const std::string &encoded) {
  return url(2, "/api/v3/movie/lookup/imdb", "imdbId=" + encoded);
}

// The matching row is the last of three, so neither position nor row count can produce the
// expected index by chance.
TEST(OpsSonarrLookup, MatchNeedsTheImdbIdAndATvdbId) {
  start();
  set(term_url("tt0944947"), 200, fixture("ops/sonarr_lookup.json"));
  // The title URL gets an answer although it must stay unused: its call count of 0 further down
  // shows that rows from the id request end the lookup.
  const std::string by_title = term_url("Game%20of%20Thrones");
  set(by_title, 200, "[]");
  EXPECT_EQ(vund_sonarr_lookup("tt0944947", "Game of Thrones"), VUND_OK);
  EXPECT_EQ(calls(by_title), 0);
  EXPECT_EQ(vund_lookup_count(), 3);
  EXPECT_EQ(vund_lookup_match(), 2);
  EXPECT_STREQ(vund_lookup_title(2), "Game of Thrones");
  EXPECT_STREQ(vund_lookup_clean_title(2), "gamethrones");
  EXPECT_STREQ(vund_lookup_imdb(2), "tt0944947");
  EXPECT_EQ(vund_lookup_tvdb(2), 121361);
  // A row without a usable TVDB id stays in the list and reads 0. That differs from the -1 given
  // for an index that has no row.
  EXPECT_EQ(vund_lookup_tvdb(1), 0);
  EXPECT_EQ(vund_lookup_year(2), 2011);
  EXPECT_EQ(vund_lookup_library_id(2), 0);
  EXPECT_EQ(vund_lookup_tmdb(2), 0);
  // The found entry names the clean title, gamethrones, and not the display title that
  // vund_lookup_title returns.
  EXPECT_EQ(log_entries(),
            (entries{{"SonarrV3_Series_Lookup_By_IMDbID",
                      "Searching series by using IMDbID:tt0944947..."},
                     {"SonarrV3_Series_Found",
                      "Found series gamethrones and tvdbId is 121361"}}));
  // out of range
  EXPECT_STREQ(vund_lookup_title(-1), "");
  // Rows 0 to 2 exist, so 3 is the first index past the end. Text getters answer an empty string
  // there and number getters -1.
  EXPECT_STREQ(vund_lookup_title(3), "");
  EXPECT_STREQ(vund_lookup_imdb(3), "");
  EXPECT_EQ(vund_lookup_tvdb(3), -1);
  EXPECT_EQ(vund_lookup_year(-1), -1);
  EXPECT_EQ(vund_lookup_library_id(3), -1);
}

// The fallback depends on the id request returning no rows at all. Rows that came back but do not
// match end the lookup without a title request.
TEST(OpsSonarrLookup, TitleIsTriedOnlyWhenTheIdFindsNothing) {
  start();
  const std::string by_imdb = term_url("tt0944947");
  const std::string by_title = term_url("Game%20of%20Thrones");
  set(by_imdb, 200, "[]");
  set(by_title, 200, fixture("ops/sonarr_lookup.json"));
  EXPECT_EQ(vund_sonarr_lookup("tt0944947", "Game of Thrones"), VUND_OK);
  EXPECT_EQ(vund_lookup_match(), 2);  // still matched by IMDb id
  EXPECT_EQ(log_keys(),
            (std::vector<std::string>{"SonarrV3_Series_Lookup_By_IMDbID",
                                      "SonarrV3_Series_Lookup_By_Title",
                                      "SonarrV3_Series_Found"}));
  // Entry 1 is the second one, written for the title request. The log holds the plain title, while
  // the URL carries it as Game%20of%20Thrones.
  EXPECT_STREQ(vund_test_log_text(1),
               "Searching series by using Title:Game of Thrones...");

  // Series found by id but none matching: the title is not tried.
  set(by_imdb, 200, R"([{"title":"Other","imdbId":"tt1","tvdbId":5}])");
  // The title URL still answers with the fixture that matched above, so a wrongly sent title
  // request would turn this result into VUND_OK.
  EXPECT_EQ(vund_sonarr_lookup("tt0944947", "Game of Thrones"),
            VUND_ERR_NOT_FOUND);
  EXPECT_STREQ(vund_last_error(),
               "Sonarr lookup: 1 series, none with that IMDb id and a TVDB id");
  // The count runs over the whole test: one title request came from the first lookup and the
  // second added none.
  EXPECT_EQ(calls(by_title), 1);
  // The row that failed to match can still be read after VUND_ERR_NOT_FOUND.
  EXPECT_EQ(vund_lookup_count(), 1);
}

TEST(OpsSonarrLookup, OutcomesWithoutAMatch) {
  // A null answer stands for the three-row fixture. The rows member is the row count left
  // afterwards: readable rows stay at 3 even without a match, while unreadable answers and refused
  // arguments leave 0.
  struct {
    const char *imdb, *title, *answer;
    int rc;
    const char *msg;
    int rows;
  } cases[] = {
      {nullptr, "Game of Thrones", nullptr, VUND_ERR_NOT_FOUND,
       "Sonarr lookup: 3 series, none with that IMDb id and a TVDB id", 3},
      {"", "Game of Thrones", "[]", VUND_ERR_EMPTY,
       "Sonarr lookup: no series found", 0},
      {"0944947", nullptr, nullptr, VUND_ERR_NOT_FOUND,  // no "tt": no match
       "Sonarr lookup: 3 series, none with that IMDb id and a TVDB id", 3},
      {"TT0944947", nullptr, nullptr, VUND_ERR_NOT_FOUND,
       "Sonarr lookup: 3 series, none with that IMDb id and a TVDB id", 3},
      {"tt0944947", nullptr, "\"Game of Thrones\"", VUND_ERR_JSON,
       "Sonarr lookup: not JSON", 0},
      {"tt0944947", nullptr, "<html>", VUND_ERR_JSON, "Sonarr lookup: not JSON",
       0},
      {nullptr, nullptr, nullptr, VUND_ERR_INVALID_ARG,
       "Sonarr lookup: no IMDb id and no title", 0},
      {"", "", nullptr, VUND_ERR_INVALID_ARG,
       "Sonarr lookup: no IMDb id and no title", 0},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.msg);
    start();
    // The same body is served under all four terms, so a wrongly spelled id still receives rows.
    // TT0944947 therefore fails in the comparison with the rows, which respects case, and not for
    // want of an answer.
    const std::string body =
        t.answer ? t.answer : fixture("ops/sonarr_lookup.json");
    set(term_url("Game%20of%20Thrones"), 200, body);
    set(term_url("0944947"), 200, body);
    set(term_url("TT0944947"), 200, body);
    set(term_url("tt0944947"), 200, body);
    EXPECT_EQ(vund_sonarr_lookup(t.imdb, t.title), t.rc);
    EXPECT_STREQ(vund_last_error(), t.msg);
    EXPECT_EQ(vund_lookup_count(), t.rows);
    // No match is -1 because 0 is a valid row index.
    EXPECT_EQ(vund_lookup_match(), -1);
  }
}

// Covers a bare object in place of an array, member names in unusual case, a year given as text,
// and arrays with foreign elements.
TEST(OpsSonarrLookup, AnswerShapes) {
  start();
  // A single object is one row.
  set(term_url("tt5"), 200,
      R"({"Title":"One","CLEANTITLE":"one","imdbid":"tt5","TvdbId":77,"YEAR":"2004","Id":3})");
  EXPECT_EQ(vund_sonarr_lookup("tt5", nullptr), VUND_OK);
  EXPECT_EQ(vund_lookup_count(), 1);
  EXPECT_EQ(vund_lookup_match(), 0);
  EXPECT_STREQ(vund_lookup_title(0), "One");
  EXPECT_STREQ(vund_lookup_clean_title(0), "one");
  EXPECT_EQ(vund_lookup_tvdb(0), 77);
  EXPECT_EQ(vund_lookup_year(0), 2004);
  EXPECT_EQ(vund_lookup_library_id(0), 3);

  // Non-objects are skipped; the objects keep their order.
  set(term_url("tt6"), 200,
      R"([1,{"title":"A","imdbId":"tt9"},"x",{"title":"B","imdbId":"tt6","tvdbId":8},null])");
  EXPECT_EQ(vund_sonarr_lookup("tt6", nullptr), VUND_OK);
  // Five elements give two rows. Indexes count the kept objects, so B, at array position 3, is row
  // 1, and the match below is 1 as well.
  EXPECT_EQ(vund_lookup_count(), 2);
  EXPECT_STREQ(vund_lookup_title(0), "A");
  EXPECT_STREQ(vund_lookup_title(1), "B");
  EXPECT_EQ(vund_lookup_match(), 1);
  EXPECT_STREQ(vund_lookup_clean_title(1), "");  // absent: empty
}

TEST(OpsSonarrLookup, TermIsEncodedAndTransportFailuresPassThrough) {
  start();
  // The space becomes %20, the ampersand %26 and the equals sign %3D. Left raw, the ampersand
  // would end the value and start a second term parameter.
  const std::string u = term_url("tt%201%26term%3Dx");
  set(u, 401, "");
  EXPECT_EQ(vund_sonarr_lookup("tt 1&term=x", nullptr), VUND_ERR_AUTH);
  EXPECT_STREQ(vund_last_error(),
               "Sonarr series lookup: HTTP 401 (API key rejected)");
  EXPECT_EQ(calls(u), 1);
  EXPECT_EQ(vund_lookup_count(), 0);
}

TEST(OpsSonarrLookup, TheExportStartsANewLog) {
  start();
  seed_log();
  // Both arguments are null, so the call is refused, yet the seeded entries are gone: the log is
  // emptied on the refusal path too.
  EXPECT_EQ(vund_sonarr_lookup(nullptr, nullptr), VUND_ERR_INVALID_ARG);
  EXPECT_EQ(vund_test_log_count(), 0);
}

TEST(OpsRadarrLookup, RowZeroMatches) {
  start();
  set(imdb_url("tt0133093"), 200, fixture("ops/radarr_movie.json"));
  EXPECT_EQ(vund_radarr_lookup_imdb("tt0133093"), VUND_OK);
  EXPECT_EQ(vund_lookup_count(), 1);
  EXPECT_EQ(vund_lookup_match(), 0);
  EXPECT_EQ(vund_lookup_tmdb(0), 603);
  EXPECT_EQ(vund_lookup_year(0), 1999);
  EXPECT_STREQ(vund_lookup_clean_title(0), "thematrix");
  // Unlike the Sonarr entry, this one names the display title, The Matrix, although the row also
  // has the clean title thematrix.
  EXPECT_EQ(log_entries(),
            (entries{{"RadarrV3_Movie_Lookup_By_IMDbID",
                      "Searching movie by using IMDbID:tt0133093..."},
                     {"RadarrV3_Movie_Found",
                      "Found movie The Matrix and tmdbId is 603"}}));
}

// A 404 means not found whatever the body. A 500 does so when its body holds "was not found" in
// that exact case, or the MovieNotFoundException name; the same words under 503 remain a plain
// HTTP error.
TEST(OpsRadarrLookup, NotFoundAnswers) {
  const ops::answer_case cases[] = {
      {404, "", VUND_ERR_NOT_FOUND,
       "Radarr lookup: movie not found (HTTP 404)"},
      {500, R"({"message":"Movie with IMDb tt0 was not found"})",
       VUND_ERR_NOT_FOUND, "Radarr lookup: movie not found (HTTP 500)"},
      {500, "Service.Core.Exceptions.MovieNotFoundException: tt0",
       VUND_ERR_NOT_FOUND, "Radarr lookup: movie not found (HTTP 500)"},
      {500, R"({"message":"Was Not Found"})", VUND_ERR_HTTP,
       "Radarr movie lookup: HTTP 500"},
      {500, "database is locked", VUND_ERR_HTTP,
       "Radarr movie lookup: HTTP 500"},
      {503, "was not found", VUND_ERR_HTTP, "Radarr movie lookup: HTTP 503"},
      {401, "", VUND_ERR_AUTH,
       "Radarr movie lookup: HTTP 401 (API key rejected)"},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.body);
    start();
    set(imdb_url("tt0"), t.status, t.body);
    EXPECT_EQ(vund_radarr_lookup_imdb("tt0"), t.rc);
    EXPECT_STREQ(vund_last_error(), t.msg);
    // The real status stays readable even where the return code has been turned into
    // VUND_ERR_NOT_FOUND.
    EXPECT_EQ(vund_last_http_code(), t.status);
    EXPECT_EQ(vund_lookup_count(), 0);
    EXPECT_EQ(log_keys(),
              std::vector<std::string>{"RadarrV3_Movie_Lookup_By_IMDbID"});
  }
}

TEST(OpsRadarrLookup, OnlyRowZeroIsLookedAt) {
  // In the two-row case the second row fits fully, yet the result is not found because row 0 is
  // for another film. The id tt133093 fails too: ids are compared without padding zeros.
  struct {
    const char *answer;
    int rows;
  } cases[] = {
      {R"({"title":"M","imdbId":"tt0133093","tmdbId":0})", 1},
      {R"({"title":"M","imdbId":"tt0133093"})", 1},
      {R"([{"title":"X","imdbId":"tt1","tmdbId":1},{"title":"M","imdbId":"tt0133093","tmdbId":603}])",
       2},
      {R"({"title":"M","imdbId":"tt133093","tmdbId":603})", 1},
      {"[]", 0},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.answer);
    start();
    set(imdb_url("tt0133093"), 200, t.answer);
    EXPECT_EQ(vund_radarr_lookup_imdb("tt0133093"), VUND_ERR_NOT_FOUND);
    EXPECT_STREQ(vund_last_error(),
                 "Radarr lookup: the answer is for a different IMDb id or has "
                 "no TMDb id");
    EXPECT_EQ(vund_lookup_count(), t.rows);
    EXPECT_EQ(vund_lookup_match(), -1);
  }
}

TEST(OpsRadarrLookup, ArgumentsAndTheOtherServicesRows) {
  start();
  set(term_url("tt0944947"), 200, fixture("ops/sonarr_lookup.json"));
  ASSERT_EQ(vund_sonarr_lookup("tt0944947", nullptr), VUND_OK);
  // The refusal comes before any request but still drops the Sonarr rows, the match and the log,
  // so old rows cannot be taken for this call's answer.
  EXPECT_EQ(vund_radarr_lookup_imdb(""), VUND_ERR_INVALID_ARG);
  EXPECT_STREQ(vund_last_error(), "Radarr lookup: no IMDb id");
  EXPECT_EQ(vund_lookup_count(), 0);
  EXPECT_EQ(vund_lookup_match(), -1);
  EXPECT_EQ(vund_test_log_count(), 0);

  // The rows are filled again so that clearing can also be seen on the path where a request is
  // sent and answered with 404.
  ASSERT_EQ(vund_sonarr_lookup("tt0944947", nullptr), VUND_OK);
  set(imdb_url("tt0944947"), 404, "");
  EXPECT_EQ(vund_radarr_lookup_imdb("tt0944947"), VUND_ERR_NOT_FOUND);
  EXPECT_EQ(vund_lookup_count(), 0);
}

// Id members that are no JSON integer in 1 .. INT_MAX count as absent (0),
// never cut to 32 bits; the year is any int, else absent too.
TEST(OpsSonarrLookup, IdsThatDoNotFitAreAbsent) {
  // The value is raw JSON text, quotes included. 4294967899 is 2^32 + 603 and -4294966693 is 603 -
  // 2^32, so cutting either to 32 bits would yield a believable 603. The year also accepts "77"
  // and 77.0, which the ids do not.
  struct {
    const char *value;
    int id;
    int year;
  } cases[] = {
      {"603", 603, 603},
      {"2147483647", 2147483647, 2147483647},
      {"\"77\"", 0, 77},
      {"77.0", 0, 77},
      {"4294967899", 0, 0},
      {"\"4294967899\"", 0, 0},
      {"2147483648", 0, 0},
      {"9223372036854775807", 0, 0},
      {"18446744073709551615", 0, 0},
      {"-4294966693", 0, 0},
      {"-5", 0, -5},
      {"0", 0, 0},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.value);
    start();
    const std::string v = t.value;
    set(term_url("tt1"), 200,
        R"([{"title":"T","imdbId":"tt1","tvdbId":)" + v + R"(,"tmdbId":)" + v +
            R"(,"id":)" + v + R"(,"year":)" + v + "}]");
    // The return code is left unchecked because it varies with the value; the match index at the
    // end covers both outcomes.
    vund_sonarr_lookup("tt1", nullptr);
    ASSERT_EQ(vund_lookup_count(), 1);
    EXPECT_EQ(vund_lookup_tvdb(0), t.id);
    EXPECT_EQ(vund_lookup_tmdb(0), t.id);
    EXPECT_EQ(vund_lookup_library_id(0), t.id);
    EXPECT_EQ(vund_lookup_year(0), t.year);
    // The IMDb id fits in every case, so the TVDB id alone decides whether row 0 is the match.
    EXPECT_EQ(vund_lookup_match(), t.id > 0 ? 0 : -1);
  }
}

}  // namespace
