// Request dispatch, diagnostics caps and the scripted transport, on private
// contexts, with a host transport written here that owns its own buffers.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <set>
#include <string>

#include "api/api.h"

namespace {

// A host transport: answers what the test sets, remembers what it was asked,
// hands out malloc'ed buffers and checks that each comes back exactly once.
struct host_io {
  int result = 0;
  // Written to *code even when result reports a failure, so a failed request can carry a status
  // too.
  long status = 200;
  const char *body = nullptr;  // NULL: no body
  bool error_text = false;     // hand out an unreadable error text
  std::string url, post_body, ct;
  int gets = 0, posts = 0;
  std::set<void *> out;           // buffers handed out, not yet back
  int returned = 0, foreign = 0;  // buffers back; pointers never handed out
  void *guard = nullptr;          // the unreadable page

  // Records each copy, so release can tell its own buffers from strangers and TearDown can see
  // what never came back.
  char *give(const char *s) {
    char *p = strdup(s);
    out.insert(p);
    return p;
  }
  // Shared end of get and post. The outputs must arrive cleared, because a missing body or error
  // text is signalled by leaving its pointer untouched.
  int answer(char **ob, long *code, char **oe) {
    EXPECT_EQ(*ob, nullptr);
    EXPECT_EQ(*oe, nullptr);
    EXPECT_EQ(*code, 0);
    if (body) *ob = give(body);
    if (error_text) {
      // reading this page faults: the library must never look at it
      guard = mmap(nullptr, getpagesize(), PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      *oe = static_cast<char *>(guard);
      // The page joins the same set as the strings, so it too has to come back exactly once.
      out.insert(guard);
    }
    *code = status;
    return result;
  }
  static int get(void *ctx, const char *url, char **ob, long *code, char **oe) {
    host_io *h = static_cast<host_io *>(ctx);
    h->gets++;
    h->url = url;
    return h->answer(ob, code, oe);
  }
  static int post(void *ctx, const char *url, const char *body, const char *ct,
                  char **ob, long *code, char **oe) {
    host_io *h = static_cast<host_io *>(ctx);
    h->posts++;
    h->url = url;
    // Assigning a null pointer to a std::string is undefined, so this host relies on dispatch
    // passing a real body and content type for a POST.
    h->post_body = body;
    h->ct = ct;
    return h->answer(ob, code, oe);
  }
  static void release(void *ctx, void *p) {
    host_io *h = static_cast<host_io *>(ctx);
    // Erasing is both check and removal: a second release of the same pointer counts as foreign
    // and is not freed again.
    if (!h->out.erase(p)) {
      h->foreign++;
      return;
    }
    h->returned++;
    // The guard page came from mmap, so it must go back through munmap with the same length;
    // free() takes heap blocks only.
    if (p == h->guard)
      munmap(p, getpagesize());
    else
      free(p);
  }
};

// Runs vund_http on a private context with service 1, Sonarr, configured. The key holds a space
// and a slash so that its encoding shows in the URL. The answer in out is the test's to free and
// is separate from the host's buffers, which must all be back once the context is freed.
class Dispatch : public ::testing::Test {
 protected:
  vund_ctx c{};
  host_io h;
  kestrune_io io{&h, host_io::get, host_io::post, host_io::release};
  char *out = nullptr;

