/*
 * kestrune-quorvane-indexer-client.h - public interface of
 * libkestrune-quorvane-indexer-client.so (symbol versions VUND_1.0 and,
 * for the functions marked "Since 1.1", VUND_1.1).
 *
 * The library finds and obtains releases of films and series through three
 * services: Jackett (indexer proxy, API v2.0 and Torznab), Sonarr (series,
 * API v3) and Radarr (movies, API v3). It performs no network I/O itself:
 * the host installs a transport (kestrune-io.h) and every request goes
 * through it.
 *
 * Conventions that hold for every function below:
 *   - All state lives in one process-wide context. Call the library from one
 *     thread at a time; only the scripted transport (vund_fake_*) is locked.
 *   - Operation functions return a result code (VUND_OK and friends) and
 *     leave it in vund_last_rc(), together with the last HTTP status, an
 *     error message and warnings, which the previous operation's ones replace.
 *   - Strings returned by the library are owned by it, NUL-terminated UTF-8,
 *     never NULL ("" when absent or out of range). Each function says how
 *     long its answer stays valid; never free one.
 *   - Strings passed in may be NULL unless stated otherwise; NULL is treated
 *     as missing and answered with a result code, never a crash.
 *   - Service index: 0 Jackett, 1 Sonarr, 2 Radarr.
 */
#ifndef KESTRUNE_QUORVANE_INDEXER_CLIENT_H
#define KESTRUNE_QUORVANE_INDEXER_CLIENT_H

#include "kestrune-io.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Result codes ------------------------------------------------------ */

#define VUND_PARTIAL 1          /* success, some Jackett indexers failed */
#define VUND_OK 0               /* success */
#define VUND_ERR_TRANSPORT (-1) /* the transport reported a failure */
#define VUND_ERR_HTTP (-2)      /* status outside 200..299, not 401/403 */
#define VUND_ERR_AUTH (-3)      /* API key rejected (401/403) */
#define VUND_ERR_JSON (-4)      /* an answer did not have the expected form */
#define VUND_ERR_NOT_CONFIGURED (-5) /* the service is not configured */
#define VUND_ERR_NOT_FOUND (-6)      /* the item sought does not exist */
#define VUND_ERR_EMPTY (-7)          /* nothing to work with */
#define VUND_ERR_NOT_ARMED (-8)      /* library writes are not armed */
#define VUND_ERR_NO_IO (-9)          /* no transport installed */
#define VUND_ERR_INVALID_ARG (-10)   /* an argument or request was rejected */
#define VUND_ERR_OOM (-11)           /* memory exhausted */
#define VUND_ERR_INDEXERS (-12)      /* every Jackett indexer failed */

/* ---- Version, result names, diagnostics -------------------------------- */

/* "1.1.0"; static storage. */
const char *vund_version(void);
/* Name of a result code ("OK", "ERR_HTTP", ...); "ERR_UNKNOWN" for any value
 * outside -12..1. Static storage. */
const char *vund_strerror(int rc);
/* Result code of the last operation call (configure, test, search, lookup,
 * library find, releases, add, search-or-add, offline parse, grab). Setting
 * and accessor calls leave it alone. */
int vund_last_rc(void);
/* HTTP status of the last request sent during the last operation; 0 when
 * that operation sent none. */
int vund_last_http_code(void);
/* Message of the last failure of the last operation; "" when none. Changes
 * with every operation call. */
const char *vund_last_error(void);
/* Warnings of the last operation (at most 64). vund_warning(i) gives "" for
 * i out of range; a warning stays valid until the next operation call or
 * vund_reset(). */
int vund_warning_count(void);
const char *vund_warning(int i);
/* Test log: keyed steps of tests, searches, lookups, release searches, adds
 * and grabs (at most 64). Keys and texts give "" for i out of range and stay
 * valid until the log is next cleared (by an operation that starts a new log)
 * or vund_reset(). */
int vund_test_log_count(void);
const char *vund_test_log_key(int i);
const char *vund_test_log_text(int i);
/* Releases everything and returns the library to its load-time state: no
 * service configured, no transport selected, writes disarmed, time-out
 * 100000 ms, no deadline. Scripted routes (vund_fake_*) are kept. Invalidates
 * every string the library handed out except the vund_fake_* answers. */
void vund_reset(void);

/* ---- Service configuration ---------------------------------------------- */

