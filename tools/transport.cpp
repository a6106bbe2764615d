// transport.cpp - selecting the transport and configuring the services (see
// transport.h).
#include "transport.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include "curl_io.h"
#include "exit_codes.h"
#include "mask.h"
#include "number.h"
#include "output.h"
#include "report.h"
#include "routes.h"

#ifndef KI_SOURCE_EXAMPLES
#define KI_SOURCE_EXAMPLES ""
#endif
#ifndef KI_INSTALLED_EXAMPLES
#define KI_INSTALLED_EXAMPLES ""
#endif

namespace {

// Decides whether a run talks to real services or to scripted answers, and prepares the library
// for it. setup checks the service options first; one named service makes the run live. A live run
// opens the HTTP transport, then resolves each named service's key, configures the service and
// adds its headers. Any other run loads and installs a routes file, by default the one in the
// examples folder. Keys and header values are registered for masking before the library gets them,
// so later messages can hide them. In setup and open_http, -1 means go on and any other value is
// the exit code.
std::string exe_dir() {
  char buf[PATH_MAX];
  // readlink does not end the text with a NUL, so one byte is held back for it.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  buf[n] = '\0';
  std::string p = buf;
  size_t s = p.rfind('/');
  return s == std::string::npos ? std::string() : p.substr(0, s);
}

bool file_exists(const std::string &p) { return access(p.c_str(), R_OK) == 0; }

// Resolves the API key of a service given on the command line.
bool key_of(const svc_opts &so, int svc, std::string *key, std::string *err) {
  // The key given directly wins, then the variable named by the option, then the default one, such
  // as KESTRUNE_SONARR_KEY.
  if (!so.key.empty()) {
    *key = so.key;
    return true;
  }
  std::string env = so.key_env;
  if (env.empty()) {
    env = "KESTRUNE_" + service_runtime(svc) + "_KEY";
    const char *v = getenv(env.c_str());
    if (v && *v) {
      *key = v;
      return true;
    }
    *err = std::string("no API key for ") + service_word(svc) + ": give --" +
           service_word(svc) + "-key-env NAME, --" + service_word(svc) +
           "-key KEY or set " + env;
    return false;
  }
  // A variable named explicitly has no fallback: when it is unset or empty, the default variable
  // is not tried, so a mistyped name is reported.
  const char *v = getenv(env.c_str());
  if (!v || !*v) {
    *err = std::string("--") + service_word(svc) + "-key-env: variable " + env +
           " is not set or empty";
    return false;
  }
  *key = v;
  return true;
}

// Splits 'Name: value' at its first colon; the value without the blanks
// around it. false when there is no colon.
bool split_header(const std::string &line, std::string *name,
                  std::string *value) {
  // Only the first colon splits, so "X-Ref: a:b" gives "X-Ref" and "a:b". The name is kept as
  // typed, blanks included.
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return false;
  *name = line.substr(0, colon);
  const size_t b = line.find_first_not_of(" \t", colon + 1);
  // The colon itself is not a blank, so e is always found; a value of blanks alone is caught
  // through b and becomes empty.
  const size_t e = line.find_last_not_of(" \t");
  *value = b == std::string::npos ? std::string() : line.substr(b, e + 1 - b);
  return true;
}

// The extra headers of service svc: --SVC-header, then --SVC-header-env.
// Every value is registered as a secret before the library sees it, so no
// text, its refusal included, shows it. The library's code; *usage set to
// an exit code for a usage error (and never echoing the value).
int set_headers(const svc_opts &so, int svc, int *usage) {
  const std::string w = service_word(svc);
  auto add = [&](const std::string &name, const std::string &value) {
    mask_add_key(value);
    return vund_set_header(svc, name.c_str(), value.c_str());
  };
  for (const std::string &h : so.headers) {
    std::string name, value;
    // A usage error returns VUND_OK with *usage set, so the caller has to look at usage before it
    // trusts the code.
    if (!split_header(h, &name, &value)) {
      *usage = usage_error("--" + w +
                           "-header: expected 'Name: value' (a colon after "
                           "the name)");
      return VUND_OK;
    }
    const int rc = add(name, value);
    // The first refusal ends the work; headers accepted before it stay set.
    if (rc != VUND_OK) return rc;
  }
  for (const header_env &h : so.header_envs) {
    const char *v = getenv(h.var.c_str());
    if (!v || !*v) {
      *usage = usage_error("--" + w + "-header-env: variable " + h.var +
                           " is not set or empty");
      return VUND_OK;
    }
    const int rc = add(h.name, v);
    if (rc != VUND_OK) return rc;
  }
  return VUND_OK;
}

}  // namespace

