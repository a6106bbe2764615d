// sonarr.cpp - Sonarr: the series lookup by IMDb id or title, the release
// search for an episode or a season, and the add by TVDB id.
#include <stdio.h>
#include <string.h>

#include "services/services.h"

// One Sonarr series lookup; *body may hold an answer even on failure.
static int sonarr_term(vund_ctx *c, const char *term, char **body) {
  *body = nullptr;
  vund_buf qs{};
  vund_buf_guard qs_guard(&qs);
  if (!vund_enc_query(&qs, "term", term)) return vund_oom(c);
  return vund_http(c, VUND_SVC_SONARR, 0, "/api/v3/series/lookup", qs.p,
                   nullptr, "series lookup", body);
}

int vund_do_sonarr_lookup(vund_ctx *c, const char *imdb, const char *title) {
  vund_lookup_free(c);
  bool have_imdb = imdb && *imdb;
  bool have_title = title && *title;
  if (!have_imdb && !have_title)
    return vund_fail(c, ERR_INVALID_ARG,
                     "Sonarr lookup: no IMDb id and no title");

  if (have_imdb) {
    vund_logf(c, "SonarrV3_Series_Lookup_By_IMDbID",
              "Searching series by using IMDbID:%s...", imdb);
    vund_heap<char> body;
    int rc = sonarr_term(c, imdb, &body.p);
    if (rc != OK) return rc;
    rc = vund_lookup_parse(c, body.release(), VUND_SVC_SONARR);
    if (rc != OK) return rc;
  }
  // The title only finds candidates when the IMDb id found none.
  if (have_title && c->nlk == 0) {
    vund_logf(c, "SonarrV3_Series_Lookup_By_Title",
              "Searching series by using Title:%s...", title);
    vund_heap<char> body;
    int rc = sonarr_term(c, title, &body.p);
    if (rc != OK) return rc;
    rc = vund_lookup_parse(c, body.release(), VUND_SVC_SONARR);
    if (rc != OK) return rc;
  }

  c->lkmatch = -1;
  if (have_imdb)
    for (int i = 0; i < c->nlk; i++)
      if (strcmp(c->lk[i].imdb, imdb) == 0 && c->lk[i].tvdb > 0) {
        c->lkmatch = i;
        break;
      }
  if (c->nlk == 0)
    return vund_fail(c, ERR_EMPTY, "Sonarr lookup: no series found");
  if (c->lkmatch < 0)
    return vund_fail(
        c, ERR_NOT_FOUND,
        "Sonarr lookup: %d series, none with that IMDb id and a TVDB id",
        c->nlk);
  const vund_lrow &m = c->lk[c->lkmatch];
  vund_logf(c, "SonarrV3_Series_Found", "Found series %s and tvdbId is %d",
            m.clean, m.tvdb);
  return OK;
}

int vund_do_sonarr_releases(vund_ctx *c, int series_id, int season,
                            int episode) {
  if (series_id <= 0 || season < 0 || episode < 0)
    return vund_fail(c, ERR_INVALID_ARG,
                     "Sonarr releases: invalid series/season/episode");
  char q[96];
  if (episode > 0) {
    vund_logf(c, "SonarrV3_Series_Get_All_Episode",
              "Get all episodes for series %d", series_id);
    snprintf(q, sizeof q, "seriesId=%d&seasonNumber=%d", series_id, season);
    yyjson_doc *d;
    yyjson_val *arr;
    int rc = vund_get_array(c, VUND_SVC_SONARR, "/api/v3/episode", q,
                            "episode list", &d, &arr);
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
      if (!vund_val_int(vund_obj_iget(el, "seasonNumber"), &sn) || sn != season)
        continue;
      epid = vund_id_member(el, "id");
      if (epid > 0) break;
    }
    if (epid > 0) {
      vund_logf(c, "SonarrV3_Series_Search_Release_Episode",
                "Searching available releases for episode %d in season %d "
                "with Sonarr episodeId %d",
                episode, season, epid);
      snprintf(q, sizeof q, "episodeId=%d", epid);
      return vund_arr_releases(c, VUND_SVC_SONARR, q);
    }
    vund_warnf(c,
               "Sonarr: episode S%dE%d not found, searching the whole season",
               season, episode);
  }
  vund_logf(c, "SonarrV3_Series_Search_Release_Season",
            "Searching available releases for episodes for season %d", season);
  snprintf(q, sizeof q, "seriesId=%d&seasonNumber=%d", series_id, season);
  return vund_arr_releases(c, VUND_SVC_SONARR, q);
}

int vund_do_sonarr_add(vund_ctx *c, int tvdb_id, const char *root, int qp) {
  if (const int rc = vund_need_arm(c)) return rc;
  if (tvdb_id <= 0 || !root || qp <= 0 || !*root)
    return vund_fail(c, ERR_INVALID_ARG,
                     "Sonarr add: invalid tvdb id / root / profile");
  char term[32];
  snprintf(term, sizeof term, "tvdb:%d", tvdb_id);
  vund_heap<char> body;
  int rc = sonarr_term(c, term, &body.p);
  if (rc != OK) return rc;
  rc = vund_lookup_parse(c, body.release(), VUND_SVC_SONARR);
  if (rc != OK) return rc;

  const vund_lrow *w = nullptr;
  for (int i = 0; i < c->nlk && !w; i++)
    if (c->lk[i].tvdb == tvdb_id) w = &c->lk[i];
  if (!w) return vund_fail(c, ERR_NOT_FOUND, "Sonarr add: tvdb id not found");
  if (w->libid > 0)
    return vund_fail(c, ERR_INVALID_ARG,
                     "Sonarr add: series is already in the library (id %d)",
                     w->libid);
  return vund_arr_add(c, VUND_SVC_SONARR, w->raw, root, qp, w->imdb);
}

// ---- Item lists and acts -------------------------------------------------

static constexpr vund_item_date k_sonarr_dates[] = {{"airDateUtc", "airing"}};

constexpr vund_items_row k_vund_sonarr_items = {
    .svc = VUND_SVC_SONARR,
    .list = {{"/api/v3/calendar", "includeSeries=true", nullptr},
             {"/api/v3/history/since", "includeSeries=true&includeEpisode=true",
              nullptr},
             {"/api/v3/wanted/missing", "includeSeries=true", nullptr},
             {"/api/v3/health", "", nullptr},
             {"/api/v3/diskspace", "", nullptr}},
    .read = {.name = "Sonarr",
             .subject = "episodeId",
             .series = true,
             .dates = k_sonarr_dates,
             .ndates = 1,
             .per_date = false},
    .queue = "/api/v3/queue",
    .season_search = "SeasonSearch",
};
