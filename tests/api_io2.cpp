// Services where users keep them: URL bases with a path prefix, the key as
// a header, extra headers that never show, rate limits, versions and
// deprecations, through the scripted transport as a kestrune_io2.
#include <time.h>

#include <algorithm>
#include <functional>

#include "api_ops_util.h"

using namespace ops;

namespace {

using strings = std::vector<std::string>;

// A URL as the scripted transport sees it with headers: no key for the *arr
// services.
std::string hurl(const std::string &base, const std::string &path,
                 const std::string &q = "") {
  // An empty q adds no question mark, since routes match the whole URL: hurl(b, "/api/v3/movie")
  // is the URL the add is posted to.
  return base + path + (q.empty() ? "" : "?" + q);
}

// Every text the library produced for the last call.
std::string all_texts() {
  // Gathers last error, warnings, test log and result JSON in one string, so one search can show
  // whether a secret got into any of them.
  std::string s = vund_last_error();
  for (int i = 0; i < vund_warning_count(); i++)
    s += "\n" + std::string(vund_warning(i));
  for (int i = 0; i < vund_test_log_count(); i++)
    s += "\n" + std::string(vund_test_log_key(i)) + vund_test_log_text(i);
  return s + "\n" + vund_result_json();
}

// ---- The URL table ----------------------------------------------------------

TEST(ConfigureUrl, AcceptedFormsAndTheirBase) {
  // The scheme is turned to lower case while the host keeps its spelling. Trailing slashes go, so
  // requests can append paths that begin with one. A port is normalised, 08989 to 8989, and none
  // is added where none was given. Escapes such as %20 and %25 stay as written. Dots alone do no
  // harm to a path: "." and "x..." are kept, unlike a '..' segment.
  const struct {
    const char *url, *base;
  } cases[] = {
      {"http://nas.example", "http://nas.example"},
      {"HTTPS://Nas.Example/", "https://Nas.Example"},
      {"https://nas.example/sonarr", "https://nas.example/sonarr"},
      {"https://nas.example/sonarr//", "https://nas.example/sonarr"},
      {"http://10.0.0.2:8989", "http://10.0.0.2:8989"},
      {"http://10.0.0.2:08989/a/b", "http://10.0.0.2:8989/a/b"},
      {"http://[fe80::1]:7878/radarr", "http://[fe80::1]:7878/radarr"},
      {"http://[::1]", "http://[::1]"},
      {"http://[fe80::1%25eth0]:1/x", "http://[fe80::1%25eth0]:1/x"},
      {"hTtP://h:65535/my%20apps/so~n_arr-1.2",
       "http://h:65535/my%20apps/so~n_arr-1.2"},
      {"http://h/a:b@c!$&'()*+,;=", "http://h/a:b@c!$&'()*+,;="},
      {"http://h/.hidden/./x...", "http://h/.hidden/./x..."},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.url);
    // Each case starts unconfigured, so a base cannot be left over from the one before.
    vund_reset();
    EXPECT_EQ(vund_configure_url(VUND_SVC_SONARR, k.url, "key"), VUND_OK)
        << vund_last_error();
    EXPECT_STREQ(vund_base_url(VUND_SVC_SONARR), k.base);
  }
}

