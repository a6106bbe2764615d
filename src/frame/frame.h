// frame.h - the library's frame, with no knowledge of what a service does:
// result codes and diagnostics, text and UTF-8 helpers with the one byte
// grower and the one JSON writer, service configuration, request dispatch with
// the guard around transport calls, time-out, deadline and clock, and the
// scripted transport. Every layer above builds on this one.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string_view>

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

// An extra request header of a service; both texts owned.
struct vund_hdr {
  char *name;
  char *value;  // a secret, masked in every text
};

// One service's configuration. set is 1 when host, key and base all exist.
struct vund_svc {
  char *host;
  char *key;
  char *base;  // "scheme://host[:port][/prefix]", no trailing slash
  int port;
  int https;
  int set;
  unsigned gen;   // changes whenever base or key does
  char *version;  // X-Application-Version last seen; null when none
  // Set apart from the configuration; VUND_MAX_HEADERS slots that come with
  // the first header, so that a service without any costs none.
  vund_hdr *hdr;
  int nhdr;
};

struct vund_log {
  char *key;
  char *text;
};

// What every call reads and leaves behind, whatever the service: transport,
// configuration, diagnostics, arming, the time-out and the time budget. The
// context of the layers above extends it. Nothing of it is process-wide, so
// that contexts on different threads share nothing; the slots of the test
// log and the warnings come with the first entry, so that a context never
// used costs little.
struct vund_frame {
  const kestrune_io *io;  // host's transport, not owned
  kestrune_io2 io2;       // host's header transport, copied; request null: none
  int use_fake;           // 1: the scripted kestrune_io, 2: its kestrune_io2
  vund_svc svc[VUND_SVC_COUNT];
  vund_log *log;  // VUND_MAX_LOG slots, or null before the first entry
  int nlog;
  char **warn;  // VUND_MAX_WARN slots, or null before the first warning
  int nwarn;
  int armed;
  int last_rc;
  long last_http;
  int retry_set;  // the last answer named a readable Retry-After
  int retry_s;    // its wait in seconds
  char err[VUND_ERR_CAP];
  int timeout_ms;   // the time-out setting, 0 for the default
  int deadline_ms;  // time budget of each operation export, 0 for none
  int dl_ms;        // budget of the running operation, 0 for none
  int64_t dl_end;   // monotonic ms at which that budget is spent
  int timeout_cap;  // during a request under that budget: what remains
  int io_depth;     // transport calls in progress
  int refused;      // vund_refuse's marks while a call of its own runs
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

// s[pos, pos + n) clamped to s: string_view::substr would throw, which
// brings the C++ runtime into the shared object.
inline std::string_view vund_sub(std::string_view s, size_t pos,
                                 size_t n = std::string_view::npos) {
  if (pos > s.size()) pos = s.size();
  size_t left = s.size() - pos;
  return std::string_view(s.data() + pos, n < left ? n : left);
}

// ---- What services can do -------------------------------------------------

// The text that names the VUND_CAP_* group cap in messages ("download
// queue"); "such call" for anything but one bit of the list.
constexpr const char *vund_cap_what(unsigned cap) {
#define VUND_CAP_WHAT_(name, bit, what) \
  if (cap == (bit)) return what;
  VUND_CAP_LIST(VUND_CAP_WHAT_)
#undef VUND_CAP_WHAT_
  return "such call";
}

// ---- Writing JSON ----------------------------------------------------------

// The inside of a JSON string for the len bytes of s, at o, which has room
// for vund_json_bound(s, len); returns its end, or null when the bytes are
// not well-formed UTF-8.
char *vund_json_escape(char *o, const char *s, size_t len);
// What vund_json_escape may write for them at most; SIZE_MAX when a long
// text (which is measured) is not well-formed UTF-8.
size_t vund_json_bound(const char *s, size_t len);

// Decimal digits of v at o (room for 20); returns their end.
inline char *vund_put_u64(char *o, uint64_t v) {
  return o + vund_u64_digits(v, o);
}
// The same for a signed number (room for 20).
inline char *vund_put_i64(char *o, int64_t v) {
  if (v >= 0) return vund_put_u64(o, static_cast<uint64_t>(v));
  *o++ = '-';
  return vund_put_u64(o, 0 - static_cast<uint64_t>(v));
}
// The bytes of a literal at o; returns their end.
template <size_t N>
inline char *vund_put_lit(char *o, const char (&s)[N]) {
  memcpy(o, s, N - 1);
  return o + N - 1;
}

// The one JSON writer, of the result JSON and of every request body: one
// growing buffer, written in one pass. bad turns on for good on exhausted
// memory or a text that is not well-formed UTF-8: the caller then has
// nothing, never a document with parts missing. Keys are plain ASCII.
struct vund_json : vund_buf {
  vund_json() : vund_buf{} {}
  ~vund_json() { vund_buf_free(this); }
  vund_json(const vund_json &) = delete;
  vund_json &operator=(const vund_json &) = delete;

  bool ok() const { return !bad; }
  // Room for k more bytes: the one grower behind an inline check.
  bool room(size_t k) { return cap - n > k || vund_buf_grow(this, k); }

  // The separator before a member or element, unless it opens its container.
  void sep() {
    if (room(1) && n && p[n - 1] != '{' && p[n - 1] != '[') p[n++] = ',';
  }

  template <size_t N>
  void raw(const char (&s)[N]) {
    if (!room(N)) return;
    memcpy(p + n, s, N - 1);
    n += N - 1;
  }

  // "k": after a separator.
  template <size_t N>
  void put_key(const char (&k)[N]) {
    if (!room(N + 3)) return;
    sep();
    p[n++] = '"';
    memcpy(p + n, k, N - 1);
    n += N - 1;
    p[n++] = '"';
    p[n++] = ':';
  }
  // The same for a key known only when the program runs.
  void put_name(const char *k);

