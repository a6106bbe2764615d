// Prowlarr: configuration, the connection test over its indexer listing and
// status, the three-step search with the exact URLs, its rows, its answers
// and the grab, on the answer shapes Prowlarr sends.
#include <string.h>

#include "api_ops_util.h"

using namespace ops;

namespace {

constexpr int P = VUND_SVC_PROWLARR;

const std::string kIndexers = url(P, "/api/v1/indexer");
const std::string kStatus = url(P, "/api/v1/indexerstatus");
// Grabs are posted to the same path that searches read. The query parameters are what keep the two
// URLs apart in the fake transport.
const std::string kGrab = url(P, "/api/v1/search");

// The query must arrive percent-encoded, as it is joined without change. The types used below are
// movie, tvsearch and search.
std::string search_url(const std::string &query, const std::string &type) {
  return url(P, "/api/v1/search", "query=" + query + "&type=" + type);
}

// The (encoded) IMDb token of tt0133093 for the movie and series types.
const std::string kImdbMovie = search_url("%7Bimdbid%3Att0133093%7D", "movie");
// Decoded, the token reads {imdbid:tt0133093}: %7B and %7D are the braces and %3A is the colon.
const std::string kImdbSeries =
    search_url("%7Bimdbid%3Att0133093%7D", "tvsearch");

// Holds copies of one indexer's texts, so a collected list stays valid after later library calls
// replace the set.
struct indexer_row {
  std::string id, name;
  int status;
  std::string error;
  // All four members take part, so comparing two vectors of rows checks the texts, the marks and
  // the order of the listing together.
  bool operator==(const indexer_row &o) const {
    return id == o.id && name == o.name && status == o.status &&
           error == o.error;
  }
};

// Reads the current indexer set through the index getters, in the library's order.
std::vector<indexer_row> indexers() {
  std::vector<indexer_row> v;
  for (int i = 0; i < vund_indexer_count(); i++)
    v.push_back({vund_indexer_id(i), vund_indexer_name(i),
                 vund_indexer_status(i), vund_indexer_error(i)});
  return v;
}

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// indexer_row. Without it, a failed comparison would not show the rows as readable text.
void PrintTo(const indexer_row &r, std::ostream *os) {
  *os << r.id << "/" << r.name << "/" << r.status << "/" << r.error;
}

// Copies the titles in row order, which lets a test compare a filtered set as a whole, including
// which rows were dropped.
std::vector<std::string> titles() {
  std::vector<std::string> t;
  for (int i = 0; i < vund_result_count(); i++)
    t.push_back(vund_result_title(i));
  return t;
}

// ---- Configuration ----------------------------------------------------------

TEST(OpsProwlarr, ConfiguresAsTheOtherServices) {
  // After the reset nothing is configured: the default port is still known, but the base URL is
  // empty.
  vund_reset();
  EXPECT_EQ(vund_default_port(P), 9696);
  EXPECT_STREQ(vund_base_url(P), "");
  // Port 0 selects the default, which gives 9696 in the URL below.
  EXPECT_EQ(vund_prowlarr_configure("10.0.0.4", 0, 0, "k"), VUND_OK);
  EXPECT_STREQ(vund_base_url(P), "http://10.0.0.4:9696");
  // An IPv6 literal needs brackets in a URL, otherwise its colons could not be told from the one
  // before the port.
  EXPECT_EQ(vund_prowlarr_configure("fe80::4", 9697, 1, "k"), VUND_OK);
  EXPECT_STREQ(vund_base_url(P), "https://[fe80::4]:9697");
  // refusals name Prowlarr and keep the configuration in force
  EXPECT_EQ(vund_prowlarr_configure("http://x", 0, 0, "k"),
            VUND_ERR_INVALID_ARG);
  EXPECT_STREQ(vund_last_error(), "Prowlarr: invalid host");
  EXPECT_EQ(vund_prowlarr_configure("x", 0, 0, ""), VUND_ERR_INVALID_ARG);
  EXPECT_STREQ(vund_last_error(), "Prowlarr: empty API key");
  // 65536 is one more than the highest TCP port, 65535.
  EXPECT_EQ(vund_prowlarr_configure("x", 65536, 0, "k"), VUND_ERR_INVALID_ARG);
  EXPECT_STREQ(vund_last_error(), "Prowlarr: port out of range");
  // After three refusals the URL is still the one from the last accepted call, https on port 9697.
  EXPECT_STREQ(vund_base_url(P), "https://[fe80::4]:9697");
  // the other services are untouched
  EXPECT_STREQ(vund_base_url(VUND_SVC_JACKETT), "");
  vund_reset();
  EXPECT_STREQ(vund_base_url(P), "");
}

// ---- Connection test --------------------------------------------------------

TEST(OpsProwlarr, TestListsEnabledIndexersAndMarksFailingOnes) {
  start();
  set(kIndexers, 200, fixture("ops/prowlarr_indexers.json"));
  set(kStatus, 200, fixture("ops/prowlarr_indexerstatus.json"));
  // One call makes two requests, first the listing and then the status. The listing supplies the
  // rows; the status can only change the mark and error text of rows already there.
  EXPECT_EQ(vund_prowlarr_test(), VUND_OK);
  EXPECT_STREQ(vund_last_error(), "");
  EXPECT_EQ(warnings(), std::vector<std::string>{});
  // "Old Tracker" (2) is disabled: not listed, so its status entry matches
  // nothing.
  EXPECT_EQ(indexers(),
            (std::vector<indexer_row>{
                {"1", "Tracker One", VUND_INDEXER_LISTED, ""},
                {"7", "Usenet Hub Ünïcode", VUND_INDEXER_LISTED, ""},
                {"12", "Flaky Tracker", VUND_INDEXER_FAILED,
                 "disabled by Prowlarr for failing until "
                 "2026-12-24T18:30:00Z"},
            }));
  EXPECT_EQ(vund_indexers_errored(), 1);
  // The connection test runs no search, so a listed indexer has 0 results and the result set is
  // empty.
  EXPECT_EQ(vund_indexer_results(0), 0);
  EXPECT_EQ(vund_result_count(), 0);
  EXPECT_EQ(calls(kIndexers), 1);
  EXPECT_EQ(calls(kStatus), 1);
  // The order of the log follows the order of work: both requests are announced before the names
  // are written, and the failing names come last because they need the status answer.
  EXPECT_EQ(log_entries(),
            (entries{
                {"ProwlarrV1_Test_Indexers",
                 "Listing Prowlarr indexers (no search)..."},
                {"ProwlarrV1_Get_IndexerStatus", "Getting indexer status..."},
                {"ProwlarrV1_Indexers",
                 "indexers: Tracker One, Usenet Hub Ünïcode, Flaky Tracker"},
                {"ProwlarrV1_Failing_Indexers",
                 "disabled for failing: Flaky Tracker"},
            }));
  // The document is searched as plain text, so this check relies on there being no space after the
  // colon.
  EXPECT_NE(std::string(vund_result_json()).find("\"status\":1"),
            std::string::npos);
}

// Fourteen elements leave three rows. The id must be a JSON integer from 1 to 2147483647 and
// enable must be the JSON value true. 4294967297 is 2^32 + 1 and would pass as id 1 if it were cut
// to 32 bits. A name that is absent or no string becomes empty and does not cost the row, and
// member names are found in any case.
TEST(OpsProwlarr, TestKeepsOnlyObjectsWithAnIdAndEnableTrue) {
  start();
  set(kIndexers, 200,
      R"([5, "x", null, {"id":3,"name":"no enable"},
          {"id":4,"name":"enable as text","enable":"true"},
          {"id":0,"name":"zero","enable":true},
          {"id":-2,"name":"negative","enable":true},
          {"id":2.5,"name":"real","enable":true},
          {"id":"9","name":"text id","enable":true},
          {"id":4294967297,"name":"too large","enable":true},
          {"name":"no id","enable":true},
          {"id":8,"enable":true},
          {"id":2147483647,"name":{"a":1},"enable":true},
          {"ID":5,"Name":"Case","Enable":true}])");
  set(kStatus, 200, "[]");
  EXPECT_EQ(vund_prowlarr_test(), VUND_OK);
  EXPECT_EQ(indexers(), (std::vector<indexer_row>{
                            {"8", "", VUND_INDEXER_LISTED, ""},
                            {"2147483647", "", VUND_INDEXER_LISTED, ""},
                            {"5", "Case", VUND_INDEXER_LISTED, ""},
                        }));
  EXPECT_EQ(vund_indexers_errored(), 0);
}

