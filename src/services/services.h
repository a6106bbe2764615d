// services.h - the request sequences against the services, one source file
// per service, and the context they work on. Each service is one identity
// of k_vund_services (its names) and one row of behaviour (what it does and
// where), listed in k_vund_rows.
#pragma once

#include <stdio.h>

#include "rset/rset.h"

// ---- The context -----------------------------------------------------------

// One lookup row, its fields those of the public list VUND_LOOKUP_FIELDS:
// texts are the row's own copies; raw points into the context's lkdoc.
#define VUND_LROW_TEXT(f) char *f;
#define VUND_LROW_INT(f) int f;
#define VUND_LROW_(f, kind, camel) VUND_LROW_##kind(f)
struct vund_lrow {
  VUND_LOOKUP_FIELDS(VUND_LROW_)
  yyjson_val *raw;
};
#undef VUND_LROW_

// One entry of a download queue, its fields those of the public list
// VUND_QUEUE_FIELDS. Texts as in a row: the member's bytes in the queue's
// document, a text made in its arena, or a constant; every number -1 when
// unknown.
#define VUND_QENTRY_TEXT(f) const char *f;
#define VUND_QENTRY_INT(f) int f;
#define VUND_QENTRY_LONG(f) long long f;
#define VUND_QENTRY_(f, kind, camel) VUND_QENTRY_##kind(f)
struct vund_qentry {
  VUND_QUEUE_FIELDS(VUND_QENTRY_)
};
#undef VUND_QENTRY_

