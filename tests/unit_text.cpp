// Text helpers the exports reach only indirectly: copies, case-insensitive
// equality, the growable buffer and the percent-encoder.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "api/api.h"

namespace {

TEST(Text, CopiesAcceptNull) {
  EXPECT_EQ(vund_strdup(nullptr), nullptr);
  EXPECT_EQ(vund_strndup(nullptr, 3), nullptr);
  char *e = vund_strndup("abc", 0);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e, "");
  free(e);
  // n bytes are copied even past an embedded NUL
  char *p = vund_strndup("a\0bc", 4);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p, 4), std::string("a\0bc", 4));
  EXPECT_EQ(p[4], '\0');
  free(p);
}

TEST(Text, CaseInsensitiveEquality) {
  const struct {
    const char *a, *b;
    int eq;
  } cases[] = {
      {nullptr, nullptr, 0},
      {"a", nullptr, 0},
      {nullptr, "a", 0},
      {"", "", 1},
      {"imdbId", "IMDBID", 1},
      {"Title", "tITLE", 1},
      {"Title", "Titles", 0},
      {"abc", "ab", 0},
      {"\xc3\xa9", "\xc3\x89", 0},
      {"@", "`", 0},
      {"[", "{", 0},
      {"Z", "z", 1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(vund_ieq(c.a, c.b), c.eq)
        << (c.a ? c.a : "(null)") << " vs " << (c.b ? c.b : "(null)");
}

TEST(Text, BufferGrowsByDoubling) {
  vund_buf b{};
  vund_buf_put(&b, std::string(127, 'x').c_str(), 127);
  EXPECT_EQ(b.cap, 128u);
  EXPECT_EQ(b.n, 127u);
  vund_buf_puts(&b, "y");
  EXPECT_EQ(b.cap, 256u);
  EXPECT_EQ(b.p[128], '\0');
  vund_buf_free(&b);
  EXPECT_EQ(b.p, nullptr);
  EXPECT_EQ(b.cap, 0u);

  vund_buf_put(&b, std::string(300, 'z').c_str(), 300);
  EXPECT_EQ(b.cap, 512u);
  EXPECT_EQ(std::string(b.p), std::string(300, 'z'));
  vund_buf_free(&b);
}

TEST(Text, BadBufferIgnoresAppendsUntilFreed) {
  vund_buf b{};
  vund_buf_puts(&b, "kept");
  b.bad = 1;  // as after a failed reallocation
  vund_buf_put(&b, std::string(1000, 'x').c_str(), 1000);
  EXPECT_STREQ(b.p, "kept");
  EXPECT_EQ(b.n, 4u);
  vund_buf_free(&b);
  EXPECT_EQ(b.bad, 0);
  vund_buf_puts(&b, "again");
  EXPECT_STREQ(b.p, "again");
  vund_buf_free(&b);
}

TEST(Text, PercentEncoding) {
  const struct {
    const char *in, *out;
  } cases[] = {
      {nullptr, ""},
      {"", ""},
      {"a b", "a%20b"},
      {"(x)", "%28x%29"},
      {"+/:", "%2B%2F%3A"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"\xc3\xa9", "%C3%A9"},
      {"&=?#%", "%26%3D%3F%23%25"},
      {"\x01\x7f\xff", "%01%7F%FF"},
  };
  for (const auto &c : cases) {
    char *e = vund_enc(c.in);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e, c.out) << (c.in ? c.in : "(null)");
    free(e);
  }
}

}  // namespace

namespace {

TEST(Text, Utf8Validity) {
  const struct {
    std::string s;
    int ok;
  } cases[] = {
      {"", 1},
      {"/tv/plain", 1},
      {"S\xc3\xa9ries \xe2\x82\xac \xf0\x9f\x8e\xac", 1},  // 2, 3 and 4 bytes
      {"\xed\x9f\xbf", 1},                                 // U+D7FF
      {"\xee\x80\x80", 1},                                 // U+E000
      {"\xf4\x8f\xbf\xbf", 1},                             // U+10FFFF
      {std::string("a\0b", 3), 1},                         // NUL is a character
      {"\xff", 0},
      {"\x80", 0},              // continuation byte alone
      {"\xc3", 0},              // cut after the lead byte
      {"\xe2\x82", 0},          // cut inside
      {"\xc3\x28", 0},          // lead byte without continuation
      {"\xc0\xaf", 0},          // overlong "/"
      {"\xc1\xbf", 0},          // overlong
      {"\xe0\x9f\xbf", 0},      // overlong 3-byte form
      {"\xf0\x8f\xbf\xbf", 0},  // overlong 4-byte form
      {"\xed\xa0\x80", 0},      // surrogate U+D800
      {"\xed\xbf\xbf", 0},      // surrogate U+DFFF
      {"\xf4\x90\x80\x80", 0},  // above U+10FFFF
      {"\xf5\x80\x80\x80", 0},
      {"ok\xe2\x82\xac\xe2\x82", 0},  // valid, then cut
  };
  for (const auto &c : cases)
    EXPECT_EQ(vund_utf8_valid(c.s.data(), c.s.size()), c.ok)
        << testing::PrintToString(c.s);
  // only the n bytes given count
  EXPECT_EQ(vund_utf8_valid("ab\xff", 2), 1);
  EXPECT_EQ(vund_utf8_valid("\xe2\x82\xac", 2), 0);
}

}  // namespace
