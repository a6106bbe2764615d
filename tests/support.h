// Shared helpers of the test executables.
#pragma once

#include <string>

// Contents of tests/fixtures/<name>; fails the calling test when missing.
std::string fixture(const std::string &name);

// Whether s is well-formed UTF-8: shortest forms only, no surrogates, nothing
// beyond U+10FFFF.
bool utf8_valid(const std::string &s);
