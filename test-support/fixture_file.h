// fixture_file.h - a fixture of tests/fixtures read whole, for every test
// executable (each says in its own way what a missing one means).
#pragma once

#include <fstream>
#include <sstream>
#include <string>

// The contents of VUND_FIXTURES/name into *out; false when it cannot be read.
inline bool vund_read_fixture(const std::string &name, std::string *out) {
  std::ifstream f(std::string(VUND_FIXTURES) + "/" + name, std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  s << f.rdbuf();
  *out = s.str();
  return true;
}