// The ids 30, 4 and 17 are deliberately unsorted in the listing, and the status answer has its own
// order. Entries for an unknown indexer, with the id as text, or with only an id member mark
// nothing, so 30 stays listed. Without a disabledTill text the error has no "until" part.
TEST(OpsProwlarr, StatusEntriesFindTheirIndexersInAnyOrder) {
  start();
  set(kIndexers, 200,
      R"([{"id":30,"name":"c","enable":true},{"id":4,"name":"a","enable":true},
          {"id":17,"name":"b","enable":true}])");
  set(kStatus, 200,
      R"([{"indexerId":17},{"indexerId":99},{"indexerId":"4"},{"id":30},
          {"indexerId":4,"disabledTill":null},{"indexerId":4}])");
  EXPECT_EQ(vund_prowlarr_test(), VUND_OK);
  EXPECT_EQ(
      indexers(),
      (std::vector<indexer_row>{
          {"30", "c", VUND_INDEXER_LISTED, ""},
          {"4", "a", VUND_INDEXER_FAILED, "disabled by Prowlarr for failing"},
          {"17", "b", VUND_INDEXER_FAILED, "disabled by Prowlarr for failing"},
      }));
  // Indexer 4 has two valid entries but counts once: the number is of marked indexers, not of
  // status entries.
  EXPECT_EQ(vund_indexers_errored(), 2);
}

TEST(OpsProwlarr, TestWithoutEnabledIndexerPassesWithAWarning) {
  // An empty listing and one with nothing but disabled indexers must end alike.
  const char *const answers[] = {"[]",
                                 R"([{"id":1,"name":"off","enable":false}])"};
  for (const char *a : answers) {
    SCOPED_TRACE(a);
    start();
    set(kIndexers, 200, a);
    // The service answered and took the key, which is what the test checks, so having no indexer
    // is a warning and not an error.
    EXPECT_EQ(vund_prowlarr_test(), VUND_OK);
    EXPECT_EQ(vund_indexer_count(), 0);
    EXPECT_EQ(warnings(),
              std::vector<std::string>{"Prowlarr: no indexer is enabled"});
    EXPECT_EQ(log_keys(), (std::vector<std::string>{"ProwlarrV1_Test_Indexers",
                                                    "ProwlarrV1_NoIndexers"}));
    EXPECT_EQ(calls(kStatus), 0);  // nothing to mark
  }
}

// Marks are an extra on top of the listing. When the status cannot be read, the indexers are shown
// unmarked and the test still passes.
TEST(OpsProwlarr, FailingStatusRequestLeavesIndexersListed) {
  struct status_case {
    int http;  // 0: transport failure
    const char *body;
    const char *why;
  };
  const status_case cases[] = {
      {500, "boom", "Prowlarr indexer status: HTTP 500"},
      {401, "", "Prowlarr indexer status: HTTP 401 (API key rejected)"},
      {0, "", "Prowlarr indexer status: transport failure"},
      {200, "<html>", "Prowlarr indexer status: not a JSON array"},
      {200, R"({"indexerId":12})", "Prowlarr indexer status: not a JSON array"},
  };
  for (const status_case &k : cases) {
    SCOPED_TRACE(k.why);
    start();
    set(kIndexers, 200, fixture("ops/prowlarr_indexers.json"));
    // A transport failure has no HTTP status to register, so case 0 arms the fake to fail that
    // URL. The other cases register an ordinary answer.
    if (k.http)
      set(kStatus, k.http, k.body);
    else
      ASSERT_EQ(vund_fake_fail(kStatus.c_str(), nullptr), VUND_OK);
    EXPECT_EQ(vund_prowlarr_test(), VUND_OK);
    // The status request did fail inside the call, but neither the last return code nor the last
    // error may keep a trace of it.
    EXPECT_EQ(vund_last_rc(), VUND_OK);
    EXPECT_STREQ(vund_last_error(), "");
    // The warning wraps the request's own error text in parentheses, which makes it the one place
    // where the cause can be read.
    EXPECT_EQ(warnings(),
              std::vector<std::string>{
                  std::string("Prowlarr: indexer status not read (") + k.why +
                  "); indexers shown as listed"});
    // A hard stop, since the loop below reads rows 0 to 2.
    ASSERT_EQ(vund_indexer_count(), 3);
    for (int i = 0; i < 3; i++)
      EXPECT_EQ(vund_indexer_status(i), VUND_INDEXER_LISTED);
    EXPECT_EQ(vund_indexers_errored(), 0);
    // The names are the last entry. No failing-indexer entry follows when nothing is marked.
    EXPECT_EQ(log_keys().back(), "ProwlarrV1_Indexers");
  }
}

