// Connection tests, the root folder and the quality profiles.
#include "api_ops_util.h"

using namespace ops;

namespace {

// Answers are scripted and calls counted under these strings, so the library must send exactly
// this text, with the key encoded and the parameters in this order.
const std::string kTorznab =
    url(0, "/api/v2.0/indexers/all/results/torznab/api",
        "t=indexers&configured=true");
const std::string kSonarrRoot = url(1, "/api/v3/rootfolder");
const std::string kSonarrQp = url(1, "/api/v3/qualityprofile");
const std::string kRadarrRoot = url(2, "/api/v3/rootfolder");
const std::string kRadarrQp = url(2, "/api/v3/qualityprofile");

TEST(OpsJackettTest, ListsConfiguredIndexersWithoutSearching) {
  start();
  // A search first, so the test can be seen to leave stage alone.
  set(url(0, "/api/v2.0/indexers/all/results", "Query=tt0133093"), 200,
      fixture("ops/jackett_results.json"));
  ASSERT_EQ(vund_jackett_search_imdb("tt0133093", nullptr, nullptr), VUND_OK);
  ASSERT_EQ(vund_jackett_stage(), 1);

  set(kTorznab, 200, fixture("ops/torznab_indexers.xml"));
  EXPECT_EQ(vund_jackett_test(), VUND_OK);
  EXPECT_EQ(vund_last_rc(), VUND_OK);
  EXPECT_EQ(calls(kTorznab), 1);
  EXPECT_EQ(log_entries(),
            (entries{{"JackettV2_Test_Indexers",
                      "Listing configured Jackett indexers (no search)..."},
                     {"JackettV2_Indexers",
                      "indexers: Tracker One, Tracker & Two"}}));
  EXPECT_EQ(vund_result_count(), 0);  // the search's rows are gone
  ASSERT_EQ(vund_indexer_count(), 2);
  EXPECT_STREQ(vund_indexer_id(1), "trackertwo");
  EXPECT_EQ(vund_jackett_stage(), 1);
  EXPECT_EQ(vund_warning_count(), 0);
}

// An empty but well-formed list counts as a success: the caller gets VUND_OK, and the warning and
// the JackettV2_NoIndexers entry tell of the gap. The Sonarr and Radarr tests differ, as an empty
// list there gives VUND_ERR_EMPTY.
TEST(OpsJackettTest, NoIndexerConfiguredPassesWithAWarning) {
  start();
  set(kTorznab, 200, "<?xml version=\"1.0\"?><indexers></indexers>");
  EXPECT_EQ(vund_jackett_test(), VUND_OK);
  EXPECT_EQ(warnings(),
            std::vector<std::string>{"Jackett: no indexer is configured"});
  EXPECT_EQ(log_entries(),
            (entries{{"JackettV2_Test_Indexers",
                      "Listing configured Jackett indexers (no search)..."},
                     {"JackettV2_NoIndexers",
                      "no indexer is configured in Jackett"}}));
  EXPECT_EQ(vund_indexer_count(), 0);
}

TEST(OpsJackettTest, FailuresLeaveNoIndexerList) {
  // The first two cases arrive with status 200, so the body decides: Torznab error 100 is a
  // rejected key, a login page an unusable answer. In the last two the status decides, with 401
  // kept apart from 500.
  const ops::answer_case cases[] = {
      {200, "<error code=\"100\" description=\"Invalid API Key\" />",
       VUND_ERR_AUTH, "Jackett: API key rejected (Torznab error 100)"},
      {200, "<html>login</html>", VUND_ERR_JSON,
       "Jackett: not a Torznab indexer list"},
      {401, "", VUND_ERR_AUTH,
       "Jackett indexer list: HTTP 401 (API key rejected)"},
      {500, "boom", VUND_ERR_HTTP, "Jackett indexer list: HTTP 500"},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.body);
    start();
    set(kTorznab, 200, fixture("ops/torznab_indexers.xml"));
    // A good run first fills the list and logs two entries. Only then do a count of 0 and a single
    // log entry after the failing run show that the old ones were dropped.
    ASSERT_EQ(vund_jackett_test(), VUND_OK);
    set(kTorznab, t.status, t.body);
    EXPECT_EQ(vund_jackett_test(), t.rc);
    EXPECT_STREQ(vund_last_error(), t.msg);
    EXPECT_EQ(vund_indexer_count(), 0);
    EXPECT_EQ(log_keys(), std::vector<std::string>{"JackettV2_Test_Indexers"});
  }
}

