/*
 * kestrune-quorvane-indexer-client.h - public interface of
 * libkestrune-quorvane-indexer-client.so (symbol versions VUND_1.0 and,
 * for the functions marked "Since 1.1", "Since 1.2" or "Since 1.3" beside
 * their topic, VUND_1.1, VUND_1.2 or VUND_1.3).
 *
 * The library finds and obtains releases of films and series through four
 * services: Jackett (indexer proxy, API v2.0 and Torznab), Sonarr (series,
 * API v3), Radarr (movies, API v3) and, since 1.2, Prowlarr (indexer
 * manager, API v1). It performs no network I/O itself:
 * the host installs a transport (kestrune-io.h) and every request goes
 * through it.
 *
 * Conventions that hold for every function below:
 *   - All state lives in a session. The functions without a session act on
 *     the default one, which always exists; since 1.3 vund_session_open()
 *     makes others, each with a state of its own, and vund_s_<name>(s, ...)
 *     is vund_<name>(...) on session s (see "Sessions" at the end).
 *   - Threads: calls on different sessions may run at the same time on
 *     different threads; they share nothing but the scripted transport's
 *     routes and counters (vund_fake_*, locked, callable from any thread).
 *     One session serves one call at a time: an operation or setting called
 *     while a call of another thread runs on the same session returns
 *     VUND_ERR_BUSY at once (a setting that returns nothing does nothing),
 *     sends nothing and changes nothing; a reading function gives its empty
 *     value meanwhile. The library starts no thread, and a transport is
 *     called on the thread of the call it serves. A 1.2 library or older
 *     has the default session only: call it from one thread at a time.
 *   - Operation functions return a result code (VUND_OK and friends) and
 *     leave it in vund_last_rc(), together with the last HTTP status, an
 *     error message and warnings, which the previous operation's ones replace.
 *   - Strings returned by the library are owned by it, NUL-terminated UTF-8,
 *     never NULL ("" when absent or out of range). Each function says how
 *     long its answer stays valid, counted in the calls on the session that
 *     returned it: a call on another session ends none. Never free one.
 *   - Strings passed in may be NULL unless stated otherwise; NULL is treated
 *     as missing and answered with a result code, never a crash. They are
 *     read during the call or copied: none is kept after it returns (the
 *     transport record of vund_set_io() is the one thing kept, not copied).
 *   - Any string the library returned is a valid argument to any function
 *     until it is invalidated: a function reads or copies its string
 *     arguments before it releases or replaces anything, so a row's title,
 *     a lookup row's IMDb id, a warning or the last error may be passed
 *     straight back (vund_radarr_search_or_add(vund_lookup_imdb(0), NULL)).
 *   - Service index: VUND_SVC_JACKETT 0, VUND_SVC_SONARR 1, VUND_SVC_RADARR 2,
 *     VUND_SVC_PROWLARR 3 (since 1.2).
 *   - Called back from inside a transport function, every function that
 *     changes the state of the session whose call the transport serves
 *     refuses with VUND_ERR_INVALID_ARG (or does nothing when it returns
 *     nothing) and the running request is not disturbed; reading functions
 *     of that session stay available (see kestrune-io.h). Other sessions
 *     take calls from there as from anywhere.
 */
#ifndef KESTRUNE_QUORVANE_INDEXER_CLIENT_H
#define KESTRUNE_QUORVANE_INDEXER_CLIENT_H

#include "kestrune-io.h"
#include "kestrune-quorvane-indexer-client-version.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Result codes ------------------------------------------------------ */

/* Every result code, one row each: X(NAME, value, meaning). It defines the
 * constants VUND_<NAME> below, and vund_strerror() answers "<NAME>" for each
 * value. A host may expand it too, for its own names or messages:
 *   #define ROW(name, value, meaning) case VUND_##name: return meaning;
 *   switch (rc) { VUND_RESULT_MAP(ROW) }
 * Operations return one of these; the library find and the adds return the
 * positive library id instead of VUND_OK. */
#define VUND_RESULT_MAP(X)                                               \
  X(PARTIAL, 1, "success, some indexers failed; results usable")         \
  X(OK, 0,                                                               \
    "success (library find and adds return the positive library id "     \
    "instead)")                                                          \
  X(ERR_TRANSPORT, -1, "the transport reported a failure")               \
  X(ERR_HTTP, -2,                                                        \
    "status outside 200..299 (not 401/403), or an error in the answer")  \
  X(ERR_AUTH, -3, "API key rejected (401/403)")                          \
  X(ERR_JSON, -4, "an answer did not have the expected form")            \
  X(ERR_NOT_CONFIGURED, -5, "the service is not configured")             \
  X(ERR_NOT_FOUND, -6, "the item sought does not exist")                 \
  X(ERR_EMPTY, -7,                                                       \
    "nothing to work with (no results, releases, root folder, profile)") \
  X(ERR_NOT_ARMED, -8, "library writes are not armed")                   \
  X(ERR_NO_IO, -9, "no transport installed")                             \
  X(ERR_INVALID_ARG, -10, "an argument or request was rejected")         \
  X(ERR_OOM, -11, "memory exhausted")                                    \
  X(ERR_INDEXERS, -12, "every indexer failed")                           \
  X(ERR_BUSY, -13, "session in use by another call")                     \
  X(ERR_RATE_LIMITED, -14,                                               \
    "HTTP 429: the service limits the rate (vund_retry_after_s)")

#define VUND_RESULT_ENUM_(name, value, meaning) VUND_##name = (value),
enum vund_result { VUND_RESULT_MAP(VUND_RESULT_ENUM_) };
#undef VUND_RESULT_ENUM_

/* ---- Services and indexer states ---------------------------------------- */

/* Service index: the svc argument of vund_base_url() and
 * vund_default_port(). */
#define VUND_SVC_JACKETT 0
#define VUND_SVC_SONARR 1
#define VUND_SVC_RADARR 2
/* Since 1.2: a 1.1 library answers vund_base_url(3) "" and
 * vund_default_port(3) 0. */
#define VUND_SVC_PROWLARR 3
/* The services of this version (3 in a 1.1 library). */
#define VUND_SVC_COUNT 4

/* Since 1.2: what a Prowlarr search looks for (vund_prowlarr_search). */
#define VUND_KIND_ANY 0
#define VUND_KIND_SERIES 1
#define VUND_KIND_MOVIE 2

/* Indexer status (vund_indexer_status): the state code Jackett reports for
 * an indexer, passed through as it comes (0 when absent or unusable).
 * VUND_INDEXER_FAILED marks an indexer whose search failed; those are the
 * ones vund_indexers_errored() counts. Every entry of a Jackett test (the
 * indexer listing) is VUND_INDEXER_LISTED. */
#define VUND_INDEXER_UNKNOWN 0
#define VUND_INDEXER_FAILED 1
#define VUND_INDEXER_LISTED 2

/* ---- Limits --------------------------------------------------------------
 * What an answer or a call can grow to; past these, the rest is dropped. */

/* Rows of one result set (with the warning "... more than 200000 ..."). */
#define VUND_MAX_RESULTS 200000
/* Categories kept per row. */
#define VUND_MAX_CATEGORIES 4096
/* Rows kept of one lookup answer. */
#define VUND_MAX_LOOKUP_ROWS 100000
/* Quality profiles kept of one fetch. */
#define VUND_MAX_PROFILES 10000
/* Warnings of one operation, entries of the test log. */
#define VUND_MAX_WARNINGS 64
#define VUND_MAX_LOG_ENTRIES 64
/* Since 1.3: extra headers per service (vund_set_header). */
#define VUND_MAX_HEADERS 16
/* Longest texts in bytes, NUL not counted; longer ones are cut: the error
 * message, each warning, each test-log text. */
#define VUND_MAX_ERROR_LEN 511
#define VUND_MAX_WARNING_LEN 511
#define VUND_MAX_LOG_TEXT_LEN 1023
/* Entries of one download queue page, and the largest page asked for. */
#define VUND_MAX_QUEUE 1000
/* Since 1.3: items kept of one item list (calendar, history, ...). */
#define VUND_MAX_ITEMS 10000

/* ---- Version, result names, diagnostics -------------------------------- */

/* Defined by headers that declare the functions marked "Since 1.1", which a
 * 1.0 library lacks: a host that must also run with 1.0 tests VUND_1_1 when
 * it builds and looks those functions up (dlsym) when it runs. */
#define VUND_1_1 1
/* The same for the functions marked "Since 1.2", which a 1.0 or 1.1 library
 * lacks. */
#define VUND_1_2 1
/* The same for the functions marked "Since 1.3". */
#define VUND_1_3 1

/* The library's version, VUND_VERSION of the headers it was built with;
 * static storage. A host that finds it different from its own VUND_VERSION
 * runs against another library than it was built for. */
const char *vund_version(void);
/* Name of a result code ("OK", "ERR_HTTP", ...: the NAME of its row in
 * VUND_RESULT_MAP); "ERR_UNKNOWN" for any value without a row. Static
 * storage. */
const char *vund_strerror(int rc);
/* Result code of the last operation call (configure, test, search, lookup,
 * library find, releases, add, search-or-add, offline parse, grab, queue,
 * search now, command state). Setting and accessor calls leave it alone. */
