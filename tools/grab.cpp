// grab.cpp - the grab command (see grab.h).
#include "grab.h"

#include <stdio.h>
#include <string.h>

#include "kestrune-quorvane-indexer-client.h"
#include "report.h"
#include "frame/descriptor.h"

namespace {

const char *svc_name(int svc) { return vund_arr_service(svc).name; }

// Index of the chosen row, -1 when there is none.
int choose(const grab_args &a) {
  int n = vund_result_count();
  if (!a.guid.empty()) {
    for (int i = 0; i < n; i++)
      if (a.guid == vund_result_guid(i)) return i;
    fprintf(stderr, "kestrune-indexer: no release with guid %s among %d\n",
            term_safe(a.guid).c_str(), n);
    return -1;
  }
  if (a.pick >= 1 && a.pick <= n) return a.pick - 1;
  fprintf(stderr,
          "kestrune-indexer: --pick %d: the search found %d release%s\n",
          a.pick, n, n == 1 ? "" : "s");
  return -1;
}

}  // namespace

int service_grab(int svc, int row) {
  static int (*const k_grab[3])(int) = {nullptr, vund_sonarr_grab,
                                        vund_radarr_grab};
  return k_grab[vund_arr_service(svc).svc](row);
}

int grab_row(int svc, int row, const grab_output &o) {
  vund_arm_library_writes(1);
  int rc = service_grab(svc, row);
  vund_arm_library_writes(0);
  o.report(rc);
  if (!o.json && rc == VUND_OK) {
    unsigned long long size = 0;
    std::string sz =
        vund_result_size(row, &size) == VUND_OK ? ", " + human_size(size) : "";
    printf("grabbed #%d through %s: %s (%s%s)\n", row + 1, svc_name(svc),
           screen(vund_result_title(row)).c_str(),
           screen(vund_result_tracker(row)).c_str(), sz.c_str());
  }
  return rc;
}

int run_grab(const grab_args &a, const grab_output &o) {
  int rc = a.svc == VUND_SVC_SONARR
               ? vund_sonarr_releases(a.series, a.season, a.episode)
               : vund_radarr_releases(a.movie);
  o.report(rc);
  if (!o.json) {
    int n = vund_result_count();
    printf("%s releases: %d release%s\n", svc_name(a.svc), n,
           n == 1 ? "" : "s");
    if (n > 0) print_releases(stdout, o.width);
  }
  if (rc != VUND_OK) return rc;
  int row = choose(a);
  if (row < 0) return VUND_ERR_NOT_FOUND;
  return grab_row(a.svc, row, o);
}
