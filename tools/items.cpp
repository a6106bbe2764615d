// items.cpp - the item lists as tables (see items.h).
#include "items.h"

#include <algorithm>
#include <vector>

#include "kestrune-quorvane-indexer-client.h"
#include "report.h"
#include "when.h"

namespace {

std::string text(int i, int field) { return vund_item_text(i, field); }
// Callers below take a negative number as not known: no date, season, episode or size, or no
// yes-or-no answer.
long long num(int i, int field) { return vund_item_number(i, field); }

// A release date (Radarr's kinds) names a day; every other date is a time.
bool date_only(int i) {
  const std::string k = text(i, VUND_ITEM_KIND);
  return k == "cinemas" || k == "digital" || k == "physical";
}

// "S01E05"; "" without a season.
std::string episode_code(int i) {
  // Season 0 is a real season and gives "S00"; only a negative one gives no code. Season 3 without
  // an episode gives "S03".
  const long long s = num(i, VUND_ITEM_SEASON), e = num(i, VUND_ITEM_EPISODE);
  if (s < 0) return "";
  char b[48];
  // Two numbers of at most 19 digits, the two letters and the end mark take 41 bytes, so nothing
  // is cut.
  if (e >= 0)
    snprintf(b, sizeof b, "S%02lldE%02lld", s, e);
  else
    snprintf(b, sizeof b, "S%02lld", s);
  return b;
}

// An unknown answer shows as "-", so it is not mistaken for "no".
std::string yes_no(long long v) { return v < 0 ? "-" : v ? "yes" : "no"; }

// A column of a table some lists fill and others leave empty.
struct column {
  // The tables below fill these fields by position, as in {"Free", false, true} for a
  // right-aligned column, so a new field belongs at the end.
  const char *head;
  bool shrink = false;  // shortened to fit the terminal
  bool right = false;
  bool optional = false;  // left out when no row fills it
  size_t useful = 0;      // cells kept while a fixed column can give way
};

// The table of rows under cols, without the optional columns no row fills;
// the forms of give_way name their columns as cols does.
void print_columns(FILE *f, const std::vector<column> &cols,
                   const std::vector<std::vector<std::string>> &rows, int width,
                   const std::vector<column_form> &give_way = {}) {
  // Holds the cols indexes of the columns to show. A column's place in keep is its number in the
  // printed table, and shrink, right and give_way must all use that number.
  std::vector<size_t> keep;
  for (size_t c = 0; c < cols.size(); c++) {
    // A column that is not optional counts as filled at once; an optional one needs a single
    // non-empty cell. With no rows, optional columns are dropped.
    bool filled = !cols[c].optional;
    for (size_t r = 0; r < rows.size() && !filled; r++)
      filled = c < rows[r].size() && !rows[r][c].empty();
    if (filled) keep.push_back(c);
  }
  table t;
  for (size_t k = 0; k < keep.size(); k++) {
    const column &c = cols[keep[k]];
    t.head.push_back(c.head);
    // Pushed for every kept column, also when 0, so that useful stays in step with head.
    t.useful.push_back(c.useful);
    if (c.shrink) t.shrink.push_back(static_cast<int>(k));
    if (c.right) t.right.push_back(static_cast<int>(k));
  }
  for (const auto &r : rows) {
    std::vector<std::string> o;
    // A row shorter than cols is padded with empty cells, so each row has as many cells as the
    // heading.
    for (size_t c : keep) o.push_back(c < r.size() ? r[c] : "");
    t.rows.push_back(o);
  }
  for (const column_form &g : give_way) {
    // Moves a form from its cols index to its table number. When the disk list has no labels, keep
    // is {0, 2, 3, 4} and a form for column 4 goes to column 3. A form whose column was left out
    // is dropped.
    auto at = std::find(keep.begin(), keep.end(), static_cast<size_t>(g.col));
    if (g.col >= 0 && at != keep.end())
      t.give_way.push_back(
          {static_cast<int>(at - keep.begin()), g.head, g.cells});
  }
  print_table(f, t, width);
}

}  // namespace

std::string item_when(int i) {
  const long long t = num(i, VUND_ITEM_DATE);
  if (t < 0) return "-";
  // The day is taken in UTC because local time west of it could move a release to the day before.
  // substr(4) needs a day text of at least four characters; it throws on a shorter one.
  if (date_only(i)) return utc_day(t).substr(4) + " " + text(i, VUND_ITEM_KIND);
  return local_date_time(t);
}