int vund_last_rc(void);
/* HTTP status of the last request sent during the last operation; 0 when
 * that operation sent none. A status outside the int range reads as
 * INT_MAX or INT_MIN. */
int vund_last_http_code(void);
/* Message of the last failure of the last operation; "" when none. Changes
 * with every operation call. */
const char *vund_last_error(void);
/* Warnings of the last operation (at most VUND_MAX_WARNINGS). vund_warning(i)
 * gives "" for i out of range; a warning stays valid until the next operation
 * call or vund_reset(). */
int vund_warning_count(void);
const char *vund_warning(int i);
/* Test log: keyed steps of tests, searches, lookups, release searches,
 * adds, grabs, queue pages and commands (at most VUND_MAX_LOG_ENTRIES). Keys
 * and texts give "" for i out of range and stay valid until the log is next
 * cleared (by an operation that starts a new log) or vund_reset(). */
int vund_test_log_count(void);
const char *vund_test_log_key(int i);
const char *vund_test_log_text(int i);
/* Releases everything and returns the library to its load-time state: no
 * service configured, no transport selected, writes disarmed, time-out
 * 100000 ms, no deadline. Scripted routes (vund_fake_*) are kept. Invalidates
 * every string the library handed out except the vund_fake_* answers. */
void vund_reset(void);

/* ---- Service configuration ---------------------------------------------- */

/* Configure a service. host: host name, IPv4 or IPv6 address without
 * brackets (1..253 bytes; no control bytes, space, DEL or any of
 * "#%/<>?@[\]). port: 1..65535, or 0 or below for the service's default
 * (Jackett 9117, Sonarr 8989, Radarr 7878, Prowlarr 9696). https: non-zero
 * for HTTPS. key: API key, non-empty.
 * Returns VUND_OK, VUND_ERR_INVALID_ARG (previous configuration kept) or
 * VUND_ERR_OOM (service left unconfigured, also when memory ran out while
 * the arguments were being copied). */
int vund_jackett_configure(const char *host, int port, int https,
                           const char *key);
int vund_sonarr_configure(const char *host, int port, int https,
                          const char *key);
int vund_radarr_configure(const char *host, int port, int https,
                          const char *key);

/* Since 1.2. Prowlarr, the indexer manager (API v1), configured as the
 * others: host, port, https and key as above, default port 9696. */
int vund_prowlarr_configure(const char *host, int port, int https,
                            const char *key);

/* Base URL of a configured service ("http://host:port", or what
 * vund_configure_url() made of its URL, path prefix included); "" for an
 * unknown index or an unconfigured service. Valid until the service is
 * configured again or vund_reset(). */
const char *vund_base_url(int svc);
/* Default port of a service (Prowlarr: 9696); 0 for an unknown index. */
int vund_default_port(int svc);

/* Since 1.3. The number of services of this library (VUND_SVC_COUNT of the
 * headers it was built with): every index below it is a service. */
int vund_service_count(void);

/* What a service can do, as vund_service_caps() answers it: one bit per
 * group of the calls that take a service index (below), which refuse for a
 * service without the group's bit. X(NAME, bit, what) defines
 * VUND_CAP_<NAME>; what names the group in texts ("Jackett has no download
 * queue").
 *   TEST      vund_test            RELEASES  vund_releases
 *   SEARCH    vund_search          ADD       vund_add, vund_search_or_add
 *   LOOKUP    vund_lookup          GRAB      vund_grab
 *   LIBRARY   vund_library_find    QUEUE     vund_queue
 *   COMMANDS  vund_search_now, vund_command_status
 * and, since 1.3 too:
 *   CALENDAR  vund_calendar        HEALTH        vund_health
 *   HISTORY   vund_history_since   DISK_SPACE    vund_disk_space
 *   WANTED    vund_wanted_missing  QUEUE_REMOVE  vund_queue_remove
 *   SEASON_SEARCH  vund_search_season */
#define VUND_CAP_LIST(X)                    \
  X(TEST, 0x001u, "connection test")        \
  X(SEARCH, 0x002u, "indexer search")       \
  X(LOOKUP, 0x004u, "lookup")               \
  X(LIBRARY, 0x008u, "library")             \
  X(RELEASES, 0x010u, "release search")     \
  X(ADD, 0x020u, "library add")             \
  X(GRAB, 0x040u, "grab")                   \
  X(QUEUE, 0x080u, "download queue")        \
  X(COMMANDS, 0x100u, "commands")           \
  X(CALENDAR, 0x200u, "calendar")           \
  X(HISTORY, 0x400u, "history")             \
  X(WANTED, 0x800u, "wanted list")          \
  X(HEALTH, 0x1000u, "health")              \
  X(DISK_SPACE, 0x2000u, "disk space")      \
  X(QUEUE_REMOVE, 0x4000u, "queue removal") \
  X(SEASON_SEARCH, 0x8000u, "season search")

#define VUND_CAP_ENUM_(name, bit, calls) VUND_CAP_##name = (bit),
enum vund_cap { VUND_CAP_LIST(VUND_CAP_ENUM_) };
#undef VUND_CAP_ENUM_

/* Since 1.3. The service's name ("Sonarr"), static storage; "" for an index
 * outside 0..vund_service_count()-1. */
const char *vund_service_name(int svc);
/* Since 1.3. The VUND_CAP_* bits of the service; 0 for an unknown index. */
unsigned vund_service_caps(int svc);

/* Since 1.3. Configure service svc from a URL, as a reverse proxy serves it:
 * "http" or "https" in any letter case, "://", a host (a name, an IPv4
 * address or an IPv6 address in brackets), an optional ":port" and an
 * optional path prefix ("https://nas.example/sonarr"). Without a port the
 * scheme's own (80, 443) is meant, not the service's default. The base URL
 * (vund_base_url) is the URL as given with the scheme in lower case, the
 * port in decimal where the URL names one, the trailing "/"s of the path
 * dropped, percent-escapes kept as they are; every request goes to that
 * base + the API path ("/api/v3/rootfolder"). key: the API key, non-empty.
 * Refused with VUND_ERR_INVALID_ARG and a message naming the part ("Sonarr:
 * URL must not hold a query"): url NULL or empty, blanks or control
 * characters, another scheme, user information, a query, a fragment, an
 * empty host, a host that is neither a name nor an address, a port outside
 * 1..65535, a path with a ".." segment (also as "%2e") or a character a
 * path may not hold; an unknown svc gives "unknown service". Results as for
 * vund_*_configure(): VUND_ERR_INVALID_ARG keeps the previous configuration,
 * VUND_ERR_OOM leaves the service unconfigured. A grab after the base
 * changed (its prefix included) is refused as after any new configuration.
 * The vund_*_configure() functions stay as they are: no path prefix. */
int vund_configure_url(int svc, const char *url, const char *key);

/* Since 1.3. Adds header name: value to every request to service svc (a
 * proxy's CF-Access-Client-Secret, Authorization, ...); a value NULL
 * removes the header of that name, an existing one of that name (in any
 * letter case) is replaced. At most VUND_MAX_HEADERS per service. name: an
 * HTTP token, not one the library sets (X-Api-Key, Content-Type,
 * Content-Length, Host, in any letter case); value: no CR or LF. Both are
 * copied. Returns VUND_OK, VUND_ERR_INVALID_ARG (a message naming the fault;
 * the headers stay as they were) or VUND_ERR_OOM (likewise), and leaves it
 * in vund_last_rc() as configure does. Headers are kept when the service is
 * configured again and removed by vund_reset(). Values are secrets: the
 * library masks them, like the API keys, as "***" in its error message,
 * warnings and test log (and so in vund_result_json()). Only a transport of
 * the kestrune_io2 kind carries headers: with a kestrune_io one installed,
 * every request to a service that has extra headers fails with
 * VUND_ERR_NO_IO ("Sonarr needs a transport that carries headers
 * (kestrune_io2)") and nothing is sent. */
int vund_set_header(int svc, const char *name, const char *value);

/* Since 1.3. The X-Application-Version the service svc sent in the last
 * answer that carried one ("4.0.9.2244"); "" when none was seen since the
 * service was configured with its base URL, and for an unknown index.
 * Connection tests name it in the test log (key "<prefix>_Version"). Valid
 * until the next request to that service, its configuration with another
 * base, or vund_reset(). */
const char *vund_service_version(int svc);

/* Since 1.3. The wait in seconds that the last answer's Retry-After asked
 * for (delta seconds, or an HTTP date against the clock when the answer
 * came; a date past gives 0, a wait beyond INT_MAX gives INT_MAX); -1 when
 * the last request of the last operation had no answer or its answer no
 * readable Retry-After. Set by every answer, 429 (VUND_ERR_RATE_LIMITED,
 * "Sonarr rootfolder: HTTP 429, the service limits the rate; retry after
 * 30 s", or "...; retry later" without a readable wait) and 503 alike; only
 * a kestrune_io2 transport delivers headers. */
int vund_retry_after_s(void);

/* ---- Transport selection and time-out ---------------------------------- */