TEST(OpsProwlarr, TestFailures) {
  // A 200 with an empty body is refused as unreadable and not taken as an empty listing. An object
  // around the array is refused as well.
  const answer_case cases[] = {
      {401, "", VUND_ERR_AUTH,
       "Prowlarr indexer list: HTTP 401 (API key rejected)"},
      {403, "", VUND_ERR_AUTH,
       "Prowlarr indexer list: HTTP 403 (API key rejected)"},
      {500, "", VUND_ERR_HTTP, "Prowlarr indexer list: HTTP 500"},
      {200, "", VUND_ERR_JSON, "Prowlarr indexer list: not a JSON array"},
      {200, "<html></html>", VUND_ERR_JSON,
       "Prowlarr indexer list: not a JSON array"},
      {200, R"({"records":[]})", VUND_ERR_JSON,
       "Prowlarr indexer list: not a JSON array"},
  };
  for (const answer_case &k : cases) {
    SCOPED_TRACE(k.msg);
    start();
    ASSERT_EQ(vund_parse_torznab_indexers(
                  fixture("ops/torznab_indexers.xml").c_str()),
              VUND_OK);  // a set that the test must drop
    set(kIndexers, k.status, k.body);
    EXPECT_EQ(vund_prowlarr_test(), k.rc);
    EXPECT_STREQ(vund_last_error(), k.msg);
    EXPECT_EQ(vund_indexer_count(), 0);
    // A failed listing ends the test at once, as without rows there is nothing a status could
    // mark.
    EXPECT_EQ(calls(kStatus), 0);
  }
  // A bare reset leaves no service configured, and the fake transport is chosen again afterwards,
  // so the missing configuration is what makes the next call fail.
  vund_reset();
  vund_use_fake();
  EXPECT_EQ(vund_prowlarr_test(), VUND_ERR_NOT_CONFIGURED);
  EXPECT_STREQ(vund_last_error(), "Prowlarr is not configured");
}

// ---- Search: steps and URLs -------------------------------------------------

const char *kOneRow =
    R"([{"guid":"g1","title":"Found","indexerId":1,"indexer":"Tracker One"}])";

// The steps run in a fixed order: IMDb token, title, free query. A step without usable input is
// skipped, and the next one runs only if no rows have been found so far.
TEST(OpsProwlarr, SearchStepsStopAtTheFirstWithRows) {
  struct step_case {
    const char *name;
    int kind;
    const char *imdb, *title, *query;
    std::vector<std::string> urls;  // in the order sent
    // An index into urls. With npos no index equals it, so every step is answered with an empty
    // array.
    size_t rows_at;                 // the url answering rows; npos: none
    // The stage names the kind of step that found rows, not the number of requests: a title alone
    // gives stage 2 after one request. 0 means that no step found anything.
    int rc, stage;
    std::vector<std::string> keys;
  };
  // The title step carries the type of the wanted kind, movie here, and falls back to the general
  // type search for kind any.
  const std::string title_movie = search_url("The%20Matrix", "movie");
  const std::string title_any = search_url("The%20Matrix", "search");
  // The free query is sent with type search whatever the kind, as the movie and series cases below
  // show.
  const std::string free_q = search_url("matrix%201999%20%26%20more", "search");
  const std::string by_imdb = "ProwlarrV1_Search_By_IMDbID";
  const std::string by_title = "ProwlarrV1_Search_By_Title";
  const std::string by_query = "ProwlarrV1_Search_By_Query";
  const size_t none = std::string::npos;
  const step_case cases[] = {
      {"imdb finds",
       VUND_KIND_MOVIE,
       "tt0133093",
       "The Matrix",
       "matrix 1999 & more",
       {kImdbMovie},
       0,
       VUND_OK,
       1,
       {by_imdb}},
      {"series type",
       VUND_KIND_SERIES,
       "tt0133093",
       nullptr,
       nullptr,
       {kImdbSeries},
       0,
       VUND_OK,
       1,
       {by_imdb}},
      {"title finds",
       VUND_KIND_MOVIE,
       "tt0133093",
       "The Matrix",
       "matrix 1999 & more",
       {kImdbMovie, title_movie},
       1,
       VUND_OK,
       2,
       {by_imdb, by_title}},
      {"query finds",
       VUND_KIND_MOVIE,
       "tt0133093",
       "The Matrix",
       "matrix 1999 & more",
       {kImdbMovie, title_movie, free_q},
       2,
       VUND_OK,
       3,
       {by_imdb, by_title, by_query}},
      {"nothing anywhere",
       VUND_KIND_MOVIE,
       "tt0133093",
       "The Matrix",
       "matrix 1999 & more",
       {kImdbMovie, title_movie, free_q},
       none,
       VUND_ERR_EMPTY,
       0,
       {by_imdb, by_title, by_query}},
      {"kind any skips the id",
       VUND_KIND_ANY,
       "tt0133093",
       "The Matrix",
       nullptr,
       {title_any},
       0,
       VUND_OK,
       2,
       {by_title}},
      {"title alone",
       VUND_KIND_ANY,
       nullptr,
       "The Matrix",
       nullptr,
       {title_any},
       0,
       VUND_OK,
       2,
       {by_title}},
      {"query alone",
       VUND_KIND_SERIES,
       nullptr,
       nullptr,
       "matrix 1999 & more",
       {free_q},
       0,
       VUND_OK,
       3,
       {by_query}},
      {"unusable id, title",
       VUND_KIND_MOVIE,
       "nm0000206",
       "The Matrix",
       nullptr,
       {title_movie},
       0,
       VUND_OK,
       2,
       {by_title}},
      {"empty texts count as absent",
       VUND_KIND_MOVIE,
       "",
       "",
       "matrix 1999 & more",
       {free_q},
       none,
       VUND_ERR_EMPTY,
       0,
       {by_query}},
  };
  for (const step_case &k : cases) {
    SCOPED_TRACE(k.name);
    start();
    // Answers exist for just the expected URLs. Those before rows_at answer an empty array, which
    // is what moves the search on to its next step.
    for (size_t i = 0; i < k.urls.size(); i++)
      set(k.urls[i], 200, i == k.rows_at ? kOneRow : "[]");
    ASSERT_EQ(vund_parse_jackett(fixture("ops/jackett_results.json").c_str()),
              VUND_OK);  // rows and stage of before: gone at the start
    EXPECT_EQ(vund_prowlarr_search(k.kind, k.imdb, k.title, k.query), k.rc);
    EXPECT_EQ(vund_last_rc(), k.rc);
    // The total together with one call for each expected URL proves that no other request was
    // made.
    EXPECT_EQ(vund_fake_calls(nullptr), static_cast<int>(k.urls.size()));
    for (const std::string &u : k.urls) EXPECT_EQ(calls(u), 1) << u;
    EXPECT_EQ(vund_search_stage(), k.stage);
    // The Jackett getter reports the same stage, so both names have to agree after a Prowlarr
    // search.
    EXPECT_EQ(vund_jackett_stage(), k.stage);
    EXPECT_EQ(log_keys(), k.keys);
    EXPECT_EQ(vund_result_count(), k.rows_at == none ? 0 : 1);
    // Searching lists no indexers; those come from the connection test.
    EXPECT_EQ(vund_indexer_count(), 0);
    if (k.rc == VUND_OK) {
      EXPECT_STREQ(vund_last_error(), "");
    } else {
      // Finding nothing is reported as an error text of its own, even though every request was
      // answered with 200.
      EXPECT_STREQ(vund_last_error(), "Prowlarr: no results");
    }
  }
}

