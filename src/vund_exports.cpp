// vund_exports.cpp - every exported function. Operation exports share one
// frame: enter_op() (ensure(), vund_begin()), the operation, done(rc).
// Setting exports run enter() only. Accessors, the result JSON, the
// scripted-transport exports and the provider handler run no prologue.
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vund_internal.h"

// Forms the C boundary of the library over one shared context, g_vund, which holds the settings,
// the last outcome and the rows of the last lookup or search. A host configures a service, arms
// library writes if it means to add or grab, runs an operation, then reads code, texts and rows
// through accessors. Those return pointers into the context, so a text lasts only until the record
// behind it is released. Settings validation goes another way: it parses JSON, tests the
// connection on a private context and translates the outcome into the handler's codes.
static void ensure() {
  if (!g_inited) {
    g_inited = 1;
    // A zero-filled context would name row 0 as the lookup match; -1 stands for no match, as it
    // does in vund_lookup_free().
    g_vund.lkmatch = -1;
  }
}

// Prologue of every export that changes the context. Called back from inside
// a transport it refuses: the operation in flight holds rows, documents and
// settings of the context, so nothing of it may change.
static bool enter() {
  if (vund_in_transport()) return false;
  ensure();
  return true;
}

// On success the previous warnings, error text, HTTP code and result code are gone and the time
// budget has started. On false nothing was touched, and the caller has to return vund_refuse(1).
static bool enter_op() {
  if (!enter()) return false;
  vund_begin(&g_vund);
  return true;
}

// The operation's return value has the last word on last_rc, since a vund_fail() in some inner
// step may have left another code there. The error text is not touched.
static int done(int rc) {
  g_vund.last_rc = rc;
  return rc;
}

// Turns a missing text into "", so the text accessors never hand NULL to the host.
static const char *S(const char *s) { return s ? s : ""; }

// Operation export that runs op on the global context.
template <typename F>
static int run_op(F op) {
  // The refusal is visible in last_rc and the error text only while the transport call runs; when
  // the outermost call ends, io_call puts the running operation's own outcome back.
  if (!enter_op()) return vund_refuse(1);
  return done(op(&g_vund));
}

// Private copies of an export's text arguments. A host may pass back any
// text the library handed out (a row's title, a warning, the last error),
// and the export's first steps release exactly those, so the copies are
// taken before anything else. NULL stays NULL; bad is set when a copy could
// not be had.
template <int N>
struct arg_copies {
  // Slots start as NULL so the destructor can free all of them, whether an argument was NULL or
  // its copy failed.
  char *s[N] = {};
  bool bad = false;
  explicit arg_copies(const char *const (&in)[N]) {
    for (int i = 0; i < N; i++) {
      // vund_strdup() answers NULL for NULL as well, so without this skip an omitted argument
      // would count as a failed copy and be reported as out of memory.
      if (!in[i]) continue;
      s[i] = vund_strdup(in[i]);
      if (!s[i]) bad = true;
    }
  }
  ~arg_copies() {
    for (char *p : s) free(p);
  }
  // A copied object would hold the same pointers, and both destructors would free them.
  arg_copies(const arg_copies &) = delete;
  arg_copies &operator=(const arg_copies &) = delete;
};

// Operation export with text arguments: op(c, a) sees the copies in a.
template <int N, typename F>
static int run_op_texts(const char *const (&in)[N], F op) {
  // Tested before the copies so that a refused call allocates nothing.
  if (vund_in_transport()) return vund_refuse(1);
  arg_copies<N> a(in);
  if (!enter_op()) return vund_refuse(1);
  // Reported only now because vund_begin() empties the error text; a failure recorded before
  // enter_op() would lose its message.
  if (a.bad) return done(vund_fail(&g_vund, ERR_OOM, "out of memory"));
  // The copies live until op has returned, so op may read them throughout but must not keep the
  // pointers.
  return done(op(&g_vund, static_cast<const char *const *>(a.s)));
}

// Runs a plain function in the same operation frame. No private copies are made of what arg points
// to, so a warning or error text of the library passed through it is already released or emptied
// when op starts.
int vund_export_op(int (*op)(vund_ctx *c, const void *arg), const void *arg) {
  return run_op([=](vund_ctx *c) { return op(c, arg); });
}

// ---- Version, result names, diagnostics -------------------------------------

VUND_API const char *vund_version(void) { return VUND_VERSION; }

// The names are string literals, so the pointer stays valid; a value outside the result table
// gives "ERR_UNKNOWN".
VUND_API const char *vund_strerror(int rc) { return vund_rc_name(rc); }

VUND_API int vund_last_rc(void) { return g_vund.last_rc; }

// Clamped, never wrapped: a wrapped 4294967496 would read as 200.
VUND_API int vund_last_http_code(void) {
  long h = g_vund.last_http;
  if (h > INT_MAX) return INT_MAX;
  if (h < INT_MIN) return INT_MIN;
  return static_cast<int>(h);
}

// This is the context's own buffer, not a copy: the next operation empties it and may write
// another message into the same place.
VUND_API const char *vund_last_error(void) { return g_vund.err; }