/* Install the host's transport; the record is used, not copied, and must
 * stay valid and unchanged while installed. NULL removes it. */
void vund_set_io(const kestrune_io *io);

/* Since 1.3. Install a transport that carries headers (kestrune-io.h). The
 * record is copied, up to its size when that is smaller than the library's
 * (members beyond it count as NULL); ctx is kept as given and must stay
 * valid while installed. A record without request (or a size too small to
 * hold it) leaves no transport: requests fail with VUND_ERR_NO_IO. NULL
 * removes it. Replaces vund_set_io(), vund_use_fake() and
 * vund_use_fake_headers(), as each of them replaces it. With it, requests to
 * Sonarr, Radarr and Prowlarr carry the API key as the header X-Api-Key and
 * not in the URL; Jackett's keep "apikey=" in the query, which is all its
 * API reads. */
void vund_set_io2(const kestrune_io2 *io);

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

/* Since 1.1. Deadline: when ms > 0, all the requests of one operation call
 * together may take at most ms milliseconds (monotonic clock, counted from the
 * start of the call). A request is not sent once nothing remains: the call ends
 * with VUND_ERR_TRANSPORT and a message naming the deadline. 0 or below
 * switches it off (the default, also after vund_reset). Like the other
 * settings it leaves the last call's diagnostics alone. */
void vund_set_deadline_ms(int ms);
int vund_deadline_ms(void);

/* ---- Scripted in-memory transport --------------------------------------- */
/* Process-wide, and the only part of the library any thread may call at any
 * time: its route table and counters are locked. Routes match the full URL
 * byte for byte (base URL, path, "?apikey=" and the encoded key, "&" and the
 * query; with vund_use_fake_headers(), Sonarr, Radarr and Prowlarr URLs carry
 * no key: base URL, path, "?" and the query), whatever the method. */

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
 * answer is one shared buffer that the next call of the same function
 * replaces, from whichever thread it comes: the lock covers the copying,
 * not the reading. With several threads, serialise these calls and copy the
 * text before the next one. */
const char *vund_fake_last_post_url(void);
const char *vund_fake_last_post_body(void);
/* Forget every route, count and the last POST. */
void vund_fake_reset(void);

/* Since 1.3. Select the scripted transport as a kestrune_io2 (what
 * vund_set_io2() would install): requests carry their headers, routes may
 * answer with header lines. */
void vund_use_fake_headers(void);
/* Since 1.3. The header lines route url answers with ("Name: value", one
 * per line, "\n" or "\r\n" between them), NULL for none; kept when
 * vund_fake_set() or vund_fake_fail() changes the route's answer. Only the
 * kestrune_io2 form delivers them. VUND_ERR_INVALID_ARG when url is NULL,
 * VUND_ERR_OOM, else VUND_OK. */
int vund_fake_set_headers(const char *url, const char *lines);
/* Since 1.3. Method ("GET", "POST", "PUT", "DELETE") and header lines
 * ("Name: value" each, separated by "\n"; "" for none and for every
 * request through the kestrune_io form) of the last request the scripted
 * transport received; "" before any. Shared buffers as the last POST's. */
const char *vund_fake_last_method(void);
const char *vund_fake_last_headers(void);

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

/* Since 1.2. Prowlarr: lists the enabled indexers (GET /api/v1/indexer) into
 * the indexer entries of the result set, id the decimal text of Prowlarr's
 * id, status VUND_INDEXER_LISTED; then marks VUND_INDEXER_FAILED the ones
 * Prowlarr has disabled for failing (GET /api/v1/indexerstatus). Passes with
 * a warning when no indexer is enabled or when the status request fails (the
 * entries then stay listed). Test-log keys "ProwlarrV1_<step>". */
int vund_prowlarr_test(void);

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
/* Step that produced the current rows: 0 none, 1 IMDb id, 2 title, 3 query;
 * the same value as vund_search_stage(), which a Prowlarr search sets too. */
int vund_jackett_stage(void);

/* Since 1.2. Search every Prowlarr indexer, stopping at the first step with
 * rows: 1. by IMDb id (kind VUND_KIND_SERIES or VUND_KIND_MOVIE only), sent as
 * {imdbid:tt0133093} whatever form imdb has; 2. by title, rows that carry
 * another IMDb id dropped when imdb was given; 3. by the free query.
 * kind outside VUND_KIND_ANY..VUND_KIND_MOVIE, or nothing to search with:
 * VUND_ERR_INVALID_ARG, nothing sent. Nothing found: VUND_ERR_EMPTY. Every
 * chosen indexer unavailable (HTTP 400 with a message): VUND_ERR_INDEXERS
 * with Prowlarr's message; HTTP 429 (the indexers limit the rate):
 * VUND_ERR_RATE_LIMITED since 1.3 (VUND_ERR_HTTP before), the wait in
 * vund_retry_after_s(). Rows are read through the result accessors as every
 * other row; their links and magnets are Prowlarr's own proxy links, which
 * carry its API key (apikey=): mask them in anything shown or logged.
 * Prowlarr's ids are JSON integers: a tracker id, TMDb or TVDB id
 * outside 1..INT_MAX reads as absent (""), and indexerFlags null as missing
 * (download volume factor -1). */
int vund_prowlarr_search(int kind, const char *imdb, const char *title,
                         const char *query);

/* Since 1.2. Step (1, 2, 3, or 0 for none) that produced the current rows, of
 * a Jackett or a Prowlarr search; the same as vund_jackett_stage(). */
int vund_search_stage(void);

/* ---- Series and movie lookup --------------------------------------------- */

/* Every call below that sends requests may also end with what a request
 * can: VUND_ERR_NOT_CONFIGURED, VUND_ERR_NO_IO, VUND_ERR_TRANSPORT,
 * VUND_ERR_HTTP, VUND_ERR_AUTH, VUND_ERR_JSON (an answer of another form)
 * or VUND_ERR_OOM. */

/* Sonarr lookup by IMDb id (then by title when the id finds nothing); the
 * match is the first row with the same IMDb id (byte for byte) and a TVDB id.
 * VUND_OK only when a row matched; VUND_ERR_EMPTY when no row came,
 * VUND_ERR_NOT_FOUND when none matched; VUND_ERR_INVALID_ARG with neither
 * IMDb id nor title (nothing sent). */
int vund_sonarr_lookup(const char *imdb, const char *title);
/* Radarr lookup by IMDb id; VUND_OK only when row 0 matches with a TMDb id,
 * else VUND_ERR_NOT_FOUND (also when Radarr does not know the id);
 * VUND_ERR_INVALID_ARG without an IMDb id (nothing sent). */
int vund_radarr_lookup_imdb(const char *imdb);
/* Lookup rows of the last lookup (or add). Strings give "" and integers -1
 * out of range; strings stay valid until the next lookup, add or
 * search-or-add. vund_lookup_match() is -1 when no row matched. The TVDB,
 * TMDb and library ids are 0 unless the answer gives a JSON integer in
 * 1..INT_MAX (never cut to 32 bits), the year 0 when absent or outside the
 * int range. */
int vund_lookup_count(void);
int vund_lookup_match(void);
/* The fields of a lookup row, X(name, KIND, camel) in accessor order:
 * TEXT const char *vund_lookup_<name>(int i), INT int vund_lookup_<name>(int
 * i); camel as in VUND_ROW_FIELDS. */
#define VUND_LOOKUP_FIELDS(X)        \
  X(title, TEXT, "title")            \
  X(clean_title, TEXT, "cleanTitle") \
  X(imdb, TEXT, "imdb")              \
  X(tvdb, INT, "tvdb")               \
  X(tmdb, INT, "tmdb")               \
  X(year, INT, "year")               \
  X(library_id, INT, "libraryId")
const char *vund_lookup_title(int i);
const char *vund_lookup_clean_title(int i);
const char *vund_lookup_imdb(int i);
int vund_lookup_tvdb(int i);
int vund_lookup_tmdb(int i);
int vund_lookup_year(int i);
int vund_lookup_library_id(int i);

/* ---- Library membership and release search ------------------------------ */

/* Library id (> 0) of the series with TVDB id / movie with TMDb id, 0 when it
 * is not in the library, or a negative result code: VUND_ERR_INVALID_ARG
 * for an id below 1 (nothing sent) or one of the request codes above. */
int vund_sonarr_library_find(int id);
int vund_radarr_library_find(int id);
/* Releases of one episode (episode > 0; falls back to the season when the
 * episode is not listed, with a warning) or of a whole season (episode 0),
 * into the result set. VUND_OK with rows; VUND_ERR_EMPTY when there is none;
 * VUND_ERR_INVALID_ARG for a series or movie id below 1 or a negative
 * season or episode (nothing sent); or one of the request codes above. */
int vund_sonarr_releases(int series, int season, int episode);
int vund_radarr_releases(int movie);

/* ---- Adding to the library (needs arming) -------------------------------- */

