// Search now: the services' search commands (POST /api/v3/command), and the
// state of a command (GET /api/v3/command/<id>).
#include <limits.h>

#include "api_ops_util.h"

using namespace ops;

namespace {

// The same string registers the scripted answer with set() and is compared with the URL the fake
// recorded, so a search posted to any other address fails the test.
std::string command_url(int svc) { return url(svc, "/api/v3/command"); }
std::string status_url(int svc, int id) {
  return url(svc, "/api/v3/command/" + std::to_string(id));
}

// Service 1 is Sonarr and every other number falls through to Radarr, so callers pass 1 or 2. The
// vector supplies pointer and count together, which keeps them consistent; tests of bad pointers
// or counts call the C functions directly.
int search(int svc, const std::vector<int> &ids) {
  return svc == 1 ? vund_sonarr_search_episodes(ids.data(),
                                                static_cast<int>(ids.size()))
                  : vund_radarr_search_movies(ids.data(),
                                              static_cast<int>(ids.size()));
}

// Uses the same numbering as search(): 1 asks Sonarr, anything else asks Radarr.
int status(int svc, int id) {
  return svc == 1 ? vund_sonarr_command_status(id)
                  : vund_radarr_command_status(id);
}

// A successful search returns the command id read from the answer, here 5117 from the fixture,
// rather than VUND_OK. Each case pins the exact JSON body and the one log entry, because episodes
// and movies differ in command name, id member and wording.
TEST(OpsCommands, SearchNowPostsTheServicesCommand) {
  const struct {
    int svc;
    std::vector<int> ids;
    const char *body;
    const char *key;
    // The noun follows the count: one id gives "1 episode", three give "3 episodes". The ids are
    // listed with commas and no spaces, as in the body.
    const char *step;
  } cases[] = {
      {1,
       {42},
       R"({"name":"EpisodeSearch","episodeIds":[42]})",
       "SonarrV3_Command_EpisodeSearch",
       "Searching 1 episode (ids 42)"},
      {1,
       {42, 43, INT_MAX},
       R"({"name":"EpisodeSearch","episodeIds":[42,43,2147483647]})",
       "SonarrV3_Command_EpisodeSearch",
       "Searching 3 episodes (ids 42,43,2147483647)"},
      {2,
       {31},
       R"({"name":"MoviesSearch","movieIds":[31]})",
       "RadarrV3_Command_MoviesSearch",
       "Searching 1 movie (ids 31)"},
      // ids go out as given, repeats included
      {2,
       {7, 7},
       R"({"name":"MoviesSearch","movieIds":[7,7]})",
       "RadarrV3_Command_MoviesSearch",
       "Searching 2 movies (ids 7,7)"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.body);
    // Starting afresh for each case is what lets the expected POST count be 1 every time instead
    // of growing through the loop.
    start();
    set(command_url(k.svc), 201, fixture("ops/command_episode_search.json"));
    // Without this the search would return VUND_ERR_NOT_ARMED and post nothing.
    vund_arm_library_writes(1);
    EXPECT_EQ(search(k.svc, k.ids), 5117);
    EXPECT_EQ(vund_last_rc(), 5117);
    EXPECT_STREQ(vund_last_error(), "");
    EXPECT_EQ(vund_fake_post_count(), 1);
    EXPECT_EQ(vund_fake_last_post_url(), command_url(k.svc));
    EXPECT_STREQ(vund_fake_last_post_body(), k.body);
    EXPECT_EQ(log_entries(), (entries{{k.key, k.step}}));
    EXPECT_STREQ(vund_command_message(), "");  // the answer has none yet
  }
}

// 1000 ids is the largest accepted count; RefusedSearches tests 1001. The ids are 3, 6, 9 up to
// 3000, so a dropped, reordered or repeated id changes the expected text.
TEST(OpsCommands, ThousandIdsAreOneCommand) {
  std::vector<int> ids;
  std::string list;
  for (int i = 1; i <= 1000; i++) {
    ids.push_back(i * 3);
    // The comma goes before every id but the first, so the list grows as "3", "3,6", "3,6,9" with
    // none trailing.
    list += (i > 1 ? "," : "") + std::to_string(i * 3);
  }
  start();
  set(command_url(1), 201, R"({"id":9})");
  vund_arm_library_writes(1);
  EXPECT_EQ(search(1, ids), 9);
  // The right side is a std::string, so EXPECT_EQ compares characters here; between two char
  // pointers it would compare addresses.
  EXPECT_EQ(vund_fake_last_post_body(),
            R"({"name":"EpisodeSearch","episodeIds":[)" + list + "]}");
}

// Arguments are checked before any request. The count must be 1 to 1000 and each id 1 to INT_MAX;
// a null pointer is reported as 0 ids whatever count came with it.
TEST(OpsCommands, RefusedSearchesSendNothing) {
  // In the negative array the first id is valid and the second is not. The whole list has to be
  // checked before sending, and the message names the offending id, -1.
  const int zero[] = {0}, negative[] = {5, -1}, minimum[] = {INT_MIN};
  // Every element is a valid id, so only the count of 1001 can cause the refusal.
  std::vector<int> many(1001, 1);
  const struct {
    const int *ids;
    int n;
    const char *msg;
  } cases[] = {
      {nullptr, 1, "Sonarr EpisodeSearch: 0 ids (1 to 1000)"},
      {zero, 0, "Sonarr EpisodeSearch: 0 ids (1 to 1000)"},
      {zero, -2, "Sonarr EpisodeSearch: -2 ids (1 to 1000)"},
      {many.data(), 1001, "Sonarr EpisodeSearch: 1001 ids (1 to 1000)"},
      {zero, 1, "Sonarr EpisodeSearch: id 0 is not 1 to 2147483647"},
      {negative, 2, "Sonarr EpisodeSearch: id -1 is not 1 to 2147483647"},
      {minimum, 1,
       "Sonarr EpisodeSearch: id -2147483648 is not 1 to 2147483647"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.msg);
    start();
    set(command_url(1), 201, R"({"id":9})");
    vund_arm_library_writes(1);
    EXPECT_EQ(vund_sonarr_search_episodes(k.ids, k.n), VUND_ERR_INVALID_ARG);
    EXPECT_STREQ(vund_last_error(), k.msg);
    // An answer with id 9 is scripted and writes are armed, so nothing but the argument check
    // stands between the call and a request. The HTTP code stays 0 because no service answered.
    EXPECT_EQ(vund_fake_calls(nullptr), 0);
    EXPECT_EQ(vund_last_http_code(), 0);
  }
  start();
  vund_arm_library_writes(1);
  // Radarr applies the same id rule, with its own service and command name in the message.
  EXPECT_EQ(vund_radarr_search_movies(zero, 1), VUND_ERR_INVALID_ARG);
  EXPECT_STREQ(vund_last_error(),
               "Radarr MoviesSearch: id 0 is not 1 to 2147483647");
  EXPECT_EQ(vund_fake_calls(nullptr), 0);
}

// Arming is one switch for both services: it takes no service argument, and while it is off both
// searches are refused before posting.
TEST(OpsCommands, SearchNeedsArming) {
  start();
  // Puts an earlier entry in the log, so that a refused search which cleared or extended it would
  // be noticed.
  seed_log();
  set(command_url(2), 201, R"({"id":9})");
  const int ids[] = {31};
  EXPECT_EQ(vund_radarr_search_movies(ids, 1), VUND_ERR_NOT_ARMED);
  EXPECT_STREQ(vund_last_error(),
               "library writes are not armed (vund_arm_library_writes)");
  EXPECT_EQ(vund_sonarr_search_episodes(ids, 1), VUND_ERR_NOT_ARMED);
  EXPECT_EQ(vund_fake_post_count(), 0);
  // a refused write leaves the test log as it was
  EXPECT_EQ(log_keys(),
            std::vector<std::string>{"RadarrV3_Movie_Search_Release"});
  vund_arm_library_writes(1);
  EXPECT_EQ(vund_radarr_search_movies(ids, 1), 9);
  vund_reset();  // disarms
  vund_use_fake();
  EXPECT_EQ(vund_radarr_search_movies(ids, 1), VUND_ERR_NOT_ARMED);
}

// Covers how the answer to a sent search becomes a return code. Both 200 and 201 are accepted, but
// success also needs an object whose id is a JSON integer from 1 to INT_MAX.
TEST(OpsCommands, SearchAnswers) {
  // The id 4294967297 is 2^32 + 1; cut to 32 bits it would become 1 and pass for a real command,
  // so it must be rejected as out of range. The text "88" is not converted either.
  const answer_case cases[] = {
      {201, R"({"id":1,"status":"queued","message":"Queued"})", 1, ""},
      {200, R"({"id":2147483647})", INT_MAX, ""},
      {201, R"({"id":"88"})", VUND_ERR_JSON,
       "Sonarr EpisodeSearch: the answer carries no command id; the command "
       "may still run"},
      // no usable id: the command may well run all the same
      {201, R"({"name":"EpisodeSearch","status":"queued"})", VUND_ERR_JSON,
       "Sonarr EpisodeSearch: the answer carries no command id; the command "
       "may still run"},
      {201, R"({"id":0})", VUND_ERR_JSON,
       "Sonarr EpisodeSearch: the answer carries no command id; the command "
       "may still run"},
      {201, R"({"id":4294967297})", VUND_ERR_JSON,
       "Sonarr EpisodeSearch: the answer carries no command id; the command "
       "may still run"},
      {201, R"({"id":3.5})", VUND_ERR_JSON,
       "Sonarr EpisodeSearch: the answer carries no command id; the command "
       "may still run"},
      {201, R"([{"id":3}])", VUND_ERR_JSON,
       "Sonarr EpisodeSearch: the answer carries no command id; the command "
       "may still run"},
      {201, "", VUND_ERR_JSON,
       "Sonarr EpisodeSearch: the answer carries no command id; the command "
       "may still run"},
      {201, "<html>", VUND_ERR_JSON,
       "Sonarr EpisodeSearch: the answer carries no command id; the command "
       "may still run"},
      {400, R"([{"propertyName":"EpisodeIds","errorMessage":"x"}])",
       VUND_ERR_HTTP, "Sonarr command: HTTP 400"},
      {401, "", VUND_ERR_AUTH, "Sonarr command: HTTP 401 (API key rejected)"},
      {500, "", VUND_ERR_HTTP, "Sonarr command: HTTP 500"},
  };
  const int ids[] = {42};
  for (const answer_case &k : cases) {
    SCOPED_TRACE(k.body);
    start();
    set(command_url(1), k.status, k.body);
    vund_arm_library_writes(1);
    EXPECT_EQ(vund_sonarr_search_episodes(ids, 1), k.rc);
    EXPECT_EQ(vund_last_rc(), k.rc);
    EXPECT_STREQ(vund_last_error(), k.msg);
    // Exactly one POST is expected even when the answer is an error or unreadable: a search is not
    // repeated automatically, since the first may already be running.
    EXPECT_EQ(vund_fake_post_count(), 1);
    // The HTTP code is kept apart from the return code, so a 201 with an unusable body gives
    // VUND_ERR_JSON and still reports 201.
    EXPECT_EQ(vund_last_http_code(), k.status);
  }
  start();
  vund_arm_library_writes(1);
  // Makes the fake fail the request itself instead of answering it. This is an ASSERT because the
  // checks below mean nothing if the failure was not set up.
  ASSERT_EQ(vund_fake_fail(command_url(1).c_str(), nullptr), VUND_OK);
  EXPECT_EQ(vund_sonarr_search_episodes(ids, 1), VUND_ERR_TRANSPORT);
  EXPECT_STREQ(vund_last_error(), "Sonarr command: transport failure");
}

// Status texts match whole and without regard to case: "STARTED" is known, while "completed " with
// its trailing space and the one-l "canceled" are not. An unrecognised text is a state,
// VUND_CMD_UNKNOWN, and leaves no error message.
TEST(OpsCommands, StatusTextsAreStates) {
  const struct {
    const char *text;
    int state;
  } cases[] = {
      {"queued", VUND_CMD_QUEUED},
      {"started", VUND_CMD_STARTED},
      {"completed", VUND_CMD_COMPLETED},
      {"failed", VUND_CMD_FAILED},
      {"aborted", VUND_CMD_ABORTED},
      {"cancelled", VUND_CMD_CANCELLED},
      {"orphaned", VUND_CMD_ORPHANED},
      {"Completed", VUND_CMD_COMPLETED},
      {"STARTED", VUND_CMD_STARTED},
      {"CanCelled", VUND_CMD_CANCELLED},
      {"canceled", VUND_CMD_UNKNOWN},
      {"completed ", VUND_CMD_UNKNOWN},
      {"", VUND_CMD_UNKNOWN},
      {"successful", VUND_CMD_UNKNOWN},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.text);
    start();
    set(status_url(2, 778), 200,
        std::string(R"({"id":778,"status":")") + k.text + "\"}");
    EXPECT_EQ(status(2, 778), k.state);
    EXPECT_EQ(vund_last_rc(), k.state);
    EXPECT_STREQ(vund_last_error(), "");
  }
}

