// Every allocation of a library call made to fail in turn: for each scenario,
// allocation k fails (alone, then k and every later one) for k = 1, 2, ...
// until a run completes without reaching it. Each run must end with ERR_OOM or
// the degraded outcome specified for that allocation, leave nothing allocated
// once vund_reset and vund_fake_reset have run, and leave the library giving
// its normal result again.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <yyjson.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fixture_file.h"
#include "kestrune-quorvane-indexer-client.h"
#include "oom_alloc.h"

namespace {

// ---- Fixtures, URLs ---------------------------------------------------------

std::string fixture(const char *name) {
  // A missing fixture ends the program with status 2, which differs from the 1 that main returns
  // for failed scenarios.
  std::string s;
  if (!vund_read_fixture(name, &s)) {
    fprintf(stderr, "missing fixture %s\n", name);
    exit(2);
  }
  return s;
}

// The key holds a space, a slash and a plus, so a route matches only when the library
// percent-encodes all three (%20, %2F, %2B). The two constants must be changed together, because
// answer() compares whole URLs as strings.
constexpr const char *kKey = "oom key/+";
constexpr const char *kKeyEnc = "oom%20key%2F%2B";

// Indexed by service number, 0 to 3. The addresses are those configure_all() gives the library,
// written as they must appear in a request: with the port, and with the IPv6 address in brackets
// although it is configured without them.
const char *base(int svc) {
  static const char *const b[] = {
      "http://10.0.0.1:9117", "http://10.0.0.2:8989", "http://[fe80::3]:7878",
      "http://10.0.0.4:9696"};
  return b[svc];
}

std::string url(int svc, const std::string &path, const std::string &q = "") {
  std::string u = std::string(base(svc)) + path + "?apikey=" + kKeyEnc;
  if (!q.empty()) u += "&" + q;
  return u;
}

// ---- A host transport answering from a table --------------------------------

struct route {
  // url and post together select a route, so the same URL can answer a GET and a POST differently.
  // sonarr_new relies on this for kSeries: 200 for the list and 201 for the add.
  std::string url;
  bool post;
  long code;
  std::string body;
  std::string headers = {};  // answer header lines (kestrune_io2 only)
};

// State of one run. run_once() clears these three before the scenario fills the routes, and
// observe() reads the count and the bodies once the call is over.
std::vector<route> g_routes;
int g_requests;
std::vector<std::string> g_posted;

// Does the work for both transports. The first route with the same method and URL wins, and its
// body is copied with strdup so that host_free() can release it. Headers are handed over only if
// the caller passed oh and the route has some. A URL without a route is printed, leaves an error
// text in *oe and returns -1, so a request the scenario did not foresee shows up as a transport
// failure.
int answer(const char *u, bool post, char **ob, long *code, char **oe,
           char **oh = nullptr) {
  oom::suspend s;  // the host's own memory: never failed, never tracked
  g_requests++;
  for (const route &r : g_routes) {
    if (r.post == post && r.url == u) {
      *ob = strdup(r.body.c_str());
      *code = r.code;
      if (oh && !r.headers.empty()) *oh = strdup(r.headers.c_str());
      return 0;
    }
  }
  fprintf(stderr, "oom: no route for %s %s\n", post ? "POST" : "GET", u);
  *oe = strdup("host: no route");
  return -1;
}

int host_get(void *, const char *u, char **ob, long *code, char **oe) {
  return answer(u, false, ob, code, oe);
}

// The body is recorded before the route is looked up, so a POST that finds no route is still seen
// by judge().
int host_post(void *, const char *u, const char *body, const char *, char **ob,
              long *code, char **oe) {
  {
    // Growing g_posted allocates. Without the suspension that allocation would take a number in
    // the failure plan and count as a block the library has not freed.
    oom::suspend s;
    g_posted.emplace_back(body);
  }
  return answer(u, true, ob, code, oe);
}

// Releases what answer() made with strdup. Those blocks were not tracked, so free() finds nothing
// to take out of the set and the live count stays as it is.
void host_free(void *, void *p) {
  oom::suspend s;
  free(p);
}

const kestrune_io g_host = {nullptr, host_get, host_post, host_free};

// The same table as a kestrune_io2.
int host_request(void *, const kestrune_request *req, char **ob, long *code,
                 char **oh) {
  // Only POST is told apart here. A DELETE is looked up among the routes whose post is false,
  // which is how the queue removal scenarios script theirs.
  const bool post = strcmp(req->method, "POST") == 0;
  if (post) {
    oom::suspend s;
    g_posted.emplace_back(req->body);
  }
  // This transport form has no place for an error text, so the one answer() may leave is released
  // here. It stays null when a route matched, and free() accepts null.
  char *oe = nullptr;
  int r = answer(req->url, post, ob, code, &oe, oh);
  host_free(nullptr, oe);
  return r;
}

const kestrune_io2 g_host2 = {sizeof(kestrune_io2), nullptr, host_request,
                              host_free};

// The port is passed as 0 while the route URLs carry 9117, 8989, 7878 and 9696, so requests match
// only if the library fills in these defaults. As part of setup, these calls are tracked for leaks
// but are not refused memory.
void configure_all() {
  vund_jackett_configure("10.0.0.1", 0, 0, kKey);
  vund_sonarr_configure("10.0.0.2", 0, 0, kKey);
  vund_radarr_configure("fe80::3", 0, 0, kKey);
  vund_prowlarr_configure("10.0.0.4", 0, 0, kKey);
}

// Setup for the operations that run over g_host. Library writes are armed because the add, grab
// and command scenarios send POSTs.
void host_setup() {
  configure_all();
  vund_set_io(&g_host);
  vund_arm_library_writes(1);
}

// ---- What a call leaves behind
// ------------------------------------------------

// Outputs of the call under test that are not in the context (texts are read
// after the armed window: copying them would allocate).
struct out_t {
  // Fixed storage, so that a call under test can store its results without allocating inside the
  // armed window. A scenario may store at most 32 codes in rcs; the fullest, fake_set_fail, stores
  // 21 (18 in its loop and 3 after it).
  int rc = 0;
  const char *text = nullptr;
  int rcs[32] = {};
  int nrcs = 0;
  char buf[4096] = {};
};

// Split up because judge() holds the parts to different rules: the core has to stay equal in most
// cases, warnings and log lines may be lost but not altered, and a text may in some kinds be
// empty. rc and err repeat values from call and core so that they can be tested without parsing
// the dump.
struct outcome {
  std::string call;  // the call's own result and the requests it made
  std::string core;  // the context: everything but warnings and log
  std::vector<std::string> warns;
  std::vector<std::string> log;
  std::string text;  // the call's text answer, if any
  std::vector<std::string> posted;
  int rc = 0;
  std::string err;
};

// The quotes keep an empty text visible and show where one field ends and the next begins. Quotes
// inside s are left as they are, which is enough for comparing two dumps. s must not be null, as
// it is appended to a std::string.
std::string esc(const char *s) { return std::string("\"") + s + "\""; }

// The session the scenario works on, or null for the default one; it is
// opened by the scenario and closed by teardown().
vund_session *g_obs;

// A reading function of that session.
#define Q(name, ...)                                       \
  (g_obs ? vund_s_##name(g_obs __VA_OPT__(, ) __VA_ARGS__) \
         : vund_##name(__VA_ARGS__))

// Turns the state into text through the public reading functions, so that two runs can be compared
// as strings and a difference can be printed. It must run after disarming and with tracking off,
// since it allocates freely, and before teardown(), which resets what it reads.
outcome observe(const out_t &o) {
  outcome r;
  std::ostringstream c;
  r.rc = o.rc;
  r.err = Q(last_error);
  r.call = "rc=" + std::to_string(o.rc) + " req=" + std::to_string(g_requests);
  c << "last=" << Q(last_rc) << " http=" << Q(last_http_code)
    << " err=" << esc(Q(last_error)) << " stage=" << Q(search_stage)
    << " armed=" << Q(library_writes_armed) << "\n";
  // The form of this line is fixed by judge(), which searches for "base1=" followed directly by
  // the line end to see that service 1 is not configured.
  for (int s = 0; s <= VUND_SVC_PROWLARR; s++)
    c << "base" << s << "=" << Q(base_url, s) << "\n";
  // Also fixed by judge(): in a FAKE scenario a changed line is accepted only if it starts with
  // rcs and ends in =-11, so the code must stay last on the line.
  for (int i = 0; i < o.nrcs; i++) c << "rcs" << i << "=" << o.rcs[i] << "\n";
  int n = Q(result_count);
  c << "rows=" << n << "\n";
  for (int i = 0; i < n; i++) {
    // Preset so that the dump is defined when the call stores no size. Its return value is printed
    // beside it, which keeps 0/0 and 1/0 apart.
    unsigned long long sz = 0;
    int has = Q(result_size, i, &sz);
    c << " " << esc(Q(result_title, i)) << esc(Q(result_tracker, i))
      << esc(Q(result_tracker_id, i)) << esc(Q(result_guid, i))
      << esc(Q(result_link, i)) << esc(Q(result_details, i))
      << esc(Q(result_magnet, i)) << esc(Q(result_info_hash, i))
      << esc(Q(result_category_desc, i)) << esc(Q(result_imdb, i))
      << esc(Q(result_tmdb, i)) << esc(Q(result_tvdb, i)) << has << "/" << sz
      << " " << Q(result_seeders, i) << " " << Q(result_peers, i) << " "
      << Q(result_files, i) << " cats";
    for (int k = 0; k < Q(result_category_count, i); k++)
      c << " " << Q(result_category, i, k);
    c << " " << Q(result_publish_date, i) << " "
      << Q(result_download_volume_factor, i) << " " << Q(result_season, i)
      << " " << Q(result_episode, i) << " " << Q(result_full_season, i) << "\n";
  }
  c << "indexers=" << Q(indexer_count) << " errored=" << Q(indexers_errored)
    << "\n";
  for (int i = 0; i < Q(indexer_count); i++)
    c << " " << esc(Q(indexer_id, i)) << esc(Q(indexer_name, i))
      << esc(Q(indexer_error, i)) << Q(indexer_status, i) << " "
      << Q(indexer_results, i) << "\n";
  c << "lookup=" << Q(lookup_count) << " match=" << Q(lookup_match) << "\n";
  for (int i = 0; i < Q(lookup_count); i++)
    c << " " << esc(Q(lookup_title, i)) << esc(Q(lookup_clean_title, i))
      << esc(Q(lookup_imdb, i)) << Q(lookup_tvdb, i) << " " << Q(lookup_tmdb, i)
      << " " << Q(lookup_year, i) << " " << Q(lookup_library_id, i) << "\n";
  c << "root=" << esc(Q(rootfolder)) << " qp=" << Q(quality_profile_count);
  for (int i = 0; i < Q(quality_profile_count); i++)
    c << " " << Q(quality_profile_id, i) << esc(Q(quality_profile_name, i));
  c << "\nqueue=" << Q(queue_count) << " total=" << Q(queue_total)
    << " cmdmsg=" << esc(Q(command_message)) << "\n";
  for (int i = 0; i < Q(queue_count); i++)
    c << " " << Q(queue_id, i) << " " << Q(queue_item_id, i) << " "
      << Q(queue_episode_id, i) << esc(Q(queue_title, i))
      << esc(Q(queue_status, i)) << esc(Q(queue_tracked_state, i))
      << esc(Q(queue_tracked_status, i)) << esc(Q(queue_protocol, i))
      << esc(Q(queue_client, i)) << esc(Q(queue_indexer, i))
      << esc(Q(queue_download_id, i)) << esc(Q(queue_error, i))
      << Q(queue_size, i) << " " << Q(queue_size_left, i) << " "
      << Q(queue_permille, i) << " " << Q(queue_time_left_s, i) << " "
      << Q(queue_eta, i) << "\n";
  c << "items=" << Q(item_count) << " total=" << Q(item_total) << "\n";
  for (int i = 0; i < Q(item_count); i++) {
// VUND_ITEM_FIELDS applies the macro it is given to its fields. The kind of a field, TEXT or
// NUMBER, is pasted onto OOM_ITEM_ and so picks the printer, and a third kind would need a macro
// of its own here. The semicolons stand inside the printers because the list expands to
// statements.
#define OOM_ITEM_TEXT(name) c << esc(Q(item_text, i, VUND_ITEM_##name));
#define OOM_ITEM_NUMBER(name) c << " " << Q(item_number, i, VUND_ITEM_##name);
#define OOM_ITEM_(name, value, kind, json) OOM_ITEM_##kind(name)
    VUND_ITEM_FIELDS(OOM_ITEM_)
#undef OOM_ITEM_
#undef OOM_ITEM_NUMBER
#undef OOM_ITEM_TEXT
    c << "\n";
  }
  // The bodies are part of the core as well as of posted. judge() looks at posted to see that no
  // unknown body was sent, and at the core to see that none is missing or repeated.
  c << "posts=" << g_posted.size() << "\n";
  for (const std::string &p : g_posted) c << " " << p << "\n";
  r.core = c.str();
  r.posted = g_posted;
  for (int i = 0; i < Q(warning_count); i++)
    r.warns.emplace_back(Q(warning, i));
  for (int i = 0; i < Q(test_log_count); i++)
    r.log.emplace_back(std::string(Q(test_log_key, i)) + ": " +
                       Q(test_log_text, i));
  // Copied here because the pointer refers to memory the library may release at teardown. A
  // scenario that fills buf, such as the handler ones, has that taken instead.
  if (o.text) r.text = o.text;
  if (o.buf[0]) r.text = o.buf;
  return r;
}

// Items dropped for memory leave the rest in order.
bool subsequence(const std::vector<std::string> &part,
                 const std::vector<std::string> &whole) {
  // Greedy scan: a string is matched with the first equal one after the previous match, and taking
  // the earliest leaves the most to search for the rest. With whole = {a, b, c}, the part {a, c}
  // passes and {c, a} does not. Stepping past a match means a line that occurs once in whole
  // cannot be used twice. An empty part passes.
  size_t j = 0;
  for (const std::string &s : part) {
    while (j < whole.size() && whole[j] != s) j++;
    if (j == whole.size()) return false;
    j++;
  }
  return true;
}

// ---- Scenarios
// ----------------------------------------------------------------

enum kind {
  OP,       // an operation export: ERR_OOM "out of memory" or a degraded form
  TEXT,     // a text answer: "" when it cannot be allocated
  JSONDOC,  // vund_result_json: the whole document; "" only with no memory left
  FAKE,     // scripted-transport exports: ERR_OOM per call, "" answers
  HANDLER,  // provider handler: QENTA codes and an answer JSON
  OPEN,     // vund_session_open: a new session, or NULL and nothing held
};

struct scenario {
  // Three functions because run_once() places them differently: routes before tracking starts,
  // setup tracked but not armed, call tracked and armed. They run many times for one scenario and
  // must create the same conditions each time.
  const char *name;
  kind k;
  // Compared by main for OP, HANDLER and OPEN. Where the call returns an id, the expected value is
  // that id, such as 57 for the series that was added.
  int expect_rc;                      // of the uninjected run
  std::function<void()> routes;       // harness data, before anything
  std::function<void()> setup;        // library calls, not armed
  std::function<void(out_t &)> call;  // the call(s) under test, armed
  bool fake = false;  // requests go through the scripted transport
  int unset = -1;     // the service an ERR_OOM outcome leaves unconfigured
};

// Messages with which a reader reports an answer it could not read; an
// allocation failure inside yyjson's reader is indistinguishable from that.
const char *const k_unreadable[] = {
    "Jackett: response is not JSON",
    "release list is not JSON",
    "Sonarr lookup: not JSON",
    "Radarr lookup: not JSON",
    "Sonarr rootfolder: not a JSON array",
    "Radarr rootfolder: not a JSON array",
    "Sonarr qualityprofile: not a JSON array",
    "Radarr qualityprofile: not a JSON array",
    "Sonarr library: not a JSON array",
    "Radarr library: not a JSON array",
    "Sonarr episode list: not a JSON array",
    "Sonarr add: the answer carries no id",
    "Radarr add: the answer carries no id",
    "Prowlarr indexer list: not a JSON array",
    "Sonarr queue: not JSON",
    "Radarr queue: not JSON",
    "Sonarr EpisodeSearch: the answer carries no command id; the command may "
    "still run",
    "Radarr MoviesSearch: the answer carries no command id; the command may "
    "still run",
    "Sonarr command status: not a JSON object",
    "Radarr command status: not a JSON object",
    "Sonarr calendar: not JSON",
    "Radarr calendar: not JSON",
    "Sonarr history: not JSON",
    "Sonarr wanted list: not JSON",
    "Prowlarr health: not JSON",
    "Radarr disk space: not JSON",
    "Sonarr SeasonSearch: the answer carries no command id; the command may "
    "still run",
};

// Compares whole messages. When one of them is reworded in the library, the list must follow, or
// runs that end in it are judged an unexpected outcome.
bool unreadable(const std::string &err) {
  for (const char *m : k_unreadable)
    if (err == m) return true;
  return false;
}

// The length is tested first, since s.size() - n would wrap round for a t longer than s.
bool ends_with(const std::string &s, const char *t) {
  size_t n = strlen(t);
  return s.size() >= n && s.compare(s.size() - n, n, t) == 0;
}

// Answer of a validation with the random "ID" blanked.
std::string mask_id(const std::string &s) {
  // The pattern is 6 characters long, so the value starts at p + 6. It must have the 36 characters
  // of a UUID, with the version digit 4 at index 14 (8 + 1 + 4 + 1). If the closing quote is
  // missing, q is npos and the length test fails. A fixed id of another length gets the same
  // suffix in both texts and so still compares equal.
  size_t p = s.find("\"ID\":\"");
  if (p == std::string::npos) return s;
  size_t q = s.find('"', p + 6);
  if (q - (p + 6) != 36 || s[p + 6 + 14] != '4') return s + " (bad ID)";
  return s.substr(0, p + 6) + "<uuid>" + s.substr(q);
}

// "" when the injected outcome is acceptable, else why not; *how names the
// accepted outcome.
std::string judge(const scenario &sc, const outcome &normal, const outcome &got,
                  bool sticky, std::string *how) {
  // call holds the return code and the number of requests. same_core asks for these as well, while
  // same_context leaves them free for OPEN and HANDLER, where a run cut short may return another
  // code or send fewer requests.
  const bool same_core = got.core == normal.core && got.call == normal.call;
  const bool same_context = got.core == normal.core;
  const bool same_diag = got.warns == normal.warns && got.log == normal.log;
  const bool sub_diag =
      subsequence(got.warns, normal.warns) && subsequence(got.log, normal.log);
  // A body that could not be built completely is never sent.
  for (const std::string &p : got.posted)
    if (!subsequence({p}, normal.posted))
      return "posted a different body: " + p;
  // Stores the name under which sweep() counts the outcome and returns the empty string that means
  // accepted.
  auto ok = [how](const char *h) {
    *how = h;
    return std::string();
  };
  switch (sc.k) {
    case OP:
      // The normal outcome is accepted first, whatever was refused on the way, and only then are
      // the error forms tried. "dropped" means that the state is the same but a warning or log
      // line got lost.
      if (same_core && sub_diag) return ok(same_diag ? "same" : "dropped");
      if (got.rc == VUND_ERR_OOM && got.err == "out of memory") {
        // A configure call that runs out of memory must leave its service without an address. For
        // unset = 2 the core has to contain "base2=" with nothing behind it; an address left by an
        // earlier configuration is reported as a failure.
        const std::string line = "base" + std::to_string(sc.unset) + "=\n";
        if (sc.unset >= 0 && got.core.find(line) == std::string::npos)
          return "out of memory, and the service still configured";
        return ok("oom");
      }
      if (got.rc == VUND_ERR_JSON && unreadable(got.err))
        return ok("unreadable");
      if (sc.fake && got.rc == VUND_ERR_TRANSPORT &&
          ends_with(got.err, ": transport failure"))
        return ok("transport");  // the scripted transport could not copy
      return "unexpected outcome";
    case TEXT:
      // The context is compared along with the text, so asking for a field must not alter what the
      // other reading functions return, even when it runs out of memory.
      if (same_core && sub_diag && got.text == normal.text) return ok("same");
      if (same_core && sub_diag && got.text.empty()) return ok("empty");
      return "text answer changed";
    case JSONDOC:
      if (!same_core || !sub_diag) return "context changed";
      if (got.text == normal.text) return ok("same");
      // One refused block (the size estimate, a doubling) is no reason to
      // answer "": the writer must get by with smaller ones.
      if (!sticky) return "result JSON lost to a single refused block";
      if (got.text.empty()) return ok("empty");
      return "result JSON is neither whole nor empty";  // all or nothing
    case FAKE: {
      if (!sub_diag) return "diagnostics changed";
      // answers are lines; each is the normal one or ""
      std::istringstream ta(got.text), tb(normal.text);
      // The normal text drives the walk. If the last answer was empty, the injected text has a
      // line less, and that missing line counts as "". xa is cleared by hand because a getline
      // that fails may leave the previous line in it.
      std::string xa, xb;
      while (std::getline(tb, xb)) {
        if (!std::getline(ta, xa)) xa.clear();
        if (xa != xb && !xa.empty()) return "answer changed: " + xa;
      }
      // each scripting call may fail with ERR_OOM
      std::istringstream a(got.core), b(normal.core);
      // The same walk over the core, but here a missing line is a failure. rcs4=-11 instead of
      // rcs4=0 is accepted, and a changed row, warning count or address line is not.
      std::string la, lb;
      while (std::getline(b, lb)) {
        if (!std::getline(a, la)) return "outcome shorter";
        if (la == lb) continue;
        if (la.rfind("rcs", 0) == 0 && ends_with(la, "=-11")) continue;
        return "outcome line changed: " + la;
      }
      if (got.core == normal.core && got.text == normal.text) return ok("same");
      // If the texts are equal, the difference must lie in the return codes, hence "oom".
      // Otherwise at least one answer line was empty.
      return ok(got.text == normal.text ? "oom" : "empty");
    }
    case OPEN:
      // If the open fails, g_obs is null and observe() reads the default context, which teardown()
      // has reset; if it succeeds, the new session is read. Both have to look like the untouched
      // session of the normal run, so the same test serves either result.
      if (!same_context || !sub_diag) return "the session is not a new one";
      return ok(got.rc == VUND_OK ? "same" : "null");
    case HANDLER: {
      // The handler works from the settings it is given. The default context, which setup has
      // configured with global.host, must therefore read the same however the validation ends.
      if (!same_context || !sub_diag) return "global context changed";
      if (got.rc == normal.rc && mask_id(got.text) == mask_id(normal.text))
        return ok("same");
      if (got.text.empty() && got.rc != QENTA_OK)
        return ok("empty");  // no memory for the error answer either
      static const char *const ok_answers[] = {
          "{\"error\":\"out of memory\"}",
          "{\"error\":\"settings are not a JSON object\"}",
          "{\"error\":\"Sonarr rootfolder: not a JSON array\"}",
          "{\"error\":\"Sonarr qualityprofile: not a JSON array\"}",
          "{\"error\":\"Radarr rootfolder: not a JSON array\"}",
          "{\"error\":\"Radarr qualityprofile: not a JSON array\"}",
      };
      for (const char *a : ok_answers) {
        if (got.text != a) continue;
        // The text decides which code must go with it: an answer that names a JSON array blames
        // the service's reply and needs QENTA_E_PROTOCOL, the other two need QENTA_E_CONFIG. A
        // known text with the wrong code leaves the loop and is reported.
        bool protocol = strstr(a, "JSON array") != nullptr;
        if (got.rc == (protocol ? QENTA_E_PROTOCOL : QENTA_E_CONFIG))
          return ok(protocol                ? "unreadable"
                    : strstr(a, "settings") ? "settings"
                                            : "oom");
      }
      return "unexpected validation answer";
    }
  }
  return "unknown kind";
}

// ---- Running
// ------------------------------------------------------------------

void teardown() {
  // Brings the library back to its start between runs. g_obs is cleared together with the close,
  // because observe() picks its context by that pointer and would otherwise read a closed session
  // in the next scenario that opens none.
  vund_session_close(g_obs);
  g_obs = nullptr;
  vund_reset();
  vund_fake_reset();
  // their kept answers are replaced by untracked ones
  vund_fake_last_post_body();
  vund_fake_last_headers();
}

// One complete run, whose state is left in place, so the caller has to call teardown() afterwards.
// Tracking starts before setup, which makes setup's blocks part of the leak check, while only the
// call's allocations are numbered. Numbering starts at 1, so fail_at = 0 refuses nothing and gives
// the uninjected run.
outcome run_once(const scenario &sc, long fail_at, bool sticky, long *attempts,
                 long *failed) {
  // Cleared before setup. Requests made there are counted in the normal and in the injected run
  // alike and so do not disturb the comparison.
  g_routes.clear();
  g_posted.clear();
  g_requests = 0;
  sc.routes();
  static out_t o;
  // The slots are static, so they are reset here. Otherwise a text or code from an earlier run
  // could pass for a result of this one.
  o = out_t{};
  oom::track(true);
  sc.setup();
  oom::plan(fail_at, sticky);
  oom::arm();
  sc.call(o);
  oom::disarm();
  // Tracking stops before observe(), whose strings would otherwise look like leaks. Blocks already
  // in the set remain there until they are freed, so the check after teardown() still sees them.
  oom::track(false);
  *attempts = oom::attempts();
  *failed = oom::failures();
  return observe(o);
}

// bad counts failures and not scenarios: one scenario can add several, for example a wrong outcome
// and a leak for the same k.
struct tally {
  int scenarios = 0;
  int bad = 0;
};

// Prints both outcomes in full so that the changed line can be found without another run. The text
// is cut at 300 characters, as it may be a whole document.
void report(tally &t, const scenario &sc, const char *mode, long k,
            const std::string &why, const outcome &got, const outcome &normal) {
  t.bad++;
  fprintf(
      stderr,
      "FAIL %s (%s, allocation %ld): %s\n  got rc=%d err=\"%s\" text=\"%s\"\n"
      "  %s\n  core:\n%s  normal: %s\n  normal core:\n%s",
      sc.name, mode, k, why.c_str(), got.rc, got.err.c_str(),
      got.text.substr(0, 300).c_str(), got.call.c_str(), got.core.c_str(),
      normal.call.c_str(), normal.core.c_str());
}

// Returns the number of failure points covered in the mode.
long sweep(tally &t, const scenario &sc, const outcome &normal, bool sticky,
           std::map<std::string, int> *hows) {
  // Tries k = 1, 2, 3 and so on, with two runs for each: one with the failure, which is judged and
  // checked for leaks, and one without, which must give the normal outcome again. The number of
  // allocations need not be known beforehand. If the call makes 12, then 1 to 12 each refuse one,
  // k = 13 refuses nothing and ends the loop, and 12 is returned.
  const char *mode = sticky ? "from k on" : "k alone";
  long k = 1;
  for (;; k++) {
    long attempts = 0, failed = 0;
    outcome got = run_once(sc, k, sticky, &attempts, &failed);
    if (failed == 0) {  // the call no longer reaches allocation k
      // The run that ends the sweep is not judged: nothing was refused in it, so it repeats the
      // uninjected run.
      teardown();
      oom::forget_live();
      break;
    }
    std::string how;
    std::string why = judge(sc, normal, got, sticky, &how);
    // Both modes add to the same map, so the numbers printed by main are sums over the two sweeps.
    if (why.empty()) (*hows)[how]++;
    if (!why.empty()) report(t, sc, mode, k, why, got, normal);
    teardown();
    // By now the library has been reset, so a block still in the set was allocated in setup or in
    // the call and has not been released. The set is emptied after the report, so that the same
    // blocks are not blamed on the next run.
    if (oom::live() != 0) {
      report(t, sc, mode, k,
             "leak: " + std::to_string(oom::live()) +
                 " blocks still allocated after vund_reset/vund_fake_reset",
             got, normal);
      oom::forget_live();
    }
    // usable afterwards: the same scenario without injection
    long a2 = 0, f2 = 0;
    // a2 and f2 only take the counters. The outcome is compared part by part, without the
    // tolerance judge() has for lost warnings, because no allocation is refused here. Ids are
    // masked, as a validation may make a new one.
    outcome again = run_once(sc, 0, false, &a2, &f2);
    if (again.call != normal.call || again.core != normal.core ||
        again.warns != normal.warns || again.log != normal.log ||
        mask_id(again.text) != mask_id(normal.text))
      report(t, sc, mode, k, "library not usable afterwards", again, normal);
    teardown();
    oom::forget_live();
    // The loop ends by itself only when a run gets through without a refusal. This bound stops it
    // for a call whose number of allocations keeps up with k.
    if (k > 100000) {
      report(t, sc, mode, k, "runaway", got, normal);
      break;
    }
  }
  return k - 1;
}

// ---- The scenario table
// -------------------------------------------------------

std::vector<scenario> scenarios() {
  // The texts read and built here are captured by value in the lambdas. These run from main after
  // this function has returned, so a capture by reference would read destroyed strings.
  const std::string jk = fixture("ops/jackett_results.json");
  const std::string rel = fixture("ops/releases.json");
  const std::string tz = fixture("ops/torznab_indexers.xml");
  const std::string root = fixture("ops/rootfolder.json");
  const std::string qp = fixture("ops/qualityprofile.json");
  const std::string slook = fixture("ops/sonarr_lookup.json");
  const std::string movie = fixture("ops/radarr_movie.json");
  std::string eps57 = fixture("ops/episodes_s1.json");
  // The episode fixture belongs to series 7, while the scenarios that use this copy ask for series
  // 57. The pattern is 14 characters long. The loop ends because the replaced text has 57 after
  // the space and no longer matches.
  for (size_t p; (p = eps57.find("\"seriesId\": 7,")) != std::string::npos;)
    eps57.replace(p, 14, "\"seriesId\": 57,");

  const std::string J = "/api/v2.0/indexers/all/results";
  const std::string kTz =
      url(0, J + "/torznab/api", "t=indexers&configured=true");
  // The URLs are spelled as the library has to send them, encoded and with the parameters in
  // order. One character of difference leaves a request without a route.
  const std::string kSRoot = url(1, "/api/v3/rootfolder");
  const std::string kSQp = url(1, "/api/v3/qualityprofile");
  const std::string kRRoot = url(2, "/api/v3/rootfolder");
  const std::string kRQp = url(2, "/api/v3/qualityprofile");
  const std::string kSLook = url(1, "/api/v3/series/lookup", "term=tt0944947");
  const std::string kSLookT =
      url(1, "/api/v3/series/lookup", "term=Game%20of%20Thrones");
  const std::string kSTerm =
      url(1, "/api/v3/series/lookup", "term=tvdb%3A121361");
  const std::string kRLook =
      url(2, "/api/v3/movie/lookup/imdb", "imdbId=tt0133093");
  const std::string kRTmdb = url(2, "/api/v3/movie/lookup/tmdb", "tmdbId=603");
  const std::string kSeries = url(1, "/api/v3/series", "tvdbId=121361");
  const std::string kMovieFind = url(2, "/api/v3/movie", "tmdbId=603");
  const std::string kMoviePost = url(2, "/api/v3/movie");
  const std::string kEps =
      url(1, "/api/v3/episode", "seriesId=57&seasonNumber=1");
  const std::string kRelEp = url(1, "/api/v3/release", "episodeId=42");
  const std::string kRelSeason =
      url(1, "/api/v3/release", "seriesId=7&seasonNumber=2");
  const std::string kRelMovie = url(2, "/api/v3/release", "movieId=31");

  auto R = [](const std::string &u, long code, const std::string &body,
              bool post = false) {
    // Runs when run_once() calls the scenario's routes, not while the table is being built, so
    // g_routes holds the answers of one scenario at a time.
    g_routes.push_back({u, post, code, body});
  };
  auto none = [] {};
  auto RH = [](const std::string &u, long code, const std::string &body,
               const std::string &headers) {
    g_routes.push_back({u, false, code, body, headers});
  };

  // A title search whose rows carry other IMDb ids (dropped with a warning).
  const std::string title_rows =
      R"({"Results":[{"Title":"a","Imdb":"tt0133093","Guid":"1"},)"
      R"({"Title":"b","Imdb":99,"Guid":"2"},{"Title":"c","Guid":"3"},)"
      R"({"Title":"d","Imdb":"tt0000099","Guid":"4"}],"Indexers":[]})";
  // The one row carries tt7 and not the tt0133093 searched for, so the title step finds nothing to
  // keep and the search has to go on to its third step.
  const std::string other_rows =
      R"({"Results":[{"Title":"x","Imdb":"tt7","Guid":"9"}],"Indexers":[]})";
  // Odd entries in one answer: a category given as a number and as an object, a 7 in place of a
  // row, "x" in place of an indexer, an indexer that reports an error, and an unknown member. The
  // scenarios that parse it expect VUND_PARTIAL.
  const std::string partial =
      R"({"Results":[{"Title":"p","Guid":"1","Category":[2000,{"id":2040}]},7],)"
      R"("Indexers":[{"ID":"a","Name":"A","Status":1,"Error":"down"},)"
      R"({"ID":"b","Name":"B","Status":2,"Results":1},"x"],"Extra":{"Title":[1]}})";
  // Valid but without rows, which is what sends a search on to its next step.
  const std::string empty_results = R"({"Results":[],"Indexers":[]})";
  // The 57 ties several scenarios together: it is the id the add must return and the series number
  // in kEps, to which the episode fixture was adapted above.
  const std::string new_series = R"([{"id":57,"title":"Game of Thrones"}])";

  std::vector<scenario> v;
  // Captures by reference, which is fine here because it is called only inside this function,
  // while v exists.
  auto add = [&](scenario s) { v.push_back(std::move(s)); };

  // configuration
  add({"jackett_configure", OP, VUND_OK, none, none,
       [](out_t &o) { o.rc = vund_jackett_configure("10.0.0.1", 0, 1, kKey); },
       false, 0});
  // The last two values are fake and unset: no scripted transport, and service 1 must be without
  // an address if the call ends out of memory.
  add({"sonarr_configure", OP, VUND_OK, none, none,
       [](out_t &o) {
         o.rc = vund_sonarr_configure("sonarr.local", 8990, 0, kKey);
       },
       false, 1});
  // Both calls lie in the armed window but only the second code is kept. A refusal in the second
  // must not leave the first configuration in force, which the 2 at the end lets judge() check. A
  // refusal in the first may leave no trace when k fails alone.
  add({"radarr_configure_twice", OP, VUND_OK, none, none,
       [](out_t &o) {
         vund_radarr_configure("fe80::3", 0, 0, "first");
         o.rc = vund_radarr_configure("fe80::3", 0, 0, kKey);
       },
       false, 2});

  // connection tests
  add({"jackett_test", OP, VUND_OK, [=] { R(kTz, 200, tz); }, host_setup,
       [](out_t &o) { o.rc = vund_jackett_test(); }});
  // A list without indexers is a valid answer: the test is expected to succeed and not to report
  // an error.
  add({"jackett_test_no_indexer", OP, VUND_OK,
       [=] { R(kTz, 200, "<indexers></indexers>"); }, host_setup,
       [](out_t &o) { o.rc = vund_jackett_test(); }});
  add({"sonarr_test", OP, VUND_OK,
       [=] {
         R(kSRoot, 200, root);
         R(kSQp, 200, qp);
       },
       host_setup, [](out_t &o) { o.rc = vund_sonarr_test(); }});
  add({"radarr_test", OP, VUND_OK,
       [=] {
         R(kRRoot, 200, R"([{"path":"D:\\Movies\\"}])");
         R(kRQp, 200, qp);
       },
       host_setup, [](out_t &o) { o.rc = vund_radarr_test(); }});

  // Jackett searches of one, two and three steps
  add({"jackett_search_1_step", OP, VUND_OK,
       [=] { R(url(0, J, "Query=tt0133093"), 200, jk); }, host_setup,
       [](out_t &o) {
         o.rc = vund_jackett_search_imdb("tt0133093", "The Matrix", "matrix");
       }});
  // The search by id comes back empty and the title follows. Its rows have the right id, the
  // number 99, no id and tt0000099, so the filter and its warning run with memory failing as well.
  add({"jackett_search_2_steps", OP, VUND_OK,
       [=] {
         R(url(0, J, "Query=tt0133093"), 200, empty_results);
         R(url(0, J, "Query=The%20Matrix"), 200, title_rows);
       },
       host_setup,
       [](out_t &o) {
         o.rc = vund_jackett_search_imdb("tt0133093", "The Matrix", "matrix");
       }});
  // No rows by id, a row with a foreign id by title, and then the free text. Its space has to
  // arrive as %20, as the third route shows.
  add({"jackett_search_3_steps", OP, VUND_OK,
       [=] {
         R(url(0, J, "Query=tt0133093"), 200, empty_results);
         R(url(0, J, "Query=The%20Matrix"), 200, other_rows);
         R(url(0, J, "Query=matrix%201999"), 200, jk);
       },
       host_setup,
       [](out_t &o) {
         o.rc =
             vund_jackett_search_imdb("tt0133093", "The Matrix", "matrix 1999");
       }});
  // The & belongs to the search text. Sent unencoded it would end the parameter, so the route asks
  // for %26.
  add({"jackett_search_query_partial", OP, VUND_PARTIAL,
       [=] { R(url(0, J, "Query=x%26y"), 200, partial); }, host_setup,
       [](out_t &o) { o.rc = vund_jackett_search_query("x&y"); }});

  // lookups
  add({"sonarr_lookup", OP, VUND_OK, [=] { R(kSLook, 200, slook); }, host_setup,
       [](out_t &o) {
         o.rc = vund_sonarr_lookup("tt0944947", "Game of Thrones");
       }});
  // The empty array answering the search by id is what makes the library ask again by title.
  add({"sonarr_lookup_by_title", OP, VUND_OK,
       [=] {
         R(kSLook, 200, "[]");
         R(kSLookT, 200, slook);
       },
       host_setup,
       [](out_t &o) {
         o.rc = vund_sonarr_lookup("tt0944947", "Game of Thrones");
       }});
  add({"radarr_lookup", OP, VUND_OK, [=] { R(kRLook, 200, movie); }, host_setup,
       [](out_t &o) { o.rc = vund_radarr_lookup_imdb("tt0133093"); }});

  // library find
  add({"sonarr_library_find", OP, 7,
       [=] {
         // The row with a foreign tvdbId stands first, so taking the first row would give 3; the
         // expected 7 is the id of the row that matches 121361.
         R(kSeries, 200,
           R"([{"tvdbId":5,"id":3},{"tvdbId":121361,"id":7,"title":"x"}])");
       },
       host_setup, [](out_t &o) { o.rc = vund_sonarr_library_find(121361); }});
  // An empty list is an ordinary answer. The expected result is 0, there being no id to return,
  // and no error.
  add({"radarr_library_find", OP, 0, [=] { R(kMovieFind, 200, "[]"); },
       host_setup, [](out_t &o) { o.rc = vund_radarr_library_find(603); }});

  // release searches
  add({"sonarr_releases_episode", OP, VUND_OK,
       [=] {
         // Season 1, episode 3 has to be turned into the service's own episode id first. The list
         // at kEps is fetched for that, and the release search is then expected with episodeId=42.
         R(kEps, 200, eps57);
         R(kRelEp, 200, rel);
       },
       host_setup, [](out_t &o) { o.rc = vund_sonarr_releases(57, 1, 3); }});
  // The episode list for season 2 is empty, so there is no id to search with, and the request
  // expected next covers the whole season.
  add({"sonarr_releases_season_fallback", OP, VUND_OK,
       [=] {
         R(url(1, "/api/v3/episode", "seriesId=7&seasonNumber=2"), 200, "[]");
         R(kRelSeason, 200, rel);
       },
       host_setup, [](out_t &o) { o.rc = vund_sonarr_releases(7, 2, 9); }});
  add({"radarr_releases", OP, VUND_OK, [=] { R(kRelMovie, 200, rel); },
       host_setup, [](out_t &o) { o.rc = vund_radarr_releases(31); }});

  // adds
  add({"sonarr_add_series", OP, 57,
       [=] {
         R(kSTerm, 200, slook);
         R(kSeries, 201, new_series, true);
       },
       host_setup,
       [](out_t &o) {
         o.rc = vund_sonarr_add_series(121361, "/data/tv/", 4);
       }});
  // a lookup row Sonarr v3 would refuse: its language profile fetched first
  std::string slook_v3 = slook;
  // The pattern is 22 characters long and its replacement ends in 0, so the text no longer matches
  // and the loop ends.
  for (size_t at;
       (at = slook_v3.find("\"languageProfileId\": 1")) != std::string::npos;)
    slook_v3.replace(at, 22, "\"languageProfileId\": 0");
  add({"sonarr_add_series_language_profile", OP, 57,
       [=] {
         R(kSTerm, 200, slook_v3);
         R(url(1, "/api/v3/languageprofile"), 200,
           R"([{"id":2,"name":"English"}])");
         R(kSeries, 201, new_series, true);
       },
       host_setup,
       [](out_t &o) {
         o.rc = vund_sonarr_add_series(121361, "/data/tv/", 4);
       }});
  add({"radarr_add_movie", OP, 31,
       [=] {
         R(kRTmdb, 200, movie);
         R(kMoviePost, 201, R"({"id":31})", true);
       },
       host_setup,
       [](out_t &o) { o.rc = vund_radarr_add_movie(603, "D:\\Movies\\", 1); }});

  // search-or-add, new and already present
  auto sonarr_new = [=] {
    // Answers for the whole chain: lookup, library list, root folders, quality profiles, the add,
    // episodes and releases. The order in the table is free, since answer() searches by URL and
    // method. Other scenarios reuse this set, among them the grab, the deadline and the session
    // form, so a change here reaches them too.
    R(kSLook, 200, slook);
    R(kSeries, 200, new_series);
    R(kSRoot, 200, root);
    R(kSQp, 200, qp);
    R(kSeries, 201, new_series, true);
    R(kEps, 200, eps57);
    R(kRelEp, 200, rel);
  };
  add({"sonarr_search_or_add_new", OP, VUND_OK, sonarr_new, host_setup,
       [](out_t &o) {
         o.rc = vund_sonarr_search_or_add("tt0944947", "Game of Thrones", 1, 3,
                                          "HD-1080p");
       }});
  // The library already lists the series as id 7, so the release search uses seriesId=7. There is
  // no POST route: an attempt to add the series again would find no answer and fail.
  add({"sonarr_search_or_add_present", OP, VUND_OK,
       [=] {
         R(kSLook, 200, slook);
         R(kSeries, 200,
           R"([{"title":"Game of Thrones","tvdbId":121361,"id":7}])");
         R(kRelSeason, 200, rel);
       },
       host_setup,
       [](out_t &o) {
         o.rc = vund_sonarr_search_or_add("tt0944947", nullptr, 2, 0, nullptr);
       }});
  add({"radarr_search_or_add_new", OP, VUND_OK,
       [=] {
         R(kRLook, 200, movie);
         R(kMovieFind, 200, "[]");
         R(kRRoot, 200, R"([{"path":"/movies/","id":1}])");
         R(kRQp, 200, qp);
         R(kMoviePost, 201, R"({"id":31,"title":"The Matrix"})", true);
         R(kRelMovie, 200, rel);
       },
       host_setup,
       [](out_t &o) { o.rc = vund_radarr_search_or_add("tt0133093", "4"); }});
  add({"radarr_search_or_add_present", OP, VUND_OK,
       [=] {
         R(kRLook, 200, movie);
         R(kMovieFind, 200, R"([{"tmdbId":603,"id":31}])");
         R(kRelMovie, 200, rel);
       },
       host_setup,
       [](out_t &o) {
         o.rc = vund_radarr_search_or_add("tt0133093", nullptr);
       }});

  // the same workflow through the scripted transport, whose copies fail too
  add({"sonarr_search_or_add_scripted", OP, VUND_OK, none,
       [=] {
         // The scripts are stored during setup, so copying them in is tracked but not refused.
         // What can fail in the armed window is the workflow itself and the copies the scripted
         // transport makes for its answers; the true at the end lets judge() accept a transport
         // failure for that.
         configure_all();
         vund_use_fake();
         vund_arm_library_writes(1);
         vund_fake_set(kSLook.c_str(), 200, slook.c_str());
         vund_fake_set(kSeries.c_str(), 200, new_series.c_str());
         vund_fake_set(kSRoot.c_str(), 200, root.c_str());
         vund_fake_set(kSQp.c_str(), 200, qp.c_str());
         vund_fake_set(kEps.c_str(), 200, eps57.c_str());
         vund_fake_set(kRelEp.c_str(), 200, rel.c_str());
       },
       [](out_t &o) {
         o.rc = vund_sonarr_search_or_add("tt0944947", "Game of Thrones", 1, 3,
                                          "HD-1080p");
       },
       true});

  // offline parses
  add({"parse_jackett", OP, VUND_PARTIAL, none, none,
       [=](out_t &o) { o.rc = vund_parse_jackett(partial.c_str()); }});
  // The offline parses need neither configuration nor transport: the text goes straight to the
  // parser, so no routes are given and the request count stays 0.
  add({"parse_jackett_fixture", OP, VUND_OK, none, none,
       [=](out_t &o) { o.rc = vund_parse_jackett(jk.c_str()); }});
  add({"parse_arr_releases", OP, VUND_OK, none, none,
       [=](out_t &o) { o.rc = vund_parse_arr_releases(rel.c_str()); }});
  add({"parse_torznab_indexers", OP, VUND_OK, none, none,
       [=](out_t &o) { o.rc = vund_parse_torznab_indexers(tz.c_str()); }});
  // the scanner's other paths: repaired bytes, CDATA, comments, empty tags
  const std::string tz_forms =
      "<?xml version=\"1.0\"?><!-- <error code=\"100\"/> --><indexers>"
      "<indexer id = 'a\xFF'/><indexer\r\nid=\"b\"><title><![CDATA[B & "
      "\xC0]]> &amp; <i>b</i>\xE2\x82</title></indexer></indexers>";
  // The text has a lone 0xFF and 0xC0 and a three-byte sequence cut short after two bytes, none of
  // which is valid UTF-8. The error element stands inside a comment and must not be taken for a
  // real one, hence the expected VUND_OK.
  add({"parse_torznab_xml_forms", OP, VUND_OK, none, none, [=](out_t &o) {
         o.rc = vund_parse_torznab_indexers(tz_forms.c_str());
       }});

  // result views
  add({"result_json", JSONDOC, VUND_OK, none,
       [=] { vund_parse_jackett(partial.c_str()); },
       [](out_t &o) { o.text = vund_result_json(); }});
  add({"result_json_fixture", JSONDOC, VUND_OK, none,
       [=] { vund_parse_arr_releases(rel.c_str()); },
       [](out_t &o) {
         vund_result_json();  // the first answer is freed by the second
         o.text = vund_result_json();
       }});
  // texts that outgrow the writer's first block, escapes and all
  std::string long_rows = R"({"Results":[)";
  for (int i = 0; i < 3; i++)
    long_rows += std::string(i ? "," : "") + R"({"Title":")" +
                 std::string(2000, 'x') + R"(\u0001\"é","Guid":")" +
                 std::to_string(i) + R"("})";
  long_rows += "]}";
  add({"result_json_grows", JSONDOC, VUND_OK, none,
       [=] { vund_parse_jackett(long_rows.c_str()); },
       [](out_t &o) { o.text = vund_result_json(); }});
  // sessions: a new one, and the session forms, on one beside the default
  auto open = [] { g_obs = vund_session_open(); };
  // The session is opened in the armed window and stored at once in g_obs, so that observe() reads
  // it and teardown() closes it. The call returns a pointer, so a code is made up from it for
  // judge() and main.
  add({"session_open", OPEN, VUND_OK, none, none, [](out_t &o) {
         g_obs = vund_session_open();
         o.rc = g_obs ? VUND_OK : VUND_ERR_OOM;
       }});
  // Here the session is opened in setup, so the failure points lie in the parse and not in the
  // open.
  add({"session_parse_jackett", OP, VUND_PARTIAL, none, open,
       [=](out_t &o) { o.rc = vund_s_parse_jackett(g_obs, partial.c_str()); }});
  add({"session_parse_arr_releases", OP, VUND_OK, none, open, [=](out_t &o) {
         o.rc = vund_s_parse_arr_releases(g_obs, rel.c_str());
       }});
  add({"session_parse_torznab_indexers", OP, VUND_OK, none, open,
       [=](out_t &o) {
         o.rc = vund_s_parse_torznab_indexers(g_obs, tz.c_str());
       }});
  add({"session_result_json", JSONDOC, VUND_OK, none,
       [=] {
         open();
         vund_s_parse_jackett(g_obs, partial.c_str());
       },
       [](out_t &o) { o.text = vund_s_result_json(g_obs); }});
  add({"session_result_field", TEXT, VUND_OK, none,
       [=] {
         open();
         vund_s_parse_jackett(g_obs, jk.c_str());
       },
       [](out_t &o) {
         // Two fields of two rows are asked for in a row; only the second answer is kept and
         // compared.
         vund_s_result_field(g_obs, 0, "Size");
         o.text = vund_s_result_field(g_obs, 1, "title");
       }});

  add({"result_field", TEXT, VUND_OK, none,
       [=] { vund_parse_jackett(jk.c_str()); },
       [](out_t &o) {
         vund_result_field(0, "Size");
         o.text = vund_result_field(1, "title");
       }});

  // URL bases, headers, the header transport
  add({"configure_url", OP, VUND_OK, none, none, [](out_t &o) {
         // Capitals in the scheme, a port and a path that ends in a slash. What the library makes
         // of them shows in the base line of the uninjected run, with which the injected ones are
         // compared.
         o.rc = vund_configure_url(
             VUND_SVC_SONARR, "HTTPS://nas.example:8443/media/sonarr/", kKey);
       }});
  add({"configure_url_twice", OP, VUND_OK, none, none,
       [](out_t &o) {
         vund_configure_url(VUND_SVC_SONARR, "http://first.example/s", "k1");
         o.rc = vund_configure_url(VUND_SVC_SONARR,
                                   "https://nas.example/sonarr", kKey);
       },
       false, VUND_SVC_SONARR});
  add({"set_header_add", OP, VUND_OK, none, configure_all, [](out_t &o) {
         o.rc =
             vund_set_header(VUND_SVC_SONARR, "CF-Access-Client-Secret", "s");
       }});
  // HTTP header names ignore case, so x-a is the header that setup stored as X-A. The call under
  // test replaces a value and adds no second header.
  add({"set_header_replace", OP, VUND_OK, none,
       [] {
         configure_all();
         vund_set_header(VUND_SVC_SONARR, "X-A", "one");
       },
       [](out_t &o) {
         o.rc = vund_set_header(VUND_SVC_SONARR, "x-a", "two");
       }});
  auto io2_setup = [] {
    // Configures Sonarr a second time, now with the path /s, and sets the transport that can hand
    // over answer headers. Library writes are not armed here; a scenario that changes something on
    // the server has to do that itself.
    configure_all();
    vund_configure_url(VUND_SVC_SONARR, "http://10.0.0.2:8989/s", kKey);
    vund_set_header(VUND_SVC_SONARR, "X-Proxy", "oom key/+ again");
    vund_set_io2(&g_host2);
  };
  // URLs on this transport carry no apikey parameter, so url() cannot build them. The /s comes
  // from the base set in io2_setup.
  const std::string s2 = "http://10.0.0.2:8989/s/api/v3/";
  add({"io2_sonarr_test", OP, VUND_OK,
       [=] {
         RH(s2 + "rootfolder", 200, root,
            "X-Application-Version: 4.0.9.2244\r\nDeprecation: true");
         RH(s2 + "qualityprofile", 200, qp, "");
       },
       io2_setup,
       [](out_t &o) {
         o.rc = vund_sonarr_test();
         // Read inside the armed window. judge() does not look at the text of an OP scenario; it
         // is compared in the clean run after each failure and in the run whose reallocs move.
         o.text = vund_service_version(VUND_SVC_SONARR);
       }});
  add({"io2_rate_limited", OP, VUND_ERR_RATE_LIMITED,
       [=] {
         // far enough that the wait is capped: the message must not change
         // with the clock between the runs it is compared across
         RH(s2 + "series?tvdbId=1", 429, "",
            "Retry-After: Tue, 01 Jan 2250 00:00:00 GMT");
       },
       io2_setup,
       [](out_t &o) {
         // The wait depends on the clock, so only whether it is positive is recorded. The line
         // therefore reads rcs0=1 in any run that got the answer and its header.
         o.rc = vund_sonarr_library_find(1);
         o.rcs[o.nrcs++] = vund_retry_after_s() > 0;
       }});

  // scripted-transport exports
  add({"fake_set_fail", FAKE, VUND_OK, none, none, [](out_t &o) {
         char u[64];
         for (int i = 0; i < 18; i++) {
           snprintf(u, sizeof u, "http://h/%d", i);
           o.rcs[o.nrcs++] = vund_fake_set(u, 200, "body");
         }
         o.rcs[o.nrcs++] = vund_fake_fail("http://h/3", nullptr);
         o.rcs[o.nrcs++] = vund_fake_fail("http://h/new", "boom");
         o.rcs[o.nrcs++] = vund_fake_set("http://h/3", 201, "again");
       }});
  auto fake_io2_setup = [] {
    // Radarr is used through the scripted transport with headers. The entry is scripted first and
    // its answer headers are attached afterwards under the same URL, without a key in it.
    configure_all();
    vund_use_fake_headers();
    vund_set_header(VUND_SVC_RADARR, "X-B", "b");
    const char *u = "http://[fe80::3]:7878/api/v3/movie?tmdbId=603";
    vund_fake_set(u, 200, "[]");
    vund_fake_set_headers(u, "X-Application-Version: 5\nDeprecation: true");
  };
  add({"fake_io2_request", OP, 0, none, fake_io2_setup,
       [](out_t &o) { o.rc = vund_radarr_library_find(603); }, true});
  add({"fake_headers", FAKE, VUND_OK, none,
       [=] {
         // The request is made in setup, because the method and headers asked for in the call are
         // those of the last request.
         fake_io2_setup();
         vund_radarr_library_find(603);
       },
       [](out_t &o) {
         o.rcs[o.nrcs++] = vund_fake_set_headers("http://h/new", "A: 1");
         o.rcs[o.nrcs++] = vund_fake_set_headers(
             "http://[fe80::3]:7878/api/v3/movie?tmdbId=603", "B: 2");
         // Asked for twice, with the second answer used, so that the path which already holds an
         // answer runs too. Method and headers are written one below the other, the line form the
         // FAKE case of judge() compares.
         vund_fake_last_headers();
         const char *h = vund_fake_last_headers();
         snprintf(o.buf, sizeof o.buf, "%s\n%s", vund_fake_last_method(), h);
       }});
  add({"fake_last_post", FAKE, VUND_OK, none,
       [=] {
         configure_all();
         vund_use_fake();
         vund_arm_library_writes(1);
         vund_fake_set(kRTmdb.c_str(), 200, movie.c_str());
         vund_radarr_add_movie(603, "/movies", 1);  // POST to an unscripted URL
       },
       [](out_t &o) {
         // The count is written as a number and so is never an empty line, which means judge()
         // insists on its normal value. The URL and body lines may be empty if there was no memory
         // for them.
         vund_fake_last_post_body();
         const char *u = vund_fake_last_post_url();
         const char *b = vund_fake_last_post_body();
         snprintf(o.buf, sizeof o.buf, "%d\n%s\n%s", vund_fake_post_count(), u,
                  b);
       }});

  // provider handler
  auto validate = [](const char *rt, const char *settings, out_t &o) {
    // The handler gets the transport as an argument and writes its answer into the 4096 bytes of
    // buf, from where observe() copies it. Nothing has to be set on the default context for it.
    o.rc = vund_qenta_handler(rt)->validate(&g_host, settings, o.buf,
                                            static_cast<int>(sizeof o.buf));
  };
  // Gives the default context an address the validation does not use. If the handler worked on
  // that context, the core would change and judge() would report it.
  auto global = [] { vund_sonarr_configure("global.host", 0, 0, "global"); };
  const std::string v_base = "http://10.0.0.5";
  add({"handler_sonarr", HANDLER, QENTA_OK,
       [=] {
         R(v_base + ":8989/api/v3/rootfolder?apikey=" + kKeyEnc, 200, root);
         R(v_base + ":8989/api/v3/qualityprofile?apikey=" + kKeyEnc, 200, qp);
       },
       global,
       [=](out_t &o) {
         // "80x" is not a usable port. The routes carry 8989, so the handler has to fall back to
         // the default and must not use the 80 at the front.
         validate("SONARR",
                  R"({"Host":"10.0.0.5","APIKey":"oom key/+","Port":"80x"})",
                  o);
       }});
  // Port and UseHttps are given as texts here, "7879" and "True", and have to lead to https on
  // that port.
  add({"handler_radarr_with_id", HANDLER, QENTA_OK,
       [=] {
         R("https://10.0.0.5:7879/api/v3/rootfolder?apikey=" +
               std::string(kKeyEnc),
           200, root);
         R("https://10.0.0.5:7879/api/v3/qualityprofile?apikey=" +
               std::string(kKeyEnc),
           200, qp);
       },
       global,
       [=](out_t &o) {
         validate("RADARR",
                  R"({"Host":"10.0.0.5","APIKey":"oom key/+","Port":"7879",)"
                  R"("UseHttps":"True","ID":"entry-1"})",
                  o);
       }});
  // The same settings with Port as a JSON number and UseHttps as a JSON boolean. Another port
  // keeps the routes of the two forms apart.
  add({"handler_radarr_json_port_https", HANDLER, QENTA_OK,
       [=] {
         R("https://10.0.0.5:7880/api/v3/rootfolder?apikey=" +
               std::string(kKeyEnc),
           200, root);
         R("https://10.0.0.5:7880/api/v3/qualityprofile?apikey=" +
               std::string(kKeyEnc),
           200, qp);
       },
       global,
       [=](out_t &o) {
         validate("RADARR",
                  R"({"Host":"10.0.0.5","APIKey":"oom key/+","Port":7880,)"
                  R"("UseHttps":true,"ID":"entry-2"})",
                  o);
       }});
  add({"handler_jackett", HANDLER, QENTA_OK,
       [=] {
         R(v_base + ":9117" + J + "/torznab/api?apikey=" + kKeyEnc +
               "&t=indexers&configured=true",
           200, tz);
       },
       global,
       [=](out_t &o) {
         validate("JACKETT",
                  R"({"Host":"10.0.0.5","APIKey":"oom key/+","ID":"j"})", o);
       }});
  // grabbing a row of a release search, and a workflow under a deadline
  const std::string kGrabS = url(1, "/api/v3/release");
  const std::string kGrabR = url(2, "/api/v3/release");
  // A grab names a row by its index in the last release search. That search is therefore made in
  // setup, and only the grab itself runs with memory failing.
  add({"sonarr_grab", OP, VUND_OK,
       [=] {
         R(kRelSeason, 200, rel);
         R(kGrabS, 200, R"({"guid":"x"})", true);
       },
       [] {
         host_setup();
         vund_sonarr_releases(7, 2, 0);
       },
       [](out_t &o) { o.rc = vund_sonarr_grab(1); }});
  // The normal outcome may itself be an error. An injected run counts as the same when it, too,
  // ends in VUND_ERR_NOT_FOUND for this 404.
  add({"radarr_grab_404", OP, VUND_ERR_NOT_FOUND,
       [=] {
         R(kRelMovie, 200, rel);
         R(kGrabR, 404, R"({"message":"not in cache"})", true);
       },
       [] {
         host_setup();
         vund_radarr_releases(31);
       },
       [](out_t &o) { o.rc = vund_radarr_grab(0); }});
  // Here the rows come from the combined workflow and not from a release search of their own; a
  // grab by index must work on them just the same.
  add({"sonarr_grab_after_search_or_add", OP, VUND_OK,
       [=] {
         sonarr_new();
         R(kGrabS, 200, "{}", true);
       },
       [] {
         host_setup();
         vund_sonarr_search_or_add("tt0944947", "Game of Thrones", 1, 3,
                                   "HD-1080p");
       },
       [](out_t &o) { o.rc = vund_sonarr_grab(0); }});
  // Prowlarr: its test, a search of three steps, a refused one, the grab and
  // the handler
  const std::string pidx = fixture("ops/prowlarr_indexers.json");
  const std::string pstatus = fixture("ops/prowlarr_indexerstatus.json");
  const std::string psearch = fixture("ops/prowlarr_search.json");
  const std::string kPIdx = url(3, "/api/v1/indexer");
  const std::string kPStatus = url(3, "/api/v1/indexerstatus");
  const std::string kPSearch = url(3, "/api/v1/search");
  const std::string p_other =
      R"([{"guid":"o","title":"other","imdbId":99,"indexerId":1},)"
      R"({"guid":"k","title":"kept","imdbId":0,"indexerId":1}])";
  add({"prowlarr_configure", OP, VUND_OK, none, none,
       [](out_t &o) {
         o.rc = vund_prowlarr_configure("fe80::4", 9697, 1, kKey);
       },
       false, 3});
  add({"prowlarr_test", OP, VUND_OK,
       [=] {
         R(kPIdx, 200, pidx);
         R(kPStatus, 200, pstatus);
       },
       host_setup, [](out_t &o) { o.rc = vund_prowlarr_test(); }});
  // A 500 for the indexer status does not fail the test: with the indexer list read, the expected
  // result is still VUND_OK.
  add({"prowlarr_test_status_fails", OP, VUND_OK,
       [=] {
         R(kPIdx, 200, pidx);
         R(kPStatus, 500, "{}");
       },
       host_setup, [](out_t &o) { o.rc = vund_prowlarr_test(); }});
  add({"prowlarr_search_3_steps", OP, VUND_OK,
       [=] {
         // The id goes into the query as {imdbid:tt0133093}, encoded. The title follows with the
         // same type, and the free text comes last with type=search. kPSearch already contains the
         // ? with the key, so more parameters can be appended with &.
         R(kPSearch + "&query=%7Bimdbid%3Att0133093%7D&type=movie", 200, "[]");
         R(kPSearch + "&query=The%20Matrix&type=movie", 200, p_other);
         R(kPSearch + "&query=matrix&type=search", 200, psearch);
       },
       host_setup,
       [](out_t &o) {
         o.rc = vund_prowlarr_search(VUND_KIND_MOVIE, "tt0133093", "The Matrix",
                                     "matrix");
         o.rcs[o.nrcs++] = vund_search_stage();
       }});
  add({"prowlarr_search_filtered", OP, VUND_OK,
       [=] { R(kPSearch + "&query=The%20Matrix&type=tvsearch", 200, p_other); },
       host_setup,
       [](out_t &o) {
         // nm1 is not a title id, so no id step is scripted and the first request expected is the
         // one for the title.
         o.rc = vund_prowlarr_search(VUND_KIND_SERIES, "nm1", "The Matrix",
                                     nullptr);
       }});
  // The status is a plain 400. The expected code is VUND_ERR_INDEXERS, which sets this case apart
  // from other refused requests.
  add({"prowlarr_search_indexers_unavailable", OP, VUND_ERR_INDEXERS,
       [=] {
         R(kPSearch + "&query=matrix&type=search", 400,
           R"({"message":"All selected indexers are unavailable"})");
       },
       host_setup,
       [](out_t &o) {
         o.rc = vund_prowlarr_search(VUND_KIND_ANY, nullptr, nullptr, "matrix");
       }});
  add({"prowlarr_grab", OP, VUND_OK,
       [=] {
         R(kPSearch + "&query=matrix&type=search", 200, psearch);
         // The grab posts to the URL that also serves the search, so this route differs from the
         // one above only in its method and the missing query.
         R(url(3, "/api/v1/search"), 200, psearch, true);
       },
       [] {
         host_setup();
         vund_prowlarr_search(VUND_KIND_ANY, nullptr, nullptr, "matrix");
       },
       [](out_t &o) { o.rc = vund_prowlarr_grab(1); }});
  add({"handler_prowlarr", HANDLER, QENTA_OK,
       [=] {
         R(v_base + ":9696/api/v1/indexer?apikey=" + kKeyEnc, 200, pidx);
         R(v_base + ":9696/api/v1/indexerstatus?apikey=" + kKeyEnc, 200,
           pstatus);
       },
       global,
       [=](out_t &o) {
         // No port is given, so the requests must go to 9696 as in the routes.
         validate("PROWLARR", R"({"Host":"10.0.0.5","APIKey":"oom key/+"})", o);
       }});
  add({"sonarr_search_or_add_deadline", OP, VUND_OK, sonarr_new,
       [] {
         host_setup();
         // One hour in milliseconds, far more than a run takes: the deadline is in force during
         // the workflow but does not end it.
         vund_set_deadline_ms(3600000);
       },
       [](out_t &o) {
         o.rc = vund_sonarr_search_or_add("tt0944947", "Game of Thrones", 1, 3,
                                          "HD-1080p");
       }});
  // the download queue, search now and a command's state
  const std::string sq = fixture("ops/sonarr_queue.json");
  const std::string rq = fixture("ops/radarr_queue.json");
  const std::string kSQueue = url(1, "/api/v3/queue", "page=1&pageSize=20");
  const std::string kRQueue = url(2, "/api/v3/queue", "page=2&pageSize=2");
  // numbers where texts belong are made into texts
  const std::string odd_queue =
      R"({"totalRecords":2,"records":[{"id":5,"downloadId":123456789,)"
      R"("title":18446744073709551615,"protocol":-3,"indexer":2.5},7]})";
  add({"sonarr_queue", OP, VUND_OK, [=] { R(kSQueue, 200, sq); }, host_setup,
       [](out_t &o) { o.rc = vund_sonarr_queue(1, 20); }});
  // The same page is loaded once in setup, so the armed call has a filled list to replace and not
  // an empty one.
  add({"radarr_queue_replaces", OP, VUND_OK, [=] { R(kRQueue, 200, rq); },
       [=] {
         host_setup();
         vund_radarr_queue(2, 2);
       },
       [](out_t &o) { o.rc = vund_radarr_queue(2, 2); }});
  // 18446744073709551615 is 2^64 - 1, the largest unsigned 64-bit number; the others are negative
  // and fractional. The 7 at the end is no record at all, and the call is still expected to
  // succeed.
  add({"sonarr_queue_number_texts", OP, VUND_OK,
       [=] { R(kSQueue, 200, odd_queue); }, host_setup,
       [](out_t &o) { o.rc = vund_sonarr_queue(1, 20); }});
  add({"queue_json", JSONDOC, VUND_OK, [=] { R(kSQueue, 200, sq); },
       [] {
         host_setup();
         vund_sonarr_queue(1, 20);
       },
       [](out_t &o) {
         vund_queue_json();  // the first answer is freed by the second
         o.text = vund_queue_json();
       }});
  add({"sonarr_search_episodes", OP, 5117,
       [=] {
         // The file is read anew for each run. That happens in the routes step, before tracking
         // starts, so its allocations are neither counted nor taken for leaks.
         R(url(1, "/api/v3/command"), 201,
           fixture("ops/command_episode_search.json"), true);
       },
       host_setup,
       [](out_t &o) {
         static const int ids[] = {42, 43};
         o.rc = vund_sonarr_search_episodes(ids, 2);
       }});
  add({"radarr_search_movies", OP, 12,
       [=] {
         R(url(2, "/api/v3/command"), 201,
           R"({"id":12,"status":"queued","message":"Queued"})", true);
       },
       host_setup,
       [](out_t &o) {
         static const int ids[] = {31};
         o.rc = vund_radarr_search_movies(ids, 1);
       }});
  add({"radarr_command_status", OP, VUND_CMD_COMPLETED,
       [=] {
         R(url(2, "/api/v3/command/778"), 200,
           fixture("ops/command_status_completed.json"));
       },
       host_setup, [](out_t &o) { o.rc = vund_radarr_command_status(778); }});
  // the item lists, a season's search and the queue removal's refusal
  const std::string kSCal = url(1, "/api/v3/calendar",
                                "start=2024-03-05T00:00:00Z&end=2024-03-12T00:"
                                "00:00Z&includeSeries=true");
  const std::string kRCal =
      url(2, "/api/v3/calendar",
          "start=2024-03-05T00:00:00Z&end=2024-03-12T00:00:00Z");
  const std::string kSHist =
      url(1, "/api/v3/history/since",
          "date=2024-03-05T00:00:00Z&includeSeries=true&includeEpisode=true");
  const std::string kSWanted =
      url(1, "/api/v3/wanted/missing", "page=1&pageSize=10&includeSeries=true");
  // Unix times of the dates in the URLs above: 1709596800 is 2024-03-05T00:00:00Z, and 604800
  // seconds, or seven days, later is 2024-03-12. They must be changed together with the URLs.
  constexpr long long kMar5 = 1709596800, kMar12 = 1710201600;
  const std::string scal = fixture("ops/sonarr_calendar.json");
  add({"sonarr_calendar", OP, VUND_OK, [=] { R(kSCal, 200, scal); }, host_setup,
       [](out_t &o) { o.rc = vund_calendar(1, kMar5, kMar12); }});
  // The two services share one item list. Setup fills it from Sonarr, and the armed call has to
  // replace those rows with Radarr's.
  add({"radarr_calendar_replaces", OP, VUND_OK,
       [=] {
         R(kRCal, 200, fixture("ops/radarr_calendar.json"));
         R(kSCal, 200, scal);
       },
       [=] {
         host_setup();
         vund_calendar(1, kMar5, kMar12);
       },
       [](out_t &o) { o.rc = vund_calendar(2, kMar5, kMar12); }});
  add({"sonarr_history_since", OP, VUND_OK,
       [=] { R(kSHist, 200, fixture("ops/sonarr_history_since.json")); },
       host_setup, [](out_t &o) { o.rc = vund_history_since(1, kMar5); }});
  // numbers where texts belong are made into texts
  add({"sonarr_history_number_texts", OP, VUND_OK,
       [=] {
         // An integer, a fraction, a boolean and a negative number stand where texts are expected,
         // and the last entry is no object. The call is still expected to return VUND_OK.
         R(kSHist, 200,
           R"([{"id":1,"downloadId":123456789,"sourceTitle":2.5,)"
           R"("eventType":true,"series":{"title":-7}},3])");
       },
       host_setup, [](out_t &o) { o.rc = vund_history_since(1, kMar5); }});
  add({"sonarr_wanted_missing", OP, VUND_OK,
       [=] { R(kSWanted, 200, fixture("ops/sonarr_wanted_missing.json")); },
       host_setup, [](out_t &o) { o.rc = vund_wanted_missing(1, 1, 10); }});
  add({"prowlarr_health", OP, VUND_OK,
       [=] { R(url(3, "/api/v1/health"), 200, fixture("ops/health.json")); },
       host_setup, [](out_t &o) { o.rc = vund_health(3); }});
  add({"radarr_disk_space", OP, VUND_OK,
       [=] {
         R(url(2, "/api/v3/diskspace"), 200, fixture("ops/diskspace.json"));
       },
       host_setup, [](out_t &o) { o.rc = vund_disk_space(2); }});
  add({"items_json", JSONDOC, VUND_OK, [=] { R(kSCal, 200, scal); },
       [=] {
         host_setup();
         vund_calendar(1, kMar5, kMar12);
       },
       [](out_t &o) {
         vund_items_json();  // the first answer is freed by the second
         o.text = vund_items_json();
       }});
  // The expected 6120 is the command id from the answer to the POST.
  add({"sonarr_search_season", OP, 6120,
       [=] {
         R(url(1, "/api/v3/command"), 201,
           R"({"id":6120,"status":"queued","message":"Queued"})", true);
       },
       host_setup, [](out_t &o) { o.rc = vund_search_season(1, 7, 1); }});
  // g_host offers only a GET and a POST function, and the removal needs a DELETE. It must be
  // refused without a request, so no route is given.
  add({"queue_remove_refused", OP, VUND_ERR_NO_IO, none, host_setup,
       [](out_t &o) { o.rc = vund_queue_remove(1, 5, VUND_QUEUE_BLOCKLIST); }});
  // the DELETE through the header transport: prefix, key and extra header
  add({"queue_remove", OP, VUND_OK,
       [=] {
         // The flag shows in the query: VUND_QUEUE_BLOCKLIST gives blocklist=true and leaves
         // removeFromClient at true.
         R(s2 + "queue/5?removeFromClient=true&blocklist=true&"
                "skipRedownload=false",
           200, "");
       },
       [=] {
         io2_setup();
         // io2_setup leaves writes unarmed, unlike host_setup, and the removal changes the
         // server's queue.
         vund_arm_library_writes(1);
       },
       [](out_t &o) { o.rc = vund_queue_remove(1, 5, VUND_QUEUE_BLOCKLIST); }});
  add({"queue_remove_not_found", OP, VUND_ERR_NOT_FOUND,
       [=] {
         // With VUND_QUEUE_KEEP_IN_CLIENT, removeFromClient turns false and blocklist stays false.
         R(s2 + "queue/6?removeFromClient=false&blocklist=false&"
                "skipRedownload=false",
           404, R"({"message":"NotFound"})");
       },
       [=] {
         io2_setup();
         vund_arm_library_writes(1);
       },
       [](out_t &o) {
         o.rc = vund_queue_remove(1, 6, VUND_QUEUE_KEEP_IN_CLIENT);
       }});

  // The calls by service index, each on the routes of a named form's
  // scenario, with that form's arguments.
  const struct {
    // of names the scenario to copy. Routes, setup, kind, expected code and unset are taken over
    // from it, and only the name and the call are replaced, so a twin passes only if the general
    // form behaves as the named one.
    const char *of, *name;
    std::function<void(out_t &)> call;
  } twins[] = {
      {"sonarr_configure", "svc_configure",
       [](out_t &o) {
         o.rc = vund_configure(VUND_SVC_SONARR, "sonarr.local", 8990, 0, kKey);
       }},
      {"radarr_test", "svc_test",
       [](out_t &o) { o.rc = vund_test(VUND_SVC_RADARR); }},
      {"prowlarr_test", "svc_test_prowlarr",
       [](out_t &o) { o.rc = vund_test(VUND_SVC_PROWLARR); }},
      {"jackett_search_3_steps", "svc_search_jackett",
       [](out_t &o) {
         o.rc = vund_search(VUND_SVC_JACKETT, VUND_KIND_ANY, "tt0133093",
                            "The Matrix", "matrix 1999");
       }},
      {"prowlarr_search_3_steps", "svc_search_prowlarr",
       [](out_t &o) {
         o.rc = vund_search(VUND_SVC_PROWLARR, VUND_KIND_MOVIE, "tt0133093",
                            "The Matrix", "matrix");
         o.rcs[o.nrcs++] = vund_search_stage();
       }},
      {"sonarr_lookup_by_title", "svc_lookup",
       [](out_t &o) {
         o.rc = vund_lookup(VUND_SVC_SONARR, "tt0944947", "Game of Thrones");
       }},
      {"sonarr_library_find", "svc_library_find",
       [](out_t &o) { o.rc = vund_library_find(VUND_SVC_SONARR, 121361); }},
      {"sonarr_releases_episode", "svc_releases",
       [](out_t &o) { o.rc = vund_releases(VUND_SVC_SONARR, 57, 1, 3); }},
      {"sonarr_add_series_language_profile", "svc_add",
       [](out_t &o) {
         o.rc = vund_add(VUND_SVC_SONARR, 121361, "/data/tv/", 4);
       }},
      {"sonarr_search_or_add_new", "svc_search_or_add",
       [](out_t &o) {
         o.rc = vund_search_or_add(VUND_SVC_SONARR, "tt0944947",
                                   "Game of Thrones", 1, 3, "HD-1080p");
       }},
      {"sonarr_grab", "svc_grab",
       [](out_t &o) { o.rc = vund_grab(VUND_SVC_SONARR, 1); }},
      {"sonarr_queue", "svc_queue",
       [](out_t &o) { o.rc = vund_queue(VUND_SVC_SONARR, 1, 20); }},
      {"sonarr_search_episodes", "svc_search_now",
       [](out_t &o) {
         static const int ids[] = {42, 43};
         o.rc = vund_search_now(VUND_SVC_SONARR, ids, 2);
       }},
      {"radarr_command_status", "svc_command_status",
       [](out_t &o) { o.rc = vund_command_status(VUND_SVC_RADARR, 778); }},
  };
  for (const auto &t : twins) {
    const auto of = std::find_if(v.begin(), v.end(), [&](const scenario &s) {
      return strcmp(s.name, t.of) == 0;
    });
    // A name that no longer exists stops the program before the first run; without this a renamed
    // scenario would lose its twin unnoticed.
    if (of == v.end()) {
      fprintf(stderr, "no scenario %s for %s\n", t.of, t.name);
      exit(2);
    }
    // Copied before the push_back, which may move the vector's storage and so make the iterator
    // invalid.
    scenario s = *of;
    s.name = t.name;
    s.call = t.call;
    v.push_back(std::move(s));
  }

  // the calls by service index on a session of its own, set up as the
  // default one is by host_setup()
  auto on_session = [] {
    // The session must be open before the lines below use it. The default context stays
    // unconfigured, so a session form that worked on the default one would lack its service and
    // not give the expected result.
    g_obs = vund_session_open();
    vund_s_configure(g_obs, VUND_SVC_JACKETT, "10.0.0.1", 0, 0, kKey);
    vund_s_configure(g_obs, VUND_SVC_SONARR, "10.0.0.2", 0, 0, kKey);
    vund_s_configure(g_obs, VUND_SVC_RADARR, "fe80::3", 0, 0, kKey);
    vund_s_configure(g_obs, VUND_SVC_PROWLARR, "10.0.0.4", 0, 0, kKey);
    vund_s_set_io(g_obs, &g_host);
    vund_s_arm_library_writes(g_obs, 1);
  };
  add({"session_configure", OP, VUND_OK, none, open, [](out_t &o) {
         o.rc = vund_s_configure(g_obs, VUND_SVC_SONARR, "sonarr.local", 8990,
                                 0, kKey);
       }});
  add({"session_test", OP, VUND_OK,
       [=] {
         R(kSRoot, 200, root);
         R(kSQp, 200, qp);
       },
       on_session,
       [](out_t &o) { o.rc = vund_s_test(g_obs, VUND_SVC_SONARR); }});
  // Uses the answers of jackett_search_2_steps, so the session form goes through the empty first
  // step and the filtered second one as well.
  add({"session_search", OP, VUND_OK,
       [=] {
         R(url(0, J, "Query=tt0133093"), 200, empty_results);
         R(url(0, J, "Query=The%20Matrix"), 200, title_rows);
       },
       on_session,
       [](out_t &o) {
         o.rc = vund_s_search(g_obs, VUND_SVC_JACKETT, VUND_KIND_ANY,
                              "tt0133093", "The Matrix", "matrix");
       }});
  add({"session_lookup", OP, VUND_OK, [=] { R(kRLook, 200, movie); },
       on_session,
       [](out_t &o) {
         o.rc = vund_s_lookup(g_obs, VUND_SVC_RADARR, "tt0133093", nullptr);
       }});
  add({"session_library_find", OP, 0, [=] { R(kMovieFind, 200, "[]"); },
       on_session,
       [](out_t &o) {
         o.rc = vund_s_library_find(g_obs, VUND_SVC_RADARR, 603);
       }});
  add({"session_releases", OP, VUND_OK, [=] { R(kRelMovie, 200, rel); },
       on_session,
       [](out_t &o) {
         // A film has no season or episode, so both are passed as 0 and the route asks by movieId
         // alone.
         o.rc = vund_s_releases(g_obs, VUND_SVC_RADARR, 31, 0, 0);
       }});
  add({"session_add", OP, 31,
       [=] {
         R(kRTmdb, 200, movie);
         R(kMoviePost, 201, R"({"id":31})", true);
       },
       on_session,
       [](out_t &o) {
         o.rc = vund_s_add(g_obs, VUND_SVC_RADARR, 603, "D:\\Movies\\", 1);
       }});
  add({"session_search_or_add", OP, VUND_OK, sonarr_new, on_session,
       [](out_t &o) {
         o.rc = vund_s_search_or_add(g_obs, VUND_SVC_SONARR, "tt0944947",
                                     "Game of Thrones", 1, 3, "HD-1080p");
       }});
  add({"session_grab", OP, VUND_OK,
       [=] {
         R(kRelSeason, 200, rel);
         R(kGrabS, 200, R"({"guid":"x"})", true);
       },
       [=] {
         // The rows a grab chooses from belong to the session, so the search has to be made on
         // g_obs and after it has been opened.
         on_session();
         vund_s_releases(g_obs, VUND_SVC_SONARR, 7, 2, 0);
       },
       [](out_t &o) { o.rc = vund_s_grab(g_obs, VUND_SVC_SONARR, 1); }});
  add({"session_queue", OP, VUND_OK, [=] { R(kSQueue, 200, sq); }, on_session,
       [](out_t &o) { o.rc = vund_s_queue(g_obs, VUND_SVC_SONARR, 1, 20); }});
  add({"session_search_now", OP, 12,
       [=] {
         R(url(2, "/api/v3/command"), 201,
           R"({"id":12,"status":"queued","message":"Queued"})", true);
       },
       on_session,
       [](out_t &o) {
         static const int ids[] = {31};
         o.rc = vund_s_search_now(g_obs, VUND_SVC_RADARR, ids, 1);
       }});
  add({"session_command_status", OP, VUND_CMD_COMPLETED,
       [=] {
         R(url(2, "/api/v3/command/778"), 200,
           fixture("ops/command_status_completed.json"));
       },
       on_session,
       [](out_t &o) {
         o.rc = vund_s_command_status(g_obs, VUND_SVC_RADARR, 778);
       }});
  return v;
}

}  // namespace