/* Non-zero arms library writes, 0 disarms. vund_reset() disarms. */
void vund_arm_library_writes(int armed);
int vund_library_writes_armed(void);
/* Add the item unmonitored with every automatic search off. Returns the new
 * library id (> 0) or a negative result code (VUND_ERR_NOT_ARMED when writes
 * are not armed: nothing is requested). Nothing is posted for a root made of
 * separators only ("/", "\": VUND_ERR_EMPTY) or a root that is not UTF-8
 * (VUND_ERR_INVALID_ARG).
 * A Sonarr lookup row whose languageProfileId is a number below 1 (which
 * Sonarr v3 refuses) is added with the id of the first language profile
 * the service lists whose id is a JSON integer in 1..INT_MAX (GET
 * /api/v3/languageprofile, test-log step "SonarrV3_LanguageProfile");
 * without one it is posted as looked up.
 * Adds are not idempotent. Once the POST has gone out, VUND_ERR_TRANSPORT,
 * VUND_ERR_JSON or VUND_ERR_OOM do not prove that nothing was added (the
 * service may have stored the item and lost or garbled its answer): look the
 * item up (vund_*_library_find) before trying again. */
int vund_sonarr_add_series(int tvdb, const char *root, int qp);
int vund_radarr_add_movie(int tmdb, const char *root, int qp);
/* From an IMDb id to releases: lookup, library check, add when missing (root
 * folder and quality profile fetched; profile picked by id or name), release
 * search. Returns the release search's result. Needs arming. The add step is
 * not idempotent either (above); running the workflow again is safe, since
 * its library check finds an item a lost answer did add. */
int vund_sonarr_search_or_add(const char *imdb, const char *title, int season,
                              int episode, const char *profile);
int vund_radarr_search_or_add(const char *imdb, const char *profile);

/* Since 1.1. Grab: hand row i of the current result set to the service, which
 * fetches the release through its download client (POST /api/v3/release with
 * the row's guid and indexer id). The set must come from that service's
 * release search (vund_*_releases or vund_*_search_or_add), with the service
 * configured as it was then (another host, port, scheme or key: "search
 * again"). The row's guid goes back exactly as the service gave it, which
 * must be a non-empty JSON string without NUL; its indexerId a JSON integer
 * in 1..INT_MAX (as every id the library reads from an answer). Another set, an
 * index out of range or a row without such a guid or indexer id gives
 * VUND_ERR_INVALID_ARG and sends nothing. Needs arming (VUND_ERR_NOT_ARMED,
 * test log kept); a service that no longer holds the release answers 404:
 * VUND_ERR_NOT_FOUND, search again. The result set stays as it is. */
int vund_sonarr_grab(int i);
int vund_radarr_grab(int i);

/* Since 1.2. Hand row i of the set of a Prowlarr search back to Prowlarr,
 * which sends it to its own download client (POST /api/v1/search with guid
 * and indexerId), under the rules of vund_sonarr_grab(). Prowlarr forgets a
 * search after 30 minutes: HTTP 404 is VUND_ERR_NOT_FOUND, search again; 409
 * (the indexer failed) is VUND_ERR_HTTP. */
int vund_prowlarr_grab(int i);

/* ---- Download queue and search now --------------------------------------- */

/* Since 1.2. Download queue of Sonarr or Radarr: one page of what the
 * service's download clients hold for it (GET /api/v3/queue). page >= 1,
 * page_size 1..VUND_MAX_QUEUE, else VUND_ERR_INVALID_ARG and nothing is
 * sent. An empty queue is VUND_OK with no entries. The entries replace those
 * of the previous queue call (released first, whatever the outcome); the
 * result set is left alone. */
int vund_sonarr_queue(int page, int page_size);
int vund_radarr_queue(int page, int page_size);

/* Since 1.2. The entries of the last queue call. Out of range (or before
 * any): texts "", numbers -1. Texts stay valid until the next queue call or
 * vund_reset(). vund_queue_total() is the number of entries the service
 * holds on all pages (-1 unknown). Per entry: its id in the service's queue,
 * the series (Sonarr) or movie (Radarr) id of its item, the episode's id
 * (Sonarr; -1 for Radarr), the title, the status, how the service follows
 * the download (trackedDownloadState) and how well (trackedDownloadStatus:
 * "ok", "warning", "error"), the protocol, the download client's name, the
 * indexer, the client's download id, and the error: errorMessage when it is
 * a non-empty text, else the first non-empty message of any statusMessages
 * entry, else the first non-empty title of one; "" when none.
 * Status and tracked state pass through as the service sends them, texts
 * this library does not know included. The services define the status
 * texts queued, paused, downloading, completed, delay,
 * downloadClientUnavailable, warning, failed, fallback and unknown, and the
 * tracked states downloading, importBlocked, importPending, importing,
 * imported, failedPending, failed and ignored. */
int vund_queue_count(void);
int vund_queue_total(void);
/* The fields of a queue entry, X(name, KIND, camel), in the order of the
 * accessors and of vund_queue_json()'s entry members: TEXT const char
 * *vund_queue_<name>(int i), INT int vund_queue_<name>(int i), LONG long
 * long vund_queue_<name>(int i); camel as in VUND_ROW_FIELDS. */
#define VUND_QUEUE_FIELDS(X)               \
  X(id, INT, "id")                         \
  X(item_id, INT, "itemId")                \
  X(episode_id, INT, "episodeId")          \
  X(title, TEXT, "title")                  \
  X(status, TEXT, "status")                \
  X(tracked_state, TEXT, "trackedState")   \
  X(tracked_status, TEXT, "trackedStatus") \
  X(protocol, TEXT, "protocol")            \
  X(client, TEXT, "client")                \
  X(indexer, TEXT, "indexer")              \
  X(download_id, TEXT, "downloadId")       \
  X(error, TEXT, "error")                  \
  X(size, LONG, "size")                    \
  X(size_left, LONG, "sizeLeft")           \
  X(permille, INT, "permille")             \
  X(time_left_s, LONG, "timeLeftSeconds")  \
  X(eta, LONG, "eta")
int vund_queue_id(int i);
int vund_queue_item_id(int i);
int vund_queue_episode_id(int i);
const char *vund_queue_title(int i);
const char *vund_queue_status(int i);
const char *vund_queue_tracked_state(int i);
const char *vund_queue_tracked_status(int i);
const char *vund_queue_protocol(int i);
const char *vund_queue_client(int i);
const char *vund_queue_indexer(int i);
const char *vund_queue_download_id(int i);
const char *vund_queue_error(int i);

/* Since 1.2. The entry's progress: bytes in all and still to fetch (-1
 * unknown: the services mark sizeleft deprecated, and without it the
 * progress is unknown, never complete); done so far in thousandths,
 * 0..1000 (-1 when a size is unknown or 0); the seconds the client expects
 * to need still, and when it expects to finish in seconds since 1970-01-01
 * UTC (-1 unknown). Without timeleft (deprecated too) the seconds left are
 * those from the wall clock at the queue call to estimatedCompletionTime, 0
 * once it has passed. */
long long vund_queue_size(int i);
long long vund_queue_size_left(int i);
int vund_queue_permille(int i);
long long vund_queue_time_left_s(int i);
long long vund_queue_eta(int i);

/* Since 1.2. The entries as one compact JSON document: service, page,
 * page_size, count, total, entries (one object per entry, members named as
 * the accessors above). All or nothing, as vund_result_json(). Valid until
 * the next vund_queue_json() or vund_reset(). */
const char *vund_queue_json(void);

/* Since 1.2. Search now: the service searches the given episodes (Sonarr,
 * EpisodeSearch) or movies (Radarr, MoviesSearch) at once, monitored or not,
 * and grabs what it finds by its own rules. 1..1000 ids, each 1..INT_MAX,
 * else VUND_ERR_INVALID_ARG and nothing is sent. Needs arming
 * (VUND_ERR_NOT_ARMED, test log kept). Returns the command's id (> 0) for
 * vund_*_command_status(). VUND_ERR_JSON when the answer carries no id: the
 * command may still run. */
int vund_sonarr_search_episodes(const int *ids, int n);
int vund_radarr_search_movies(const int *ids, int n);

/* A command's state, as vund_*_command_status() returns it. */
#define VUND_CMD_QUEUED 0
#define VUND_CMD_STARTED 1
#define VUND_CMD_COMPLETED 2
#define VUND_CMD_FAILED 3
#define VUND_CMD_ABORTED 4
#define VUND_CMD_CANCELLED 5
#define VUND_CMD_ORPHANED 6
#define VUND_CMD_UNKNOWN 7 /* a state text this library does not know */

/* Since 1.2. State of a command of the service (GET /api/v3/command/<id>),
 * id >= 1: one of the VUND_CMD_* values, or a negative result code (a
 * command the service does not know: VUND_ERR_NOT_FOUND). */
int vund_sonarr_command_status(int id);
int vund_radarr_command_status(int id);

/* Since 1.2. The service's message in the last command answer that was read
 * (a search now's answer with a command id, or a state answer with a
 * status); "" when it had none or before any. A call that reads no such
 * answer (refused, failed request, an answer of another form) leaves it as
 * it was. Valid until the next command answer is read or vund_reset(). */
const char *vund_command_message(void);

