// json_ref.h - the result JSON built the long way, as a yyjson mutable
// document of what the accessors give, written by yyjson. The library's own
// writer must give exactly these bytes; tests, fuzz targets and the benchmark
// compare against it. Returns a malloc'ed text, or null when yyjson refuses
// (a text that is not well-formed UTF-8) or memory ran out.
#pragma once

#include <string.h>
#include <yyjson.h>

#include "kestrune-quorvane-indexer-client.h"

namespace json_ref {

// Works with one latched flag: once ok is false, obj and arr return null and the other helpers add
// nothing, so the body can run straight on to the single free at the end. A failure anywhere
// therefore gives null, not a shortened text. The order of the adds is the order of members in the
// text, so moving a line changes the bytes compared.
inline char *build() {
  yyjson_mut_doc *m = yyjson_mut_doc_new(nullptr);
  if (!m) return nullptr;
  bool ok = true;
  auto obj = [&] {
    // Testing ok first keeps an earlier failure from being overwritten by a later allocation that
    // succeeds.
    yyjson_mut_val *v = ok ? yyjson_mut_obj(m) : nullptr;
    ok = v != nullptr;
    return v;
  };
  auto arr = [&] {
    yyjson_mut_val *v = ok ? yyjson_mut_arr(m) : nullptr;
    ok = v != nullptr;
    return v;
  };
  auto s = [&](yyjson_mut_val *o, const char *k, const char *v) {
    // yyjson stores the pointers to key and value without copying them, so the accessors' strings
    // must stay valid until the document is written.
    ok = ok && yyjson_mut_obj_add_strn(m, o, k, v, strlen(v));
  };
  auto i = [&](yyjson_mut_val *o, const char *k, int64_t v) {
    ok = ok && yyjson_mut_obj_add_int(m, o, k, v);
  };
  auto val = [&](yyjson_mut_val *o, const char *k, yyjson_mut_val *v) {
    ok = ok && yyjson_mut_obj_add_val(m, o, k, v);
  };

  yyjson_mut_val *root = obj();
  if (ok) yyjson_mut_doc_set_root(m, root);
  i(root, "stage", vund_jackett_stage());
  i(root, "rc", vund_last_rc());
  yyjson_mut_val *results = arr();
  for (int r = 0; ok && r < vund_result_count(); r++) {
    yyjson_mut_val *o = obj();
    // Both values are allocated before the check, so one break covers either failure; ok is
    // already false by then and nothing gets written.
    yyjson_mut_val *cats = arr();
    if (!ok) break;
    s(o, "title", vund_result_title(r));
    s(o, "tracker", vund_result_tracker(r));
    s(o, "tracker_id", vund_result_tracker_id(r));
    s(o, "guid", vund_result_guid(r));
    s(o, "link", vund_result_link(r));
    s(o, "details", vund_result_details(r));
    s(o, "magnet", vund_result_magnet(r));
    s(o, "info_hash", vund_result_info_hash(r));
    s(o, "category_desc", vund_result_category_desc(r));
    s(o, "imdb", vund_result_imdb(r));
    s(o, "tmdb", vund_result_tmdb(r));
    s(o, "tvdb", vund_result_tvdb(r));
    // A size the accessor cannot give is written as null, which keeps it distinct from a real size
    // of 0.
    unsigned long long size = 0;
    if (vund_result_size(r, &size) == VUND_OK)
      ok = ok && yyjson_mut_obj_add_uint(m, o, "size", size);
    else
      ok = ok && yyjson_mut_obj_add_null(m, o, "size");
    i(o, "seeders", vund_result_seeders(r));
    i(o, "peers", vund_result_peers(r));
    i(o, "files", vund_result_files(r));
    for (int k = 0; ok && k < vund_result_category_count(r); k++)
      ok = yyjson_mut_arr_add_int(m, cats, vund_result_category(r, k));
    // Attached even when the loop added nothing, so a result without categories still has an empty
    // array here, between files and publish_date.
    val(o, "category", cats);
    i(o, "publish_date", vund_result_publish_date(r));
    i(o, "download_volume_factor", vund_result_download_volume_factor(r));
    i(o, "season", vund_result_season(r));
    i(o, "episode", vund_result_episode(r));
    ok = ok && yyjson_mut_obj_add_bool(m, o, "full_season",
                                       vund_result_full_season(r) != 0);
    ok = ok && yyjson_mut_arr_append(results, o);
  }
  val(root, "results", results);
  yyjson_mut_val *ixs = arr();
  for (int x = 0; ok && x < vund_indexer_count(); x++) {
    yyjson_mut_val *o = obj();
    if (!ok) break;
    s(o, "id", vund_indexer_id(x));
    s(o, "name", vund_indexer_name(x));
    i(o, "status", vund_indexer_status(x));
    i(o, "results", vund_indexer_results(x));
    s(o, "error", vund_indexer_error(x));
    ok = ok && yyjson_mut_arr_append(ixs, o);
  }
  val(root, "indexers", ixs);
  i(root, "indexers_errored", vund_indexers_errored());
  yyjson_mut_val *warns = arr();
  for (int w = 0; ok && w < vund_warning_count(); w++)
    ok = yyjson_mut_arr_add_strn(m, warns, vund_warning(w),
                                 strlen(vund_warning(w)));
  val(root, "warnings", warns);
  // Flags of 0 give minified text. The text is an allocation of its own, so the document can be
  // freed before it is returned.
  char *out = ok ? yyjson_mut_write(m, 0, nullptr) : nullptr;
  yyjson_mut_doc_free(m);
  return out;
}

}  // namespace json_ref
