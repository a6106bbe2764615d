// options.h - the command line of kestrune-indexer: its usage text, the
// options as parsed, readers of one option each, and the service words
// commands take.
#pragma once

#include <stdio.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "kestrune-quorvane-indexer-client.h"
#include "services.h"

// A header of --SVC-header-env: its name and the variable holding its value.
struct header_env {
  std::string name, var;
};

struct svc_opts {
  std::string host, port, key, key_env, url;
  bool https = false;
  bool host_set = false;
  bool url_set = false;
  std::vector<std::string> headers;     // --SVC-header 'Name: value'
  std::vector<header_env> header_envs;  // --SVC-header-env NAME VAR
  // The service is named (--SVC-host or --SVC-url): it is reached over HTTP.
  bool named() const { return host_set || url_set; }
  // Any other --SVC-* option, which needs the service named.
  bool others() const {
    return !port.empty() || https || !key.empty() || !key_env.empty() ||
           !headers.empty() || !header_envs.empty();
  }
};

struct options {
  std::vector<svc_opts> svc;               // one per service, by index
  std::map<std::string, std::string> val;  // --name VALUE options, the last
  std::map<std::string, std::vector<std::string>> all;  // and every one
  std::set<std::string> flags;                          // --name flags
  std::vector<std::string> pos;                         // command and its words
};

// The whole of --help: the commands and options, then the exit statuses.
void print_usage(FILE *f);

// Prints msg as a usage error; returns the exit code of one.
int usage_error(const std::string &msg);

// Parses argv into o; returns -1 when fine, else the exit code.
int parse_args(int argc, char **argv, options *o);

bool has(const options &o, const char *flag);
// The last value of --name; "" when not given.
std::string opt(const options &o, const char *name);
bool has_opt(const options &o, const char *name);
// Integer option; -1 when fine, else the exit code of a usage error.
int int_opt(const options &o, const char *name, bool required, long lo, long hi,
            int *out);

// Service word of a command: "sonarr" -> 1, for a service with every
// VUND_CAP_* bit of caps (0: any service). -1 when fine, else the exit code
// of a usage error naming the services that can.
int svc_arg(const options &o, size_t at, unsigned caps, int *svc);

// The service search runs through without --via: the first that searches.
int default_search_service();

// NULL for an empty text: an option given as "" counts as not given.
inline const char *or_null(const std::string &s) {
  return s.empty() ? nullptr : s.c_str();
}
