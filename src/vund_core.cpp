// vund_core.cpp - the library frame: diagnostics, text helpers, service
// configuration, request dispatch, release of the context's records and the
// identifier generator.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "vund_internal.h"

vund_ctx g_vund;
int g_inited;

// ---- Diagnostics
// -------------------------------------------------------------

const char *vund_rc_name(int rc) {
  switch (static_cast<vund_code>(rc)) {
#define VUND_RC_CASE_(name, value, meaning) \
  case name:                                \
    return #name;
    VUND_RESULT_MAP(VUND_RC_CASE_)
#undef VUND_RC_CASE_
  }
  return "ERR_UNKNOWN";
}

// vsnprintf cuts at a byte count; a cut text must not end in part of a
// character. Texts the host passed in (titles, roots) may be ill-formed:
// each such sequence becomes U+FFFD, so every diagnostic is UTF-8.
static void cut_formatted(char *buf, size_t cap, int full) {
  size_t n = strlen(buf);
  if (full >= 0 && static_cast<size_t>(full) >= cap) {
    n = vund_utf8_cut(buf, cap - 1);
    buf[n] = '\0';
  }
  if (vund_utf8_valid(buf, n)) return;
  char out[VUND_LOG_TEXT_CAP];
  static_assert(VUND_ERR_CAP <= sizeof out && VUND_WARN_CAP <= sizeof out,
                "one repair buffer for every diagnostic");
  size_t w = 0;
  for (size_t i = 0, sub = 0; i < n;) {
    const size_t k = vund_utf8_char(buf + i, n - i, &sub);
    const char *piece = k ? buf + i : "\xEF\xBF\xBD";
    const size_t len = k ? k : 3;
    if (w + len > cap - 1) break;  // the repaired text is cut at a character
    memcpy(out + w, piece, len);
    w += len;
    i += k ? k : sub;
  }
  memcpy(buf, out, w);
  buf[w] = '\0';
}

void vund_begin(vund_ctx *c) {
  for (int i = 0; i < c->nwarn; i++) {
    free(c->warn[i]);
    c->warn[i] = nullptr;
  }
  c->nwarn = 0;
  c->err[0] = '\0';
  c->last_http = 0;
  c->last_rc = 0;
  vund_deadline_start(c);
}

int vund_fail(vund_ctx *c, int rc, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int full = vsnprintf(c->err, sizeof c->err, fmt, ap);
  va_end(ap);
  cut_formatted(c->err, sizeof c->err, full);
  c->last_rc = rc;
  return rc;
}

void vund_warnf(vund_ctx *c, const char *fmt, ...) {
  if (c->nwarn >= VUND_MAX_WARN) return;
  char tmp[VUND_WARN_CAP];
  va_list ap;
  va_start(ap, fmt);
  const int full = vsnprintf(tmp, sizeof tmp, fmt, ap);
  va_end(ap);
  cut_formatted(tmp, sizeof tmp, full);
  char *w = vund_strdup(tmp);
  if (w) c->warn[c->nwarn++] = w;  // an unallocatable warning is dropped
}

void vund_logf(vund_ctx *c, const char *key, const char *fmt, ...) {
  if (c->nlog >= VUND_MAX_LOG) return;
  char tmp[VUND_LOG_TEXT_CAP];
  va_list ap;
  va_start(ap, fmt);
  const int full = vsnprintf(tmp, sizeof tmp, fmt, ap);
  va_end(ap);
  cut_formatted(tmp, sizeof tmp, full);
  char *k = vund_strdup(key);
  char *t = vund_strdup(tmp);
  if (!k || !t) {
    free(k);
    free(t);
    return;
  }
  c->log[c->nlog].key = k;
  c->log[c->nlog].text = t;
  c->nlog++;
}

void vund_log_clear(vund_ctx *c) {
  for (int i = 0; i < c->nlog; i++) {
    free(c->log[i].key);
    free(c->log[i].text);
    c->log[i] = vund_log{};
  }
  c->nlog = 0;
}

void vund_ctx_free(vund_ctx *c) {
  vund_begin(c);
  vund_log_clear(c);
  vund_rset_free(&c->rs);
  vund_lookup_free(c);
  vund_qp_free(c);
  for (vund_svc &s : c->svc) {
    free(s.host);
    free(s.key);
    free(s.base);
  }
  free(c->json_out);
  free(c->field_out);
  vund_queue_free(&c->queue);
  free(c->queue_out);
  free(c->cmd_msg);
  memset(c, 0, sizeof *c);
  c->lkmatch = -1;
}