/* Configure a service. h: host name, IPv4 or IPv6 address without brackets
 * (1..253 bytes; no control bytes, space, DEL or any of "#%/<>?@[\]).
 * p: port 1..65535, or 0 or below for the default (9117, 8989, 7878).
 * s: non-zero for HTTPS. k: API key, non-empty.
 * Returns VUND_OK, VUND_ERR_INVALID_ARG (previous configuration kept) or
 * VUND_ERR_OOM (service left unconfigured). */
int vund_jackett_configure(const char *h, int p, int s, const char *k);
int vund_sonarr_configure(const char *h, int p, int s, const char *k);
int vund_radarr_configure(const char *h, int p, int s, const char *k);
/* Base URL of a configured service ("http://host:port"); "" for an index
 * outside 0..2 or an unconfigured service. Valid until the service is
 * configured again or vund_reset(). */
const char *vund_base_url(int svc);
/* Default port of a service; 0 for an index outside 0..2. */
int vund_default_port(int svc);

/* ---- Transport selection and time-out ---------------------------------- */

/* Install the host's transport; the record is used, not copied, and must
 * stay valid and unchanged while installed. NULL removes it. */
void vund_set_io(const kestrune_io *io);
/* Select the scripted in-memory transport (vund_fake_*). */
void vund_use_fake(void);
/* Select the built-in transport slot. This library has none: always returns
 * VUND_ERR_NO_IO and leaves no transport selected. Not stored in
 * vund_last_rc(). */
int vund_use_curl(void);
/* Request time-out for transports that honour it; ms <= 0 means 100000.
 * During a transport call under a deadline (vund_set_deadline_ms),
 * vund_timeout_ms() gives the smaller of the time-out and what remains. */
void vund_set_timeout_ms(int ms);
int vund_timeout_ms(void);

/* ---- Scripted in-memory transport --------------------------------------- */
/* Process-wide and thread-safe. Routes match the full URL byte for byte
 * (base URL, path, "?apikey=" and the encoded key, "&" and the query). */

/* Answer url with body and status http_code. VUND_ERR_INVALID_ARG when url
 * or body is NULL, VUND_ERR_OOM, else VUND_OK. */
int vund_fake_set(const char *url, int http_code, const char *body);
/* Make url fail (transport failure) with the text err, or
 * "fake: transport failure" when err is NULL. */
int vund_fake_fail(const char *url, const char *err);
/* Requests that matched url; for NULL, every request received. */
int vund_fake_calls(const char *url);
/* POST requests received since load or vund_fake_reset(). */
int vund_fake_post_count(void);
/* URL (cut at 65535 bytes) and body of the last POST; "" when none. Each
 * answer stays valid until the next call of the same function. */
const char *vund_fake_last_post_url(void);
const char *vund_fake_last_post_body(void);
/* Forget every route, count and the last POST. */
void vund_fake_reset(void);

/* ---- IMDb ids ------------------------------------------------------------ */

/* Bare number of an IMDb id ("tt0000123" -> "123"); "" when unusable.
 * Valid until the next call or vund_reset(). */
const char *vund_imdb_numeric(const char *id);

/* ---- Connection tests, root folder, quality profiles -------------------- */

/* Jackett: lists the configured indexers (no search) into the indexer
 * entries of the result set. Passes with a warning when none is configured. */
int vund_jackett_test(void);
/* Sonarr / Radarr: fetch the first root folder and the quality profiles.
 * VUND_ERR_EMPTY when either is missing (both stay readable). */
int vund_sonarr_test(void);
int vund_radarr_test(void);
/* Root folder of the last fetch, trailing separators removed; "" before any.
 * Valid until the next test or search-or-add that fetches it. */
const char *vund_rootfolder(void);
/* Quality profiles of the last fetch: id -1 and name "" out of range. Names
 * stay valid until the next fetch. */
int vund_quality_profile_count(void);
int vund_quality_profile_id(int i);
const char *vund_quality_profile_name(int i);
/* Id of the profile whose id (decimal) or else name equals wanted, else the
 * first profile's id; -1 when there is none. */
int vund_quality_profile_pick(const char *wanted);

/* ---- Jackett search ------------------------------------------------------ */

/* Search all Jackett indexers: by IMDb id, then by title (rows filtered to the
 * same IMDb id), then by free query, stopping at the first step with rows.
 * Needs an IMDb id or a query. Returns VUND_OK, VUND_PARTIAL (some indexers
 * failed; rows usable), VUND_ERR_INDEXERS, VUND_ERR_EMPTY or another error. */
