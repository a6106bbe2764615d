// vund_internal.h - the context record, its element records and every
// function shared between the library's source files.
//
// Data flows export (vund_exports) -> operation (vund_ops) -> dispatch
// (vund_core: vund_http) -> transport (vund_io or the host's) -> parser
// (vund_parse) -> context -> accessor (vund_exports).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <pthread.h>
#include <yyjson.h>

#include "kestrune-io.h"
#include "kestrune-quorvane-indexer-client.h"
#include "vund_services.h"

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

// One release. Texts are never owned by the row: each is the member's own
// bytes inside the set's doc, a text the set made in its arena, or a
// constant; all stay valid as long as the set.
struct vund_row {
  const char *title;
  const char *tracker;
  const char *tracker_id;
  const char *guid;
  const char *link;
  const char *details;
  const char *magnet;
  const char *info_hash;
  const char *category_desc;
  const char
      *imdb;  // normalised: digits only, no leading zeros; "" when absent
  const char *tmdb;
  const char *tvdb;
  int has_size;
  uint64_t size;
  int seeders;  // -1 unknown
  int peers;    // -1 unknown
  int files;    // -1 unknown
  int *cats;    // in the set's arena
  int ncats;    // at most 4096
  int64_t pub;  // ms since the epoch, -1 unknown
  int dvf;      // thousandths, -1 unknown
  int season;   // -1 unknown
  int episode;  // -1 unknown
  int full_season;
  yyjson_val *raw;  // the row's object inside the set's doc; not owned
};

// One indexer's state; status 1 marks a failed indexer. Texts as in a row,
// except in a set marked idx_heap (the Torznab listing), whose entries own
// heap copies.
struct vund_indexer {
  const char *id;
  const char *name;
  const char *error;
  int status;
  int results;
};

struct vund_arena_block;

// Storage a set owns as a whole: the texts it makes and the category arrays,
// carved from blocks that are released together.
struct vund_arena {
  vund_arena_block *head;
};

// A result set. Zero-filled is a valid empty set. doc is kept because every
// row's raw and most of its texts point into it.
struct vund_rset {
  yyjson_doc *doc;
  vund_row *rows;
  int n;
  int cap;
  vund_indexer *idx;
  int nidx;
  int idxcap;
  int errored;
  int svc;  // 1 or 2 when a Sonarr or Radarr release search made it, else 0
  unsigned svc_gen;  // that service's gen when it answered
  vund_arena arena;
  int idx_heap;  // entries' texts are heap copies, freed with the set
  char *text;    // the answer itself when it was read in place, else null
};

// One lookup row; raw points into the context's lkdoc.
struct vund_lrow {
  char *title;
  char *clean;
  char *imdb;  // exactly as the service gives it
  int tvdb;
  int tmdb;
  int year;
  int libid;
  yyjson_val *raw;
};

struct vund_log {
  char *key;
  char *text;
};

// One entry of a download queue. Texts as in a row: the member's bytes in the
// queue's document, a text made in its arena, or a constant.
struct vund_qentry {
  const char *title;
  const char *status;
  const char *tracked_state;
  const char *tracked_status;
  const char *protocol;
  const char *client;
  const char *indexer;
  const char *download_id;
  const char *error;
  int id;          // -1 unknown, as every number below
  int item_id;     // seriesId or movieId
  int episode_id;  // Sonarr only
  long long size;  // bytes
  long long size_left;
  long long time_left_s;
  long long eta;  // Unix seconds
};

// The last queue call's page; zero-filled is "no queue read" (svc 0).
struct vund_queue {
  vund_rset store;  // the answer's document and the arena of made texts
  vund_qentry *e;
  int n;
  int total;  // totalRecords, -1 unknown
  int page;   // as the answer gives them, -1 unknown
  int page_size;
  int svc;  // the service that answered, 0 none
};

// The whole state of the library. g_vund is the process-wide instance; the
// provider handler builds private ones on its stack.
struct vund_ctx {
  const kestrune_io *io;  // host's transport, not owned
  int use_fake;
  vund_svc svc[3];
  vund_rset rs;
  int stage;
  yyjson_doc *lkdoc;
  vund_lrow *lk;
  int nlk;
  int lkmatch;
  char *root;
  int *qp_id;
  char **qp_name;
  int nqp;
  vund_log log[VUND_MAX_LOG];
  int nlog;
  char *warn[VUND_MAX_WARN];
  int nwarn;
  int armed;
  int last_rc;
  long last_http;
  char err[VUND_ERR_CAP];
  char *json_out;
  char *field_out;
  char imdbnum[64];
  int deadline_ms;  // time budget of each operation export, 0 for none
  int dl_ms;        // budget of the running operation, 0 for none
  int64_t dl_end;   // monotonic ms at which that budget is spent
  int timeout_cap;  // during a request under that budget: what remains
  vund_queue queue;
  char *queue_out;  // the last vund_queue_json
  char *cmd_msg;    // message of the last command call
};