TEST(OpsProwlarr, ImdbIdIsSentInTheFormIndexersExpect) {
  // The number is taken without tt and leading zeros, then padded to at least seven digits.
  // tt000000133093 becomes 133093 and then tt0133093, tt1 becomes tt0000001, and the eight digits
  // of tt12345678 stay whole. Surrounding spaces and an upper-case TT are accepted.
  struct id_case {
    const char *given;
    const char *id;  // as written in the token
  };
  const id_case cases[] = {
      {"tt0133093", "tt0133093"},   {"133093", "tt0133093"},
      {"TT133093", "tt0133093"},    {"  tt000000133093 ", "tt0133093"},
      {"tt1", "tt0000001"},         {"tt1234567", "tt1234567"},
      {"tt12345678", "tt12345678"},
  };
  for (const id_case &k : cases) {
    SCOPED_TRACE(k.given);
    start();
    // Only the braces and the colon need encoding here, since an id in its final form is plain
    // letters and digits.
    const std::string u =
        search_url(std::string("%7Bimdbid%3A") + k.id + "%7D", "movie");
    set(u, 200, kOneRow);
    EXPECT_EQ(vund_prowlarr_search(VUND_KIND_MOVIE, k.given, nullptr, nullptr),
              VUND_OK);
    EXPECT_EQ(calls(u), 1);
    EXPECT_EQ(vund_fake_calls(nullptr), 1);
    // The log shows the token decoded and with the normalised id, not the text the caller gave.
    EXPECT_EQ(log_entries(), (entries{{"ProwlarrV1_Search_By_IMDbID",
                                       std::string("Searching by IMDb id:") +
                                           "{imdbid:" + k.id + "}..."}}));
  }
}

TEST(OpsProwlarr, RefusedSearchesSendNothing) {
  // The message depends on the kind. Kind any ignores the id, so its text speaks only of title and
  // query, while movie and series also mention the id. An id of all zeros is as unusable as one
  // with the nm prefix.
  struct refuse_case {
    int kind;
    const char *imdb, *title, *query;
    const char *msg;
  };
  const refuse_case cases[] = {
      {-1, "tt0133093", "t", "q", "Prowlarr search: unknown kind -1"},
      {3, "tt0133093", "t", "q", "Prowlarr search: unknown kind 3"},
      {VUND_KIND_ANY, "tt0133093", nullptr, nullptr,
       "Prowlarr search: no title and no query"},
      {VUND_KIND_ANY, nullptr, "", "",
       "Prowlarr search: no title and no query"},
      {VUND_KIND_MOVIE, "nm0000206", nullptr, nullptr,
       "Prowlarr search: no usable IMDb id, no title and no query"},
      {VUND_KIND_SERIES, "tt0000000", nullptr, "",
       "Prowlarr search: no usable IMDb id, no title and no query"},
      {VUND_KIND_MOVIE, nullptr, nullptr, nullptr,
       "Prowlarr search: no usable IMDb id, no title and no query"},
  };
  for (const refuse_case &k : cases) {
    SCOPED_TRACE(k.msg);
    start();
    seed_log();
    ASSERT_EQ(vund_parse_jackett(fixture("ops/jackett_results.json").c_str()),
              VUND_OK);
    // Taken after the set-up, so the comparison below sees only requests made by the search
    // itself.
    int before = vund_fake_calls(nullptr);
    EXPECT_EQ(vund_prowlarr_search(k.kind, k.imdb, k.title, k.query),
              VUND_ERR_INVALID_ARG);
    EXPECT_STREQ(vund_last_error(), k.msg);
    EXPECT_EQ(vund_fake_calls(nullptr), before);
    // as for every search, the old set and log are gone
    EXPECT_EQ(vund_result_count(), 0);
    EXPECT_EQ(vund_search_stage(), 0);
    EXPECT_EQ(vund_test_log_count(), 0);
  }
  // The fake is reset as well, because the count of 0 below is checked as an absolute number.
  vund_reset();
  vund_fake_reset();
  vund_use_fake();
  // A usable query is passed, which leaves the missing configuration as the sole ground for
  // refusal.
  EXPECT_EQ(vund_prowlarr_search(VUND_KIND_ANY, nullptr, nullptr, "q"),
            VUND_ERR_NOT_CONFIGURED);
  EXPECT_STREQ(vund_last_error(), "Prowlarr is not configured");
  EXPECT_EQ(vund_fake_calls(nullptr), 0);
  EXPECT_EQ(vund_test_log_count(), 0);
}

// A title can also fit other films, so rows of the title step are compared with the wanted id by
// number: tt0133093 equals 133093. Rows whose id is 0 or absent are kept, because nothing
// contradicts them.
TEST(OpsProwlarr, TitleRowsAreFilteredOnTheNumericImdbId) {
  start();
  set(kImdbMovie, 200, "[]");
  set(search_url("The%20Matrix", "movie"), 200,
      R"([{"guid":"a","title":"same","imdbId":133093,"indexerId":1},
          {"guid":"b","title":"other","imdbId":99999,"indexerId":1},
          {"guid":"c","title":"unknown","imdbId":0,"indexerId":1},
          {"guid":"d","title":"absent","indexerId":1},
          {"guid":"e","title":"as text","imdbId":"tt0133093","indexerId":1},
          {"guid":"f","title":"other text","imdbId":"tt0234215","indexerId":1}])");
  EXPECT_EQ(
      vund_prowlarr_search(VUND_KIND_MOVIE, "tt0133093", "The Matrix", nullptr),
      VUND_OK);
  // Dropped are 99999 and tt0234215, one given as a number and one as text, which makes the 2 in
  // the warning below.
  EXPECT_EQ(titles(),
            (std::vector<std::string>{"same", "unknown", "absent", "as text"}));
  EXPECT_EQ(vund_search_stage(), 2);
  EXPECT_EQ(warnings(), std::vector<std::string>{
                            "stage2: dropped 2 rows with a different Imdb"});
  // Row ids are plain digits without tt or padding. Row 1 is "unknown", moved up from position 2
  // because "other" was dropped.
  EXPECT_STREQ(vund_result_imdb(0), "133093");
  EXPECT_STREQ(vund_result_imdb(1), "");

  // every title row of another film, no query: nothing found
  start();
  set(kImdbMovie, 200, "[]");
  set(search_url("The%20Matrix", "movie"), 200,
      R"([{"guid":"b","title":"other","imdbId":99999,"indexerId":1}])");
  // The only title row is filtered out, so the step counts as having found nothing. With no query
  // left to try, the search ends empty with stage 0.
  EXPECT_EQ(
      vund_prowlarr_search(VUND_KIND_MOVIE, "tt0133093", "The Matrix", nullptr),
      VUND_ERR_EMPTY);
  EXPECT_EQ(vund_result_count(), 0);
  EXPECT_EQ(vund_search_stage(), 0);
}