TEST(OpsCommands, StatusOfTheRealAnswerAndItsMessage) {
  start();
  set(status_url(2, 778), 200, fixture("ops/command_status_completed.json"));
  EXPECT_EQ(vund_radarr_command_status(778), VUND_CMD_COMPLETED);
  EXPECT_STREQ(vund_command_message(), "Completed");
  EXPECT_EQ(
      log_entries(),
      (entries{{"RadarrV3_Command_Status", "Reading state of command 778"}}));
  // the next command call replaces the message, also with none
  set(status_url(2, 779), 200, R"({"id":779,"status":"started"})");
  // This answer has no message, so the "Completed" of command 778 must give way to an empty text
  // instead of seeming to belong to 779.
  EXPECT_EQ(vund_radarr_command_status(779), VUND_CMD_STARTED);
  EXPECT_STREQ(vund_command_message(), "");
  set(status_url(1, 5), 200,
      R"({"id":5,"status":"failed","message":"Search for 'x' failed"})");
  // A command that failed is still a status read successfully: the call returns the state
  // VUND_CMD_FAILED, not an error code.
  EXPECT_EQ(vund_sonarr_command_status(5), VUND_CMD_FAILED);
  EXPECT_STREQ(vund_command_message(), "Search for 'x' failed");
  // Two Radarr status calls came before this one, yet only the Sonarr key remains, so each call's
  // log replaces the one before.
  EXPECT_EQ(log_keys(), std::vector<std::string>{"SonarrV3_Command_Status"});
  // a search's answer message, too
  set(command_url(1), 201, R"({"id":6,"status":"queued","message":"soon"})");
  vund_arm_library_writes(1);
  const int ids[] = {1};
  EXPECT_EQ(vund_sonarr_search_episodes(ids, 1), 6);
  EXPECT_STREQ(vund_command_message(), "soon");
  vund_reset();
  EXPECT_STREQ(vund_command_message(), "");
}