std::string examples_dir(const run &r) {
  if (has_opt(r.o, "examples")) return opt(r.o, "examples");
  std::string inst = exe_dir() + "/" + KI_INSTALLED_EXAMPLES;
  if (KI_INSTALLED_EXAMPLES[0] && file_exists(inst + "/routes.txt")) {
    // Resolves links and ".." in the joined path. realpath allocates the result, which is copied
    // and then freed; if it fails, the unresolved path is still used.
    char *real = realpath(inst.c_str(), nullptr);
    if (real) {
      inst = real;
      free(real);
    }
    return inst;
  }
  return KI_SOURCE_EXAMPLES;
}

int open_http(run &r) {
  curl_io_opts co;
  co.verbose = has(r.o, "verbose");
  // The status line is for a person watching: it needs a terminal on stderr and neither JSON
  // output nor --quiet.
  co.status_line = !r.json && !has(r.o, "quiet") && isatty(STDERR_FILENO);
  co.cacert = opt(r.o, "cacert");
  if (has_opt(r.o, "max-answer") &&
      !to_size(opt(r.o, "max-answer"), 1024, SIZE_MAX / 2, &co.max_answer))
    return usage_error(
        "--max-answer: expected a size of at least 1K (a number, or one "
        "with K, M or G)");
  std::string err;
  if (!curl_io_open(&r.http, co, &err)) {
    fprintf(stderr, "kestrune-indexer: %s\n", err.c_str());
    return EXIT_TOOL;
  }
  r.io_open = true;
  // The pointer leads into r.http, so it is handed over only after curl_io_open has succeeded.
  vund_set_io2(&r.http.io2);
  return -1;
}

int setup(run &r, bool allow_live) {
  int timeout = 0;
  int e = int_opt(r.o, "timeout", false, 1, INT_MAX, &timeout);
  if (e >= 0) return e;
  // The option's range starts at 1, so 0 means it was not given and the library's own timeout
  // stays.
  if (timeout > 0) vund_set_timeout_ms(timeout);
  int deadline = 0;
  if ((e = int_opt(r.o, "deadline", false, 0, INT_MAX, &deadline)) >= 0)
    return e;
  vund_set_deadline_ms(deadline);
  // Checks the options of every service before a transport is chosen, so a contradiction on the
  // last one leaves nothing half configured.
  for (int s = 0; s < service_count(); s++) {
    const svc_opts &so = r.o.svc[s];
    const std::string w = service_word(s);
    if (so.named()) r.live = true;
    if (!so.named() && so.others())
      return usage_error("--" + w + "-host or --" + w +
                         "-url is required with the other --" + w +
                         "-* options");
    if (so.host_set && so.url_set)
      return usage_error("--" + w + "-host and --" + w +
                         "-url name the service twice; give one");
    if (so.url_set && (!so.port.empty() || so.https))
      return usage_error("--" + w +
                         "-url holds the scheme and the port; drop --" + w +
                         "-port and --" + w + "-https");
  }
  if (r.live && !allow_live)
    return usage_error(
        "demo runs on the scripted sample answers only; drop the service "
        "options");
  if (!r.live) {
    std::string routes = has_opt(r.o, "routes")
                             ? opt(r.o, "routes")
                             : examples_dir(r) + "/routes.txt";
    scripted_set set;
    std::string err;
    if (!load_routes(routes, &set, &err)) {
      fprintf(stderr, "kestrune-indexer: %s\n", diag(err).c_str());
      return EXIT_TOOL;
    }
    // Has to come before install_routes, whose error text may quote the library and is printed
    // through diag.
    for (const scripted_service &sv : set.services) mask_add_key(sv.key);
    if (!install_routes(set, &err)) {
      fprintf(stderr, "kestrune-indexer: %s\n", diag(err).c_str());
      return EXIT_TOOL;
    }
    return -1;
  }
  e = open_http(r);
  if (e >= 0) return e;
  for (int s = 0; s < service_count(); s++) {
    const svc_opts &so = r.o.svc[s];
    if (!so.named()) continue;
    // Stays 0 when no port was given; a typed 0 is refused by the range below.
    int port = 0;
    if (!so.port.empty() && !to_int(so.port, 1, 65535, &port))
      return usage_error(std::string("--") + service_word(s) +
                         "-port: expected a number from 1 to 65535");
    std::string key, err;
    if (!key_of(so, s, &key, &err)) return usage_error(err);
    mask_add_key(key);
    int rc = so.url_set ? vund_configure_url(s, so.url.c_str(), key.c_str())
                        : vund_configure(s, so.host.c_str(), port,
                                         so.https ? 1 : 0, key.c_str());
    int usage = -1;
    // Headers are added only once the service itself was accepted.
    if (rc == VUND_OK) rc = set_headers(so, s, &usage);
    if (usage >= 0) return usage;
    // A refusal by the library is reported with its code and as JSON output, unlike the usage
    // errors above.
    if (rc != VUND_OK) {
      report(r, rc);
      print_json(r);
      return exit_for(rc);
    }
  }
  return -1;
}
