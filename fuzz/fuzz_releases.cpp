// Sonarr/Radarr release list parser through the offline entry point, every
// accessor and the result JSON.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *d, size_t n) {
  std::string s = fz::text(d, n);
  int rc = vund_parse_arr_releases(s.c_str());
  if (rc != vund_last_rc()) fz::die("rc differs from last rc");
  // Parsing offline sends nothing, so transport, HTTP and configuration codes have no place here.
  if (rc != VUND_OK && rc != VUND_ERR_EMPTY && rc != VUND_ERR_JSON &&
      rc != VUND_ERR_OOM)
    fz::die("unexpected rc");
  if (rc != VUND_OK && vund_result_count() != 0) fz::die("rows after failure");
  if (vund_indexer_count() != 0) fz::die("release list with indexers");
  for (int i = 0; i < vund_result_count(); i++)
    if (vund_result_files(i) < -1 || *vund_result_category_desc(i))
      fz::die("release row files/category_desc");
  for (int i = 0; i < vund_result_count(); i++) {
    // Thousandths: 0 is freeleech, 500 half, 1000 full and -1 unknown; 250, say, would fail.
    int dvf = vund_result_download_volume_factor(i);
    if (dvf != -1 && dvf != 0 && dvf != 500 && dvf != 1000)
      fz::die("release row download volume factor");
  }
  fz::check_diagnostics(true);
  fz::check_results(true);
  // The default session outlives one input, so it is emptied here for the next run to start from
  // the same state.
  vund_reset();
  return 0;
}
