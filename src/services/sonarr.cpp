// sonarr.cpp - Sonarr (API v3): the series lookup by IMDb id or title, the
// release search for an episode or a season, the add by TVDB id with the
// series' own members and language profile, and its row.
#include <stdio.h>
#include <string.h>

#include "services/services.h"

// This service's row, defined at the end.
extern const vund_svc_row k_vund_sonarr;

// One Sonarr series lookup; *body may hold an answer even on failure.
static int sonarr_term(vund_ctx *c, const char *term, char **body) {
  *body = nullptr;
  // The guard frees the query buffer on each return path. Encoding fails here only as a memory
  // error, so that is what the caller gets.
  vund_buf qs{};
  vund_buf_guard qs_guard(&qs);
  if (!vund_enc_query(&qs, "term", term)) return vund_oom(c);
  return vund_svc_http(c, k_vund_sonarr, 0, "/series/lookup", qs.p, nullptr,
                       "series lookup", body);
}

// Tries the IMDb id first and the title only if that gave no rows, then picks the row to use. On
// OK, c->lkmatch is a valid index into c->lk, which vund_do_search_or_add relies on without
// checking again.
static int sonarr_lookup(vund_ctx *c, const vund_svc_row &s, const char *imdb,
                         const char *title) {
  // This also sets nlk to 0, so the title test below holds when no IMDb id was given, and a
  // rejected call leaves no rows of an earlier lookup behind.
  vund_lookup_free(c);
  bool have_imdb = imdb && *imdb;
  bool have_title = title && *title;
  if (!have_imdb && !have_title)
    return vund_fail(c, ERR_INVALID_ARG,
                     "Sonarr lookup: no IMDb id and no title");

  if (have_imdb) {
    vund_logf(c, "SonarrV3_Series_Lookup_By_IMDbID",
              "Searching series by using IMDbID:%s...", imdb);
    // The holder owns the answer from here, since sonarr_term may fill it and still fail;
    // release() then hands it over to the parser.
    vund_heap<char> body;
    int rc = sonarr_term(c, imdb, &body.p);
    if (rc != OK) return rc;
    rc = vund_lookup_parse(c, body.release(), s);
    if (rc != OK) return rc;
  }
  // The title only finds candidates when the IMDb id found none.
  if (have_title && c->nlk == 0) {
    vund_logf(c, "SonarrV3_Series_Lookup_By_Title",
              "Searching series by using Title:%s...", title);
    vund_heap<char> body;
    int rc = sonarr_term(c, title, &body.p);
    if (rc != OK) return rc;
    rc = vund_lookup_parse(c, body.release(), s);
    if (rc != OK) return rc;
  }

  // A match needs both the exact IMDb id and a TVDB id above 0, because the library check and the
  // add go by the TVDB id. If row 0 has the right IMDb id but tvdb 0, and row 1 has the same id
  // with tvdb 500, lkmatch becomes 1.
  c->lkmatch = -1;
  if (have_imdb)
    for (int i = 0; i < c->nlk; i++)
      if (strcmp(c->lk[i].imdb, imdb) == 0 && c->lk[i].tvdb > 0) {
        c->lkmatch = i;
        break;
      }
  if (c->nlk == 0)
    return vund_fail(c, ERR_EMPTY, "Sonarr lookup: no series found");
  // A title-only call ends here whenever rows were found, as the loop above needs an IMDb id to
  // match. The rows stay in c->lk after this failure.
  if (c->lkmatch < 0)
    return vund_fail(
        c, ERR_NOT_FOUND,
        "Sonarr lookup: %d series, none with that IMDb id and a TVDB id",
        c->nlk);
  const vund_lrow &m = c->lk[c->lkmatch];
  vund_logf(c, "SonarrV3_Series_Found", "Found series %s and tvdbId is %d",
            m.clean_title, m.tvdb);
  return OK;
}