// The last queue call's page; zero-filled is "no queue read" (svc 0).
struct vund_qpage {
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
  vund_qpage queue;
  char *queue_out;   // the last vund_queue_json
  char *cmd_msg;     // message of the last command answer
  int cmd_result;    // and its result: 1 successful, -1 unsuccessful, 0 unknown
  vund_items items;  // the last item list (calendar, history, ...)
  char *items_out;   // the last vund_items_json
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
//
// A service is one row: its identity, its API prefix and one entry per thing
// it can do, null where it cannot. Each service file defines its row with
// designated initializers; services/registry.cpp lists them by index.

struct vund_svc_row;

// The connection test.
using vund_test_fn = int (*)(vund_ctx *c, const vund_svc_row &s);

// The indexer search: its steps, each filling the set with the service's
// row filler. kind is one of VUND_KIND_*, checked before.
struct vund_search_entry {
  int (*run)(vund_ctx *c, const vund_svc_row &s, int kind, const char *imdb,
             const char *title, const char *query);
};

// The lookup of an item by IMDb id (and title where the service can).
struct vund_lookup_entry {
  int (*run)(vund_ctx *c, const vund_svc_row &s, const char *imdb,
             const char *title);
  int vund_lrow::*ext;  // the matched row's external id
};

// The library: its listing, which the adds post to, and its item.
struct vund_library_entry {
  const char *path;        // "/series"
  const char *item;        // "series": in messages and request names
  const char *item_key;    // "Series": in test-log keys
  const char *ext_member;  // "tvdbId": the item's external id member
};

// The release search of one library item.
struct vund_releases_entry {
  int (*run)(vund_ctx *c, const vund_svc_row &s, int id, int season,
             int episode);
  const char *path;  // "/release"
  bool seasons;      // season and episode apply (and are checked)
};

// One member of the add's addOptions: a text, or false when text is null.
struct vund_add_option {
  const char *name;
  const char *text;
};

// What a service adds to the add body beyond the shared members.
struct vund_add_hook {
  // Reads what the body needs before it is written into *arg; only memory
  // fails it.
  int (*prepare)(vund_ctx *c, const vund_svc_row &s, yyjson_val *lookup,
                 int *arg);
  // Edits the copy of the lookup object before the shared members are set,
  // and after them; false only for memory.
  bool (*before)(yyjson_mut_doc *m, yyjson_mut_val *o);
  bool (*after)(yyjson_mut_doc *m, yyjson_mut_val *o, int arg);
};

// The add of an item to the library by its external id.
struct vund_add_entry {
  // Looks the item up by its external id, then vund_add_item.
  int (*run)(vund_ctx *c, const vund_svc_row &s, int ext_id, const char *root,
             int qp);
  const char *log_id;     // the external id as the add step's log spells it
  bool query_names_item;  // the POST's query names the item's external id
  const vund_add_option *options;  // addOptions, in order
  int noptions;
  const vund_add_hook *hook = nullptr;  // null: the shared members only
};

// The grab: POST of {guid, indexerId} of a row of the service's own search.
struct vund_grab_entry {
  const char *path;    // "/release"
  const char *search;  // what made the rows, in messages: "release search"
};

// The download queue.
struct vund_queue_entry {
  const char *path;            // "/queue"
  const char *item_member;     // "seriesId": the entry's item_id
  const char *episode_member;  // "episodeId": its episode_id; null for none
};

// The commands: search now and the command's state.
struct vund_command_entry {
  const char *path;   // "/command", and "/command/<id>" for the state
  const char *name;   // "EpisodeSearch"
  const char *ids;    // "episodeIds": the body's member of the ids
  const char *item;   // "episode": in the step's text
  const char *items;  // "episodes"
};

// The removal of a download queue entry: DELETE <path>/<id> with the flags.
struct vund_queue_remove_entry {
  const char *path;  // "/queue"
};

// The search of a whole season, one of the service's commands.
struct vund_season_search_entry {
  const char *name;    // "SeasonSearch"
  const char *series;  // "seriesId": the body's member of the series
  const char *season;  // "seasonNumber"
};

// One item list of a service (calendar, history, ...): its request and how
// the service's answer to it reads.
struct vund_list_entry {
  const char *path;            // "/calendar"
  const char *more = "";       // what the service adds to the query
  const char *gone = nullptr;  // the message of an HTTP 404; null: an error
                               // like any other
  const vund_items_desc *read;
};

struct vund_svc_row {
  int svc;                 // VUND_SVC_*
  const vund_service *id;  // its identity
  const char *api;         // the API prefix of every path below
  vund_test_fn test = nullptr;
  const vund_search_entry *search = nullptr;
  const vund_lookup_entry *lookup = nullptr;
  const vund_library_entry *library = nullptr;
  const vund_releases_entry *releases = nullptr;
  const vund_add_entry *add = nullptr;
  const vund_grab_entry *grab = nullptr;
  const vund_queue_entry *queue = nullptr;
  const vund_command_entry *command = nullptr;
  const vund_list_entry *calendar = nullptr;
  const vund_list_entry *history = nullptr;
  const vund_list_entry *wanted = nullptr;
  const vund_list_entry *health = nullptr;
  const vund_list_entry *disk_space = nullptr;
  const vund_queue_remove_entry *queue_remove = nullptr;
  const vund_season_search_entry *season_search = nullptr;
};

// The row's entry of list kind (a vund_list_kind), null where it has none.
constexpr const vund_list_entry *vund_list_of(const vund_svc_row &s, int kind) {
  constexpr const vund_list_entry *const vund_svc_row::*k_of[] = {
      &vund_svc_row::calendar, &vund_svc_row::history, &vund_svc_row::wanted,
      &vund_svc_row::health, &vund_svc_row::disk_space};
  static_assert(sizeof k_of / sizeof k_of[0] == VUND_LIST_COUNT);
  return kind >= 0 && kind < VUND_LIST_COUNT ? s.*k_of[kind] : nullptr;
}

// The row of a valid index (services/registry.cpp); null for any other.
const vund_svc_row *vund_row_of(int svc);
// The VUND_CAP_* bits of the row's entries.
unsigned vund_caps_of(const vund_svc_row &s);

// A row the shared steps can work with: its identity is its index's, and an
// add has the lookup, library check and release search it runs on. Each
// service file asserts it of its own row.
constexpr bool vund_row_sound(const vund_svc_row &r, int svc) {
  if (r.svc != svc || r.id != &k_vund_services[svc] || !r.api) return false;
  if (r.add && (!r.lookup || !r.library || !r.releases)) return false;
  if (r.season_search && !r.command) return false;  // its state is a command's
  for (int kind = 0; kind < VUND_LIST_COUNT; kind++)
    if (const vund_list_entry *l = vund_list_of(r, kind))
      if (!l->path || !l->more || !l->read) return false;
  return !r.library || r.lookup;
}

// ---- Helpers the service files share ---------------------------------------

// One request to the service at its API prefix followed by path; as
// vund_http otherwise.
int vund_svc_http(vund_ctx *c, const vund_svc_row &s, vund_method method,
                  const char *path, const char *q, const char *body,
                  const char *what, char **out);
inline int vund_svc_http(vund_ctx *c, const vund_svc_row &s, int post,
                         const char *path, const char *q, const char *body,
                         const char *what, char **out) {
  return vund_svc_http(c, s, post ? VUND_POST : VUND_GET, path, q, body, what,
                       out);
}
// GETs path and reads the answer, which must be a JSON array: "%s %s: not a
// JSON array" with the service and request names otherwise. The document
// goes to *doc, which the caller releases in every case.
int vund_get_array(vund_ctx *c, const vund_svc_row &s, const char *path,
                   const char *q, const char *what, yyjson_doc **doc,
                   yyjson_val **arr);
// Appends "name=" and the percent-encoded value to q; false when memory ran
// out.
bool vund_enc_query(vund_buf *q, const char *name, const char *value);
// Integer member k of o; 0 when absent, not convertible or beyond int (never
// cut to 32 bits: 4294967899 must not read as 603).
int vund_int_member(yyjson_val *o, const char *k);

// ---- Jackett ---------------------------------------------------------------

// The answer parsers: with own (see vund_rset_read) the set takes the
// answer and reads it in place.
int vund_rset_parse_jackett(vund_frame *c, vund_rset *r, const char *body,
                            size_t len, char **own = nullptr);
int vund_torznab_parse(vund_frame *c, vund_rset *r, const char *xml);
// Outcome of the current (Jackett) set by its rows and failed indexers.
int vund_rset_classify(vund_ctx *c);

// ---- Prowlarr --------------------------------------------------------------

// Its search answer (a bare array of releases), read as a release list with
// Prowlarr's members of a row.
int vund_prowlarr_parse(vund_frame *c, vund_rset *r, const char *body,
                        size_t len, char **own = nullptr);

// ---- What Sonarr and Radarr share ------------------------------------------

// A release list of Sonarr or Radarr, read by their table of members.
int vund_rset_parse_arr(vund_frame *c, vund_rset *r, const char *body,
                        size_t len, char **own = nullptr);
// The test: the first root folder and the quality profiles.
int vund_arr_test(vund_ctx *c, const vund_svc_row &s);
int vund_arr_fetch_root(vund_ctx *c, const vund_svc_row &s);
int vund_arr_fetch_profiles(vund_ctx *c, const vund_svc_row &s);
int vund_qp_pick(vund_ctx *c, const char *wanted);
// Replaces the lookup state by the rows of body, which it takes over.
int vund_lookup_parse(vund_ctx *c, char *body, const vund_svc_row &s);
int vund_do_library_find(vund_ctx *c, const vund_svc_row &s, int ext_id);
// One release search into rs.
int vund_arr_releases(vund_ctx *c, const vund_svc_row &s, const char *q);
// Posts a copy of the lookup object with the storage members replaced.
// Returns the new library id or a negative code.
int vund_add_item(vund_ctx *c, const vund_svc_row &s, yyjson_val *lookup,
                  const char *root, int qp, const char *imdb_for_path);
int vund_do_search_or_add(vund_ctx *c, const vund_svc_row &s, const char *imdb,
                          const char *title, int season, int episode,
                          const char *profile);

// ---- Grab, the download queue and the services' commands -------------------

int vund_do_grab(vund_ctx *c, const vund_svc_row &s, int i);
void vund_queue_free(vund_qpage *q);
// Parses a queue page answer of the service into q (zero-filled first);
// with own (see vund_rset_read) q takes the answer and reads it in place.
int vund_queue_parse(vund_ctx *c, vund_qpage *q, const vund_svc_row &s,
                     const char *body, size_t len, char **own = nullptr);
int vund_queue_permille_of(long long size, long long size_left);
int vund_do_queue(vund_ctx *c, const vund_svc_row &s, int page, int page_size);
int vund_do_search_now(vund_ctx *c, const vund_svc_row &s, const int *ids,
                       int n);
int vund_do_command_status(vund_ctx *c, const vund_svc_row &s, int id);

// ---- Item lists, queue removal, season search ------------------------------

// Times of requests: Unix seconds 0 .. the end of year 9999.
inline constexpr long long k_vund_time_max = 253402300799LL;
int vund_do_calendar(vund_ctx *c, const vund_svc_row &s, long long start,
                     long long end);
int vund_do_history_since(vund_ctx *c, const vund_svc_row &s, long long since);
int vund_do_wanted_missing(vund_ctx *c, const vund_svc_row &s, int page,
                           int page_size);
int vund_do_health(vund_ctx *c, const vund_svc_row &s);
int vund_do_disk_space(vund_ctx *c, const vund_svc_row &s);
int vund_do_queue_remove(vund_ctx *c, const vund_svc_row &s, int id,
                         unsigned flags);
int vund_do_search_season(vund_ctx *c, const vund_svc_row &s, int series,
                          int season);
// Posts a command body named name to the service's commands and reads the
// command id it answers with (> 0), keeping its message; a negative code
// otherwise.
int vund_post_command(vund_ctx *c, const vund_svc_row &s, const char *name,
                      const char *body);

// Everything a private context owns.
using vund_ctx_guard = vund_owner<vund_ctx, vund_ctx_free>;
