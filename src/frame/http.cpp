// http.cpp - request dispatch: the URL of a request, the one synchronous
// call into the transport, the answer's copy and the classification of the
// outcome; and the marks of calls refused from inside a transport.
#include <string.h>

#include "frame/frame.h"

// No transport of its own: the host's, else the scripted one, else none.
const kestrune_io *vund_frame_io(const vund_frame *c) {
  if (c->io) return c->io;
  return c->use_fake == 1 ? vund_io_fake() : nullptr;
}

const kestrune_io2 *vund_frame_io2(const vund_frame *c) {
  if (c->io2.request) return &c->io2;
  return c->use_fake == 2 ? vund_io2_fake() : nullptr;
}

void vund_io2_copy(kestrune_io2 *out, const kestrune_io2 *in) {
  *out = kestrune_io2{};
  if (!in) return;
  size_t n = in->size < sizeof *out ? in->size : sizeof *out;
  memcpy(out, in, n);
  out->size = sizeof *out;
}

const char *vund_method_name(vund_method m) {
  static constexpr const char *k_names[] = {"GET", "POST", "PUT", "DELETE"};
  return static_cast<unsigned>(m) < 4 ? k_names[m] : "GET";
}

char *vund_answer_copy(const char *s, size_t n) {
  if (n > SIZE_MAX - 1 - k_vund_answer_pad) return nullptr;
  char *p = static_cast<char *>(malloc(n + 1 + k_vund_answer_pad));
  if (!p) return nullptr;
  memcpy(p, s, n);
  memset(p + n, 0, 1 + k_vund_answer_pad);
  return p;
}