// series_id is Sonarr's own library id, not the TVDB id. An episode above 0 is first turned into
// Sonarr's episode id for a narrow search; episode 0, or an episode that isn't listed, searches
// the whole season.
static int sonarr_releases(vund_ctx *c, const vund_svc_row &s, int series_id,
                           int season, int episode) {
  // Season 0 and episode 0 are both accepted: only negative numbers are refused, and episode 0
  // asks for the season.
  if (series_id <= 0 || season < 0 || episode < 0)
    return vund_fail(c, ERR_INVALID_ARG,
                     "Sonarr releases: invalid series/season/episode");
  // The longest query, with two ten-digit numbers, takes 43 characters and the NUL, so snprintf
  // never cuts it.
  char q[96];
  if (episode > 0) {
    vund_logf(c, "SonarrV3_Series_Get_All_Episode",
              "Get all episodes for series %d", series_id);
    snprintf(q, sizeof q, "seriesId=%d&seasonNumber=%d", series_id, season);
    yyjson_doc *d;
    yyjson_val *arr;
    int rc = vund_get_array(c, s, "/episode", q, "episode list", &d, &arr);
    // The guard takes d before rc is tested, so this relies on vund_get_array setting d on failure
    // too.
    vund_doc_guard doc(d);
    if (rc != OK) return rc;
    int epid = 0;
    size_t i, max;
    yyjson_val *el;
    yyjson_arr_foreach(arr, i, max, el) {
      long long en = 0, sn = 0;
      if (!vund_val_int(vund_obj_iget(el, "episodeNumber"), &en) ||
          en != episode)
        continue;
      // The query already names the season, but it is checked again: episode numbers repeat in
      // each season, so S1E5 must not be taken for S2E5.
      if (!vund_val_int(vund_obj_iget(el, "seasonNumber"), &sn) || sn != season)
        continue;
      epid = vund_id_member(el, "id");
      // A matching entry without a usable id doesn't end the loop; if no later one has an id, the
      // season search below takes over.
      if (epid > 0) break;
    }
    if (epid > 0) {
      vund_logf(c, "SonarrV3_Series_Search_Release_Episode",
                "Searching available releases for episode %d in season %d "
                "with Sonarr episodeId %d",
                episode, season, epid);
      snprintf(q, sizeof q, "episodeId=%d", epid);
      return vund_arr_releases(c, s, q);
    }
    vund_warnf(c,
               "Sonarr: episode S%dE%d not found, searching the whole season",
               season, episode);
  }
  vund_logf(c, "SonarrV3_Series_Search_Release_Season",
            "Searching available releases for episodes for season %d", season);
  // The query is built anew, since q is still unset when episode is 0 and holds the episode list's
  // query after the fallback.
  snprintf(q, sizeof q, "seriesId=%d&seasonNumber=%d", series_id, season);
  return vund_arr_releases(c, s, q);
}

// Adds by TVDB id alone, looking the series up again to get the full row that the add is built
// from. vund_do_search_or_add doesn't pass through here: it has a row already and calls
// vund_add_item itself.
static int sonarr_add(vund_ctx *c, const vund_svc_row &s, int tvdb_id,
                      const char *root, int qp) {
  if (const int rc = vund_need_arm(c)) return rc;
  // root is tested for null before its first character is read.
  if (tvdb_id <= 0 || !root || qp <= 0 || !*root)
    return vund_fail(c, ERR_INVALID_ARG,
                     "Sonarr add: invalid tvdb id / root / profile");
  char term[32];
  // The "tvdb:" prefix makes Sonarr look up by id instead of by title, as in "tvdb:500".
  snprintf(term, sizeof term, "tvdb:%d", tvdb_id);
  vund_heap<char> body;
  int rc = sonarr_term(c, term, &body.p);
  if (rc != OK) return rc;
  rc = vund_lookup_parse(c, body.release(), s);
  if (rc != OK) return rc;

  // w points into c->lk, and its raw value belongs to the parsed lookup, so the lookup must not be
  // freed or replaced before vund_add_item returns.
  const vund_lrow *w = nullptr;
  for (int i = 0; i < c->nlk && !w; i++)
    if (c->lk[i].tvdb == tvdb_id) w = &c->lk[i];
  if (!w) return vund_fail(c, ERR_NOT_FOUND, "Sonarr add: tvdb id not found");
  if (w->library_id > 0)
    return vund_fail(c, ERR_INVALID_ARG,
                     "Sonarr add: series is already in the library (id %d)",
                     w->library_id);
  return vund_add_item(c, s, w->raw, root, qp, w->imdb);
}

