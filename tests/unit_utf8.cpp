// UTF-8 helpers: replacement of ill-formed sequences and cuts that never end
// inside a character.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "api/api.h"
#include "support.h"

namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

std::string repaired(const std::string &in) {
  vund_buf b{};
  vund_buf_put_utf8(&b, in.data(), in.size());
  EXPECT_FALSE(b.bad);
  std::string out = b.p ? std::string(b.p, b.n) : std::string();
  vund_buf_free(&b);
  return out;
}

TEST(Utf8, EachMaximalSubpartBecomesOneReplacement) {
  const struct {
    const char *what;
    std::string in, want;
  } cases[] = {
      {"ascii", "plain text", "plain text"},
      {"valid 2, 3, 4 bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"the edges", "\xC2\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF\xED\x9F\xBF",
       "\xC2\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF\xED\x9F\xBF"},
      {"lone continuation", "a\x80z", "a" + R + "z"},
      {"two continuations", "\x80\xBF", R + R},
      {"C0, C1, F5..FF", "\xC0\xC1\xF5\xFF", R + R + R + R},
      {"overlong 2", "\xC0\xAF", R + R},
      {"overlong 3", "\xE0\x80\xAF", R + R + R},
      {"overlong 4", "\xF0\x8F\xBF\xBF", R + R + R + R},
      {"surrogate", "\xED\xA0\x80", R + R + R},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
      {"truncated 3 at the end", "x\xE2\x82", "x" + R},
      {"truncated 4 at the end", "\xF0\x9F\x98", R},
      {"truncated before ascii",
       "\xE2\x82"
       "a\xF0\x9F"
       "b",
       R + "a" + R + "b"},
      {"truncated before a lead", "\xE2\xE2\x82\xAC", R + "\xE2\x82\xAC"},
      // the example of the Unicode standard's U+FFFD practice
      {"standard example",
       "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + R + R + R + "b" + R + "c" + R + R + "d"},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.what);
    const std::string got = repaired(t.in);
    EXPECT_EQ(got, t.want);
    EXPECT_TRUE(utf8_valid(got));
  }
}

TEST(Utf8, CutsEndOnACharacter) {
  // every length over a text of 1- to 4-byte characters
  const std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
  const size_t ends[] = {0, 1, 3, 6, 10, 11};  // character boundaries
  for (size_t n = 0; n <= s.size(); n++) {
    SCOPED_TRACE(n);
    size_t want = 0;
    for (size_t e : ends)
      if (e <= n) want = e;
    EXPECT_EQ(vund_utf8_cut(s.data(), n), want);
  }
  // bytes that are no character's beginning are the text's own fault and
  // stay: the cut removes only a character it split
  EXPECT_EQ(vund_utf8_cut("a\x80", 2), 2u);
  EXPECT_EQ(vund_utf8_cut("a\x80\x80\x80\x80", 5), 5u);
  EXPECT_EQ(vund_utf8_cut("a\xFF", 2), 2u);
  EXPECT_EQ(vund_utf8_cut("a\xE0\x80", 3), 3u);  // ill-formed, not cut short
}

// The diagnostics are formatted into fixed buffers (errors and warnings 512
// bytes, log texts 1024); a long text is cut there, at a character.
TEST(Utf8, DiagnosticsCutAtACharacter) {
  std::string euros;
  for (int i = 0; i < 600; i++) euros += "\xE2\x82\xAC";
  for (const char *prefix : {"", "x", "xy"}) {
    SCOPED_TRACE(prefix);
    const size_t p = strlen(prefix);
    vund_ctx c{};
    vund_fail(&c, ERR_JSON, "%s%s", prefix, euros.c_str());
    vund_warnf(&c, "%s%s", prefix, euros.c_str());
    vund_logf(&c, "k", "%s%s", prefix, euros.c_str());
    ASSERT_EQ(c.nwarn, 1);
    ASSERT_EQ(c.nlog, 1);
    const std::string texts[] = {c.err, c.warn[0], c.log[0].text};
    const size_t limits[] = {511, 511, 1023};
    for (int i = 0; i < 3; i++) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(utf8_valid(texts[i]));
      // the longest run of whole characters that fits
      EXPECT_EQ(texts[i].size(), p + (limits[i] - p) / 3 * 3);
      EXPECT_EQ(texts[i], prefix + euros.substr(0, texts[i].size() - p));
    }
    vund_ctx_free(&c);
  }
}

}  // namespace
