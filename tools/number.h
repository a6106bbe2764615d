// number.h - the command-line host's one reader of whole numbers, shared by
// the option parser and the routes file.
#pragma once

#include <errno.h>
#include <stddef.h>
#include <stdint.h>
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

// A byte count: whole decimal text, optionally followed by K, M or G (KiB,
// MiB, GiB), within [lo, hi] into *out; false otherwise, *out untouched.
inline bool to_size(const std::string &s, size_t lo, size_t hi, size_t *out) {
  if (s.empty() || s[0] < '0' || s[0] > '9') return false;
  char *end = nullptr;
  errno = 0;
  unsigned long long v = strtoull(s.c_str(), &end, 10);
  if (errno) return false;
  int shift = 0;
  if (*end == 'K' || *end == 'k') shift = 10;
  if (*end == 'M' || *end == 'm') shift = 20;
  if (*end == 'G' || *end == 'g') shift = 30;
  if (shift) end++;
  if (*end || v > (UINT64_MAX >> shift)) return false;
  v <<= shift;
  if (v < lo || v > hi) return false;
  *out = static_cast<size_t>(v);
  return true;
}