VUND_API int vund_warning_count(void) { return g_vund.nwarn; }

// The text belongs to the context and is freed when the next operation begins.
VUND_API const char *vund_warning(int i) {
  return i >= 0 && i < g_vund.nwarn ? S(g_vund.warn[i]) : "";
}

// Log lines outlive vund_begin(). They go when an operation calls vund_log_clear() or the context
// is freed, so an operation that does neither adds to what is there.
VUND_API int vund_test_log_count(void) { return g_vund.nlog; }

VUND_API const char *vund_test_log_key(int i) {
  return i >= 0 && i < g_vund.nlog ? S(g_vund.log[i].key) : "";
}

VUND_API const char *vund_test_log_text(int i) {
  return i >= 0 && i < g_vund.nlog ? S(g_vund.log[i].text) : "";
}

VUND_API void vund_reset(void) {
  // Freeing the context here would take the service settings and rows away from the operation that
  // is waiting for the transport. With no return value, the call is simply ignored.
  if (vund_in_transport()) return;
  // Zeroes the settings along with the records: services, chosen transport, write arming and
  // deadline all have to be set again afterwards.
  vund_ctx_free(&g_vund);
  // This time-out is set without a context, so freeing g_vund does not reach it.
  vund_curl_set_timeout(0);
  g_inited = 1;
  g_vund.lkmatch = -1;
}

// ---- Service configuration
// -----------------------------------------------------

static int cfg(int svc, const char *host, int port, int https,
               const char *key) {
  // vund_svc_configure() frees the stored host, key and base before it duplicates the new ones, so
  // it must not be handed those same pointers; the copies ensure that. Invalid arguments are
  // rejected before the frees and leave the earlier configuration in force.
  return run_op_texts({host, key}, [=](vund_ctx *c, const char *const *a) {
    return vund_svc_configure(c, svc, a[0], port, https, a[1]);
  });
}

// p is the port, where 0 or less selects the service's default and 65536 or more is refused; s is
// the https flag and k the API key.
VUND_API int vund_jackett_configure(const char *h, int p, int s,
                                    const char *k) {
  return cfg(VUND_SVC_JACKETT, h, p, s, k);
}

VUND_API int vund_sonarr_configure(const char *h, int p, int s, const char *k) {
  return cfg(VUND_SVC_SONARR, h, p, s, k);
}

VUND_API int vund_radarr_configure(const char *h, int p, int s, const char *k) {
  return cfg(VUND_SVC_RADARR, h, p, s, k);
}

VUND_API const char *vund_base_url(int svc) {
  // The unsigned cast lets one comparison reject both ends: -1 becomes the largest unsigned value
  // and fails like 3 does. The set test then hides a service whose strings could not all be
  // allocated.
  if (static_cast<unsigned>(svc) >= 3 || !g_vund.svc[svc].set) return "";
  return S(g_vund.svc[svc].base);
}

VUND_API int vund_default_port(int svc) { return vund_svc_default_port(svc); }

// ---- Transport selection and time-out
// -------------------------------------------

VUND_API void vund_set_io(const kestrune_io *io) {
  if (!enter()) return;
  // Only the pointer is kept, so the host's structure must stay alive while it is selected. NULL
  // selects curl, because vund_ctx_io() then finds neither io nor use_fake.
  g_vund.io = io;
  g_vund.use_fake = 0;
}

VUND_API void vund_use_fake(void) {
  if (!enter()) return;
  // io has to be cleared too, since vund_ctx_io() looks at it before use_fake and would go on
  // using the host's transport.
  g_vund.io = nullptr;
  g_vund.use_fake = 1;
}

VUND_API int vund_use_curl(void) {
  // This export does not otherwise write last_rc, hence 0: the refusal leaves its message but
  // keeps the code that was there.
  if (!enter()) return vund_refuse(0);
  g_vund.io = nullptr;
  g_vund.use_fake = 0;
  // The choice stands even when curl is unavailable; requests then fail with ERR_NO_IO until
  // another transport is selected.
  return vund_io_curl() ? OK : ERR_NO_IO;
}

VUND_API void vund_set_timeout_ms(int ms) {
  if (vund_in_transport()) return;  // the running operation keeps its time-out
  vund_curl_set_timeout(ms);
}

VUND_API int vund_timeout_ms(void) { return vund_timeout_effective(&g_vund); }

// ---- Scripted transport
// ----------------------------------------------------------

VUND_API int vund_fake_set(const char *url, int http_code, const char *body) {
  // Scripting an answer does not select the scripted transport; that takes vund_use_fake().
  return vund_io_fake_set(url, http_code, body);
}

VUND_API int vund_fake_fail(const char *url, const char *err) {
  return vund_io_fake_fail(url, err);
}

VUND_API int vund_fake_calls(const char *url) {
  return static_cast<int>(vund_io_fake_calls(url));
}

VUND_API int vund_fake_post_count(void) { return vund_io_fake_post_count(); }

VUND_API const char *vund_fake_last_post_url(void) {
  return vund_io_fake_last_post_url();
}

