// fake.cpp - the scripted in-memory transport, which answers from a table of
// URLs, as a kestrune_io and as a kestrune_io2; its route table is the
// library's only locked state.
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "frame/frame.h"

// Answers requests from a table of URLs held in memory, matched by exact string comparison, and
// records what was sent. The setters fill the table, and the two transport records lead to
// callbacks that note the request and then look up its route. A route with a body answers with its
// code, while one without, or an unknown URL, fails with a text. Table, counters and last-request
// copies are shared by the whole process, so each entry point that touches them takes the one lock
// first. Routes last until the reset.
struct fake_route {
  char *url;
  char *body;     // answer, or NULL
  char *err;      // failure text, or NULL
  char *headers;  // answer header lines, or NULL
  long code;
  unsigned long calls;
};

static fake_route *g_routes;
static int g_nr;
static int g_capr;
static unsigned long g_total;
static int g_posts;
static char *g_post_url;
static char *g_post_body;
// The reader results live in buffers of their own, apart from the recorded request, so a later
// request does not change a text already handed out; the next call of the same reader does.
static char g_fake_out[65536];
static char *g_fake_body_out;
static const char *g_method;  // static storage
static char *g_sent_headers;  // header lines of the last request
static char *g_fake_headers_out;
static pthread_mutex_t g_fl = PTHREAD_MUTEX_INITIALIZER;

// Holds g_fl for one scope.
struct fake_lock {
  fake_lock() { pthread_mutex_lock(&g_fl); }
  ~fake_lock() { pthread_mutex_unlock(&g_fl); }
  fake_lock(const fake_lock &) = delete;
  fake_lock &operator=(const fake_lock &) = delete;
};

// Lock held by the callers of both.
static fake_route *find_route(const char *url) {
  if (!url) return nullptr;
  for (int i = 0; i < g_nr; i++)
    if (strcmp(g_routes[i].url, url) == 0) return &g_routes[i];
  return nullptr;
}

// Growing the table may move it, so a returned pointer holds only under the lock and until the
// next add.
static fake_route *find_or_add(const char *url) {
  if (fake_route *r = find_route(url)) return r;
  if (g_nr == g_capr) {
    // Capacity runs 16, 32, 64; a failed realloc leaves the old table and its count intact.
    int cap = g_capr ? g_nr * 2 : 16;
    void *p = realloc(g_routes, sizeof(fake_route) * static_cast<size_t>(cap));
    if (!p) return nullptr;
    g_routes = static_cast<fake_route *>(p);
    g_capr = cap;
  }
  fake_route *r = &g_routes[g_nr];
  *r = fake_route{};
  r->url = vund_strdup(url);
  if (!r->url) return nullptr;
  // Counted only once the URL is copied, because find_route passes each counted url to strcmp.
  g_nr++;
  return r;
}

// The route with its answer cleared; its header lines stay.
static fake_route *upsert(const char *url) {
  fake_route *r = find_or_add(url);
  if (!r) return nullptr;
  free(r->body);
  free(r->err);
  r->body = nullptr;
  r->err = nullptr;
  return r;
}

// Null lines remove the headers. A URL first named here gets a route without a body, which fails
// with "fake: transport failure", not "fake: no route".
int vund_io_fake_set_headers(const char *url, const char *lines) {
  if (!url) return ERR_INVALID_ARG;
  fake_lock lock;
  char *copy = nullptr;
  // Copied before the route is looked up, so running out of memory here adds no route and keeps
  // the old headers.
  if (lines && !(copy = vund_strdup(lines))) return ERR_OOM;
  fake_route *r = find_or_add(url);
  if (!r) {
    free(copy);
    return ERR_OOM;
  }
  free(r->headers);
  r->headers = copy;
  return OK;
}

const char *vund_io_fake_last_method(void) {
  fake_lock lock;
  return g_method ? g_method : "";
}

const char *vund_io_fake_last_headers(void) {
  fake_lock lock;
  free(g_fake_headers_out);
  g_fake_headers_out = vund_strdup(g_sent_headers ? g_sent_headers : "");
  return g_fake_headers_out ? g_fake_headers_out : "";
}

int vund_io_fake_set(const char *url, long code, const char *body) {
  if (!url || !body) return ERR_INVALID_ARG;
  fake_lock lock;
  fake_route *r = upsert(url);
  if (!r) return ERR_OOM;
  r->body = vund_strdup(body);
  if (!r->body) return ERR_OOM;
  r->code = code;
  return OK;
}

// Replaces a scripted body, but the route's call count and header lines stay.
int vund_io_fake_fail(const char *url, const char *err) {
  if (!url) return ERR_INVALID_ARG;
  fake_lock lock;
  fake_route *r = upsert(url);
  if (!r) return ERR_OOM;
  r->err = vund_strdup(err ? err : "fake: transport failure");
  return r->err ? OK : ERR_OOM;
}

