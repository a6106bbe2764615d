// curl_io.cpp - the command-line host's transport on libcurl, as both
// records: kestrune_io2 (methods, headers, answer headers) for the library's
// calls, kestrune_io for the provider handler. Buffers handed to the library
// are malloc'ed and come back through free_buf. No redirect is followed: the
// API key and the extra headers must not be replayed to another host.
// Answers are bounded by curl_io_opts::max_answer, counted on the decoded
// bytes.
#include "curl_io.h"

#include <curl/curl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "cells.h"
#include "kestrune-quorvane-indexer-client.h"
#include "mask.h"
#include "report.h"
#include "services.h"

namespace {

// Carries the library's GET and POST requests over one libcurl handle that is kept from request to
// request. io_get and io_post both end in perform, which clears the last error, sets its options
// afresh, collects the body through on_data and hands it over as a malloc'ed C string. Failures go
// through fail, which masks keys before the text is kept or returned. Meanwhile on_progress may
// redraw a status line on stderr. curl_io_open must succeed before the first request.
struct curl_io_ctx {
  CURL *h = nullptr;
  curl_io_opts opts;
  std::string err;  // masked
};

// p is null until data arrives. From then on n < cap and p[n] is NUL, so p can be passed on as a C
// string; n does not exceed limit.
struct grow_buf {
  char *p = nullptr;
  size_t n = 0;
  size_t cap = 0;
  size_t limit = 0;   // most bytes taken; limit + 1 never overflows
  bool bad = false;   // out of memory
  bool over = false;  // past the limit
};

// libcurl hands over decoded bytes here (CURLOPT_ACCEPT_ENCODING), so the
// limit holds for compressed answers too. A short count aborts the transfer.
size_t on_data(char *data, size_t sz, size_t nm, void *ud) {
  grow_buf *b = static_cast<grow_buf *>(ud);
  size_t len = sz * nm;
  // Written as a subtraction because n <= limit holds, while n + len could wrap. With limit 1024
  // and n 1000, a chunk of 24 bytes passes and one of 25 stops the transfer.
  if (len > b->limit - b->n) {
    b->over = true;
    return 0;
  }
  if (b->n + len + 1 > b->cap) {
    // Capacity starts at 16 KiB and doubles, or jumps to need when doubling would overflow. With a
    // limit of 1024, a first chunk of 100 bytes gets 16384 cut down to 1025, which still covers
    // need because the limit was checked above.
    size_t need = b->n + len + 1, cap = b->cap ? b->cap : 16384;
    while (cap < need) cap = cap > SIZE_MAX / 2 ? need : cap * 2;
    if (cap > b->limit + 1) cap = b->limit + 1;  // no room past the limit
    // The result goes to np first, so that on failure b->p still owns the old block and perform
    // can free it.
    char *np = static_cast<char *>(realloc(b->p, cap));
    if (!np) {
      b->bad = true;
      return 0;  // aborts the transfer
    }
    b->p = np;
    b->cap = cap;
  }
  memcpy(b->p + b->n, data, len);
  b->n += len;
  b->p[b->n] = '\0';
  return len;
}

// The answer's header lines, "Name: value" each and "\n" between them. Only
// the last response's are kept (an interim 1xx has its own), and no more
// than k_header_limit bytes of them.
constexpr size_t k_header_limit = 256 * 1024;

struct header_buf {
  std::string lines;
  bool over = false;
};

size_t on_header(char *data, size_t sz, size_t nm, void *ud) {
  header_buf *b = static_cast<header_buf *>(ud);
  const size_t len = sz * nm;
  std::string line(data, len);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.pop_back();
  if (line.compare(0, 5, "HTTP/") == 0) {  // a new response begins
    b->lines.clear();
    return len;
  }
  if (line.empty()) return len;
  if (b->lines.size() + line.size() + 1 > k_header_limit) {
    b->over = true;
    return 0;  // aborts the transfer
  }
  b->lines += line;
  b->lines += '\n';
  return len;
}

using clock_type = std::chrono::steady_clock;

long long ms_since(clock_type::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             clock_type::now() - t0)
      .count();
}

// The live status line of one request in flight.
struct live_line {
  const std::string *url = nullptr;
  const grow_buf *b = nullptr;
  clock_type::time_point t0;
  long long drawn_at = -1;  // ms after t0, -1 before the first drawing
};

