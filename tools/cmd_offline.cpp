// cmd_offline.cpp - commands on stored answers and settings: parse, and
// validate through the provider handler.
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "commands.h"
#include "curl_io.h"
#include "exit_codes.h"
#include "mask.h"
#include "output.h"
#include "report.h"
#include "routes.h"
#include "transport.h"

namespace {

// A transport that answers from the routes file, for validate --scripted
// (the provider handler takes a transport record, not the library's
// selection).
int routes_get(void *ctx, const char *url, char **ob, long *code, char **oe) {
  // ctx is the route set that cmd_validate put in its transport record.
  const scripted_set *set = static_cast<const scripted_set *>(ctx);
  for (const scripted_route &rt : set->routes) {
    // The whole URL must match exactly, query included. The first match answers, so a later route
    // with the same URL is never reached.
    if (rt.url != url) continue;
    // The conditional yields a temporary string, and binding it to this reference keeps it alive
    // until the copy below is made.
    const std::string &s =
        rt.fail ? (rt.err.empty() ? std::string("scripted failure") : rt.err)
                : rt.body;
    // The answer is handed out as a malloc block through *ob or *oe and is not freed here. The
    // extra byte carries the terminating zero.
    char *p = static_cast<char *>(malloc(s.size() + 1));
    if (p) memcpy(p, s.c_str(), s.size() + 1);
    // A scripted failure returns -1 with its text in *oe, and leaves the body and the status code
    // untouched.
    if (rt.fail) {
      *oe = p;
      return -1;
    }
    *ob = p;
    *code = rt.status;
    // When malloc failed, the request fails too, so a null body never goes out as a success.
    return p ? 0 : -1;
  }
  // A URL without a route fails like a broken connection, but sets no error text.
  return -1;
}

}  // namespace

int cmd_parse(run &r) {
  if (r.o.pos.size() != 3)
    return usage_error("parse: expected jackett|releases|torznab FILE");
  const std::string &kind = r.o.pos[1];
  if (kind != "jackett" && kind != "releases" && kind != "torznab")
    return usage_error("parse: expected jackett, releases or torznab, not '" +
                       kind + "'");
  std::string text, err;
  // A file that cannot be read ends with EXIT_TOOL, apart from the codes exit_for gives for the
  // parser's result.
  if (!read_file(r.o.pos[2], &text, &err)) {
    fprintf(stderr, "kestrune-indexer: %s\n", err.c_str());
    return EXIT_TOOL;
  }
  int rc = kind == "jackett"    ? vund_parse_jackett(text.c_str())
           : kind == "releases" ? vund_parse_arr_releases(text.c_str())
                                : vund_parse_torznab_indexers(text.c_str());
  report(r, rc);
  if (!r.json) {
    if (kind == "torznab") {
      print_indexers(stdout, r.width);
    } else {
      show_releases(r, kind == "jackett" ? "Jackett answer" : "release list");
      // These two formats fill the release list; indexers are shown below it only if the parse
      // found some.
      if (vund_indexer_count() > 0) print_indexers(stdout, r.width);
    }
  }
  print_json(r);
  return exit_for(rc);
}

int cmd_validate(run &r) {
  // Capability 0 asks for no particular ability, matching the service_words(0, ...) list in the
  // usage text.
  int svc = 0, e = svc_arg(r.o, 1, 0, &svc);
  if (e >= 0) return e;
  if (r.o.pos.size() != 3)
    return usage_error("validate: expected " + service_words(0, "|", "|") +
                       " FILE");
  std::string settings, err;
  if (!read_file(r.o.pos[2], &settings, &err)) {
    fprintf(stderr, "kestrune-indexer: %s\n", err.c_str());
    return EXIT_TOOL;
  }
  int timeout = 0;
  if ((e = int_opt(r.o, "timeout", false, 1, INT_MAX, &timeout)) >= 0) return e;
  // The 0 set above means no --timeout was given, and the library's own timeout then stays in
  // force.
  if (timeout > 0) vund_set_timeout_ms(timeout);
  scripted_set set;
  // The record points at set, which load_routes fills later. Both are locals here, so they last
  // through the validate call.
  kestrune_io rio = {&set, routes_get, nullptr, nullptr};
  const kestrune_io *io = &rio;
  if (has(r.o, "scripted")) {
    std::string routes = has_opt(r.o, "routes")
                             ? opt(r.o, "routes")
                             : examples_dir(r) + "/routes.txt";
    if (!load_routes(routes, &set, &err)) {
      fprintf(stderr, "kestrune-indexer: %s\n", diag(err).c_str());
      return EXIT_TOOL;
    }
    // The keys are registered for masking before the handler runs, so they are known when its
    // document is written.
    for (const scripted_service &sv : set.services) mask_add_key(sv.key);
  } else {
    if ((e = open_http(r)) >= 0) return e;
    r.live = true;
    io = &r.http.io;
  }
  const std::string rtype = service_runtime(svc);
  const qenta_handler *h = vund_qenta_handler(rtype.c_str());
  if (!h) {
    fprintf(stderr, "kestrune-indexer: no provider handler for %s\n",
            rtype.c_str());
    return EXIT_TOOL;
  }
  // The vector starts zeroed, so the buffer reads as an empty string if the handler writes
  // nothing.
  std::vector<char> out(65536);
  int q = h->validate(io, settings.c_str(), out.data(),
                      static_cast<int>(out.size()));
  // The handler's document is printed before its code is looked at, so a failed validation shows
  // one too.
  mask_write_json(stdout, out.data());
  fputc('\n', stdout);
  if (q != QENTA_OK) {
    fprintf(stderr, "error: %s\n", qenta_name(q));
    // Only a live run has opened r.http, so only then is there a transport error to ask for.
    if (r.live) {
      std::string t = curl_io_last_error(&r.http);
      if (!t.empty()) fprintf(stderr, "transport: %s\n", diag(t).c_str());
    }
  }
  return exit_for_qenta(q);
}