VUND_API const char *vund_fake_last_post_body(void) {
  return vund_io_fake_last_post_body();
}

VUND_API void vund_fake_reset(void) { vund_io_fake_reset(); }

// ---- IMDb ids
// ----------------------------------------------------------------------

VUND_API const char *vund_imdb_numeric(const char *id) {
  char num[sizeof g_vund.imdbnum];  // id may be the previous answer
  vund_imdb_norm(id, num, sizeof num);
  memcpy(g_vund.imdbnum, num, sizeof num);
  // Each call returns this same buffer, so a host that needs two numbers at once has to copy the
  // first before asking for the second.
  return g_vund.imdbnum;
}

// ---- Connection tests, root folder, quality profiles
// -------------------------------

VUND_API int vund_jackett_test(void) { return run_op(vund_do_jackett_test); }

VUND_API int vund_sonarr_test(void) {
  return run_op(
      [](vund_ctx *c) { return vund_do_arr_test(c, VUND_SVC_SONARR); });
}

VUND_API int vund_radarr_test(void) {
  return run_op(
      [](vund_ctx *c) { return vund_do_arr_test(c, VUND_SVC_RADARR); });
}

VUND_API const char *vund_rootfolder(void) { return S(g_vund.root); }

VUND_API int vund_quality_profile_count(void) { return g_vund.nqp; }

VUND_API int vund_quality_profile_id(int i) {
  return i >= 0 && i < g_vund.nqp ? g_vund.qp_id[i] : -1;
}

VUND_API const char *vund_quality_profile_name(int i) {
  return i >= 0 && i < g_vund.nqp ? S(g_vund.qp_name[i]) : "";
}

// Chooses among the profiles already held and fetches none. Search-or-add treats a result of 0 or
// less as no profile.
VUND_API int vund_quality_profile_pick(const char *wanted) {
  return vund_qp_pick(&g_vund, wanted);
}

// ---- Jackett search
// ------------------------------------------------------------------

VUND_API int vund_jackett_search_imdb(const char *imdb, const char *title,
                                      const char *query) {
  return run_op_texts({imdb, title, query},
                      [](vund_ctx *c, const char *const *a) {
                        return vund_do_jackett_search(c, a[0], a[1], a[2]);
                      });
}

VUND_API int vund_jackett_search_query(const char *query) {
  return run_op_texts({query}, [](vund_ctx *c, const char *const *a) {
    const char *query = a[0];
    // The old rows and stage are dropped before failing, so a host that overlooks the error code
    // does not take the previous search's results for an answer to this one.
    if (!query || !*query) {
      vund_rset_free(&c->rs);
      c->stage = 0;
      return vund_fail(c, ERR_INVALID_ARG, "Jackett search: empty query");
    }
    return vund_do_jackett_search(c, nullptr, nullptr, query);
  });
}

VUND_API int vund_jackett_stage(void) { return g_vund.stage; }

// ---- Lookups
// -------------------------------------------------------------------------

VUND_API int vund_sonarr_lookup(const char *imdb, const char *title) {
  return run_op_texts({imdb, title}, [](vund_ctx *c, const char *const *a) {
    // vund_begin() leaves the log alone. Without this, lines would pile up behind those of earlier
    // operations, and vund_logf() drops new ones once VUND_MAX_LOG is reached.
    vund_log_clear(c);
    return vund_do_sonarr_lookup(c, a[0], a[1]);
  });
}

VUND_API int vund_radarr_lookup_imdb(const char *imdb) {
  return run_op_texts({imdb}, [](vund_ctx *c, const char *const *a) {
    vund_log_clear(c);
    return vund_do_radarr_lookup(c, a[0]);
  });
}

// Bounds check shared by the lookup accessors. The row belongs to the context, and
// vund_lookup_free() ends it together with its texts.
static const vund_lrow *lrow(int i) {
  return i >= 0 && i < g_vund.nlk ? &g_vund.lk[i] : nullptr;
}

VUND_API int vund_lookup_count(void) { return g_vund.nlk; }

VUND_API int vund_lookup_match(void) {
  // The count is tested first because this accessor runs no ensure(): in a context not yet set up
  // lkmatch is still 0, which would name a row that does not exist.
  return g_vund.nlk == 0 ? -1 : g_vund.lkmatch;
}

VUND_API const char *vund_lookup_title(int i) {
  const vund_lrow *w = lrow(i);
  return w ? S(w->title) : "";
}

VUND_API const char *vund_lookup_clean_title(int i) {
  const vund_lrow *w = lrow(i);
  return w ? S(w->clean) : "";
}

VUND_API const char *vund_lookup_imdb(int i) {
  const vund_lrow *w = lrow(i);
  return w ? S(w->imdb) : "";
}

VUND_API int vund_lookup_tvdb(int i) {
  const vund_lrow *w = lrow(i);
  return w ? w->tvdb : -1;
}

VUND_API int vund_lookup_tmdb(int i) {
  const vund_lrow *w = lrow(i);
  return w ? w->tmdb : -1;
}