// Growable NUL-terminated buffer; bad is sticky after a failed allocation.
struct vund_buf {
  char *p;
  size_t n;
  size_t cap;
  int bad;
};

typedef pthread_mutex_t vund_lock_t;

extern vund_ctx g_vund;
extern int g_inited;

// ---- vund_core: diagnostics ------------------------------------------------

void vund_begin(vund_ctx *c);
int vund_fail(vund_ctx *c, int rc, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
void vund_warnf(vund_ctx *c, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));
void vund_logf(vund_ctx *c, const char *key, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
void vund_log_clear(vund_ctx *c);
void vund_ctx_free(vund_ctx *c);
const char *vund_rc_name(int rc);

// ---- vund_core: text helpers -----------------------------------------------

char *vund_strndup(const char *s, size_t n);
char *vund_strdup(const char *s);
int vund_ieq(const char *a, const char *b);
void vund_buf_put(vund_buf *b, const char *s, size_t n);
void vund_buf_puts(vund_buf *b, const char *s);
void vund_buf_printf(vund_buf *b, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));
void vund_buf_free(vund_buf *b);
char *vund_enc(const char *s);

// ---- vund_core: UTF-8 ------------------------------------------------------

// Bytes (1 to 4) of the well-formed character that starts s[0..n), n >= 1;
// 0 when an ill-formed sequence starts there, *sub then being the length of
// its maximal subpart (1 to 3), which one U+FFFD replaces.
size_t vund_utf8_char(const char *s, size_t n, size_t *sub);
// The largest length <= n that does not end in part of a character.
size_t vund_utf8_cut(const char *s, size_t n);
// Appends s[0..n) with every ill-formed sequence replaced by U+FFFD.
void vund_buf_put_utf8(vund_buf *b, const char *s, size_t n);
// 1 when the n bytes at s are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF), else 0.
int vund_utf8_valid(const char *s, size_t n);

// ---- vund_core: configuration and dispatch ---------------------------------

int vund_svc_configure(vund_ctx *c, int svc, const char *host, int port,
                       int https, const char *key);
const char *vund_svc_name(int svc);
int vund_svc_default_port(int svc);
const kestrune_io *vund_ctx_io(vund_ctx *c);
int vund_http(vund_ctx *c, int svc, int post, const char *path,
              const char *qrest, const char *body, const char *what,
              char **out);

// ---- vund_core: calls back from a transport --------------------------------

// Non-zero while a transport function the library called is running (the
// one caller's thread). The exports that change the context refuse meanwhile.
int vund_in_transport(void);
// Refuses a context-changing export called from inside a transport: leaves
// the message in g_vund (and the result code when op is non-zero) for the
// host to read, and has both restored when the transport call returns.
// Returns ERR_INVALID_ARG.
int vund_refuse(int op);

// ---- vund_deadline: one time budget per operation
// ----------------------------

// Replaces the monotonic clock (milliseconds) when set; for tests.
extern int64_t (*g_vund_clock)(void);
int64_t vund_now_ms(void);
// Starts the running operation's budget from deadline_ms.
void vund_deadline_start(vund_ctx *c);

// Around one transport call: spent is set when nothing of the budget
// remains, else the time-out the transport is given (vund_timeout_ms) is at
// most what remains until the guard goes out of scope.
struct vund_deadline_guard {
  vund_ctx *c;
  int spent = 0;
  explicit vund_deadline_guard(vund_ctx *ctx);
  ~vund_deadline_guard() { c->timeout_cap = 0; }
  vund_deadline_guard(const vund_deadline_guard &) = delete;
  vund_deadline_guard &operator=(const vund_deadline_guard &) = delete;
};
// The stored time-out, or what remains of the budget when that is less.
int vund_timeout_effective(const vund_ctx *c);
int vund_deadline_fail(vund_ctx *c, const char *name, const char *what);

// ---- vund_rset: the result set ---------------------------------------------

extern const char vund_empty[];
vund_row *vund_rset_add_row(vund_rset *r);
vund_indexer *vund_rset_idx_slot(vund_rset *r);
vund_indexer *vund_rset_idx_slot_heap(vund_rset *r);
void *vund_rset_alloc(vund_rset *r, size_t n, size_t align);
void vund_rset_trim(vund_rset *r, void *p, size_t keep);
const char *vund_rset_text(vund_rset *r, const char *s, size_t n);
void vund_rset_free(vund_rset *r);
void vund_rset_filter_imdb(vund_ctx *c, vund_rset *r, const char *num);
int vund_rset_classify(vund_ctx *c);
const char *vund_rset_json(vund_ctx *c);

// ---- vund_core: record release, identifiers --------------------------------

void vund_lookup_free(vund_ctx *c);
void vund_qp_free(vund_ctx *c);
void vund_uuid4(char *out);

// ---- vund_io: transports ---------------------------------------------------