// ---- The add's own members -------------------------------------------------

// Id of the first listed profile with an id (a profile the service could
// hold); 0 when none has one.
static int first_profile_id(yyjson_val *arr) {
  size_t idx, max;
  yyjson_val *e;
  yyjson_arr_foreach(arr, idx, max, e) {
    if (const int id = vund_id_member(e, "id")) return id;
  }
  return 0;
}

// Sonarr v3 refuses an add whose languageProfileId is 0, and its lookup rows
// carry exactly that (newer ones ignore the member and carry 1). For a number
// below 1, *lang is the first language profile the service lists; 0 when
// there is none to be had, and the body goes out as it always did. Fails
// only for memory.
static int language_profile(vund_ctx *c, const vund_svc_row &s,
                            yyjson_val *lookup, int *lang) {
  *lang = 0;
  yyjson_val *v = vund_obj_iget(lookup, "languageProfileId");
  // A missing or non-numeric member and any number from 1 up leave *lang at 0, so the looked-up
  // body keeps what it has. Only a number such as 0 leads to the extra request.
  if (!yyjson_is_num(v) || yyjson_get_num(v) >= 1) return OK;
  yyjson_doc *d;
  yyjson_val *arr;
  int rc = vund_get_array(c, s, "/languageprofile", nullptr, "languageprofile",
                          &d, &arr);
  vund_doc_guard doc(d);
  // Other failures, such as an HTTP error from a server without this path, fall through to the log
  // line and still return OK.
  if (rc == ERR_OOM) return rc;
  if (rc == OK) *lang = first_profile_id(arr);
  if (*lang > 0) {
    vund_logf(c, "SonarrV3_LanguageProfile",
              "Lookup has no language profile, using language profile %d",
              *lang);
    return OK;
  }
  // The log line quotes c->err, so it has to come before the error is cleared.
  vund_logf(c, "SonarrV3_LanguageProfile",
            "No language profile to use (%s), adding as looked up",
            rc == OK ? "none listed" : c->err);
  c->err[0] = '\0';  // the add's own outcome is what counts
  return OK;
}

// The series is added unmonitored, season by season too; its own members
// are set anew after the shared ones.
static bool series_before(yyjson_mut_doc *m, yyjson_mut_val *o) {
  // yyjson's add functions append without looking for an existing key, so the old members must go
  // first or series_after would leave duplicates.
  yyjson_mut_obj_remove_key(o, "seasonFolder");
  yyjson_mut_obj_remove_key(o, "monitorNewItems");
  yyjson_mut_val *seasons = yyjson_mut_obj_get(o, "seasons");
  // A lookup without a seasons array passes unchanged, as yyjson_mut_is_arr is false for null.
  if (yyjson_mut_is_arr(seasons)) {
    size_t i, max;
    yyjson_mut_val *e;
    yyjson_mut_arr_foreach(seasons, i, max, e) {
      if (!yyjson_mut_is_obj(e)) continue;
      // Removing and adding members changes only the season object, not the array's links, so the
      // iteration stays valid.
      yyjson_mut_obj_remove_key(e, "monitored");
      if (!yyjson_mut_obj_add_bool(m, e, "monitored", false)) return false;
    }
  }
  return true;
}

// lang: the language profile language_profile found, 0 for none.
static bool series_after(yyjson_mut_doc *m, yyjson_mut_val *o, int lang) {
  if (lang > 0) {
    // Removal goes through the iterator, which allows it mid-walk, and ignores case, so a
    // "LanguageProfileId" can't survive beside the new member.
    yyjson_mut_obj_iter it = yyjson_mut_obj_iter_with(o);
    while (yyjson_mut_val *k = yyjson_mut_obj_iter_next(&it))
      if (vund_ieq(yyjson_mut_get_str(k), "languageProfileId"))
        yyjson_mut_obj_iter_remove(&it);
    if (!yyjson_mut_obj_add_int(m, o, "languageProfileId", lang)) return false;
  }
  // yyjson keeps the pointer to "none" without copying it; a literal outlives the document. False
  // means an allocation failed.
  return yyjson_mut_obj_add_bool(m, o, "seasonFolder", true) &&
         yyjson_mut_obj_add_str(m, o, "monitorNewItems", "none");
}