// ---- Search: rows -----------------------------------------------------------

TEST(OpsProwlarr, RowsCarryProwlarrsMembers) {
  start();
  set(kImdbMovie, 200, fixture("ops/prowlarr_search.json"));
  ASSERT_EQ(
      vund_prowlarr_search(VUND_KIND_MOVIE, "tt0133093", nullptr, nullptr),
      VUND_OK);
  ASSERT_EQ(vund_result_count(), 2);
  EXPECT_STREQ(vund_result_title(0), "The.Matrix.1999.1080p.BluRay.x264-GRP");
  EXPECT_STREQ(vund_result_tracker(0), "Tracker One");
  // The indexer id is kept as text in the tracker id. Row 1 has "7" here, the number a grab of
  // that row sends as indexerId.
  EXPECT_STREQ(vund_result_tracker_id(0), "1");
  EXPECT_STREQ(vund_result_guid(0), "https://tracker-one.example/torrent/4711");
  // Prowlarr's own proxy links, kept whole with its key: the host needs them
  // to download.
  EXPECT_STREQ(vund_result_link(0),
               "http://10.0.0.4:9696/1/download?apikey=pr0wl-key&link=U2FsdGVk"
               "&file=The.Matrix.1999.1080p.BluRay.x264-GRP");
  EXPECT_STREQ(vund_result_magnet(0),
               "http://10.0.0.4:9696/1/download?apikey=pr0wl-key&link=bWFnbmV0"
               "&file=The.Matrix.1999.1080p.BluRay.x264-GRP");
  EXPECT_STREQ(vund_result_details(0),
               "https://tracker-one.example/torrent/4711");
  EXPECT_STREQ(vund_result_info_hash(0),
               "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b");
  EXPECT_STREQ(vund_result_imdb(0), "133093");
  EXPECT_STREQ(vund_result_tmdb(0), "603");
  EXPECT_STREQ(vund_result_tvdb(0), "");
  unsigned long long size = 0;
  EXPECT_EQ(vund_result_size(0, &size), VUND_OK);
  // 2147483648 is 2^31, one more than a signed 32-bit integer holds, so the size must travel as a
  // 64-bit value.
  EXPECT_EQ(size, 2147483648ULL);
  EXPECT_EQ(vund_result_seeders(0), 812);
  EXPECT_EQ(vund_result_peers(0), 33);
  EXPECT_EQ(vund_result_files(0), 3);
  EXPECT_EQ(vund_result_publish_date(0), 1724146200000LL);
  ASSERT_EQ(vund_result_category_count(0), 2);
  EXPECT_EQ(vund_result_category(0, 0), 2040);
  EXPECT_EQ(vund_result_category(0, 1), 100001);
  // Two categories are listed but there is one description, here the first name found among them.
  EXPECT_STREQ(vund_result_category_desc(0), "Movies/HD");
  EXPECT_EQ(vund_result_download_volume_factor(0), 0);
  // The row names no season or episode. Both read -1, as 0 could be a real number.
  EXPECT_EQ(vund_result_season(0), -1);
  EXPECT_EQ(vund_result_episode(0), -1);
  EXPECT_EQ(vund_result_full_season(0), 0);
  // Members without a getter of their own can be read by name. They come back as text, so the
  // grabs number is "57".
  EXPECT_STREQ(vund_result_field(0, "protocol"), "torrent");
  EXPECT_STREQ(vund_result_field(0, "grabs"), "57");

  EXPECT_STREQ(vund_result_tracker(1), "Usenet Hub Ünïcode");
  EXPECT_STREQ(vund_result_tracker_id(1), "7");
  EXPECT_STREQ(vund_result_imdb(1), "");  // 0: unknown
  EXPECT_STREQ(vund_result_tmdb(1), "");
  EXPECT_STREQ(vund_result_category_desc(1), "Movies/UHD");
  EXPECT_EQ(vund_result_download_volume_factor(1), 1000);
  EXPECT_EQ(vund_result_publish_date(1), 1698952500000LL);
  // The std::string on the right makes this a comparison of text and not of pointers.
  EXPECT_EQ(vund_result_magnet(1), std::string());

  // yyjson values live inside their document, so doc has to stay in scope for as long as row0 is
  // used.
  json doc(vund_result_json());
  yyjson_val *row0 =
      yyjson_arr_get_first(yyjson_obj_get(doc.root(), "results"));
  EXPECT_STREQ(yyjson_get_str(yyjson_obj_get(row0, "category_desc")),
               "Movies/HD");
  EXPECT_EQ(yyjson_get_sint(yyjson_obj_get(row0, "download_volume_factor")), 0);
  EXPECT_EQ(yyjson_get_sint(yyjson_obj_get(doc.root(), "stage")), 1);
}