TEST(OpsArrTest, SonarrReadsFirstRootFolderAndUsableProfiles) {
  start();
  set(kSonarrRoot, 200, fixture("ops/rootfolder.json"));
  set(kSonarrQp, 200, fixture("ops/qualityprofile.json"));
  EXPECT_EQ(vund_sonarr_test(), VUND_OK);
  EXPECT_STREQ(vund_last_error(), "");
  EXPECT_STREQ(vund_rootfolder(), "/data/tv");
  ASSERT_EQ(vund_quality_profile_count(), 2);
  EXPECT_EQ(vund_quality_profile_id(0), 1);
  EXPECT_STREQ(vund_quality_profile_name(0), "Any");
  EXPECT_EQ(vund_quality_profile_id(1), 4);  // "4" given as a text
  EXPECT_STREQ(vund_quality_profile_name(1), "HD-1080p");
  EXPECT_EQ(vund_quality_profile_id(-1), -1);
  EXPECT_EQ(vund_quality_profile_id(2), -1);
  EXPECT_STREQ(vund_quality_profile_name(2), "");
  EXPECT_EQ(
      log_entries(),
      (entries{{"SonarrV3_Get_Rootfolder", "Get first Sonarr Rootfolder"},
               {"SonarrV3_Rootfolder", "rootfolder: /data/tv"},
               {"SonarrV3_Get_QualityProfile", "Getting quality profiles..."},
               {"SonarrV3_QualityProfile", "profile: Any, HD-1080p"}}));
}

TEST(OpsArrTest, RootFolderTrailingSeparators) {
  // Only the first element's path counts: in the last case it is empty, and /second is not taken
  // in its place. A path made up of separators alone ends up empty too, so a lone / means no root
  // folder.
  struct {
    const char *answer;
    const char *root;
  } cases[] = {
      {R"([{"path":"D:\\Media\\"}])", "D:\\Media"},
      {R"([{"path":"D:\\Media\\\\"}])", "D:\\Media"},
      {R"([{"path":"D:\\Media\\/"}])", "D:\\Media\\"},
      {R"([{"path":"/tv\\/\\"}])", "/tv\\"},
      {R"([{"path":"/srv/tv//"}])", "/srv/tv"},
      {R"([{"path":"/"}])", ""},
      {R"([{"path":"//\\\\"}])", ""},
      {R"([])", ""},
      {R"([{"id":1}])", ""},
      {R"([{"path":""},{"path":"/second"}])", ""},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.answer);
    start();
    set(kRadarrRoot, 200, t.answer);
    set(kRadarrQp, 200, R"([{"id":6,"name":"Ultra-HD"}])");
    bool empty = !*t.root;
    EXPECT_EQ(vund_radarr_test(), empty ? VUND_ERR_EMPTY : VUND_OK);
    EXPECT_STREQ(vund_rootfolder(), t.root);
    // An empty root folder does not stop the profiles from being read, so four entries come out
    // either way: announcement and outcome for the folder, then the same pair for the profiles.
    // The folder's outcome is at index 1.
    ASSERT_EQ(vund_test_log_count(), 4);
    if (empty) {
      EXPECT_STREQ(vund_last_error(), "Radarr: no root folder configured");
      EXPECT_STREQ(vund_test_log_key(1), "RadarrV3_NoRootfolder");
      EXPECT_STREQ(vund_test_log_text(1), "rootfolder is not set for radarr");
    } else {
      EXPECT_STREQ(vund_test_log_key(1), "RadarrV3_Rootfolder");
      EXPECT_EQ(vund_test_log_text(1), std::string("rootfolder: ") + t.root);
    }
    EXPECT_EQ(vund_quality_profile_count(), 1);  // both stay readable
  }
}

TEST(OpsArrTest, MissingRootFolderOrProfilesGiveEmpty) {
  // When both are missing, one message names both. The third list holds a bare number, an object
  // without an id and one whose id is not numeric; all three are passed over, which leaves the
  // same result as an empty list.
  struct {
    const char *root, *profiles, *msg;
  } cases[] = {
      {R"([{"path":"/tv"}])", "[]", "Sonarr: no quality profile"},
      {R"([{"path":"/"}])", "[]",
       "Sonarr: no root folder and no quality profile"},
      {R"([{"path":"/tv"}])", R"([5,{"name":"no id"},{"id":"x","name":"y"}])",
       "Sonarr: no quality profile"},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.profiles);
    start();
    set(kSonarrRoot, 200, t.root);
    set(kSonarrQp, 200, t.profiles);
    EXPECT_EQ(vund_sonarr_test(), VUND_ERR_EMPTY);
    EXPECT_STREQ(vund_last_error(), t.msg);
    EXPECT_EQ(vund_quality_profile_count(), 0);
    ASSERT_EQ(vund_test_log_count(), 4);
    EXPECT_STREQ(vund_test_log_key(3), "SonarrV3_NoQualityProfile");
    EXPECT_STREQ(vund_test_log_text(3), "not quality profiles availble");
    EXPECT_EQ(vund_quality_profile_pick(nullptr), -1);
  }
}

