// The command-line host's text handling: key masking, terminal safety and
// the size option's reader.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "mask.h"
#include "number.h"
#include "report.h"

namespace {

struct MaskCase {
  std::vector<std::string> keys;
  bool whole;
  std::string in, want;
};

class Mask : public ::testing::Test {
 protected:
  void TearDown() override {
    mask_clear_keys();
    mask_set_whole_links(false);
  }
  void run(const std::vector<MaskCase> &cases) {
    for (const MaskCase &c : cases) {
      mask_clear_keys();
      for (const std::string &k : c.keys) mask_add_key(k);
      EXPECT_EQ(mask_text(c.in, c.whole), c.want)
          << "input: " << c.in << " whole: " << c.whole;
    }
  }
};

TEST_F(Mask, ShortAndEmptyKeysEnd) {
  run({
      {{"*"}, false, "a*b**c", "a***b******c"},
      {{"**"}, false, "***", "****"},
      {{"***"}, false, "x***y***", "x***y***"},
      {{"*", "**", "***"}, false, "*****", "******"},
      {{""}, false, "abc", "abc"},
      {{"", "*"}, true, "*", "***"},
      {{"k"}, false, "kkk", "*********"},
  });
}

TEST_F(Mask, EveryFormOfAKey) {
  const std::string k = "jk e2e/+&=%?";
  run({
      {{k}, false, "x jk e2e/+&=%? y", "x *** y"},
      {{k}, false, "key=jk%20e2e%2F%2B%26%3D%25%3F.", "key=***."},
      {{k}, false, "key=jk%20e2e%2f%2b%26%3d%25%3f.", "key=***."},
      {{"a\"b\\c"}, false, "{\"t\":\"a\\\"b\\\\c\"}", "{\"t\":\"***\"}"},
      // The longer of two keys that share a start goes first.
      {{"abc", "abcdef"}, false, "xabcdefx abcx", "x***x ***x"},
  });
}

TEST_F(Mask, KeyParametersOfLinks) {
  run({
      {{},
       false,
       "http://h:9117/dl/a/?jackett_apikey=0123abc&path=Q2F&file=x",
       "http://h:9117/dl/a/?jackett_apikey=***&path=Q2F&file=x"},
      {{},
       false,
       "https://t/rss?ApiKey=s3&x=1",
       "https://t/rss?ApiKey=***&x=1"},
      {{},
       false,
       "https://t/dl.php?id=5&amp;passkey=p4ss#top",
       "https://t/dl.php?id=5&amp;passkey=***#top"},
      {{},
       false,
       "{\"details\":\"https://t/x?passkey=p4ss\",\"n\":1}",
       "{\"details\":\"https://t/x?passkey=***\",\"n\":1}"},
      // Trackers inside a magnet link are percent-encoded.
      {{},
       false,
       "magnet:?xt=urn:btih:ab&tr=http%3A%2F%2Ft%2Fann%3Fpasskey%3Dp4ss%26u%"
       "3D1&"
       "dn=x",
       "magnet:?xt=urn:btih:ab&tr=http%3A%2F%2Ft%2Fann%3Fpasskey%3D***%26u%3D1&"
       "dn=x"},
      {{},
       false,
       "udp://t/ann%3Fapikey%3Dz9 end",
       "udp://t/ann%3Fapikey%3D*** end"},
      // Not a parameter: no delimiter before the name, or no '='.
      {{},
       false,
       "myapikey=v passkey: x ?apikey x",
       "myapikey=v passkey: x ?apikey x"},
      {{}, false, "?passkey=", "?passkey=***"},
  });
}

TEST_F(Mask, WholeLinksKeepLinksAndMaskTheRest) {
  run({
      {{"S3CR"},
       true,
       "see http://h/dl?jackett_apikey=S3CR&f=1 and S3CR",
       "see http://h/dl?jackett_apikey=S3CR&f=1 and ***"},
      {{"S3CR"},
       false,
       "see http://h/dl?jackett_apikey=S3CR&f=1 and S3CR",
       "see http://h/dl?jackett_apikey=***&f=1 and ***"},
      {{"K1"},
       true,
       "{\"link\":\"HTTPS://h/"
       "?apikey=K1\",\"title\":\"K1\",\"m\":\"magnet:?x=K1\"}",
       "{\"link\":\"HTTPS://h/"
       "?apikey=K1\",\"title\":\"***\",\"m\":\"magnet:?x=K1\"}"},
      {{"hK"}, true, "hK http hK", "*** http ***"},
  });
}

TEST_F(Mask, WrittenDocumentEqualsTheMaskedText) {
  // Long enough that the writer hands out several pieces.
  std::string doc;
  for (int i = 0; i < 60000; i++)
    doc += "{\"link\":\"http://h/dl?jackett_apikey=K3Y&i=" + std::to_string(i) +
           "\",\"title\":\"K3Y\"},";
  mask_add_key("K3Y");
  for (bool whole : {false, true}) {
    mask_set_whole_links(whole);
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    ASSERT_NE(f, nullptr);
    mask_write(f, doc);
    fclose(f);
    std::string got(buf, len);
    free(buf);
    EXPECT_EQ(got, mask_text(doc, whole));
    EXPECT_EQ(got.find("K3Y") != std::string::npos, whole);
  }
}

TEST(TermSafe, ControlsAndBidiBecomeQuestionMarks) {
  struct {
    const char *in, *want;
  } cases[] = {
      {"a\x1b]0;t\x07z", "a?]0;t?z"},
      {"a\xc2\x9b"
       "31mz",
       "a?31mz"},
      {"x\x7fy", "x?y"},
      // U+202A..U+202E and U+2066..U+2069
      {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x80\xae", "?????"},
      {"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "????"},
      {"Movie \xe2\x80\xaekcilc.exe", "Movie ?kcilc.exe"},
      // Their neighbours are ordinary text: U+2026, U+2029, U+202F, U+2065,
      // U+206A, and a cut sequence at the end.
      {"\xe2\x80\xa6\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
       "\xe2\x80\xa6\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
      {"end\xe2\x80", "end\xe2\x80"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
  };
  for (const auto &c : cases) EXPECT_EQ(term_safe(c.in), c.want) << c.in;
}

TEST(QueueColumns, ProgressBarAndDuration) {
  struct {
    int permille;
    const char *want;
  } bars[] = {
      {0, "[----------]   0.0%"},    {1, "[----------]   0.1%"},
      {99, "[----------]   9.9%"},   {100, "[#---------]  10.0%"},
      {650, "[######----]  65.0%"},  {999, "[#########-]  99.9%"},
      {1000, "[##########] 100.0%"}, {-1, "[??????????]     -"},
      {1001, "[??????????]     -"},
  };
  for (const auto &b : bars)
    EXPECT_EQ(progress_bar(b.permille), b.want) << b.permille;
  struct {
    long long s;
    const char *want;
  } times[] = {
      {0, "0:00:00"},
      {245, "0:04:05"},
      {86399, "23:59:59"},
      {86400, "1d 00:00:00"},
      {93784, "1d 02:03:04"},
      {-1, "-"},
      {10675199LL * 86400 + 10085, "10675199d 02:48:05"},
  };
  for (const auto &t : times) EXPECT_EQ(duration(t.s), t.want) << t.s;
}

TEST(ToSize, SuffixesAndBounds) {
  struct {
    const char *in;
    bool ok;
    size_t want;
  } cases[] = {
      {"1024", true, 1024},
      {"4K", true, 4096},
      {"3m", true, size_t(3) << 20},
      {"2G", true, size_t(2) << 30},
      {"1023", false, 0},
      {"", false, 0},
      {"-1M", false, 0},
      {"+1M", false, 0},
      {"1MB", false, 0},
      {"1 M", false, 0},
      {"99999999999999999999", false, 0},
      {"17179869184G", false, 0},  // overflows 64 bits once shifted
  };
  for (const auto &c : cases) {
    size_t v = 7;
    EXPECT_EQ(to_size(c.in, 1024, SIZE_MAX / 2, &v), c.ok) << c.in;
    EXPECT_EQ(v, c.ok ? c.want : 7) << c.in;
  }
}

}  // namespace