TEST(ConfigureUrl, RefusedFormsNameThePartAndKeepTheConfiguration) {
  // The '..' check sees through escapes in either case, so /%2E%2e/ is refused like /../. Without
  // brackets, fe80::1 splits at a colon and the rest is no port, which is why the message names
  // the port. An empty port after a colon is refused and not taken as the default.
  const struct {
    const char *url, *msg;
  } cases[] = {
      {nullptr, "Radarr: URL is empty"},
      {"", "Radarr: URL is empty"},
      {"ftp://h/x", "Radarr: URL scheme must be http or https"},
      {"httpx://h", "Radarr: URL scheme must be http or https"},
      {"h:7878/radarr", "Radarr: URL scheme must be http or https"},
      {"http://user:pw@h/x", "Radarr: URL must not hold user information"},
      {"http://h/x?apikey=1", "Radarr: URL must not hold a query"},
      {"http://h?x", "Radarr: URL must not hold a query"},
      {"http://h/x#top", "Radarr: URL must not hold a fragment"},
      {"http://", "Radarr: URL has an empty host"},
      {"http:///radarr", "Radarr: URL has an empty host"},
      {"http://:7878", "Radarr: URL has an empty host"},
      {"http://[]:1", "Radarr: URL has an empty host"},
      {"http://h:0", "Radarr: URL port must be 1..65535"},
      {"http://h:65536", "Radarr: URL port must be 1..65535"},
      {"http://h:", "Radarr: URL port must be 1..65535"},
      {"http://h:12x", "Radarr: URL port must be 1..65535"},
      {"http://h:-1", "Radarr: URL port must be 1..65535"},
      {"http://h x/", "Radarr: URL holds blanks or control characters"},
      {"http://h/a b", "Radarr: URL holds blanks or control characters"},
      {"http://h/a\tb", "Radarr: URL holds blanks or control characters"},
      {"http://h/a\x7f", "Radarr: URL holds blanks or control characters"},
      {"http://h/../x", "Radarr: URL path has a '..' segment"},
      {"http://h/a/..", "Radarr: URL path has a '..' segment"},
      {"http://h/a/%2E%2e/b", "Radarr: URL path has a '..' segment"},
      {"http://h/a/.%2e", "Radarr: URL path has a '..' segment"},
      {"http://h/a\\b",
       "Radarr: URL path holds a character a path may not hold"},
      {"http://h/a\"b",
       "Radarr: URL path holds a character a path may not hold"},
      {"http://h/caf\xc3\xa9",
       "Radarr: URL path holds a character a path may not hold"},
      {"http://h/a%2", "Radarr: URL path holds a '%' that is no escape"},
      {"http://h/a%zz", "Radarr: URL path holds a '%' that is no escape"},
      {"http://h%41/", "Radarr: URL host is not a name or an address"},
      {"http://fe80::1/", "Radarr: URL port must be 1..65535"},
      {"http://[fe80::1/", "Radarr: URL host is not a name or an address"},
      {"http://[nas]/", "Radarr: URL host is not a name or an address"},
      {"http://[::1]x/", "Radarr: URL host is not a name or an address"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.url ? k.url : "(null)");
    vund_reset();
    // A working configuration goes in first, so the base read below shows whether the refused URL
    // replaced any of it.
    ASSERT_EQ(
        vund_configure_url(VUND_SVC_RADARR, "http://10.0.0.3:7878/r", "k3y"),
        VUND_OK);
    EXPECT_EQ(vund_configure_url(VUND_SVC_RADARR, k.url, "k3y"),
              VUND_ERR_INVALID_ARG);
    EXPECT_EQ(vund_last_rc(), VUND_ERR_INVALID_ARG);
    EXPECT_STREQ(vund_last_error(), k.msg);
    EXPECT_STREQ(vund_base_url(VUND_SVC_RADARR), "http://10.0.0.3:7878/r");
  }
  // The key is checked too, even with a good URL.
  EXPECT_EQ(vund_configure_url(VUND_SVC_RADARR, "http://h", ""),
            VUND_ERR_INVALID_ARG);
  EXPECT_STREQ(vund_last_error(), "Radarr: empty API key");
  // Services are numbered 0 to 3, so 4 is the first unknown one.
  EXPECT_EQ(vund_configure_url(4, "http://h", "k"), VUND_ERR_INVALID_ARG);
  EXPECT_STREQ(vund_last_error(), "unknown service");
}

