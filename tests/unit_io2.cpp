// The header transport through dispatch on private contexts: methods,
// headers, time-out and buffers of a host record written here; answer
// headers, HTTP dates and the masking of secrets.
#include <gtest/gtest.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "api/api.h"

namespace {

// A host kestrune_io2: remembers each request whole, answers what the test
// sets, and checks that every buffer comes back exactly once.
struct host_io2 {
  long status = 200;
  const char *body = "[]";
  const char *headers = nullptr;
  std::string method, url, sent_body, ct;
  bool had_body = false;
  std::vector<std::string> sent;  // "Name: value"
  // Starts at a value outside what the tests accept, so a request that never arrived can't pass as
  // one with a time-out.
  int timeout_ms = -1;
  int calls = 0;
  std::set<void *> out;
  int foreign = 0;

  char *give(const char *s) {
    char *p = strdup(s);
    out.insert(p);
    return p;
  }
  // Copies the request into its own strings, because the pointers in req belong to the caller and
  // need not outlive the call. The two outputs must arrive null, as one left untouched means no
  // body or no headers.
  static int request(void *ctx, const kestrune_request *req, char **b, long *st,
                     char **h) {
    host_io2 *x = static_cast<host_io2 *>(ctx);
    EXPECT_EQ(*b, nullptr);
    EXPECT_EQ(*h, nullptr);
    x->calls++;
    x->method = req->method;
    x->url = req->url;
    // Keeps a null body apart from an empty one; sent_body is empty for both.
    x->had_body = req->body != nullptr;
    x->sent_body = req->body ? req->body : "";
    x->ct = req->content_type ? req->content_type : "";
    x->timeout_ms = req->timeout_ms;
    // Cleared per request, so a test that sends several sees the headers of the last one alone.
    x->sent.clear();
    for (int i = 0; i < req->header_count; i++)
      x->sent.push_back(std::string(req->headers[i].name) + ": " +
                        req->headers[i].value);
    if (x->body) *b = x->give(x->body);
    if (x->headers) *h = x->give(x->headers);
    *st = x->status;
    return 0;
  }
  static void release(void *ctx, void *p) {
    host_io2 *x = static_cast<host_io2 *>(ctx);
    // An unknown or repeated pointer is counted and left alone, so a double release ends as a
    // failed check in TearDown and not as heap corruption.
    if (!x->out.erase(p)) {
      x->foreign++;
      return;
    }
    free(p);
  }
};

// Sends through vund_http on a private context that holds a header transport. Sonarr is configured
// by URL with the path prefix /sonarr, so the tests can see the prefix kept in front of the API
// path.
class Io2 : public ::testing::Test {
 protected:
  vund_ctx c{};
  host_io2 h;
  char *out = nullptr;

