// Prowlarr: its test, its search and its grab with every answer (status and
// body) from the input, and its search answer parser on the whole input.
//
// First byte: bits 0-1 the call (0 a search answer parsed as it stands, 1 the
// test, 2 and 3 a search), bits 2-3 the search kind (3: an unknown one), bit 4
// grabs row 0 afterwards (bit 5: row 1), bit 6 leaves writes disarmed. The
// records that answer the requests follow.
#include "api/api.h"
#include "fuzz_common.h"

namespace {

// What a Prowlarr row may carry beyond any row.
void check_rows() {
  for (int i = 0; i < vund_result_count(); i++) {
    int dvf = vund_result_download_volume_factor(i);
    if (dvf != -1 && dvf != 0 && dvf != 500 && dvf != 1000)
      fz::die("Prowlarr row download volume factor");
    if (vund_result_files(i) < -1) fz::die("Prowlarr row files");
  }
}

// Parses the whole input as a search answer into the context's set.
int parse_answer(const uint8_t *d, size_t n) {
  std::string body = fz::text(d, n);
  vund_rset_guard fresh;
  int rc = vund_prowlarr_parse(&g_vund, &fresh.r, body.data(), body.size());
  if (rc == OK) vund_set_store(&g_vund, fresh);
  g_vund.last_rc = rc;
  return rc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *d, size_t n) {
  if (n < 1) return 0;
  const bool key_in_input = fz::has_key(d, n);
  const unsigned call = d[0] & 3u;
  const int kind = (d[0] >> 2) & 3;
  fz::rig r(d + 1, n - 1);
  fz::feed &f = r.f;
  vund_arm_library_writes((d[0] & 64) ? 0 : 1);

  int rc;
  if (call == 0) {
    rc = parse_answer(d + 1, n - 1);
    if (rc != VUND_OK && rc != VUND_ERR_JSON && rc != VUND_ERR_OOM)
      fz::die("parse: unexpected rc");
  } else if (call == 1) {
    rc = vund_prowlarr_test();
    if (rc == VUND_OK && vund_result_count() != 0) fz::die("test with rows");
    int failed = 0;
    for (int i = 0; i < vund_indexer_count(); i++) {
      int st = vund_indexer_status(i);
      if (st != VUND_INDEXER_LISTED && st != VUND_INDEXER_FAILED)
        fz::die("test entry status");
      failed += st == VUND_INDEXER_FAILED;
      const char *id = vund_indexer_id(i);
      if (!*id || *id == '0') fz::die("test entry id");
      for (const char *q = id; *q; q++)
        if (*q < '0' || *q > '9') fz::die("test entry id not decimal");
    }
    if (failed != vund_indexers_errored()) fz::die("test errored count");
    if (f.requests > 2) fz::die("test: too many requests");
  } else {
    rc = vund_prowlarr_search(kind, (d[0] & 32) ? "tt0133093" : "133093",
                              (d[0] & 128) ? "The Matrix" : nullptr, "matrix");
    const int stage = vund_search_stage();
    if (stage != vund_jackett_stage()) fz::die("two stages");
    if (rc == VUND_OK && (stage < 1 || stage > 3 || vund_result_count() < 1))
      fz::die("search OK without rows or stage");
    if (rc != VUND_OK && stage != 0) fz::die("stage after a failed search");
    if (kind == 3 && (rc != VUND_ERR_INVALID_ARG || f.requests))
      fz::die("unknown kind searched");
    if (f.requests > 3) fz::die("search: too many requests");
    if (vund_indexer_count() != 0) fz::die("search with indexer entries");
  }
  if (rc != vund_last_rc()) fz::die("rc differs from last rc");
  check_rows();
  if (d[0] & 16) {
    const int rows = vund_result_count();
    const int posts = f.posts;
    rc = vund_prowlarr_grab((d[0] & 32) ? 1 : 0);
    if (vund_result_count() != rows) fz::die("grab changed the result set");
    if ((rc == VUND_ERR_INVALID_ARG || rc == VUND_ERR_NOT_ARMED) &&
        f.posts != posts)
      fz::die("refused grab posted");
    if (call < 2 && f.posts != posts) fz::die("grab of a set not searched");
    if (f.posts > posts + 1) fz::die("grab posted twice");
  }
  if (rc < fz::kRcMin || rc > fz::kRcMax) fz::die("rc out of range");
  if ((d[0] & 64) && f.posts) fz::die("posted while disarmed");
  fz::check_diagnostics(key_in_input);
  fz::check_results(key_in_input);
  vund_reset();
  return 0;
}
