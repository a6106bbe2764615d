// services.h - the request sequences against the services, one source file
// per service family, and the context they work on. Each service is one row
// of k_vund_services (names, paths) and one of k_vund_ops (what it does).
#pragma once

#include <stdio.h>

#include "rset/rset.h"

// ---- The context -----------------------------------------------------------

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
  vund_rset store;  // the answer, its document and the arena of made texts
  vund_qentry *e;
  int n;
  int total;  // totalRecords, -1 unknown
  int page;   // as the answer gives them, -1 unknown
  int page_size;
  int svc;  // the service that answered, 0 none
};

// The whole state of the library: the frame and what the operations leave.
// g_vund is the process-wide instance; the provider handler builds private
// ones on its stack.
struct vund_ctx : vund_frame {
  vund_rset rs;
  int stage;
  char *lktext;  // the answer lkdoc was read from in place
  yyjson_doc *lkdoc;
  vund_lrow *lk;
  int nlk;
  int lkmatch;
  char *root;
  int *qp_id;
  char **qp_name;
  int nqp;
  char *json_out;
  char *field_out;
  vund_queue queue;
  char *queue_out;  // the last vund_queue_json
  char *cmd_msg;    // message of the last command answer
  int cmd_result;   // and its result: 1 successful, -1 unsuccessful, 0 unknown
  char imdbnum[64];
};

// Releases everything a context owns and returns it to its empty state.
void vund_ctx_free(vund_ctx *c);
void vund_lookup_free(vund_ctx *c);
void vund_root_free(vund_ctx *c);
void vund_qp_free(vund_ctx *c);

// The one way the current set goes: released, and no search stage.
void vund_set_drop(vund_ctx *c);
// Moves a parsed set into the context: the old one is released first.
void vund_set_store(vund_ctx *c, vund_rset_guard &g);

// Test-log key "<prefix>_<step><more>" of a service: "SonarrV3_Rootfolder".
struct step_key {
  char k[64];
  step_key(const vund_service &d, const char *step, const char *more = "") {
    snprintf(k, sizeof k, "%s_%s%s", d.log_prefix, step, more);
  }
};

// ---- What each service does ------------------------------------------------

// A service's row of behaviour, indexed like k_vund_services. The Sonarr and
// Radarr rows carry the search-or-add workflow's steps; Jackett has none.
struct vund_service_ops {
  int svc;                   // VUND_SVC_*
  int (*test)(vund_ctx *c);  // connection test (exports and handler)
  int (*lookup)(vund_ctx *c, const char *imdb, const char *title);
  int vund_lrow::*ext;  // the matched lookup row's external id
  int (*releases)(vund_ctx *c, int libid, int season, int episode);
};
extern const vund_service_ops k_vund_ops[VUND_SVC_COUNT];

// ---- Helpers the service files share ---------------------------------------

// GETs path and reads the answer, which must be a JSON array: "%s %s: not a
// JSON array" with the service and request names otherwise. The document
// goes to *doc, which the caller releases in every case.
int vund_get_array(vund_ctx *c, int svc, const char *path, const char *q,
                   const char *what, yyjson_doc **doc, yyjson_val **arr);
// Appends "name=" and the percent-encoded value to q; false when memory ran
// out.
bool vund_enc_query(vund_buf *q, const char *name, const char *value);
// Integer member k of o; 0 when absent, not convertible or beyond int (never
// cut to 32 bits: 4294967899 must not read as 603).
int vund_int_member(yyjson_val *o, const char *k);
// Integer member k of o when it converts to 1 .. 2147483646, else 0.
int vund_id_member(yyjson_val *o, const char *k);

// ---- Jackett ---------------------------------------------------------------

// The answer parsers: with own (see vund_rset_read) the set takes the
// answer and reads it in place.
int vund_rset_parse_jackett(vund_frame *c, vund_rset *r, const char *body,
                            size_t len, char **own = nullptr);