// A text far larger than any block the heap still grants at its worst-case
// escaped size (six bytes a byte), while the document itself fits: the
// result JSON must still be had, whole.
int long_text_under_a_bounded_heap() {
  // 4 MiB, a quote every 4 KiB so that the writer has escapes to make
  std::string body = "{\"Results\":[{\"Title\":\"";
  // i % 4096 is 0 for i = 0, 4096, 8192 and so on, which puts 4194304 / 4096 = 1024 quotes into
  // the title. Each is written as a backslash and a quote, which the parser reads as one
  // character.
  for (size_t i = 0; i < (4u << 20); i++) body += i % 4096 ? "a" : "\\\"";
  body += "\"}]}";
  if (vund_parse_jackett(body.c_str()) < 0) {
    fprintf(stderr, "FAIL long text: parse gave %s\n", vund_last_error());
    return 1;
  }
  // The reference is made before the bound is set, so it shows what the writer gives when nothing
  // is refused.
  const std::string normal = vund_result_json();
  // With 0 no allocation is refused by its number, so the bound alone decides what fails.
  oom::plan(0, false);
  oom::cap(16u << 20);  // the worst case of the title is 24 MiB
  oom::arm();
  // The copy into got is made while armed, too. It gets through because the document takes little
  // more than 4 MiB, well under the bound.
  const std::string got = vund_result_json();
  oom::disarm();
  oom::cap(0);
  // normal and got are copies of their own, so the library can be reset before they are compared.
  teardown();
  oom::forget_live();
  if (normal.empty() || got != normal) {
    fprintf(stderr,
            "FAIL long text: result JSON %s under a 16 MiB block bound\n",
            got.empty() ? "lost" : "changed");
    return 1;
  }
  printf("%-32s whole under a 16 MiB block bound\n", "long text");
  return 0;
}