TEST(OpsProwlarr, CategoriesAndFlags) {
  // The members text is JSON spliced into an otherwise fixed row, so each case varies nothing but
  // its categories or flags.
  struct row_case {
    const char *members;
    // Takes the integer ids in their order. An id given as text is left out, though its entry may
    // still supply the description.
    std::vector<int> cats;
    // The first name that is a string, from whichever category has one: with 5030 unnamed, the
    // description is the TV of 5000.
    const char *desc;
    // The factor is in thousandths: 0 for freeleech, 500 for halfleech, 1000 for flags that name
    // neither. Freeleech wins in either order. With no flags member, or a null one, it is -1 for
    // unknown. A flag must fit as a whole apart from case and a G_ prefix, so freeleech75 counts
    // as neither.
    int dvf;
  };
  const row_case cases[] = {
      {R"("categories":[{"id":5030,"name":"TV/SD"},{"id":5000,"name":"TV"}])",
       {5030, 5000},
       "TV/SD",
       -1},
      {R"("categories":[{"id":5030},{"id":5000,"name":"TV"}])",
       {5030, 5000},
       "TV",
       -1},
      {R"("categories":[{"id":"5030","name":7},{"name":"Other"}])",
       {},
       "Other",
       -1},
      {R"("categories":[])", {}, "", -1},
      {R"("categories":{"id":2000,"name":"Movies"})", {}, "", -1},
      {R"("indexerFlags":["freeleech"])", {}, "", 0},
      {R"("indexerFlags":["FreeLeech"])", {}, "", 0},
      {R"("indexerFlags":["G_Freeleech"])", {}, "", 0},
      {R"("indexerFlags":["halfleech"])", {}, "", 500},
      {R"("indexerFlags":["G_HALFLEECH","internal"])", {}, "", 500},
      {R"("indexerFlags":["halfleech","freeleech"])", {}, "", 0},
      {R"("indexerFlags":["freeleech","halfleech"])", {}, "", 0},
      {R"("indexerFlags":["freeleech75","scene","doubleupload"])",
       {},
       "",
       1000},
      {R"("indexerFlags":[])", {}, "", 1000},
      {R"("indexerFlags":[1,null,{"name":"freeleech"}])", {}, "", 1000},
      {R"("indexerFlags":null)", {}, "", -1},  // as missing
      {R"("indexerFlags":"freeleech")", {}, "", 1000},
      // names as every member is found: exact first, then in any case
      {R"("Categories":[{"id":1,"name":"folded"}],)"
       R"("categories":[{"id":2,"name":"exact"}])",
       {2},
       "exact",
       -1},
      {R"("CATEGORIES":[{"id":3,"name":"upper"}],"INDEXERFLAGS":["halfleech"])",
       {3},
       "upper",
       500},
  };
  for (const row_case &k : cases) {
    SCOPED_TRACE(k.members);
    start();
    // Kind any with just a query sends a single request and brings no IMDb id, so the row reaches
    // the checks without the title step's filter.
    const std::string u = search_url("x", "search");
    set(u, 200,
        std::string(R"([{"guid":"g","title":"t","indexerId":1,)") + k.members +
            "}]");
    ASSERT_EQ(vund_prowlarr_search(VUND_KIND_ANY, nullptr, nullptr, "x"),
              VUND_OK);
    std::vector<int> cats;
    for (int i = 0; i < vund_result_category_count(0); i++)
      cats.push_back(vund_result_category(0, i));
    EXPECT_EQ(cats, k.cats);
    EXPECT_STREQ(vund_result_category_desc(0), k.desc);
    EXPECT_EQ(vund_result_download_volume_factor(0), k.dvf);
  }
}

TEST(OpsProwlarr, IdsOutsideTheirRangeAreAbsent) {
  // Ids count from 1 to 2147483647, and anything else reads as an empty text. 2147483648 is one
  // too many, and 603.0 is no integer even though its value is whole. The TMDb id may also be
  // text, as "603" shows. For files 0 is a real count, so -1 marks an absent or negative one.
  const struct {
    const char *members;
    const char *tracker_id, *tmdb, *tvdb;
    int files;
  } cases[] = {
      {R"("indexerId":12,"tmdbId":603,"tvdbId":2147483647,"files":3)", "12",
       "603", "2147483647", 3},
      {R"("indexerId":-2147483648,"tmdbId":-1,"tvdbId":2147483648)", "", "", "",
       -1},
      {R"("indexerId":0,"tmdbId":0,"tvdbId":18446744073709551615,"files":-3)",
       "", "", "", -1},
      {R"("indexerId":12.5,"tmdbId":603.0,"tvdbId":-0.0,"files":0)", "", "", "",
       0},
      {R"("indexerId":null,"tmdbId":"603","files":"41")", "", "603", "", 41},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.members);
    start();
    const std::string u = search_url("x", "search");
    set(u, 200, std::string(R"([{"guid":"g","title":"t",)") + k.members + "}]");
    ASSERT_EQ(vund_prowlarr_search(VUND_KIND_ANY, nullptr, nullptr, "x"),
              VUND_OK);
    EXPECT_STREQ(vund_result_tracker_id(0), k.tracker_id);
    EXPECT_STREQ(vund_result_tmdb(0), k.tmdb);
    EXPECT_STREQ(vund_result_tvdb(0), k.tvdb);
    EXPECT_EQ(vund_result_files(0), k.files);
  }
}

// ---- Search: answers --------------------------------------------------------

TEST(OpsProwlarr, SearchAnswersAreClassified) {
  // A 400 counts as an indexer failure when it is an object with a message that is not empty, and
  // that message is passed on. An array or an empty message gives a plain HTTP error, and the
  // message of a 500 is not shown. The last two texts lack the search prefix because there the
  // HTTP exchange went well and the release list itself could not be read.
  const answer_case cases[] = {
      {400,
       R"({"message":"All selected indexers are unavailable","description":"x"})",
       VUND_ERR_INDEXERS,
       "Prowlarr search: All selected indexers are unavailable"},
      {400, R"([{"propertyName":"Query","errorMessage":"bad"}])", VUND_ERR_HTTP,
       "Prowlarr search: HTTP 400"},
      {400, R"({"message":""})", VUND_ERR_HTTP, "Prowlarr search: HTTP 400"},
      {400, "", VUND_ERR_HTTP, "Prowlarr search: HTTP 400"},
      {429, R"({"message":"Too many requests"})", VUND_ERR_RATE_LIMITED,
       "Prowlarr search: HTTP 429, the indexers limit the rate; search again "
       "later"},
      {401, "", VUND_ERR_AUTH, "Prowlarr search: HTTP 401 (API key rejected)"},
      {403, "", VUND_ERR_AUTH, "Prowlarr search: HTTP 403 (API key rejected)"},
      {500, R"({"message":"boom"})", VUND_ERR_HTTP,
       "Prowlarr search: HTTP 500"},
      {200, "<html>", VUND_ERR_JSON, "release list is not JSON"},
      {200, R"({"records":[]})", VUND_ERR_JSON,
       "release list is object, not an array"},
  };
  for (const answer_case &k : cases) {
    SCOPED_TRACE(k.msg);
    start();
    // the failing step ends the search: the title step is never sent
    set(kImdbMovie, k.status, k.body);
    set(search_url("t", "movie"), 200, kOneRow);
    EXPECT_EQ(vund_prowlarr_search(VUND_KIND_MOVIE, "tt0133093", "t", nullptr),
              k.rc);
    EXPECT_EQ(vund_last_rc(), k.rc);
    EXPECT_STREQ(vund_last_error(), k.msg);
    // The status is kept beside the return code, so it can be read even for a 200 whose body was
    // refused.
    EXPECT_EQ(vund_last_http_code(), k.status);
    EXPECT_EQ(vund_fake_calls(nullptr), 1);
    EXPECT_EQ(vund_result_count(), 0);
    EXPECT_EQ(vund_search_stage(), 0);
  }
  // a later step that fails keeps the set of the step before
  start();
  set(kImdbMovie, 200, "[]");
  set(search_url("t", "movie"), 503, "");
  // The query q is given but stays unsent: an error in the title step ends the search, whereas an
  // empty answer would have led on to it.
  EXPECT_EQ(vund_prowlarr_search(VUND_KIND_MOVIE, "tt0133093", "t", "q"),
            VUND_ERR_HTTP);
  EXPECT_STREQ(vund_last_error(), "Prowlarr search: HTTP 503");
  // One request for the id and one for the title.
  EXPECT_EQ(vund_fake_calls(nullptr), 2);
}

