// The provider handler: settings validation through a host transport, its
// answers and host codes, and that it leaves the library's own state alone.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <yyjson.h>

#include <map>
#include <regex>
#include <string>

#include "kestrune-quorvane-indexer-client.h"

// With the random device blocked, identifiers come from the fallback
// generator; this definition stands in for the C library's for the library too.
static bool g_block_urandom;
// Defined in the test program, so the dynamic linker binds the library's calls here as well.
// Everything but a blocked /dev/urandom goes on to the next definition.
extern "C" FILE *fopen(const char *path, const char *mode) {
  using fopen_fn = FILE *(*)(const char *, const char *);
  // Looked up once; RTLD_NEXT skips this definition, which would otherwise call itself without
  // end.
  static fopen_fn real = reinterpret_cast<fopen_fn>(dlsym(RTLD_NEXT, "fopen"));
  if (g_block_urandom && path && strcmp(path, "/dev/urandom") == 0)
    return nullptr;
  return real(path, mode);
}

namespace {

// Answers by URL from a table; unknown URLs fail as a transport would.
struct table_io {
  std::map<std::string, std::pair<long, std::string>> routes;
  std::vector<std::string> asked;
  static int get(void *ctx, const char *url, char **ob, long *code, char **) {
    table_io *t = static_cast<table_io *>(ctx);
    // Noted before the lookup, so an empty asked proves that no request was tried, not just that
    // none was answered.
    t->asked.push_back(url);
    auto it = t->routes.find(url);
    if (it == t->routes.end()) return -1;
    *code = it->second.first;
    *ob = strdup(it->second.second.c_str());
    return 0;
  }
  static void release(void *, void *p) { free(p); }
};

const char *kRoot = "[{\"path\":\"/tv/\"}]";
const char *kProfiles = "[{\"id\":1,\"name\":\"Any\"}]";
const char *kIndexers =
    "<?xml version=\"1.0\"?><indexers><indexer id=\"a\" configured=\"true\">"
    "<title>A</title></indexer></indexers>";

// gtest builds a new fixture for each test, so the routes start empty. The post member of io is
// null: validation has to manage with GET requests.
class Handler : public ::testing::Test {
 protected:
  table_io t;
  kestrune_io io{&t, table_io::get, nullptr, table_io::release};
  char out[1024];

  void SetUp() override {
    vund_reset();
    vund_fake_reset();
  }
  void TearDown() override { vund_reset(); }

