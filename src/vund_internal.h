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

#define VUND_API extern "C" __attribute__((visibility("default")))

// Result codes, by the names used throughout the sources.
enum {
  PARTIAL = VUND_PARTIAL,
  OK = VUND_OK,
  ERR_TRANSPORT = VUND_ERR_TRANSPORT,
  ERR_HTTP = VUND_ERR_HTTP,
  ERR_AUTH = VUND_ERR_AUTH,
  ERR_JSON = VUND_ERR_JSON,
  ERR_NOT_CONFIGURED = VUND_ERR_NOT_CONFIGURED,
  ERR_NOT_FOUND = VUND_ERR_NOT_FOUND,
  ERR_EMPTY = VUND_ERR_EMPTY,
  ERR_NOT_ARMED = VUND_ERR_NOT_ARMED,
  ERR_NO_IO = VUND_ERR_NO_IO,
  ERR_INVALID_ARG = VUND_ERR_INVALID_ARG,
  ERR_OOM = VUND_ERR_OOM,
  ERR_INDEXERS = VUND_ERR_INDEXERS,
};

enum { VUND_MAX_WARN = 64, VUND_MAX_LOG = 64 };

// ---- Records ---------------------------------------------------------------

// One service's configuration. set is 1 when host, key and base all exist.
struct vund_svc {
  char *host;
  char *key;
  char *base;  // "scheme://host:port", no trailing slash
  int port;
  int https;
  int set;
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
  vund_arena arena;
  int idx_heap;  // entries' texts are heap copies, freed with the set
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
  char err[512];
  char *json_out;
  char *field_out;
  char imdbnum[64];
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
void vund_buf_free(vund_buf *b);
char *vund_enc(const char *s);

// ---- vund_core: configuration and dispatch ---------------------------------

int vund_svc_configure(vund_ctx *c, int svc, const char *host, int port,
                       int https, const char *key);
const char *vund_svc_name(int svc);
int vund_svc_default_port(int svc);
const kestrune_io *vund_ctx_io(vund_ctx *c);
int vund_http(vund_ctx *c, int svc, int post, const char *path,
              const char *qrest, const char *body, const char *what,
              char **out);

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
int vund_rset_parse_jackett(vund_ctx *c, vund_rset *r, char *body, size_t len);
int vund_rset_parse_arr(vund_ctx *c, vund_rset *r, char *body, size_t len);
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

// ---- RAII guards for early returns -----------------------------------------

// Owns a read-only yyjson document.
struct vund_doc_guard {
  yyjson_doc *d;
  explicit vund_doc_guard(yyjson_doc *doc) : d(doc) {}
  ~vund_doc_guard() { yyjson_doc_free(d); }
  yyjson_doc *release() {
    yyjson_doc *t = d;
    d = nullptr;
    return t;
  }
  vund_doc_guard(const vund_doc_guard &) = delete;
  vund_doc_guard &operator=(const vund_doc_guard &) = delete;
};

// Owns a mutable yyjson document.
struct vund_mdoc_guard {
  yyjson_mut_doc *d;
  explicit vund_mdoc_guard(yyjson_mut_doc *doc) : d(doc) {}
  ~vund_mdoc_guard() { yyjson_mut_doc_free(d); }
  vund_mdoc_guard(const vund_mdoc_guard &) = delete;
  vund_mdoc_guard &operator=(const vund_mdoc_guard &) = delete;
};

// Owns a malloc'ed block (char * by default).
template <typename T = char>
struct vund_heap {
  T *p;
  explicit vund_heap(T *q = nullptr) : p(q) {}
  ~vund_heap() { free(p); }
  T *release() {
    T *t = p;
    p = nullptr;
    return t;
  }
  void reset(T *q = nullptr) {
    free(p);
    p = q;
  }
  vund_heap(const vund_heap &) = delete;
  vund_heap &operator=(const vund_heap &) = delete;
};

// Frees a vund_buf on scope exit.
struct vund_buf_guard {
  vund_buf *b;
  explicit vund_buf_guard(vund_buf *x) : b(x) {}
  ~vund_buf_guard() { vund_buf_free(b); }
  vund_buf_guard(const vund_buf_guard &) = delete;
  vund_buf_guard &operator=(const vund_buf_guard &) = delete;
};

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