int vund_torznab_parse(vund_frame *c, vund_rset *r, const char *xml);
// Outcome of the current (Jackett) set by its rows and failed indexers.
int vund_rset_classify(vund_ctx *c);
int vund_do_jackett_test(vund_ctx *c);
int vund_do_jackett_search(vund_ctx *c, const char *imdb, const char *title,
                           const char *query);

// ---- What Sonarr and Radarr share ------------------------------------------

int vund_rset_parse_arr(vund_frame *c, vund_rset *r, const char *body,
                        size_t len, char **own = nullptr);
// Fills row w from one object of a release list.
using vund_row_fill = void (*)(vund_frame *c, vund_rset *r, vund_row *w,
                               yyjson_val *o, int *oom);
// A bare array of releases, each object read by fill; the messages and
// limits of a release list.
int vund_rset_parse_list(vund_frame *c, vund_rset *r, const char *body,
                         size_t len, char **own, vund_row_fill fill);
int vund_do_arr_test(vund_ctx *c, int svc);
int vund_arr_fetch_root(vund_ctx *c, int svc);
int vund_arr_fetch_profiles(vund_ctx *c, int svc);
int vund_qp_pick(vund_ctx *c, const char *wanted);
// Replaces the lookup state by the rows of body, which it takes over.
int vund_lookup_parse(vund_ctx *c, char *body, int svc);
int vund_do_library_find(vund_ctx *c, int svc, int ext_id);
// One release search into rs.
int vund_arr_releases(vund_ctx *c, int svc, const char *q);
// Posts a copy of the lookup object with the storage members replaced.
// Returns the new library id or a negative code.
int vund_arr_add(vund_ctx *c, int svc, yyjson_val *lookup, const char *root,
                 int qp, const char *imdb_for_path);
int vund_do_grab(vund_ctx *c, int svc, int i);

// ---- Sonarr, Radarr, the workflow ------------------------------------------

int vund_do_sonarr_lookup(vund_ctx *c, const char *imdb, const char *title);
int vund_do_sonarr_releases(vund_ctx *c, int series_id, int season,
                            int episode);
int vund_do_sonarr_add(vund_ctx *c, int tvdb_id, const char *root, int qp);
int vund_do_radarr_lookup(vund_ctx *c, const char *imdb);
int vund_do_radarr_releases(vund_ctx *c, int movie_id);
int vund_do_radarr_add(vund_ctx *c, int tmdb_id, const char *root, int qp);
int vund_do_search_or_add(vund_ctx *c, int svc, const char *imdb,
                          const char *title, int season, int episode,
                          const char *profile);

// ---- Prowlarr --------------------------------------------------------------

// Its search answer (a bare array of releases), read as vund_rset_parse_arr
// reads a release list, with Prowlarr's categories and indexer flags.
int vund_prowlarr_parse(vund_frame *c, vund_rset *r, const char *body,
                        size_t len, char **own = nullptr);
int vund_do_prowlarr_test(vund_ctx *c);
int vund_do_prowlarr_search(vund_ctx *c, int kind, const char *imdb,
                            const char *title, const char *query);
// ---- The download queue and the services' commands -------------------------

void vund_queue_free(vund_queue *q);
// Parses a queue page answer of svc into q (zero-filled first); with own
// (see vund_rset_read) q takes the answer and reads it in place.
int vund_queue_parse(vund_ctx *c, vund_queue *q, int svc, const char *body,
                     size_t len, char **own = nullptr);
// "d.hh:mm:ss" or "hh:mm:ss", with an optional fraction, in seconds; -1 when
// unreadable.
long long vund_timespan_s(const char *s);
int vund_queue_permille_of(const vund_qentry &e);
int vund_do_queue(vund_ctx *c, int svc, int page, int page_size);
int vund_do_search_now(vund_ctx *c, int svc, const int *ids, int n);
int vund_do_command_status(vund_ctx *c, int svc, int id);

// Everything a private context owns.
using vund_ctx_guard = vund_owner<vund_ctx, vund_ctx_free>;