// A null url asks for the total, which also counts requests that matched no route.
unsigned long vund_io_fake_calls(const char *url) {
  fake_lock lock;
  if (!url) return g_total;
  fake_route *r = find_route(url);
  return r ? r->calls : 0;
}

int vund_io_fake_post_count(void) {
  fake_lock lock;
  return g_posts;
}

const char *vund_io_fake_last_post_url(void) {
  fake_lock lock;
  // A fixed buffer: a URL longer than 65535 bytes is cut.
  snprintf(g_fake_out, sizeof g_fake_out, "%s", g_post_url ? g_post_url : "");
  return g_fake_out;
}

const char *vund_io_fake_last_post_body(void) {
  fake_lock lock;
  free(g_fake_body_out);
  g_fake_body_out = vund_strdup(g_post_body ? g_post_body : "");
  return g_fake_body_out ? g_fake_body_out : "";
}

// The reader buffers are left alone, so texts returned earlier stay readable after a reset.
void vund_io_fake_reset(void) {
  fake_lock lock;
  for (int i = 0; i < g_nr; i++) {
    free(g_routes[i].url);
    free(g_routes[i].body);
    free(g_routes[i].err);
    free(g_routes[i].headers);
  }
  free(g_routes);
  g_routes = nullptr;
  g_capr = 0;
  g_nr = 0;
  g_total = 0;
  g_posts = 0;
  free(g_post_url);
  free(g_post_body);
  g_post_url = nullptr;
  g_post_body = nullptr;
  g_method = nullptr;
  free(g_sent_headers);
  g_sent_headers = nullptr;
}

// Lock held by the callers. *oh, when given, gets the route's header lines.
static int fake_do(const char *url, char **ob, long *code, char **oe,
                   char **oh = nullptr) {
  *ob = nullptr;
  *oe = nullptr;
  *code = 0;
  g_total++;
  const char *fail = "fake: no route";
  if (fake_route *r = find_route(url)) {
    r->calls++;
    // Headers go out only with a body; a failing route reports none.
    if (r->body && oh && r->headers) {
      *oh = vund_strdup(r->headers);
      if (!*oh) {
        *oe = vund_strdup("fake: out of memory");
        return -1;
      }
    }
    if (r->body) {
      *ob = vund_strdup(r->body);
      if (*ob) {
        *code = r->code;
        return 0;
      }
      fail = "fake: out of memory";
    } else {
      // Points into the route or at a literal, so it is copied below while the lock still holds.
      fail = r->err ? r->err : "fake: transport failure";
    }
  }
  *oe = vund_strdup(fail);
  return -1;
}

// Lock held: what the last request was.
static void note(const char *method, char *headers) {
  // Only the pointer is kept, so method must be a string literal; headers passes into ownership
  // here.
  g_method = method;
  free(g_sent_headers);
  g_sent_headers = headers;
}

static void note_post(const char *url, const char *body) {
  g_posts++;
  free(g_post_url);
  free(g_post_body);
  g_post_url = vund_strdup(url ? url : "");
  g_post_body = vund_strdup(body ? body : "");
}

static int fake_get(void *, const char *url, char **ob, long *code, char **oe) {
  fake_lock lock;
  note("GET", nullptr);
  return fake_do(url, ob, code, oe);
}

static int fake_post(void *, const char *url, const char *body, const char *,
                     char **ob, long *code, char **oe) {
  fake_lock lock;
  note("POST", nullptr);
  note_post(url, body);
  return fake_do(url, ob, code, oe);
}

static int fake_request(void *, const kestrune_request *req, char **ob,
                        long *code, char **oh) {
  static constexpr const char *k_methods[] = {"GET", "POST", "PUT", "DELETE"};
  const char *method = "GET";
  // Swaps the caller's string for an equal literal that outlives the request; a null or unlisted
  // method is recorded as GET.
  for (const char *m : k_methods)
    if (req->method && strcmp(req->method, m) == 0) method = m;
  vund_buf lines{};
  // Newlines go between lines, not after the last: two headers give "A: 1\nB: 2".
  for (int i = 0; i < req->header_count; i++)
    vund_buf_printf(&lines, "%s%s: %s", i ? "\n" : "", req->headers[i].name,
                    req->headers[i].value);
  fake_lock lock;
  note(method, vund_buf_take(&lines));
  if (strcmp(method, "POST") == 0) note_post(req->url, req->body);
  char *oe = nullptr;
  int r = fake_do(req->url, ob, code, &oe, oh);
  free(oe);  // no place for a failure text in this record
  return r;
}

// Answers are heap copies, so the caller may release them after the route has changed or gone.
static void fake_free(void *, void *p) { free(p); }

static const kestrune_io g_fake_io = {nullptr, fake_get, fake_post, fake_free};
static const kestrune_io2 g_fake_io2 = {sizeof(kestrune_io2), nullptr,
                                        fake_request, fake_free};

const kestrune_io *vund_io_fake(void) { return &g_fake_io; }
const kestrune_io2 *vund_io2_fake(void) { return &g_fake_io2; }