VUND_API int vund_lookup_year(int i) {
  const vund_lrow *w = lrow(i);
  return w ? w->year : -1;
}

VUND_API int vund_lookup_library_id(int i) {
  const vund_lrow *w = lrow(i);
  return w ? w->libid : -1;
}

// ---- Library membership and release search
// ----------------------------------------

VUND_API int vund_sonarr_library_find(int id) {
  return run_op([=](vund_ctx *c) {
    return vund_do_library_find(c, VUND_SVC_SONARR, id);
  });
}

VUND_API int vund_radarr_library_find(int id) {
  return run_op([=](vund_ctx *c) {
    return vund_do_library_find(c, VUND_SVC_RADARR, id);
  });
}

VUND_API int vund_sonarr_releases(int series, int season, int episode) {
  return run_op([=](vund_ctx *c) {
    vund_log_clear(c);
    return vund_do_sonarr_releases(c, series, season, episode);
  });
}

VUND_API int vund_radarr_releases(int movie) {
  return run_op([=](vund_ctx *c) {
    vund_log_clear(c);
    return vund_do_radarr_releases(c, movie);
  });
}

// ---- Adding to the library
// -----------------------------------------------------------

static constexpr const char k_not_armed[] =
    "library writes are not armed (vund_arm_library_writes)";

VUND_API void vund_arm_library_writes(int armed) {
  if (!enter()) return;
  // The flag stays set over any number of operations until it is cleared here or by vund_reset();
  // any nonzero argument counts as armed.
  g_vund.armed = armed ? 1 : 0;
}

VUND_API int vund_library_writes_armed(void) { return g_vund.armed; }

VUND_API int vund_sonarr_add_series(int tvdb, const char *root, int qp) {
  // root may be the very pointer vund_rootfolder() returned, which vund_qp_free() releases; the
  // private copy stays readable even then.
  return run_op_texts({root}, [=](vund_ctx *c, const char *const *a) {
    // Comes before the log is cleared, so a call refused for want of arming leaves the previous
    // log readable.
    if (!c->armed) return vund_fail(c, ERR_NOT_ARMED, k_not_armed);
    vund_log_clear(c);
    return vund_do_sonarr_add(c, tvdb, a[0], qp);
  });
}

VUND_API int vund_radarr_add_movie(int tmdb, const char *root, int qp) {
  return run_op_texts({root}, [=](vund_ctx *c, const char *const *a) {
    if (!c->armed) return vund_fail(c, ERR_NOT_ARMED, k_not_armed);
    vund_log_clear(c);
    return vund_do_radarr_add(c, tmdb, a[0], qp);
  });
}

VUND_API int vund_sonarr_search_or_add(const char *imdb, const char *title,
                                       int season, int episode,
                                       const char *profile) {
  return run_op_texts(
      {imdb, title, profile}, [=](vund_ctx *c, const char *const *a) {
        if (!c->armed) return vund_fail(c, ERR_NOT_ARMED, k_not_armed);
        // The log is not cleared here because vund_do_search_or_add() does so itself, after its
        // argument checks.
        return vund_do_search_or_add(c, VUND_SVC_SONARR, a[0], a[1], season,
                                     episode, a[2]);
      });
}

VUND_API int vund_radarr_search_or_add(const char *imdb, const char *profile) {
  return run_op_texts({imdb, profile}, [](vund_ctx *c, const char *const *a) {
    if (!c->armed) return vund_fail(c, ERR_NOT_ARMED, k_not_armed);
    // Radarr has no title, season or episode to give. The zeros are placeholders, and the check
    // for negative numbers applies to Sonarr alone.
    return vund_do_search_or_add(c, VUND_SVC_RADARR, a[0], nullptr, 0, 0, a[1]);
  });
}

// ---- Offline parsing
// -----------------------------------------------------------------

// The previous set goes first, so a failed parse leaves none.
static void drop_set(vund_ctx *c) {
  vund_rset_free(&c->rs);
  c->stage = 0;
}

// The document is copied before anything is released, since it may be a
// text the library handed out; the set then reads that copy in place and
// keeps it, so the copy costs no more memory than the reader's own would.
static int parse_into(int arr, const char *json) {
  if (vund_in_transport()) return vund_refuse(1);
  const size_t len = json ? strlen(json) : 0;
  char *text = nullptr;
  // The length test keeps the addition below from wrapping round to a tiny allocation. A text that
  // long leaves text NULL and is reported as out of memory.
  if (json && len <= SIZE_MAX - YYJSON_PADDING_SIZE) {
    text = static_cast<char *>(malloc(len + YYJSON_PADDING_SIZE));
    if (text) {
      memcpy(text, json, len);
      // yyjson reads in place only if the text is followed by this many zero bytes, which its
      // scanner may touch.
      memset(text + len, 0, YYJSON_PADDING_SIZE);
    }
  }
  // Frees the copy on each early return below, until release() gives it up to the parser.
  vund_heap<> owned(text);
  if (!enter_op()) return vund_refuse(1);
  vund_ctx *c = &g_vund;
  drop_set(c);
  // NULL is reported only after the prologue and the drop, so it behaves like any failed parse: no
  // set is left, and the message is not wiped by vund_begin().
  if (!json) return done(vund_fail(c, ERR_INVALID_ARG, "NULL input"));
  if (!text) return done(vund_fail(c, ERR_OOM, "out of memory"));
  // Parsing fills a separate set that is stored only on success, so a document that fails halfway
  // never shows some of its rows.
  vund_rset_guard fresh;
  int rc =
      arr ? vund_rset_parse_arr(c, &fresh.r, owned.release(), len, true)
          : vund_rset_parse_jackett(c, &fresh.r, owned.release(), len, true);
  if (rc != OK) return done(rc);
  vund_rset_store(c, fresh);
  if (arr) {
    // The empty set is stored all the same, so the result count reads 0. Jackett answers leave
    // their outcome to vund_rset_classify() instead.
    if (c->rs.n == 0) return done(vund_fail(c, ERR_EMPTY, "no releases"));
    return done(OK);
  }
  return done(vund_rset_classify(c));
}

