/*
 * kestrune-io.h - the transport record shared between a host and the library.
 *
 * The library never opens a connection. A host fills a kestrune_io record with
 * its own HTTP functions and installs it with vund_set_io(). Every request of
 * the library is one synchronous call of http_get or http_post on the thread
 * that called into the library.
 *
 * Calling convention (both functions):
 *   - url  : the full URL, NUL-terminated, valid only during the call.
 *   - body : (POST only) the request body, never NULL ("" when empty).
 *   - ct   : (POST only) the content type, always "application/json".
 *   - *ob, *oe are NULL and *code is 0 before the call.
 *   - Return 0 when an HTTP exchange took place, whatever its status; non-zero
 *     when none did (the library reports ERR_TRANSPORT).
 *   - On return *ob is the answer body (NUL-terminated, allocated by the
 *     transport) or NULL, *code the HTTP status, *oe an error text allocated
 *     by the transport or NULL. The library copies *ob, reads *code and never
 *     reads *oe.
 *   - Every non-NULL *ob and *oe is handed back exactly once through
 *     free_buf(ctx, p), or released with free() when free_buf is NULL (a
 *     transport without free_buf must therefore allocate with malloc).
 *
 * http_get is required for every request, http_post only for POST requests;
 * a missing one makes the request fail with ERR_NO_IO. ctx may be anything.
 *
 * What a transport may call while it runs (on the same thread) on the session
 * whose call it serves: the reading functions (vund_last_*, warnings, the
 * test log, the row, indexer, lookup, root folder and profile accessors,
 * vund_base_url, vund_result_json, vund_result_field, vund_imdb_numeric,
 * vund_timeout_ms, ...). Every function that changes that session's state
 * (operations, configure, offline parses, vund_reset, vund_set_io,
 * vund_use_fake, vund_use_curl, vund_set_timeout_ms,
 * vund_arm_library_writes) refuses at once: it returns VUND_ERR_INVALID_ARG
 * with the message "refused: called from inside a transport call", readable
 * through that session's vund_last_error() until the transport function
 * returns, or does nothing when it returns nothing. The request in flight
 * then ends exactly as it would have without the refused calls. Any other
 * session (one of vund_session_open(), the default one, a provider
 * handler's validate), and the scripted transport's vund_fake_* functions,
 * take calls from a transport as from anywhere. A record installed on
 * several sessions may be called on several threads at once.
 */
#ifndef KESTRUNE_IO_H
#define KESTRUNE_IO_H

#include <stdlib.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct kestrune_io {
  void *ctx;
  int (*http_get)(void *ctx, const char *url, char **ob, long *code, char **oe);
  int (*http_post)(void *ctx, const char *url, const char *body, const char *ct,
                   char **ob, long *code, char **oe);
  void (*free_buf)(void *ctx, void *p);
} kestrune_io;

/*
 * Since 1.3: a transport that carries methods and headers, installed with
 * vund_set_io2(). Beside kestrune_io, which keeps working unchanged; the
 * rules above (one synchronous call on the caller's thread, what a transport
 * may call while it runs) hold for it too.
 *
 * One request is one call of request():
 *   - req and everything it points to are valid only during the call.
 *   - req->headers are the request's headers besides Content-Type (the
 *     library's own X-Api-Key first, then those of vund_set_header()); their
 *     values are secrets: never log them.
 *   - req->body is NULL for a request without body; content_type then is
 *     NULL too, else "application/json".
 *   - req->timeout_ms is what vund_timeout_ms() would answer during the call.
 *   - *body, *headers are NULL and *status 0 before the call. Return 0 when
 *     an HTTP exchange took place, whatever its status, non-zero when none
 *     did (the library reports ERR_TRANSPORT). *body is the answer body
 *     (NUL-terminated) or NULL, *status the HTTP status, *headers the
 *     answer's header lines or NULL. Each non-NULL *body and *headers is
 *     handed back exactly once through free_buf(ctx, p), or released with
 *     free() when free_buf is NULL.
 *   - size lets a record of an older header work with a newer library: a
 *     library reads a record only up to its size, a member beyond it counts
 *     as NULL.
 */
typedef struct kestrune_header {
  const char *name;
  const char *value;
} kestrune_header;

typedef struct kestrune_request {
  const char *method;             /* "GET", "POST", "PUT" or "DELETE" */
  const char *url;
  const kestrune_header *headers; /* header_count entries */
  int header_count;
  const char *body;         /* NULL: no body */
  const char *content_type; /* NULL when body is NULL */
  int timeout_ms; /* the smaller of the time-out and what remains of the
                     deadline */
} kestrune_request;

typedef struct kestrune_io2 {
  size_t size; /* sizeof(kestrune_io2) as the host compiled it */
  void *ctx;
  /* 0 when an HTTP exchange took place. *body and *headers (the answer's
     header lines, "Name: value" each, separated by "\n", "\r\n" accepted;
     NULL allowed) are allocated by the transport and released with
     free_buf. */
  int (*request)(void *ctx, const kestrune_request *req, char **body,
                 long *status, char **headers);
  void (*free_buf)(void *ctx, void *p);
} kestrune_io2;

/*
 * Percent-encodes every byte of s outside the RFC 3986 unreserved set
 * (A-Z a-z 0-9 - . _ ~) as %XX with upper-case hex digits; a space becomes
 * %20. NULL is treated as "". Returns a new malloc'ed string the caller frees,
 * or NULL when memory is exhausted.
 */
static inline char *kestrune_percent_encode(const char *s) {
  static const char hex[] = "0123456789ABCDEF";
  const unsigned char *p;
  size_t len = 0;
  char *out, *w;
  if (!s) s = "";
  for (p = (const unsigned char *)s; *p; p++) {
    int unreserved = (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') ||
                     (*p >= '0' && *p <= '9') || *p == '-' || *p == '.' ||
                     *p == '_' || *p == '~';
    len += unreserved ? 1 : 3;
  }
  out = (char *)malloc(len + 1);
  if (!out) return NULL;
  w = out;
  for (p = (const unsigned char *)s; *p; p++) {
    int unreserved = (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') ||
                     (*p >= '0' && *p <= '9') || *p == '-' || *p == '.' ||
                     *p == '_' || *p == '~';
    if (unreserved) {
      *w++ = (char)*p;
    } else {
      *w++ = '%';
      *w++ = hex[*p >> 4];
      *w++ = hex[*p & 0x0F];
    }
  }
  *w = '\0';
  return out;
}

#ifdef __cplusplus
}
#endif

#endif /* KESTRUNE_IO_H */
