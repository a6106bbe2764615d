// run.h - the state of one run of the tool: its options, the transport in
// use and where the output goes.
#pragma once

#include <stdio.h>

#include "curl_io.h"
#include "options.h"

struct run {
  options o;
  bool live = false;  // HTTP transport in use
  curl_io http;       // the HTTP transport when live
  bool io_open = false;
  bool json = false;
  FILE *steps = stdout;  // stderr with --json
  int width = 0;
};