// ---- Text helpers
// ------------------------------------------------------------

char *vund_strndup(const char *s, size_t n) {
  if (!s) return nullptr;
  char *p = static_cast<char *>(malloc(n + 1));
  if (!p) return nullptr;
  memcpy(p, s, n);
  p[n] = '\0';
  return p;
}

char *vund_strdup(const char *s) {
  return s ? vund_strndup(s, strlen(s)) : nullptr;
}

int vund_ieq(const char *a, const char *b) {
  if (!a || !b) return 0;
  const unsigned char *x = reinterpret_cast<const unsigned char *>(a);
  const unsigned char *y = reinterpret_cast<const unsigned char *>(b);
  for (;; x++, y++) {
    unsigned char p = *x, q = *y;
    if (p >= 'A' && p <= 'Z') p |= 0x20;
    if (q >= 'A' && q <= 'Z') q |= 0x20;
    if (p != q) return 0;
    if (!p) return 1;
  }
}

// Room for n more bytes and the NUL; false (and bad set) when there is none.
static bool buf_room(vund_buf *b, size_t n) {
  if (b->bad) return false;
  size_t need = b->n + n + 1;
  if (need < n) {  // size_t overflow: treat as exhausted memory
    b->bad = 1;
    return false;
  }
  if (need > b->cap) {
    size_t cap = b->cap ? b->cap : 128;
    while (cap < need) {
      if (cap > SIZE_MAX / 2) {
        b->bad = 1;
        return false;
      }
      cap *= 2;
    }
    char *p = static_cast<char *>(realloc(b->p, cap));
    if (!p) {
      b->bad = 1;
      return false;
    }
    b->p = p;
    b->cap = cap;
  }
  return true;
}

void vund_buf_put(vund_buf *b, const char *s, size_t n) {
  if (!buf_room(b, n)) return;
  if (n) memcpy(b->p + b->n, s, n);
  b->n += n;
  b->p[b->n] = '\0';
}

void vund_buf_printf(vund_buf *b, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list again;
  va_copy(again, ap);
  int n = vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  if (n < 0) {
    b->bad = 1;
  } else if (buf_room(b, static_cast<size_t>(n))) {
    vsnprintf(b->p + b->n, static_cast<size_t>(n) + 1, fmt, again);
    b->n += static_cast<size_t>(n);
  }
  va_end(again);
}

void vund_buf_puts(vund_buf *b, const char *s) {
  vund_buf_put(b, s, strlen(s));
}

void vund_buf_free(vund_buf *b) {
  free(b->p);
  *b = vund_buf{};
}

char *vund_enc(const char *s) { return kestrune_percent_encode(s); }

// ---- UTF-8
// -------------------------------------------------------------------

size_t vund_utf8_char(const char *s, size_t n, size_t *sub) {
  const unsigned char *u = reinterpret_cast<const unsigned char *>(s);
  const unsigned char b = u[0];
  if (b < 0x80) return 1;
  size_t len;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    if (b == 0xE0) lo = 0xA0;  // overlong
    if (b == 0xED) hi = 0x9F;  // surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) lo = 0x90;  // overlong
    if (b == 0xF4) hi = 0x8F;  // beyond U+10FFFF
  } else {
    *sub = 1;
    return 0;
  }
  size_t i = 1;
  for (; i < len && i < n; i++) {
    if (u[i] < lo || u[i] > hi) break;
    lo = 0x80;
    hi = 0xBF;
  }
  if (i == len) return len;
  *sub = i;
  return 0;
}

size_t vund_utf8_cut(const char *s, size_t n) {
  const unsigned char *u = reinterpret_cast<const unsigned char *>(s);
  size_t k = n;
  while (k > 0 && n - k < 3 && (u[k - 1] & 0xC0) == 0x80) k--;
  if (k == 0) return n;
  k--;  // the byte that may start the last character
  size_t sub = 0;
  if (u[k] >= 0xC2 && u[k] <= 0xF4 && !vund_utf8_char(s + k, n - k, &sub) &&
      sub == n - k)
    return k;  // a character the cut left unfinished
  return n;
}

