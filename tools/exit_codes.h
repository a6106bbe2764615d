// exit_codes.h - the command-line host's exit statuses. Result codes map to
// them through the library's own tables (VUND_RESULT_MAP, QENTA_RESULT_MAP),
// so a code added there gets its exit status and its --help line here.
#pragma once

#include <stdio.h>

#include <algorithm>
#include <initializer_list>

#include "kestrune-quorvane-indexer-client.h"

#define KI_VALUE_(name, value, meaning) (value),
inline constexpr int k_rc_min = std::min({VUND_RESULT_MAP(KI_VALUE_)});
inline constexpr int k_qenta_min = std::min({QENTA_RESULT_MAP(KI_VALUE_)});

// search-now --wait without --deadline follows a command this long at most.
#define KI_WAIT_LIMIT_HOURS 6
#define KI_STR_(x) #x
#define KI_STR(x) KI_STR_(x)

enum {
  EXIT_OK = 0,
  EXIT_TOOL = 1,   // a file could not be read, libcurl failed to start
  EXIT_USAGE = 2,  // bad command line
  EXIT_PARTIAL = 3,
  EXIT_COMMAND =
      4,  // search-now --wait: the command ended, not completed or unsuccessful
  EXIT_RC_BASE = 10,                           // + |result code| for errors
  EXIT_UNKNOWN = EXIT_RC_BASE - k_rc_min + 1,  // a code outside the table
  EXIT_QENTA_BASE = 30,                        // + |QENTA_E_*| for validate
};
static_assert(EXIT_UNKNOWN < EXIT_QENTA_BASE, "result exits reach validate's");
static_assert(EXIT_QENTA_BASE - k_qenta_min < 126, "exit status out of range");

// base - v for a negative v among values, else fallback.
inline int exit_below(int v, std::initializer_list<int> values, int base,
                      int fallback) {
  for (int x : values)
    if (x == v && v < 0) return base - v;
  return fallback;
}

// Exit status of a library result code.
inline int exit_for(int rc) {
  if (rc == VUND_OK) return EXIT_OK;
  if (rc == VUND_PARTIAL) return EXIT_PARTIAL;
  return exit_below(rc, {VUND_RESULT_MAP(KI_VALUE_)}, EXIT_RC_BASE,
                    EXIT_UNKNOWN);
}

// Exit status of validate's QENTA_* code; EXIT_TOOL outside the table.
inline int exit_for_qenta(int q) {
  if (q == QENTA_OK) return EXIT_OK;
  return exit_below(q, {QENTA_RESULT_MAP(KI_VALUE_)}, EXIT_QENTA_BASE,
                    EXIT_TOOL);
}
#undef KI_VALUE_

// "QENTA_E_AUTH" and friends; "QENTA_?" outside the table.
inline const char *qenta_name(int q) {
#define KI_QNAME_(name, value, meaning) \
  if (q == (value)) return "QENTA_" #name;
  QENTA_RESULT_MAP(KI_QNAME_)
#undef KI_QNAME_
  return "QENTA_?";
}

// The "Exit codes:" part of --help, one line per exit status.
inline void print_exit_codes(FILE *f) {
  fputs("Exit codes:\n", f);
  auto line = [f](int code, const char *name, const char *meaning) {
    fprintf(f, "  %2d  %-22s %s\n", code, name, meaning);
  };
  line(EXIT_OK, "OK", "success (find and add: also a library id)");
  line(EXIT_TOOL, "",
       "the tool failed (unreadable file, bad routes file, "
       "libcurl)");
  line(EXIT_USAGE, "", "usage error");
  line(EXIT_COMMAND, "",
       "search-now --wait: the command ended other than completed, or "
       "unsuccessfully");
#define KI_LINE_(name, value, meaning)                                         \
  if ((value) != VUND_OK) line(exit_for(value), #name, meaning);               \
  if ((value) == VUND_ERR_TRANSPORT)                                           \
    line(                                                                      \
        exit_for(value), "",                                                   \
        "also: the --deadline passed (search-now --wait without one: " KI_STR( \
            KI_WAIT_LIMIT_HOURS) " hours)");
  VUND_RESULT_MAP(KI_LINE_)
#undef KI_LINE_
  line(EXIT_UNKNOWN, "ERR_UNKNOWN", "any other result code");
  fputs("validate:\n", f);
#define KI_QLINE_(name, value, meaning) \
  line(exit_for_qenta(value), "QENTA_" #name, meaning);
  QENTA_RESULT_MAP(KI_QLINE_)
#undef KI_QLINE_
}
