// http.cpp - request dispatch: the URL of a request, the one synchronous
// call into the transport, the answer's copy and the classification of the
// outcome; and the marks of calls refused from inside a transport.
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

// A refusal changes nothing of the context: it only marks what the context
// shows meanwhile. The running operation's rows, documents, settings and
// outcome stay exactly as they were.
enum : int { k_refused_msg = 1, k_refused_rc = 2 };

static const char k_refusal[] = "refused: called from inside a transport call";

int vund_refuse(vund_frame *c, int op) {
  c->refused |= k_refused_msg | (op ? k_refused_rc : 0);
  return ERR_INVALID_ARG;
}

int vund_shown_rc(const vund_frame *c) {
  return c->refused & k_refused_rc ? ERR_INVALID_ARG : c->last_rc;
}

const char *vund_shown_error(const vund_frame *c) {
  return c->refused & k_refused_msg ? k_refusal : c->err;
}

// Spans one transport call of c. When the outermost one returns, the marks of
// the refusals made meanwhile go, so the running operation ends as if the
// refused calls had never been made.
struct io_call {
  vund_frame *c;
  explicit io_call(vund_frame *ctx) : c(ctx) { c->io_depth++; }
  ~io_call() {
    if (--c->io_depth == 0) vund_refusals_end(c);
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
    io_call in_io(c);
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
