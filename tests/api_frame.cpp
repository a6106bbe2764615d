// The frame through the exports: result names, diagnostics, configuration,
// transport selection, time-out and reset.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "kestrune-quorvane-indexer-client.h"

namespace {

// Every test starts and ends with two resets because the exports work on state shared by the whole
// process. vund_reset alone leaves scripted routes and their call counts standing, as the last
// test shows, so the scripted transport is reset by a call of its own.
class Frame : public ::testing::Test {
 protected:
  void SetUp() override {
    vund_reset();
    vund_fake_reset();
  }
  // Runs even when an ASSERT ends a test body early, so a half-finished test can't pass its
  // configuration or routes on to the next.
  void TearDown() override {
    vund_reset();
    vund_fake_reset();
  }
};

TEST_F(Frame, VersionAndResultNames) {
  EXPECT_STREQ(vund_version(), VUND_VERSION);
  // The rows past -14 and above 1 pin the fallback name at both edges of the named range and at
  // both ends of int. INT_MIN is written as a subtraction because 2147483648 doesn't fit an int.
  const struct {
    int rc;
    const char *name;
  } names[] = {
      {1, "PARTIAL"},
      {0, "OK"},
      {-1, "ERR_TRANSPORT"},
      {-2, "ERR_HTTP"},
      {-3, "ERR_AUTH"},
      {-4, "ERR_JSON"},
      {-5, "ERR_NOT_CONFIGURED"},
      {-6, "ERR_NOT_FOUND"},
      {-7, "ERR_EMPTY"},
      {-8, "ERR_NOT_ARMED"},
      {-9, "ERR_NO_IO"},
      {-10, "ERR_INVALID_ARG"},
      {-11, "ERR_OOM"},
      {-12, "ERR_INDEXERS"},
      {-13, "ERR_BUSY"},
      {-14, "ERR_RATE_LIMITED"},
      {-15, "ERR_UNKNOWN"},
      {2, "ERR_UNKNOWN"},
      {-2147483647 - 1, "ERR_UNKNOWN"},
      {2147483647, "ERR_UNKNOWN"},
  };
  for (const auto &n : names) EXPECT_STREQ(vund_strerror(n.rc), n.name) << n.rc;
}

TEST_F(Frame, ConfigureHostRule) {
  // 253 bytes is the longest host accepted and 254 the first refused. Both strings must outlive
  // the table, which holds only their c_str pointers.
  const std::string h253(253, 'a'), h254(254, 'a');
  // Bytes above 0x7f pass, while blanks, control characters and URL delimiters are refused. An
  // IPv6 address is given bare: with brackets it is refused.
  const struct {
    const char *host;
    int ok;
  } hosts[] = {
      {"10.0.0.2", 1},    {"media.local", 1},
      {"fe80::1", 1},     {"host_name-1", 1},
      {"h\xc3\xa9te", 1}, {h253.c_str(), 1},
      {h254.c_str(), 0},  {"", 0},
      {nullptr, 0},       {" lead", 0},
      {"a b", 0},         {"user@host", 0},
      {"host/path", 0},   {"[fe80::1]", 0},
      {"host?x=1", 0},    {"host#frag", 0},
      {"ho%41st", 0},     {"a\\b", 0},
      {"a\"b", 0},        {"a<b", 0},
      {"a>b", 0},         {"tab\there", 0},
      {"del\x7f", 0},     {"nl\n", 0},
  };
  for (const auto &h : hosts) {
    // Port and key stay valid in every row, so only the host can decide the result.
    int rc = vund_jackett_configure(h.host, 0, 0, "key");
    EXPECT_EQ(rc, h.ok ? VUND_OK : VUND_ERR_INVALID_ARG)
        << (h.host ? h.host : "(null)");
    EXPECT_EQ(vund_last_rc(), rc);
    EXPECT_STREQ(vund_last_error(), h.ok ? "" : "Jackett: invalid host");
  }
}

TEST_F(Frame, ConfigureComposesBaseUrl) {
  EXPECT_EQ(vund_sonarr_configure("10.0.0.2", 0, 0, "k"), VUND_OK);
  EXPECT_STREQ(vund_base_url(1), "http://10.0.0.2:8989");
  // The colons of an IPv6 host would run into the one before the port, so the base URL puts the
  // address in brackets.
  EXPECT_EQ(vund_jackett_configure("fe80::1", 0, 1, "k"), VUND_OK);
  EXPECT_STREQ(vund_base_url(0), "https://[fe80::1]:9117");
  // Any nonzero TLS flag selects https, here 7, and 65535 is the highest port accepted.
  EXPECT_EQ(vund_radarr_configure("r.lan", 65535, 7, "k"), VUND_OK);
  EXPECT_STREQ(vund_base_url(2), "https://r.lan:65535");
  // A negative port means the default just as 0 does, so -1 gives 7878. The new call also replaces
  // the https of the one before.
  EXPECT_EQ(vund_radarr_configure("r.lan", -1, 0, "k"), VUND_OK);
  EXPECT_STREQ(vund_base_url(2), "http://r.lan:7878");

  EXPECT_STREQ(vund_base_url(3), "");  // Prowlarr, not configured
  EXPECT_STREQ(vund_base_url(4), "");
  EXPECT_STREQ(vund_base_url(-1), "");
  EXPECT_EQ(vund_default_port(0), 9117);
  EXPECT_EQ(vund_default_port(1), 8989);
  EXPECT_EQ(vund_default_port(2), 7878);
  EXPECT_EQ(vund_default_port(5), 0);
  EXPECT_EQ(vund_default_port(-1), 0);
}

TEST_F(Frame, FailedConfigureKeepsPreviousOne) {
  ASSERT_EQ(vund_sonarr_configure("10.0.0.2", 0, 0, "k"), VUND_OK);
  // The refused calls name a different host, so a configure that stored anything before its checks
  // were done would show in the base URL compared below.
  EXPECT_EQ(vund_sonarr_configure("other", 0, 0, ""), VUND_ERR_INVALID_ARG);
  EXPECT_STREQ(vund_last_error(), "Sonarr: empty API key");
  EXPECT_EQ(vund_sonarr_configure("other", 0, 0, nullptr),
            VUND_ERR_INVALID_ARG);
  EXPECT_EQ(vund_sonarr_configure("other", 65536, 0, "k"),
            VUND_ERR_INVALID_ARG);
  EXPECT_STREQ(vund_last_error(), "Sonarr: port out of range");
  EXPECT_STREQ(vund_base_url(1), "http://10.0.0.2:8989");
  // checks run host first, then key, then port
  EXPECT_EQ(vund_radarr_configure("a/b", 70000, 0, ""), VUND_ERR_INVALID_ARG);
  EXPECT_STREQ(vund_last_error(), "Radarr: invalid host");
  // Each call mends one argument of the call before, which brings up the next check: with the host
  // valid the empty key is reported, and with the key valid the port 70000.
  EXPECT_EQ(vund_radarr_configure("ok", 70000, 0, ""), VUND_ERR_INVALID_ARG);
  EXPECT_STREQ(vund_last_error(), "Radarr: empty API key");
  EXPECT_EQ(vund_radarr_configure("ok", 70000, 0, "k"), VUND_ERR_INVALID_ARG);
  EXPECT_STREQ(vund_last_error(), "Radarr: port out of range");
  EXPECT_STREQ(vund_base_url(2), "");
}

TEST_F(Frame, OperationClearsPreviousDiagnostics) {
  EXPECT_EQ(vund_jackett_configure("", 0, 0, "k"), VUND_ERR_INVALID_ARG);
  EXPECT_STRNE(vund_last_error(), "");
  EXPECT_EQ(vund_jackett_configure("h", 0, 0, "k"), VUND_OK);
  EXPECT_STREQ(vund_last_error(), "");
  EXPECT_EQ(vund_warning_count(), 0);
  EXPECT_EQ(vund_last_http_code(), 0);
  EXPECT_EQ(vund_last_rc(), 0);
}

TEST_F(Frame, SettingExportsLeaveDiagnosticsAlone) {
  EXPECT_EQ(vund_jackett_configure("", 0, 0, "k"), VUND_ERR_INVALID_ARG);
  // This failure is told by the return value alone; the last result stays that of the refused
  // configure.
  EXPECT_EQ(vund_use_curl(), VUND_ERR_NO_IO);
  vund_use_fake();
  vund_set_io(nullptr);
  vund_arm_library_writes(1);
  EXPECT_EQ(vund_last_rc(), VUND_ERR_INVALID_ARG);
  EXPECT_STREQ(vund_last_error(), "Jackett: invalid host");
}

TEST_F(Frame, OutOfRangeDiagnosticsAreEmpty) {
  EXPECT_STREQ(vund_warning(0), "");
  EXPECT_STREQ(vund_warning(-1), "");
  EXPECT_STREQ(vund_warning(64), "");
  EXPECT_STREQ(vund_test_log_key(0), "");
  EXPECT_STREQ(vund_test_log_text(-1), "");
  EXPECT_EQ(vund_test_log_count(), 0);
}

TEST_F(Frame, TimeoutSetting) {
  EXPECT_EQ(vund_timeout_ms(), 100000);
  vund_set_timeout_ms(2500);
  EXPECT_EQ(vund_timeout_ms(), 2500);
  vund_set_timeout_ms(0);
  EXPECT_EQ(vund_timeout_ms(), 100000);
  vund_set_timeout_ms(-7);
  EXPECT_EQ(vund_timeout_ms(), 100000);
  // Sets a value other than the default again, since -7 has already restored 100000 and the check
  // after the reset would otherwise prove nothing.
  vund_set_timeout_ms(1);
  vund_reset();
  EXPECT_EQ(vund_timeout_ms(), 100000);
}

TEST_F(Frame, ResetForgetsEverythingButScriptedRoutes) {
  ASSERT_EQ(vund_fake_set("http://x/", 200, "[]"), VUND_OK);
  ASSERT_EQ(vund_radarr_configure("h", 0, 0, "k"), VUND_OK);
  vund_use_fake();
  // Any nonzero argument arms, and the state reads back as 1, not as the 5 passed in.
  vund_arm_library_writes(5);
  EXPECT_EQ(vund_library_writes_armed(), 1);
  vund_reset();
  EXPECT_EQ(vund_library_writes_armed(), 0);
  EXPECT_STREQ(vund_base_url(2), "");
  EXPECT_EQ(vund_result_count(), 0);
  EXPECT_EQ(vund_lookup_match(), -1);
  EXPECT_STREQ(vund_rootfolder(), "");
  EXPECT_EQ(vund_fake_calls("http://x/"), 0);
  // the route survives: scripting it again keeps one route, whose count runs on
  EXPECT_EQ(vund_fake_set("http://x/", 200, "[1]"), VUND_OK);
}

// A host transport that answers every GET with an empty library.
struct counting_io {
  int gets = 0;
  // Static, so that it fits the plain function pointer in kestrune_io; the object arrives through
  // ctx, the record's first member.
  static int get(void *ctx, const char *, char **ob, long *code, char **) {
    static_cast<counting_io *>(ctx)->gets++;
    *ob = strdup("[]");
    *code = 200;
    return 0;
  }
};

TEST_F(Frame, TransportSelection) {
  counting_io host;
  kestrune_io io{&host, counting_io::get, nullptr, nullptr};
  // The exact request that a find of 603 sends with host r, default port 7878 and key k. The route
  // matches only while these agree with the configure call below.
  const char *url = "http://r:7878/api/v3/movie?apikey=k&tmdbId=603";
  const char *no_io = "no transport installed (vund_set_io / vund_use_curl)";
  ASSERT_EQ(vund_radarr_configure("r", 0, 0, "k"), VUND_OK);
  // The scripted answer holds id 9 and the host's an empty list, so a find returning 9 or 0 tells
  // which transport served it.
  ASSERT_EQ(vund_fake_set(url, 200, "[{\"tmdbId\":603,\"id\":9}]"), VUND_OK);

  EXPECT_EQ(vund_radarr_library_find(603), VUND_ERR_NO_IO);  // none selected
  EXPECT_STREQ(vund_last_error(), no_io);
  vund_use_fake();
  vund_set_io(&io);  // the host's record replaces the scripted transport
  EXPECT_EQ(vund_radarr_library_find(603), 0);
  EXPECT_EQ(host.gets, 1);
  vund_use_fake();  // and the other way round
  EXPECT_EQ(vund_radarr_library_find(603), 9);
  // A successful find leaves the id it returned as the last result, not VUND_OK.
  EXPECT_EQ(vund_last_rc(), 9);
  EXPECT_EQ(vund_fake_calls(url), 1);
  vund_set_io(nullptr);
  EXPECT_EQ(vund_radarr_library_find(603), VUND_ERR_NO_IO);
  // Selects a working transport first, so that the find after the failed vund_use_curl shows that
  // the failure deselects it.
  vund_use_fake();
  EXPECT_EQ(vund_use_curl(), VUND_ERR_NO_IO);
  EXPECT_EQ(vund_last_rc(), VUND_ERR_NO_IO) << "kept from the call before";
  EXPECT_EQ(vund_radarr_library_find(603), VUND_ERR_NO_IO);
  // Both counts still stand at 1: the refused finds reached neither transport.
  EXPECT_EQ(host.gets, 1);
  EXPECT_EQ(vund_fake_calls(nullptr), 1);
}

TEST_F(Frame, ResetDropsConfigurationAndTransport) {
  const char *url = "http://r:7878/api/v3/movie?apikey=k&tmdbId=603";
  ASSERT_EQ(vund_fake_set(url, 200, "[]"), VUND_OK);
  ASSERT_EQ(vund_radarr_configure("r", 0, 0, "k"), VUND_OK);
  vund_use_fake();
  EXPECT_EQ(vund_radarr_library_find(603), 0);
  vund_reset();
  // Configuration is checked before the transport. The reset dropped both, yet only the first is
  // reported; the missing transport shows once Radarr is configured again.
  EXPECT_EQ(vund_radarr_library_find(603), VUND_ERR_NOT_CONFIGURED);
  EXPECT_STREQ(vund_last_error(), "Radarr is not configured");
  ASSERT_EQ(vund_radarr_configure("r", 0, 0, "k"), VUND_OK);
  EXPECT_EQ(vund_radarr_library_find(603), VUND_ERR_NO_IO);
  EXPECT_EQ(vund_fake_calls(url), 1) << "routes survive vund_reset";
}

}  // namespace
