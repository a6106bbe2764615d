// transport.h - which transport a run uses: libcurl towards the services
// named on the command line, else the library's scripted transport loaded
// from the routes file; and the services configured on it.
#pragma once

#include <string>

#include "run.h"

// The folder of the sample answers: --examples, next to an installed tool,
// then the source tree the tool was built from.
std::string examples_dir(const run &r);

// Opens the HTTP transport and installs it. -1 when fine, else the exit
// code.
int open_http(run &r);

// Selects the transport and configures the services. -1 when fine, else
// the exit code.
int setup(run &r, bool allow_live);
