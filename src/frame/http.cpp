// http.cpp - request dispatch: the URL of a request, the one synchronous
// call into the transport, the answer's copy and the classification of the
// outcome; and the guard that refuses calls back from inside a transport.
#include <string.h>

#include "frame/frame.h"

// No transport of its own: the host's, else the scripted one, else none.
const kestrune_io *vund_frame_io(const vund_frame *c) {
  if (c->io) return c->io;
  return c->use_fake ? vund_io_fake() : nullptr;
}

char *vund_answer_copy(const char *s, size_t n) {
  if (n > SIZE_MAX - 1 - k_vund_answer_pad) return nullptr;
  char *p = static_cast<char *>(malloc(n + 1 + k_vund_answer_pad));
  if (!p) return nullptr;
  memcpy(p, s, n);
  memset(p + n, 0, 1 + k_vund_answer_pad);
  return p;
}

static void io_free(const kestrune_io *io, void *p) {
  if (io->free_buf)
    io->free_buf(io->ctx, p);
  else
    free(p);
}

// ---- Calls back from a transport -------------------------------------------

// Process-wide, not per thread: the library is called from one thread at a
// time, the provider handler's validation included, and a transport runs on
// that thread. Thread-local storage would cost the shared object the dynamic
// loader in NEEDED (x86_64), TLS descriptors (arm64) and emulated TLS on
// Android below API level 29, for nothing.
static int g_io_depth;
static vund_frame *g_saved;  // whose outcome a refusal saved
static int g_saved_rc;
static char g_saved_err[VUND_ERR_CAP];

int vund_in_transport(void) { return g_io_depth > 0; }

int vund_refuse(vund_frame *g, int op) {
  if (!g_saved) {
    g_saved = g;
    g_saved_rc = g->last_rc;
    memcpy(g_saved_err, g->err, sizeof g_saved_err);
  }
  int keep = g->last_rc;
  vund_fail(g, ERR_INVALID_ARG, "refused: called from inside a transport call");
  if (!op) g->last_rc = keep;
  return ERR_INVALID_ARG;
}

// Spans one transport call. When the outermost one returns, whatever a
// refusal left in the context is undone, so the running operation ends as if
// the refused calls had never been made.
struct io_call {
  io_call() { g_io_depth++; }
  ~io_call() {
    if (--g_io_depth > 0 || !g_saved) return;
    vund_frame *g = g_saved;
    g_saved = nullptr;
    g->last_rc = g_saved_rc;
    memcpy(g->err, g_saved_err, sizeof g->err);
  }
  io_call(const io_call &) = delete;
  io_call &operator=(const io_call &) = delete;
};

// ---- Dispatch --------------------------------------------------------------

int vund_http(vund_frame *c, int svc, int post, const char *path,
              const char *qrest, const char *body, const char *what,
              char **out) {
  const kestrune_io *io = vund_frame_io(c);
  *out = nullptr;
  char *ob = nullptr, *oe = nullptr;
  long code = 0;

  const vund_service *d = vund_service_of(svc);
  if (!d) return vund_fail(c, ERR_INVALID_ARG, "unknown service");
  const vund_svc &s = c->svc[svc];
  const char *name = d->name;
  if (!s.set)
    return vund_fail(c, ERR_NOT_CONFIGURED, "%s is not configured", name);
  if (!io || !io->http_get || (post && !io->http_post))
    return vund_fail(c, ERR_NO_IO,
                     "no transport installed (vund_set_io / vund_use_curl)");
  vund_deadline_guard budget(c);
  if (budget.spent) return vund_deadline_fail(c, name, what);

  char *key = vund_enc(s.key);
  if (!key) return vund_oom(c);
  vund_buf url{};
  vund_buf_guard url_guard(&url);
  vund_buf_puts(&url, s.base);
  vund_buf_puts(&url, path);
  vund_buf_puts(&url, "?apikey=");
  vund_buf_puts(&url, key);
  free(key);
  if (qrest && *qrest) {
    vund_buf_puts(&url, "&");
    vund_buf_puts(&url, qrest);
  }
  if (url.bad) return vund_oom(c);

  int r;
  {
    io_call in_io;
    r = post ? io->http_post(io->ctx, url.p, body ? body : "",
                             "application/json", &ob, &code, &oe)
             : io->http_get(io->ctx, url.p, &ob, &code, &oe);
  }
  vund_buf_free(&url);

  char *copy = nullptr;
  if (ob) {
    copy = vund_answer_copy(ob, strlen(ob));
    io_free(io, ob);
  }
  if (oe) io_free(io, oe);  // the transport's own text is never shown
  c->last_http = code;

  if (r != 0) {
    free(copy);
    return vund_fail(c, ERR_TRANSPORT, "%s %s: transport failure", name, what);
  }
  if (ob && !copy) return vund_oom(c);
  *out = copy;
  if (code < 200 || code > 299) {
    if (code == 401 || code == 403)
      return vund_fail(c, ERR_AUTH, "%s %s: HTTP %ld (API key rejected)", name,
                       what, code);
    return vund_fail(c, ERR_HTTP, "%s %s: HTTP %ld", name, what, code);
  }
  if (!copy) {
    *out = vund_answer_copy("", 0);
    if (!*out) return vund_oom(c);
  }
  return OK;
}

int vund_http_delete(vund_frame *c, int svc, const char *path,
                     const char *qrest, const char *what, char **out) {
  *out = nullptr;
  const vund_service *d = vund_service_of(svc);
  if (!d) return vund_fail(c, ERR_INVALID_ARG, "unknown service");
  if (!c->svc[svc].set)
    return vund_fail(c, ERR_NOT_CONFIGURED, "%s is not configured", d->name);
  const kestrune_io *io = vund_frame_io(c);
  if (!io || !io->http_get)
    return vund_fail(c, ERR_NO_IO,
                     "no transport installed (vund_set_io / vund_use_curl)");
  (void)path;
  (void)qrest;
  return vund_fail(c, ERR_NO_IO,
                   "%s %s: the transport has no DELETE (a kestrune_io2 "
                   "transport sends it)",
                   d->name, what);
}