// The terminal on stderr first: it is the one the line is drawn on.
int stderr_width() {
  struct winsize w;
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_col > 0)
    return w.ws_col;
  return terminal_columns(STDERR_FILENO);
}

void draw(const std::string &text) {
  // One cell short of the width: a line that fills the last column wraps on
  // some terminals, and the carriage return cannot take a wrapped line back.
  const int width = stderr_width();
  const std::string t =
      fit_cells(text, width > 1 ? static_cast<size_t>(width - 1) : 0);
  fprintf(stderr, "\r\x1b[K%s", t.c_str());
  fflush(stderr);
}

void clear_line() {
  fputs("\r\x1b[K", stderr);
  fflush(stderr);
}

// libcurl's progress callback: redraws at most ten times a second.
int on_progress(void *ud, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  live_line *l = static_cast<live_line *>(ud);
  const long long ms = ms_since(l->t0);
  // The first call finds -1 and draws at once. After a drawing at 40 ms, a call at 139 is skipped
  // and one at 140 draws. Returning 0 lets the transfer go on.
  if (l->drawn_at >= 0 && ms - l->drawn_at < 100) return 0;
  l->drawn_at = ms;
  draw(status_text(*l->url, l->b->n, ms));
  return 0;
}

char *dup_c(const std::string &s) {
  // Uses malloc because the library gives these buffers back through io_free, which calls free.
  // The result is null when memory runs out.
  char *p = static_cast<char *>(malloc(s.size() + 1));
  if (p) memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string pct_decode(const std::string &s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    // Both digits must exist and be hexadecimal, else the percent sign is copied as it stands:
    // "a%2Fb%2" becomes "a/b%2".
    if (s[i] == '%' && i + 2 < s.size() && hexval(s[i + 1]) >= 0 &&
        hexval(s[i + 2]) >= 0) {
      out += static_cast<char>(hexval(s[i + 1]) * 16 + hexval(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Values of the apikey parameters of url, as sent and decoded.
void apikeys_of(const std::string &url, std::string keys[2]) {
  size_t q = url.find('?');
  if (q == std::string::npos) return;
  size_t i = q + 1;
  while (i <= url.size()) {
    size_t e = url.find('&', i);
    if (e == std::string::npos) e = url.size();
    std::string kv = url.substr(i, e - i);
    // Matches the name in any case and needs a non-empty value, as "apikey=" alone is 7
    // characters. For "?t=x&apikey=a%2Fb" the keys are "a%2Fb" and "a/b"; without a match both
    // stay empty.
    if (kv.size() > 7 && strncasecmp(kv.c_str(), "apikey=", 7) == 0) {
      keys[0] = kv.substr(7);
      keys[1] = pct_decode(keys[0]);
      return;
    }
    i = e + 1;
  }
}

// text with the request's key and every other known key masked.
std::string scrub(const std::string &text, const std::string &url) {
  // The key is registered in both spellings before masking, because an error text may quote the
  // URL as sent or a decoded part of it.
  std::string keys[2];
  apikeys_of(url, keys);
  for (const std::string &k : keys) mask_add_key(k);
  return mask_diag(text);
}

int fail(curl_io_ctx *x, const std::string &url, const std::string &msg,
         char **oe) {
  x->err = scrub(msg, url);
  if (oe) *oe = dup_c(x->err);
  if (x->opts.verbose) fprintf(stderr, "< failed: %s\n", x->err.c_str());
  return -1;
}

// One request, as either record describes it. headers may be NULL (no
// answer headers wanted).
struct exchange {
  const char *method = "GET";
  std::string url;
  const kestrune_header *headers = nullptr;
  int header_count = 0;
  const char *body = nullptr;  // NULL: none
  const char *ct = nullptr;
  int timeout_ms = 0;
};

int perform(curl_io_ctx *x, const exchange &q, char **ob, long *code, char **oe,
            char **oh) {
  x->err.clear();
  *ob = nullptr;
  if (oe) *oe = nullptr;
  if (oh) *oh = nullptr;
  *code = 0;
  const std::string &u = q.url;
  if (x->opts.verbose) {
    fprintf(stderr, "> %s %s\n", q.method, scrub(u, u).c_str());
    // Header names only: every value may be a secret.
    for (int i = 0; i < q.header_count; i++)
      fprintf(stderr, "> %s: ***\n", diag(q.headers[i].name).c_str());
  }
  if (!x->h) return fail(x, u, "libcurl is not initialised", oe);
  if (q.ct && strpbrk(q.ct, "\r\n"))
    return fail(x, u, "content type holds a line break", oe);
  const bool get = strcmp(q.method, "GET") == 0;
  if (!get && strcmp(q.method, "POST") != 0 && strcmp(q.method, "PUT") != 0 &&
      strcmp(q.method, "DELETE") != 0)
    return fail(x, u, std::string("unknown method ") + q.method, oe);

  CURL *h = x->h;
  curl_easy_reset(h);  // keeps the connection cache
  char errbuf[CURL_ERROR_SIZE] = "";
  grow_buf b;
  b.limit = x->opts.max_answer;
  header_buf hb;
  // Every list entry is kept until the request ends; a value the library
  // passed is checked again here, so no header can smuggle in another.
  struct slist_guard {
    struct curl_slist *l = nullptr;
    bool bad = false;
    void add(const std::string &s) {
      struct curl_slist *n = curl_slist_append(l, s.c_str());
      if (n)
        l = n;
      else
        bad = true;
    }
    ~slist_guard() { curl_slist_free_all(l); }
  } hdr;
  hdr.add("Accept: application/json, */*");
  if (q.body) {
    // Large bodies would otherwise wait for a 100-continue first.
    hdr.add("Expect:");
    hdr.add(std::string("Content-Type: ") + (q.ct ? q.ct : ""));
  }
  for (int i = 0; i < q.header_count; i++) {
    const char *name = q.headers[i].name ? q.headers[i].name : "";
    const char *value = q.headers[i].value ? q.headers[i].value : "";
    if (!*name || strpbrk(name, ":\r\n \t") || strpbrk(value, "\r\n"))
      return fail(x, u, std::string("header ") + name + " cannot be sent", oe);
    // "Name;" is libcurl's way to send a header with an empty value.
    hdr.add(*value ? std::string(name) + ": " + value
                   : std::string(name) + ";");
  }
  if (hdr.bad) return fail(x, u, "out of memory", oe);

  curl_easy_setopt(h, CURLOPT_URL, u.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
#if LIBCURL_VERSION_NUM >= 0x075500
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
#else
  curl_easy_setopt(h, CURLOPT_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS);
#endif
  curl_easy_setopt(h, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(q.timeout_ms));
  curl_easy_setopt(h, CURLOPT_USERAGENT, "kestrune-indexer/" VUND_VERSION);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, hdr.l);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &b);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &hb);
  if (!x->opts.cacert.empty())
    curl_easy_setopt(h, CURLOPT_CAINFO, x->opts.cacert.c_str());
  live_line live;
  live.url = &u;
  live.b = &b;
  live.t0 = clock_type::now();
  if (x->opts.status_line) {
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &live);
  }
  if (q.body) {
    if (strcmp(q.method, "POST") == 0)
      curl_easy_setopt(h, CURLOPT_POST, 1L);
    else
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, q.method);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, q.body);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(strlen(q.body)));
  } else if (get) {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, q.method);
  }

  auto t0 = std::chrono::steady_clock::now();
  CURLcode rc = curl_easy_perform(h);
  if (live.drawn_at >= 0) clear_line();
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  *code = status;
  if (rc != CURLE_OK) {
    free(b.p);
    std::string msg;
    if (b.over)
      msg = "answer larger than the limit of " + size_text(b.limit) +
            " (--max-answer)";
    else if (hb.over)
      msg = "answer headers larger than " + size_text(k_header_limit);
    else if (b.bad)
      msg = "out of memory reading the answer";
    else
      msg = curl_easy_strerror(rc);
    if (!b.bad && !b.over && !hb.over && errbuf[0])
      msg += std::string(" (") + errbuf + ")";
    if (rc == CURLE_OPERATION_TIMEDOUT)
      msg += " after " + std::to_string(q.timeout_ms) + " ms";
    return fail(x, u, msg, oe);
  }
  if (!b.p) b.p = dup_c("");  // an exchange without a body
  if (!b.p) return fail(x, u, "out of memory", oe);
  if (oh) {
    *oh = dup_c(hb.lines);
    if (!*oh) {
      free(b.p);
      return fail(x, u, "out of memory", oe);
    }
  }
  *ob = b.p;
  if (x->opts.verbose) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - t0)
                  .count();
    fprintf(stderr, "< HTTP %ld, %zu bytes, %lld ms\n", status, b.n,
            static_cast<long long>(ms));
  }
  return 0;
}