// Without a port the scheme's own is meant, behind a proxy; the old form
// still fills in the service's default and knows no prefix.
TEST(ConfigureUrl, PortsAndTheOldForm) {
  vund_reset();
  vund_fake_reset();
  vund_use_fake_headers();
  ASSERT_EQ(
      vund_configure_url(VUND_SVC_SONARR, "https://nas.example/sonarr", kKey),
      VUND_OK);
  set("https://nas.example/sonarr/api/v3/series?tvdbId=1", 200, "[]");
  // The scripted route has no port. Had the library filled in 8989, the request would have missed
  // the route; 0 is the answer for a series that is not in the library.
  EXPECT_EQ(vund_sonarr_library_find(1), 0) << vund_last_error();
  // Port 0 asks for the service's default, and the 1 selects https. The earlier /sonarr prefix is
  // gone, because this form replaces the whole base.
  ASSERT_EQ(vund_sonarr_configure("nas.example", 0, 1, kKey), VUND_OK);
  EXPECT_STREQ(vund_base_url(VUND_SVC_SONARR), "https://nas.example:8989");
}

// ---- Where the key goes ----------------------------------------------------

TEST(KeyPlacement, ArrServicesGetAHeaderJackettItsQuery) {
  // The route says where the key belongs: hurl builds URLs without it, while url puts it into the
  // query, as Jackett needs. A key in the wrong place misses the route.
  const struct {
    int svc;
    std::string route;
    std::function<int()> call;
  } cases[] = {
      {VUND_SVC_SONARR, hurl(base(1), "/api/v3/series", "tvdbId=121361"),
       [] { return vund_sonarr_library_find(121361); }},
      {VUND_SVC_RADARR, hurl(base(2), "/api/v3/movie", "tmdbId=603"),
       [] { return vund_radarr_library_find(603); }},
      {VUND_SVC_PROWLARR,
       hurl(base(3), "/api/v1/search", "query=q&type=search"),
       [] {
         return vund_prowlarr_search(VUND_KIND_ANY, nullptr, nullptr, "q");
       }},
      {VUND_SVC_JACKETT, url(0, "/api/v2.0/indexers/all/results", "Query=q"),
       [] { return vund_jackett_search_query("q"); }},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.route);
    start();
    vund_use_fake_headers();
    set(k.route, 200, "[]");
    // The result does not matter here, only which request went out and with what headers.
    k.call();
    EXPECT_EQ(calls(k.route), 1) << vund_last_error();
    // Counts requests to all URLs, so nothing else was sent, with or without the key.
    EXPECT_EQ(vund_fake_calls(nullptr), 1);
    EXPECT_STREQ(vund_fake_last_method(), "GET");
    EXPECT_STREQ(vund_fake_last_headers(),
                 k.svc == VUND_SVC_JACKETT ? "" : "X-Api-Key: s3cr3t key/+");
  }
  // The old kind of record keeps the key in every query.
  start();
  set(url(1, "/api/v3/series", "tvdbId=121361"), 200, "[]");
  // start alone installs the transport without headers, and the same find now matches the route
  // that holds the key.
  EXPECT_EQ(vund_sonarr_library_find(121361), 0);
  EXPECT_STREQ(vund_fake_last_method(), "GET");
  EXPECT_STREQ(vund_fake_last_headers(), "");
}

// ---- Extra headers ---------------------------------------------------------