  // The len bytes of s as a JSON string; null is "".
  void put_str(const char *s, size_t len);

  void put_uint(uint64_t v) {
    if (room(20)) n += vund_u64_digits(v, p + n);
  }

  void put_int(int64_t v) {
    if (v < 0) {
      if (!room(1)) return;
      p[n++] = '-';
      put_uint(0 - static_cast<uint64_t>(v));
    } else {
      put_uint(static_cast<uint64_t>(v));
    }
  }

  template <size_t N>
  void member(const char (&k)[N], const char *s) {
    put_key(k);
    put_str(s, s ? strlen(s) : 0);
  }
  template <size_t N>
  void member(const char (&k)[N], int64_t v) {
    put_key(k);
    put_int(v);
  }

  // The text written, NUL-terminated and handed to the caller (the writer is
  // empty afterwards); null when bad or memory ran out.
  char *take();
};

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
// Leaves service svc unconfigured, its texts released.
void vund_svc_unset(vund_frame *c, int svc);
// From a URL with an optional path prefix (url.cpp).
int vund_svc_configure_url(vund_frame *c, int svc, const char *url,
                           const char *key);
// Stores a checked configuration: host without brackets, the port in effect,
// base as every request starts from it (null: memory ran out for it). OOM
// leaves the service unconfigured.
int vund_svc_store(vund_frame *c, int svc, const char *host, int port,
                   int https, const char *base, const char *key);
// Adds, replaces or (value null) removes an extra header of svc.
int vund_svc_set_header(vund_frame *c, int svc, const char *name,
                        const char *value);
void vund_svc_free(vund_svc *s);
const char *vund_svc_name(int svc);
int vund_svc_default_port(int svc);
const kestrune_io *vund_frame_io(const vund_frame *c);
// The header transport in effect (the host's or the scripted one), or null.
const kestrune_io2 *vund_frame_io2(const vund_frame *c);
// Reads a host's record up to its size into out; members beyond it null.
void vund_io2_copy(kestrune_io2 *out, const kestrune_io2 *in);
// Zero bytes after the NUL of every answer vund_http hands out, so that the
// JSON reader may parse the library's copy in place.
inline constexpr size_t k_vund_answer_pad = 4;
// A copy of the n bytes at s padded that way; null only for memory.
char *vund_answer_copy(const char *s, size_t n);
enum vund_method : int { VUND_GET, VUND_POST, VUND_PUT, VUND_DELETE };
const char *vund_method_name(vund_method m);
// One request to service svc; *out gets the answer (also on an HTTP error)
// or null: the library's one copy of the transport's bytes, NUL-terminated
// and padded by k_vund_answer_pad.
int vund_http(vund_frame *c, int svc, vund_method method, const char *path,
              const char *qrest, const char *body, const char *what,
              char **out);
// The form with a POST flag, as the operations call it.
inline int vund_http(vund_frame *c, int svc, int post, const char *path,
                     const char *qrest, const char *body, const char *what,
                     char **out) {
  return vund_http(c, svc, post ? VUND_POST : VUND_GET, path, qrest, body, what,
                   out);
}

// ---- Answer headers and secrets (headers.cpp) ------------------------------

// What the header lines of one answer say that the library reads.
struct vund_answer_meta {
  const char *version;  // X-Application-Version's value, or null
  size_t version_n;
  int retry_set;  // a readable Retry-After
  int retry_s;
  int deprecated;  // Deprecation: true (or a date)
};
// Reads the header lines h (null allowed); wall_s is the clock (seconds
// since 1970) when the answer came. Pointers go into h.
void vund_answer_headers(const char *h, int64_t wall_s, vund_answer_meta *m);
// An HTTP date (IMF-fixdate, RFC 850 or asctime form) as seconds since 1970;
// false when s[0..n) is none.
bool vund_http_date(const char *s, size_t n, int64_t *out);
// True when name is an HTTP token (RFC 9110 tchar+).
bool vund_http_token(const char *name);
// Replaces in buf (room for cap bytes) every key and header value of every
// configured service where it stands as a token with "***".
void vund_mask_secrets(const vund_frame *c, char *buf, size_t cap);
// The wall clock in seconds since 1970; replaceable for tests.
extern int64_t (*g_vund_wall_clock)(void);
int64_t vund_wall_s(void);

// ---- Calls back from a transport -------------------------------------------

// Refuses a context-changing export called back while a call of c's own runs
// (from inside its transport): the refusal's message (and, when op is
// non-zero, its result code) is what c shows until the transport call
// returns, or the running call ends; c itself is not changed, so the running
// operation ends as if the refused call had never been made. Returns
// ERR_INVALID_ARG.
int vund_refuse(vund_frame *c, int op);
// The marks of refusals gone: the call they interrupted ends.
inline void vund_refusals_end(vund_frame *c) { c->refused = 0; }
// The result code and error message c shows: its own, or a refusal's.
int vund_shown_rc(const vund_frame *c);
const char *vund_shown_error(const vund_frame *c);

// ---- Time-out, deadline, clock ---------------------------------------------

inline constexpr int k_vund_default_timeout_ms = 100000;
// The time-out setting; 0 or less restores the default.
void vund_timeout_set(vund_frame *c, int ms);
int vund_timeout_stored(const vund_frame *c);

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
const kestrune_io2 *vund_io2_fake(void);
int vund_io_fake_set_headers(const char *url, const char *lines);
const char *vund_io_fake_last_method(void);
const char *vund_io_fake_last_headers(void);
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