int io_get(void *ctx, const char *url, char **ob, long *code, char **oe) {
  exchange q;
  q.url = url ? url : "";
  q.timeout_ms = vund_timeout_ms();
  return perform(static_cast<curl_io_ctx *>(ctx), q, ob, code, oe, nullptr);
}

int io_post(void *ctx, const char *url, const char *body, const char *ct,
            char **ob, long *code, char **oe) {
  exchange q;
  q.method = "POST";
  q.url = url ? url : "";
  q.body = body ? body : "";
  q.ct = ct;
  q.timeout_ms = vund_timeout_ms();
  return perform(static_cast<curl_io_ctx *>(ctx), q, ob, code, oe, nullptr);
}

int io_request(void *ctx, const kestrune_request *req, char **ob, long *code,
               char **oh) {
  exchange q;
  q.method = req->method ? req->method : "GET";
  q.url = req->url ? req->url : "";
  q.headers = req->headers;
  q.header_count = req->headers ? req->header_count : 0;
  q.body = req->body;
  q.ct = req->content_type;
  q.timeout_ms = req->timeout_ms;
  return perform(static_cast<curl_io_ctx *>(ctx), q, ob, code, nullptr, oh);
}

void io_free(void *, void *p) { free(p); }

}  // namespace

std::string status_text(const std::string &url, size_t bytes, long long ms) {
  std::string who = "request";
  for (int s = 0; s < service_count(); s++) {
    const std::string base = vund_base_url(s);
    if (!base.empty() && url.compare(0, base.size(), base) == 0 &&
        (url.size() == base.size() || url[base.size()] == '/')) {
      who = service_name(s);
      break;
    }
  }
  // the step the library logged last; the path when it logged none
  const int n = vund_test_log_count();
  std::string what = n > 0 ? vund_test_log_text(n - 1) : "";
  if (what.empty()) {
    const size_t start = url.find("://");
    const size_t path =
        url.find('/', start == std::string::npos ? 0 : start + 3);
    what = path == std::string::npos ? url : url.substr(path);
    what = what.substr(0, what.find('?'));
  }
  char tail[64];
  snprintf(tail, sizeof tail, " - %s, %.1f s", human_size(bytes).c_str(),
           static_cast<double>(ms) / 1000.0);
  return diag(who + ": " + what) + tail;
}

