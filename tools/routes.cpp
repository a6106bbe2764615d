// routes.cpp - loading the scripted answers into the library's in-memory
// transport.
#include "routes.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "kestrune-quorvane-indexer-client.h"
#include "number.h"
#include "services.h"

namespace {

// Turns a routes file into a scripted set, then hands that set to the library's in-memory
// transport. load_routes reads the whole file first, takes it line by line, splits each line into
// words and reads the body file a route names, so install_routes needs no file access. It must run
// before install_routes, which scripts the routes and then configures the services. Both stop at
// the first failure and keep what was stored or installed up to there.
std::vector<std::string> words(const std::string &line, size_t max_words) {
  std::vector<std::string> w;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
    // Trailing blanks end the line here; without this test they would add an empty word.
    if (i >= line.size()) break;
    // A max_words of 0 never matches, as the left side is at least 1, so the line is split
    // completely.
    if (w.size() + 1 == max_words) {  // the rest of the line, as it stands
      size_t e = line.find_last_not_of(" \t");
      w.push_back(line.substr(i, e + 1 - i));
      break;
    }
    size_t e = line.find_first_of(" \t", i);
    if (e == std::string::npos) e = line.size();
    w.push_back(line.substr(i, e - i));
    i = e;
  }
  return w;
}

// For "/routes.txt" the result is empty, and the slash the caller adds still gives a path from the
// root.
std::string dir_of(const std::string &path) {
  size_t s = path.rfind('/');
  return s == std::string::npos ? std::string(".") : path.substr(0, s);
}

}  // namespace

bool read_file(const std::string &path, std::string *out, std::string *err) {
  if (path == "-") {
    std::ostringstream s;
    s << std::cin.rdbuf();
    *out = s.str();
    return true;
  }
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    *err = path + ": " + strerror(errno);
    return false;
  }
  out->assign(std::istreambuf_iterator<char>(f),
              std::istreambuf_iterator<char>());
  if (f.bad()) {
    *err = path + ": read error";
    return false;
  }
  return true;
}

bool load_routes(const std::string &path, scripted_set *out, std::string *err) {
  std::string text;
  if (!read_file(path, &text, err)) return false;
  std::istringstream in(text);
  std::string line;
  int no = 0;
  // Captures no by reference, so the message carries the line being read at the time of the call.
  auto bad = [&](const std::string &why) {
    *err = path + ":" + std::to_string(no) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    no++;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    // Skipping blank lines here guarantees that w[0] exists below. A '#' further along stays part
    // of its word.
    if (first == std::string::npos || line[first] == '#') continue;
    std::vector<std::string> w = words(line, 0);
    if (w[0] == "service") {
      scripted_service s;
      if (w.size() != 6)
        return bad("expected: service NAME HOST PORT http|https KEY");
      s.svc = service_of_word(w[1]);
      if (s.svc < 0) return bad("unknown service '" + w[1] + "'");
      s.host = w[2];
      if (!to_int(w[3], 0, 65535, &s.port))
        return bad("bad port '" + w[3] + "'");
      if (w[4] != "http" && w[4] != "https")
        return bad("expected http or https");
      s.https = w[4] == "https";
      s.key = w[5];
      out->services.push_back(s);
      continue;
    }
    scripted_route r;
    // Tested before the word count, since a failure text may hold several words: "URL fail timed
    // out" is split again into three, the last being "timed out".
    if (w.size() >= 2 && w[1] == "fail") {
      std::vector<std::string> w3 = words(line, 3);
      r.url = w3[0];
      r.fail = true;
      if (w3.size() == 3) r.err = w3[2];
      out->routes.push_back(r);
      continue;
    }
    if (w.size() != 3)
      return bad("expected: URL STATUS FILE, or URL fail [TEXT]");
    r.url = w[0];
    if (!to_int(w[1], -1, 999, &r.status))
      return bad("bad status '" + w[1] + "'");
    // With routes file "ex/routes.txt", "a.json" becomes "ex/a.json"; a path starting with '/'
    // stays as it is.
    std::string file = w[2][0] == '/' ? w[2] : dir_of(path) + "/" + w[2];
    std::string ferr;
    if (!read_file(file, &r.body, &ferr)) return bad(ferr);
    out->routes.push_back(r);
  }
  return true;
}

bool install_routes(const scripted_set &set, std::string *err) {
  // Resetting first keeps routes from an earlier set out of this one.
  vund_fake_reset();
  vund_use_fake();
  for (const scripted_route &r : set.routes) {
    int rc = r.fail ? vund_fake_fail(r.url.c_str(),
                                     r.err.empty() ? nullptr : r.err.c_str())
                    : vund_fake_set(r.url.c_str(), r.status, r.body.c_str());
    if (rc != VUND_OK) {
      *err = "scripting " + r.url + ": " + vund_strerror(rc);
      return false;
    }
  }
  for (const scripted_service &s : set.services) {
    if (vund_configure(s.svc, s.host.c_str(), s.port, s.https, s.key.c_str()) !=
        VUND_OK) {
      *err = std::string("scripted service: ") + vund_last_error();
      return false;
    }
  }
  return true;
}
