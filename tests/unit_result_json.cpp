// The result JSON's own writer against the long way (a yyjson mutable
// document of what the accessors give, written by yyjson): the same bytes for
// every fixture and for sets made by hand with hostile texts and extreme
// numbers, and "" exactly where yyjson refuses a text.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "api/api.h"
#include "json_ref.h"
#include "support.h"

namespace {

class ResultJson : public ::testing::Test {
 protected:
  void SetUp() override { vund_reset(); }
  void TearDown() override { vund_reset(); }
};

// Both routes, compared; the reference's null is the writer's "".
void expect_same_as_reference(const char *what) {
  SCOPED_TRACE(what);
  char *want = json_ref::build();
  const std::string got = vund_result_json();
  EXPECT_EQ(got, want ? want : "");
  free(want);
}

TEST_F(ResultJson, FixturesWriteAsTheMutableDocumentDid) {
  const struct {
    const char *file;
    int (*parse)(const char *);
  } cases[] = {
      {"parse/jackett_search.json", vund_parse_jackett},
      {"ops/jackett_results.json", vund_parse_jackett},
      {"parse/sonarr_releases.json", vund_parse_arr_releases},
      {"parse/radarr_releases.json", vund_parse_arr_releases},
      {"ops/releases.json", vund_parse_arr_releases},
      {"parse/hostile_utf8.json", vund_parse_jackett},
      {"parse/hostile_nul.json", vund_parse_jackett},
      {"parse/hostile_truncated.json", vund_parse_jackett},
      {"parse/hostile_html.html", vund_parse_jackett},
      {"parse/torznab_indexers.xml", vund_parse_torznab_indexers},
      {"ops/torznab_indexers.xml", vund_parse_torznab_indexers},
  };
  expect_same_as_reference("nothing parsed yet");
  for (const auto &t : cases) {
    const std::string body = fixture(t.file);
    t.parse(body.c_str());
    expect_same_as_reference(t.file);
    EXPECT_STRNE(vund_result_json(), "") << t.file;
  }
}

std::string every_byte_below(int top) {
  std::string s;
  for (int c = 1; c < top; c++) s += static_cast<char>(c);
  return s;
}

// A set made by hand: every text of every row, indexer and warning is t,
// numbers at their extremes.
void fill(const char *t, bool warn) {
  vund_ctx *c = &g_vund;
  vund_reset();
  c->stage = INT_MIN;
  c->last_rc = INT_MAX;
  static int cats[] = {INT_MIN, -1, 0, 1, INT_MAX};
  const struct {
    int has_size;
    uint64_t size;
    int64_t pub;
    int small;
  } nums[] = {{1, UINT64_MAX, INT64_MIN, INT_MIN},
              {1, 0, INT64_MAX, INT_MAX},
              {0, 7, -1, -1},
              {1, 1ull << 63, 0, 0}};
  for (const auto &n : nums) {
    vund_row *w = vund_rset_add_row(&c->rs);
    ASSERT_NE(w, nullptr);
    for (const vund_row_text &f : k_vund_row_texts)
      vund_text_set(w->*f.p, w->*f.len, t, strlen(t));
    w->details = nullptr;  // a missing text is ""
    w->has_size = n.has_size;
    w->size = n.size;
    w->seeders = w->peers = w->files = n.small;
    w->download_volume_factor = w->season = w->episode = n.small;
    w->publish_date = n.pub;
    w->category = cats;
    w->ncats = n.small == 0 ? 0 : 5;
    w->full_season = n.small == INT_MAX;
  }
  for (int i = 0; i < 2; i++) {
    vund_indexer *x = vund_rset_idx_slot(&c->rs);
    ASSERT_NE(x, nullptr);
    x->id = t;
    x->name = i ? nullptr : t;
    x->error = t;
    x->status = i ? INT_MIN : 1;
    x->results = i ? INT_MAX : -1;
    c->rs.nidx++;
  }
  c->rs.errored = -1;
  if (warn) {
    vund_warnf(c, "%s", t);
    vund_warnf(c, "w%s", t);
  }
}

TEST_F(ResultJson, HostileTextsAndExtremeNumbersWriteAsYyjsonDoes) {
  const std::string all_ascii = every_byte_below(0x80);
  const std::string utf8 =
      "\xC2\x80\xC3\xA9\xDF\xBF\xE0\xA0\x80\xE2\x80\xA8\xE2\x80\xA9\xED\x9F"
      "\xBF\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF0\x9F\x98\x80\xF4\x8F"
      "\xBF\xBF";
  const std::string escapes = std::string("\"\\/\"\\\\\"") + "\x7F" + "\x1F";
  const std::string long_escapes(70000, '\x01');
  const char embedded_nul[] = "before\0after";
  const struct {
    const char *what;
    std::string text;
    bool warn;
  } cases[] = {
      {"empty", "", false},
      {"every ASCII byte", all_ascii, true},
      {"quotes, backslashes, slash, DEL", escapes, true},
      {"multi-byte, U+2028/2029, edges", utf8, true},
      {"mixed", "a\tb\n" + utf8 + "\x01z" + escapes, true},
      {"a text of escapes only, beyond the first block", long_escapes, false},
      {"embedded NUL", std::string(embedded_nul, sizeof embedded_nul), true},
      // not well-formed: yyjson refuses, so must the writer
      {"lone continuation", "ok\x80", false},
      {"overlong", "\xC0\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
      {"truncated at the end", "x\xE2\x82", false},
      {"C1 control as a lone byte", "\xC2", false},
  };
  for (const auto &t : cases) {
    fill(t.text.c_str(), t.warn);
    expect_same_as_reference(t.what);
  }
}

// The writer copies plain bytes eight at a time: a byte that needs more, at
// any place of such a word, is still seen.
TEST_F(ResultJson, SpecialBytesAtEveryOffsetOfAWord) {
  std::string specials = every_byte_below(0x20) + "\"\\\x7F/";
  for (int off = 0; off < 17; off++) {
    for (char b : specials) {
      std::string t(19, 'a');
      t[static_cast<size_t>(off)] = b;
      fill(t.c_str(), false);
      expect_same_as_reference(t.c_str());
    }
    std::string t(19, 'b');
    t.replace(static_cast<size_t>(off), 2, "\xC3\xA9");
    fill(t.c_str(), false);
    expect_same_as_reference("two-byte character");
    t[static_cast<size_t>(off)] = '\xFF';
    fill(t.c_str(), false);
    expect_same_as_reference("ill-formed byte");
  }
}

// One bad text anywhere, the last byte of the document included, and the
// whole answer is "": never a document cut short.
TEST_F(ResultJson, OneIllFormedTextAnywhereGivesNothing) {
  const char *bad = "bad\xFF";
  for (int where = 0; where < 4; where++) {
    SCOPED_TRACE(where);
    fill("fine", false);
    vund_ctx *c = &g_vund;
    switch (where) {
      case 0:
        vund_text_set(c->rs.rows[0].title, c->rs.rows[0].title_len, bad, 4);
        break;
      case 1:
        vund_text_set(c->rs.rows[c->rs.n - 1].tvdb,
                      c->rs.rows[c->rs.n - 1].tvdb_len, bad, 4);
        break;
      case 2:
        c->rs.idx[1].error = bad;
        break;
      case 3:  // the formatter repairs what it is given, so set it behind
        vund_warnf(c, "x");
        free(c->warn[c->nwarn - 1]);
        c->warn[c->nwarn - 1] = strdup(bad);
        break;
    }
    char *ref = json_ref::build();
    EXPECT_EQ(ref, nullptr);
    free(ref);
    EXPECT_STREQ(vund_result_json(), "");
    EXPECT_EQ(g_vund.json_out, nullptr);
  }
  fill("fine", false);
  expect_same_as_reference("fine again");
}

// Many rows and categories: the block grows past its estimate.
TEST_F(ResultJson, LargeSetsGrowTheBlock) {
  const std::string big(5000, 'x');
  static int cats[4096];
  for (int i = 0; i < 4096; i++) cats[i] = -1000000000 - i;
  fill("r", true);
  for (int i = 0; i < 600; i++) {
    vund_row *w = vund_rset_add_row(&g_vund.rs);
    ASSERT_NE(w, nullptr);
    vund_text_set(w->title, w->title_len, big.c_str(), big.size());
    w->category = cats;
    w->ncats = i % 50 ? 0 : 4096;
  }
  expect_same_as_reference("600 rows");
}

}  // namespace