/* Since 1.3. The result member of that same answer, under the same rules
 * (only reading a command answer replaces it; vund_reset() clears it):
 * 1 "successful", -1 "unsuccessful", 0 "unknown", absent or any other text
 * (letter case ignored). A command can end VUND_CMD_COMPLETED and still be
 * unsuccessful: it ran to its end without doing its work. */
int vund_command_result(void);

/* ---- Offline parsing and the result set -------------------------------- */

/* Parse a stored answer into the result set, as a live call would.
 * NULL gives VUND_ERR_INVALID_ARG ("NULL input") for the JSON parsers and
 * VUND_ERR_JSON for the Torznab one. The previous result set is released
 * first in every case. */
int vund_parse_jackett(const char *json);
int vund_parse_arr_releases(const char *json);
int vund_parse_torznab_indexers(const char *xml);

/* Since 1.3. The same for the len bytes at json, which need no NUL: a host
 * that holds an answer and its length hands it over without another copy
 * (the library makes its one copy, as the forms above do). NULL, with len 0
 * or any other, is the "NULL input" refusal; a NUL byte among the len is
 * read as the JSON reader reads any other byte there. */
int vund_parse_jackett_n(const char *json, size_t len);
int vund_parse_arr_releases_n(const char *json, size_t len);

/* The fields of a release row, one line each: X(name, KIND, camel), in the
 * order of vund_result_json()'s members. name is the accessor's suffix
 * (vund_result_<name>) and the result JSON's member, camel the name in
 * camel case; KIND says how the accessor reads it:
 *   TEXT  const char *vund_result_<name>(int i)
 *   SIZE  int vund_result_<name>(int i, unsigned long long *out)
 *   INT   int vund_result_<name>(int i), -1 unknown
 *   CATS  int vund_result_<name>_count(int i), int vund_result_<name>(i, n)
 *   TIME  long long vund_result_<name>(int i), ms since 1970, -1 unknown
 *   FLAG  int vund_result_<name>(int i), 0 or 1
 * A host generates its own tables from it:
 *   #define TEXT_ROW(name, kind, camel) TEXT_ROW_##kind(name, camel)
 *   #define TEXT_ROW_TEXT(name, camel) {camel, vund_result_##name},
 *   ... one empty TEXT_ROW_<KIND> for each other kind ...
 *   static const struct text_field k_texts[] = {VUND_ROW_FIELDS(TEXT_ROW)}; */
#define VUND_ROW_FIELDS(X)                               \
  X(title, TEXT, "title")                                \
  X(tracker, TEXT, "tracker")                            \
  X(tracker_id, TEXT, "trackerId")                       \
  X(guid, TEXT, "guid")                                  \
  X(link, TEXT, "link")                                  \
  X(details, TEXT, "details")                            \
  X(magnet, TEXT, "magnet")                              \
  X(info_hash, TEXT, "infoHash")                         \
  X(category_desc, TEXT, "categoryDesc")                 \
  X(imdb, TEXT, "imdb")                                  \
  X(tmdb, TEXT, "tmdb")                                  \
  X(tvdb, TEXT, "tvdb")                                  \
  X(size, SIZE, "size")                                  \
  X(seeders, INT, "seeders")                             \
  X(peers, INT, "peers")                                 \
  X(files, INT, "files")                                 \
  X(category, CATS, "categories")                        \
  X(publish_date, TIME, "publishDate")                   \
  X(download_volume_factor, INT, "downloadVolumeFactor") \
  X(season, INT, "season")                               \
  X(episode, INT, "episode")                             \
  X(full_season, FLAG, "fullSeason")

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
/* The row's IMDb id in the form of vund_imdb_numeric(): its bare number,
 * digits only without "tt" or leading zeros ("tt0133093" and 133093 give
 * "133093"); "" when absent, unusable or 0. */
const char *vund_result_imdb(int i);
const char *vund_result_tmdb(int i);
const char *vund_result_tvdb(int i);
/* VUND_OK and *out = size (when out is not NULL) when the size is known;
 * VUND_ERR_NOT_FOUND when unknown or i is out of range. */
int vund_result_size(int i, unsigned long long *out);
int vund_result_seeders(int i);
int vund_result_peers(int i);
/* Number of files, as any service's answer gives it; -1 unknown. */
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

/* Since 1.3. The text fields of a row by number: VUND_TEXT_<name> for each
 * TEXT field of VUND_ROW_FIELDS, its place among them (VUND_TEXT_title 0 ..
 * VUND_TEXT_tvdb), so that a host's table generated from the list names
 * them as VUND_TEXT_##name; VUND_TEXT_COUNT of them. */
#define VUND_TEXT_NUMBER_(name, kind, camel) VUND_TEXT_NUMBER_##kind(name)
#define VUND_TEXT_NUMBER_TEXT(name) VUND_TEXT_##name,
#define VUND_TEXT_NUMBER_SIZE(name)
#define VUND_TEXT_NUMBER_INT(name)
#define VUND_TEXT_NUMBER_CATS(name)
#define VUND_TEXT_NUMBER_TIME(name)
#define VUND_TEXT_NUMBER_FLAG(name)
enum vund_text_field { VUND_ROW_FIELDS(VUND_TEXT_NUMBER_) VUND_TEXT_COUNT };
/* Since 1.3. Text field `field` (VUND_TEXT_*) of row i, the very text its
 * accessor gives, and its length in bytes in *len when len is not NULL (the
 * bytes before its NUL, which the library knows: a binding need not measure
 * it). Out of range, row or field: "" and 0. Valid as long as the
 * accessor's text. */
const char *vund_result_field_text(int i, int field, size_t *len);
/* Since 1.3. Text field `field` (VUND_TEXT_*) of up to count rows from row
 * first, in one call: for k below the answer n, texts[k] and lens[k] are
 * what vund_result_field_text(first + k, field, &len) gives, valid as long
 * as they are. Either array may be NULL, to skip it; otherwise it has room
 * for count entries, and those from n on are left as they were. Returns n:
 * count, fewer when the set ends before first + count, 0 when first is at
 * or past its end. VUND_ERR_INVALID_ARG, nothing written, for a field that
 * is not a VUND_TEXT_* number, a negative first or count, or both arrays
 * NULL. Like the accessors it stores no result code, no error and no
 * warning, and allocates nothing. */
int vund_result_texts(int first, int count, int field, const char **texts,
                      size_t *lens);
/* Since 1.3. The other fields of a row by number: VUND_NUM_<name> for each
 * SIZE, INT, CATS, TIME and FLAG field of VUND_ROW_FIELDS, its place among
 * them (VUND_NUM_size 0 .. VUND_NUM_full_season), VUND_NUM_COUNT of them. */
#define VUND_NUM_NUMBER_(name, kind, camel) VUND_NUM_NUMBER_##kind(name)
#define VUND_NUM_NUMBER_TEXT(name)
#define VUND_NUM_NUMBER_SIZE(name) VUND_NUM_##name,
#define VUND_NUM_NUMBER_INT(name) VUND_NUM_##name,
#define VUND_NUM_NUMBER_CATS(name) VUND_NUM_##name,
#define VUND_NUM_NUMBER_TIME(name) VUND_NUM_##name,
#define VUND_NUM_NUMBER_FLAG(name) VUND_NUM_##name,
enum vund_number_field { VUND_ROW_FIELDS(VUND_NUM_NUMBER_) VUND_NUM_COUNT };
/* Since 1.3. Number field `field` (VUND_NUM_*) of up to count rows from row
 * first, in one call: values[k] is what the field's accessor gives for row
 * first + k: for an INT, TIME or FLAG field its answer (-1 unknown, as
 * there); for VUND_NUM_size the size, -1 when unknown (VUND_ERR_NOT_FOUND
 * there) or beyond LLONG_MAX; for VUND_NUM_category the count,
 * vund_result_category_count(). values has room for count entries; those
 * from n on are left as they were. Returns n as vund_result_texts() does;
 * VUND_ERR_INVALID_ARG, nothing written, for a field that is not a
 * VUND_NUM_* number, a negative first or count, or values NULL. It stores
 * and allocates nothing. */
int vund_result_numbers(int first, int count, int field, long long *values);

/* Text of any member of the row's own answer object (exact name first, then
 * ignoring case); "" when absent, an array or an object. Valid until the next
 * vund_result_field() or vund_reset(). */
const char *vund_result_field(int i, const char *name);
/* Indexer entries of the current set (Jackett answers and tests). Out of
 * range: texts "", status and results -1. vund_indexer_status() is one of
 * the VUND_INDEXER_* values above (or another code Jackett reports);
 * vund_indexer_results() the number of results the indexer reported, 0
 * when it did not say and for every entry of a Jackett test.
 * vund_indexers_errored() counts the entries with VUND_INDEXER_FAILED. */
int vund_indexer_count(void);
const char *vund_indexer_id(int i);
const char *vund_indexer_name(int i);
int vund_indexer_status(int i);
int vund_indexer_results(int i);
const char *vund_indexer_error(int i);
int vund_indexers_errored(void);

/* The outcome of the last call as one compact JSON document: stage, rc,
 * results, indexers, indexers_errored, warnings. All or nothing: "" when the
 * document cannot be had (no memory for its text, text that is not UTF-8),
 * never a document with parts missing. Valid until the next
 * vund_result_json() or vund_reset(). */