template <typename Io>
static void io_free(const Io *io, void *p) {
  if (!p) return;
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

namespace {

// What one transport call brought back, in the library's own memory.
struct exchange {
  int r = -1;               // the transport's return
  long code = 0;            // HTTP status
  char *copy = nullptr;     // the answer body's copy
  bool nomem = false;       // the body could not be copied
  vund_answer_meta meta{};  // its version pointer is not kept
  char *version = nullptr;  // a new X-Application-Version
  ~exchange() {
    free(copy);
    free(version);
  }
};

void take_body(exchange *x, char *ob) {
  if (!ob) return;
  x->copy = vund_answer_copy(ob, strlen(ob));
  x->nomem = !x->copy;
}

int call_io(vund_frame *c, const kestrune_io *io, vund_method m,
            const char *url, const char *body, exchange *x) {
  char *ob = nullptr, *oe = nullptr;
  {
    io_call in_io(c);
    x->r = m == VUND_POST
               ? io->http_post(io->ctx, url, body ? body : "",
                               "application/json", &ob, &x->code, &oe)
               : io->http_get(io->ctx, url, &ob, &x->code, &oe);
  }
  take_body(x, ob);
  io_free(io, ob);
  io_free(io, oe);  // the transport's own text is never shown
  return x->r;
}

// current: the version last seen, which an answer naming it again leaves.
int call_io2(vund_frame *c, const kestrune_io2 *io, const kestrune_request *req,
             const char *current, exchange *x) {
  char *ob = nullptr, *oh = nullptr;
  {
    io_call in_io(c);
    x->r = io->request(io->ctx, req, &ob, &x->code, &oh);
  }
  const int64_t wall = vund_wall_s();  // the clock a date is read against
  take_body(x, ob);
  io_free(io, ob);
  if (oh && x->r == 0) {  // read in the transport's buffer, nothing kept
    vund_answer_headers(oh, wall, &x->meta);
    const vund_answer_meta &m = x->meta;
    if (m.version && (!current || strlen(current) != m.version_n ||
                      memcmp(current, m.version, m.version_n) != 0))
      x->version = vund_strndup(m.version, m.version_n);  // null: keep current
    x->meta.version = nullptr;
  }
  io_free(io, oh);
  return x->r;
}

}  // namespace

int vund_http(vund_frame *c, int svc, vund_method method, const char *path,
              const char *qrest, const char *body, const char *what,
              char **out) {
  *out = nullptr;
  const vund_service *d = vund_service_of(svc);
  if (!d) return vund_fail(c, ERR_INVALID_ARG, "unknown service");
  vund_svc &s = c->svc[svc];
  const char *name = d->name;
  if (!s.set)
    return vund_fail(c, ERR_NOT_CONFIGURED, "%s is not configured", name);
  const kestrune_io2 *io2 = vund_frame_io2(c);
  const kestrune_io *io = io2 ? nullptr : vund_frame_io(c);
  if (!io2) {
    if (!io || !io->http_get || (method == VUND_POST && !io->http_post))
      return vund_fail(c, ERR_NO_IO,
                       "no transport installed (vund_set_io / vund_use_curl)");
    if (s.nhdr > 0)  // sent without them, the request would go elsewhere
      return vund_fail(
          c, ERR_NO_IO,
          "%s needs a transport that carries headers (kestrune_io2)", name);
    if (method != VUND_GET && method != VUND_POST)
      return vund_fail(c, ERR_NO_IO,
                       "%s %s: %s needs a transport that carries methods "
                       "(kestrune_io2)",
                       name, what, vund_method_name(method));
  }
  vund_deadline_guard budget(c);
  if (budget.spent) return vund_deadline_fail(c, name, what);

  // The key goes in the query unless a header can carry it.
  const bool key_header = io2 && d->key_header;
  vund_buf url{};
  vund_buf_guard url_guard(&url);
  vund_buf_puts(&url, s.base);
  vund_buf_puts(&url, path);
  char sepc = '?';
  if (!key_header) {
    char *key = vund_enc(s.key);
    if (!key) return vund_oom(c);
    vund_buf_puts(&url, "?apikey=");
    vund_buf_puts(&url, key);
    free(key);
    sepc = '&';
  }
  if (qrest && *qrest) {
    vund_buf_put(&url, &sepc, 1);
    vund_buf_puts(&url, qrest);
  }
  if (url.bad) return vund_oom(c);

  exchange x;
  if (io2) {
    kestrune_header hs[1 + VUND_MAX_HEADERS];
    int nh = 0;
    if (key_header) hs[nh++] = {d->key_header, s.key};
    for (int i = 0; i < s.nhdr; i++) hs[nh++] = {s.hdr[i].name, s.hdr[i].value};
    const bool sends = body || method == VUND_POST || method == VUND_PUT;
    const kestrune_request req = {
        .method = vund_method_name(method),
        .url = url.p,
        .headers = hs,
        .header_count = nh,
        .body = sends ? (body ? body : "") : nullptr,
        .content_type = sends ? "application/json" : nullptr,
        .timeout_ms = vund_timeout_effective(c),
    };
    call_io2(c, io2, &req, s.version, &x);
  } else {
    call_io(c, io, method, url.p, body, &x);
  }
  vund_buf_free(&url);
  c->last_http = x.code;
  c->retry_set = x.meta.retry_set;
  c->retry_s = x.meta.retry_s;

  if (x.r != 0)
    return vund_fail(c, ERR_TRANSPORT, "%s %s: transport failure", name, what);
  if (x.version) {
    free(s.version);
    s.version = x.version;
    x.version = nullptr;
  }
  if (x.meta.deprecated)
    vund_warnf(c, "%s %s: the service marks %s %s as deprecated", name, what,
               vund_method_name(method), path);
  if (x.nomem) return vund_oom(c);
  *out = x.copy;
  x.copy = nullptr;
  if (x.code < 200 || x.code > 299) {
    const long code = x.code;
    if (code == 401 || code == 403)
      return vund_fail(c, ERR_AUTH, "%s %s: HTTP %ld (API key rejected)", name,
                       what, code);
    if (code == 429) {
      if (!c->retry_set)
        return vund_fail(c, ERR_RATE_LIMITED,
                         "%s %s: HTTP 429, the service limits the rate; retry "
                         "later",
                         name, what);
      return vund_fail(c, ERR_RATE_LIMITED,
                       "%s %s: HTTP 429, the service limits the rate; retry "
                       "after %d s",
                       name, what, c->retry_s);
    }
    return vund_fail(c, ERR_HTTP, "%s %s: HTTP %ld", name, what, code);
  }
  if (!*out) {
    *out = vund_answer_copy("", 0);
    if (!*out) return vund_oom(c);
  }
  return OK;
}
