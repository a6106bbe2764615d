// grab.cpp - the grab command's row choice and grab (see grab.h).
#include "grab.h"

#include <stdio.h>
#include <string.h>

#include "report.h"
#include "services.h"

// A guid, when given, decides alone: if no row has it, pick is not tried and the answer is -1.
int grab_choose(const grab_args &a) {
  int n = vund_result_count();
  if (!a.guid.empty()) {
    for (int i = 0; i < n; i++)
      if (a.guid == vund_result_guid(i)) return i;
    fprintf(stderr, "kestrune-indexer: no release with guid %s among %d\n",
            diag(a.guid).c_str(), n);
    return -1;
  }
  // The table counts from 1, so pick 3 gives row 2; the default 0 falls through to the message.
  if (a.pick >= 1 && a.pick <= n) return a.pick - 1;
  fprintf(stderr,
          "kestrune-indexer: --pick %d: the search found %d release%s\n",
          a.pick, n, n == 1 ? "" : "s");
  return -1;
}

int grab_row(int svc, int row, const grab_output &o) {
  // Writes are disarmed again whatever rc is, and before reporting, so the armed state spans
  // nothing but the grab.
  vund_arm_library_writes(1);
  int rc = vund_grab(svc, row);
  vund_arm_library_writes(0);
  o.report(rc);
  if (!o.json && rc == VUND_OK) {
    unsigned long long size = 0;
    // A size that cannot be read is left out of the line.
    std::string sz =
        vund_result_size(row, &size) == VUND_OK ? ", " + human_size(size) : "";
    printf("grabbed #%d through %s: %s (%s%s)\n", row + 1, service_name(svc),
           screen(vund_result_title(row)).c_str(),
           screen(vund_result_tracker(row)).c_str(), sz.c_str());
  }
  return rc;
}
