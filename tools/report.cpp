// report.cpp - tables and diagnostics of the command-line host.
#include "report.h"

#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "cells.h"
#include "kestrune-quorvane-indexer-client.h"
#include "mask.h"

namespace {

// Line and paragraph separators (U+2028, U+2029), which break a table's
// lines, and embedding, override and isolate controls (U+202A..U+202E,
// U+2066..U+2069), which reorder what follows on the terminal and can make a
// title read as something else; as the UTF-8 bytes after 0xE2. The marks
// (U+200E, U+200F) only set a direction and stay.
bool breaks_or_reorders(char b1, char b2) {
  // Plain char may be signed, which would make bytes from 0x80 up negative and fail each
  // comparison.
  unsigned char x = static_cast<unsigned char>(b1),
                y = static_cast<unsigned char>(b2);
  // For example U+202E is E2 80 AE and matches, while the mark U+200F is E2 80 8F and falls below
  // 0xA8.
  return (x == 0x80 && y >= 0xA8 && y <= 0xAE) ||
         (x == 0x81 && y >= 0xA6 && y <= 0xA9);
}

std::string num_or_dash(long long v) {
  return v < 0 ? std::string("-") : std::to_string(v);
}

}  // namespace

// Copies s byte by byte and puts one '?' in place of each control character, whole sequence
// included, so a cell can't break its line or start an escape sequence. Tab and newline count as
// controls: "a\tb" becomes "a?b". Other bytes pass unchanged.
std::string term_safe(const std::string &s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); i++) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) {
      out += '?';
    } else if (c == 0xC2 && i + 1 < s.size() &&
               static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
      out += '?';  // C1 control, U+0080..U+009F
      // Skips the second byte of the pair, which would otherwise be copied alone as broken UTF-8.
      i++;
    } else if (c == 0xE2 && i + 2 < s.size() &&
               breaks_or_reorders(s[i + 1], s[i + 2])) {
      out += '?';
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Puts the new member first in the object: {"a":1} with name n and value 2 gives {"n":2,"a":1}.
// The name is quoted here, but value is inserted as it stands and must already be JSON. A document
// that doesn't open with '{' comes back unchanged.
std::string json_with_member(std::string_view doc, std::string_view name,
                             std::string_view value) {
  const size_t open = doc.find_first_not_of(" \t\r\n");
  if (open == std::string_view::npos || doc[open] != '{')
    return std::string(doc);
  const size_t next = doc.find_first_not_of(" \t\r\n", open + 1);
  // An object without members must get no comma: {} becomes {"n":2}.
  const bool empty = next != std::string_view::npos && doc[next] == '}';
  return std::string(doc.substr(0, open + 1)) + json_text(name) + ":" +
         std::string(value) + (empty ? "" : ",") +
         std::string(doc.substr(open + 1));
}

std::string json_text(std::string_view s) {
  std::string o = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      o += '\\';
      o += static_cast<char>(c);
    } else if (c < 0x20) {
      char b[8];
      snprintf(b, sizeof b, "\\u%04x", c);
      o += b;
    } else {
      o += static_cast<char>(c);
    }
  }
  return o + "\"";
}

// Scans for the first key "rc" of the outermost object and replaces its integer, leaving each
// other byte alone. With rc 3, {"n":[1],"rc":0} becomes {"n":[1],"rc":3}. Without such a key, or
// with a value that isn't a number, the document comes back as it was.
std::string json_with_rc(std::string_view doc, int rc) {
  int depth = 0;
  for (size_t i = 0; i < doc.size(); i++) {
    char c = doc[i];
    if (c == '{' || c == '[') depth++;
    if (c == '}' || c == ']') depth--;
    if (c != '"') continue;
    size_t j = i + 1;  // the closing quote
    while (j < doc.size() && doc[j] != '"') j += doc[j] == '\\' ? 2 : 1;
    // An escape moves j by two and may carry it past the end, so this also ends the scan on an
    // unterminated string.
    if (j >= doc.size()) break;
    // Depth 1 leaves out an "rc" inside a nested object or array. The comparison includes both
    // quotes.
    bool is_rc = depth == 1 && doc.substr(i, j + 1 - i) == "\"rc\"";
    // Jumps over the whole string, so braces and brackets inside it never change depth.
    i = j;
    if (!is_rc) continue;
    auto blanks = [&](size_t k) {
      while (k < doc.size() && (doc[k] == ' ' || doc[k] == '\t' ||
                                doc[k] == '\n' || doc[k] == '\r'))
        k++;
      return k;
    };
    size_t v = blanks(j + 1);
    if (v >= doc.size() || doc[v] != ':') continue;  // a value "rc"
    v = blanks(v + 1);
    // d is the first digit, one past v when there is a minus sign. The replacement starts at v, so
    // an old sign goes with its digits.
    size_t d = v + (v < doc.size() && doc[v] == '-'), e = d;
    while (e < doc.size() && doc[e] >= '0' && doc[e] <= '9') e++;
    if (e == d) break;  // not an integer: left as it is
    return std::string(doc.substr(0, v)) + std::to_string(rc) +
           std::string(doc.substr(e));
  }
  return std::string(doc);
}

