// number.h - the command-line host's one reader of whole numbers, shared by
// the option parser and the routes file.
#pragma once

#include <errno.h>
#include <stdlib.h>

#include <string>

// Whole decimal text within [lo, hi] into *out; false for anything else
// (empty, trailing characters, out of range), leaving *out untouched.
inline bool to_int(const std::string &s, long lo, long hi, int *out) {
  if (s.empty()) return false;
  char *end = nullptr;
  errno = 0;
  long v = strtol(s.c_str(), &end, 10);
  if (errno || *end || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}