int vund_jackett_search_imdb(const char *imdb, const char *title,
                             const char *query);
/* Free-query search; NULL or "" gives VUND_ERR_INVALID_ARG without request. */
int vund_jackett_search_query(const char *query);
/* Step that produced the current rows: 0 none, 1 IMDb id, 2 title, 3 query. */
int vund_jackett_stage(void);

/* ---- Series and movie lookup --------------------------------------------- */

/* Sonarr lookup by IMDb id (then by title when the id finds nothing); the
 * match is the first row with the same IMDb id (byte for byte) and a TVDB id.
 * VUND_OK only when a row matched. */
int vund_sonarr_lookup(const char *imdb, const char *title);
/* Radarr lookup by IMDb id; VUND_OK only when row 0 matches with a TMDb id. */
int vund_radarr_lookup_imdb(const char *imdb);
/* Lookup rows of the last lookup (or add). Strings give "" and integers -1
 * out of range; strings stay valid until the next lookup, add or
 * search-or-add. vund_lookup_match() is -1 when no row matched. */
int vund_lookup_count(void);
int vund_lookup_match(void);
const char *vund_lookup_title(int i);
const char *vund_lookup_clean_title(int i);
const char *vund_lookup_imdb(int i);
int vund_lookup_tvdb(int i);
int vund_lookup_tmdb(int i);
int vund_lookup_year(int i);
int vund_lookup_library_id(int i);

/* ---- Library membership and release search ------------------------------ */

/* Library id (> 0) of the series with TVDB id / movie with TMDb id, 0 when it
 * is not in the library, or a negative result code. */
int vund_sonarr_library_find(int id);
int vund_radarr_library_find(int id);
/* Releases of one episode (episode > 0; falls back to the season when the
 * episode is not listed) or of a whole season (episode 0), into the result
 * set. VUND_ERR_EMPTY when there is none. */
int vund_sonarr_releases(int series, int season, int episode);
int vund_radarr_releases(int movie);

/* ---- Adding to the library (needs arming) -------------------------------- */

/* Non-zero arms library writes, 0 disarms. vund_reset() disarms. */
void vund_arm_library_writes(int armed);
int vund_library_writes_armed(void);
/* Add the item unmonitored with every automatic search off. Returns the new
 * library id (> 0) or a negative result code (VUND_ERR_NOT_ARMED when writes
 * are not armed: nothing is requested). */
int vund_sonarr_add_series(int tvdb, const char *root, int qp);
int vund_radarr_add_movie(int tmdb, const char *root, int qp);
/* From an IMDb id to releases: lookup, library check, add when missing (root
 * folder and quality profile fetched; profile picked by id or name), release
 * search. Returns the release search's result. Needs arming. */
int vund_sonarr_search_or_add(const char *imdb, const char *title, int season,
                              int episode, const char *profile);
int vund_radarr_search_or_add(const char *imdb, const char *profile);

/* ---- Offline parsing and the result set -----------------------------------
 */

/* Parse a stored answer into the result set, as a live call would.
 * NULL gives VUND_ERR_INVALID_ARG ("NULL input") for the JSON parsers and
 * VUND_ERR_JSON for the Torznab one. The previous result set is released
 * first in every case. */
int vund_parse_jackett(const char *json);
int vund_parse_arr_releases(const char *json);
int vund_parse_torznab_indexers(const char *xml);

/* Rows of the current result set. Out of range: strings "", integers -1
 * (vund_result_category_count and vund_result_full_season: 0). Strings stay
 * valid until the next call that replaces the result set (search, release
 * search, Jackett test, offline parse) or vund_reset(). */
int vund_result_count(void);
const char *vund_result_title(int i);
const char *vund_result_tracker(int i);
const char *vund_result_tracker_id(int i);
const char *vund_result_guid(int i);
const char *vund_result_link(int i);
const char *vund_result_details(int i);
const char *vund_result_magnet(int i);
const char *vund_result_info_hash(int i);
const char *vund_result_category_desc(int i);
const char *vund_result_imdb(int i);
const char *vund_result_tmdb(int i);
const char *vund_result_tvdb(int i);
/* VUND_OK and *out = size (when out is not NULL) when the size is known;
 * VUND_ERR_NOT_FOUND when unknown or i is out of range. */