TEST(OpsProwlarr, TextsTheLibraryGaveOutCanBeSearchedFor) {
  start();
  set(search_url("x", "search"), 200,
      R"([{"guid":"g","title":"The Matrix","indexerId":1}])");
  ASSERT_EQ(vund_prowlarr_search(VUND_KIND_ANY, nullptr, nullptr, "x"),
            VUND_OK);
  set(search_url("The%20Matrix", "search"), 200, kOneRow);
  set(search_url("Searching%20by%20query%3Ax...", "search"), 200, kOneRow);
  // a row's title, then a log text: both are released by the search itself
  EXPECT_EQ(vund_prowlarr_search(VUND_KIND_ANY, vund_result_imdb(0),
                                 vund_result_title(0), nullptr),
            VUND_OK);
  // The title Found is served under the URL for The Matrix, so the old row's title was read in
  // full before its row was released.
  EXPECT_STREQ(vund_result_title(0), "Found");
  // Searching for x again makes entry 0 of the log read "Searching by query:x...", the text that
  // is passed in next.
  ASSERT_EQ(vund_prowlarr_search(VUND_KIND_ANY, nullptr, nullptr, "x"),
            VUND_OK);
  // The log is emptied at the start of each search, so the query has to be taken over before that.
  // The answer for it was registered above under its encoded form.
  EXPECT_EQ(vund_prowlarr_search(VUND_KIND_ANY, nullptr, nullptr,
                                 vund_test_log_text(0)),
            VUND_OK);
  EXPECT_EQ(vund_search_stage(), 3);
}

// ---- Grab -------------------------------------------------------------------

// A Prowlarr search of the sample answer; writes armed.
void searched(int grab_status = 200, const char *grab_body = "{}") {
  start();
  set(kImdbMovie, 200, fixture("ops/prowlarr_search.json"));
  // A failing ASSERT leaves this helper only, not the test that called it. The checks in the
  // caller would still run.
  ASSERT_EQ(
      vund_prowlarr_search(VUND_KIND_MOVIE, "tt0133093", nullptr, nullptr),
      VUND_OK);
  set(kGrab, grab_status, grab_body);
  // Without arming, a grab is refused with VUND_ERR_NOT_ARMED before anything is posted.
  vund_arm_library_writes(1);
}

TEST(OpsProwlarr, GrabPostsGuidAndIndexerId) {
  // The grab is answered with a full release list, which must not be read as new results. The
  // temporary string lives until searched returns, so the pointer must not be kept beyond that.
  searched(200, fixture("ops/prowlarr_search.json").c_str());
  // Row 1 goes first and row 0 later, so sending the first row regardless of the index would be
  // noticed.
  EXPECT_EQ(vund_prowlarr_grab(1), VUND_OK);
  EXPECT_STREQ(vund_last_error(), "");
  EXPECT_EQ(vund_fake_post_count(), 1);
  EXPECT_EQ(vund_fake_last_post_url(), kGrab);  // no query after the key
  json body(vund_fake_last_post_body());
  // The body holds these two members and nothing else of the row.
  EXPECT_EQ(keys(body.root()), (std::vector<std::string>{"guid", "indexerId"}));
  EXPECT_STREQ(yyjson_get_str(yyjson_obj_get(body.root(), "guid")),
               "usenethub-88213");
  EXPECT_EQ(yyjson_get_sint(yyjson_obj_get(body.root(), "indexerId")), 7);
  // The entry of the search before is gone, so a grab that goes ahead starts a new log.
  EXPECT_EQ(log_entries(), (entries{{"ProwlarrV1_Release_Grab",
                                     "Grabbing release The Matrix 1999 2160p "
                                     "UHD BluRay"}}));
  EXPECT_EQ(vund_result_count(), 2);  // the set stays for another grab
  EXPECT_EQ(vund_prowlarr_grab(0), VUND_OK);
  json again(vund_fake_last_post_body());
  EXPECT_STREQ(yyjson_get_str(yyjson_obj_get(again.root(), "guid")),
               "https://tracker-one.example/torrent/4711");
  EXPECT_EQ(yyjson_get_sint(yyjson_obj_get(again.root(), "indexerId")), 1);
}

TEST(OpsProwlarr, GrabAnswers) {
  // Only the 404 has an explanation of its own, because the user can act on it by searching again.
  // The message inside the 409 body is not passed on.
  const answer_case cases[] = {
      {200, "{}", VUND_OK, ""},
      {404, R"({"message":"Couldn't find requested release in cache"})",
       VUND_ERR_NOT_FOUND,
       "Prowlarr grab: HTTP 404, Prowlarr no longer holds that release (its "
       "search results expire); search again"},
      {409, R"({"message":"Indexer failed"})", VUND_ERR_HTTP,
       "Prowlarr grab: HTTP 409"},
      {401, "", VUND_ERR_AUTH, "Prowlarr grab: HTTP 401 (API key rejected)"},
      {500, "", VUND_ERR_HTTP, "Prowlarr grab: HTTP 500"},
  };
  for (const answer_case &k : cases) {
    SCOPED_TRACE(k.status);
    searched(k.status, k.body);
    EXPECT_EQ(vund_prowlarr_grab(0), k.rc);
    EXPECT_STREQ(vund_last_error(), k.msg);
    // A single post even when the answer is an error: a failed grab is not repeated by itself.
    EXPECT_EQ(vund_fake_post_count(), 1);
    EXPECT_EQ(vund_result_count(), 2);
  }
}