TEST(OpsArrTest, FailedRootFolderEndsTheTestBeforeProfiles) {
  const ops::answer_case cases[] = {
      {200, R"({"path":"/tv"})", VUND_ERR_JSON,
       "Sonarr rootfolder: not a JSON array"},
      {200, "<html/>", VUND_ERR_JSON, "Sonarr rootfolder: not a JSON array"},
      {401, "Unauthorized", VUND_ERR_AUTH,
       "Sonarr rootfolder: HTTP 401 (API key rejected)"},
      {502, "", VUND_ERR_HTTP, "Sonarr rootfolder: HTTP 502"},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.body);
    start();
    set(kSonarrRoot, t.status, t.body);
    set(kSonarrQp, 200, fixture("ops/qualityprofile.json"));
    EXPECT_EQ(vund_sonarr_test(), t.rc);
    EXPECT_STREQ(vund_last_error(), t.msg);
    // The profiles route has a good answer ready, so zero calls shows that the run stopped after
    // the root folder. A failed request is logged under the same key as a missing folder; the
    // return code tells them apart.
    EXPECT_EQ(calls(kSonarrQp), 0);
    EXPECT_EQ(
        log_entries(),
        (entries{
            {"SonarrV3_Get_Rootfolder", "Get first Sonarr Rootfolder"},
            {"SonarrV3_NoRootfolder", "rootfolder is not set for sonarr"}}));
  }
  // A transport failure is reported the same way.
  start();
  vund_fake_fail(kSonarrRoot.c_str(), nullptr);
  EXPECT_EQ(vund_sonarr_test(), VUND_ERR_TRANSPORT);
  EXPECT_EQ(vund_test_log_count(), 2);
}

TEST(OpsArrTest, NoTransportOrConfigurationLogsOnlyTheAnnouncement) {
  // start() would configure every service and select the scripted transport, the two things this
  // test must be without in turn. The announcement is logged before either is checked.
  vund_reset();
  vund_fake_reset();
  vund_use_fake();
  EXPECT_EQ(vund_radarr_test(), VUND_ERR_NOT_CONFIGURED);
  EXPECT_STREQ(vund_last_error(), "Radarr is not configured");
  EXPECT_EQ(log_keys(), std::vector<std::string>{"RadarrV3_Get_Rootfolder"});

  // This reset also drops the scripted transport chosen above. With Radarr configured, the call
  // now gets past that check and fails for want of a transport.
  vund_reset();
  ASSERT_EQ(vund_radarr_configure("10.0.0.3", 0, 0, kKey), VUND_OK);
  EXPECT_EQ(vund_radarr_test(), VUND_ERR_NO_IO);
  EXPECT_EQ(log_keys(), std::vector<std::string>{"RadarrV3_Get_Rootfolder"});
}

