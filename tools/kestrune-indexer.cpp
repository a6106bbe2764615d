// kestrune-indexer - command-line host of the indexer client library. It
// supplies the transport the library lacks: libcurl against real services,
// or the library's scripted transport loaded with the sample answers in
// examples/ when no service is named.
#include <stdio.h>

#include <map>
#include <string>

#include "commands.h"
#include "curl_io.h"
#include "exit_codes.h"
#include "kestrune-quorvane-indexer-client.h"
#include "mask.h"
#include "options.h"
#include "report.h"
#include "run.h"
#include "transport.h"

// Turns the command line into one run object and passes it to the handler found in a table of
// command names. Help, version and a missing command are answered before setup, which validate and
// parse skip. The handler's result becomes the exit code, once the library and the transport have
// been shut down.
int main(int argc, char **argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);  // keeps stdout in step with stderr
  run r;
  int e = parse_args(argc, argv, &r.o);
  // A negative result means go on; anything from 0 up is already an exit code.
  if (e >= 0) return e;
  if (has(r.o, "help") || (!r.o.pos.empty() && r.o.pos[0] == "help")) {
    print_usage(stdout);
    return EXIT_OK;
  }
  if (has(r.o, "version")) {
    printf("kestrune-indexer %s\n", vund_version());
    return EXIT_OK;
  }
  if (r.o.pos.empty()) {
    print_usage(stderr);
    return EXIT_USAGE;
  }
  r.json = has(r.o, "json");
  mask_set_whole_links(has(r.o, "show-links"));
  // With --json the steps move to stderr, so that stdout can be read as JSON.
  r.steps = r.json ? stderr : stdout;
  r.width = term_width();
  const std::string cmd = r.o.pos[0];
  static const std::map<std::string, int (*)(run &)> cmds = {
      {"demo", cmd_demo},
      {"test", cmd_test},
      {"search", cmd_search},
      {"lookup", cmd_lookup},
      {"find", cmd_find},
      {"releases", cmd_releases},
      {"add", cmd_add},
      {"search-or-add", cmd_search_or_add},
      {"parse", cmd_parse},
      {"validate", cmd_validate},
      {"grab", cmd_grab},
      {"queue", cmd_queue},
      {"search-now", cmd_search_now},
      {"calendar", cmd_calendar},
      {"history", cmd_history},
      {"wanted", cmd_wanted},
      {"health", cmd_health},
      {"disk", cmd_disk}};
  auto it = cmds.find(cmd);
  if (it == cmds.end()) return usage_error("unknown command '" + cmd + "'");
  bool offline = cmd == "validate" || cmd == "parse";
  // These two commands skip setup, so a service option is refused instead of being silently
  // ignored.
  for (int s = 0; s < service_count() && offline; s++)
    if (r.o.svc[s].named())
      return usage_error(cmd +
                         (cmd == "parse" ? " makes no request"
                                         : " takes the service from "
                                           "the settings file") +
                         "; drop the service options");
  if (!offline) {
    e = setup(r, cmd != "demo");
    if (e >= 0) {
      // The transport may already be open when setup fails, so it is closed on this path too.
      if (r.io_open) curl_io_close(&r.http);
      return e;
    }
  }
  int rc = it->second(r);
  fflush(stdout);
  // The library lets go of its transport before curl_io_close ends it.
  vund_set_io(nullptr);
  vund_reset();
  vund_fake_reset();
  if (r.io_open) curl_io_close(&r.http);
  return rc;
}
