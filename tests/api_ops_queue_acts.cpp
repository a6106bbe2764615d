// Acting on what the services hold: removing a queue entry (DELETE
// /api/v3/queue/<id>) and searching a whole season (SeasonSearch).
#include <limits.h>

#include "api_ops_util.h"

using namespace ops;

namespace {

// Checks two writing operations of the library, removing a queue entry and searching a season, by
// what goes to the transport and what return code, error text and log they leave. Most tests call
// start() or start_io2() for a fresh configured context, script an answer under its exact URL, arm
// writes, act and then read the records back. The order matters, because start() resets the
// context, selects the plain scripted transport and leaves writes disarmed. Host transports
// defined here share the counter g_host_calls, and one of them also fills g_seen.
const std::string kCommand = url(1, "/api/v3/command");

// The removal's URL on the scripted transport as a kestrune_io2: the key
// travels as a header.
std::string removal(int svc, const std::string &id, const char *q) {
  return std::string(base(svc)) + "/api/v3/queue/" + id + "?" + q;
}

// Fresh context, every service configured, the scripted transport carrying
// methods and headers, writes armed.
void start_io2() {
  // start() has to come first: it ends by selecting the scripted transport without headers, on
  // which a removal is refused, and its reset disarms writes.
  start();
  vund_use_fake_headers();
  vund_arm_library_writes(1);
}

// Each row checks how the flag bits become the three query parameters, and that one DELETE is the
// whole traffic of a removal.
TEST(OpsQueueActs, RemovalSendsTheDeleteWithTheFlags) {
  const struct {
    int svc, id;
    // With 0 the entry also leaves the download client. VUND_QUEUE_KEEP_IN_CLIENT turns
    // removeFromClient to false, while the other two bits turn their parameter to true. The value
    // 7 sets all three, giving false, true, true.
    unsigned flags;
    const char *query;
  } cases[] = {
      {VUND_SVC_SONARR, 1843957265, 0,
       "removeFromClient=true&blocklist=false&skipRedownload=false"},
      {VUND_SVC_SONARR, 7, VUND_QUEUE_KEEP_IN_CLIENT,
       "removeFromClient=false&blocklist=false&skipRedownload=false"},
      {VUND_SVC_RADARR, 7, VUND_QUEUE_BLOCKLIST,
       "removeFromClient=true&blocklist=true&skipRedownload=false"},
      {VUND_SVC_RADARR, 1, VUND_QUEUE_SKIP_REDOWNLOAD,
       "removeFromClient=true&blocklist=false&skipRedownload=true"},
      {VUND_SVC_SONARR, INT_MAX, 7,
       "removeFromClient=false&blocklist=true&skipRedownload=true"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.query);
    start_io2();
    // The answer is stored under the full URL, so the count for u below is 1 only if the
    // parameters come in this order and no key is in the query.
    const std::string u = removal(k.svc, std::to_string(k.id), k.query);
    set(u, 200, "");
    EXPECT_EQ(vund_queue_remove(k.svc, k.id, k.flags), VUND_OK)
        << vund_last_error();
    EXPECT_EQ(vund_last_rc(), VUND_OK);
    EXPECT_EQ(calls(u), 1);
    // A null URL counts the calls to every route. Together with the count for u it shows that no
    // second request, such as a fresh queue read, went out.
    EXPECT_EQ(vund_fake_calls(nullptr), 1);
    EXPECT_EQ(vund_fake_post_count(), 0);
    EXPECT_STREQ(vund_fake_last_method(), "DELETE");
    // The header carries the key as configured, with its space, slash and plus sign, not in the
    // percent-encoded form that url() writes into a query.
    EXPECT_STREQ(vund_fake_last_headers(), "X-Api-Key: s3cr3t key/+");
    const char *prefix = k.svc == VUND_SVC_SONARR ? "SonarrV3" : "RadarrV3";
    // Comparing the whole log proves there is a single entry. Its key starts with the service's
    // prefix and its text repeats the id and the query sent.
    EXPECT_EQ(log_entries(),
              (entries{{std::string(prefix) + "_Queue_Remove",
                        "Removing queue entry " + std::to_string(k.id) + " (" +
                            k.query + ")"}}));
  }
}

// What a host's kestrune_io2 receives: the request as the dispatch builds it,
// path prefix and extra headers included, no body.
struct seen_request {
  // These are copies, so the test can compare them after the callback has returned without relying
  // on the request's own pointers.
  std::string method, url, headers;
  bool body, content_type;
};
seen_request g_seen;
// Shared by the recorder and the two counting callbacks, so a test that reads it sets it to 0
// first.
int g_host_calls;

// Copies the request into g_seen and answers 200 with an empty, heap-allocated body and no answer
// headers. Headers are joined with a newline between them, so two of them read as "a: 1\nb: 2",
// which also fixes their order.
int record_request(void *, const kestrune_request *req, char **ob, long *code,
                   char **oh) {
  g_host_calls++;
  // The assignment empties the headers text as well. Without that, the loop below would append to
  // what an earlier request left.
  g_seen = {req->method, req->url, "", req->body != nullptr,
            req->content_type != nullptr};
  for (int i = 0; i < req->header_count; i++)
    g_seen.headers += std::string(i ? "\n" : "") + req->headers[i].name + ": " +
                      req->headers[i].value;
  *ob = strdup("");
  *code = 200;
  *oh = nullptr;
  return 0;
}
const kestrune_io2 kRecorder = {sizeof(kestrune_io2), nullptr, record_request,
                                nullptr};

TEST(OpsQueueActs, RemovalGoesThroughTheDispatchOfAHostTransport) {
  start();
  ASSERT_EQ(
      vund_configure_url(VUND_SVC_RADARR, "https://nas.example/radarr/", kKey),
      VUND_OK);
  ASSERT_EQ(vund_set_header(VUND_SVC_RADARR, "CF-Access-Client-Secret", "cf"),
            VUND_OK);
  // Takes the place of the scripted transport that start() selected, so the request reaches
  // record_request.
  vund_set_io2(&kRecorder);
  vund_arm_library_writes(1);
  g_host_calls = 0;
  EXPECT_EQ(vund_queue_remove(VUND_SVC_RADARR, 42, VUND_QUEUE_BLOCKLIST),
            VUND_OK)
      << vund_last_error();
  EXPECT_EQ(g_host_calls, 1);
  EXPECT_EQ(g_seen.method, "DELETE");
  EXPECT_EQ(g_seen.url,
            "https://nas.example/radarr/api/v3/queue/42?removeFromClient=true&"
            "blocklist=true&skipRedownload=false");
  // The key header comes first and the header set for this service follows it.
  EXPECT_EQ(g_seen.headers,
            "X-Api-Key: s3cr3t key/+\nCF-Access-Client-Secret: cf");
  EXPECT_FALSE(g_seen.body);
  EXPECT_FALSE(g_seen.content_type);
  // Uninstalls the recorder so that it does not stay the transport after this test.
  vund_set_io2(nullptr);
}

// Success depends on the status and not on the body, as an empty text and {} both give VUND_OK. A
// 404 has its own code and names the entry, 401 is reported as a rejected key, and 500 falls under
// the general HTTP error.
TEST(OpsQueueActs, RemovalAnswers) {
  const answer_case cases[] = {
      {200, "", VUND_OK, ""},
      {200, "{}", VUND_OK, ""},
      {404, R"({"message":"NotFound"})", VUND_ERR_NOT_FOUND,
       "Sonarr queue removal: no entry 31"},
      {401, "", VUND_ERR_AUTH,
       "Sonarr queue removal: HTTP 401 (API key rejected)"},
      {500, "", VUND_ERR_HTTP, "Sonarr queue removal: HTTP 500"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.status);
    start_io2();
    const std::string q =
        "removeFromClient=true&blocklist=false&skipRedownload=false";
    set(std::string(base(1)) + "/api/v3/queue?page=1&pageSize=20", 200,
        fixture("ops/sonarr_queue.json"));
    // Fills the queue with three entries first, so the count at the end can show that a removal
    // does not touch the list already read.
    ASSERT_EQ(vund_sonarr_queue(1, 20), VUND_OK);
    set(removal(1, "31", q.c_str()), k.status, k.body);
    EXPECT_EQ(vund_queue_remove(VUND_SVC_SONARR, 31, 0), k.rc);
    EXPECT_EQ(vund_last_rc(), k.rc);
    EXPECT_STREQ(vund_last_error(), k.msg);
    EXPECT_EQ(vund_last_http_code(), k.status);
    // the entries read before stay as they were, whatever the outcome
    EXPECT_EQ(vund_queue_count(), 3);
  }
}

// A host's record of the first kind: GET and POST, no method beside them.
int counting_get(void *, const char *, char **ob, long *code, char **) {
  g_host_calls++;
  *ob = strdup("[]");
  *code = 200;
  return 0;
}
// Counts like counting_get. A removal that fell back to GET or POST would show up in g_host_calls.
int counting_post(void *, const char *, const char *, const char *, char **ob,
                  long *code, char **) {
  g_host_calls++;
  *ob = strdup("{}");
  *code = 200;
  return 0;
}
const kestrune_io kFirstKind = {nullptr, counting_get, counting_post, nullptr};

// The refusal has to come before any traffic: both call counters stay 0, no HTTP code is recorded
// and the last method is still empty.
TEST(OpsQueueActs, RemovalNeedsATransportThatCarriesMethods) {
  // the scripted transport and a host's record of the first kind alike
  for (bool host : {false, true}) {
    SCOPED_TRACE(host ? "host transport" : "scripted transport");
    start();
    g_host_calls = 0;
    if (host) vund_set_io(&kFirstKind);
    // Writes are armed here, so the missing method support is the only reason left for the
    // refusal.
    vund_arm_library_writes(1);
    EXPECT_EQ(
        vund_queue_remove(VUND_SVC_SONARR, 1843957265, VUND_QUEUE_BLOCKLIST),
        VUND_ERR_NO_IO);
    EXPECT_EQ(vund_last_rc(), VUND_ERR_NO_IO);
    EXPECT_STREQ(vund_last_error(),
                 "Sonarr queue removal: DELETE needs a transport that carries "
                 "methods (kestrune_io2)");
    EXPECT_EQ(vund_fake_calls(nullptr), 0);
    EXPECT_EQ(g_host_calls, 0);
    EXPECT_EQ(vund_last_http_code(), 0);
    EXPECT_STREQ(vund_fake_last_method(), "");
  }
}

// Every row is refused before sending or logging. The flags message names just the unknown bits:
// 0x80000007 contains the three known ones, so it reports 0x80000000.
TEST(OpsQueueActs, RemovalRefusalsSendNothing) {
  const struct {
    int svc, id;
    unsigned flags;
    int rc;
    const char *msg;
  } cases[] = {
      {VUND_SVC_JACKETT, 1, 0, VUND_ERR_INVALID_ARG,
       "Jackett has no queue removal"},
      {VUND_SVC_PROWLARR, 1, 0, VUND_ERR_INVALID_ARG,
       "Prowlarr has no queue removal"},
      {-1, 1, 0, VUND_ERR_INVALID_ARG, "unknown service -1"},
      {VUND_SVC_COUNT, 1, 0, VUND_ERR_INVALID_ARG, "unknown service 4"},
      {VUND_SVC_SONARR, 1, 8, VUND_ERR_INVALID_ARG,
       "Sonarr queue removal: unknown flags 0x8"},
      {VUND_SVC_RADARR, 1, 0x80000007u, VUND_ERR_INVALID_ARG,
       "Radarr queue removal: unknown flags 0x80000000"},
      {VUND_SVC_RADARR, 0, 0, VUND_ERR_INVALID_ARG,
       "Radarr queue removal: id 0 is not 1 to 2147483647"},
      {VUND_SVC_SONARR, -1, 0, VUND_ERR_INVALID_ARG,
       "Sonarr queue removal: id -1 is not 1 to 2147483647"},
      {VUND_SVC_SONARR, INT_MIN, 7, VUND_ERR_INVALID_ARG,
       "Sonarr queue removal: id -2147483648 is not 1 to 2147483647"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.msg);
    start_io2();
    EXPECT_EQ(vund_queue_remove(k.svc, k.id, k.flags), k.rc);
    EXPECT_EQ(vund_last_rc(), k.rc);
    EXPECT_STREQ(vund_last_error(), k.msg);
    EXPECT_EQ(vund_fake_calls(nullptr), 0);
    EXPECT_EQ(vund_test_log_count(), 0);
  }
  // unconfigured, no transport
  vund_reset();
  // After a bare reset the transport could carry the DELETE and writes are armed, but no service
  // is configured, which is what the error has to name.
  vund_use_fake_headers();
  vund_arm_library_writes(1);
  EXPECT_EQ(vund_queue_remove(VUND_SVC_SONARR, 5, 0), VUND_ERR_NOT_CONFIGURED);
  EXPECT_STREQ(vund_last_error(), "Sonarr is not configured");
  // The second reset also drops the transport. With Sonarr configured and writes armed again, the
  // missing transport is what remains to be reported.
  vund_reset();
  ASSERT_EQ(vund_sonarr_configure("10.0.0.2", 0, 0, kKey), VUND_OK);
  vund_arm_library_writes(1);
  EXPECT_EQ(vund_queue_remove(VUND_SVC_SONARR, 5, 0), VUND_ERR_NO_IO);
  EXPECT_STREQ(vund_last_error(),
               "no transport installed (vund_set_io / vund_use_curl)");
  EXPECT_EQ(vund_fake_calls(nullptr), 0);
}

TEST(OpsQueueActs, RemovalNeedsArming) {
  start();
  set(url(1, "/api/v3/queue", "page=1&pageSize=20"), 200,
      fixture("ops/sonarr_queue.json"));
  ASSERT_EQ(vund_sonarr_queue(1, 20), VUND_OK);
  seed_log();
  vund_use_fake_headers();  // a transport that could send it
  // The queue read and seed_log() have already made calls, so the check compares with this count
  // instead of with 0.
  const int before = vund_fake_calls(nullptr);
  EXPECT_EQ(vund_queue_remove(VUND_SVC_SONARR, vund_queue_id(0), 0),
            VUND_ERR_NOT_ARMED);
  EXPECT_STREQ(vund_last_error(),
               "library writes are not armed (vund_arm_library_writes)");
  EXPECT_EQ(vund_fake_calls(nullptr), before);
  EXPECT_EQ(log_keys(),
            std::vector<std::string>{"RadarrV3_Movie_Search_Release"});
  // the entries read before stay
  EXPECT_EQ(vund_queue_count(), 3);
}

// On success the return value is the command's id, here 6120, and vund_last_rc() holds the same
// number. The POST works on the plain scripted transport, with the key in the URL.
TEST(OpsQueueActs, SeasonSearchPostsTheCommand) {
  const struct {
    int series, season;
    const char *body;
    const char *step;
  } cases[] = {
      {7, 1, R"({"name":"SeasonSearch","seriesId":7,"seasonNumber":1})",
       "Searching season 1 of series 7"},
      // specials are season 0
      {INT_MAX, 0,
       R"({"name":"SeasonSearch","seriesId":2147483647,"seasonNumber":0})",
       "Searching season 0 of series 2147483647"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.body);
    start();
    set(kCommand, 201,
        R"({"name":"SeasonSearch","id":6120,"status":"queued","message":"Queued"})");
    vund_arm_library_writes(1);
    EXPECT_EQ(vund_search_season(VUND_SVC_SONARR, k.series, k.season), 6120);
    EXPECT_EQ(vund_last_rc(), 6120);
    EXPECT_STREQ(vund_last_error(), "");
    EXPECT_EQ(vund_fake_post_count(), 1);
    EXPECT_EQ(vund_fake_last_post_url(), kCommand);
    EXPECT_STREQ(vund_fake_last_post_body(), k.body);
    EXPECT_STREQ(vund_command_message(), "Queued");
    EXPECT_EQ(log_entries(),
              (entries{{"SonarrV3_Command_SeasonSearch", k.step}}));
  }
  // the command's state follows it as any other
  set(url(1, "/api/v3/command/6120"), 200,
      R"({"id":6120,"name":"SeasonSearch","status":"completed","message":"Completed"})");
  // Still runs on the context and routes of the last loop round. The status read replaces the
  // message "Queued" with "Completed".
  EXPECT_EQ(vund_command_status(VUND_SVC_SONARR, 6120), VUND_CMD_COMPLETED);
  EXPECT_STREQ(vund_command_message(), "Completed");
}

TEST(OpsQueueActs, SeasonSearchRefusalsSendNothing) {
  const struct {
    int svc, series, season;
    // False only in the last row, whose arguments are valid. The other rows are armed, so it is
    // their service, series or season that gets them refused.
    bool arm;
    int rc;
    const char *msg;
  } cases[] = {
      {VUND_SVC_RADARR, 7, 1, true, VUND_ERR_INVALID_ARG,
       "Radarr has no season search"},
      {VUND_SVC_JACKETT, 7, 1, true, VUND_ERR_INVALID_ARG,
       "Jackett has no season search"},
      {VUND_SVC_PROWLARR, 7, 1, true, VUND_ERR_INVALID_ARG,
       "Prowlarr has no season search"},
      {VUND_SVC_COUNT, 7, 1, true, VUND_ERR_INVALID_ARG, "unknown service 4"},
      {VUND_SVC_SONARR, 0, 1, true, VUND_ERR_INVALID_ARG,
       "Sonarr SeasonSearch: series 0 is not 1 to 2147483647"},
      {VUND_SVC_SONARR, 7, -1, true, VUND_ERR_INVALID_ARG,
       "Sonarr SeasonSearch: season -1 is not 0 to 2147483647"},
      {VUND_SVC_SONARR, 7, 1, false, VUND_ERR_NOT_ARMED,
       "library writes are not armed (vund_arm_library_writes)"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.msg);
    start();
    set(kCommand, 201, R"({"id":9})");
    // only a command answer read replaces the last one's message
    set(url(1, "/api/v3/command/9"), 200,
        R"({"status":"queued","message":"Q"})");
    // Puts the message "Q" in place before the attempt. A refused search has to leave it there, as
    // no command answer was read.
    ASSERT_EQ(vund_command_status(VUND_SVC_SONARR, 9), VUND_CMD_QUEUED);
    vund_arm_library_writes(k.arm);
    EXPECT_EQ(vund_search_season(k.svc, k.series, k.season), k.rc);
    EXPECT_STREQ(vund_last_error(), k.msg);
    EXPECT_EQ(vund_fake_post_count(), 0);
    EXPECT_STREQ(vund_command_message(), "Q");
  }
}

// The positive id is the result, so an answer without an integer id cannot count as success even
// with status 201. The error then warns that the command may run all the same, because the POST
// was already accepted.
TEST(OpsQueueActs, SeasonSearchAnswers) {
  const answer_case cases[] = {
      {201, R"({"id":88})", 88, ""},
      // ids are JSON integers
      {201, R"({"id":"88"})", VUND_ERR_JSON,
       "Sonarr SeasonSearch: the answer carries no command id; the command "
       "may still run"},
      {201, R"({"status":"queued"})", VUND_ERR_JSON,
       "Sonarr SeasonSearch: the answer carries no command id; the command "
       "may still run"},
      {201, "[]", VUND_ERR_JSON,
       "Sonarr SeasonSearch: the answer carries no command id; the command "
       "may still run"},
      {400, R"({"message":"Series not found"})", VUND_ERR_HTTP,
       "Sonarr command: HTTP 400"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.body);
    start();
    set(kCommand, k.status, k.body);
    vund_arm_library_writes(1);
    EXPECT_EQ(vund_search_season(VUND_SVC_SONARR, 7, 1), k.rc);
    EXPECT_STREQ(vund_last_error(), k.msg);
  }
}

}  // namespace
