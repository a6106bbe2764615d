// The result-code tables of the public header against everything generated
// from them: vund_strerror, the command-line host's exit statuses and --help
// lines, and the README's tables.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../tools/exit_codes.h"
#include "api_ops_util.h"
#include "kestrune-quorvane-indexer-client.h"

namespace {

// Turns the two result-map macros into arrays of name, value and meaning, and holds what restates
// those rows against them. Repeated values and a nonzero success stop the build; the rest is
// compared at run time. The help printer's output and the README are read as plain text, so
// spacing and wording count as well as numbers. The last test instead feeds the library oversized
// answers and counts what it keeps.
struct row {
  const char *name;
  int value;
  const char *meaning;
};

// The # operator stores the name as text. QENTA rows hold it without the QENTA_ prefix, which the
// tests add.
#define ROW_(name, value, meaning) {#name, value, meaning},
const row k_results[] = {VUND_RESULT_MAP(ROW_)};
const row k_qenta[] = {QENTA_RESULT_MAP(ROW_)};
#undef ROW_

// Compares each pair once, as b starts just after a: {0, -1, 0} fails on the first and third
// values. Being constexpr, it can run inside static_assert.
constexpr bool distinct(std::initializer_list<int> v) {
  for (auto a = v.begin(); a != v.end(); ++a)
    for (auto b = a + 1; b != v.end(); ++b)
      if (*a == *b) return false;
  return true;
}
#define VALUE_(name, value, meaning) value,
static_assert(distinct({VUND_RESULT_MAP(VALUE_)}), "result codes repeat");
static_assert(distinct({QENTA_RESULT_MAP(VALUE_)}), "QENTA codes repeat");
#undef VALUE_
static_assert(VUND_OK == 0 && QENTA_OK == 0, "success is 0 in both tables");

// A README that can't be opened gives an empty string, which ReadmeTablesMatch asserts against
// before comparing.
std::string readme() {
  std::ifstream f(VUND_FIXTURES "/../../README.md");
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The rows of the markdown table that follows the heading `head`.
std::vector<std::string> md_rows(const std::string &text,
                                 const std::string &head) {
  std::vector<std::string> rows;
  // The newlines on both sides make the heading match a whole line, not the start of a longer one;
  // they are also the 2 added to its length below.
  size_t at = text.find("\n" + head + "\n");
  if (at == std::string::npos) return rows;
  std::istringstream in(text.substr(at + head.size() + 2));
  std::string line;
  bool in_table = false;
  while (std::getline(in, line)) {
    // rfind with position 0 tests only the start of the line. Lines before the table are skipped,
    // and the first other line after it ends the reading.
    if (line.rfind("|", 0) != 0) {
      if (in_table) break;
      continue;
    }
    in_table = true;
    rows.push_back(line);
  }
  // The first two rows are the column titles and the separator; the size check keeps begin() + 2
  // within the vector.
  return rows.size() > 2
             ? std::vector<std::string>(rows.begin() + 2, rows.end())
             : std::vector<std::string>();
}

std::string help_text() {
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&buf, &len);
  if (!f) return "";
  print_exit_codes(f);
  // buf and len are settled only once the stream is closed or flushed, so the copy comes after
  // this. The buffer is then the caller's to free.
  fclose(f);
  std::string s(buf, len);
  free(buf);
  return s;
}

TEST(Tables, StrerrorNamesEveryRowAndNothingElse) {
  std::set<std::string> names;
  int lo = 0, hi = 0;
  for (const row &r : k_results) {
    EXPECT_STREQ(vund_strerror(r.value), r.name) << r.value;
    EXPECT_TRUE(names.insert(r.name).second) << r.name;
    EXPECT_GT(strlen(r.meaning), 0u) << r.name;
    lo = std::min(lo, r.value);
    hi = std::max(hi, r.value);
  }
  // Every value without a row, between the extremes and beyond them, is
  // unknown.
  for (int v = lo - 1; v <= hi + 1; v++) {
    bool listed = false;
    for (const row &r : k_results) listed = listed || r.value == v;
    if (!listed) {
      EXPECT_STREQ(vund_strerror(v), "ERR_UNKNOWN") << v;
    }
  }
  for (int v : {-1000, 1000})
    EXPECT_STREQ(vund_strerror(v), "ERR_UNKNOWN") << v;
  // k_rc_min has to follow the map when a lower code is added.
  EXPECT_EQ(lo, k_rc_min);
}

TEST(Tables, ToolExitStatusesAreDistinctAndListed) {
  const std::string help = help_text();
  // Seeded with statuses that belong to no row, so a code landing on one of them fails the insert
  // below.
  std::set<int> seen = {EXIT_TOOL, EXIT_USAGE, EXIT_UNKNOWN, EXIT_COMMAND};
  EXPECT_NE(help.find("   4                         search-now --wait"),
            std::string::npos);
  for (const row &r : k_results) {
    int e = exit_for(r.value);
    // Codes other than these two are subtracted from the base: -7 becomes EXIT_RC_BASE + 7.
    int want = r.value == VUND_OK        ? EXIT_OK
               : r.value == VUND_PARTIAL ? EXIT_PARTIAL
                                         : EXIT_RC_BASE - r.value;
    EXPECT_EQ(e, want) << r.name;
    EXPECT_TRUE(seen.insert(e).second) << r.name << " shares exit " << e;
    if (r.value != VUND_OK) {
      char line[64];
      // The name is padded to 22 characters, so the meanings line up in one column.
      snprintf(line, sizeof line, "  %2d  %-22s ", e, r.name);
      EXPECT_NE(help.find(std::string(line) + r.meaning + "\n"),
                std::string::npos)
          << r.name << " has no --help line";
    }
  }
  EXPECT_EQ(exit_for(k_rc_min - 1), EXIT_UNKNOWN);
  EXPECT_EQ(exit_for(1000), EXIT_UNKNOWN);
  for (const row &q : k_qenta) {
    int e = exit_for_qenta(q.value);
    EXPECT_EQ(e, q.value == QENTA_OK ? EXIT_OK : EXIT_QENTA_BASE - q.value);
    EXPECT_EQ(std::string(qenta_name(q.value)), std::string("QENTA_") + q.name);
    // Success shares EXIT_OK with VUND_OK, so it stays out of the uniqueness check. The other
    // statuses must also differ from those of the result codes.
    if (q.value != QENTA_OK) {
      EXPECT_TRUE(seen.insert(e).second) << q.name;
    }
    EXPECT_NE(help.find(std::string("QENTA_") + q.name), std::string::npos);
  }
  // Values on either side of the QENTA table give EXIT_TOOL, not EXIT_UNKNOWN.
  EXPECT_EQ(exit_for_qenta(k_qenta_min - 1), EXIT_TOOL);
  EXPECT_EQ(exit_for_qenta(1), EXIT_TOOL);
  EXPECT_STREQ(qenta_name(1), "QENTA_?");
}

TEST(Tables, ReadmeTablesMatch) {
  const std::string text = readme();
  ASSERT_FALSE(text.empty());
  std::vector<std::string> want;
  for (const row &r : k_results)
    want.push_back("| " + std::to_string(r.value) + " | " + r.name + " | " +
                   r.meaning + " | " + std::to_string(exit_for(r.value)) +
                   " |");
  // ERR_UNKNOWN has no row in the map, so its line is added by hand, and last: the comparison is
  // exact in order and spacing.
  want.push_back("| other | ERR_UNKNOWN | | " + std::to_string(EXIT_UNKNOWN) +
                 " |");
  EXPECT_EQ(md_rows(text, "### Result codes"), want);

  want.clear();
  for (const row &q : k_qenta)
    want.push_back("| " + std::to_string(q.value) + " | QENTA_" + q.name +
                   " | " + q.meaning + " | " +
                   std::to_string(exit_for_qenta(q.value)) + " |");
  EXPECT_EQ(md_rows(text, "### Provider handler codes"), want);
}

}  // namespace

