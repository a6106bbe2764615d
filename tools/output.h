// output.h - how a command prints the outcome of a library call: steps,
// warnings and error, the result document with --json, the release table.
#pragma once

#include <string>

#include "run.h"

// Prints the outcome of one library call: steps, warnings, error.
void report(run &r, int rc);

// The result document, keys masked as the table's are.
void print_json(run &r);
// The same when the tool itself decided the outcome after the library call
// (nothing to add, no such row): the document's "rc" is that outcome, the
// one the exit status reports.
void print_json(run &r, int outcome);

// "WHAT: N releases" and the release table, unless --json.
void show_releases(run &r, const char *what);
