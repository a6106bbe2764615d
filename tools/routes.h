// routes.h - the scripted answers of the command-line host: a routes file
// naming services, URLs, statuses and body files.
#pragma once

#include <string>
#include <vector>

struct scripted_service {
  int svc = -1;  // VUND_SVC_*
  std::string host;
  int port = 0;
  bool https = false;
  std::string key;
};

struct scripted_route {
  std::string url;
  int status = 0;
  std::string body;
  bool fail = false;  // transport failure with err instead of an answer
  std::string err;
};

struct scripted_set {
  std::vector<scripted_service> services;
  std::vector<scripted_route> routes;
};

// Reads a routes file. Lines, blank ones and '#' comments aside:
//   service jackett|sonarr|radarr|prowlarr HOST PORT http|https KEY
//   URL STATUS FILE        (FILE relative to the routes file)
//   URL fail [TEXT]
// false with "file:line: reason" in err on the first bad line.
bool load_routes(const std::string &path, scripted_set *out, std::string *err);

// Selects the library's scripted transport, scripts every route and
// configures the services the file names. false with err when the library
// refuses one of them.
bool install_routes(const scripted_set &set, std::string *err);

// Whole contents of a file ("-" reads standard input).
bool read_file(const std::string &path, std::string *out, std::string *err);
