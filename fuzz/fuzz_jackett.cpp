// Jackett results parser through the offline entry point, every accessor and
// the result JSON.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *d, size_t n) {
  std::string s = fz::text(d, n);
  int rc = vund_parse_jackett(s.c_str());
  if (rc != vund_last_rc()) fz::die("rc differs from last rc");
  if (rc < fz::kRcMin || rc > fz::kRcMax) fz::die("rc out of range");
  if (rc < 0 && rc != VUND_ERR_EMPTY && rc != VUND_ERR_INDEXERS &&
      vund_result_count() != 0)
    fz::die("failed parse left rows");
  fz::check_diagnostics(true);
  fz::check_results(true);
  vund_reset();
  return 0;
}