  void SetUp() override {
    c.lkmatch = -1;
    // vund_io2_copy stores the record in the context, so this local may end with SetUp; h, which
    // it points to, must last until the context is freed.
    const kestrune_io2 io{sizeof io, &h, host_io2::request, host_io2::release};
    vund_io2_copy(&c.io2, &io);
    ASSERT_EQ(vund_svc_configure_url(&c, VUND_SVC_SONARR,
                                     "http://10.0.0.2:8989/sonarr", "k y"),
              OK);
  }
  void TearDown() override {
    free(out);
    vund_ctx_free(&c);
    EXPECT_TRUE(h.out.empty()) << "buffers not handed back";
    EXPECT_EQ(h.foreign, 0);
  }
  int call(vund_method m, const char *path, const char *q, const char *body,
           int svc = VUND_SVC_SONARR) {
    free(out);
    out = nullptr;
    return vund_http(&c, svc, m, path, q, body, "thing", &out);
  }
};

// On this transport Sonarr's key travels as a header, unencoded, so "k y" keeps its space and the
// URL has no apikey. Headers set on the service follow it. The content type goes with the body: a
// DELETE without one sends neither, while a DELETE with "{}" sends both.
TEST_F(Io2, EachMethodWithItsBodyKeyHeaderAndPrefix) {
  ASSERT_EQ(vund_svc_set_header(&c, VUND_SVC_SONARR, "X-Proxy", "p1"), OK);
  const struct {
    vund_method m;
    const char *body;
    const char *method;
    bool has_body;
  } cases[] = {
      {VUND_GET, nullptr, "GET", false},
      {VUND_DELETE, nullptr, "DELETE", false},
      {VUND_POST, nullptr, "POST", true},  // POST and PUT always carry one
      {VUND_PUT, "{\"a\":1}", "PUT", true},
      {VUND_DELETE, "{}", "DELETE", true},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.method);
    ASSERT_EQ(call(k.m, "/api/v3/queue/5", "blocklist=true", k.body), OK);
    EXPECT_EQ(h.method, k.method);
    EXPECT_EQ(h.url,
              "http://10.0.0.2:8989/sonarr/api/v3/queue/5?blocklist=true");
    EXPECT_EQ(h.had_body, k.has_body);
    EXPECT_EQ(h.sent_body, k.body ? k.body : "");
    EXPECT_EQ(h.ct, k.has_body ? "application/json" : "");
    EXPECT_EQ(h.sent,
              (std::vector<std::string>{"X-Api-Key: k y", "X-Proxy: p1"}));
  }
  ASSERT_EQ(call(VUND_GET, "/api/v3/rootfolder", nullptr, nullptr), OK);
  EXPECT_EQ(h.url, "http://10.0.0.2:8989/sonarr/api/v3/rootfolder");
}

// Jackett's key stays a query parameter on the header transport too, percent-encoded from "j/k" to
// "j%2Fk", and no key header is sent.
TEST_F(Io2, JackettKeepsItsKeyInTheQuery) {
  ASSERT_EQ(vund_svc_configure(&c, VUND_SVC_JACKETT, "10.0.0.1", 0, 0, "j/k"),
            OK);
  ASSERT_EQ(call(VUND_GET, "/api/v2.0/indexers/all/results", "Query=x", nullptr,
                 VUND_SVC_JACKETT),
            OK);
  EXPECT_EQ(h.url,
            "http://10.0.0.1:9117/api/v2.0/indexers/all/results?apikey=j%2Fk"
            "&Query=x");
  EXPECT_TRUE(h.sent.empty());
}

TEST_F(Io2, TimeOutIsTheSmallerOfSettingAndDeadline) {
  vund_timeout_set(&c, 5000);
  ASSERT_EQ(call(VUND_GET, "/p", nullptr, nullptr), OK);
  EXPECT_EQ(h.timeout_ms, 5000);
  c.deadline_ms = 2000;
  vund_deadline_start(&c);
  ASSERT_EQ(call(VUND_GET, "/p", nullptr, nullptr), OK);
  // No test clock is installed here, so part of the 2000 ms may have passed before the request;
  // only the bounds can be checked.
  EXPECT_GT(h.timeout_ms, 0);
  EXPECT_LE(h.timeout_ms, 2000);
  vund_timeout_set(&c, 0);
}

// A host built against a record without free_buf: read up to its size, the
// buffers are released with free().
TEST_F(Io2, ShorterRecordIsReadUpToItsSize) {
  // The size tells how much of the record counts. It ends right before free_buf, so the release
  // function given here must be ignored although it is set.
  kestrune_io2 io{offsetof(kestrune_io2, free_buf), &h, host_io2::request,
                  host_io2::release};
  vund_io2_copy(&c.io2, &io);
  EXPECT_EQ(c.io2.free_buf, nullptr);
  h.headers = "X-Application-Version: 4.0.9";
  ASSERT_EQ(call(VUND_GET, "/p", nullptr, nullptr), OK);
  EXPECT_STREQ(c.svc[VUND_SVC_SONARR].version, "4.0.9");
  // The set still holds the addresses of the freed body and headers because release never ran;
  // left there, they would fail TearDown.
  h.out.clear();  // the library freed them itself
  kestrune_io2 tiny{offsetof(kestrune_io2, request), &h, host_io2::request,
                    host_io2::release};
  vund_io2_copy(&c.io2, &tiny);
  EXPECT_EQ(vund_frame_io2(&c), nullptr) << "no request member: no transport";
}