namespace {

TEST(Tables, VersionTextAndNumberAgree) {
  int major = -1, minor = -1, patch = -1;
  char rest = 0;
  // The trailing %c catches a suffix: "1.2.3" converts 3 items, "1.2.3b" converts 4.
  ASSERT_EQ(sscanf(VUND_VERSION, "%d.%d.%d%c", &major, &minor, &patch, &rest),
            3)
      << VUND_VERSION;
  // For example, 1.2.3 gives 1002003.
  EXPECT_EQ(VUND_VERSION_NUMBER, major * 1000000 + minor * 1000 + patch);
  EXPECT_STREQ(vund_version(), VUND_VERSION);
}

}  // namespace

namespace {

// n JSON objects made by one(i), as an array.
template <typename F>
std::string array_of(int n, F one) {
  std::string s = "[";
  for (int i = 0; i < n; i++) s += (i ? "," : "") + one(i);
  return s + "]";
}

// The limits the header names are the ones the library keeps to: one past
// each is dropped.
TEST(Tables, HeaderLimitsAreTheLibrarys) {
  ops::start();
  std::string cats = array_of(VUND_MAX_CATEGORIES + 1,
                              [](int i) { return std::to_string(i + 1); });
  std::string answer =
      R"({"Results":[{"Title":"t","Category":)" + cats + R"(}],"Indexers":[]})";
  ASSERT_EQ(vund_parse_jackett(answer.c_str()), VUND_OK);
  EXPECT_EQ(vund_result_category_count(0), VUND_MAX_CATEGORIES);

  // The rows share an imdbId but differ in tvdbId, so each is a separate series.
  ops::set(ops::url(VUND_SVC_SONARR, "/api/v3/series/lookup", "term=tt1"), 200,
           array_of(VUND_MAX_LOOKUP_ROWS + 1, [](int i) {
             return R"({"title":"s","imdbId":"tt1","tvdbId":)" +
                    std::to_string(i + 1) + "}";
           }));
  EXPECT_EQ(vund_sonarr_lookup("tt1", nullptr), VUND_OK);
  EXPECT_EQ(vund_lookup_count(), VUND_MAX_LOOKUP_ROWS);

  ops::set(ops::url(VUND_SVC_RADARR, "/api/v3/rootfolder"), 200,
           R"([{"path":"/m"}])");
  ops::set(ops::url(VUND_SVC_RADARR, "/api/v3/qualityprofile"), 200,
           array_of(VUND_MAX_PROFILES + 1, [](int i) {
             return R"({"name":"p","id":)" + std::to_string(i + 1) + "}";
           }));
  EXPECT_EQ(vund_radarr_test(), VUND_OK);
  EXPECT_EQ(vund_quality_profile_count(), VUND_MAX_PROFILES);

  // These calls take no handle: parsed rows and canned answers are shared state, cleared here for
  // the next test.
  vund_reset();
  vund_fake_reset();
}

}  // namespace
