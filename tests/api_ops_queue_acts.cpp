// Acting on what the services hold: removing a queue entry (DELETE
// /api/v3/queue/<id>) and searching a whole season (SeasonSearch).
#include <limits.h>

#include "api_ops_util.h"

using namespace ops;

namespace {

const std::string kCommand = url(1, "/api/v3/command");

// A host transport of the first kind: GET and POST, no method beside them.
int host_get(void *, const char *, char **ob, long *code, char **) {
  *ob = strdup("[]");
  *code = 200;
  return 0;
}
int host_post(void *, const char *, const char *, const char *, char **ob,
              long *code, char **) {
  *ob = strdup("{}");
  *code = 200;
  return 0;
}
int g_host_calls;
int counting_get(void *c, const char *u, char **ob, long *code, char **oe) {
  g_host_calls++;
  return host_get(c, u, ob, code, oe);
}
int counting_post(void *c, const char *u, const char *b, const char *t,
                  char **ob, long *code, char **oe) {
  g_host_calls++;
  return host_post(c, u, b, t, ob, code, oe);
}
const kestrune_io kFirstKind = {nullptr, counting_get, counting_post, nullptr};

TEST(OpsQueueActs, RemovalNeedsATransportThatSendsDelete) {
  const char *const msg =
      "Sonarr queue removal: the transport has no DELETE (a kestrune_io2 "
      "transport sends it)";
  // the scripted transport and a host's record of the first kind alike
  for (bool host : {false, true}) {
    SCOPED_TRACE(host ? "host transport" : "scripted transport");
    start();
    g_host_calls = 0;
    if (host) vund_set_io(&kFirstKind);
    vund_arm_library_writes(1);
    EXPECT_EQ(
        vund_queue_remove(VUND_SVC_SONARR, 1843957265, VUND_QUEUE_BLOCKLIST),
        VUND_ERR_NO_IO);
    EXPECT_EQ(vund_last_rc(), VUND_ERR_NO_IO);
    EXPECT_STREQ(vund_last_error(), msg);
    EXPECT_EQ(vund_fake_calls(nullptr), 0);
    EXPECT_EQ(g_host_calls, 0);
    EXPECT_EQ(vund_last_http_code(), 0);
    EXPECT_EQ(log_entries(), (entries{{"SonarrV3_Queue_Remove",
                                       "Removing queue entry 1843957265 "
                                       "(removeFromClient=true&blocklist=true&"
                                       "skipRedownload=false)"}}));
  }
}

TEST(OpsQueueActs, RemovalRefusals) {
  const struct {
    int svc, id;
    unsigned flags;
    int rc;
    const char *msg;
  } cases[] = {
      {VUND_SVC_JACKETT, 1, 0, VUND_ERR_INVALID_ARG,
       "Jackett has no download queue"},
      {VUND_SVC_PROWLARR, 1, 0, VUND_ERR_INVALID_ARG,
       "Prowlarr has no download queue"},
      {-1, 1, 0, VUND_ERR_INVALID_ARG, "queue removal: unknown service -1"},
      {VUND_SVC_SONARR, 1, 8, VUND_ERR_INVALID_ARG,
       "Sonarr queue removal: unknown flags 0x8"},
      {VUND_SVC_RADARR, 1, 0x80000007u, VUND_ERR_INVALID_ARG,
       "Radarr queue removal: unknown flags 0x80000000"},
      {VUND_SVC_RADARR, 0, 0, VUND_ERR_INVALID_ARG,
       "Radarr queue removal: id 0 is not 1 to 2147483647"},
      {VUND_SVC_SONARR, INT_MIN, 7, VUND_ERR_INVALID_ARG,
       "Sonarr queue removal: id -2147483648 is not 1 to 2147483647"},
      // every flag and the largest id pass the checks
      {VUND_SVC_RADARR, INT_MAX, 7, VUND_ERR_NO_IO,
       "Radarr queue removal: the transport has no DELETE (a kestrune_io2 "
       "transport sends it)"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.msg);
    start();
    vund_arm_library_writes(1);
    EXPECT_EQ(vund_queue_remove(k.svc, k.id, k.flags), k.rc);
    EXPECT_STREQ(vund_last_error(), k.msg);
    EXPECT_EQ(vund_fake_calls(nullptr), 0);
  }
  // unconfigured, no transport
  vund_reset();
  vund_use_fake();
  vund_arm_library_writes(1);
  EXPECT_EQ(vund_queue_remove(VUND_SVC_SONARR, 5, 0), VUND_ERR_NOT_CONFIGURED);
  EXPECT_STREQ(vund_last_error(), "Sonarr is not configured");
  vund_reset();
  ASSERT_EQ(vund_sonarr_configure("10.0.0.2", 0, 0, kKey), VUND_OK);
  vund_arm_library_writes(1);
  EXPECT_EQ(vund_queue_remove(VUND_SVC_SONARR, 5, 0), VUND_ERR_NO_IO);
  EXPECT_STREQ(vund_last_error(),
               "no transport installed (vund_set_io / vund_use_curl)");
}

TEST(OpsQueueActs, RemovalNeedsArming) {
  start();
  seed_log();
  set(url(1, "/api/v3/queue", "page=1&pageSize=20"), 200,
      fixture("ops/sonarr_queue.json"));
  ASSERT_EQ(vund_sonarr_queue(1, 20), VUND_OK);
  seed_log();
  EXPECT_EQ(vund_queue_remove(VUND_SVC_SONARR, vund_queue_id(0), 0),
            VUND_ERR_NOT_ARMED);
  EXPECT_STREQ(vund_last_error(),
               "library writes are not armed (vund_arm_library_writes)");
  EXPECT_EQ(log_keys(),
            std::vector<std::string>{"RadarrV3_Movie_Search_Release"});
  // the entries read before stay
  EXPECT_EQ(vund_queue_count(), 3);
}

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
  EXPECT_EQ(vund_sonarr_command_status(6120), VUND_CMD_COMPLETED);
  EXPECT_STREQ(vund_command_message(), "Completed");
}

TEST(OpsQueueActs, SeasonSearchRefusalsSendNothing) {
  const struct {
    int svc, series, season;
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
      {VUND_SVC_COUNT, 7, 1, true, VUND_ERR_INVALID_ARG,
       "season search: unknown service 4"},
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
    ASSERT_EQ(vund_sonarr_command_status(9), VUND_CMD_QUEUED);
    vund_arm_library_writes(k.arm);
    EXPECT_EQ(vund_search_season(k.svc, k.series, k.season), k.rc);
    EXPECT_STREQ(vund_last_error(), k.msg);
    EXPECT_EQ(vund_fake_post_count(), 0);
    EXPECT_STREQ(vund_command_message(), "Q");
  }
}

TEST(OpsQueueActs, SeasonSearchAnswers) {
  const answer_case cases[] = {
      {201, R"({"id":"88"})", 88, ""},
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