// With a record of the old kind, only GET and POST exist.
TEST(Io2Old, OtherMethodsNeedTheHeaderRecord) {
  vund_ctx c{};
  c.lkmatch = -1;
  c.use_fake = 1;
  vund_io_fake_reset();
  ASSERT_EQ(vund_svc_configure(&c, VUND_SVC_SONARR, "h", 0, 0, "k"), OK);
  char *out = nullptr;
  EXPECT_EQ(vund_http(&c, VUND_SVC_SONARR, VUND_DELETE, "/api/v3/queue/1",
                      nullptr, nullptr, "queue delete", &out),
            ERR_NO_IO);
  EXPECT_STREQ(c.err,
               "Sonarr queue delete: DELETE needs a transport that carries "
               "methods (kestrune_io2)");
  EXPECT_EQ(vund_io_fake_calls(nullptr), 0u);
  // With 1 the fake acted as the old record and refused DELETE; with 2 it carries methods and
  // headers. The key then moves to X-Api-Key, which is why the scripted URL has no apikey.
  c.use_fake = 2;
  ASSERT_EQ(vund_io_fake_set("http://h:8989/api/v3/queue/1", 200, ""), OK);
  EXPECT_EQ(vund_http(&c, VUND_SVC_SONARR, VUND_DELETE, "/api/v3/queue/1",
                      nullptr, nullptr, "queue delete", &out),
            OK);
  EXPECT_STREQ(vund_io_fake_last_method(), "DELETE");
  EXPECT_STREQ(vund_io_fake_last_headers(), "X-Api-Key: k");
  free(out);
  vund_ctx_free(&c);
  vund_io_fake_reset();
}

// ---- Answer headers --------------------------------------------------------

TEST(AnswerHeaders, WhatIsRead) {
  // A fixed present turns dates into exact waits: 08:51:37 is 120 seconds after 08:49:37, while
  // 08:00:00 is already past and gives 0, not a negative wait.
  const int64_t now = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
  // Names match in any case and blanks around values are dropped. The first of two Retry-After
  // lines wins, but an empty version line gives way to a later one. A number too large is held at
  // 2147483647, and an unreadable one leaves retry_set at 0.
  const struct {
    const char *lines;
    const char *version;
    int retry_set, retry_s, deprecated;
  } cases[] = {
      {nullptr, nullptr, 0, 0, 0},
      {"X-Application-Version: 4.0.9.2244\r\nRetry-After: 120\r\n",
       "4.0.9.2244", 1, 120, 0},
      {"HTTP/1.1 429 Too Many Requests\nretry-after:  7 "
       "\nx-application-version:5",
       "5", 1, 7, 0},
      {"Retry-After: Sun, 06 Nov 1994 08:51:37 GMT", nullptr, 1, 120, 0},
      {"Retry-After: Sunday, 06-Nov-94 08:50:37 GMT", nullptr, 1, 60, 0},
      {"Retry-After: Sun Nov  6 08:49:47 1994", nullptr, 1, 10, 0},
      {"Retry-After: Sun, 06 Nov 1994 08:00:00 GMT", nullptr, 1, 0, 0},  // past
      {"Retry-After: 99999999999", nullptr, 1, 2147483647, 0},
      {"Retry-After: soon", nullptr, 0, 0, 0},
      {"Retry-After: -5", nullptr, 0, 0, 0},
      {"Retry-After:", nullptr, 0, 0, 0},
      {"Retry-After: 3\nRetry-After: 9", nullptr, 1, 3, 0},
      {"Deprecation: true", nullptr, 0, 0, 1},
      {"deprecation: TRUE\r\n", nullptr, 0, 0, 1},
      {"Deprecation: @1688169599", nullptr, 0, 0, 1},
      {"Deprecation: false", nullptr, 0, 0, 0},
      {"X-Application-Version:\nX-Application-Version: 2", "2", 0, 0, 0},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.lines ? k.lines : "(null)");
    vund_answer_meta m;
    vund_answer_headers(k.lines, now, &m);
    // The version is a pointer with a length, so it is compared through version_n and need not end
    // in NUL.
    EXPECT_EQ(m.version ? std::string(m.version, m.version_n) : "",
              k.version ? k.version : "");
    EXPECT_EQ(m.retry_set, k.retry_set);
    // The wait means something only when retry_set is 1; 0 seconds is a real answer, not a sign of
    // absence.
    if (k.retry_set) {
      EXPECT_EQ(m.retry_s, k.retry_s);
    }
    EXPECT_EQ(m.deprecated, k.deprecated);
  }
}