int vund_result_size(int i, unsigned long long *out);
int vund_result_seeders(int i);
int vund_result_peers(int i);
int vund_result_files(int i);
int vund_result_category_count(int i);
int vund_result_category(int i, int n);
/* Milliseconds since 1970-01-01 UTC; -1 unknown. */
long long vund_result_publish_date(int i);
/* Thousandths: 1000 full, 500 half, 0 freeleech; -1 unknown. */
int vund_result_download_volume_factor(int i);
int vund_result_season(int i);
int vund_result_episode(int i);
int vund_result_full_season(int i);
/* Text of any member of the row's own answer object (exact name first, then
 * ignoring case); "" when absent, an array or an object. Valid until the next
 * vund_result_field() or vund_reset(). */
const char *vund_result_field(int i, const char *name);
/* Indexer entries of the current set (Jackett answers and tests). */
int vund_indexer_count(void);
const char *vund_indexer_id(int i);
const char *vund_indexer_name(int i);
int vund_indexer_status(int i);
int vund_indexer_results(int i);
const char *vund_indexer_error(int i);
int vund_indexers_errored(void);

/* The outcome of the last call as one compact JSON document: stage, rc,
 * results, indexers, indexers_errored, warnings. "" when it cannot be built.
 * Valid until the next vund_result_json() or vund_reset(). */
const char *vund_result_json(void);

/* ---- Provider handler -----------------------------------------------------
 */

#define QENTA_OK 0
#define QENTA_E_AUTH (-1)
#define QENTA_E_NOTFOUND (-2)
#define QENTA_E_RATE (-3)
#define QENTA_E_NETWORK (-4)
#define QENTA_E_PROTOCOL (-5)
#define QENTA_E_NOTSUPPORTED (-6)
#define QENTA_E_REFUSED_WRITE (-7)
#define QENTA_E_CONFIG (-8)
#define QENTA_E_BUFFER (-9)

typedef int (*qenta_op_fn)(const kestrune_io *io, const char *a, const char *b,
                           char *out, int cap);

typedef struct qenta_handler {
  const char *runtime_type;
  unsigned int caps;
  /* Validates a settings JSON ({"Host","Port","UseHttps","APIKey","ID"}) with
   * a connection test through io, on a private context: the library's own
   * configuration and results are untouched. Writes {"RuntimeType","URL"
   * [,"ID"][,"Port"]} or {"error":...} into out (cap bytes, NUL included)
   * and returns a QENTA_* code. */
  int (*validate)(const kestrune_io *io, const char *settings, char *out,
                  int cap);
  qenta_op_fn list;       /* NULL: not supported */
  qenta_op_fn stream_url; /* NULL: not supported */
  qenta_op_fn download;   /* NULL: not supported */
} qenta_handler;

/* Handler record for "JACKETT", "SONARR" or "RADARR" (exact case); NULL for
 * anything else. Records have static storage. */
const qenta_handler *vund_qenta_handler(const char *rt);
/* The "JACKETT" record. */
const qenta_handler *qenta_get(void);

/* ---- Since 1.1 (symbol version VUND_1.1) ----------------------------------
 * Everything declared below this line is missing from a 1.0 library; a host
 * that must also run with 1.0 tests VUND_1_1 when it builds and looks the
 * functions up (dlsym) when it runs. */
#define VUND_1_1 1

/* Grab: hand row i of the current result set to the service, which fetches
 * the release through its download client (POST /api/v3/release with the
 * row's guid and indexer id). The set must come from that service's release
 * search (vund_*_releases or vund_*_search_or_add); another set, an index out
 * of range or a row without guid or indexer id gives VUND_ERR_INVALID_ARG
 * and sends nothing. Needs arming (VUND_ERR_NOT_ARMED, test log kept); a
 * service that no longer holds the release answers 404: VUND_ERR_NOT_FOUND,
 * search again. The result set stays as it is. */
int vund_sonarr_grab(int i);
int vund_radarr_grab(int i);

/* Deadline: when ms > 0, all the requests of one operation call together
 * may take at most ms milliseconds (monotonic clock, counted from the start
 * of the call). A request is not sent once nothing remains: the call ends
 * with VUND_ERR_TRANSPORT and a message naming the deadline. 0 or below
 * switches it off (the default, also after vund_reset). Like the other
 * settings it leaves the last call's diagnostics alone. */
void vund_set_deadline_ms(int ms);
int vund_deadline_ms(void);

#ifdef __cplusplus
}
#endif

#endif /* KESTRUNE_QUORVANE_INDEXER_CLIENT_H */
