// Torznab indexer list scanner through the offline entry point, the indexer
// accessors and the result JSON.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *d, size_t n) {
  std::string s = fz::text(d, n);
  int rc = vund_parse_torznab_indexers(s.c_str());
  if (rc != vund_last_rc()) fz::die("rc differs from last rc");
  // No transport is set here, so the auth and HTTP codes have to come from the text itself.
  if (rc != VUND_OK && rc != VUND_ERR_JSON && rc != VUND_ERR_AUTH &&
      rc != VUND_ERR_HTTP && rc != VUND_ERR_OOM)
    fz::die("unexpected rc");
  // Checked whatever rc is, since this scanner fills indexer entries and not rows.
  if (vund_result_count() != 0) fz::die("torznab list with rows");
  if (rc != VUND_OK && vund_indexer_count() != 0)
    fz::die("indexers after failure");
  // Listed entries have not been searched, so they carry no result count and no error text.
  for (int i = 0; i < vund_indexer_count(); i++) {
    if (vund_indexer_status(i) != 2 || vund_indexer_results(i) != 0 ||
        *vund_indexer_error(i))
      fz::die("torznab entry fields");
  }
  fz::check_diagnostics(true);
  fz::check_results(true);
  vund_reset();
  return 0;
}