TEST(ExtraHeaders, SentAfterTheKeyReplacedAndRemoved) {
  start();
  vund_use_fake_headers();
  const std::string find = hurl(base(1), "/api/v3/series", "tvdbId=1");
  set(find, 200, "[]");
  ASSERT_EQ(
      vund_set_header(VUND_SVC_SONARR, "CF-Access-Client-Id", "id.access"),
      VUND_OK);
  ASSERT_EQ(
      vund_set_header(VUND_SVC_SONARR, "CF-Access-Client-Secret", "s-one"),
      VUND_OK);
  // Header names compare without case, so this replaces the value and takes over the new spelling
  // instead of adding a third header.
  ASSERT_EQ(
      vund_set_header(VUND_SVC_SONARR, "cf-access-client-secret", "s-two"),
      VUND_OK);
  ASSERT_EQ(vund_sonarr_library_find(1), 0);
  EXPECT_STREQ(vund_fake_last_headers(),
               "X-Api-Key: s3cr3t key/+\nCF-Access-Client-Id: id.access\n"
               "cf-access-client-secret: s-two");
  // A null value removes the header, again without regard to case; removing one that was never set
  // is no error.
  ASSERT_EQ(vund_set_header(VUND_SVC_SONARR, "CF-ACCESS-CLIENT-ID", nullptr),
            VUND_OK);
  ASSERT_EQ(vund_set_header(VUND_SVC_SONARR, "Not-There", nullptr), VUND_OK);
  ASSERT_EQ(vund_sonarr_library_find(1), 0);
  EXPECT_STREQ(vund_fake_last_headers(),
               "X-Api-Key: s3cr3t key/+\ncf-access-client-secret: s-two");
  // Another service's requests carry none of them.
  set(hurl(base(2), "/api/v3/movie", "tmdbId=2"), 200, "[]");
  ASSERT_EQ(vund_radarr_library_find(2), 0);
  EXPECT_STREQ(vund_fake_last_headers(), "X-Api-Key: s3cr3t key/+");
  // Kept by a new configuration, gone after a reset.
  ASSERT_EQ(vund_sonarr_configure("10.0.0.2", 0, 0, kKey), VUND_OK);
  ASSERT_EQ(vund_sonarr_library_find(1), 0);
  EXPECT_NE(std::string(vund_fake_last_headers()).find("s-two"),
            std::string::npos);
  // After a reset the transport and the configuration are set up again, while the scripted route
  // still answers; only the extra headers are missing from the request.
  vund_reset();
  vund_use_fake_headers();
  ASSERT_EQ(vund_sonarr_configure("10.0.0.2", 0, 0, kKey), VUND_OK);
  ASSERT_EQ(vund_sonarr_library_find(1), 0);
  EXPECT_STREQ(vund_fake_last_headers(), "X-Api-Key: s3cr3t key/+");
}

TEST(ExtraHeaders, RefusalsKeepTheHeaders) {
  start();
  ASSERT_EQ(vund_set_header(VUND_SVC_SONARR, "X-Keep", "v"), VUND_OK);
  // Names of the library's own headers are refused in any case, and Content-Length even with a
  // null value, so asking for removal is no way round. CR or LF in a value would start a new
  // header line in the request. The value v set above must survive all of this.
  const struct {
    int svc;
    const char *name, *value, *msg;
  } cases[] = {
      {VUND_SVC_SONARR, nullptr, "v",
       "Sonarr: header name is not an HTTP token"},
      {VUND_SVC_SONARR, "", "v", "Sonarr: header name is not an HTTP token"},
      {VUND_SVC_SONARR, "X Keep", "v",
       "Sonarr: header name is not an HTTP token"},
      {VUND_SVC_SONARR, "X-Keep:", "v",
       "Sonarr: header name is not an HTTP token"},
      {VUND_SVC_SONARR, "X\xc3\xa9", "v",
       "Sonarr: header name is not an HTTP token"},
      {VUND_SVC_SONARR, "x-api-key", "v",
       "Sonarr: header X-Api-Key is one the library sets"},
      {VUND_SVC_SONARR, "CONTENT-TYPE", "v",
       "Sonarr: header Content-Type is one the library sets"},
      {VUND_SVC_SONARR, "Content-Length", nullptr,
       "Sonarr: header Content-Length is one the library sets"},
      {VUND_SVC_SONARR, "host", "v",
       "Sonarr: header Host is one the library sets"},
      {VUND_SVC_SONARR, "X-Keep", "a\r\nX-Evil: 1",
       "Sonarr: header X-Keep: value holds CR or LF"},
      {VUND_SVC_SONARR, "X-Keep", "a\n",
       "Sonarr: header X-Keep: value holds CR or LF"},
      {7, "X-Keep", "v", "unknown service"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.msg);
    EXPECT_EQ(vund_set_header(k.svc, k.name, k.value), VUND_ERR_INVALID_ARG);
    EXPECT_EQ(vund_last_rc(), VUND_ERR_INVALID_ARG);
    EXPECT_STREQ(vund_last_error(), k.msg);
  }
  // Sixteen at most; replacing one of them is still allowed.
  for (int i = 1; i < VUND_MAX_HEADERS; i++)
    ASSERT_EQ(vund_set_header(VUND_SVC_SONARR,
                              ("X-H" + std::to_string(i)).c_str(), "v"),
              VUND_OK);
  // X-Keep and X-H1 to X-H15 make sixteen, so this one is the seventeenth.
  EXPECT_EQ(vund_set_header(VUND_SVC_SONARR, "X-One-Too-Many", "v"),
            VUND_ERR_INVALID_ARG);
  EXPECT_STREQ(vund_last_error(), "Sonarr: at most 16 extra headers");
  EXPECT_EQ(vund_set_header(VUND_SVC_SONARR, "X-H3", "w"), VUND_OK);
  vund_use_fake_headers();
  set(hurl(base(1), "/api/v3/series", "tvdbId=1"), 200, "[]");
  ASSERT_EQ(vund_sonarr_library_find(1), 0);
  const std::string sent = vund_fake_last_headers();
  // Seventeen lines, the key and sixteen extra headers, are joined by 16 newlines.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), '\n'), 16);
  // With newlines on both sides, the match means a whole line; X-Keep still has the value v from
  // before the refusals.
  EXPECT_NE(sent.find("\nX-Keep: v\n"), std::string::npos);
  EXPECT_NE(sent.find("\nX-H3: w\n"), std::string::npos);
}