VUND_API int vund_parse_jackett(const char *json) {
  return parse_into(0, json);
}

VUND_API int vund_parse_arr_releases(const char *json) {
  return parse_into(1, json);
}

VUND_API int vund_parse_torznab_indexers(const char *xml) {
  return run_op_texts({xml}, [](vund_ctx *c, const char *const *a) {
    drop_set(c);
    vund_rset_guard fresh;
    int rc = vund_torznab_parse(c, &fresh.r, a[0]);
    if (rc != OK) return rc;
    vund_rset_store(c, fresh);
    // The cast gives both returns the type int; a lambda without a declared return type may not
    // mix int with the enumeration.
    return static_cast<int>(OK);
  });
}

// ---- Result accessors
// ------------------------------------------------------------------

static const vund_row *row(int i) {
  // Rows are read from the set stored last. A new search or parse replaces it, so neither the row
  // nor its texts may be held across one.
  return i >= 0 && i < g_vund.rs.n ? &g_vund.rs.rows[i] : nullptr;
}

static const vund_indexer *ixr(int i) {
  return i >= 0 && i < g_vund.rs.nidx ? &g_vund.rs.idx[i] : nullptr;
}

// Text field of row i, "" out of range.
template <const char *vund_row::*F>
static const char *row_text(int i) {
  const vund_row *w = row(i);
  return w ? S(w->*F) : "";
}

// Integer field of row i, `none` out of range.
template <int vund_row::*F, int none = -1>
static int row_int(int i) {
  const vund_row *w = row(i);
  return w ? w->*F : none;
}

VUND_API int vund_result_count(void) { return g_vund.rs.n; }
VUND_API const char *vund_result_title(int i) {
  return row_text<&vund_row::title>(i);
}
VUND_API const char *vund_result_tracker(int i) {
  return row_text<&vund_row::tracker>(i);
}
VUND_API const char *vund_result_tracker_id(int i) {
  return row_text<&vund_row::tracker_id>(i);
}
VUND_API const char *vund_result_guid(int i) {
  return row_text<&vund_row::guid>(i);
}
VUND_API const char *vund_result_link(int i) {
  return row_text<&vund_row::link>(i);
}
VUND_API const char *vund_result_details(int i) {
  return row_text<&vund_row::details>(i);
}
VUND_API const char *vund_result_magnet(int i) {
  return row_text<&vund_row::magnet>(i);
}
VUND_API const char *vund_result_info_hash(int i) {
  return row_text<&vund_row::info_hash>(i);
}
VUND_API const char *vund_result_category_desc(int i) {
  return row_text<&vund_row::category_desc>(i);
}
VUND_API const char *vund_result_imdb(int i) {
  return row_text<&vund_row::imdb>(i);
}
VUND_API const char *vund_result_tmdb(int i) {
  return row_text<&vund_row::tmdb>(i);
}
VUND_API const char *vund_result_tvdb(int i) {
  return row_text<&vund_row::tvdb>(i);
}

VUND_API int vund_result_size(int i, unsigned long long *out) {
  const vund_row *w = row(i);
  // has_size separates an unknown size from a size of 0. On ERR_NOT_FOUND *out is left as it was,
  // and a NULL out merely asks whether the size is known.
  if (!w || !w->has_size) return ERR_NOT_FOUND;
  if (out) *out = w->size;
  return OK;
}

VUND_API int vund_result_seeders(int i) {
  return row_int<&vund_row::seeders>(i);
}
VUND_API int vund_result_peers(int i) { return row_int<&vund_row::peers>(i); }
VUND_API int vund_result_files(int i) { return row_int<&vund_row::files>(i); }
VUND_API int vund_result_category_count(int i) {
  // 0 instead of -1 out of range, so a loop over the categories of a bad row runs zero times.
  return row_int<&vund_row::ncats, 0>(i);
}

VUND_API int vund_result_category(int i, int n) {
  const vund_row *w = row(i);
  return w && n >= 0 && n < w->ncats ? w->cats[n] : -1;
}