// The result is 1 for "successful", -1 for "unsuccessful" and 0 for everything else, including a
// missing member, a non-string or an unlisted word such as "failed". Case is ignored, and status
// and search answers follow the same mapping.
TEST(OpsCommands, ResultOfTheAnswer) {
  const struct {
    // Begins with its own comma so it can be appended to an open object:
    // {"id":12,"status":"completed" plus ,"result":"successful" plus the closing brace.
    const char *member;  // the answer's result member, written out
    int result;
  } cases[] = {
      {R"(,"result":"successful")", 1},
      {R"(,"result":"unsuccessful")", -1},
      {R"(,"result":"unknown")", 0},
      {"", 0},
      {R"(,"result":"Unsuccessful")", -1},
      {R"(,"result":null)", 0},
      {R"(,"result":1)", 0},
      {R"(,"result":"failed")", 0},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.member);
    start();
    set(status_url(1, 12), 200,
        std::string(R"({"id":12,"status":"completed")") + k.member + "}");
    EXPECT_EQ(vund_sonarr_command_status(12), VUND_CMD_COMPLETED);
    EXPECT_EQ(vund_command_result(), k.result);
    // a search's answer carries one too
    start();
    set(command_url(2), 201, std::string(R"({"id":9)") + k.member + "}");
    vund_arm_library_writes(1);
    const int ids[] = {31};
    EXPECT_EQ(vund_radarr_search_movies(ids, 1), 9);
    EXPECT_EQ(vund_command_result(), k.result);
  }
  start();
  set(status_url(2, 778), 200, fixture("ops/command_status_completed.json"));
  EXPECT_EQ(vund_radarr_command_status(778), VUND_CMD_COMPLETED);
  // The fixture's result is 1, so the 0 after vund_reset() shows a real change.
  EXPECT_EQ(vund_command_result(), 1);
  vund_reset();
  EXPECT_EQ(vund_command_result(), 0);
}