// A transport that cannot carry them must not send the request without them.
TEST(ExtraHeaders, OldTransportIsRefusedAndNothingSent) {
  start();  // the scripted kestrune_io
  ASSERT_EQ(vund_set_header(VUND_SVC_RADARR, "Authorization", "Basic eDp5"),
            VUND_OK);
  set(url(2, "/api/v3/movie", "tmdbId=603"), 200, "[]");
  // Having headers set is what brings the refusal: Radarr's find fails before a request, although
  // its route is scripted, while Sonarr, without headers, works on the same transport.
  EXPECT_EQ(vund_radarr_library_find(603), VUND_ERR_NO_IO);
  EXPECT_STREQ(vund_last_error(),
               "Radarr needs a transport that carries headers (kestrune_io2)");
  EXPECT_EQ(vund_fake_calls(nullptr), 0);
  // Services without headers go on as before.
  set(url(1, "/api/v3/series", "tvdbId=1"), 200, "[]");
  EXPECT_EQ(vund_sonarr_library_find(1), 0);
}

// Values are secrets: wherever a text of the library would carry one, it
// shows "***", as it does for keys.
TEST(ExtraHeaders, ValuesNeverShow) {
  const char *const secret = "hdr-Secr3t";
  start();
  vund_use_fake_headers();
  ASSERT_EQ(vund_set_header(VUND_SVC_PROWLARR, "X-Proxy-Token", secret),
            VUND_OK);
  // the service echoes it in its message: the error
  set(hurl(base(3), "/api/v1/search", "query=q&type=search"), 400,
      std::string(R"({"message":"token )") + secret + R"( refused"})");
  // A 400 with a message is quoted in the error, which is the way an echoed header value could
  // come out.
  EXPECT_EQ(vund_prowlarr_search(VUND_KIND_ANY, nullptr, nullptr, "q"),
            VUND_ERR_INDEXERS);
  EXPECT_STREQ(vund_last_error(), "Prowlarr search: token *** refused");
  // a search text that happens to be it: the test log
  set(hurl(base(3), "/api/v1/search",
           std::string("query=") + secret + "&type=search"),
      200, fixture("ops/prowlarr_search.json"));
  // The request carries the search text unmasked, or it would miss the route; only the log line
  // shows it as "***".
  EXPECT_EQ(vund_prowlarr_search(VUND_KIND_ANY, nullptr, nullptr, secret),
            VUND_OK);
  EXPECT_STREQ(vund_test_log_text(0), "Searching by query:***...");
  EXPECT_EQ(all_texts().find(secret), std::string::npos) << all_texts();
  // the key of a service likewise
  set(hurl(base(3), "/api/v1/search", "query=q&type=search"), 400,
      std::string(R"({"message":"key )") + kKey + R"( unknown"})");
  EXPECT_EQ(vund_prowlarr_search(VUND_KIND_ANY, nullptr, nullptr, "q"),
            VUND_ERR_INDEXERS);
  EXPECT_STREQ(vund_last_error(), "Prowlarr search: key *** unknown");
  // a connection test with warnings, log, version and result JSON
  set(hurl(base(3), "/api/v1/indexer"), 200, "[]");
  // An empty indexer list passes the test with one warning, which gives all_texts a warning to
  // search.
  EXPECT_EQ(vund_prowlarr_test(), VUND_OK);
  EXPECT_EQ(vund_warning_count(), 1);
  EXPECT_EQ(all_texts().find(secret), std::string::npos) << all_texts();
  // Masking is for texts only; the header itself must go out unchanged.
  EXPECT_NE(std::string(vund_fake_last_headers()).find(secret),
            std::string::npos)
      << "sent all the same";
}

// ---- Rate limits -----------------------------------------------------------

std::string http_date(time_t t) {
  // An HTTP date has 29 characters, so 64 bytes are ample. The time has to be UTC, hence gmtime_r,
  // as the format ends in a fixed GMT.
  char b[64];
  struct tm tm {};
  gmtime_r(&t, &tm);
  strftime(b, sizeof b, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return b;
}

TEST(RateLimit, RetryAfterInBothForms) {
  const std::string find = hurl(base(1), "/api/v3/series", "tvdbId=1");
  const time_t now = time(nullptr);
  const struct {
    // The future date is 300 s ahead of now, taken once before the loop; time that passes until
    // the answer is read makes the wait shorter, so 290 to 300 is accepted. A past date gives 0,
    // not a negative wait, and -1 is kept for a missing or unreadable header.
    std::string lines;
    int lo, hi;  // the wait read; the date form is read against the clock
  } cases[] = {
      {"Retry-After: 30", 30, 30},
      {"Retry-After: 0", 0, 0},
      {"Retry-After: " + http_date(now + 300), 290, 300},
      {"Retry-After: " + http_date(now - 300), 0, 0},
      {"Retry-After: later", -1, -1},
      {"", -1, -1},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.lines);
    start();
    vund_use_fake_headers();
    set(find, 429, R"({"message":"slow down"})");
    ASSERT_EQ(vund_fake_set_headers(find.c_str(), k.lines.c_str()), VUND_OK);
    EXPECT_EQ(vund_sonarr_library_find(1), VUND_ERR_RATE_LIMITED);
    EXPECT_EQ(vund_last_http_code(), 429);
    const int wait = vund_retry_after_s();
    EXPECT_GE(wait, k.lo);
    EXPECT_LE(wait, k.hi);
    // The text depends on the wait read: -1 says "retry later", while 0 counts as a real answer
    // and says "retry after 0 s".
    const std::string want = wait < 0 ? "Sonarr library: HTTP 429, the service "
                                        "limits the rate; retry later"
                                      : "Sonarr library: HTTP 429, the service "
                                        "limits the rate; retry after " +
                                            std::to_string(wait) + " s";
    EXPECT_EQ(vund_last_error(), want);
  }
  // The next call's answer replaces it.
  set(find, 200, "[]");
  ASSERT_EQ(vund_fake_set_headers(find.c_str(), nullptr), VUND_OK);
  EXPECT_EQ(vund_sonarr_library_find(1), 0);
  // Back to -1, so a wait belongs to the last call alone and is not carried over.
  EXPECT_EQ(vund_retry_after_s(), -1);
}

TEST(RateLimit, ProwlarrSearchAndTheHandler) {
  start();
  vund_use_fake_headers();
  const std::string search =
      hurl(base(3), "/api/v1/search", "query=q&type=search");
  set(search, 429, "");
  ASSERT_EQ(vund_fake_set_headers(search.c_str(), "Retry-After: 12"), VUND_OK);
  EXPECT_EQ(vund_prowlarr_search(VUND_KIND_ANY, nullptr, nullptr, "q"),
            VUND_ERR_RATE_LIMITED);
  // Prowlarr's text speaks of the indexers, not the service, and carries the same wait.
  EXPECT_STREQ(vund_last_error(),
               "Prowlarr search: HTTP 429, the indexers limit the rate; retry "
               "after 12 s");
  EXPECT_EQ(vund_retry_after_s(), 12);
  EXPECT_STREQ(vund_strerror(VUND_ERR_RATE_LIMITED), "ERR_RATE_LIMITED");
  // 503 says how long too, but is no rate limit
  set(search, 503, "");
  ASSERT_EQ(vund_fake_set_headers(search.c_str(), "Retry-After: 5"), VUND_OK);
  // The wait is read from a 503 as well, but the code stays VUND_ERR_HTTP, so a caller finds the
  // wait through vund_retry_after_s and not by looking for VUND_ERR_RATE_LIMITED.
  EXPECT_EQ(vund_prowlarr_search(VUND_KIND_ANY, nullptr, nullptr, "q"),
            VUND_ERR_HTTP);
  EXPECT_EQ(vund_retry_after_s(), 5);
}

// ---- Versions and deprecations ----------------------------------------------

TEST(ServiceVersion, LastSeenAndNamedByTheConnectionTest) {
  start();
  vund_use_fake_headers();
  // Nothing seen yet and a service number out of range both give an empty string, not null.
  EXPECT_STREQ(vund_service_version(VUND_SVC_SONARR), "");
  EXPECT_STREQ(vund_service_version(-1), "");
  EXPECT_STREQ(vund_service_version(VUND_SVC_COUNT), "");
  const std::string root = hurl(base(1), "/api/v3/rootfolder");
  const std::string qp = hurl(base(1), "/api/v3/qualityprofile");
  set(root, 200, fixture("ops/rootfolder.json"));
  set(qp, 200, fixture("ops/qualityprofile.json"));
  // The two answers carry different versions on purpose. The connection test asks for the root
  // folder first and the profiles second, so the last one seen is 4.0.9.2244.
  ASSERT_EQ(
      vund_fake_set_headers(root.c_str(), "X-Application-Version: 4.0.8.1874"),
      VUND_OK);
  ASSERT_EQ(vund_fake_set_headers(qp.c_str(),
                                  "Content-Type: application/json\r\n"
                                  "X-Application-Version: 4.0.9.2244\r\n"),
            VUND_OK);
  EXPECT_EQ(vund_sonarr_test(), VUND_OK);
  EXPECT_STREQ(vund_service_version(VUND_SVC_SONARR), "4.0.9.2244");
  const entries log = log_entries();
  ASSERT_FALSE(log.empty());
  // The version line comes last in the log, once both answers are in.
  EXPECT_EQ(log.back(), (std::pair<std::string, std::string>{
                            "SonarrV3_Version", "Sonarr version 4.0.9.2244"}));
  EXPECT_STREQ(vund_service_version(VUND_SVC_RADARR), "");
  // An answer without one leaves the last one seen.
  ASSERT_EQ(vund_fake_set_headers(qp.c_str(), nullptr), VUND_OK);
  // Only the root folder still names a version, so 4.0.8.1874 becomes the last one seen and the
  // profiles' answer without one does not clear it.
  EXPECT_EQ(vund_sonarr_test(), VUND_OK);
  EXPECT_STREQ(vund_service_version(VUND_SVC_SONARR), "4.0.8.1874");
  // The same base keeps it, another base forgets it.
  ASSERT_EQ(vund_sonarr_configure("10.0.0.2", 0, 0, "other key"), VUND_OK);
  EXPECT_STREQ(vund_service_version(VUND_SVC_SONARR), "4.0.8.1874");
  // Host and port are the same as before; the path /s alone makes it another base.
  ASSERT_EQ(vund_configure_url(VUND_SVC_SONARR, "http://10.0.0.2:8989/s", kKey),
            VUND_OK);
  EXPECT_STREQ(vund_service_version(VUND_SVC_SONARR), "");
  // Without one seen, the test log names none.
  start();
  set(url(1, "/api/v3/rootfolder"), 200, fixture("ops/rootfolder.json"));
  set(url(1, "/api/v3/qualityprofile"), 200,
      fixture("ops/qualityprofile.json"));
  // start goes back to the transport without headers, so no version can arrive and the log entry
  // is left out.
  EXPECT_EQ(vund_sonarr_test(), VUND_OK);
  for (const auto &e : log_entries()) EXPECT_NE(e.first, "SonarrV3_Version");
}

TEST(Deprecation, AnAnswerMarkedSoAddsAWarning) {
  start();
  vund_use_fake_headers();
  const std::string find = hurl(base(2), "/api/v3/movie", "tmdbId=603");
  set(find, 200, "[]");
  ASSERT_EQ(vund_fake_set_headers(find.c_str(), "Deprecation: true\nSunset: x"),
            VUND_OK);
  EXPECT_EQ(vund_radarr_library_find(603), 0);
  // The warning names method and path without base or query, so neither key nor host shows up in
  // it.
  EXPECT_EQ(warnings(),
            strings{"Radarr library: the service marks GET /api/v3/movie as "
                    "deprecated"});
  ASSERT_EQ(vund_fake_set_headers(find.c_str(), "Deprecation: false"), VUND_OK);
  EXPECT_EQ(vund_radarr_library_find(603), 0);
  // The value false is no mark, and the warning of the previous call is gone.
  EXPECT_EQ(vund_warning_count(), 0);
}

// ---- A path prefix in every request ----------------------------------------

TEST(PathPrefix, SearchOrAddAndGrabStayUnderIt) {
  start();
  vund_use_fake_headers();
  // The movie is not in the library, so the call has to add it, which needs writes armed.
  vund_arm_library_writes(1);
  const std::string b = "http://10.0.0.3:7878/media/radarr";
  // The slash added at the end must not double the one that starts each request path.
  ASSERT_EQ(vund_configure_url(VUND_SVC_RADARR, (b + "/").c_str(), kKey),
            VUND_OK);
  // The steps of one search-or-add: look up tt0133093, look for tmdbId=603 in the library, read
  // root folders and profiles, post the movie, then ask for the releases of id 31 that the post
  // returned.
  const strings routes = {
      hurl(b, "/api/v3/movie/lookup/imdb", "imdbId=tt0133093"),
      hurl(b, "/api/v3/movie", "tmdbId=603"),
      hurl(b, "/api/v3/rootfolder"),
      hurl(b, "/api/v3/qualityprofile"),
      hurl(b, "/api/v3/movie"),
      hurl(b, "/api/v3/release", "movieId=31"),
  };
  set(routes[0], 200, fixture("ops/radarr_movie.json"));
  set(routes[1], 200, "[]");
  set(routes[2], 200, R"([{"path":"/movies/","id":1}])");
  set(routes[3], 200, fixture("ops/qualityprofile.json"));
  set(routes[4], 201, R"({"id":31,"title":"The Matrix"})");
  set(routes[5], 200, fixture("ops/releases.json"));
  ASSERT_EQ(vund_radarr_search_or_add("tt0133093", nullptr), VUND_OK)
      << vund_last_error();
  for (const std::string &r : routes) EXPECT_EQ(calls(r), 1) << r;
  EXPECT_EQ(vund_fake_calls(nullptr), 6) << "no request outside the prefix";

  const std::string grab = hurl(b, "/api/v3/release");
  set(grab, 200, "{}");
  EXPECT_EQ(vund_radarr_grab(0), VUND_OK) << vund_last_error();
  EXPECT_EQ(vund_fake_last_post_url(), grab);
  EXPECT_STREQ(vund_fake_last_method(), "POST");

  // Another prefix is another service: its results are not grabbed there.
  ASSERT_EQ(
      vund_configure_url(VUND_SVC_RADARR, "http://10.0.0.3:7878/radarr", kKey),
      VUND_OK);
  // Host and port are unchanged; the other path is enough to make the rows of the earlier search
  // stale.
  EXPECT_EQ(vund_radarr_grab(0), VUND_ERR_INVALID_ARG);
  EXPECT_STREQ(vund_last_error(),
               "Radarr grab: Radarr was configured again since these results; "
               "search again");
  // The added movie and the first grab; the refused grab posted nothing.
  EXPECT_EQ(vund_fake_post_count(), 2);
}

}  // namespace