VUND_API long long vund_result_publish_date(int i) {
  const vund_row *w = row(i);
  return w ? w->pub : -1;
}

VUND_API int vund_result_download_volume_factor(int i) {
  return row_int<&vund_row::dvf>(i);
}
VUND_API int vund_result_season(int i) { return row_int<&vund_row::season>(i); }
VUND_API int vund_result_episode(int i) {
  return row_int<&vund_row::episode>(i);
}
VUND_API int vund_result_full_season(int i) {
  return row_int<&vund_row::full_season, 0>(i);
}

VUND_API const char *vund_result_field(int i, const char *name) {
  // The previous answer ends here, whatever follows, but only once name (which
  // may be that answer) has been read.
  const vund_row *w = row(i);
  char *text =
      w && name ? vund_val_str(vund_obj_iget(w->raw, name), nullptr) : nullptr;
  free(g_vund.field_out);
  // The context owns this one text, and the next call frees it; a host comparing two fields has to
  // copy the first.
  g_vund.field_out = text;
  return S(text);
}

VUND_API int vund_indexer_count(void) { return g_vund.rs.nidx; }

VUND_API const char *vund_indexer_id(int i) {
  const vund_indexer *x = ixr(i);
  return x ? S(x->id) : "";
}

VUND_API const char *vund_indexer_name(int i) {
  const vund_indexer *x = ixr(i);
  return x ? S(x->name) : "";
}

VUND_API int vund_indexer_status(int i) {
  const vund_indexer *x = ixr(i);
  return x ? x->status : -1;
}

VUND_API int vund_indexer_results(int i) {
  const vund_indexer *x = ixr(i);
  return x ? x->results : -1;
}

VUND_API const char *vund_indexer_error(int i) {
  const vund_indexer *x = ixr(i);
  return x ? S(x->error) : "";
}

VUND_API int vund_indexers_errored(void) { return g_vund.rs.errored; }

// ---- Result JSON
// -------------------------------------------------------------------

VUND_API const char *vund_result_json(void) { return vund_rset_json(&g_vund); }

// ---- Provider handler
// -------------------------------------------------------------

// The settings member k, of any kind; the first member of that exact name
// counts.
static yyjson_val *member(yyjson_val *root, const char *k) {
  yyjson_obj_iter it = yyjson_obj_iter_with(root);
  size_t klen = strlen(k);
  while (yyjson_val *key = yyjson_obj_iter_next(&it)) {
    // Lengths are compared before bytes, so "HostName" does not pass for "Host", nor does a key
    // that continues after an embedded NUL.
    if (yyjson_get_len(key) == klen &&
        memcmp(yyjson_get_str(key), k, klen) == 0)
      return yyjson_obj_iter_get_val(key);
  }
  return nullptr;
}

// The settings member k when it is a JSON string.
static const char *sget(yyjson_val *root, const char *k) {
  yyjson_val *v = member(root, k);
  // A missing member and one of another kind both come out as NULL, so a numeric APIKey is treated
  // like an absent one.
  return yyjson_is_str(v) ? yyjson_get_str(v) : nullptr;
}

// A JSON boolean, or a string equal to "true" in any letter case.
static int https_member(yyjson_val *root) {
  yyjson_val *v = member(root, "UseHttps");
  if (yyjson_is_bool(v)) return yyjson_get_bool(v) ? 1 : 0;
  // Whatever else is given means plain http: an absent member, a number, or a string such as "1"
  // or "yes".
  return yyjson_is_str(v) && vund_ieq(yyjson_get_str(v), "true");
}

// An unusable port does not fail the validation. 70000, for instance, yields the service's default
// and sets *warned, which later puts the port really used into the answer.
static int port_in_range(long long v, int svc, int *warned) {
  if (v >= 1 && v <= 65535) return static_cast<int>(v);
  *warned = 1;
  return vund_svc_default_port(svc);
}

static int parse_port(const char *s, int svc, int *warned) {
  // No port given is a normal case: the default applies without a warning.
  if (!s || !*s) return vund_svc_default_port(svc);
  char *end = nullptr;
  // strtol() sets errno on overflow but does not clear it on success, so an old value would spoil
  // a good port.
  errno = 0;
  long v = strtol(s, &end, 10);
  bool digits = false;
  for (const char *p = s; p < end; p++)
    if (*p >= '0' && *p <= '9') digits = true;
  // The whole string has to be a number. "8989" passes, and so does " 8989", as strtol() skips
  // leading blanks; "8989x" stops at the x and falls through to the warning. "-5" is a number but
  // fails the range test.
  if (errno == 0 && digits && *end == '\0')
    return port_in_range(v, svc, warned);
  *warned = 1;
  return vund_svc_default_port(svc);
}

