// bench_text.h - what the benchmarks' answer generators share.
#pragma once

#include <stdarg.h>
#include <stdio.h>

#include <string>

// Appends printf-formatted text to s, however long it comes out.
inline void add(std::string &s, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));
inline void add(std::string &s, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list again;
  va_copy(again, ap);
  const int n = vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  if (n > 0) {
    const size_t at = s.size();
    s.resize(at + static_cast<size_t>(n) + 1);
    vsnprintf(&s[at], static_cast<size_t>(n) + 1, fmt, again);
    s.resize(at + static_cast<size_t>(n));
  }
  va_end(again);
}
