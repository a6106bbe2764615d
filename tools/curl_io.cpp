// curl_io.cpp - a kestrune_io transport on libcurl for the command-line
// host. Buffers handed to the library are malloc'ed and come back through
// free_buf. No redirect is followed: the API key travels in the query string
// and must not be replayed to another host.
#include "curl_io.h"

#include <curl/curl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>

#include "kestrune-quorvane-indexer-client.h"

namespace {

struct curl_io_ctx {
  CURL *h = nullptr;
  curl_io_opts opts;
  std::string err;  // masked
};

struct grow_buf {
  char *p = nullptr;
  size_t n = 0;
  size_t cap = 0;
  bool bad = false;
};

size_t on_data(char *data, size_t sz, size_t nm, void *ud) {
  grow_buf *b = static_cast<grow_buf *>(ud);
  size_t len = sz * nm;
  if (b->n + len + 1 > b->cap) {
    size_t cap = b->cap ? b->cap : 4096;
    while (cap < b->n + len + 1) cap *= 2;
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

char *dup_c(const std::string &s) {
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
    if (kv.size() > 7 && strncasecmp(kv.c_str(), "apikey=", 7) == 0) {
      keys[0] = kv.substr(7);
      keys[1] = pct_decode(keys[0]);
      return;
    }
    i = e + 1;
  }
}

// text with every occurrence of the request's key removed.
std::string scrub(std::string text, const std::string &url) {
  std::string keys[2];
  apikeys_of(url, keys);
  for (const std::string &k : keys) {
    if (k.empty()) continue;
    for (size_t p; (p = text.find(k)) != std::string::npos;)
      text.replace(p, k.size(), "***");
  }
  return mask_apikey(text);
}

int fail(curl_io_ctx *x, const std::string &url, const std::string &msg,
         char **oe) {
  x->err = scrub(msg, url);
  *oe = dup_c(x->err);
  if (x->opts.verbose) fprintf(stderr, "< failed: %s\n", x->err.c_str());
  return -1;
}

int perform(curl_io_ctx *x, const char *url, const char *body, const char *ct,
            char **ob, long *code, char **oe) {
  x->err.clear();
  *ob = nullptr;
  *oe = nullptr;
  *code = 0;
  const std::string u = url ? url : "";
  if (x->opts.verbose)
    fprintf(stderr, "> %s %s\n", body ? "POST" : "GET", mask_apikey(u).c_str());
  if (!x->h) return fail(x, u, "libcurl is not initialised", oe);
  if (ct && strpbrk(ct, "\r\n"))
    return fail(x, u, "content type holds a line break", oe);

  CURL *h = x->h;
  curl_easy_reset(h);  // keeps the connection cache
  char errbuf[CURL_ERROR_SIZE] = "";
  grow_buf b;
  struct curl_slist *hdr = nullptr;
  std::string cth = std::string("Content-Type: ") + (ct ? ct : "");
  hdr = curl_slist_append(hdr, "Accept: application/json, */*");
  if (body) {
    // Large bodies would otherwise wait for a 100-continue first.
    hdr = curl_slist_append(hdr, "Expect:");
    hdr = curl_slist_append(hdr, cth.c_str());
  }
  if (!hdr) return fail(x, u, "out of memory", oe);

  curl_easy_setopt(h, CURLOPT_URL, u.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
#if LIBCURL_VERSION_NUM >= 0x075500
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
#else
  curl_easy_setopt(h, CURLOPT_PROTOCOLS, CURLPROTO_HTTP | CURLPROTO_HTTPS);
#endif
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(vund_timeout_ms()));
  curl_easy_setopt(h, CURLOPT_USERAGENT, "kestrune-indexer/1.1.0");
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, hdr);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &b);
  if (!x->opts.cacert.empty())
    curl_easy_setopt(h, CURLOPT_CAINFO, x->opts.cacert.c_str());
  if (body) {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(strlen(body)));
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }

  auto t0 = std::chrono::steady_clock::now();
  CURLcode rc = curl_easy_perform(h);
  curl_slist_free_all(hdr);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  *code = status;
  if (rc != CURLE_OK) {
    free(b.p);
    std::string msg = b.bad ? std::string("out of memory reading the answer")
                            : std::string(curl_easy_strerror(rc));
    if (!b.bad && errbuf[0]) msg += std::string(" (") + errbuf + ")";
    if (rc == CURLE_OPERATION_TIMEDOUT)
      msg += " after " + std::to_string(vund_timeout_ms()) + " ms";
    return fail(x, u, msg, oe);
  }
  if (!b.p) b.p = dup_c("");  // an exchange without a body
  if (!b.p) return fail(x, u, "out of memory", oe);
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
  return perform(static_cast<curl_io_ctx *>(ctx), url, nullptr, nullptr, ob,
                 code, oe);
}

int io_post(void *ctx, const char *url, const char *body, const char *ct,
            char **ob, long *code, char **oe) {
  return perform(static_cast<curl_io_ctx *>(ctx), url, body ? body : "", ct, ob,
                 code, oe);
}

void io_free(void *, void *p) { free(p); }

}  // namespace

std::string mask_apikey(const std::string &url) {
  std::string out = url;
  size_t i = 0;
  while ((i = out.find('=', i)) != std::string::npos) {
    // A parameter name "apikey" right before '=', after '?' or '&'.
    if (i >= 6 && strncasecmp(out.c_str() + i - 6, "apikey", 6) == 0 &&
        (i == 6 || out[i - 7] == '?' || out[i - 7] == '&')) {
      size_t e = out.find_first_of("& \t\r\n", i + 1);
      if (e == std::string::npos) e = out.size();
      out.replace(i + 1, e - i - 1, "***");
      i += 4;
    } else {
      i++;
    }
  }
  return out;
}

bool curl_io_open(kestrune_io *io, const curl_io_opts &opts, std::string *err) {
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
  io->ctx = x;
  io->http_get = io_get;
  io->http_post = io_post;
  io->free_buf = io_free;
  return true;
}

void curl_io_close(kestrune_io *io) {
  curl_io_ctx *x = static_cast<curl_io_ctx *>(io->ctx);
  if (!x) return;
  curl_easy_cleanup(x->h);
  delete x;
  io->ctx = nullptr;
  curl_global_cleanup();
}

std::string curl_io_last_error(const kestrune_io *io) {
  const curl_io_ctx *x = static_cast<const curl_io_ctx *>(io->ctx);
  return x ? x->err : std::string();
}