// "Port" as a decimal string or as a JSON integer, by the same range rule;
// any other kind counts as absent.
static int port_member(yyjson_val *root, int svc, int *warned) {
  yyjson_val *v = member(root, "Port");
  // yyjson reads negative integers as signed and the others as unsigned, so a parsed port such as
  // -1 comes this way and a usual one takes the branch below.
  if (yyjson_is_sint(v)) return port_in_range(yyjson_get_sint(v), svc, warned);
  if (yyjson_is_uint(v)) {
    uint64_t u = yyjson_get_uint(v);
    // Clamped to 65536, the first value the range test rejects, so a number beyond the signed
    // range is not converted.
    return port_in_range(u > 65535 ? 65536 : static_cast<long long>(u), svc,
                         warned);
  }
  return parse_port(yyjson_is_str(v) ? yyjson_get_str(v) : nullptr, svc,
                    warned);
}

// Needs cap of at least 1. The NUL counts too: a text of 10 bytes needs 11. What does not fit
// leaves out empty, since JSON cut short could not be parsed.
static int put_out(char *out, int cap, const char *s) {
  size_t n = strlen(s);
  if (n + 1 > static_cast<size_t>(cap)) {
    out[0] = '\0';
    return QENTA_E_BUFFER;
  }
  memcpy(out, s, n + 1);
  return QENTA_OK;
}

// Writes {"error": msg}; an answer that does not fit leaves out empty but
// keeps the error's own code.
static int err_out(char *out, int cap, int code, const char *msg) {
  out[0] = '\0';
  vund_mdoc_guard doc(yyjson_mut_doc_new(nullptr));
  yyjson_mut_doc *m = doc.p;
  if (!m) return code;
  yyjson_mut_val *root = yyjson_mut_obj(m);
  if (!root || !yyjson_mut_obj_add_strcpy(m, root, "error", msg ? msg : ""))
    return code;
  yyjson_mut_doc_set_root(m, root);
  vund_heap<> text(yyjson_mut_write(m, 0, nullptr));
  // The result of put_out() is ignored on purpose: the caller should learn why validation failed,
  // not that the explanation was too long.
  if (text.p) put_out(out, cap, text.p);
  return code;
}

// Every code is named (no default), so a new result code cannot go unmapped.
static int to_qenta(int rc, long http) {
  switch (static_cast<vund_code>(rc)) {
    case OK:
    case PARTIAL:
      return QENTA_OK;
    case ERR_TRANSPORT:
    case ERR_NO_IO:
      return QENTA_E_NETWORK;
    // Only here does the HTTP status decide: 429, 404 and 503 get codes for rate, not found and
    // network, while 400 falls through to protocol. 401 and 403 do not arrive here from
    // vund_http(), which reports them as ERR_AUTH.
    case ERR_HTTP:
      if (http == 429) return QENTA_E_RATE;
      if (http == 404) return QENTA_E_NOTFOUND;
      if (http >= 500) return QENTA_E_NETWORK;
      return QENTA_E_PROTOCOL;
    case ERR_AUTH:
      return QENTA_E_AUTH;
    case ERR_JSON:
      return QENTA_E_PROTOCOL;
    case ERR_NOT_FOUND:
      return QENTA_E_NOTFOUND;
    case ERR_NOT_CONFIGURED:
    case ERR_EMPTY:
    case ERR_NOT_ARMED:
    case ERR_INVALID_ARG:
    case ERR_OOM:
    case ERR_INDEXERS:
      return QENTA_E_CONFIG;
  }
  return QENTA_E_CONFIG;  // a value outside the table
}

// Success answer: {"RuntimeType","URL"[,"ID"][,"Port"]}, or NULL when memory
// ran out.
static char *success_answer(const char *rtype, const char *url, bool new_id,
                            int port_warned, int port) {
  vund_mdoc_guard doc(yyjson_mut_doc_new(nullptr));
  yyjson_mut_doc *m = doc.p;
  if (!m) return nullptr;
  yyjson_mut_val *root = yyjson_mut_obj(m);
  if (!root) return nullptr;
  yyjson_mut_doc_set_root(m, root);
  // add_str stores the pointer alone, so rtype must outlive the write; it comes from the constant
  // service table. add_strcpy puts a copy into the document.
  bool ok = yyjson_mut_obj_add_str(m, root, "RuntimeType", rtype) &&
            yyjson_mut_obj_add_strcpy(m, root, "URL", url);
  if (ok && new_id) {
    // 16 bytes make 32 hex digits; with 4 hyphens and the NUL that is 37.
    char id[37];
    vund_uuid4(id);
    ok = yyjson_mut_obj_add_strcpy(m, root, "ID", id);
  }
  // Present only when the given port was replaced, so the host can tell which port was tested. It
  // is written as a string, a form port_member() reads back.
  if (ok && port_warned) {
    char p[16];
    snprintf(p, sizeof p, "%d", port);
    ok = yyjson_mut_obj_add_strcpy(m, root, "Port", p);
  }
  // One failed addition gives NULL rather than an answer that lacks a member. The caller owns the
  // returned text.
  return ok ? yyjson_mut_write(m, 0, nullptr) : nullptr;
}

// An error answer's message, NUL included.
static constexpr size_t k_answer_msg_cap = 600;