// Runs the scenarios, or the one named on the command line, in four stages: a normal run as the
// reference, a run whose reallocs move, and the two sweeps. The status is 1 if anything failed.
int main(int argc, char **argv) {
  const char *only = argc > 1 ? argv[1] : nullptr;
  std::vector<scenario> all = scenarios();
  tally t;
  // Puts the library into the state that teardown() leaves after each run, so the first scenario
  // starts like the later ones.
  teardown();
  oom::forget_live();
  for (const scenario &sc : all) {
    if (only && strcmp(only, sc.name) != 0) continue;
    t.scenarios++;
    long attempts = 0, failed = 0;
    // The reference for everything below. If its code is not the expected one, that is counted and
    // the other stages still run, comparing with what it gave.
    outcome normal = run_once(sc, 0, false, &attempts, &failed);
    // The TEXT, JSONDOC and FAKE scenarios leave rc at 0 and carry their results in the text or in
    // rcs, so there is no code to check for them.
    bool expect_ok = sc.k == OP || sc.k == HANDLER || sc.k == OPEN
                         ? normal.rc == sc.expect_rc
                         : true;
    if (!expect_ok) {
      t.bad++;
      fprintf(stderr,
              "FAIL %s: uninjected run gave rc %d (%s), expected %d\n%s",
              sc.name, normal.rc, normal.err.c_str(), sc.expect_rc,
              normal.core.c_str());
    }
    teardown();
    // Uninjected runs are checked for leaks here only; later ones just empty the set.
    if (oom::live() != 0) {
      t.bad++;
      fprintf(stderr, "FAIL %s: uninjected run leaks %zu blocks\n", sc.name,
              oom::live());
    }
    oom::forget_live();
    {
      // the same run where every block the library grows or shrinks moves
      long a = 0, f = 0;
      // On for the whole run, setup included, with nothing refused. A pointer into a block kept
      // across its realloc then refers to freed memory and can show as a changed result; where
      // realloc grows the block in place it would go unnoticed.
      oom::move_reallocs(true);
      const outcome moved = run_once(sc, 0, false, &a, &f);
      oom::move_reallocs(false);
      // a handler's answer carries a fresh id each time
      const bool same_text = sc.k == HANDLER || moved.text == normal.text;
      if (moved.rc != normal.rc || moved.core != normal.core || !same_text ||
          moved.warns != normal.warns || moved.log != normal.log) {
        t.bad++;
        fprintf(stderr,
                "FAIL %s: a run whose reallocs move differs:\n%d %s\n%s\n%s\n"
                "%d %s\n%s\n%s\n",
                sc.name, normal.rc, normal.call.c_str(), normal.text.c_str(),
                normal.core.c_str(), moved.rc, moved.call.c_str(),
                moved.text.c_str(), moved.core.c_str());
      }
      teardown();
      oom::forget_live();
    }
    std::map<std::string, int> hows;
    // The two modes reach different code: with one refusal the library can go on and use its
    // fallback, while with k and all later ones refused the fallback fails as well.
    long single = sweep(t, sc, normal, false, &hows);
    long sticky = sweep(t, sc, normal, true, &hows);
    std::string kinds;
    // Printed in alphabetical order, as std::map keeps its keys sorted. With 12 failure points in
    // each mode and nothing rejected, the numbers add up to 24.
    for (const auto &h : hows)
      kinds += " " + h.first + "=" + std::to_string(h.second);
    printf("%-32s %4ld failure points (k alone), %4ld (k on):%s\n", sc.name,
           single, sticky, kinds.c_str());
    // Written out after each scenario, because abort(), which a full tracking table ends in, need
    // not flush stdout.
    fflush(stdout);
  }
  // This case is not in the table and cannot be chosen by name, so it runs only in a full run. Its
  // result of 1 is added as one failure.
  if (!only) t.bad += long_text_under_a_bounded_heap();
  printf("%d scenarios, %d failures\n", t.scenarios, t.bad);
  return t.bad ? 1 : 0;
}
