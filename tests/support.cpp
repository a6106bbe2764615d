#include "support.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

std::string fixture(const std::string &name) {
  std::ifstream f(std::string(VUND_FIXTURES) + "/" + name, std::ios::binary);
  EXPECT_TRUE(f.good()) << "missing fixture " << name;
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}