void vund_buf_put_utf8(vund_buf *b, const char *s, size_t n) {
  size_t run = 0, i = 0;  // s[run, i) is well-formed and not yet appended
  while (i < n) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      i++;
      continue;
    }
    size_t sub = 0;
    const size_t k = vund_utf8_char(s + i, n - i, &sub);
    if (k) {
      i += k;
      continue;
    }
    vund_buf_put(b, s + run, i - run);
    vund_buf_put(b, "\xEF\xBF\xBD", 3);
    i += sub;
    run = i;
  }
  vund_buf_put(b, s + run, n - run);
}

int vund_utf8_valid(const char *s, size_t n) {
  size_t sub = 0;
  for (size_t i = 0; i < n;) {
    const size_t k = vund_utf8_char(s + i, n - i, &sub);
    if (!k) return 0;
    i += k;
  }
  return 1;
}

// ---- Service configuration
// ---------------------------------------------------

const char *vund_svc_name(int svc) {
  const vund_service *d = vund_service_of(svc);
  return d ? d->name : "";
}

int vund_svc_default_port(int svc) {
  const vund_service *d = vund_service_of(svc);
  return d ? d->default_port : 0;
}

// A host is a name or an address, never anything that could add a user part,
// path, query, fragment or escape to the URL it is placed in.
static int host_ok(const char *h) {
  if (!h) return 0;
  size_t n = strlen(h);
  if (n < 1 || n > 253) return 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(h); *p;
       p++) {
    if (*p <= 0x20 || *p == 0x7F) return 0;
    if (strchr("\"#%/<>?@[\\]", *p)) return 0;
  }
  return 1;
}

int vund_svc_configure(vund_ctx *c, int svc, const char *host, int port,
                       int https, const char *key) {
  const vund_service *d = vund_service_of(svc);
  if (!d) return vund_fail(c, ERR_INVALID_ARG, "unknown service");
  const char *name = d->name;
  if (!host_ok(host))
    return vund_fail(c, ERR_INVALID_ARG, "%s: invalid host", name);
  if (!key || !*key)
    return vund_fail(c, ERR_INVALID_ARG, "%s: empty API key", name);
  if (port >= 65536)
    return vund_fail(c, ERR_INVALID_ARG, "%s: port out of range", name);
  int eff = port <= 0 ? d->default_port : port;
  int v6 = strchr(host, ':') != nullptr;
  char base[400];
  snprintf(base, sizeof base, "%s://%s%s%s:%d", https ? "https" : "http",
           v6 ? "[" : "", host, v6 ? "]" : "", eff);

  vund_svc &s = c->svc[svc];
  // base names scheme, host and port: what a grab must find unchanged.
  if (!s.set || strcmp(s.base, base) != 0 || strcmp(s.key, key) != 0) s.gen++;
  free(s.host);
  free(s.key);
  free(s.base);
  s.host = vund_strdup(host);
  s.key = vund_strdup(key);
  s.base = vund_strdup(base);
  s.port = eff;
  s.https = https ? 1 : 0;
  s.set = s.host && s.key && s.base;
  if (!s.set) return vund_fail(c, ERR_OOM, "out of memory");
  return OK;
}

// ---- Request dispatch
// --------------------------------------------------------

const kestrune_io *vund_ctx_io(vund_ctx *c) {
  if (c->io) return c->io;
  if (c->use_fake) return vund_io_fake();
  return vund_io_curl();
}

static void io_free(const kestrune_io *io, void *p) {
  if (io->free_buf)
    io->free_buf(io->ctx, p);
  else
    free(p);
}

// ---- Calls back from a transport
// ------------------------------------------------------

// Process-wide, not per thread: the library is called from one thread at a
// time, the provider handler's validation included, and a transport runs on
// that thread. Thread-local storage would cost the shared object the dynamic
// loader in NEEDED (x86_64), TLS descriptors (arm64) and emulated TLS on
// Android below API level 29, for nothing.
static int g_io_depth;
static int g_saved;  // g_vund's outcome saved by a refusal
static int g_saved_rc;
static char g_saved_err[sizeof g_vund.err];

int vund_in_transport(void) { return g_io_depth > 0; }