const char *vund_result_json(void);

/* ---- Provider handler --------------------------------------------------- */

/* The host interface's result codes, one row each: X(NAME, value, meaning),
 * defining QENTA_<NAME>. */
#define QENTA_RESULT_MAP(X)                                                   \
  X(OK, 0, "success")                                                         \
  X(E_AUTH, -1, "the service rejected the API key")                           \
  X(E_NOTFOUND, -2, "the service or the item sought was not found")           \
  X(E_RATE, -3, "the service limits the request rate (HTTP 429)")             \
  X(E_NETWORK, -4, "no exchange, no transport, or a server error")            \
  X(E_PROTOCOL, -5, "the service's answer was not understood")                \
  X(E_NOTSUPPORTED, -6, "operation not supported")                            \
  X(E_REFUSED_WRITE, -7, "a write was refused")                               \
  X(E_CONFIG, -8, "the settings or the service's configuration are unusable") \
  X(E_BUFFER, -9, "the answer does not fit into the buffer")

#define QENTA_RESULT_ENUM_(name, value, meaning) QENTA_##name = (value),
enum vund_qenta_result { QENTA_RESULT_MAP(QENTA_RESULT_ENUM_) };
#undef QENTA_RESULT_ENUM_

/* The capability bits every record of this library declares, in the host
 * interface's own encoding. */
#define VUND_QENTA_CAPS 0x20u

/* An operation of the host interface: a and b are its two text arguments,
 * the answer goes into out (cap bytes, NUL included), the result is a
 * QENTA_* code. Their contracts belong to the host interface; this library
 * provides none of them (list, stream_url and download are NULL in every
 * record). */
typedef int (*qenta_op_fn)(const kestrune_io *io, const char *a, const char *b,
                           char *out, int cap);

/* A provider handler: the host looks a record up by its runtime type and
 * calls the operations it points to. The records of this library serve one
 * service each and support validate only. */
typedef struct qenta_handler {
  /* The runtime type the record serves: "JACKETT", "SONARR", "RADARR" or
   * "PROWLARR". */
  const char *runtime_type;
  /* Capability bits: VUND_QENTA_CAPS in every record. */
  unsigned int caps;
  /* Validates a settings JSON object with a connection test of its service
   * through io (the test of vund_*_test(): GET requests only, never a
   * write).
   * Settings: the string members "Host", "APIKey" (both required) and "ID";
   * "Port" as decimal text or a JSON integer (absent or empty: the default
   * port); "UseHttps" as JSON true or the text "true" in any letter case
   * (HTTPS). Members of another JSON type count as absent, others are
   * ignored.
   * Answer in out: {"RuntimeType","URL"} plus "ID" (a new UUID) when the
   * settings had none, plus "Port" (the default port, as text) when "Port"
   * was not a usable port; or {"error": message} on failure. An answer that
   * does not fit into cap bytes leaves out "" (success: QENTA_E_BUFFER;
   * failure: its own code).
   * out NULL or cap < 1: QENTA_E_BUFFER, nothing written. settings NULL or
   * not a JSON object, Host or APIKey missing or empty: QENTA_E_CONFIG. io
   * NULL: QENTA_E_NETWORK ("no transport"); io without http_get likewise.
   * The test's result code maps to the answer's code: VUND_OK and
   * VUND_PARTIAL -> QENTA_OK; VUND_ERR_TRANSPORT, VUND_ERR_NO_IO ->
   * QENTA_E_NETWORK; VUND_ERR_RATE_LIMITED -> QENTA_E_RATE; VUND_ERR_HTTP ->
   * QENTA_E_RATE for HTTP 429,
   * QENTA_E_NOTFOUND for 404, QENTA_E_NETWORK for 500 and above,
   * QENTA_E_PROTOCOL otherwise; VUND_ERR_AUTH -> QENTA_E_AUTH;
   * VUND_ERR_JSON -> QENTA_E_PROTOCOL; VUND_ERR_NOT_FOUND ->
   * QENTA_E_NOTFOUND; every other code (a Sonarr or Radarr without root
   * folder or quality profile: VUND_ERR_EMPTY) -> QENTA_E_CONFIG.
   * It runs on a private session of its own: the configuration, transport
   * selection, results and diagnostics of every session stay as they were,
   * and validations may run on several threads at once, beside calls on any
   * session. A transport that honours vund_timeout_ms() sees the default
   * session's time-out during validation (100000 while a call of another
   * thread runs on the default session). */
  int (*validate)(const kestrune_io *io, const char *settings, char *out,
                  int cap);
  qenta_op_fn list;       /* NULL: not supported */
  qenta_op_fn stream_url; /* NULL: not supported */
  qenta_op_fn download;   /* NULL: not supported */
} qenta_handler;

/* Handler record for "JACKETT", "SONARR", "RADARR" or "PROWLARR" (exact case;
 * the Prowlarr record needs a 1.2 library, default port 9696, its test is
 * vund_prowlarr_test()); NULL for anything else. Records have static
 * storage. */
const qenta_handler *vund_qenta_handler(const char *rt);
/* The "JACKETT" record. */
const qenta_handler *qenta_get(void);

/* ---- Calls by service index ---------------------------------------------
 * Since 1.3 the calls below stand for the per-service ones above, which stay
 * and give the same: svc is a VUND_SVC_* index. Each one refuses with
 * VUND_ERR_INVALID_ARG and sends nothing when svc is outside
 * 0..vund_service_count()-1 or the service lacks the call's VUND_CAP_* bit
 * (the message names both, "Jackett has no download queue"); otherwise it
 * is the named call of that service: the same requests, rows, test log,
 * texts and codes. */

/* Since 1.3. vund_jackett_configure() and the others; p 0 or below is the
 * service's default port (vund_default_port). */
int vund_configure(int svc, const char *host, int port, int https,
                   const char *key);
/* Since 1.3. VUND_CAP_TEST: vund_jackett_test() and the others. */
int vund_test(int svc);
/* Since 1.3. VUND_CAP_SEARCH: vund_prowlarr_search(); for Jackett,
 * vund_jackett_search_imdb(), kind only checked (outside
 * VUND_KIND_ANY..VUND_KIND_MOVIE: VUND_ERR_INVALID_ARG, nothing sent). */
int vund_search(int svc, int kind, const char *imdb, const char *title,
                const char *query);
/* Since 1.3. VUND_CAP_LOOKUP: vund_sonarr_lookup(),
 * vund_radarr_lookup_imdb() (title unused). */
int vund_lookup(int svc, const char *imdb, const char *title);
/* Since 1.3. VUND_CAP_LIBRARY: vund_sonarr_library_find() (TVDB id),
 * vund_radarr_library_find() (TMDb id). */
int vund_library_find(int svc, int id);
/* Since 1.3. VUND_CAP_RELEASES: vund_sonarr_releases(),
 * vund_radarr_releases() (id the movie's; season and episode unused). */
int vund_releases(int svc, int id, int season, int episode);
/* Since 1.3. VUND_CAP_ADD: vund_sonarr_add_series(), vund_radarr_add_movie()
 * (id the TVDB or TMDb id, profile the quality profile's id). */
int vund_add(int svc, int id, const char *root, int profile);
/* Since 1.3. VUND_CAP_ADD: vund_sonarr_search_or_add(),
 * vund_radarr_search_or_add() (title, season and episode unused). */
int vund_search_or_add(int svc, const char *imdb, const char *title, int season,
                       int episode, const char *profile);
/* Since 1.3. VUND_CAP_GRAB: vund_sonarr_grab() and the others. */
int vund_grab(int svc, int row);
/* Since 1.3. VUND_CAP_QUEUE: vund_sonarr_queue(), vund_radarr_queue(). */
int vund_queue(int svc, int page, int page_size);
/* Since 1.3. VUND_CAP_COMMANDS: vund_sonarr_search_episodes(),
 * vund_radarr_search_movies(). */
int vund_search_now(int svc, const int *ids, int n);
/* Since 1.3. VUND_CAP_COMMANDS: vund_sonarr_command_status(),
 * vund_radarr_command_status(). */
int vund_command_status(int svc, int id);

/* ---- Acting on the queue; a season's search ------------------------------ */

/* Since 1.3. What vund_queue_remove() does besides removing the entry: leave
 * the download in the client (else the client drops it and its files), add
 * the release to the blocklist, and with it blocklisted, not search for
 * another. */
#define VUND_QUEUE_KEEP_IN_CLIENT 1
#define VUND_QUEUE_BLOCKLIST 2
#define VUND_QUEUE_SKIP_REDOWNLOAD 4

/* Since 1.3. Removes entry id (vund_queue_id) from the queue of Sonarr or
 * Radarr: DELETE /api/v3/queue/<id>?removeFromClient=true|false
 * &blocklist=true|false&skipRedownload=true|false after the flags. Needs
 * arming. A service without VUND_CAP_QUEUE_REMOVE, an id outside
 * 1..INT_MAX or an unknown flag bit is VUND_ERR_INVALID_ARG, nothing sent; an
 * entry the service does not hold (HTTP 404) VUND_ERR_NOT_FOUND. A transport of
 * the first kind (kestrune_io: GET and POST only) cannot send it:
 * VUND_ERR_NO_IO naming kestrune_io2, nothing sent. The queue entries read
 * before stay as they were. */