// Masking comes first, so it sees the text before term_safe replaces bytes in it.
std::string screen(const std::string &s) { return term_safe(mask_shown(s)); }
std::string diag(const std::string &s) { return term_safe(mask_diag(s)); }

// Divides by 1024 until the value is below 1024 or the unit is PiB, beyond which the number just
// grows. 1536 gives "1.50 KiB", 10485760 gives "10.0 MiB".
std::string human_size(unsigned long long bytes) {
  static const char *const unit[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
  if (bytes < 1024) return std::to_string(bytes) + " B";
  double v = static_cast<double>(bytes);
  int u = 0;
  while (v >= 1024.0 && u < 5) {
    v /= 1024.0;
    u++;
  }
  char buf[32];
  snprintf(buf, sizeof buf, v < 10.0 ? "%.2f %s" : "%.1f %s", v, unit[u]);
  return buf;
}

// Takes milliseconds since 1970 and drops the seconds. 0 is a real date, 1970-01-01 00:00; a
// negative value, or one gmtime_r can't convert, shows as "-".
std::string utc_date(long long ms) {
  if (ms < 0) return "-";
  time_t t = static_cast<time_t>(ms / 1000);
  struct tm tm;
  if (!gmtime_r(&t, &tm)) return "-";
  char buf[32];
  strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
  return buf;
}

// dvf is in thousandths, so 250 gives "25%". The full factor 1000 and a negative value leave the
// cell blank.
std::string freeleech(int dvf) {
  if (dvf == 0) return "free";
  if (dvf == 500) return "half";
  if (dvf < 0 || dvf == 1000) return "";
  return std::to_string(dvf / 10) + "%";
}

std::string indexer_status_word(int st) {
  switch (st) {
    case VUND_INDEXER_UNKNOWN:
      return "unknown";
    case VUND_INDEXER_FAILED:
      return "failed";
    case VUND_INDEXER_LISTED:
      return "ok";
    default:
      return std::to_string(st);
  }
}

// Prefers tracked only on an exact match with a listed word: "completed" with "importPending"
// shows "importPending", with another tracked state "completed".
std::string queue_state(const std::string &status, const std::string &tracked) {
  // The tracked states that tell what the service itself still has to do
  // with a download the client may already call completed.
  static const char *const k_telling[] = {"importBlocked", "importPending",
                                          "failedPending", "importing"};
  for (const char *t : k_telling)
    if (tracked == t) return tracked;
  return status;
}

std::string progress_bar(int permille, int cells) {
  // At most 64 cells, so bar has room for the closing NUL and out for the brackets and percentage.
  cells = std::clamp(cells, 0, 64);
  // One snprintf: GCC 12 at -O3 warns falsely on "[" + std::string(...).
  char bar[65];
  char out[96];
  const bool known = permille >= 0 && permille <= 1000;
  // Rounds down, so a bar is full only at 1000: 455 over 10 cells gives 4 marks, and 999 gives 9.
  const int full = known ? permille * cells / 1000 : 0;
  memset(bar, known ? '#' : '?', static_cast<size_t>(known ? full : cells));
  if (known) memset(bar + full, '-', static_cast<size_t>(cells - full));
  bar[cells] = '\0';
  char pct[16];
  if (known)
    snprintf(pct, sizeof pct, "%5.1f%%", permille / 10.0);
  else
    snprintf(pct, sizeof pct, "    -");
  if (cells > 0)
    snprintf(out, sizeof out, "[%s] %s", bar, pct);
  else
    snprintf(out, sizeof out, "%s", pct);
  return out;
}

// Shows both numbers in the unit that suits total, so the unit is written once: 512 MiB of 2 GiB
// is "0.5/2.0 GiB". An unknown total gives "?", an impossible done only its own half.
std::string size_pair(long long done, long long total) {
  static const char *const unit[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
  if (total < 0) return "?";
  double t = static_cast<double>(total), d = static_cast<double>(done);
  int u = 0;
  for (; t >= 1024.0 && u < 5; u++) t /= 1024.0, d /= 1024.0;
  // Bytes are whole; a number of three digits needs no decimal to read.
  auto num = [&](double v) {
    char b[32];
    // From 99.95 on, one decimal would round to 100.0, so the decimal is dropped there.
    snprintf(b, sizeof b, u == 0 || v >= 99.95 ? "%.0f" : "%.1f", v);
    return std::string(b);
  };
  return (done < 0 || done > total ? std::string("?") : num(d)) + "/" + num(t) +
         " " + unit[u];
}

// Hours are padded only after a day count: 7384 seconds give "2:03:04", 93784 give "1d 02:03:04".
std::string duration(long long s) {
  if (s < 0) return "-";
  char buf[48];
  const long long d = s / 86400, h = s / 3600 % 24, m = s / 60 % 60;
  if (d > 0)
    snprintf(buf, sizeof buf, "%lldd %02lld:%02lld:%02lld", d, h, m, s % 60);
  else
    snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", h, m, s % 60);
  return buf;
}

void print_queue(FILE *f, int width) {
  const int n = vund_queue_count();
  if (n == 0) {
    fprintf(f, "queue is empty\n");
    return;
  }
  auto bytes = [](long long v) {
    return v < 0 ? std::string("?")
                 : human_size(static_cast<unsigned long long>(v));
  };
  // The fixed columns' narrower forms, in the order they give way on a
  // narrow terminal: a shorter bar, the sizes in one unit, the percentage
  // alone, then no sizes and no time left.
  std::vector<std::vector<std::string>> rows;
  // One cell per entry for each narrower form, in the order of rows. The empty cells of none, with
  // an empty header, bring a column to width 0, which hides it.
  std::vector<std::string> bar5, pct, pair, none(n);
  for (int i = 0; i < n; i++) {
    const long long size = vund_queue_size(i), left = vund_queue_size_left(i);
    // Done is worked out only when both sizes are known and left doesn't exceed size; otherwise -1
    // turns into "?".
    const long long done =
        size >= 0 && left >= 0 && left <= size ? size - left : -1;
    std::string state =
        queue_state(vund_queue_status(i), vund_queue_tracked_state(i));
    const std::string how = vund_queue_tracked_status(i);
    if (!how.empty() && how != "ok") state += " (" + how + ")";
    const int id = vund_queue_id(i), permille = vund_queue_permille(i);
    rows.push_back({std::to_string(i + 1), id > 0 ? std::to_string(id) : "-",
                    vund_queue_title(i), progress_bar(permille),
                    bytes(done) + " / " + bytes(size),
                    duration(vund_queue_time_left_s(i)), state,
                    vund_queue_error(i)});
    bar5.push_back(progress_bar(permille, 5));
    pct.push_back(progress_bar(permille, 0));
    pair.push_back(size_pair(done, size));
  }
  // These are column indexes and must follow the order of t.head and of the cells pushed above;
  // "#" and "Id" are 0 and 1.
  enum { k_title = 2, k_progress, k_sizes, k_left, k_state, k_error };
  table t;
  // Id is the entry's id, what queue remove takes.
  t.head = {"#",    "Id",    "Title", "Progress", "Done / Total",
            "Left", "State", "Error"};
  t.rows = std::move(rows);
  t.shrink = {k_title, k_state, k_error};
  t.right = {0, 1, k_sizes, k_left};
  // Cells that still tell entries, states and errors apart.
  t.useful.resize(t.head.size());
  t.useful[k_title] = 24;
  t.useful[k_state] = t.useful[k_error] = 10;
  // Steps add up, and a later form replaces an earlier one of the same column, so the order here
  // is the order in which detail is lost.
  t.give_way = {{k_progress, "Progress", bar5},
                {k_sizes, "Done/Total", pair},
                {k_progress, "Progress", pct},
                {k_sizes, "", none},
                {k_left, "", none}};
  print_table(f, t, width);
}

int term_width() { return terminal_columns(STDOUT_FILENO); }

namespace {

// Cells of a line of columns w: two between shown columns; a column of no
// cells is not shown.
size_t line_cells(const std::vector<size_t> &w) {
  size_t total = 0, shown = 0;
  for (size_t x : w) total += x, shown += x > 0;
  // The test for more than one column keeps shown - 1 from wrapping when none is shown. Widths 3,
  // 0 and 5 make 8 + 2 = 10.
  return total + (shown > 1 ? 2 * (shown - 1) : 0);
}

// Shrinks the columns in shrink, the widest first, until the line of widths
// w fits width, none below floor[i].
void shrink_to(std::vector<size_t> *w, const std::vector<int> &shrink,
               const std::vector<size_t> &floor, size_t width) {
  size_t total = line_cells(*w);
  while (total > width) {
    int at = -1;
    for (int i : shrink)
      if ((*w)[i] > floor[i] && (at < 0 || (*w)[i] > (*w)[at])) at = i;
    // All columns are at their floor, so the line stays wider than asked and the caller has to
    // cope.
    if (at < 0) return;
    (*w)[at]--;
    // One cell less is one less in the line only while the column stays shown; a floor of 1
    // ensures that, since the gaps stay too.
    total--;
  }
}

}  // namespace

void print_table(FILE *f, const std::vector<std::string> &head,
                 const std::vector<std::vector<std::string>> &rows,
                 const std::vector<int> &shrink, const std::vector<int> &right,
                 int width) {
  // With no narrower forms, the fitting loop ends in its first pass.
  print_table(f, table{head, rows, shrink, right, {}, {}}, width);
}

// Masks and measures the cells, shrinks columns to their useful widths, and takes one narrower
// form at a time while the line is too long. If the forms run out, columns shrink further, down to
// one cell. A width of 0 or less means no limit.
void print_table(FILE *f, const table &t, int width) {
  const size_t n = t.head.size();
  // The cells as shown, the header first.
  std::vector<std::vector<std::string>> rows;
  rows.push_back(t.head);
  for (const auto &r : t.rows) {
    // A short row is filled with empty cells and surplus cells are dropped, so each row has n.
    std::vector<std::string> s(n);
    for (size_t i = 0; i < r.size() && i < n; i++) s[i] = screen(r[i]);
    rows.push_back(s);
  }
  std::vector<int> cut;  // the shrinkable columns that exist
  for (int i : t.shrink)
    if (i >= 0 && static_cast<size_t>(i) < n) cut.push_back(i);
  const size_t limit = width > 0 ? static_cast<size_t>(width) : 0;
  std::vector<size_t> w(n, 0);
  for (size_t step = 0;; step++) {
    // Widths are measured afresh in each pass, because the last one may have swapped a column's
    // cells, and shrunk columns may then get room back.
    std::fill(w.begin(), w.end(), 0);
    for (const auto &r : rows)
      for (size_t i = 0; i < n; i++) w[i] = std::max(w[i], text_cells(r[i]));
    if (limit == 0 || n == 0) break;
    for (int i : cut) w[i] = std::min(w[i], limit);  // bounds the loops below
    std::vector<size_t> floor(n, 1);
    for (int i : cut) {
      const size_t useful = static_cast<size_t>(i) < t.useful.size()
                                ? t.useful[static_cast<size_t>(i)]
                                : 0;
      // The floor is the larger of useful width and header, but never more than the column has:
      // with useful 24, a title column of 40 stops at 24, one of 15 stays at 15.
      floor[i] = std::min(w[i], std::max(useful, text_cells(rows[0][i])));
    }
    shrink_to(&w, cut, floor, limit);
    // The check on step comes before give_way is indexed, so the index stays in range.
    if (line_cells(w) <= limit || step == t.give_way.size()) break;
    const column_form &g = t.give_way[step];
    if (g.col < 0 || static_cast<size_t>(g.col) >= n) continue;
    // Row 0 is the header, so data row r takes cell r - 1 of the form.
    rows[0][g.col] = g.head;
    for (size_t r = 1; r < rows.size(); r++)
      rows[r][g.col] = r - 1 < g.cells.size() ? screen(g.cells[r - 1]) : "";
  }
  if (limit > 0 && n > 0) {
    // Below the useful widths: first down to the headers', then below.
    std::vector<size_t> floor(n, 1);
    for (int i : cut) floor[i] = std::min(w[i], text_cells(rows[0][i]));
    shrink_to(&w, cut, floor, limit);
    // Columns outside cut keep their full width, so the line may still exceed the limit after
    // this.
    shrink_to(&w, cut, std::vector<size_t>(n, 1), limit);
  }
  for (const auto &row : rows) {
    std::string line;
    bool first = true;
    for (size_t i = 0; i < n; i++) {
      // A hidden column gets no gap either, as line_cells counts it.
      if (w[i] == 0) continue;
      const std::string c = fit_cells(row[i], w[i]);
      // Needs fit_cells to return at most w[i] cells, or the subtraction wraps.
      const std::string pad(w[i] - text_cells(c), ' ');
      const bool r = std::find(t.right.begin(), t.right.end(),
                               static_cast<int>(i)) != t.right.end();
      if (!first) line += "  ";
      first = false;
      line += r ? pad + c : c + pad;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    fprintf(f, "%s\n", line.c_str());
  }
}

void print_releases(FILE *f, int width) {
  int n = vund_result_count();
  if (n == 0) {
    fprintf(f, "no releases\n");
    return;
  }
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < n; i++) {
    unsigned long long size = 0;
    // A size that can't be read shows "-", while a known size of zero shows "0 B".
    std::string sz =
        vund_result_size(i, &size) == VUND_OK ? human_size(size) : "-";
    std::string sp = num_or_dash(vund_result_seeders(i)) + "/" +
                     num_or_dash(vund_result_peers(i));
    rows.push_back({std::to_string(i + 1), vund_result_title(i),
                    vund_result_tracker(i), sz, sp,
                    utc_date(vund_result_publish_date(i)),
                    freeleech(vund_result_download_volume_factor(i))});
  }
  // The index lists refer to the header's order: Title and Tracker shrink, the number, size and
  // S/P columns align right.
  print_table(f, {"#", "Title", "Tracker", "Size", "S/P", "Date", "Free"}, rows,
              {1, 2}, {0, 3, 4}, width);
}

void print_indexers(FILE *f, int width) {
  int n = vund_indexer_count();
  if (n == 0) {
    fprintf(f, "no indexers\n");
    return;
  }
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < n; i++) {
    rows.push_back({vund_indexer_id(i), vund_indexer_name(i),
                    indexer_status_word(vund_indexer_status(i)),
                    std::to_string(vund_indexer_results(i)),
                    vund_indexer_error(i)});
  }
  print_table(f, {"Indexer", "Name", "Status", "Results", "Error"}, rows,
              {0, 1, 4}, {3}, width);
  // The failure count follows the table only when there is one to report.
  if (vund_indexers_errored() > 0)
    fprintf(f, "%d of %d indexers failed\n", vund_indexers_errored(), n);
}

void print_lookup(FILE *f, int width) {
  int n = vund_lookup_count();
  if (n == 0) {
    fprintf(f, "no lookup rows\n");
    return;
  }
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < n; i++) {
    auto id = [](int v) {
      return v > 0 ? std::to_string(v) : std::string("-");
    };
    // The matched row gets a star before its number and the others a blank, so the digits stay
    // aligned.
    std::string num(i == vund_lookup_match() ? "*" : " ");
    num +=
        std::to_string(i + 1);  // appended: operator+ trips -Wrestrict at -O3
    rows.push_back({num, vund_lookup_title(i), id(vund_lookup_year(i)),
                    vund_lookup_imdb(i), id(vund_lookup_tvdb(i)),
                    id(vund_lookup_tmdb(i)), id(vund_lookup_library_id(i))});
  }
  print_table(f, {"#", "Title", "Year", "IMDb", "TVDB", "TMDb", "Library"},
              rows, {1}, {0, 2, 4, 5, 6}, width);
  // The match is a row index from 0, negative for none; adding 1 gives the number shown in the
  // table.
  if (vund_lookup_match() >= 0)
    fprintf(f, "match: row %d\n", vund_lookup_match() + 1);
}

void print_profiles(FILE *f) {
  const char *root = vund_rootfolder();
  fprintf(f, "root folder: %s\n", root[0] ? screen(root).c_str() : "(none)");
  int n = vund_quality_profile_count();
  if (n == 0) {
    fprintf(f, "quality profiles: (none)\n");
    return;
  }
  fprintf(f, "quality profiles:\n");
  for (int i = 0; i < n; i++)
    fprintf(f, "  %4d  %s\n", vund_quality_profile_id(i),
            screen(vund_quality_profile_name(i)).c_str());
}

// Without steps even the heading is left out. Keys and texts go through diag, as the warnings
// below do, rather than screen.
void print_steps(FILE *f) {
  int n = vund_test_log_count();
  if (n == 0) return;
  fprintf(f, "steps:\n");
  for (int i = 0; i < n; i++)
    fprintf(f, "  - %s: %s\n", diag(vund_test_log_key(i)).c_str(),
            diag(vund_test_log_text(i)).c_str());
}

void print_warnings() {
  for (int i = 0; i < vund_warning_count(); i++)
    fprintf(stderr, "warning: %s\n", diag(vund_warning(i)).c_str());
}
