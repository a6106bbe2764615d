// Jackett search: IMDb id, then title filtered by IMDb id, then free query.
#include "api_ops_util.h"

using namespace ops;

namespace {

// Expects the text percent-encoded already, so each test spells out the exact encoding it demands
// of the library. Service 0 is Jackett.
std::string search_url(const std::string &encoded) {
  return url(0, "/api/v2.0/indexers/all/results", "Query=" + encoded);
}

// A Jackett answer with one row per IMDb value ("" leaves Imdb out) and the
// given indexer states (1 marks a failure).
std::string answer(const std::vector<std::string> &imdbs,
                   const std::vector<int> &states = {2}) {
  // Builds the text by hand, so the rows are named row0, row1 and so on by position, and a test
  // can tell from the titles which of them survived a filter.
  std::string s = "{\"Results\":[";
  for (size_t i = 0; i < imdbs.size(); i++) {
    if (i) s += ",";
    s += "{\"Title\":\"row" + std::to_string(i) + "\",\"Tracker\":\"T\"";
    // The value is pasted without quotes: 133093 becomes a JSON number, and a caller that wants a
    // text has to bring the quotes along.
    if (!imdbs[i].empty()) s += ",\"Imdb\":" + imdbs[i];
    s += "}";
  }
  s += "],\"Indexers\":[";
  for (size_t i = 0; i < states.size(); i++) {
    if (i) s += ",";
    s += "{\"ID\":\"ix" + std::to_string(i) +
         "\",\"Name\":\"Ix\",\"Status\":" + std::to_string(states[i]) + "}";
  }
  return s + "]}";
}

// The titles in result order, so one comparison shows both which rows are left and that their
// order is kept.
std::vector<std::string> titles() {
  std::vector<std::string> t;
  for (int i = 0; i < vund_result_count(); i++)
    t.push_back(vund_result_title(i));
  return t;
}

TEST(OpsJackettSearch, RowsForTheImdbIdEndTheSearch) {
  start();
  set(search_url("tt0133093"), 200, fixture("ops/jackett_results.json"));
  EXPECT_EQ(vund_jackett_search_imdb("tt0133093", "The Matrix", "matrix"),
            VUND_OK);
  // A title and a query were given as well, yet one request is enough: rows from the id step end
  // the search.
  EXPECT_EQ(vund_fake_calls(nullptr), 1);
  EXPECT_EQ(vund_jackett_stage(), 1);
  EXPECT_EQ(vund_result_count(), 3);
  EXPECT_EQ(vund_indexer_count(), 3);
  EXPECT_STREQ(vund_last_error(), "");
  EXPECT_EQ(log_entries(), (entries{{"JackettV3_Movie_Lookup_By_IMDbID",
                                     "Searching movie by using "
                                     "IMDbID:tt0133093..."}}));
}

TEST(OpsJackettSearch, TitleRowsAreFilteredByTheImdbNumber) {
  start();
  set(search_url("tt0133093"), 200, answer({}));
  set(search_url("The%20Matrix"), 200,
      answer({"133093", "555", "", "\"tt0133093\"", "\"tt0777\""}));
  // Kept in a variable because it is needed twice: to prepare an answer that would succeed, and to
  // show below that it was never asked for.
  const std::string query = search_url("matrix");
  set(query, 200, answer({"1"}));

  EXPECT_EQ(vund_jackett_search_imdb("tt0133093", "The Matrix", "matrix"),
            VUND_OK);
  // Ids are compared as numbers, so the text "tt0133093" and the number 133093 both match. Row 2
  // has no id and is kept, since nothing contradicts it; 555 and "tt0777" are dropped.
  EXPECT_EQ(titles(), (std::vector<std::string>{"row0", "row2", "row3"}));
  EXPECT_EQ(vund_jackett_stage(), 2);
  EXPECT_EQ(warnings(), std::vector<std::string>{
                            "stage2: dropped 2 rows with a different Imdb"});
  EXPECT_EQ(calls(query), 0);
  EXPECT_EQ(log_entries(),
            (entries{{"JackettV3_Movie_Lookup_By_IMDbID",
                      "Searching movie by using IMDbID:tt0133093..."},
                     {"JackettV2_Lookup_By_Title",
                      "Searching by title:The Matrix..."}}));
}

TEST(OpsJackettSearch, NothingLeftAfterTheFilter) {
  // Without a query the empty filtered set is classified.
  start();
  set(search_url("tt0133093"), 200, answer({}));
  set(search_url("Matrix"), 200, answer({"1", "2"}));
  EXPECT_EQ(vund_jackett_search_imdb("tt0133093", "Matrix", nullptr),
            VUND_ERR_EMPTY);
  EXPECT_STREQ(vund_last_error(), "Jackett: no results");
  // Stage 0 says that no step supplied the rows, even though the title step did get an answer.
  EXPECT_EQ(vund_jackett_stage(), 0);
  EXPECT_EQ(vund_result_count(), 0);
  EXPECT_EQ(vund_test_log_count(), 2);

  // With one the query step runs.
  set(search_url("matrix%201999"), 200, answer({"9", ""}));
  // The answers for the id and the title are still prepared from above, so all three steps run,
  // and the first two leave nothing again.
  EXPECT_EQ(vund_jackett_search_imdb("tt0133093", "Matrix", "matrix 1999"),
            VUND_OK);
  EXPECT_EQ(vund_jackett_stage(), 3);
  EXPECT_EQ(vund_result_count(), 2);  // no filter on the query step
  EXPECT_EQ(log_keys(),
            (std::vector<std::string>{"JackettV3_Movie_Lookup_By_IMDbID",
                                      "JackettV2_Lookup_By_Title",
                                      "JackettV2_Lookup_By_Query"}));
  // The log shows the query as given, with its space, while the request carries %20.
  EXPECT_STREQ(vund_test_log_text(2), "Searching by query:matrix 1999...");
}

TEST(OpsJackettSearch, IdWithoutDigitsDropsEveryRowCarryingAnId) {
  start();
  set(search_url("ttX"), 200, answer({}));
  set(search_url("Matrix"), 200, answer({"133093", ""}));
  // ttX passes as an id and is searched for, but yields no number to compare with. A row with an
  // id can then never match, and only the row without one is left.
  EXPECT_EQ(vund_jackett_search_imdb("ttX", "Matrix", nullptr), VUND_OK);
  EXPECT_EQ(titles(), std::vector<std::string>{"row1"});
}

TEST(OpsJackettSearch, TitleAloneIsRejectedAndClearsThePreviousSearch) {
  start();
  set(search_url("tt0133093"), 200, fixture("ops/jackett_results.json"));
  // Leaves rows, indexers and a stage behind, so that the checks below can see them being cleared.
  ASSERT_EQ(vund_jackett_search_imdb("tt0133093", nullptr, nullptr), VUND_OK);
  int before = vund_fake_calls(nullptr);

  // A title search needs the id for its filter, so a title without an id or a query is refused.
  EXPECT_EQ(vund_jackett_search_imdb(nullptr, "The Matrix", nullptr),
            VUND_ERR_INVALID_ARG);
  EXPECT_STREQ(vund_last_error(), "Jackett search: no IMDb id and no query");
  EXPECT_EQ(vund_result_count(), 0);
  EXPECT_EQ(vund_indexer_count(), 0);
  EXPECT_EQ(vund_jackett_stage(), 0);
  // The entry of the first search is gone too: this call clears the log even when it refuses its
  // arguments, unlike an empty vund_jackett_search_query.
  EXPECT_EQ(vund_test_log_count(), 0);
  EXPECT_EQ(vund_fake_calls(nullptr), before);
}

TEST(OpsJackettSearch, ClassificationByFailedIndexers) {
  // Rows and failed indexers are weighed together. Failures with at least one row, or with at
  // least one working indexer, are partial; only when all failed and no row came is it an error.
  // Without failures the rows alone decide between success and empty.
  struct {
    std::vector<std::string> rows;
    std::vector<int> states;
    int rc, stage;
    const char *msg;
  } cases[] = {
      {std::vector<std::string>(10, ""),
       {2, 1, 2},
       VUND_PARTIAL,
       3,
       "Jackett: 1 of 3 indexers failed; 10 results from the rest"},
      {{},
       {2, 1},
       VUND_PARTIAL,
       0,
       "Jackett: 1 of 2 indexers failed; 0 results from the rest"},
      {{},
       {1, 1, 1},
       VUND_ERR_INDEXERS,
       0,
       "Jackett: all 3 indexers failed; nothing was searched"},
      {{"", ""},
       {1, 1, 1},
       VUND_PARTIAL,
       3,
       "Jackett: 3 of 3 indexers failed; 2 results from the rest"},
      {{}, {}, VUND_ERR_EMPTY, 0, "Jackett: no results"},
      {{""}, {}, VUND_OK, 3, ""},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.msg);
    start();
    set(search_url("matrix"), 200, answer(t.rows, t.states));
    EXPECT_EQ(vund_jackett_search_query("matrix"), t.rc);
    EXPECT_EQ(vund_last_rc(), t.rc);
    EXPECT_STREQ(vund_last_error(), t.msg);
    // The stage follows the rows and not the return code: a partial result is at stage 3 with rows
    // and at 0 without.
    EXPECT_EQ(vund_jackett_stage(), t.stage);
    EXPECT_EQ(vund_search_stage(), t.stage);
    EXPECT_EQ(vund_result_count(), static_cast<int>(t.rows.size()));
    EXPECT_EQ(log_keys(),
              std::vector<std::string>{"JackettV2_Lookup_By_Query"});
  }
}