int vund_queue_remove(int svc, int id, unsigned flags);

/* Since 1.3. Search now for a whole season (Sonarr, SeasonSearch: POST
 * /api/v3/command with seriesId and seasonNumber). series 1..INT_MAX, season
 * 0..INT_MAX; a service without VUND_CAP_SEASON_SEARCH or other numbers are
 * VUND_ERR_INVALID_ARG, nothing sent. Needs arming; returns the command's id
 * as vund_search_now() does, for vund_command_status(). */
int vund_search_season(int svc, int series, int season);

/* ---- Item lists: calendar, history, wanted, health, disk space ------------
 */

/* Since 1.3. The fields of an item, one row each: X(NAME, value, kind,
 * json). It defines VUND_ITEM_<NAME> below; kind is TEXT (read with
 * vund_item_text) or NUMBER (vund_item_number), json the member name in
 * vund_items_json(). Which list fills which field:
 *   ID           the episode's or movie's id (calendar, wanted); the
 *                record's id (history)
 *   SUBJECT_ID   the episode or movie the item is about (history:
 *                episodeId or movieId; calendar and wanted: their own id)
 *   SERIES_ID    seriesId (Sonarr)
 *   TITLE        episode or movie title; history: sourceTitle
 *   SERIES_TITLE the included series' title (Sonarr)
 *   SEASON, EPISODE  seasonNumber, episodeNumber (Sonarr)
 *   DATE         Unix seconds: airDateUtc (Sonarr); Radarr calendar: the
 *                release date that falls in the range; Radarr wanted: the
 *                earliest release date; history: date
 *   KIND         "airing" (Sonarr calendar and wanted); Radarr calendar and
 *                wanted: "cinemas", "digital" or "physical" after the date;
 *                history: eventType; health: type
 *   HAS_FILE, MONITORED  hasFile, monitored: 0 or 1
 *   DOWNLOAD_ID  history downloadId
 *   QUALITY      history quality.quality.name
 *   SOURCE, MESSAGE, WIKI  health source, message, wikiUrl
 *   PATH, LABEL, FREE, TOTAL  disk path, label, freeSpace and totalSpace
 *                (bytes)
 * Ids are JSON integers in 1..INT_MAX, else none. */
#define VUND_ITEM_FIELDS(X)                \
  X(ID, 0, NUMBER, "id")                   \
  X(SUBJECT_ID, 1, NUMBER, "subject_id")   \
  X(SERIES_ID, 2, NUMBER, "series_id")     \
  X(TITLE, 3, TEXT, "title")               \
  X(SERIES_TITLE, 4, TEXT, "series_title") \
  X(SEASON, 5, NUMBER, "season")           \
  X(EPISODE, 6, NUMBER, "episode")         \
  X(DATE, 7, NUMBER, "date")               \
  X(KIND, 8, TEXT, "kind")                 \
  X(HAS_FILE, 9, NUMBER, "has_file")       \
  X(MONITORED, 10, NUMBER, "monitored")    \
  X(DOWNLOAD_ID, 11, TEXT, "download_id")  \
  X(QUALITY, 12, TEXT, "quality")          \
  X(SOURCE, 13, TEXT, "source")            \
  X(MESSAGE, 14, TEXT, "message")          \
  X(WIKI, 15, TEXT, "wiki")                \
  X(PATH, 16, TEXT, "path")                \
  X(LABEL, 17, TEXT, "label")              \
  X(FREE, 18, NUMBER, "free")              \
  X(TOTAL, 19, NUMBER, "total")

#define VUND_ITEM_ENUM_(name, value, kind, json) VUND_ITEM_##name = (value),
enum vund_item_field { VUND_ITEM_FIELDS(VUND_ITEM_ENUM_) };
#undef VUND_ITEM_ENUM_

/* Since 1.3. Each call replaces the item list (released first, whatever the
 * outcome; on failure it is empty). A service without the list (its
 * VUND_CAP_* bit) refuses with VUND_ERR_INVALID_ARG, nothing sent. Times are
 * Unix seconds, sent as ISO 8601 UTC; 0..253402300799 (up to the end of 9999),
 * else VUND_ERR_INVALID_ARG. An answer that is not the list the service defines
 * is VUND_ERR_JSON; past VUND_MAX_ITEMS items the rest is dropped with a
 * warning that says how many.
 *   vund_calendar: Sonarr GET /api/v3/calendar?start=&end=&includeSeries=true,
 *     one item per episode; Radarr GET /api/v3/calendar?start=&end=, one
 *     item per release date of a movie inside start..end, a movie's earliest
 *     first. end before start is refused.
 *   vund_history_since: GET /api/v3/history/since?date= (Sonarr adds
 *     &includeSeries=true&includeEpisode=true), one item per record.
 *   vund_wanted_missing: GET /api/v3/wanted/missing?page=&pageSize= (Sonarr
 *     adds &includeSeries=true), one item per record in the service's order;
 *     page >= 1, page_size 1..VUND_MAX_ITEMS. vund_item_total() is the
 *     service's totalRecords. Radarr answering 404: VUND_ERR_NOT_FOUND
 *     "Radarr before 5.6 has no wanted list".
 *   vund_health: GET /api/v3/health (Prowlarr /api/v1/health), one item per
 *     check.
 *   vund_disk_space: Sonarr and Radarr GET /api/v3/diskspace, one item per
 *     disk. */
int vund_calendar(int svc, long long start, long long end);
int vund_history_since(int svc, long long since);
int vund_wanted_missing(int svc, int page, int page_size);
int vund_health(int svc);
int vund_disk_space(int svc);

/* Since 1.3. The items of the last list call. vund_item_total() is -1 when
 * the answer gave no total. vund_item_text() is "" for an item without that
 * text, an index or field out of range or a NUMBER field; valid until the
 * next list call or vund_reset(). vund_item_number() is -1 likewise (every
 * number is 0 or more). */
int vund_item_count(void);
int vund_item_total(void);
const char *vund_item_text(int i, int field);
long long vund_item_number(int i, int field);

/* Since 1.3. The items as one compact JSON document: {"service": "sonarr",
 * "list": "calendar" (or "history", "wanted", "health", "disk"), "items":
 * [...]}, each item an object of its filled fields (the json names of
 * VUND_ITEM_FIELDS, in that order). Before any list call or after a failed
 * one: service and list "", no items. All or nothing, as vund_result_json():
 * "" when memory ran out or a text is not UTF-8. Valid until the next
 * vund_items_json() or vund_reset(). */
const char *vund_items_json(void);
/* ---- Sessions ------------------------------------------------------------ */

/* Since 1.3. A session: a state of the library of its own, with everything
 * the functions without a session keep in the default one (each service's
 * configuration, the transport, time-out, deadline and arming, the result
 * set, lookup rows, root folder and profiles, the queue, the command message,
 * the test log, warnings, the error message and codes). vund_session_open()
 * returns a new one in the load-time state (no service configured, no
 * transport, writes disarmed, time-out 100000 ms); NULL only when memory is
 * exhausted. An unused session holds about 1.3 KiB. vund_session_close()
 * releases everything it holds; every text it handed out is then invalid
 * and s must not be used again. It returns VUND_OK, also for NULL, or
 * VUND_ERR_BUSY, releasing nothing, while a call runs on s (on another
 * thread, or from inside the call's own transport). The default session
 * cannot be closed; vund_reset() empties it. */
typedef struct vund_session vund_session;
vund_session *vund_session_open(void);
int vund_session_close(vund_session *s);

/* Since 1.3. The session forms: vund_s_<name>(s, ...) is vund_<name>(...)
 * acting on session s instead of the default one: the same arguments after
 * s, the same answers, the same lifetimes of the texts (now counted in the
 * calls on s). The per-service names (vund_sonarr_test() and the like) have
 * none: their session forms are the calls by service index. While a call of
 * another thread runs on s, an operation or a
 * setting that returns a code answers VUND_ERR_BUSY at once, sends nothing
 * and stores no result code; a setting that returns nothing does nothing; a
 * reading function gives its empty value (0 for the counts, codes and
 * flags, "" for texts, -1 or VUND_ERR_NOT_FOUND as for an index out of
 * range, 100000 for the time-out). A NULL session gives those empty values
 * too, and VUND_ERR_INVALID_ARG from operations and from vund_s_use_curl.
 * The diagnostics of the last call on s: */
int vund_s_last_rc(vund_session *s);
int vund_s_last_http_code(vund_session *s);
const char *vund_s_last_error(vund_session *s);
int vund_s_warning_count(vund_session *s);
const char *vund_s_warning(vund_session *s, int i);
int vund_s_test_log_count(vund_session *s);
const char *vund_s_test_log_key(vund_session *s, int i);
const char *vund_s_test_log_text(vund_session *s, int i);
/* Since 1.3. The session's load-time state again: vund_reset() on s. */
void vund_s_reset(vund_session *s);