std::string size_text(size_t bytes) {
  static const char *const unit[] = {"GiB", "MiB", "KiB"};
  // Takes the largest unit that divides the size without a remainder, so no rounding occurs:
  // 1572864 prints as "1536 KiB" and 1536 as "1536 bytes".
  for (int u = 0; u < 3; u++) {
    size_t m = size_t(1) << (30 - 10 * u);
    if (bytes >= m && bytes % m == 0)
      return std::to_string(bytes / m) + " " + unit[u];
  }
  return std::to_string(bytes) + " bytes";
}

bool curl_io_open(curl_io *io, const curl_io_opts &opts, std::string *err) {
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    *err = "libcurl could not be initialised";
    return false;
  }
  curl_io_ctx *x = new curl_io_ctx;
  x->opts = opts;
  x->h = curl_easy_init();
  if (!x->h) {
    delete x;
    curl_global_cleanup();
    *err = "libcurl could not create a handle";
    return false;
  }
  io->io = {x, io_get, io_post, io_free};
  io->io2 = {sizeof(kestrune_io2), x, io_request, io_free};
  return true;
}

void curl_io_close(curl_io *io) {
  curl_io_ctx *x = static_cast<curl_io_ctx *>(io->io.ctx);
  if (!x) return;
  curl_easy_cleanup(x->h);
  delete x;
  *io = curl_io{};
  curl_global_cleanup();
}

std::string curl_io_last_error(const curl_io *io) {
  const curl_io_ctx *x = static_cast<const curl_io_ctx *>(io->io.ctx);
  return x ? x->err : std::string();
}