// ---- The row ---------------------------------------------------------------

static constexpr vund_lookup_entry k_lookup = {.run = sonarr_lookup,
                                               .ext = &vund_lrow::tvdb};
static constexpr vund_library_entry k_library = {.path = "/series",
                                                 .item = "series",
                                                 .item_key = "Series",
                                                 .ext_member = "tvdbId"};
// seasons makes vund_do_search_or_add reject a negative season or episode before it sends
// anything.
static constexpr vund_releases_entry k_releases = {
    .run = sonarr_releases, .path = "/release", .seasons = true};
static constexpr vund_add_option k_add_options[] = {
    {"monitor", "none"},
    {"searchForMissingEpisodes", nullptr},
    {"searchForCutoffUnmetEpisodes", nullptr},
};
// The number that prepare finds is the lang that after receives, while before clears the members
// that after sets.
static constexpr vund_add_hook k_add_hook = {.prepare = language_profile,
                                             .before = series_before,
                                             .after = series_after};
// noptions is kept by hand and must equal the length of k_add_options.
static constexpr vund_add_entry k_add = {
    .run = sonarr_add,
    .log_id = "tvdbId",
    .query_names_item = true,  // Sonarr names the series in the query too
    .options = k_add_options,
    .noptions = 3,
    .hook = &k_add_hook};
static constexpr vund_grab_entry k_grab = {.path = "/release",
                                           .search = "release search"};
static constexpr vund_queue_entry k_queue = {
    .path = "/queue", .item_member = "seriesId", .episode_member = "episodeId"};
static constexpr vund_command_entry k_command = {.path = "/command",
                                                 .name = "EpisodeSearch",
                                                 .ids = "episodeIds",
                                                 .item = "episode",
                                                 .items = "episodes"};
static constexpr vund_queue_remove_entry k_queue_remove = {.path = "/queue"};
static constexpr vund_season_search_entry k_season_search = {
    .name = "SeasonSearch", .series = "seriesId", .season = "seasonNumber"};

// The item lists: episodes carry their series, and the date they air.
static constexpr vund_item_date k_dates[] = {{"airDateUtc", "airing"}};
// Shared by all five lists below, health and disk space included, so a change here reaches each of
// them. ndates must equal the length of k_dates.
static constexpr vund_items_desc k_items = {.subject = "episodeId",
                                            .series = true,
                                            .dates = k_dates,
                                            .ndates = 1,
                                            .per_date = false};
static constexpr vund_list_entry k_calendar = {
    .path = "/calendar", .more = "includeSeries=true", .read = &k_items};
// History records are asked to embed the episode as well as the series.
static constexpr vund_list_entry k_history = {
    .path = "/history/since",
    .more = "includeSeries=true&includeEpisode=true",
    .read = &k_items};
static constexpr vund_list_entry k_wanted = {
    .path = "/wanted/missing", .more = "includeSeries=true", .read = &k_items};
static constexpr vund_list_entry k_health = {.path = "/health",
                                             .read = &k_items};
static constexpr vund_list_entry k_disk_space = {.path = "/diskspace",
                                                 .read = &k_items};

// The extern declaration at the top gives this constant external linkage and lets the functions
// above use it before this point. Designated initializers must follow the struct's member order.
constexpr vund_svc_row k_vund_sonarr = {
    .svc = VUND_SVC_SONARR,
    .id = &k_vund_services[VUND_SVC_SONARR],
    .api = "/api/v3",
    .test = vund_arr_test,
    .lookup = &k_lookup,
    .library = &k_library,
    .releases = &k_releases,
    .add = &k_add,
    .grab = &k_grab,
    .queue = &k_queue,
    .command = &k_command,
    .calendar = &k_calendar,
    .history = &k_history,
    .wanted = &k_wanted,
    .health = &k_health,
    .disk_space = &k_disk_space,
    .queue_remove = &k_queue_remove,
    .season_search = &k_season_search,
};
// Checked at compile time, so a row that fails vund_row_sound doesn't build.
static_assert(vund_row_sound(k_vund_sonarr, VUND_SVC_SONARR));