TEST(OpsArrTest, ProfilesAnswerNotAnArrayKeepsTheRootFolder) {
  start();
  set(kRadarrRoot, 200, fixture("ops/rootfolder.json"));
  set(kRadarrQp, 200, R"({"id":1,"name":"Any"})");
  EXPECT_EQ(vund_radarr_test(), VUND_ERR_JSON);
  EXPECT_STREQ(vund_last_error(), "Radarr qualityprofile: not a JSON array");
  EXPECT_STREQ(vund_rootfolder(), "/data/tv");
  EXPECT_EQ(vund_quality_profile_count(), 0);
  // Unlike an empty profile list, an answer that is not a list logs no outcome, so the log ends at
  // the profiles announcement.
  EXPECT_EQ(log_keys(), (std::vector<std::string>{
                            "RadarrV3_Get_Rootfolder", "RadarrV3_Rootfolder",
                            "RadarrV3_Get_QualityProfile"}));
}

// Both services fill one shared root folder and profile list. If a failing run did not clear them,
// Radarr's /movies could be taken for Sonarr's folder.
TEST(OpsArrTest, ATestDropsWhatTheOtherServiceLeft) {
  start();
  set(kRadarrRoot, 200, R"([{"path":"/movies"}])");
  set(kRadarrQp, 200, fixture("ops/qualityprofile.json"));
  ASSERT_EQ(vund_radarr_test(), VUND_OK);
  ASSERT_STREQ(vund_rootfolder(), "/movies");

  set(kSonarrRoot, 403, "");
  EXPECT_EQ(vund_sonarr_test(), VUND_ERR_AUTH);
  EXPECT_STREQ(vund_rootfolder(), "");
  EXPECT_EQ(vund_quality_profile_count(), 0);
}

TEST(OpsArrTest, ProfilePick) {
  start();
  set(kSonarrRoot, 200, R"([{"path":"/tv"}])");
  set(kSonarrQp, 200, fixture("ops/qualityprofile.json"));  // 1 Any, 4 HD-1080p
  ASSERT_EQ(vund_sonarr_test(), VUND_OK);
  // Profile 1 is first in the list and serves as the fallback, so a result of 4 marks a real
  // match. Ids match only as plain decimal text, which rules out 04, +4 and added spaces, and
  // names are case-sensitive.
  struct {
    const char *wanted;
    int id;
  } cases[] = {
      {"4", 4},  {"HD-1080p", 4}, {"hd-1080p", 1}, {nullptr, 1},
      {"", 1},   {"04", 1},       {"+4", 1},       {" 4", 1},
      {"4 ", 1}, {"Any", 1},      {"9", 1},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.wanted ? t.wanted : "(null)");
    EXPECT_EQ(vund_quality_profile_pick(t.wanted), t.id);
  }

  // Ids are tried over the whole list before any name.
  set(kSonarrQp, 200,
      R"([{"id":7,"name":"4"},{"id":-3,"name":"neg"},{"id":4,"name":"HD"}])");
  ASSERT_EQ(vund_sonarr_test(), VUND_OK);
  // The first profile is named 4 but has the id 7. Testing id and name together, profile by
  // profile, would stop there and return 7.
  EXPECT_EQ(vund_quality_profile_pick("4"), 4);
  EXPECT_EQ(vund_quality_profile_pick("-3"), -3);
  EXPECT_EQ(vund_quality_profile_pick("neg"), -3);
  EXPECT_EQ(vund_quality_profile_pick("7"), 7);
}

// A profile id beyond int is no id to send: cut to 32 bits, 4294967297
// would pick profile 1.
TEST(OpsArrTest, ProfileIdBeyondIntIsPassedOver) {
  start();
  set(kRadarrRoot, 200, R"([{"path":"/movies"}])");
  set(kRadarrQp, 200,
      R"([{"id":4294967297,"name":"Wide"},{"id":-4294967295,"name":"Low"},)"
      R"({"id":4,"name":"HD"}])");
  ASSERT_EQ(vund_radarr_test(), VUND_OK);
  // -4294967295 is 1 - 4294967296, so its low 32 bits give 1 as well. Neither profile is listed,
  // and asking for Wide or 1 falls back to the one that is left, id 4.
  ASSERT_EQ(vund_quality_profile_count(), 1);
  EXPECT_EQ(vund_quality_profile_id(0), 4);
  EXPECT_EQ(vund_quality_profile_pick("Wide"), 4);
  EXPECT_EQ(vund_quality_profile_pick("1"), 4);
}

}  // namespace
