// frame.h - the library's frame, with no knowledge of what a service does:
// result codes and diagnostics, text and UTF-8 helpers with the one byte
// grower, service configuration, request dispatch with the guard around
// transport calls, time-out, deadline and clock, and the scripted
// transport. Every layer above builds on this one.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "frame/descriptor.h"
#include "kestrune-io.h"
#include "kestrune-quorvane-indexer-client.h"

#define VUND_API extern "C" __attribute__((visibility("default")))

// Result codes, by the names used throughout the sources. The fixed type
// lets any int convert, and a switch over it without a default must name
// every code of the table (-Wswitch).
enum vund_code : int {
#define VUND_CODE_(name, value, meaning) name = (value),
  VUND_RESULT_MAP(VUND_CODE_)
#undef VUND_CODE_
};

enum {
  VUND_MAX_WARN = VUND_MAX_WARNINGS,
  VUND_MAX_LOG = VUND_MAX_LOG_ENTRIES,
  VUND_ERR_CAP = VUND_MAX_ERROR_LEN + 1,  // buffers of the texts, NUL included
  VUND_WARN_CAP = VUND_MAX_WARNING_LEN + 1,
  VUND_LOG_TEXT_CAP = VUND_MAX_LOG_TEXT_LEN + 1,
};

// ---- Records ---------------------------------------------------------------

// One service's configuration. set is 1 when host, key and base all exist.
struct vund_svc {
  char *host;
  char *key;
  char *base;  // "scheme://host:port", no trailing slash
  int port;
  int https;
  int set;
  unsigned gen;  // changes whenever base or key does
};

struct vund_log {
  char *key;
  char *text;
};

// What every call reads and leaves behind, whatever the service: transport,
// configuration, diagnostics, arming and the time budget. The context of the
// layers above extends it.
struct vund_frame {
  const kestrune_io *io;  // host's transport, not owned
  int use_fake;
  vund_svc svc[VUND_SVC_COUNT];
  vund_log log[VUND_MAX_LOG];
  int nlog;
  char *warn[VUND_MAX_WARN];
  int nwarn;
  int armed;
  int last_rc;
  long last_http;
  char err[VUND_ERR_CAP];
  int deadline_ms;  // time budget of each operation export, 0 for none
  int dl_ms;        // budget of the running operation, 0 for none
  int64_t dl_end;   // monotonic ms at which that budget is spent
  int timeout_cap;  // during a request under that budget: what remains
};

// Growable NUL-terminated buffer; bad is sticky after a failed allocation.
struct vund_buf {
  char *p;
  size_t n;
  size_t cap;
  int bad;
};

// ---- Diagnostics -----------------------------------------------------------

const char *vund_rc_name(int rc);
void vund_begin(vund_frame *c);
int vund_fail(vund_frame *c, int rc, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
int vund_oom(vund_frame *c);  // ERR_OOM "out of memory"
void vund_warnf(vund_frame *c, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));
void vund_logf(vund_frame *c, const char *key, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
void vund_log_clear(vund_frame *c);
// Releases what the frame owns and zero-fills it.
void vund_frame_free(vund_frame *c);

// The one refusal of a write to the library without arming, for the export
// frame and for the inner checks that stay where a service is written to.
extern const char vund_not_armed_msg[];
int vund_need_arm(vund_frame *c);  // OK when armed, else ERR_NOT_ARMED

// ---- Text helpers ----------------------------------------------------------

extern const char vund_empty[];
char *vund_strndup(const char *s, size_t n);
char *vund_strdup(const char *s);
int vund_ieq(const char *a, const char *b);
// Room for n more bytes and the NUL: the one byte grower, doubling from 128.
// false (and bad set) when memory is exhausted.
bool vund_buf_grow(vund_buf *b, size_t n);
inline bool vund_buf_room(vund_buf *b, size_t n) {
  return (!b->bad && b->cap - b->n > n) || vund_buf_grow(b, n);
}
// Takes k bytes at once when they can be had. Only a hint: a refusal leaves
// the buffer as it was, and growth starts from a small block.
void vund_buf_reserve(vund_buf *b, size_t k);
void vund_buf_put(vund_buf *b, const char *s, size_t n);
void vund_buf_puts(vund_buf *b, const char *s);
void vund_buf_printf(vund_buf *b, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));
// The contents, handed to the caller (null when memory ran out); b is empty.
char *vund_buf_take(vund_buf *b);
void vund_buf_free(vund_buf *b);
char *vund_enc(const char *s);

