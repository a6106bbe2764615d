// output.cpp - the outcome of library calls on screen (see output.h).
#include "output.h"

#include <string.h>

#include "curl_io.h"
#include "kestrune-quorvane-indexer-client.h"
#include "mask.h"
#include "report.h"

// Turns the state left by a library call into output: steps go to r.steps, warnings and errors to
// stderr, the JSON document or the release table to stdout. The error text is read back from the
// library, so a call is reported before its details are gone. Flag r.json decides between the
// document and the table, so one run prints one or the other.
void report(run &r, int rc) {
  print_steps(r.steps);
  fflush(r.steps);  // steps, warnings and errors in the order they came
  print_warnings();
  if (rc == VUND_OK) return;
  const char *msg = vund_last_error();
  fprintf(stderr, "%s: %s\n", rc == VUND_PARTIAL ? "partial" : "error",
          diag(msg[0] ? std::string(vund_strerror(rc)) + ": " + msg
                      : std::string(vund_strerror(rc)))
              .c_str());
  if (rc == VUND_ERR_TRANSPORT && r.live) {
    std::string t = curl_io_last_error(&r.http);
    if (!t.empty()) fprintf(stderr, "transport: %s\n", diag(t).c_str());
  } else if (rc == VUND_ERR_TRANSPORT && !strstr(msg, "deadline")) {
    fprintf(stderr,
            "transport: no scripted answer for that request (the routes file "
            "answers the sample items only; --SVC-host or --SVC-url reaches a "
            "real service)\n");
  }
}

void print_json(run &r) {
  if (!r.json) return;
  mask_write_json(stdout, vund_result_json());
  fputc('\n', stdout);
}

void print_json(run &r, int outcome) {
  if (!r.json) return;
  // An equal outcome needs no rewriting, so the document goes out with the rc it has.
  if (outcome == vund_last_rc()) return print_json(r);
  mask_write_json(stdout, json_with_rc(vund_result_json(), outcome));
  fputc('\n', stdout);
}

void show_releases(run &r, const char *what) {
  if (r.json) return;
  int n = vund_result_count();
  printf("%s: %d release%s\n", what, n, n == 1 ? "" : "s");
  if (n > 0) print_releases(stdout, r.width);
}