TEST(OpsJackettSearch, RequestAndAnswerFailures) {
  // A 404 has a code of its own here, VUND_ERR_NOT_FOUND, whereas the queue calls report it as
  // VUND_ERR_HTTP.
  const ops::answer_case cases[] = {
      {404, "Not Found", VUND_ERR_NOT_FOUND, "Jackett search: HTTP 404"},
      {401, "", VUND_ERR_AUTH, "Jackett search: HTTP 401 (API key rejected)"},
      {403, "", VUND_ERR_AUTH, "Jackett search: HTTP 403 (API key rejected)"},
      {500, "{}", VUND_ERR_HTTP, "Jackett search: HTTP 500"},
      {200, "<html/>", VUND_ERR_JSON, "Jackett: response is not JSON"},
      {200, "[]", VUND_ERR_JSON, "Jackett: response is not a JSON object"},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.msg);
    start();
    set(search_url("q"), t.status, t.body);
    // With neither id nor title the search goes straight to the query step, so a single prepared
    // answer is enough.
    EXPECT_EQ(vund_jackett_search_imdb(nullptr, nullptr, "q"), t.rc);
    EXPECT_STREQ(vund_last_error(), t.msg);
    // The HTTP code is kept next to the result, so an unreadable body can be told by its 200 from
    // a refused request.
    EXPECT_EQ(vund_last_http_code(), t.status);
    EXPECT_EQ(vund_result_count(), 0);
  }
}