int vund_refuse(int op) {
  if (!g_saved) {
    g_saved = 1;
    g_saved_rc = g_vund.last_rc;
    memcpy(g_saved_err, g_vund.err, sizeof g_saved_err);
  }
  int keep = g_vund.last_rc;
  vund_fail(&g_vund, ERR_INVALID_ARG,
            "refused: called from inside a transport call");
  if (!op) g_vund.last_rc = keep;
  return ERR_INVALID_ARG;
}

// Spans one transport call. When the outermost one returns, whatever a
// refusal left in g_vund is undone, so the running operation ends as if the
// refused calls had never been made.
struct io_call {
  io_call() { g_io_depth++; }
  ~io_call() {
    if (--g_io_depth > 0 || !g_saved) return;
    g_saved = 0;
    g_vund.last_rc = g_saved_rc;
    memcpy(g_vund.err, g_saved_err, sizeof g_vund.err);
  }
  io_call(const io_call &) = delete;
  io_call &operator=(const io_call &) = delete;
};

int vund_http(vund_ctx *c, int svc, int post, const char *path,
              const char *qrest, const char *body, const char *what,
              char **out) {
  const kestrune_io *io = vund_ctx_io(c);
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
  if (!key) return vund_fail(c, ERR_OOM, "out of memory");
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
  if (url.bad) return vund_fail(c, ERR_OOM, "out of memory");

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
    copy = vund_strdup(ob);
    io_free(io, ob);
  }
  if (oe) io_free(io, oe);  // the transport's own text is never shown
  c->last_http = code;

  if (r != 0) {
    free(copy);
    return vund_fail(c, ERR_TRANSPORT, "%s %s: transport failure", name, what);
  }
  if (ob && !copy) return vund_fail(c, ERR_OOM, "out of memory");
  *out = copy;
  if (code < 200 || code > 299) {
    if (code == 401 || code == 403)
      return vund_fail(c, ERR_AUTH, "%s %s: HTTP %ld (API key rejected)", name,
                       what, code);
    return vund_fail(c, ERR_HTTP, "%s %s: HTTP %ld", name, what, code);
  }
  if (!copy) {
    *out = vund_strdup("");
    if (!*out) return vund_fail(c, ERR_OOM, "out of memory");
  }
  return OK;
}

// ---- Record release
// ------------------------------------------------------------

void vund_lookup_free(vund_ctx *c) {
  for (int i = 0; i < c->nlk; i++) {
    free(c->lk[i].title);
    free(c->lk[i].clean);
    free(c->lk[i].imdb);
  }
  free(c->lk);
  c->lk = nullptr;
  c->nlk = 0;
  c->lkmatch = -1;
  yyjson_doc_free(c->lkdoc);
  c->lkdoc = nullptr;
}

void vund_qp_free(vund_ctx *c) {
  for (int i = 0; i < c->nqp; i++) free(c->qp_name[i]);
  free(c->qp_name);
  free(c->qp_id);
  free(c->root);
  c->qp_name = nullptr;
  c->qp_id = nullptr;
  c->root = nullptr;
  c->nqp = 0;
}

// ---- Identifiers
// ---------------------------------------------------------------

static uint64_t g_uuid_counter;

void vund_uuid4(char *out) {
  unsigned char b[16];
  size_t got = 0;
  if (FILE *f = fopen("/dev/urandom", "rb")) {
    got = fread(b, 1, 16, f);
    fclose(f);
  }
  if (got < 16) {
    // SplitMix64: distinct per call even within one second, by the counter
    g_uuid_counter++;
    uint64_t seed =
        static_cast<uint64_t>(time(nullptr)) ^
        static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&g_uuid_counter)) ^
        (g_uuid_counter * 0x9E3779B97F4A7C15ULL);
    for (uint64_t i = 0; i < 16; i++) {
      uint64_t z = seed + (i + 1) * 0x9E3779B97F4A7C15ULL;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
      z = z ^ (z >> 31);
      b[i] = static_cast<unsigned char>(z & 0xFF);
    }
  }
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static constexpr char hex[] = "0123456789abcdef";
  char *w = out;
  for (int i = 0; i < 16; i++) {
    if (i == 4 || i == 6 || i == 8 || i == 10) *w++ = '-';
    *w++ = hex[b[i] >> 4];
    *w++ = hex[b[i] & 0x0F];
  }
  *w = '\0';
}