/* Since 1.3. The calls by service index, on s. */
int vund_s_configure(vund_session *s, int svc, const char *host, int port,
                     int https, const char *key);
int vund_s_test(vund_session *s, int svc);
int vund_s_search(vund_session *s, int svc, int kind, const char *imdb,
                  const char *title, const char *query);
int vund_s_lookup(vund_session *s, int svc, const char *imdb,
                  const char *title);
int vund_s_library_find(vund_session *s, int svc, int id);
int vund_s_releases(vund_session *s, int svc, int id, int season, int episode);
int vund_s_add(vund_session *s, int svc, int id, const char *root, int profile);
int vund_s_search_or_add(vund_session *s, int svc, const char *imdb,
                         const char *title, int season, int episode,
                         const char *profile);
int vund_s_grab(vund_session *s, int svc, int row);
int vund_s_queue(vund_session *s, int svc, int page, int page_size);
int vund_s_search_now(vund_session *s, int svc, const int *ids, int n);
int vund_s_command_status(vund_session *s, int svc, int id);
int vund_s_calendar(vund_session *s, int svc, long long start, long long end);
int vund_s_history_since(vund_session *s, int svc, long long since);
int vund_s_wanted_missing(vund_session *s, int svc, int page, int page_size);
int vund_s_health(vund_session *s, int svc);
int vund_s_disk_space(vund_session *s, int svc);
int vund_s_queue_remove(vund_session *s, int svc, int id, unsigned flags);
int vund_s_search_season(vund_session *s, int svc, int series, int season);

/* Since 1.3. Transport, time-out, deadline and arming of s, and the base
 * URL of a service configured on s. vund_s_use_fake(s) selects the scripted
 * transport for s; its routes are the process's, shared by every session. A
 * transport serving s reads its time-out with vund_s_timeout_ms(s). */
void vund_s_set_io(vund_session *s, const kestrune_io *io);
void vund_s_use_fake(vund_session *s);
int vund_s_use_curl(vund_session *s);
void vund_s_set_timeout_ms(vund_session *s, int ms);
void vund_s_set_deadline_ms(vund_session *s, int ms);
void vund_s_arm_library_writes(vund_session *s, int armed);
const char *vund_s_base_url(vund_session *s, int svc);
int vund_s_timeout_ms(vund_session *s);
int vund_s_deadline_ms(vund_session *s);
int vund_s_library_writes_armed(vund_session *s);

/* Since 1.3. Configuration by URL base and extra headers of a service on s,
 * the version it last answered with, the wait its last rate limit asked for,
 * and the transports that carry headers (the host's and the scripted one). */
int vund_s_configure_url(vund_session *s, int svc, const char *url,
                         const char *key);
int vund_s_set_header(vund_session *s, int svc, const char *name,
                      const char *value);
const char *vund_s_service_version(vund_session *s, int svc);
int vund_s_retry_after_s(vund_session *s);
void vund_s_set_io2(vund_session *s, const kestrune_io2 *io);
void vund_s_use_fake_headers(vund_session *s);

/* Since 1.3. IMDb number (into a buffer of s), root folder and quality
 * profiles of the last fetch on s, and the stage of its last search. */
const char *vund_s_imdb_numeric(vund_session *s, const char *id);
const char *vund_s_rootfolder(vund_session *s);
int vund_s_quality_profile_count(vund_session *s);
int vund_s_quality_profile_id(vund_session *s, int i);
const char *vund_s_quality_profile_name(vund_session *s, int i);
int vund_s_quality_profile_pick(vund_session *s, const char *wanted);
int vund_s_search_stage(vund_session *s);

/* Since 1.3. Offline parses into the result set of s. */
int vund_s_parse_jackett(vund_session *s, const char *json);
int vund_s_parse_arr_releases(vund_session *s, const char *json);
int vund_s_parse_torznab_indexers(vund_session *s, const char *xml);
int vund_s_parse_jackett_n(vund_session *s, const char *json, size_t len);
int vund_s_parse_arr_releases_n(vund_session *s, const char *json, size_t len);

/* Since 1.3. Lookup rows of s. */
int vund_s_lookup_count(vund_session *s);
int vund_s_lookup_match(vund_session *s);
const char *vund_s_lookup_title(vund_session *s, int i);
const char *vund_s_lookup_clean_title(vund_session *s, int i);
const char *vund_s_lookup_imdb(vund_session *s, int i);
int vund_s_lookup_tvdb(vund_session *s, int i);
int vund_s_lookup_tmdb(vund_session *s, int i);
int vund_s_lookup_year(vund_session *s, int i);
int vund_s_lookup_library_id(vund_session *s, int i);

/* Since 1.3. The result set of s: its rows, any member of a row's answer
 * object, its indexer entries, and the whole outcome as one JSON text. */
int vund_s_result_count(vund_session *s);
const char *vund_s_result_title(vund_session *s, int i);
const char *vund_s_result_tracker(vund_session *s, int i);
const char *vund_s_result_tracker_id(vund_session *s, int i);
const char *vund_s_result_guid(vund_session *s, int i);
const char *vund_s_result_link(vund_session *s, int i);
const char *vund_s_result_details(vund_session *s, int i);
const char *vund_s_result_magnet(vund_session *s, int i);
const char *vund_s_result_info_hash(vund_session *s, int i);
const char *vund_s_result_category_desc(vund_session *s, int i);
const char *vund_s_result_imdb(vund_session *s, int i);
const char *vund_s_result_tmdb(vund_session *s, int i);
const char *vund_s_result_tvdb(vund_session *s, int i);
int vund_s_result_size(vund_session *s, int i, unsigned long long *out);
int vund_s_result_seeders(vund_session *s, int i);
int vund_s_result_peers(vund_session *s, int i);
int vund_s_result_files(vund_session *s, int i);
int vund_s_result_category_count(vund_session *s, int i);
int vund_s_result_category(vund_session *s, int i, int category);
long long vund_s_result_publish_date(vund_session *s, int i);
int vund_s_result_download_volume_factor(vund_session *s, int i);
int vund_s_result_season(vund_session *s, int i);
int vund_s_result_episode(vund_session *s, int i);
int vund_s_result_full_season(vund_session *s, int i);
const char *vund_s_result_field(vund_session *s, int i, const char *name);
const char *vund_s_result_field_text(vund_session *s, int i, int field,
                                     size_t *len);
int vund_s_indexer_count(vund_session *s);
const char *vund_s_indexer_id(vund_session *s, int i);
const char *vund_s_indexer_name(vund_session *s, int i);
int vund_s_indexer_status(vund_session *s, int i);
int vund_s_indexer_results(vund_session *s, int i);
const char *vund_s_indexer_error(vund_session *s, int i);
int vund_s_indexers_errored(vund_session *s);
const char *vund_s_result_json(vund_session *s);

/* Since 1.3. The block reads of s. Unlike the other reading functions they
 * answer VUND_ERR_BUSY while a call of another thread runs on s, and
 * VUND_ERR_INVALID_ARG for a NULL session, writing nothing, so that a host
 * reading block by block never takes either for the end of the set. From
 * inside the transport of a call on s they read as the accessors do. */
int vund_s_result_texts(vund_session *s, int first, int count, int field,
                        const char **texts, size_t *lens);
int vund_s_result_numbers(vund_session *s, int first, int count, int field,
                          long long *values);

/* Since 1.3. The last item list of s. */
int vund_s_item_count(vund_session *s);
int vund_s_item_total(vund_session *s);
const char *vund_s_item_text(vund_session *s, int i, int field);
long long vund_s_item_number(vund_session *s, int i, int field);
const char *vund_s_items_json(vund_session *s);

/* Since 1.3. The last queue page of s (entries, progress, JSON) and the
 * message and result of its last command answer. */
int vund_s_queue_count(vund_session *s);
int vund_s_queue_total(vund_session *s);
int vund_s_queue_id(vund_session *s, int i);
int vund_s_queue_item_id(vund_session *s, int i);
int vund_s_queue_episode_id(vund_session *s, int i);
const char *vund_s_queue_title(vund_session *s, int i);
const char *vund_s_queue_status(vund_session *s, int i);
const char *vund_s_queue_tracked_state(vund_session *s, int i);
const char *vund_s_queue_tracked_status(vund_session *s, int i);
const char *vund_s_queue_protocol(vund_session *s, int i);
const char *vund_s_queue_client(vund_session *s, int i);
const char *vund_s_queue_indexer(vund_session *s, int i);
const char *vund_s_queue_download_id(vund_session *s, int i);
const char *vund_s_queue_error(vund_session *s, int i);
long long vund_s_queue_size(vund_session *s, int i);
long long vund_s_queue_size_left(vund_session *s, int i);
int vund_s_queue_permille(vund_session *s, int i);
long long vund_s_queue_time_left_s(vund_session *s, int i);
long long vund_s_queue_eta(vund_session *s, int i);
const char *vund_s_queue_json(vund_session *s);
const char *vund_s_command_message(vund_session *s);
int vund_s_command_result(vund_session *s);

#ifdef __cplusplus
}
#endif

#endif /* KESTRUNE_QUORVANE_INDEXER_CLIENT_H */
