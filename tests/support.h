// Shared helpers of the test executables.
#pragma once

#include <string>

// Contents of tests/fixtures/<name>; fails the calling test when missing.
std::string fixture(const std::string &name);