// Two decimal digits for each number below 100.
struct vund_digit_pairs {
  char d[200];
};
constexpr vund_digit_pairs vund_make_digit_pairs() {
  vund_digit_pairs t{};
  for (int i = 0; i < 100; i++) {
    t.d[2 * i] = static_cast<char>('0' + i / 10);
    t.d[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return t;
}
inline constexpr vund_digit_pairs k_vund_digit_pairs = vund_make_digit_pairs();

// Decimal digits of v at out (room for 20), no NUL; returns their number.
// Counted by comparison, written two at a time from the end.
inline size_t vund_u64_digits(uint64_t v, char *out) {
  size_t digits = 1;
  for (uint64_t t = 10; digits < 20 && v >= t; t *= 10) digits++;
  char *o = out + digits;
  while (v >= 100) {
    const size_t r = static_cast<size_t>(v % 100);
    v /= 100;
    o -= 2;
    __builtin_memcpy(o, k_vund_digit_pairs.d + 2 * r, 2);
  }
  if (v >= 10)
    __builtin_memcpy(o - 2, k_vund_digit_pairs.d + 2 * v, 2);
  else
    o[-1] = static_cast<char>('0' + v);
  return digits;
}

// ---- UTF-8 -----------------------------------------------------------------

// Bytes (1 to 4) of the well-formed character that starts s[0..n), n >= 1;
// 0 when an ill-formed sequence starts there, *sub then being the length of
// its maximal subpart (1 to 3), which one U+FFFD replaces.
size_t vund_utf8_char(const char *s, size_t n, size_t *sub);
// The largest length <= n that does not end in part of a character.
size_t vund_utf8_cut(const char *s, size_t n);
// The one repair: s[0..n) with every ill-formed sequence replaced by
// U+FFFD, written to out (room for cap bytes) up to the last whole piece
// that fits. Returns the bytes written.
size_t vund_utf8_repair(const char *s, size_t n, char *out, size_t cap);
// Appends s[0..n) repaired the same way.
void vund_buf_put_utf8(vund_buf *b, const char *s, size_t n);
// 1 when the n bytes at s are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF), else 0.
int vund_utf8_valid(const char *s, size_t n);

// ---- Configuration and dispatch --------------------------------------------

int vund_svc_configure(vund_frame *c, int svc, const char *host, int port,
                       int https, const char *key);
const char *vund_svc_name(int svc);
int vund_svc_default_port(int svc);
const kestrune_io *vund_frame_io(const vund_frame *c);
// Zero bytes after the NUL of every answer vund_http hands out, so that the
// JSON reader may parse the library's copy in place.
inline constexpr size_t k_vund_answer_pad = 4;
// A copy of the n bytes at s padded that way; null only for memory.
char *vund_answer_copy(const char *s, size_t n);
// One request to service svc; *out gets the answer (also on an HTTP error)
// or null: the library's one copy of the transport's bytes, NUL-terminated
// and padded by k_vund_answer_pad.
int vund_http(vund_frame *c, int svc, int post, const char *path,
              const char *qrest, const char *body, const char *what,
              char **out);

// ---- Calls back from a transport -------------------------------------------

// Non-zero while a transport function the library called is running (the
// one caller's thread). The exports that change the context refuse meanwhile.
int vund_in_transport(void);
// Refuses a context-changing export called from inside a transport: leaves
// the message in g (and the result code when op is non-zero) for the host to
// read, and has both restored when the transport call returns. Returns
// ERR_INVALID_ARG.
int vund_refuse(vund_frame *g, int op);

// ---- Time-out, deadline, clock ---------------------------------------------

// The time-out setting; 0 or less restores the default.
void vund_timeout_set(int ms);
int vund_timeout_stored(void);

// Replaces the monotonic clock (milliseconds) when set; for tests.
extern int64_t (*g_vund_clock)(void);
int64_t vund_now_ms(void);
// Starts the running operation's budget from deadline_ms.
void vund_deadline_start(vund_frame *c);

// Around one transport call: spent is set when nothing of the budget
// remains, else the time-out the transport is given (vund_timeout_ms) is at
// most what remains until the guard goes out of scope.
struct vund_deadline_guard {
  vund_frame *c;
  int spent = 0;
  explicit vund_deadline_guard(vund_frame *ctx);
  ~vund_deadline_guard() { c->timeout_cap = 0; }
  vund_deadline_guard(const vund_deadline_guard &) = delete;
  vund_deadline_guard &operator=(const vund_deadline_guard &) = delete;
};
// The stored time-out, or what remains of the budget when that is less.
int vund_timeout_effective(const vund_frame *c);
int vund_deadline_fail(vund_frame *c, const char *name, const char *what);

// ---- Scripted transport ----------------------------------------------------

const kestrune_io *vund_io_fake(void);
int vund_io_fake_set(const char *url, long code, const char *body);
int vund_io_fake_fail(const char *url, const char *err);
unsigned long vund_io_fake_calls(const char *url);
int vund_io_fake_post_count(void);
const char *vund_io_fake_last_post_url(void);
const char *vund_io_fake_last_post_body(void);
void vund_io_fake_reset(void);

// ---- RAII guards for early returns -----------------------------------------

// Owns a pointer: Free(p) on scope exit, unless release() took it back.
template <typename T, void (*Free)(T *)>
struct vund_owner {
  T *p;
  explicit vund_owner(T *q = nullptr) : p(q) {}
  ~vund_owner() {
    if (p) Free(p);
  }
  T *release() {
    T *t = p;
    p = nullptr;
    return t;
  }
  void reset(T *q = nullptr) {
    if (p) Free(p);
    p = q;
  }
  vund_owner(const vund_owner &) = delete;
  vund_owner &operator=(const vund_owner &) = delete;
};

template <typename T>
inline void vund_free_block(T *p) {
  free(p);
}

// A malloc'ed block (char * by default).
template <typename T = char>
using vund_heap = vund_owner<T, vund_free_block<T>>;
// The contents of a vund_buf (the record itself is the caller's).
using vund_buf_guard = vund_owner<vund_buf, vund_buf_free>;