// Covers the three date forms HTTP allows. Two-digit years are placed in a century: 94 is 1994 and
// 33 is 2033. The whole text must match, so a trailing blank, a missing weekday, a zone other than
// GMT or hour 24 is refused.
TEST(AnswerHeaders, HttpDates) {
  const struct {
    const char *s;
    bool ok;
    int64_t t;
  } cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", true, 784111777},
      {"Thu, 01 Jan 1970 00:00:00 GMT", true, 0},
      {"Tue, 29 Feb 2028 23:59:59 GMT", true, 1835481599},
      {"Sunday, 06-Nov-94 08:49:37 GMT", true, 784111777},
      {"Saturday, 01-Jan-33 00:00:00 GMT", true, 1988150400},
      {"Sun Nov  6 08:49:37 1994", true, 784111777},
      {"Sun, 06 Nov 1994 08:49:37 UTC", false, 0},
      {"Sun, 06 Nov 1994 24:00:00 GMT", false, 0},
      {"Sun, 32 Nov 1994 08:49:37 GMT", false, 0},
      {"Sun, 06 Nox 1994 08:49:37 GMT", false, 0},
      {"Sun, 06 Nov 1994 08:49:37 GMT ", false, 0},
      {"06 Nov 1994 08:49:37 GMT", false, 0},
      {"", false, 0},
  };
  for (const auto &k : cases) {
    // Starts at -1 so that success without a written result fails, even where the expected time is
    // 0.
    int64_t t = -1;
    EXPECT_EQ(vund_http_date(k.s, strlen(k.s), &t), k.ok) << k.s;
    if (k.ok) {
      EXPECT_EQ(t, k.t) << k.s;
    }
  }
}

// ---- Masking ---------------------------------------------------------------

TEST(MaskSecrets, KeysAndHeaderValuesWhereTheyStandAsTokens) {
  // A secret is masked only where it stands alone: the K in "KiB", the tok in "token" and the key
  // behind an x all stay.
  vund_ctx c{};
  c.lkmatch = -1;
  ASSERT_EQ(vund_svc_configure(&c, VUND_SVC_SONARR, "h", 0, 0, "K"), OK);
  ASSERT_EQ(vund_svc_configure(&c, VUND_SVC_RADARR, "h", 0, 0, "radar-key"),
            OK);
  ASSERT_EQ(vund_svc_set_header(&c, VUND_SVC_SONARR, "X-A", "tok"), OK);
  // Begins with the other header value: masking "tok" first could leave "***-longer", with part of
  // this secret still readable.
  ASSERT_EQ(vund_svc_set_header(&c, VUND_SVC_SONARR, "X-B", "tok-longer"), OK);
  const struct {
    const char *in, *out;
  } cases[] = {
      {"1 KiB and K", "1 KiB and ***"},
      {"K=radar-key;", "***=***;"},
      {"tok-longer tok token", "*** *** token"},  // the longest one first
      {"xradar-key", "xradar-key"},
      {"nothing here", "nothing here"},
  };
  for (const auto &k : cases) {
    char buf[64];
    snprintf(buf, sizeof buf, "%s", k.in);
    vund_mask_secrets(&c, buf, sizeof buf);
    EXPECT_STREQ(buf, k.out) << k.in;
  }
  // A text made longer is cut at the buffer, never beyond it.
  char small[8] = "K K K K";
  // Each K grows from one character to three, so the full result would need 15. The buffer holds 7
  // and the NUL, which leaves two masks and the blank between them.
  vund_mask_secrets(&c, small, sizeof small);
  EXPECT_STREQ(small, "*** ***");
  vund_ctx_free(&c);
}

}  // namespace