// Only reading a command answer replaces its message and result: a call
// refused or failed leaves the text the host holds valid and unchanged.
TEST(OpsCommands, CallsThatReadNoAnswerKeepTheLastOne) {
  // Static so that the lambdas below can use it without a capture; a lambda that captures cannot
  // convert to the plain function pointer in call.
  static const int zero[] = {0};
  const struct {
    const char *what;
    int (*call)();
  } cases[] = {
      {"status of id 0", [] { return vund_sonarr_command_status(0); }},
      {"status of id -1", [] { return vund_radarr_command_status(-1); }},
      {"search of no ids",
       [] { return vund_sonarr_search_episodes(nullptr, 0); }},
      {"search of id 0", [] { return vund_radarr_search_movies(zero, 1); }},
      {"search not armed",
       [] {
         // The loop arms writes just before each call, so this case has to disarm again itself.
         vund_arm_library_writes(0);
         return vund_sonarr_search_episodes(zero, 1);
       }},
      {"status the service does not know",
       [] { return vund_sonarr_command_status(13); }},
      {"status answer without status",
       [] { return vund_sonarr_command_status(14); }},
      {"search answer without id",
       [] {
         // A valid id, so the search is actually posted and fails only on its answer, which has a
         // message but no id.
         const int ids[] = {1};
         return vund_sonarr_search_episodes(ids, 1);
       }},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    start();
    set(status_url(1, 77), 200,
        R"({"id":77,"status":"completed","result":"unsuccessful",)"
        R"("message":"Searching 2 episodes"})");
    set(status_url(1, 13), 404, R"({"message":"NotFound"})");
    set(status_url(1, 14), 200, R"({"id":14,"message":"other"})");
    set(command_url(1), 201, R"({"status":"queued","message":"other"})");
    // Sets up a non-empty message and a result of -1. Both differ from the cleared values, so
    // either being wiped by the failing call would show.
    ASSERT_EQ(vund_sonarr_command_status(77), VUND_CMD_COMPLETED);
    const char *held = vund_command_message();
    ASSERT_STREQ(held, "Searching 2 episodes");
    vund_arm_library_writes(1);
    EXPECT_LT(k.call(), 0);
    EXPECT_STREQ(held, "Searching 2 episodes");
    // Compares the two pointers, not their text: a host still holding the earlier pointer must
    // find it current, so even an equal copy at another address would fail.
    EXPECT_EQ(vund_command_message(), held);
    EXPECT_EQ(vund_command_result(), -1);
  }
}