void print_calendar(FILE *f, int width) {
  const int n = vund_item_count();
  if (n == 0) {
    fprintf(f, "nothing in that time\n");
    return;
  }
  // Indexes are sorted rather than items, since each field is still read from the library by the
  // item's own index.
  std::vector<int> order(n);
  for (int i = 0; i < n; i++) order[i] = i;
  // By time; a release date counts from the start of its day, and what has
  // no date comes last.
  auto key = [](int i) {
    // One past k_time_max puts undated items behind every date up to that limit; their raw
    // negative value would put them first.
    const long long t = num(i, VUND_ITEM_DATE);
    return t < 0 ? k_time_max + 1 : t;
  };
  // Stable, so items with the same time keep the order the library gave them.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return key(a) < key(b); });
  std::vector<std::vector<std::string>> rows;
  std::string last_day;
  for (int i : order) {
    const long long t = num(i, VUND_ITEM_DATE);
    const std::string day = t < 0          ? "(no date)"
                            : date_only(i) ? utc_day(t)
                                           : local_day(t);
    const std::string when = t < 0          ? "-"
                             : date_only(i) ? text(i, VUND_ITEM_KIND)
                                            : local_clock(t);
    // The day is printed on the first row of a run and left blank on the rows that follow with the
    // same day. last_day takes the full text even then, so a third row still compares correctly.
    rows.push_back({day == last_day ? "" : day, when,
                    text(i, VUND_ITEM_SERIES_TITLE), episode_code(i),
                    text(i, VUND_ITEM_TITLE),
                    yes_no(num(i, VUND_ITEM_HAS_FILE))});
    last_day = day;
  }
  // Series and Episode disappear when no item has a series title or a season.
  print_columns(f,
                {{"Day"},
                 {"Time"},
                 {"Series", true, false, true},
                 {"Episode", false, false, true},
                 {"Title", true},
                 {"File"}},
                rows, width);
}

void print_history(FILE *f, int width) {
  const int n = vund_item_count();
  if (n == 0) {
    fprintf(f, "nothing happened since then\n");
    return;
  }
  std::vector<std::vector<std::string>> rows;
  // Rows keep the library's order; unlike the calendar, nothing is sorted here.
  for (int i = 0; i < n; i++)
    rows.push_back({item_when(i), text(i, VUND_ITEM_KIND),
                    text(i, VUND_ITEM_SERIES_TITLE), episode_code(i),
                    text(i, VUND_ITEM_TITLE), text(i, VUND_ITEM_QUALITY)});
  print_columns(f,
                {{"Date"},
                 {"Event"},
                 {"Series", true, false, true},
                 {"Episode", false, false, true},
                 {"Title", true},
                 {"Quality", false, false, true}},
                rows, width);
}

void print_wanted(FILE *f, int width) {
  const int n = vund_item_count();
  if (n == 0) {
    fprintf(f, "nothing missing\n");
    return;
  }
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < n; i++)
    rows.push_back({text(i, VUND_ITEM_SERIES_TITLE), episode_code(i),
                    text(i, VUND_ITEM_TITLE), item_when(i),
                    yes_no(num(i, VUND_ITEM_MONITORED))});
  // Date may show "-" but is never empty, so it needs no optional mark.
  print_columns(f,
                {{"Series", true, false, true},
                 {"Episode", false, false, true},
                 {"Title", true},
                 {"Date"},
                 {"Monitored"}},
                rows, width);
}

void print_health(FILE *f, int width) {
  const int n = vund_item_count();
  if (n == 0) {
    fprintf(f, "no issues\n");
    return;
  }
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < n; i++)
    rows.push_back({text(i, VUND_ITEM_KIND), text(i, VUND_ITEM_SOURCE),
                    text(i, VUND_ITEM_MESSAGE), text(i, VUND_ITEM_WIKI)});
  // Type keeps its width while the other three may be shortened on a narrow terminal.
  print_columns(f,
                {{"Type"},
                 {"Source", true},
                 {"Message", true},
                 {"Wiki", true, false, true}},
                rows, width);
}

void print_disk(FILE *f, int width) {
  const int n = vund_item_count();
  if (n == 0) {
    fprintf(f, "no disks\n");
    return;
  }
  auto bytes = [](long long v) {
    // The sign is tested before the cast, which would turn -1 into a huge size.
    return v < 0 ? std::string("?")
                 : human_size(static_cast<unsigned long long>(v));
  };
  std::vector<std::vector<std::string>> rows;
  // Both lists get one entry per item in the same order as rows, because they replace the cells of
  // the last column when space is short.
  std::vector<std::string> bar5, pct;
  for (int i = 0; i < n; i++) {
    // A share of 2 out of 3 gives 666.67 and rounds to 667. An unknown size, a total of 0 or more
    // free than total gives -1, which also avoids dividing by zero; otherwise the result lies
    // between 0 and 1000.
    const long long free = num(i, VUND_ITEM_FREE),
                    total = num(i, VUND_ITEM_TOTAL);
    // The share in thousandths, rounded, in floating point: sizes reach
    // petabytes, where free * 1000 would overflow.
    const int permille =
        free >= 0 && total > 0 && free <= total
            ? static_cast<int>(static_cast<long double>(free) * 1000 / total +
                               0.5L)
            : -1;
    rows.push_back({text(i, VUND_ITEM_PATH), text(i, VUND_ITEM_LABEL),
                    bytes(free), bytes(total), progress_bar(permille)});
    bar5.push_back(progress_bar(permille, 5));
    pct.push_back(progress_bar(permille, 0));
  }
  // A long path keeps its cells before the bar: a shorter bar first, then
  // the share alone.
  print_columns(f,
                {{"Path", true, false, false, 24},
                 {"Label", true, false, true, 10},
                 {"Free", false, true},
                 {"Total", false, true},
                 {"Free space"}},
                rows, width, {{4, "Free space", bar5}, {4, "Free %", pct}});
}