  // Scripts the two requests a Sonarr validation makes. Assigning overwrites, so a loop can give
  // one base a new answer per case; the defaults let the profile step pass, leaving the root
  // folder as the only cause of failure.
  void sonarr_answers(const std::string &base, long root_status,
                      const char *root, long qp_status = 200,
                      const char *qp = kProfiles) {
    t.routes[base + "/api/v3/rootfolder?apikey=KEY"] = {root_status, root};
    t.routes[base + "/api/v3/qualityprofile?apikey=KEY"] = {qp_status, qp};
  }
  // Filling the buffer first removes the last answer and every terminator, so a handler that wrote
  // nothing or forgot the NUL cannot pass on old content.
  int validate(const char *rt, const char *settings, int cap = sizeof(out)) {
    memset(out, 'x', sizeof out);
    return vund_qenta_handler(rt)->validate(&io, settings, out, cap);
  }
  // The answer as a JSON object; members read back with yyjson.
  std::string member(const char *name) {
    // Gives the member's text, or a marker in angle brackets for a member that is missing or no
    // string. EXPECT is used because ASSERT does not compile in a function that returns a value;
    // yyjson accepts the null document and yields no value.
    yyjson_doc *d = yyjson_read(out, strlen(out), 0);
    EXPECT_NE(d, nullptr) << out;
    yyjson_val *v = yyjson_obj_get(yyjson_doc_get_root(d), name);
    std::string s =
        v ? (yyjson_is_str(v) ? yyjson_get_str(v) : "<not a string>")
          : "<absent>";
    yyjson_doc_free(d);
    return s;
  }
};

TEST_F(Handler, Records) {
  const qenta_handler *j = vund_qenta_handler("JACKETT");
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(qenta_get(), j);
  for (const char *rt : {"JACKETT", "SONARR", "RADARR"}) {
    const qenta_handler *h = vund_qenta_handler(rt);
    ASSERT_NE(h, nullptr) << rt;
    EXPECT_STREQ(h->runtime_type, rt);
    EXPECT_EQ(h->caps, 0x20u);
    EXPECT_NE(h->validate, nullptr);
    EXPECT_EQ(h->list, nullptr);
    EXPECT_EQ(h->stream_url, nullptr);
    EXPECT_EQ(h->download, nullptr);
  }
  // Names match exactly: case and a trailing blank both count.
  for (const char *rt : {"Sonarr", "jackett", "", "RADARR "})
    EXPECT_EQ(vund_qenta_handler(rt), nullptr) << rt;
  EXPECT_EQ(vund_qenta_handler(nullptr), nullptr);
}

TEST_F(Handler, SuccessfulValidation) {
  sonarr_answers("http://10.0.0.5:8989", 200, kRoot);
  EXPECT_EQ(
      validate("SONARR",
               "{\"Host\":\"10.0.0.5\",\"APIKey\":\"KEY\",\"ID\":\"e1\"}"),
      QENTA_OK);
  // A given ID does not come back in the answer. The URL shows the default port 8989, filled in
  // because the settings name none.
  EXPECT_STREQ(out,
               "{\"RuntimeType\":\"SONARR\",\"URL\":\"http://10.0.0.5:8989\"}");

  // no ID: a fresh version-4 UUID, different each time
  EXPECT_EQ(validate("SONARR", "{\"Host\":\"10.0.0.5\",\"APIKey\":\"KEY\"}"),
            QENTA_OK);
  std::string id = member("ID");
  EXPECT_TRUE(
      std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-["
                                      "89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << id;
  EXPECT_EQ(validate("SONARR",
                     "{\"Host\":\"10.0.0.5\",\"APIKey\":\"KEY\",\"ID\":\"\"}"),
            QENTA_OK);
  EXPECT_NE(member("ID"), id);
}

TEST_F(Handler, IdentifiersDifferWithoutRandomDevice) {
  sonarr_answers("http://h:8989", 200, kRoot);
  // Both calls run without the random device and right after each other, so a fallback that relied
  // on whole seconds alone could give the same identifier twice.
  g_block_urandom = true;
  ASSERT_EQ(validate("SONARR", "{\"Host\":\"h\",\"APIKey\":\"KEY\"}"),
            QENTA_OK);
  std::string first = member("ID");
  ASSERT_EQ(validate("SONARR", "{\"Host\":\"h\",\"APIKey\":\"KEY\"}"),
            QENTA_OK);
  g_block_urandom = false;
  EXPECT_NE(member("ID"), first);
  // 32 hex digits and 4 hyphens; index 14 follows 8 + 1 + 4 + 1 characters and is the version
  // digit.
  EXPECT_EQ(first.size(), 36u);
  EXPECT_EQ(first[14], '4');
}

TEST_F(Handler, PortAndHttpsSettings) {
  sonarr_answers("http://h:8989", 200, kRoot);
  sonarr_answers("http://h:8990", 200, kRoot);
  sonarr_answers("https://h:8989", 200, kRoot);
  // A usable port goes into the URL and no Port comes back. A number or text outside 1..65535,
  // such as 65536, falls back to 8989, and the answer's Port tells the host so. Values of another
  // type and the empty text are passed over silently. 18446744073709551615 is 2^64 - 1, which
  // would turn into -1 if narrowed to int. For UseHttps, the JSON true and the text "TRUE" switch
  // to https; 1 and "yes" do not.
  const struct {
    const char *extra;
    const char *url;
    const char *port;  // "Port" member of the answer
  } cases[] = {
      {"\"Port\":\"8990\"", "http://h:8990", "<absent>"},
      {"\"Port\":8990", "http://h:8990", "<absent>"},  // a JSON integer
      {"\"Port\":0", "http://h:8989", "8989"},
      {"\"Port\":-1", "http://h:8989", "8989"},
      {"\"Port\":65536", "http://h:8989", "8989"},
      {"\"Port\":18446744073709551615", "http://h:8989", "8989"},
      {"\"Port\":8990.0", "http://h:8989", "<absent>"},  // not an integer
      {"\"Port\":true", "http://h:8989", "<absent>"},
      {"\"Port\":\"8990x\"", "http://h:8989", "8989"},
      {"\"Port\":\"0\"", "http://h:8989", "8989"},
      {"\"Port\":\"-1\"", "http://h:8989", "8989"},
      {"\"Port\":\"65536\"", "http://h:8989", "8989"},
      {"\"Port\":\"8990 \"", "http://h:8989", "8989"},
      {"\"Port\":\"99999999999999999999\"", "http://h:8989", "8989"},
      {"\"Port\":\"\"", "http://h:8989", "<absent>"},
      {"\"UseHttps\":true", "https://h:8989", "<absent>"},
      {"\"UseHttps\":false", "http://h:8989", "<absent>"},
      {"\"UseHttps\":1", "http://h:8989", "<absent>"},
      {"\"UseHttps\":\"TRUE\"", "https://h:8989", "<absent>"},
      {"\"UseHttps\":\"yes\"", "http://h:8989", "<absent>"},
  };
  for (const auto &c : cases) {
    // The ID keeps the answer free of a generated one, so only the case's setting can add a
    // member.
    std::string s =
        std::string("{\"Host\":\"h\",\"APIKey\":\"KEY\",\"ID\":\"x\",") +
        c.extra + "}";
    ASSERT_EQ(validate("SONARR", s.c_str()), QENTA_OK) << c.extra << " " << out;
    EXPECT_EQ(member("URL"), c.url) << c.extra;
    EXPECT_EQ(member("Port"), c.port) << c.extra;
  }
}

TEST_F(Handler, RefusedSettings) {
  // Member names are case-sensitive, so "host" leaves Host empty, and a Host that is a number
  // counts as empty too.
  const struct {
    const char *settings;
    int code;
    const char *answer;
  } cases[] = {
      {nullptr, QENTA_E_CONFIG, "{\"error\":\"settings are NULL\"}"},
      {"", QENTA_E_CONFIG, "{\"error\":\"settings are not a JSON object\"}"},
      {"[1]", QENTA_E_CONFIG, "{\"error\":\"settings are not a JSON object\"}"},
      {"{\"Host\":", QENTA_E_CONFIG,
       "{\"error\":\"settings are not a JSON object\"}"},
      {"{\"APIKey\":\"KEY\"}", QENTA_E_CONFIG, "{\"error\":\"Host is empty\"}"},
      {"{\"Host\":5,\"APIKey\":\"KEY\"}", QENTA_E_CONFIG,
       "{\"error\":\"Host is empty\"}"},
      {"{\"Host\":\"h\",\"APIKey\":\"\"}", QENTA_E_CONFIG,
       "{\"error\":\"APIKey is empty\"}"},
      {"{\"host\":\"h\",\"APIKey\":\"KEY\"}", QENTA_E_CONFIG,
       "{\"error\":\"Host is empty\"}"},
      {"{\"Host\":\"http://h/\",\"APIKey\":\"KEY\"}", QENTA_E_CONFIG,
       "{\"error\":\"Sonarr: invalid host\"}"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(validate("SONARR", c.settings), c.code)
        << (c.settings ? c.settings : "(null)");
    EXPECT_STREQ(out, c.answer);
  }
  EXPECT_TRUE(t.asked.empty());

  memset(out, 'x', sizeof out);
  EXPECT_EQ(vund_qenta_handler("SONARR")->validate(
                nullptr, "{\"Host\":\"h\",\"APIKey\":\"K\"}", out, sizeof out),
            QENTA_E_NETWORK);
  EXPECT_STREQ(out, "{\"error\":\"no transport\"}");
  // "{}" alone would be a configuration error, so this code shows that the buffer is checked
  // first.
  EXPECT_EQ(vund_qenta_handler("SONARR")->validate(&io, "{}", nullptr, 10),
            QENTA_E_BUFFER);
  out[0] = 'x';
  EXPECT_EQ(vund_qenta_handler("SONARR")->validate(&io, "{}", out, 0),
            QENTA_E_BUFFER);
  EXPECT_EQ(out[0], 'x') << "nothing is written with cap 0";
}

TEST_F(Handler, ServiceAnswersMapToHostCodes) {
  const std::string base = "http://h:8989";
  // The code follows the kind of failure: 401 and 403 mean a refused key, 429 a rate limit, 503
  // counts as a network failure, and 400 or an unreadable body as a protocol error. An empty but
  // valid list is a matter of the service's configuration.
  const struct {
    long status;
    const char *root;
    int code;
    const char *error;
  } cases[] = {
      {401, "", QENTA_E_AUTH, "Sonarr rootfolder: HTTP 401 (API key rejected)"},
      {403, "", QENTA_E_AUTH, "Sonarr rootfolder: HTTP 403 (API key rejected)"},
      {429, "", QENTA_E_RATE,
       "Sonarr rootfolder: HTTP 429, the service limits the rate; retry "
       "later"},
      {404, "", QENTA_E_NOTFOUND, "Sonarr rootfolder: HTTP 404"},
      {503, "", QENTA_E_NETWORK, "Sonarr rootfolder: HTTP 503"},
      {400, "", QENTA_E_PROTOCOL, "Sonarr rootfolder: HTTP 400"},
      {200, "<html>", QENTA_E_PROTOCOL, "Sonarr rootfolder: not a JSON array"},
      {200, "[]", QENTA_E_CONFIG, "Sonarr: no root folder configured"},
  };
  for (const auto &c : cases) {
    sonarr_answers(base, c.status, c.root);
    EXPECT_EQ(validate("SONARR", "{\"Host\":\"h\",\"APIKey\":\"KEY\"}"), c.code)
        << c.status;
    EXPECT_EQ(member("error"), c.error);
  }
  sonarr_answers(base, 200, kRoot, 200, "[]");
  EXPECT_EQ(validate("SONARR", "{\"Host\":\"h\",\"APIKey\":\"KEY\"}"),
            QENTA_E_CONFIG);
  EXPECT_EQ(member("error"), "Sonarr: no quality profile");

  t.routes.clear();  // nothing answers: a transport failure
  EXPECT_EQ(validate("RADARR", "{\"Host\":\"h\",\"APIKey\":\"KEY\"}"),
            QENTA_E_NETWORK);
  EXPECT_EQ(member("error"), "Radarr rootfolder: transport failure");

  kestrune_io no_get{&t, nullptr, nullptr, nullptr};
  EXPECT_EQ(vund_qenta_handler("RADARR")->validate(
                &no_get, "{\"Host\":\"h\",\"APIKey\":\"K\"}", out, sizeof out),
            QENTA_E_NETWORK);
  EXPECT_EQ(member("error"),
            "no transport installed (vund_set_io / vund_use_curl)");
}

TEST_F(Handler, JackettWithoutIndexersPasses) {
  // Only this URL is scripted, so validation has to rest on the indexer list alone. An empty list
  // passes, unlike an empty root folder list for Sonarr.
  t.routes
      ["http://j:9117/api/v2.0/indexers/all/results/torznab/"
       "api?apikey=KEY&t=indexers&"
       "configured=true"] = {200, "<indexers></indexers>"};
  EXPECT_EQ(
      validate("JACKETT", "{\"Host\":\"j\",\"APIKey\":\"KEY\",\"ID\":\"1\"}"),
      QENTA_OK);
  EXPECT_STREQ(out, "{\"RuntimeType\":\"JACKETT\",\"URL\":\"http://j:9117\"}");
  t.routes.begin()->second.second = kIndexers;
  EXPECT_EQ(
      validate("JACKETT", "{\"Host\":\"j\",\"APIKey\":\"KEY\",\"ID\":\"1\"}"),
      QENTA_OK);
}

TEST_F(Handler, BufferTooSmall) {
  sonarr_answers("http://h:8989", 200, kRoot);
  const char *ok = "{\"Host\":\"h\",\"APIKey\":\"KEY\",\"ID\":\"1\"}";
  const char *answer = "{\"RuntimeType\":\"SONARR\",\"URL\":\"http://h:8989\"}";
  // The answer has 46 characters, so need is 47 with the terminator. A cap of 46 would hold the
  // text but not its NUL, and the result must be an empty string, not a cut one.
  int need = static_cast<int>(strlen(answer)) + 1;
  EXPECT_EQ(validate("SONARR", ok, 1), QENTA_E_BUFFER);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(validate("SONARR", ok, need - 1), QENTA_E_BUFFER);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(validate("SONARR", ok, need), QENTA_OK);
  EXPECT_STREQ(out, answer);
  // an error answer that does not fit keeps its own code
  EXPECT_EQ(validate("SONARR", "{}", 1), QENTA_E_CONFIG);
  EXPECT_STREQ(out, "");
}

TEST_F(Handler, LeavesTheLibraryStateAlone) {
  ASSERT_EQ(vund_sonarr_configure("mine", 1234, 0, "other"), VUND_OK);
  ASSERT_EQ(vund_parse_torznab_indexers(kIndexers), VUND_OK);
  // Fails on purpose, leaving an error code and text that a validation would overwrite if it
  // shared the library's state.
  ASSERT_EQ(vund_jackett_configure("", 0, 0, "k"), VUND_ERR_INVALID_ARG);
  int rc = vund_last_rc();
  // Kept as strings, because the returned pointers lead into the state under test.
  std::string err = vund_last_error(), json = vund_result_json();

  sonarr_answers("http://h:8989", 200, kRoot);
  ASSERT_EQ(validate("SONARR", "{\"Host\":\"h\",\"APIKey\":\"KEY\"}"),
            QENTA_OK);
  // A passing and a failing validation both run, as each could touch other state: root folder and
  // profiles, or the error.
  sonarr_answers("http://h:8989", 401, "");
  ASSERT_EQ(validate("SONARR", "{\"Host\":\"h\",\"APIKey\":\"KEY\"}"),
            QENTA_E_AUTH);

  EXPECT_STREQ(vund_base_url(1), "http://mine:1234");
  EXPECT_EQ(vund_last_rc(), rc);
  EXPECT_EQ(vund_last_error(), err);
  EXPECT_EQ(vund_result_json(), json);
  // The validations did read a root folder and a profile, yet the exports that show them stay
  // empty.
  EXPECT_EQ(vund_test_log_count(), 0);
  EXPECT_STREQ(vund_rootfolder(), "");
  EXPECT_EQ(vund_quality_profile_count(), 0);
}

}  // namespace
