// The API key never reaches a text the library hands out: error messages,
// warnings, test log, result JSON, row, lookup and profile accessors, and the
// provider handler's answers. Every operation is driven through every status
// class, transport failures whose error text carries the full URL, and
// answers of every wrong shape.

#include "fixture_file.h"
#include "stress_util.h"

using namespace stress;

namespace {

// A key that travels encoded, and one that travels as it is.
constexpr const char *kKeys[] = {"Zq9/s3cr3t+key", "Zq9-s3cr3t_KEY.42"};

// Bytes outside letters, digits and "-._~" become "%" and two upper-case hex digits, so "/" turns
// into "%2F" and "+" into "%2B". The second key has only plain characters and comes back
// unchanged. The loop variable is unsigned because isalnum must not be given a negative value.
std::string encode(const std::string &s) {
  std::string o;
  for (unsigned char ch : s) {
    if (isalnum(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
      o += static_cast<char>(ch);
    } else {
      // Room for "%", two hex digits and the terminator; an unsigned char needs at most two
      // digits.
      char b[4];
      snprintf(b, sizeof b, "%%%02X", ch);
      o += b;
    }
  }
  return o;
}

// EXPECT and not ASSERT, since a function that returns a value cannot use ASSERT. A missing
// fixture fails the test, but the run goes on.
std::string fixture(const char *name) {
  std::string s;
  EXPECT_TRUE(vund_read_fixture(name, &s)) << "missing fixture " << name;
  return s;
}

// Every text the global context hands out after a call.
std::vector<std::string> texts() {
  // The vector holds copies, so it stays valid whatever the library does next. Each accessor must
  // return a non-null pointer, as std::string cannot be built from null.
  std::vector<std::string> t = {vund_last_error(), vund_result_json(),
                                vund_rootfolder()};
  for (int i = 0; i < vund_warning_count(); i++)
    t.emplace_back(vund_warning(i));
  for (int i = 0; i < vund_test_log_count(); i++) {
    t.emplace_back(vund_test_log_key(i));
    t.emplace_back(vund_test_log_text(i));
  }
  for (int i = 0; i < vund_result_count(); i++) {
    for (const char *s :
         {vund_result_title(i), vund_result_tracker(i), vund_result_guid(i),
          vund_result_link(i), vund_result_details(i), vund_result_magnet(i),
          vund_result_info_hash(i), vund_result_imdb(i), vund_result_tmdb(i),
          vund_result_tvdb(i), vund_result_tracker_id(i),
          vund_result_category_desc(i)})
      t.emplace_back(s);
    for (const char *f : {"apikey", "Link", "downloadUrl", "title"})
      t.emplace_back(vund_result_field(i, f));
  }
  for (int i = 0; i < vund_indexer_count(); i++) {
    t.emplace_back(vund_indexer_id(i));
    t.emplace_back(vund_indexer_name(i));
    t.emplace_back(vund_indexer_error(i));
  }
  for (int i = 0; i < vund_lookup_count(); i++) {
    t.emplace_back(vund_lookup_title(i));
    t.emplace_back(vund_lookup_clean_title(i));
    t.emplace_back(vund_lookup_imdb(i));
  }
  for (int i = 0; i < vund_quality_profile_count(); i++)
    t.emplace_back(vund_quality_profile_name(i));
  return t;
}

// Looks for the key both as given and percent-encoded, since a text may quote either the setting
// or the URL built from it. EXPECT lets the remaining texts be checked after a hit, and the
// message names the operation by way of where.
void expect_clean(const std::vector<std::string> &t, const std::string &key,
                  const std::string &where) {
  const std::string enc = encode(key);
  for (const std::string &s : t) {
    EXPECT_EQ(s.find(key), std::string::npos) << where << ": " << s;
    EXPECT_EQ(s.find(enc), std::string::npos) << where << ": " << s;
  }
}

// A transport whose error texts repeat the URL it was given, key included,
// as a real HTTP client's messages often do.
struct echoing {
  int rc = 0;
  long code = 200;
  std::string body;
  // False leaves *ob unwritten, which is not the same as an empty body: that one is an allocated
  // string holding just the terminator.
  bool with_body = true;
  // The error text is set even when rc is 0, so a successful answer also comes with a text that
  // quotes the URL. Both strings are allocated by strdup, and nothing of them is kept here.
  static int get(void *ctx, const char *u, char **ob, long *code, char **oe) {
    echoing *e = static_cast<echoing *>(ctx);
    if (e->with_body) *ob = strdup(e->body.c_str());
    *oe = strdup((std::string("could not fetch ") + u).c_str());
    *code = e->code;
    return e->rc;
  }
  static int post(void *ctx, const char *u, const char *, const char *,
                  char **ob, long *code, char **oe) {
    return get(ctx, u, ob, code, oe);
  }
};

// A fixture that suits one operation is a wrong shape for others, so each operation is run on all
// of them as well as on the short malformed answers.
std::vector<std::string> bodies() {
  return {"",
          "not json <html>",
          "[]",
          "{}",
          "null",
          R"([{"id":1}])",
          R"({"message":"NotFoundException: was not found"})",
          "<error code=\"100\" description=\"Invalid API Key\"/>",
          "<error code=\"429\"/>",
          "<indexers></indexers>",
          fixture("ops/torznab_indexers.xml"),
          fixture("ops/jackett_results.json"),
          fixture("ops/releases.json"),
          fixture("ops/sonarr_lookup.json"),
          fixture("ops/radarr_movie.json"),
          fixture("ops/rootfolder.json"),
          fixture("ops/qualityprofile.json"),
          fixture("ops/episodes_s1.json")};
}

TEST(SecretHygiene, NoOperationOutcomeCarriesTheKey) {
  // 0 and -1 are not HTTP statuses; they stand beside the real ones as values a transport might
  // leave behind.
  const long statuses[] = {100, 200, 204, 301, 400, 401, 403,
                           404, 429, 500, 503, 0,   -1};
  for (const char *key : kKeys) {
    echoing e;
    kestrune_io io{&e, echoing::get, echoing::post, nullptr};
    for (const std::string &b : bodies()) {
      for (long st : statuses) {
        // Mode 1 returns -1 but still hands over body and status; mode 2 returns 0 without a body.
        // With 2 keys, 18 bodies, 13 statuses and 3 modes, the list of operations runs 1404 times.
        for (int mode = 0; mode < 3; mode++) {  // answer, failure, no body
          e.body = b;
          e.code = st;
          e.rc = mode == 1 ? -1 : 0;
          e.with_body = mode != 2;
          for (const op &o : all_ops()) {
            // The set-up is repeated before each operation and the texts are read right after it,
            // so a hit belongs to the operation named in the message. The result of run is
            // ignored, since failures count here as much as successes.
            start(&io, key);
            o.run();
            expect_clean(texts(), key,
                         std::string(o.name) + " status " + std::to_string(st));
          }
        }
      }
    }
  }
  vund_reset();
}

// Full runs through the scripted transport, successful ones included, and a
// request that finds no route.
TEST(SecretHygiene, ScriptedWorkflowsCarryNoKey) {
  for (const char *key : kKeys) {
    const std::string k = encode(key);
    // The routes must spell the URL just as the library does: encoded key first, then the other
    // parameters. An empty q adds no trailing "&".
    auto u = [&](const char *base, const char *path, const char *q) {
      std::string s = std::string(base) + path + "?apikey=" + k;
      if (*q) s += std::string("&") + q;
      return s;
    };
    const char *S = "http://10.0.0.2:8989", *R = "http://10.0.0.3:7878",
               *J = "http://10.0.0.1:9117";
    start(nullptr, key);
    vund_use_fake();
    vund_fake_set(u(S, "/api/v3/series/lookup", "term=tt0944947").c_str(), 200,
                  fixture("ops/sonarr_lookup.json").c_str());
    // The id 57 given here is the seriesId in the episode and release routes below, so the three
    // have to change together.
    vund_fake_set(u(S, "/api/v3/series", "tvdbId=121361").c_str(), 200,
                  R"([{"id":57}])");
    vund_fake_set(u(S, "/api/v3/rootfolder", "").c_str(), 200,
                  fixture("ops/rootfolder.json").c_str());
    vund_fake_set(u(S, "/api/v3/qualityprofile", "").c_str(), 200,
                  fixture("ops/qualityprofile.json").c_str());
    vund_fake_set(u(S, "/api/v3/episode", "seriesId=57&seasonNumber=1").c_str(),
                  200, "[]");
    vund_fake_set(u(S, "/api/v3/release", "seriesId=57&seasonNumber=1").c_str(),
                  200, fixture("ops/releases.json").c_str());
    vund_fake_set(u(R, "/api/v3/movie/lookup/imdb", "imdbId=tt0133093").c_str(),
                  200, fixture("ops/radarr_movie.json").c_str());
    // The failure is handed the bare, unencoded key, not a URL that contains it.
    vund_fake_fail(u(R, "/api/v3/movie", "tmdbId=603").c_str(), key);
    vund_fake_set(
        u(J, "/api/v2.0/indexers/all/results", "Query=tt0133093").c_str(), 200,
        fixture("ops/jackett_results.json").c_str());
    vund_fake_set(u(J, "/api/v2.0/indexers/all/results/torznab/api",
                    "t=indexers&configured=true")
                      .c_str(),
                  200, fixture("ops/torznab_indexers.xml").c_str());
    int succeeded = 0;
    for (const op &o : all_ops()) {
      vund_arm_library_writes(1);
      // A result of zero or more counts as a success. Nothing is reset between operations, so a
      // text that lingers from an earlier one is checked again.
      succeeded += o.run() >= 0;
      expect_clean(texts(), key, o.name);
    }
    EXPECT_GE(succeeded, 6);  // the routes above carry most operations through
  }
  vund_reset();
  vund_fake_reset();
}

// The provider handler's answers, for each service and each failure class.
TEST(SecretHygiene, HandlerAnswersCarryNoKey) {
  const long statuses[] = {200, 204, 401, 403, 404, 429, 500, 503, -1};
  for (const char *key : kKeys) {
    echoing e;
    kestrune_io io{&e, echoing::get, echoing::post, nullptr};
    // The key is pasted into the JSON unescaped, which works because neither key has a quote or a
    // backslash. The port is above 65535, the highest TCP port.
    std::string settings = std::string(R"({"Host":"10.0.0.5","APIKey":")") +
                           key + R"(","Port":"99999"})";
    for (const char *rt : {"JACKETT", "SONARR", "RADARR"}) {
      const qenta_handler *h = vund_qenta_handler(rt);
      ASSERT_NE(h, nullptr);
      for (const std::string &b : bodies()) {
        for (long st : statuses) {
          for (int mode = 0; mode < 2; mode++) {
            e.body = b;
            e.code = st;
            e.rc = mode ? -1 : 0;
            // The buffer starts uninitialised and is read as a C string, so validate has to
            // terminate it on every path, refusals included.
            char out[4096];
            h->validate(&io, settings.c_str(), out, sizeof out);
            expect_clean({out}, key,
                         std::string(rt) + " " + std::to_string(st));
          }
        }
      }
      char out[4096];
      // The transport still has the values of the last loop pass, rc -1 and status -1, should the
      // handler call it despite the slash in the host.
      h->validate(
          &io,
          (std::string(R"({"Host":"bad/host","APIKey":")") + key + "\"}")
              .c_str(),
          out, sizeof out);
      expect_clean({out}, key, std::string(rt) + " bad host");
      h->validate(nullptr, settings.c_str(), out, sizeof out);
      expect_clean({out}, key, std::string(rt) + " no transport");
    }
  }
}

}  // namespace