const kestrune_io *vund_io_fake(void);
const kestrune_io *vund_io_curl(void);
void vund_curl_set_timeout(int ms);
int vund_curl_timeout(void);

// The scripted transport's state lives in vund_io; these back the
// vund_fake_* exports.
int vund_io_fake_set(const char *url, long code, const char *body);
int vund_io_fake_fail(const char *url, const char *err);
unsigned long vund_io_fake_calls(const char *url);
int vund_io_fake_post_count(void);
const char *vund_io_fake_last_post_url(void);
const char *vund_io_fake_last_post_body(void);
void vund_io_fake_reset(void);

// ---- vund_parse: JSON access and answer parsers ----------------------------

yyjson_val *vund_obj_iget(yyjson_val *obj, const char *key);
char *vund_val_str(yyjson_val *v, int *weird);
int vund_val_int(yyjson_val *v, long long *out);
long long vund_parse_iso(const char *s);
void vund_imdb_norm(const char *in, char *out, size_t cap);
// With own, body is a block of len + YYJSON_PADDING_SIZE bytes (the padding
// zero) that r takes over in every case and reads in place; else body is
// only read.
int vund_rset_parse_jackett(vund_ctx *c, vund_rset *r, char *body, size_t len,
                            bool own = false);
int vund_rset_parse_arr(vund_ctx *c, vund_rset *r, char *body, size_t len,
                        bool own = false);
int vund_torznab_parse(vund_ctx *c, vund_rset *r, const char *xml);

// ---- vund_ops: operations --------------------------------------------------

int vund_do_jackett_test(vund_ctx *c);
int vund_do_arr_test(vund_ctx *c, int svc);
int vund_qp_pick(vund_ctx *c, const char *wanted);
int vund_do_jackett_search(vund_ctx *c, const char *imdb, const char *title,
                           const char *query);
int vund_do_sonarr_lookup(vund_ctx *c, const char *imdb, const char *title);
int vund_do_radarr_lookup(vund_ctx *c, const char *imdb);
int vund_do_library_find(vund_ctx *c, int svc, int ext_id);
int vund_do_sonarr_releases(vund_ctx *c, int series_id, int season,
                            int episode);
int vund_do_radarr_releases(vund_ctx *c, int movie_id);
int vund_do_sonarr_add(vund_ctx *c, int tvdb_id, const char *root, int qp);
int vund_do_radarr_add(vund_ctx *c, int tmdb_id, const char *root, int qp);
int vund_do_search_or_add(vund_ctx *c, int svc, const char *imdb,
                          const char *title, int season, int episode,
                          const char *profile);

// ---- vund_grab: handing a release to Sonarr or Radarr -----------------------

int vund_do_grab(vund_ctx *c, int svc, int i);

// ---- vund_queue: download queue and service commands ------------------------

void vund_queue_free(vund_queue *q);
// Parses a queue page answer of svc into q (zero-filled first).
int vund_queue_parse(vund_ctx *c, vund_queue *q, int svc, char *body,
                     size_t len);
// "d.hh:mm:ss" or "hh:mm:ss", with an optional fraction, in seconds; -1 when
// unreadable.
long long vund_timespan_s(const char *s);
int vund_do_queue(vund_ctx *c, int svc, int page, int page_size);
int vund_do_search_now(vund_ctx *c, int svc, const int *ids, int n);
int vund_do_command_status(vund_ctx *c, int svc, int id);
int vund_queue_permille_of(const vund_qentry &e);
const char *vund_queue_json_write(vund_ctx *c);

// The operation frame of the exports (ensure, begin, done; refused from
// inside a transport) around op, for exports outside vund_exports.
int vund_export_op(int (*op)(vund_ctx *c, const void *arg), const void *arg);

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

// A read-only and a mutable yyjson document.
using vund_doc_guard = vund_owner<yyjson_doc, yyjson_doc_free>;
using vund_mdoc_guard = vund_owner<yyjson_mut_doc, yyjson_mut_doc_free>;
// A malloc'ed block (char * by default).
template <typename T = char>
using vund_heap = vund_owner<T, vund_free_block<T>>;
// The contents of a vund_buf (the record itself is the caller's).
using vund_buf_guard = vund_owner<vund_buf, vund_buf_free>;
// Everything a private context owns.
using vund_ctx_guard = vund_owner<vund_ctx, vund_ctx_free>;

// Releases a vund_rset on scope exit unless moved out with take().
struct vund_rset_guard {
  vund_rset r{};
  vund_rset_guard() = default;
  ~vund_rset_guard() { vund_rset_free(&r); }
  vund_rset take() {
    vund_rset t = r;
    r = vund_rset{};
    return t;
  }
  vund_rset_guard(const vund_rset_guard &) = delete;
  vund_rset_guard &operator=(const vund_rset_guard &) = delete;
};

// Moves a parsed set into the context: the old rs is released first.
inline void vund_rset_store(vund_ctx *c, vund_rset_guard &g) {
  vund_rset_free(&c->rs);
  c->rs = g.take();
}