static int validate_common(int svc, const char *rtype, const kestrune_io *io,
                           const char *settings, char *out, int cap) {
  // Has to come first, since each later outcome, errors included, is written to out.
  if (!out || cap < 1) return QENTA_E_BUFFER;
  out[0] = '\0';
  if (!settings) return err_out(out, cap, QENTA_E_CONFIG, "settings are NULL");
  // Malformed JSON needs no branch of its own: the document is then NULL, its root is NULL, and
  // the object test below rejects it.
  vund_doc_guard doc(yyjson_read(settings, strlen(settings), 0));
  yyjson_val *root = yyjson_doc_get_root(doc.p);
  if (!yyjson_is_obj(root))
    return err_out(out, cap, QENTA_E_CONFIG, "settings are not a JSON object");
  // These pointers lead into the parsed document and stay valid only while its guard is alive,
  // which is to the end of this function.
  const char *host = sget(root, "Host");
  const char *key = sget(root, "APIKey");
  const char *id = sget(root, "ID");
  if (!host || !*host)
    return err_out(out, cap, QENTA_E_CONFIG, "Host is empty");
  if (!key || !*key)
    return err_out(out, cap, QENTA_E_CONFIG, "APIKey is empty");
  int warned = 0;
  int port = port_member(root, svc, &warned);
  int tls = https_member(root);
  // Must be caught here: with a NULL io in the private context, vund_ctx_io() would turn to curl
  // instead of the transport the host was meant to supply.
  if (!io) return err_out(out, cap, QENTA_E_NETWORK, "no transport");

  vund_ctx priv{};  // never g_vund: the host's own configuration stays as is
  vund_ctx_guard release(&priv);
  priv.lkmatch = -1;
  priv.io = io;
  int rc = vund_svc_configure(&priv, svc, host, port, tls, key);
  if (rc == OK)
    rc = svc == VUND_SVC_JACKETT ? vund_do_jackett_test(&priv)
                                 : vund_do_arr_test(&priv, svc);
  int code = to_qenta(rc, priv.last_http);
  if (code != QENTA_OK) {
    char msg[k_answer_msg_cap];
    // If an operation returned a code without a message, the code's name is shown instead.
    snprintf(msg, sizeof msg, "%s", priv.err[0] ? priv.err : vund_rc_name(rc));
    return err_out(out, cap, code, msg);
  }
  vund_heap<> answer(
      success_answer(rtype, priv.svc[svc].base, !id || !*id, warned, port));
  if (!answer.p) return err_out(out, cap, QENTA_E_CONFIG, "out of memory");
  // A buffer too small for the answer gives QENTA_E_BUFFER even though the connection test
  // succeeded.
  return put_out(out, cap, answer.p);
}

// The records' validate entry for service svc.
template <int svc>
static int v_service(const kestrune_io *io, const char *settings, char *out,
                     int cap) {
  // The validate entry takes no service number, so each service gets its own instance with the
  // number compiled in.
  return validate_common(svc, k_vund_services[svc].runtime, io, settings, out,
                         cap);
}

template <int svc>
static constexpr qenta_handler handler_of() {
  return {k_vund_services[svc].runtime,
          VUND_QENTA_CAPS,
          v_service<svc>,
          nullptr,
          nullptr,
          nullptr};
}

// The order has to follow the service numbers, because qenta_get() uses one of them as an index.
static constexpr qenta_handler k_handlers[3] = {handler_of<VUND_SVC_JACKETT>(),
                                                handler_of<VUND_SVC_SONARR>(),
                                                handler_of<VUND_SVC_RADARR>()};

VUND_API const qenta_handler *vund_qenta_handler(const char *rt) {
  if (!rt) return nullptr;
  // Taken by reference so the returned address points into the static table and stays valid; a
  // loop copy would be gone on return. The match is exact, letter case included.
  for (const qenta_handler &h : k_handlers)
    if (strcmp(rt, h.runtime_type) == 0) return &h;
  return nullptr;
}

VUND_API const qenta_handler *qenta_get(void) {
  return &k_handlers[VUND_SVC_JACKETT];
}

// ---- Since 1.1: grabbing a release, one time budget per operation -----------

VUND_API int vund_sonarr_grab(int i) {
  // i is a row of the current result set, which the prologue leaves in place, so a search or parse
  // has to come first.
  return run_op([=](vund_ctx *c) {
    if (!c->armed) return vund_fail(c, ERR_NOT_ARMED, k_not_armed);
    vund_log_clear(c);
    return vund_do_grab(c, VUND_SVC_SONARR, i);
  });
}

VUND_API int vund_radarr_grab(int i) {
  return run_op([=](vund_ctx *c) {
    if (!c->armed) return vund_fail(c, ERR_NOT_ARMED, k_not_armed);
    vund_log_clear(c);
    return vund_do_grab(c, VUND_SVC_RADARR, i);
  });
}

VUND_API void vund_set_deadline_ms(int ms) {
  if (!enter()) return;
  // Negative values count as 0. The budget is started by vund_begin(), so a new value applies from
  // the next operation on.
  g_vund.deadline_ms = ms > 0 ? ms : 0;
}

VUND_API int vund_deadline_ms(void) { return g_vund.deadline_ms; }