  void SetUp() override {
    // The zeroed context holds 0 here, while vund_lookup_free and vund_ctx_free leave -1, so the
    // test sets that state by hand.
    c.lkmatch = -1;
    c.io = &io;
    // With both zeros the URLs below come out as plain http on port 8989.
    ASSERT_EQ(vund_svc_configure(&c, 1, "10.0.0.2", 0, 0, "k y/z"), OK);
  }
  void TearDown() override {
    free(out);
    vund_ctx_free(&c);
    EXPECT_TRUE(h.out.empty()) << "buffers not handed back";
    EXPECT_EQ(h.foreign, 0);
  }
  // Frees the previous answer first, so one test can send many requests. The 1 and 0 passed on
  // select Sonarr and GET.
  int get(const char *path, const char *qrest,
          const char *what = "rootfolder") {
    free(out);
    out = nullptr;
    return vund_http(&c, 1, 0, path, qrest, nullptr, what, &out);
  }
};

// A null and an empty query rest give the same URL, without a dangling "&"; any other rest is
// appended unchanged after the encoded key.
TEST_F(Dispatch, ComposesUrlWithEncodedKey) {
  ASSERT_EQ(get("/api/v3/rootfolder", nullptr), OK);
  EXPECT_EQ(h.url, "http://10.0.0.2:8989/api/v3/rootfolder?apikey=k%20y%2Fz");
  ASSERT_EQ(get("/api/v3/rootfolder", ""), OK);
  EXPECT_EQ(h.url, "http://10.0.0.2:8989/api/v3/rootfolder?apikey=k%20y%2Fz");
  ASSERT_EQ(get("/api/v3/series", "tvdbId=5&x=1"), OK);
  EXPECT_EQ(h.url,
            "http://10.0.0.2:8989/api/v3/series?apikey=k%20y%2Fz&tvdbId=5&x=1");
}

// Comparing the full length makes a URL truncated in a fixed buffer fail: the prefix with its
// encoded key plus all 5000 characters must arrive.
TEST_F(Dispatch, LongUrlIsNeverCut) {
  std::string q(5000, 'q');
  ASSERT_EQ(get("/p", q.c_str()), OK);
  EXPECT_EQ(h.url.size(),
            strlen("http://10.0.0.2:8989/p?apikey=k%20y%2Fz&") + 5000);
}

// Success is 200 to 299, with 199 and 300 as the nearest values outside. 401 and 403 give the
// authentication error, but 402 between them does not. Zero, negative and five-digit statuses are
// plain HTTP errors, printed as the host gave them.
TEST_F(Dispatch, StatusClassification) {
  const struct {
    long status;
    int rc;
    const char *msg;
  } cases[] = {
      {200, OK, ""},
      {204, OK, ""},
      {299, OK, ""},
      {199, ERR_HTTP, "Sonarr rootfolder: HTTP 199"},
      {300, ERR_HTTP, "Sonarr rootfolder: HTTP 300"},
      {401, ERR_AUTH, "Sonarr rootfolder: HTTP 401 (API key rejected)"},
      {403, ERR_AUTH, "Sonarr rootfolder: HTTP 403 (API key rejected)"},
      {402, ERR_HTTP, "Sonarr rootfolder: HTTP 402"},
      {404, ERR_HTTP, "Sonarr rootfolder: HTTP 404"},
      // without headers no wait can be known
      {429, ERR_RATE_LIMITED,
       "Sonarr rootfolder: HTTP 429, the service limits the rate; retry "
       "later"},
      {500, ERR_HTTP, "Sonarr rootfolder: HTTP 500"},
      {0, ERR_HTTP, "Sonarr rootfolder: HTTP 0"},
      {-1, ERR_HTTP, "Sonarr rootfolder: HTTP -1"},
      {99999, ERR_HTTP, "Sonarr rootfolder: HTTP 99999"},
  };
  h.body = "answer";
  for (const auto &k : cases) {
    // Empties the error text, so the message compared below belongs to this row alone.
    vund_begin(&c);
    h.status = k.status;
    EXPECT_EQ(get("/api/v3/rootfolder", nullptr), k.rc) << k.status;
    EXPECT_STREQ(c.err, k.msg);
    EXPECT_EQ(c.last_http, k.status);
    ASSERT_NE(out, nullptr) << "the body is handed on with an HTTP failure too";
    EXPECT_STREQ(out, "answer");
  }
}

// A success gives the caller text even when the host sent none, so out becomes an empty string
// that still has to be freed. A failure without a body leaves out null.
TEST_F(Dispatch, NoBodyOnSuccessIsEmptyText) {
  h.status = 204;
  ASSERT_EQ(get("/x", nullptr), OK);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out, "");
  h.status = 404;
  EXPECT_EQ(get("/x", nullptr), ERR_HTTP);
  EXPECT_EQ(out, nullptr);
}

// Both the partial body and the error page go back to the host, hence two returns. The status is
// kept in last_http although the transport failed, but it does not turn the result into an HTTP
// error.
TEST_F(Dispatch, TransportFailureDropsBodyAndErrorTextUnread) {
  h.result = -1;
  h.status = 500;
  h.body = "partial";
  h.error_text = true;
  EXPECT_EQ(get("/x", nullptr, "series lookup"), ERR_TRANSPORT);
  EXPECT_STREQ(c.err, "Sonarr series lookup: transport failure");
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(c.last_http, 500);
  EXPECT_EQ(h.returned, 2);
}

// An error text may come along with result 0, and it must be released on that path as well: the
// two returns are the body and the page.
TEST_F(Dispatch, ErrorTextOfASuccessIsHandedBackUnread) {
  h.body = "[]";
  h.error_text = true;
  EXPECT_EQ(get("/x", nullptr), OK);
  EXPECT_EQ(h.returned, 2);
}

// A null body reaches the host as an empty string, and the content type is sent in that case too.
TEST_F(Dispatch, PostSendsBodyAndContentType) {
  h.body = "{\"id\":1}";
  ASSERT_EQ(vund_http(&c, 1, 1, "/api/v3/series", "tvdbId=1", nullptr,
                      "add series", &out),
            OK);
  EXPECT_EQ(h.posts, 1);
  EXPECT_EQ(h.post_body, "");
  EXPECT_EQ(h.ct, "application/json");
  // The next call overwrites out, so the first answer has to be freed here or it leaks.
  free(out);
  out = nullptr;
  ASSERT_EQ(vund_http(&c, 1, 1, "/p", nullptr, "{\"a\":1}", "add series", &out),
            OK);
  EXPECT_EQ(h.post_body, "{\"a\":1}");
}

// Each refusal must come before the host is called, so the request counts and last_http stay 0.
// VUND_SVC_COUNT and -1 are the nearest indexes outside the range; 2 is a valid service that SetUp
// leaves unconfigured.
TEST_F(Dispatch, RefusalsSendNothing) {
  kestrune_io get_only{&h, host_io::get, nullptr, host_io::release};
  kestrune_io none{&h, nullptr, host_io::post, nullptr};
  const char *no_io = "no transport installed (vund_set_io / vund_use_curl)";

  EXPECT_EQ(vund_http(&c, VUND_SVC_COUNT, 0, "/p", nullptr, nullptr, "x", &out),
            ERR_INVALID_ARG);
  EXPECT_STREQ(c.err, "unknown service");
  EXPECT_EQ(vund_http(&c, -1, 0, "/p", nullptr, nullptr, "x", &out),
            ERR_INVALID_ARG);
  EXPECT_EQ(vund_http(&c, 2, 0, "/p", nullptr, nullptr, "x", &out),
            ERR_NOT_CONFIGURED);
  EXPECT_STREQ(c.err, "Radarr is not configured");

  // A record being installed is not enough: the function for the requested method must be there.
  // This one lacks POST, the next lacks GET.
  c.io = &get_only;
  EXPECT_EQ(vund_http(&c, 1, 1, "/p", nullptr, nullptr, "x", &out), ERR_NO_IO);
  EXPECT_STREQ(c.err, no_io);
  c.io = &none;
  EXPECT_EQ(vund_http(&c, 1, 0, "/p", nullptr, nullptr, "x", &out), ERR_NO_IO);
  c.io = nullptr;  // and no scripted transport selected
  EXPECT_EQ(vund_http(&c, 1, 0, "/p", nullptr, nullptr, "x", &out), ERR_NO_IO);
  EXPECT_EQ(h.gets + h.posts, 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(c.last_http, 0);

  c.io = &get_only;  // GET still works without a POST function
  EXPECT_EQ(vund_http(&c, 1, 0, "/p", nullptr, nullptr, "x", &out), OK);
}

// A request only ever goes to the service asked for: what only Sonarr and
// Radarr have rows for is refused for any other index, with nothing sent,
// and reaches Sonarr and Radarr through their own rows.
TEST_F(Dispatch, LibraryServiceCallsRefuseOtherServices) {
  // Configures all services, Jackett and Prowlarr included, so a refusal below can't come from a
  // missing configuration.
  for (int svc = 0; svc < VUND_SVC_COUNT; svc++)
    ASSERT_EQ(vund_svc_configure(&c, svc, "10.0.0.9", 0, 0, "k"), OK);
  c.armed = 1;
  // One answer serves both requests at the end: a command whose status is completed, and a queue
  // without records.
  h.body = R"({"id":5,"status":"completed","records":[]})";
  for (unsigned cap : {VUND_CAP_LOOKUP, VUND_CAP_LIBRARY, VUND_CAP_RELEASES,
                       VUND_CAP_ADD, VUND_CAP_QUEUE, VUND_CAP_COMMANDS}) {
    for (int svc : {VUND_SVC_JACKETT, VUND_SVC_PROWLARR, VUND_SVC_COUNT, -1}) {
      SCOPED_TRACE(testing::Message() << "cap " << cap << " service " << svc);
      EXPECT_EQ(vund_svc_refusal(&c, svc, cap), ERR_INVALID_ARG);
      EXPECT_EQ(h.gets + h.posts, 0);
    }
    for (int svc : {VUND_SVC_SONARR, VUND_SVC_RADARR})
      EXPECT_EQ(vund_svc_refusal(&c, svc, cap), OK);
  }
  // All services share one host address, so the port shows where a request went: 7878 for Radarr,
  // 8989 for Sonarr.
  EXPECT_EQ(vund_do_command_status(&c, *vund_row_of(VUND_SVC_RADARR), 5),
            VUND_CMD_COMPLETED);
  EXPECT_EQ(h.url, "http://10.0.0.9:7878/api/v3/command/5?apikey=k");
  EXPECT_EQ(vund_do_queue(&c, *vund_row_of(VUND_SVC_SONARR), 1, 10), OK);
  EXPECT_EQ(h.url,
            "http://10.0.0.9:8989/api/v3/queue?apikey=k&page=1&pageSize=10");
}

// Every row is its own index's, in place, and sound for the shared steps.
TEST(Registry, RowsAreTheirIndexes) {
  for (int svc = 0; svc < VUND_SVC_COUNT; svc++) {
    const vund_svc_row *r = vund_row_of(svc);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(vund_row_sound(*r, svc)) << svc;
    EXPECT_NE(r->test, nullptr) << svc;  // every service can be tested
  }
  // One past the last index and -1 give null instead of a neighbouring row, so a caller with an
  // unchecked index must test the result.
  EXPECT_EQ(vund_row_of(VUND_SVC_COUNT), nullptr);
  EXPECT_EQ(vund_row_of(-1), nullptr);
}

// With a null free_buf the library has to call free() itself on both strdup blocks, the unused
// error text included.
TEST_F(Dispatch, TransportWithoutFreeBufIsReleasedWithFree) {
  struct plain {
    static int get(void *, const char *, char **ob, long *code, char **oe) {
      *ob = strdup("[]");
      *oe = strdup("ignored");
      *code = 200;
      return 0;
    }
  };
  kestrune_io bare{nullptr, plain::get, nullptr, nullptr};
  c.io = &bare;
  EXPECT_EQ(get("/p", nullptr), OK);  // the sanitizer build shows no leak
  EXPECT_STREQ(out, "[]");
}

// Both lists stop at 64 entries. Slot 63 still holding w63 shows that the late warnings, w64 to
// w69, are dropped and the early ones kept.
TEST(Diagnostics, CapsAndCuts) {
  vund_ctx c{};
  for (int i = 0; i < 70; i++) vund_warnf(&c, "w%d", i);
  EXPECT_EQ(c.nwarn, 64);
  EXPECT_STREQ(c.warn[63], "w63");
  for (int i = 0; i < 70; i++) vund_logf(&c, "Key", "t%d", i);
  EXPECT_EQ(c.nlog, 64);

  vund_log_clear(&c);
  std::string big(2000, 'x');
  vund_logf(&c, "K", "%s", big.c_str());
  // Long texts are cut with room for the final NUL: 2000 characters become 1023 in a log entry,
  // and 600 become 511 in an error or a warning.
  EXPECT_EQ(strlen(c.log[0].text), 1023u);
  vund_logf(&c, nullptr, "no key");
  EXPECT_EQ(c.nlog, 1) << "an entry without a key is dropped";

  // vund_fail returns the code it was given, so a caller can record an error and return it in one
  // statement.
  EXPECT_EQ(vund_fail(&c, ERR_HTTP, "%s", std::string(600, 'e').c_str()),
            ERR_HTTP);
  EXPECT_EQ(strlen(c.err), 511u);
  EXPECT_EQ(c.last_rc, ERR_HTTP);
  std::string w(600, 'w');
  // The warning list is still full from the first loop, so without this call the long warning
  // would be dropped and slot 0 would hold w0.
  vund_begin(&c);
  vund_warnf(&c, "%s", w.c_str());
  EXPECT_EQ(strlen(c.warn[0]), 511u);

  vund_begin(&c);
  EXPECT_EQ(c.nwarn, 0);
  EXPECT_STREQ(c.err, "");
  EXPECT_EQ(c.nlog, 1) << "the test log survives vund_begin";
  vund_ctx_free(&c);
  EXPECT_EQ(c.nlog, 0);
  EXPECT_EQ(c.lkmatch, -1);
}

// A release must leave its record in the empty state, so a second call finds nothing to free. The
// root folder and the profiles are released separately: freeing one must not take the other along.
TEST(Records, ReleaseIsIdempotent) {
  vund_rset r{};
  vund_rset_free(&r);
  vund_rset_free(&r);
  EXPECT_EQ(r.n, 0);
  vund_ctx c{};
  vund_lookup_free(&c);
  EXPECT_EQ(c.lkmatch, -1);
  c.root = strdup("/tv");
  vund_qp_free(&c);
  EXPECT_NE(c.root, nullptr) << "the profiles go alone";
  vund_root_free(&c);
  vund_root_free(&c);
  EXPECT_EQ(c.root, nullptr);
  vund_qp_free(&c);
  EXPECT_EQ(c.nqp, 0);
}

// ---- The scripted transport
// ---------------------------------------------------------

class Scripted : public ::testing::Test {
 protected:
  const kestrune_io *io = vund_io_fake();
  char *ob = nullptr, *oe = nullptr;
  long code = 0;
  // The routes and counters belong to the transport and not to a context, so they are cleared on
  // both sides of each test to keep one test from seeing another's.
  void SetUp() override { vund_io_fake_reset(); }
  void TearDown() override {
    drop();
    vund_io_fake_reset();
  }
  // Returns the buffers through the transport's own free_buf, which has to accept null: on the
  // first call both are null, and after a hit oe is.
  void drop() {
    io->free_buf(io->ctx, ob);
    io->free_buf(io->ctx, oe);
    ob = oe = nullptr;
  }
  // Dropping the last answer first makes ob and oe show just what this request wrote. A pointer
  // kept from an earlier call is dead after it.
  int get(const char *url) {
    drop();
    return io->http_get(io->ctx, url, &ob, &code, &oe);
  }
};

// Routes match on the exact URL text: a different case in path or key, swapped parameters or a
// missing last one each make a miss.
TEST_F(Scripted, AnswersExactUrlsOnly) {
  ASSERT_EQ(vund_io_fake_set("http://h:1/p?apikey=k&a=1&b=2", 201, "body"), OK);
  EXPECT_EQ(get("http://h:1/p?apikey=k&a=1&b=2"), 0);
  EXPECT_STREQ(ob, "body");
  EXPECT_EQ(code, 201);
  EXPECT_EQ(oe, nullptr);
  for (const char *miss :
       {"http://h:1/P?apikey=k&a=1&b=2", "http://h:1/p?apikey=K&a=1&b=2",
        "http://h:1/p?apikey=k&b=2&a=1", "http://h:1/p?apikey=k&a=1"}) {
    EXPECT_EQ(get(miss), -1) << miss;
    EXPECT_STREQ(oe, "fake: no route");
    EXPECT_EQ(ob, nullptr);
    // The earlier hit left 201 here, so a miss must write 0 itself.
    EXPECT_EQ(code, 0);
  }
  EXPECT_EQ(get(nullptr), -1);
  EXPECT_EQ(vund_io_fake_calls("http://h:1/p?apikey=k&a=1&b=2"), 1u);
  // A null argument asks for the total, misses included: one hit, four misses and the null URL
  // make 6.
  EXPECT_EQ(vund_io_fake_calls(nullptr), 6u);
  EXPECT_EQ(vund_io_fake_calls("http://never"), 0u);
}

// Scripting a URL again replaces its answer but not its count, so two answers and two failures add
// up to 4. A failure scripted without a text gets a default one.
TEST_F(Scripted, LatestScriptingWinsAndCountsRunOn) {
  const char *u = "http://h/x";
  ASSERT_EQ(vund_io_fake_set(u, 200, "one"), OK);
  get(u);
  ASSERT_EQ(vund_io_fake_set(u, 200, "two"), OK);
  get(u);
  EXPECT_STREQ(ob, "two");
  ASSERT_EQ(vund_io_fake_fail(u, nullptr), OK);
  EXPECT_EQ(get(u), -1);
  EXPECT_STREQ(oe, "fake: transport failure");
  ASSERT_EQ(vund_io_fake_fail(u, "refused"), OK);
  EXPECT_EQ(get(u), -1);
  EXPECT_STREQ(oe, "refused");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(vund_io_fake_calls(u), 4u);
}

// A rejected call must not leave a route behind, which the final request confirms by missing.
TEST_F(Scripted, RejectsNullArguments) {
  EXPECT_EQ(vund_io_fake_set(nullptr, 200, "b"), ERR_INVALID_ARG);
  EXPECT_EQ(vund_io_fake_set("http://u", 200, nullptr), ERR_INVALID_ARG);
  EXPECT_EQ(vund_io_fake_fail(nullptr, "e"), ERR_INVALID_ARG);
  EXPECT_EQ(get("http://u"), -1);
  EXPECT_STREQ(oe, "fake: no route");
}

// Each route answers with its own URL, so an entry lost or mixed up while the table grows shows as
// a wrong body.
TEST_F(Scripted, TableGrowsPastSixteenRoutes) {
  for (int i = 0; i < 40; i++) {
    std::string u = "http://h/" + std::to_string(i);
    ASSERT_EQ(vund_io_fake_set(u.c_str(), 200, u.c_str()), OK);
  }
  for (int i = 0; i < 40; i++) {
    std::string u = "http://h/" + std::to_string(i);
    ASSERT_EQ(get(u.c_str()), 0);
    EXPECT_EQ(ob, u);
  }
}

// The POST has no route and fails with -1, yet it is counted and its URL and body are recorded.
// Before the first POST and after a reset the getters give empty text, not null.
TEST_F(Scripted, RecordsEveryPost) {
  EXPECT_EQ(vund_io_fake_post_count(), 0);
  EXPECT_STREQ(vund_io_fake_last_post_url(), "");
  EXPECT_STREQ(vund_io_fake_last_post_body(), "");
  EXPECT_EQ(io->http_post(io->ctx, "http://h/add", "{\"a\":1}",
                          "application/json", &ob, &code, &oe),
            -1);
  EXPECT_EQ(vund_io_fake_post_count(), 1);
  EXPECT_STREQ(vund_io_fake_last_post_url(), "http://h/add");
  EXPECT_STREQ(vund_io_fake_last_post_body(), "{\"a\":1}");
  EXPECT_EQ(vund_io_fake_calls(nullptr), 1u);
  vund_io_fake_reset();
  EXPECT_EQ(vund_io_fake_post_count(), 0);
  EXPECT_STREQ(vund_io_fake_last_post_body(), "");
}

}  // namespace