TEST(OpsProwlarr, GrabRefusalsSendNothing) {
  const std::string not_prowlarr =
      "Prowlarr grab: the current results are not from a Prowlarr search";
  // The grab runs while the arguments are evaluated, so the last error read in here already
  // belongs to it. The post count covers everything since the last start, so it also shows that
  // the refusals before sent nothing.
  auto refused = [](int rc, const std::string &msg) {
    EXPECT_EQ(rc, VUND_ERR_INVALID_ARG);
    EXPECT_EQ(vund_last_error(), msg);
    EXPECT_EQ(vund_fake_post_count(), 0);
  };

  searched();
  vund_arm_library_writes(0);
  EXPECT_EQ(vund_prowlarr_grab(0), VUND_ERR_NOT_ARMED);
  EXPECT_EQ(vund_fake_post_count(), 0);
  // The log still holds the search's entry. An unarmed grab is turned away before the log is
  // restarted.
  EXPECT_EQ(log_keys(),
            (std::vector<std::string>{"ProwlarrV1_Search_By_IMDbID"}));
  vund_arm_library_writes(1);
  // Two rows make 0 and 1 valid, so 2 is the first index past the end.
  refused(vund_prowlarr_grab(2), "Prowlarr grab: no row 2 (2 rows)");
  refused(vund_prowlarr_grab(-1), "Prowlarr grab: no row -1 (2 rows)");
  // Sonarr and Radarr cannot take Prowlarr's rows
  refused(vund_sonarr_grab(0),
          "Sonarr grab: the current results are not from a Sonarr release "
          "search");
  refused(vund_radarr_grab(0),
          "Radarr grab: the current results are not from a Radarr release "
          "search");

  // nor Prowlarr theirs, a Jackett search's, a test's or an offline parse's
  start();
  // Writes are armed again after the fresh start, so that the refusals below come from the origin
  // of the rows and not from the arming check.
  vund_arm_library_writes(1);
  set(url(2, "/api/v3/release", "movieId=31"), 200,
      fixture("ops/releases.json"));
  ASSERT_EQ(vund_radarr_releases(31), VUND_OK);
  refused(vund_prowlarr_grab(0), not_prowlarr);
  // This parses the very answer that can be grabbed after a live search. What decides is where the
  // rows came from, not what they contain.
  ASSERT_EQ(
      vund_parse_arr_releases(fixture("ops/prowlarr_search.json").c_str()),
      VUND_OK);
  refused(vund_prowlarr_grab(0), not_prowlarr);
  set(kIndexers, 200, fixture("ops/prowlarr_indexers.json"));
  set(kStatus, 200, "[]");
  ASSERT_EQ(vund_prowlarr_test(), VUND_OK);
  // The test left no rows, yet the message is about the origin: that check comes before the one on
  // the row number.
  refused(vund_prowlarr_grab(0), not_prowlarr);

  // a search of Prowlarr as it was configured before
  searched();
  // A guid and an indexer id mean something only to the Prowlarr that listed them. The rows are
  // still there, but after a new configuration they would be sent to another host.
  ASSERT_EQ(vund_prowlarr_configure("10.0.0.9", 0, 0, kKey), VUND_OK);
  refused(vund_prowlarr_grab(0),
          "Prowlarr grab: Prowlarr was configured again since these "
          "results; search again");

  // rows without what Prowlarr needs
  struct row_case {
    const char *row;
    const char *msg;
  };
  // The search accepts all three rows, so the check has to happen at the grab. An indexer id of 0
  // is treated like an absent one.
  const row_case rows[] = {
      {R"({"title":"a","indexerId":4})", "Prowlarr grab: row 0 has no guid"},
      {R"({"guid":"g"})", "Prowlarr grab: row 0 has no indexer id"},
      {R"({"guid":"g","indexerId":0})",
       "Prowlarr grab: row 0 has no indexer id"},
  };
  for (const row_case &k : rows) {
    SCOPED_TRACE(k.row);
    start();
    set(search_url("q", "search"), 200, std::string("[") + k.row + "]");
    ASSERT_EQ(vund_prowlarr_search(VUND_KIND_ANY, nullptr, nullptr, "q"),
              VUND_OK);
    set(kGrab, 200, "{}");
    vund_arm_library_writes(1);
    refused(vund_prowlarr_grab(0), k.msg);
  }
}

// ---- Provider handler -------------------------------------------------------

// A host transport answering the two test requests of 10.0.0.4.
struct prowlarr_host {
  // Counts requests through this transport, which lets the test see that validation asked for the
  // listing and the status and nothing more.
  int calls = 0;
  // Static, so that it fits the plain function pointer in kestrune_io. The object comes back
  // through ctx.
  static int get(void *ctx, const char *u, char **ob, long *code, char **) {
    auto *h = static_cast<prowlarr_host *>(ctx);
    h->calls++;
    // The text is local to this call, so the caller is handed a heap copy made by strdup.
    std::string body = "[]";
    *code = 200;
    // The question mark is part of the search text because /api/v1/indexer is also the beginning
    // of /api/v1/indexerstatus. Without it the status request would be answered with the listing.
    if (strstr(u, "/api/v1/indexer?"))
      body = R"([{"id":1,"name":"One","enable":true}])";
    else if (!strstr(u, "/api/v1/indexerstatus?"))
      *code = 404;
    // Checked last so that a bad key overrides the status chosen above, whatever the path.
    if (strstr(u, "apikey=bad")) *code = 401;
    *ob = strdup(body.c_str());
    // 0 reports that the exchange took place. HTTP errors travel in the code and not in this
    // value.
    return 0;
  }
};

TEST(OpsProwlarr, HandlerValidatesWithTheConnectionTest) {
  const qenta_handler *h = vund_qenta_handler("PROWLARR");
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(h->runtime_type, "PROWLARR");
  EXPECT_EQ(h->caps, VUND_QENTA_CAPS);
  // A null list pointer means that this handler offers no listing, so callers must test it before
  // use.
  EXPECT_EQ(h->list, nullptr);
  // The type name is compared with case: PROWLARR is found and Prowlarr is not.
  EXPECT_EQ(vund_qenta_handler("Prowlarr"), nullptr);

  vund_reset();
  prowlarr_host host;
  // Only the context and the get function are filled in, which is enough because validation sends
  // no posts.
  kestrune_io io{&host, prowlarr_host::get, nullptr, nullptr};
  char out[512];
  // No port is given, so the URL in the answer shows the default. The ID member is accepted and
  // not repeated in the output.
  EXPECT_EQ(h->validate(&io, R"({"Host":"10.0.0.4","APIKey":"k","ID":"x"})",
                        out, sizeof out),
            QENTA_OK);
  EXPECT_STREQ(out,
               R"({"RuntimeType":"PROWLARR","URL":"http://10.0.0.4:9696"})");
  EXPECT_EQ(host.calls, 2);
  // 96x is no number, so the default port is used. The answer then carries a Port member with
  // 9696, which it lacks when no port was given.
  EXPECT_EQ(h->validate(&io,
                        R"({"Host":"10.0.0.4","APIKey":"k","ID":"x",)"
                        R"("Port":"96x"})",
                        out, sizeof out),
            QENTA_OK);
  EXPECT_STREQ(out, R"({"RuntimeType":"PROWLARR","URL":"http://10.0.0.4:9696",)"
                    R"("Port":"9696"})");
  // The 401 on the listing becomes the handler's own auth code, and the library's error text is
  // returned as JSON in the same buffer as a success.
  EXPECT_EQ(h->validate(&io, R"({"Host":"10.0.0.4","APIKey":"bad"})", out,
                        sizeof out),
            QENTA_E_AUTH);
  EXPECT_STREQ(
      out,
      R"j({"error":"Prowlarr indexer list: HTTP 401 (API key rejected)"})j");
  // the process-wide context saw none of it
  EXPECT_STREQ(vund_base_url(P), "");
  // Validation writes its steps elsewhere, so a log that a running search has built up is not
  // disturbed.
  EXPECT_EQ(vund_test_log_count(), 0);
}

}  // namespace
