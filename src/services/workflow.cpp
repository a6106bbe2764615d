// workflow.cpp - search-or-add: lookup, library check, and when the item is
// missing the root folder, profiles and add, then the release search; each
// step is the service's own, from its row.
#include "services/services.h"

int vund_do_search_or_add(vund_ctx *c, const vund_svc_row &s, const char *imdb,
                          const char *title, int season, int episode,
                          const char *profile) {
  const vund_service &sd = *s.id;
  const char *name = sd.name;
  if (const int rc = vund_need_arm(c)) return rc;
  if (!imdb || !*imdb)
    return vund_fail(c, ERR_INVALID_ARG, "search_or_add: no IMDb id");
  if (s.releases->seasons && (season < 0 || episode < 0))
    return vund_fail(c, ERR_INVALID_ARG,
                     "search_or_add: invalid season/episode");
  vund_log_clear(c);

  int rc = s.lookup->run(c, s, imdb, title);
  if (rc != OK) return rc;
  const vund_lrow &m = c->lk[c->lkmatch];
  int libid = vund_do_library_find(c, s, m.*s.lookup->ext);
  if (libid < 0) return libid;

  if (libid == 0) {
    // Root folder and profiles leave the lookup rows alone, so raw stays
    // valid up to the add.
    yyjson_val *raw = m.raw;
    rc = vund_arr_fetch_root(c, s);
    if (rc != OK) return rc;
    rc = vund_arr_fetch_profiles(c, s);
    if (rc != OK) return rc;
    // the system's own texts, "(F11)" and "(F12)" included: kept as they stand
    if (!c->root || !*c->root)
      return vund_fail(c, ERR_EMPTY,
                       "%s: no root folder, refusing to add at '/' (F11)",
                       name);
    int qp = vund_qp_pick(c, profile);
    if (qp <= 0)
      return vund_fail(c, ERR_EMPTY, "%s: no quality profile (F12)", name);
    vund_logf(c, step_key(sd, "Set_QualityProfile").k,
              "Set up quality profile to %d", qp);
    vund_heap<char> root(vund_strdup(c->root));
    if (!root.p) return vund_oom(c);
    libid = vund_add_item(c, s, raw, root.p, qp, imdb);
    if (libid < 0) return libid;
  }
  return s.releases->run(c, s, libid, season, episode);
}
