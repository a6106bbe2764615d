// calls.h - the one list of the functions that act on a session. Each row
// X(return type, name, parameters, arguments, answer) makes both forms:
// vund_<name>(parameters) on the default session and
// vund_s_<name>(vund_session *s, parameters). The answer is what the call
// gives when it cannot run: for a reading function its empty value (no
// session, or one in use by a call on another thread; a block read answers
// with the refusal, vund_read_refused); for a setting or an
// operation the answer for a NULL session (one in use elsewhere answers
// VUND_ERR_BUSY). The source file that implements a part expands it with the
// kind's pair macro of api.h; the public header declares both forms and
// src/vund.map lists them.
#pragma once

// ---- Diagnostics and settings (settings.cpp) -------------------------------

#define VUND_DIAG_READS(X)                                          \
  X(int, last_rc, (), (), 0)                                        \
  X(int, last_http_code, (), (), 0)                                 \
  X(const char *, last_error, (), (), vund_empty)                   \
  X(int, warning_count, (), (), 0)                                  \
  X(const char *, warning, (int i), (i), vund_empty)                \
  X(int, test_log_count, (), (), 0)                                 \
  X(const char *, test_log_key, (int i), (i), vund_empty)           \
  X(const char *, test_log_text, (int i), (i), vund_empty)          \
  X(const char *, base_url, (int svc), (svc), vund_empty)           \
  X(int, timeout_ms, (), (), k_vund_default_timeout_ms)             \
  X(int, deadline_ms, (), (), 0)                                    \
  X(int, library_writes_armed, (), (), 0)                           \
  X(const char *, imdb_numeric, (const char *id), (id), vund_empty) \
  X(const char *, rootfolder, (), (), vund_empty)                   \
  X(int, quality_profile_count, (), (), 0)                          \
  X(int, quality_profile_id, (int i), (i), -1)                      \
  X(const char *, quality_profile_name, (int i), (i), vund_empty)   \
  X(int, quality_profile_pick, (const char *wanted), (wanted), -1)  \
  X(int, search_stage, (), (), 0)                                   \
  X(const char *, service_version, (int svc), (svc), vund_empty)    \
  X(int, retry_after_s, (), (), -1)

#define VUND_SETTINGS(X)                             \
  X(void, reset, (), (), )                           \
  X(void, set_io, (const kestrune_io *io), (io), )   \
  X(void, set_io2, (const kestrune_io2 *io), (io), ) \
  X(void, use_fake, (), (), )                        \
  X(void, use_fake_headers, (), (), )                \
  X(int, use_curl, (), (), ERR_INVALID_ARG)          \
  X(void, set_timeout_ms, (int ms), (ms), )          \
  X(void, set_deadline_ms, (int ms), (ms), )         \
  X(void, arm_library_writes, (int armed), (armed), )

// ---- Configuration by URL, extra headers (exports.cpp) ----------------------

#define VUND_CONFIG_OPS(X)                                           \
  X(int, configure_url, (int svc, const char *url, const char *key), \
    (svc, url, key), ERR_INVALID_ARG)                                \
  X(int, set_header, (int svc, const char *name, const char *value), \
    (svc, name, value), ERR_INVALID_ARG)

// ---- Offline parses (exports.cpp) ------------------------------------------

#define VUND_PARSES(X)                                                      \
  X(int, parse_jackett, (const char *json), (json), ERR_INVALID_ARG)        \
  X(int, parse_arr_releases, (const char *json), (json), ERR_INVALID_ARG)   \
  X(int, parse_torznab_indexers, (const char *xml), (xml), ERR_INVALID_ARG) \
  X(int, parse_jackett_n, (const char *json, size_t len), (json, len),      \
    ERR_INVALID_ARG)                                                        \
  X(int, parse_arr_releases_n, (const char *json, size_t len), (json, len), \
    ERR_INVALID_ARG)

// ---- Lookup rows, the result set (accessors.cpp) ---------------------------
// The fields of rows and lookup rows are read by functions generated from
// VUND_ROW_FIELDS and VUND_LOOKUP_FIELDS there.

#define VUND_LOOKUP_READS(X) \
  X(int, lookup_count, (), (), 0) X(int, lookup_match, (), (), -1)

#define VUND_SET_READS(X)                                                      \
  X(int, result_count, (), (), 0)                                              \
  X(const char *, result_field, (int i, const char *name), (i, name),          \
    vund_empty)                                                                \
  X(const char *, result_field_text, (int i, int field, size_t *len),          \
    (i, field, len), vund_no_text(len))                                        \
  X(int, result_texts,                                                         \
    (int first, int count, int field, const char **texts, size_t *lens),       \
    (first, count, field, texts, lens), vund_read_refused(s))                  \
  X(int, result_numbers, (int first, int count, int field, long long *values), \
    (first, count, field, values), vund_read_refused(s))                       \
  X(int, indexer_count, (), (), 0)                                             \
  X(const char *, indexer_id, (int i), (i), vund_empty)                        \
  X(const char *, indexer_name, (int i), (i), vund_empty)                      \
  X(int, indexer_status, (int i), (i), -1)                                     \
  X(int, indexer_results, (int i), (i), -1)                                    \
  X(const char *, indexer_error, (int i), (i), vund_empty)                     \
  X(int, indexers_errored, (), (), 0)

// ---- The result JSON (result_json.cpp) --------------------------------------

#define VUND_JSON_READS(X) X(const char *, result_json, (), (), vund_empty)

// ---- Queue and commands (queue.cpp) -----------------------------------------
// The entries' fields are read by functions generated from VUND_QUEUE_FIELDS
// there.

#define VUND_QUEUE_READS(X)                            \
  X(int, queue_count, (), (), 0)                       \
  X(int, queue_total, (), (), -1)                      \
  X(const char *, queue_json, (), (), vund_empty)      \
  X(const char *, command_message, (), (), vund_empty) \
  X(int, command_result, (), (), 0)

// ---- Item lists (items.cpp) -------------------------------------------------

#define VUND_ITEM_READS(X)                                               \
  X(int, item_count, (), (), 0)                                          \
  X(int, item_total, (), (), -1)                                         \
  X(const char *, item_text, (int i, int field), (i, field), vund_empty) \
  X(long long, item_number, (int i, int field), (i, field), -1)          \
  X(const char *, items_json, (), (), vund_empty)
