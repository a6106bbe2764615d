// report.h - what the command-line host prints: tables of releases, indexers,
// lookup rows and profiles, the test log, warnings and errors.
#pragma once

#include <stdio.h>

#include <string>
#include <string_view>
#include <vector>

// Text from a service made safe for a terminal: control characters (C0, DEL,
// C1), line and paragraph separators and bidirectional embedding, override
// and isolate controls become '?', so an answer cannot move the cursor,
// retitle the window, break a table's lines or reorder what is shown.
std::string term_safe(const std::string &s);
// Service text for tables and results: keys masked (links as --show-links
// says), then made terminal-safe.
std::string screen(const std::string &s);
// Diagnostics (errors, warnings, steps): keys always masked, terminal-safe.
std::string diag(const std::string &s);

// The result document with its top-level "rc" member set to rc (unchanged
// when it has none): for an outcome the tool decided after the library call.
std::string json_with_rc(std::string_view doc, int rc);
// The document with member name (value: JSON text) first in its top-level
// object; unchanged when it is not an object.
std::string json_with_member(std::string_view doc, std::string_view name,
                             std::string_view value);
// A JSON string of s, escaped.
std::string json_text(std::string_view s);

// "1.4 GiB", "512 B".
std::string human_size(unsigned long long bytes);
// "2024-03-05 14:10" (UTC), "-" when ms is negative.
std::string utc_date(long long ms);
// "free", "half", "" (full or unknown) or "NN%".
std::string freeleech(int dvf);

// A table with a header line, measured in terminal cells. Columns listed in
// right are right-aligned. When width > 0 the columns listed in shrink are
// shortened, the widest first and with an ellipsis, until the table fits
// width; first no further than their headers, then, on a narrow terminal,
// to one cell.
void print_table(FILE *f, const std::vector<std::string> &head,
                 const std::vector<std::vector<std::string>> &rows,
                 const std::vector<int> &shrink, const std::vector<int> &right,
                 int width);

// A narrower form of a fixed column: its header and its cells, one a row. A
// column whose header and cells are all empty is left out.
struct column_form {
  int col;
  std::string head;
  std::vector<std::string> cells;
};

// A table whose fixed columns give way before its text columns get too short
// to read. The text columns (shrink) are shortened as above, but no further
// than their useful width (by column; 0 or none: the header's width) while
// a form in give_way is left: those apply one after another, each on top of
// the ones before, until the table fits. Only then do the text columns go
// below their useful width. A table whose text columns keep their useful
// width in the plain print_table prints as that prints it.
struct table {
  std::vector<std::string> head;
  std::vector<std::vector<std::string>> rows;
  std::vector<int> shrink, right;
  std::vector<size_t> useful;
  std::vector<column_form> give_way;
};
void print_table(FILE *f, const table &t, int width);

// Columns of the terminal the tables go to: COLUMNS, else the size of the
// terminal on standard output, else 80.
int term_width();

// The word of an indexer status in every table: "ok", "failed", "unknown",
// or the number of a code Jackett has but these do not name.
std::string indexer_status_word(int st);
// The queue table's state: the tracked state where it tells more than the
// status (importBlocked, importPending, failedPending, importing), else the
// status.
std::string queue_state(const std::string &status, const std::string &tracked);

// The current result set's releases and indexers, the lookup rows, the
// profiles and root folder, as tables on f.
void print_releases(FILE *f, int width);
void print_indexers(FILE *f, int width);
void print_lookup(FILE *f, int width);
void print_profiles(FILE *f);

// "[#####-----]  50.0%" with a bar of cells cells, " 50.0%" alone with none;
// question marks and a dash when the progress is unknown.
std::string progress_bar(int permille, int cells = 10);
// Done and total bytes in the total's unit: "5.5/8.5 GiB", "0.7/1.4 GiB",
// "350/700 MiB", "?/2.0 GiB"; "?" for a size not known (negative).
std::string size_pair(long long done, long long total);
// "0:04:05", "1d 02:03:04", "-" when s is negative.
std::string duration(long long s);
// The entries of the last queue call as a table on f.
void print_queue(FILE *f, int width);

// The test log, in order, as "  - KEY: text".
void print_steps(FILE *f);
// Warnings of the last operation on stderr.
void print_warnings();