// A 404 is reported as an unknown command, naming its id, while other HTTP errors keep their code
// in the message. A 200 must hold an object with a text status; a number or null counts as none.
TEST(OpsCommands, StatusFailures) {
  const answer_case cases[] = {
      {404, R"({"message":"NotFound"})", VUND_ERR_NOT_FOUND,
       "Sonarr command status: no command 12"},
      {200, R"({"id":12})", VUND_ERR_JSON,
       "Sonarr command status: the answer carries no status"},
      {200, R"({"id":12,"status":2})", VUND_ERR_JSON,
       "Sonarr command status: the answer carries no status"},
      {200, R"({"id":12,"status":null})", VUND_ERR_JSON,
       "Sonarr command status: the answer carries no status"},
      {200, R"(["completed"])", VUND_ERR_JSON,
       "Sonarr command status: not a JSON object"},
      {200, "", VUND_ERR_JSON, "Sonarr command status: not a JSON object"},
      {500, "", VUND_ERR_HTTP, "Sonarr command status: HTTP 500"},
      {403, "", VUND_ERR_AUTH,
       "Sonarr command status: HTTP 403 (API key rejected)"},
  };
  for (const answer_case &k : cases) {
    SCOPED_TRACE(k.body);
    start();
    set(status_url(1, 12), k.status, k.body);
    EXPECT_EQ(vund_sonarr_command_status(12), k.rc);
    EXPECT_STREQ(vund_last_error(), k.msg);
    EXPECT_EQ(vund_last_http_code(), k.status);
  }
  // Ids below 1 are refused before any request, down to INT_MIN, which has to be printed in full
  // as -2147483648.
  for (int id : {0, -1, INT_MIN}) {
    SCOPED_TRACE(id);
    start();
    EXPECT_EQ(status(2, id), VUND_ERR_INVALID_ARG);
    EXPECT_EQ(vund_last_error(),
              "Radarr command status: id " + std::to_string(id) + " (from 1)");
    EXPECT_EQ(vund_fake_calls(nullptr), 0);
  }
  // reading a state is no write: no arming needed, none used
  start();
  set(status_url(1, INT_MAX), 200, R"({"status":"queued"})");
  // The largest id is accepted, and the answer has no id member: reading a state depends only on
  // the status.
  EXPECT_EQ(vund_sonarr_command_status(INT_MAX), VUND_CMD_QUEUED);
  EXPECT_EQ(vund_fake_post_count(), 0);
}

}  // namespace
