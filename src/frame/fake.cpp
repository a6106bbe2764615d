// fake.cpp - the scripted in-memory transport, which answers from a table of
// URLs; its route table is the library's only locked state.
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "frame/frame.h"

// Plays the part of a network transport from memory: setters fill a table of routes keyed by exact
// URL, and the get and post callbacks look a request up there and hand back malloc'ed copies. The
// whole table, the counters and the last recorded post share one mutex, which each entry point
// takes for itself, so the helpers that walk the table must run with it held.
struct fake_route {
  char *url;
  char *body;  // answer, or NULL
  char *err;   // failure text, or NULL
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
static char g_fake_out[65536];
static char *g_fake_body_out;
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

// Makes a route blank for new scripting but keeps its calls count, so scripting a URL again does
// not restart its tally. The pointer holds only until the next insertion, since realloc may move
// the table.
static fake_route *upsert(const char *url) {
  if (fake_route *r = find_route(url)) {
    free(r->body);
    free(r->err);
    r->body = nullptr;
    r->err = nullptr;
    return r;
  }
  if (g_nr == g_capr) {
    // Capacity runs 0, 16, 32, 64.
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
  // Counted only once the URL copy exists, so find_route never passes a null url to strcmp.
  g_nr++;
  return r;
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

int vund_io_fake_fail(const char *url, const char *err) {
  if (!url) return ERR_INVALID_ARG;
  fake_lock lock;
  fake_route *r = upsert(url);
  if (!r) return ERR_OOM;
  r->err = vund_strdup(err ? err : "fake: transport failure");
  return r->err ? OK : ERR_OOM;
}

// A null url asks for the total, which also includes requests that matched no route.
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
  snprintf(g_fake_out, sizeof g_fake_out, "%s", g_post_url ? g_post_url : "");
  return g_fake_out;
}

const char *vund_io_fake_last_post_body(void) {
  fake_lock lock;
  free(g_fake_body_out);
  // The copy stays valid until the next call here, even across a reset, which leaves it alone.
  g_fake_body_out = vund_strdup(g_post_body ? g_post_body : "");
  return g_fake_body_out ? g_fake_body_out : "";
}

void vund_io_fake_reset(void) {
  fake_lock lock;
  for (int i = 0; i < g_nr; i++) {
    free(g_routes[i].url);
    free(g_routes[i].body);
    free(g_routes[i].err);
  }
  free(g_routes);
  g_routes = nullptr;
  // Must drop to 0 with the table, or the next upsert would skip realloc and write through null.
  g_capr = 0;
  g_nr = 0;
  g_total = 0;
  g_posts = 0;
  free(g_post_url);
  free(g_post_body);
  g_post_url = nullptr;
  g_post_body = nullptr;
}

// Returns 0 with *ob and *code set, or -1 with a text in *oe. A scripted 404 still returns 0, and
// vund_http then turns it into ERR_HTTP.
static int fake_do(const char *url, char **ob, long *code, char **oe) {
  *ob = nullptr;
  *oe = nullptr;
  *code = 0;
  fake_lock lock;
  g_total++;
  const char *fail = "fake: no route";
  if (fake_route *r = find_route(url)) {
    r->calls++;
    if (r->body) {
      *ob = vund_strdup(r->body);
      if (*ob) {
        *code = r->code;
        return 0;
      }
      fail = "fake: out of memory";
    } else {
      fail = r->err ? r->err : "fake: transport failure";
    }
  }
  *oe = vund_strdup(fail);
  return -1;
}

static int fake_get(void *, const char *url, char **ob, long *code, char **oe) {
  return fake_do(url, ob, code, oe);
}

static int fake_post(void *, const char *url, const char *body, const char *,
                     char **ob, long *code, char **oe) {
  {
    // This scope must end before fake_do, which locks the same non-recursive mutex again.
    fake_lock lock;
    g_posts++;
    free(g_post_url);
    free(g_post_body);
    g_post_url = vund_strdup(url ? url : "");
    g_post_body = vund_strdup(body ? body : "");
  }
  return fake_do(url, ob, code, oe);
}

// Matches vund_strdup, which allocates with malloc.
static void fake_free(void *, void *p) { free(p); }

static const kestrune_io g_fake_io = {nullptr, fake_get, fake_post, fake_free};

const kestrune_io *vund_io_fake(void) { return &g_fake_io; }