TEST(OpsJackettSearch, AFailingLaterStepKeepsTheEarlierSet) {
  start();
  set(search_url("tt1"), 200, answer({}, {2, 2}));
  set(search_url("Title"), 500, "");
  // The id step succeeds without rows and the title step fails. That failure ends the search and
  // is returned; the query is not tried as a way out.
  EXPECT_EQ(vund_jackett_search_imdb("tt1", "Title", "never"), VUND_ERR_HTTP);
  EXPECT_EQ(vund_indexer_count(), 2);  // from the IMDb step
  EXPECT_EQ(vund_jackett_stage(), 0);
  EXPECT_EQ(calls(search_url("never")), 0);
}

TEST(OpsJackettSearch, NotConfiguredSendsNothing) {
  vund_reset();
  vund_fake_reset();
  vund_use_fake();
  // start() is left out, so the reset leaves Jackett without a configuration. The refusal comes
  // before the first step is logged or sent.
  EXPECT_EQ(vund_jackett_search_imdb("tt1", "x", "y"), VUND_ERR_NOT_CONFIGURED);
  EXPECT_STREQ(vund_last_error(), "Jackett is not configured");
  EXPECT_EQ(vund_test_log_count(), 0);
  EXPECT_EQ(vund_fake_calls(nullptr), 0);
}

TEST(OpsJackettSearch, QueryTextIsEncoded) {
  start();
  // Left unencoded, the & would end the query and add a parameter of its own, and the + could be
  // read as a space. The é is encoded byte by byte from its UTF-8 form.
  const std::string u = search_url("a%20b%26apikey%3Dx%2B%C3%A9");
  set(u, 200, answer({""}));
  EXPECT_EQ(vund_jackett_search_query("a b&apikey=x+\xC3\xA9"), VUND_OK);
  EXPECT_EQ(calls(u), 1);
}

TEST(OpsJackettSearch, EmptyQueryLeavesTheLogAndClearsTheSet) {
  start();
  set(search_url("x"), 200, answer({""}));
  ASSERT_EQ(vund_jackett_search_query("x"), VUND_OK);
  ASSERT_EQ(vund_jackett_stage(), 3);
  int before = vund_fake_calls(nullptr);
  EXPECT_EQ(vund_jackett_search_query(""), VUND_ERR_INVALID_ARG);
  EXPECT_STREQ(vund_last_error(), "Jackett search: empty query");
  EXPECT_EQ(vund_jackett_stage(), 0);
  EXPECT_EQ(vund_result_count(), 0);
  // The one entry is from the search for x: the refused call adds none and removes none, although
  // it clears the rows and the stage.
  EXPECT_EQ(log_keys(), std::vector<std::string>{"JackettV2_Lookup_By_Query"});
  EXPECT_EQ(vund_fake_calls(nullptr), before);
}

}  // namespace
