// The command-line host's text handling: key masking, terminal safety,
// widths in terminal cells and the tables measured by them, the result
// document's outcome, the size option's reader and the dates and durations
// of --from and --since.
#include <ctype.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <yyjson.h>

#include <optional>
#include <string>
#include <vector>

#include "cells.h"
#include "kestrune-quorvane-indexer-client.h"
#include "mask.h"
#include "number.h"
#include "report.h"
#include "when.h"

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
      {{"k"}, false, "k kk k", "*** kk ***"},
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
      {{"abc", "abcdef"}, false, "(abcdef) abc.", "(***) ***."},
      // Percent forms in any hex case, mixed, or mixed with plain bytes;
      // encoded twice; a space as '+'.
      {{k}, false, "key=jk%20e2e%2f%2B%26%3D%25%3F.", "key=***."},
      {{k}, false, "key=jk+e2e/%2B&=%?.", "key=***."},
      {{k},
       false,
       "key=%6A%6b%2520e2e%252F%252b%2526%253D%2525%253F.",
       "key=***."},
      {{"%41"}, false, "a %41 %2541 b", "a *** *** b"},
      // JSON escapes, \u ones in any case.
      {{"a\nb/c"},
       false,
       "[\"a\\nb\\/c\",\"a\\u000Ab/c\"]",
       "[\"***\",\"***\"]"},
  });
}

TEST_F(Mask, RegisteredKeyGoesBeforeTheParameterRule) {
  // A key holding a delimiter of the parameter rule, standing raw after the
  // parameter's '=', is masked whole, up to the parameter's own end.
  run({
      {{"X;RET"}, false, "GET /a?apikey=X;RET&b=1", "GET /a?apikey=***&b=1"},
      {{"a#b"}, false, "?apikey=a#b x", "?apikey=*** x"},
      {{"a&b"}, false, "?passkey=a&b&c=1", "?passkey=***&c=1"},
      {{"a b"},
       false,
       "http://h/?jackett_apikey=a b end",
       "http://h/?jackett_apikey=*** end"},
      {{"rd:key#&x"},
       false,
       "u?apikey=rd%3Akey%23%26x&t=1",
       "u?apikey=***&t=1"},
      // Inside an encoded tracker link too.
      {{"a&b"},
       false,
       "tr=http%3A%2F%2Ft%2Fa%3Fpasskey%3Da%26b%26u%3D1",
       "tr=http%3A%2F%2Ft%2Fa%3Fpasskey%3D***%26u%3D1"},
      // A key with a delimiter that stands elsewhere is masked as a key.
      {{"a;b"}, false, "x a;b y", "x *** y"},
  });
}

TEST_F(Mask, TextMasksAKeyWhereItStandsAsAToken) {
  run({
      {{"K"}, false, "1 KiB and K, (K) K.", "1 KiB and ***, (***) ***."},
      {{"M"}, false, "1 MiB M", "1 MiB ***"},
      {{"ab12"}, false, "xab12 ab12x ab12 (ab12)", "xab12 ab12x *** (***)"},
      // Neighbours are seen decoded: '=' and '&' written as %3D and %26.
      {{"KEY"},
       false,
       "t%3DKEY%26u t%3dKEYx t%253DKEY",
       "t%3D***%26u t%3dKEYx t%253D***"},
      {{"KEY"}, false, "a\\nKEY \\u0041KEY", "a\\n*** \\u0041KEY"},
      // An edge that is not a letter or digit needs no boundary.
      {{"-x-"}, false, "a-x-b", "a***b"},
      {{"K1"},
       true,
       "see K1 and http://h/?apikey=K1 xK1",
       "see *** and http://h/?apikey=K1 xK1"},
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
      // Delimiters and '=' in any hex case; parameters encoded twice, as
      // in a magnet whose tracker link holds an encoded link.
      {{},
       false,
       "tr=http%3a%2f%2ft%2fann%3fpasskey%3dp4ss%26u%3d1",
       "tr=http%3a%2f%2ft%2fann%3fpasskey%3d***%26u%3d1"},
      {{},
       false,
       "magnet:?xt=urn:btih:ab&tr=http%253A%252F%252Ft%252Fann%253Fpasskey%"
       "253Dp4ss%2526u%253D1&dn=x",
       "magnet:?xt=urn:btih:ab&tr=http%253A%252F%252Ft%252Fann%253Fpasskey%"
       "253D***%2526u%253D1&dn=x"},
      {{},
       false,
       "x%2526apikey%253dz9%2526y=1",
       "x%2526apikey%253d***%2526y=1"},
      // A value ends only at a delimiter encoded no deeper than the
      // parameter: a plain parameter's value holds its encoded '&'.
      {{}, false, "?passkey=p4%26ss&x=1", "?passkey=***&x=1"},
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

TEST_F(Mask, JsonMasksInsideStringValuesOnly) {
  // The token rule of the text output holds inside string values too.
  struct {
    std::vector<std::string> keys;
    bool whole;
    std::string in, want;
  } cases[] = {
      {{"a"},
       false,
       "{\"stage\":0,\"rc\":0,\"results\":[{\"title\":\"a cat\"}],"
       "\"warnings\":[\"bad a\"]}",
       "{\"stage\":0,\"rc\":0,\"results\":[{\"title\":\"*** cat\"}],"
       "\"warnings\":[\"bad ***\"]}"},
      {{"Matrix"},
       false,
       "[\"TheMatrixReloaded.2003\",\"Matrix.2\",\"x Matrix\"]",
       "[\"TheMatrixReloaded.2003\",\"***.2\",\"x ***\"]"},
      {{"a"},
       false,
       "{\"guid\":\"Kingdom.of.Heaven\",\"t\":\"a.b\"}",
       "{\"guid\":\"Kingdom.of.Heaven\",\"t\":\"***.b\"}"},
      // Numbers and literals stay; so does a member named like the key.
      {{"1"},
       false,
       "{\"1\":1,\"t\":\"x1\",\"u\":\"1\",\"b\":true}",
       "{\"1\":1,\"t\":\"x1\",\"u\":\"***\",\"b\":true}"},
      {{"e"},
       false,
       "[true,false,null,1e5,\"e\"]",
       "[true,false,null,1e5,\"***\"]"},
      // Escapes are never split.
      {{"n"}, false, "{\"t\":\"a\\nb n\"}", "{\"t\":\"a\\nb ***\"}"},
      // Neighbours are seen decoded: an escaped 'u' makes "uu" one word.
      {{"u"}, false, "[\"\\u0001u\\u0075\"]", "[\"\\u0001u\\u0075\"]"},
      {{"u"}, false, "[\"\\u0001u\\u002e\"]", "[\"\\u0001***\\u002e\"]"},
      {{"\\"}, false, "[\"a\\\\b\\\"\"]", "[\"a***b\\\"\"]"},
      {{"a\"b"}, false, "{\"t\":\"<a\\\"b>\"}", "{\"t\":\"<***>\"}"},
      {{"a/b"}, false, "[\"a\\/b\"]", "[\"***\"]"},
      // Blanks between tokens are kept.
      {{"a"},
       false,
       " { \"a\" : [ \"a\" , 1 ] } ",
       " { \"a\" : [ \"***\" , 1 ] } "},
      // Links: parameters masked, or kept whole with --show-links.
      {{"K1"},
       false,
       "{\"link\":\"http://h/?apikey=K1&x=1\",\"t\":\"K1\"}",
       "{\"link\":\"http://h/?apikey=***&x=1\",\"t\":\"***\"}"},
      {{"K1"},
       true,
       "{\"link\":\"http://h/?apikey=K1&x=1\",\"t\":\"K1\"}",
       "{\"link\":\"http://h/?apikey=K1&x=1\",\"t\":\"***\"}"},
      {{"*"}, false, "[\"a*b\"]", "[\"a***b\"]"},
      // Not JSON: masked as text.
      {{"rc"}, false, "{\"rc\":0 rc", "{\"***\":0 ***"},
      {{"K"}, false, "error: K", "error: ***"},
  };
  for (const auto &c : cases) {
    mask_clear_keys();
    for (const std::string &k : c.keys) mask_add_key(k);
    EXPECT_EQ(mask_json(c.in, c.whole), c.want)
        << "input: " << c.in << " whole: " << c.whole;
  }
}

// Keys cut from a UTF-8 sequence are never matched, so the document stays
// UTF-8.
bool whole_utf8(const std::string &k) {
  unsigned char first = static_cast<unsigned char>(k.front()),
                last = static_cast<unsigned char>(k.back());
  return (first & 0xC0) != 0x80 && last < 0xC0;
}

// key stands in s as a token: an edge of it that is a letter or digit
// touches none.
bool holds_token(const std::string &s, const std::string &key) {
  auto word = [](char c) { return isalnum(static_cast<unsigned char>(c)); };
  for (size_t p = s.find(key); p != std::string::npos; p = s.find(key, p + 1)) {
    const size_t e = p + key.size();
    if (word(key.front()) && p > 0 && word(s[p - 1])) continue;
    if (word(key.back()) && e < s.size() && word(s[e])) continue;
    return true;
  }
  return false;
}

// a and b have the same shape: the same member names in the same order,
// equal numbers and literals. A string holding the key as a token no longer
// does (unless links are kept whole, the key is made of the mask's stars or
// cut from a UTF-8 sequence); one holding neither the key nor a key
// parameter is unchanged.
void expect_same_shape(yyjson_val *a, yyjson_val *b, const std::string &key,
                       bool whole, const std::string &at) {
  ASSERT_EQ(yyjson_get_type(a), yyjson_get_type(b)) << at;
  if (yyjson_is_obj(a)) {
    ASSERT_EQ(yyjson_obj_size(a), yyjson_obj_size(b)) << at;
    yyjson_obj_iter ia = yyjson_obj_iter_with(a), ib = yyjson_obj_iter_with(b);
    yyjson_val *ka, *kb;
    while ((ka = yyjson_obj_iter_next(&ia)) &&
           (kb = yyjson_obj_iter_next(&ib))) {
      std::string name = yyjson_get_str(ka);
      ASSERT_EQ(name, yyjson_get_str(kb)) << at;
      expect_same_shape(yyjson_obj_iter_get_val(ka),
                        yyjson_obj_iter_get_val(kb), key, whole,
                        at + "." + name);
    }
  } else if (yyjson_is_arr(a)) {
    ASSERT_EQ(yyjson_arr_size(a), yyjson_arr_size(b)) << at;
    for (size_t i = 0; i < yyjson_arr_size(a); i++)
      expect_same_shape(yyjson_arr_get(a, i), yyjson_arr_get(b, i), key, whole,
                        at + "[" + std::to_string(i) + "]");
  } else if (yyjson_is_str(a)) {
    std::string sa(yyjson_get_str(a), yyjson_get_len(a)),
        sb(yyjson_get_str(b), yyjson_get_len(b));
    if (sa.find(key) == std::string::npos) {
      if (sa.find("key") == std::string::npos) {
        EXPECT_EQ(sa, sb) << at;
      }
    } else if (!whole && key.find('*') == std::string::npos &&
               whole_utf8(key)) {
      // Parameter names stay, like member names.
      for (const char *name : {"jackett_apikey", "apikey", "passkey"})
        for (size_t p; (p = sb.find(name)) != std::string::npos;)
          sb.erase(p, strlen(name));
      EXPECT_FALSE(holds_token(sb, key)) << at << ": " << sb;
    }
  } else {
    EXPECT_TRUE(yyjson_equals(a, b)) << at;
  }
}

TEST_F(Mask, JsonStaysJsonForEveryShortKey) {
  // A library document with escapes, links and non-ASCII text, masked with
  // keys that are its own syntax.
  ASSERT_GE(vund_parse_jackett(R"({"Results":[{"Tracker":"Alder \"A\" \\ \n",
    "TrackerId":"alder","Guid":"g-1\t\u0001","Title":"Caf\u00e9 e 1 KiB \u2028",
    "Link":"http://h/dl?jackett_apikey=abc&path=Q1","MagnetUri":
    "magnet:?xt=urn:btih:ab&tr=http%3A%2F%2Ft%2Fa%3Fpasskey%3Dp%26u%3D1",
    "Size":1536,"Seeders":3,"Peers":-1,"Category":[2000]}],
    "Indexers":[{"ID":"alder","Name":"Alder","Status":1,"Results":1,
    "Error":"GET http://h/api?apikey=abc failed"}]})"),
            0);
  std::string doc = vund_result_json();
  yyjson_doc *orig = yyjson_read(doc.data(), doc.size(), 0);
  ASSERT_NE(orig, nullptr);
  const char *keys[] = {"a",   "e",  "s",     "1",    "0",    "-",        "\"",
                        "\\",  "n",  "u",     ":",    ",",    "{",        "[",
                        "}",   "rc", "stage", "true", "null", "%",        "+",
                        " ",   "/",  "*",     "\xc3", "\xa9", "\xc3\xa9", "\\n",
                        "\\u", "00", "abc"};
  for (const char *key : keys) {
    for (bool whole : {false, true}) {
      mask_clear_keys();
      mask_add_key(key);
      std::string got = mask_json(doc, whole);
      yyjson_doc *masked = yyjson_read(got.data(), got.size(), 0);
      ASSERT_NE(masked, nullptr) << "key " << key << ": " << got;
      expect_same_shape(yyjson_doc_get_root(orig), yyjson_doc_get_root(masked),
                        key, whole, std::string("key ") + key);
      yyjson_doc_free(masked);
    }
  }
  yyjson_doc_free(orig);
  vund_reset();
}

TEST_F(Mask, WrittenDocumentEqualsTheMaskedText) {
  // Long enough that the writer hands out several pieces; as a JSON
  // document and as text that is not one.
  std::string rows;
  for (int i = 0; i < 60000; i++)
    rows +=
        "{\"link\":\"http://h/dl?jackett_apikey=K3Y&i=" + std::to_string(i) +
        "\",\"title\":\"K3Y\"},";
  mask_add_key("K3Y");
  for (const std::string &doc :
       {"[" + rows.substr(0, rows.size() - 1) + "]", rows}) {
    for (bool whole : {false, true}) {
      mask_set_whole_links(whole);
      char *buf = nullptr;
      size_t len = 0;
      FILE *f = open_memstream(&buf, &len);
      ASSERT_NE(f, nullptr);
      mask_write_json(f, doc);
      fclose(f);
      std::string got(buf, len);
      free(buf);
      EXPECT_EQ(got, mask_json(doc, whole));
      EXPECT_EQ(got.find("K3Y") != std::string::npos, whole);
    }
  }
}

TEST(JsonWithRc, SetsTheTopLevelMember) {
  struct {
    const char *in;
    int rc;
    const char *want;
  } cases[] = {
      {"{\"stage\":0,\"rc\":0,\"results\":[]}", -7,
       "{\"stage\":0,\"rc\":-7,\"results\":[]}"},
      {"{\"stage\":2,\"rc\":-12,\"w\":[]}", 1,
       "{\"stage\":2,\"rc\":1,\"w\":[]}"},
      // Only the top level's member; a value "rc" and nested members stay.
      {"{\"a\":\"rc\",\"x\":{\"rc\":3},\"b\":[\"\\\"rc\\\"\"],\"rc\" : 0}", -6,
       "{\"a\":\"rc\",\"x\":{\"rc\":3},\"b\":[\"\\\"rc\\\"\"],\"rc\" : -6}"},
      {"{\"stage\":0}", -7, "{\"stage\":0}"},
      {"", -7, ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(json_with_rc(c.in, c.rc), c.want) << c.in;
}

TEST(JsonWithMember, AddsTheMemberFirstInTheTopLevelObject) {
  struct {
    const char *in, *want;
  } cases[] = {
      {"{\"rc\":0,\"x\":{}}",
       "{\"version\":\"4.0 \\\"b\\\"\",\"rc\":0,\"x\":{}}"},
      {" { } ", " {\"version\":\"4.0 \\\"b\\\"\" } "},
      // not an object: left as it is
      {"[1]", "[1]"},
      {"", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(json_with_member(c.in, "version", json_text("4.0 \"b\"")), c.want)
        << c.in;
}

TEST(TermSafe, ControlsSeparatorsAndBidiBecomeQuestionMarks) {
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
      // Line and paragraph separators, U+2028 and U+2029.
      {"one\xe2\x80\xa8two\xe2\x80\xa9three", "one?two?three"},
      // Their neighbours are ordinary text: U+2026, U+2027, U+202F, U+2065,
      // U+206A, the direction marks U+200E and U+200F, and a cut sequence
      // at the end.
      {"\xe2\x80\xa6\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
       "\xe2\x80\xa6\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
      {"a\xe2\x80\x8e\xe2\x80\x8f"
       "b",
       "a\xe2\x80\x8e\xe2\x80\x8f"
       "b"},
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
  // The narrower forms keep the percentage where the long bar has it.
  struct {
    int permille, cells;
    const char *want;
  } narrow[] = {
      {650, 5, "[###--]  65.0%"}, {1000, 5, "[#####] 100.0%"},
      {199, 5, "[-----]  19.9%"}, {-1, 5, "[?????]     -"},
      {650, 0, " 65.0%"},         {1000, 0, "100.0%"},
      {2000, 0, "    -"},
  };
  for (const auto &b : narrow)
    EXPECT_EQ(progress_bar(b.permille, b.cells), b.want)
        << b.permille << " in " << b.cells;
  constexpr long long GiB = 1LL << 30, MiB = 1LL << 20;
  struct {
    long long done, total;
    const char *want;
  } pairs[] = {
      {5938650000LL, 9126805504LL, "5.5/8.5 GiB"},
      // in the total's unit, however small the part done
      {700 * MiB, 1434 * MiB, "0.7/1.4 GiB"},
      {0, 2 * GiB, "0.0/2.0 GiB"},
      {350 * MiB, 700 * MiB, "350/700 MiB"},
      {512, 1000, "512/1000 B"},
      {5LL << 50, 1LL << 60, "5.0/1024 PiB"},  // no unit past PiB
      {-1, 2 * GiB, "?/2.0 GiB"},
      {3 * GiB, 2 * GiB, "?/2.0 GiB"},
      {-1, -1, "?"},
  };
  for (const auto &p : pairs)
    EXPECT_EQ(size_pair(p.done, p.total), p.want) << p.done << "/" << p.total;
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

TEST(Cells, WidthsOfCharacters) {
  struct {
    const char *in;
    size_t cells;
  } cases[] = {
      {"", 0},
      {"Harbor Lights", 13},
      {"\xe6\xb8\xaf\xe3\x81\xae\xe7\x81\xaf", 6},  // 港の灯, wide
      {"\xef\xbc\xa8\xef\xbd\x81", 4},              // Ｈａ, fullwidth
      {"\xef\xbe\x8a", 1},                          // ﾊ, halfwidth
      {"\xed\x95\x9c", 2},                          // 한, Hangul
      {"\xf0\x9f\x8e\xac", 2},                      // clapper board emoji
      {"\xf0\xa0\x80\x80", 2},                      // U+20000
      {"Cafe\xcc\x81", 4},                          // combining acute
      {"a\xe2\x80\x8b"
       "b\xe2\x80\x8d\xef\xbb\xbf",
       2},                               // ZWSP, ZWJ, BOM
      {"\xe2\x80\x8e\xe2\x80\x8fx", 1},  // direction marks
      {"\xef\xb8\x8f\xe1\x85\xa0", 0},   // VS16, Hangul filler
      {"caf\xc3\xa9 \xe2\x80\xa6", 6},   // é, ellipsis
      // A byte that starts no valid sequence is one replacement character.
      {"\xff\xfe", 2},
      {"\xe6\xb8", 2},
      {"\xc0\xaf", 2},
      {"\xed\xa0\x80", 3},  // a surrogate
  };
  for (const auto &c : cases) EXPECT_EQ(text_cells(c.in), c.cells) << c.in;
}

TEST(Cells, FitCutsByCellsWithAnEllipsis) {
  struct {
    const char *in;
    size_t n;
    const char *want;
  } cases[] = {
      {"abcdef", 6, "abcdef"},
      {"abcdef", 4, "abc\xe2\x80\xa6"},
      {"abcdef", 1, "\xe2\x80\xa6"},
      {"abcdef", 0, ""},
      // A wide character that does not fit leaves a cell free.
      {"\xe6\xb8\xaf\xe3\x81\xae\xe7\x81\xaf", 6,
       "\xe6\xb8\xaf\xe3\x81\xae\xe7\x81\xaf"},
      {"\xe6\xb8\xaf\xe3\x81\xae\xe7\x81\xaf", 5,
       "\xe6\xb8\xaf\xe3\x81\xae\xe2\x80\xa6"},
      {"\xe6\xb8\xaf\xe3\x81\xae\xe7\x81\xaf", 4, "\xe6\xb8\xaf\xe2\x80\xa6"},
      // Marks stay with their letter; zero-width characters cost nothing.
      {"e\xcc\x81"
       "e\xcc\x81"
       "e\xcc\x81",
       3,
       "e\xcc\x81"
       "e\xcc\x81"
       "e\xcc\x81"},
      {"e\xcc\x81"
       "e\xcc\x81"
       "e\xcc\x81",
       2, "e\xcc\x81\xe2\x80\xa6"},
      {"\xe2\x80\x8b\xe2\x80\x8b\xe2\x80\x8b", 1,
       "\xe2\x80\x8b\xe2\x80\x8b\xe2\x80\x8b"},
      // Never half a sequence, valid or not.
      {"ab\xff\xfe", 3, "ab\xe2\x80\xa6"},
  };
  for (const auto &c : cases) {
    const std::string got = fit_cells(c.in, c.n);
    EXPECT_EQ(got, c.want) << c.in << " in " << c.n;
    EXPECT_LE(text_cells(got), c.n) << c.in;
  }
}

TEST(Cells, TerminalColumnsFromColumnsFirst) {
  const char *old = getenv("COLUMNS");
  const std::string saved = old ? old : "";
  struct {
    const char *env;
    int want;  // 0: the terminal's, or 80 when none
  } cases[] = {{"132", 132}, {"1", 1}, {"0", 0},    {"-5", 0},
               {"wide", 0},  {"", 0},  {nullptr, 0}};
  const int fallback = isatty(STDOUT_FILENO) ? -1 : 80;
  for (const auto &c : cases) {
    if (c.env)
      setenv("COLUMNS", c.env, 1);
    else
      unsetenv("COLUMNS");
    const int got = terminal_columns(STDOUT_FILENO);
    if (c.want) {
      EXPECT_EQ(got, c.want) << c.env;
    } else if (fallback > 0) {
      EXPECT_EQ(got, fallback) << (c.env ? c.env : "(unset)");
    }
  }
  if (old)
    setenv("COLUMNS", saved.c_str(), 1);
  else
    unsetenv("COLUMNS");
}

// The lines a table printer writes.
template <typename Print>
std::vector<std::string> printed_lines(Print print) {
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&buf, &len);
  print(f);
  fclose(f);
  std::vector<std::string> lines;
  std::string all(buf, len);
  free(buf);
  for (size_t at = 0, nl; (nl = all.find('\n', at)) != std::string::npos;
       at = nl + 1)
    lines.push_back(all.substr(at, nl - at));
  return lines;
}

// The lines print_table writes for rows at width.
std::vector<std::string> table_lines(
    const std::vector<std::vector<std::string>> &rows, int width) {
  return printed_lines([&](FILE *f) {
    print_table(f, {"#", "Title", "Progress", "State", "Error"}, rows,
                {1, 3, 4}, {0}, width);
  });
}

TEST(Table, FitsTheWidthInCellsAndKeepsTheBarInOneColumn) {
  const std::string bar = progress_bar(650);
  const std::string wide = "\xe6\xb8\xaf\xe3\x81\xae\xe7\x81\xaf";  // 6 cells
  const std::string marks = "Cafe\xcc\x81\xe2\x80\x8b";             // 4 cells
  std::vector<std::vector<std::string>> rows;
  std::string w20, m20, long_error(50, 'e');
  for (int i = 0; i < 20; i++) w20 += wide, m20 += marks;
  rows.push_back({"1", w20, bar, "downloading", ""});
  rows.push_back({"2", m20, bar, "importPending (warning)", long_error});
  rows.push_back({"3", "Harbor.Lights.S01E03", bar, "queued", "x"});
  for (int width : {160, 120, 80, 60, 45}) {
    const std::vector<std::string> lines = table_lines(rows, width);
    ASSERT_EQ(lines.size(), 4u);
    size_t bar_at = std::string::npos;
    for (size_t i = 0; i < lines.size(); i++) {
      const std::string &l = lines[i];
      EXPECT_LE(text_cells(l), static_cast<size_t>(width))
          << width << ": " << l;
      const size_t at = i == 0 ? l.find("Progress") : l.find(bar);
      ASSERT_NE(at, std::string::npos) << l;
      const size_t cells_before = text_cells(l.substr(0, at));
      if (i == 0) bar_at = cells_before;
      EXPECT_EQ(cells_before, bar_at) << width << ": " << l;
    }
  }
  // Room enough: nothing is cut; the widest text columns go first.
  const std::vector<std::string> whole = table_lines(rows, 0);
  EXPECT_EQ(whole[1].find("\xe2\x80\xa6"), std::string::npos);
  const std::vector<std::string> at120 = table_lines(rows, 120);
  EXPECT_NE(at120[3].find("Harbor.Lights.S01E03"), std::string::npos)
      << at120[3];
  EXPECT_NE(at120[2].find("importPending (warning)"), std::string::npos)
      << at120[2];
}

// The cell a header's column starts in.
size_t column_at(const std::string &head, const char *name) {
  const size_t at = head.find(name);
  return at == std::string::npos ? std::string::npos
                                 : text_cells(head.substr(0, at));
}

TEST(Table, FixedColumnsGiveWayBeforeTextGoesBelowItsUsefulWidth) {
  // A queue page: fixed id, bar, sizes and time left around a title, a
  // state and an error that have to stay readable.
  const int permille[] = {650, 1000, -1};
  const std::vector<std::vector<std::string>> rows = {
      {"1", "1402739", "The.Lantern.Keeper.2021.1080p.BluRay.x264",
       progress_bar(650), "5.53 GiB / 8.50 GiB", "0:07:12", "downloading", ""},
      {"2", "1402740", "\xe6\xb8\xaf\xe3\x81\xae\xe7\x81\xaf.2019.720p.WEB-DL",
       progress_bar(1000), "4.10 GiB / 4.10 GiB", "-",
       "importPending (warning)",
       "No files found are eligible for import in /downloads/Quiet.Tides"},
      {"3", "17", "Cafe\xcc\x81.Society.2016", progress_bar(-1), "? / ?",
       "1d 02:03:04", "queued", "x"},
  };
  std::vector<std::string> bar5, pct, pair{"5.5/8.5 GiB", "4.1/4.1 GiB", "?"},
      none(3);
  for (int p : permille) {
    bar5.push_back(progress_bar(p, 5));
    pct.push_back(progress_bar(p, 0));
  }
  table t;
  t.head = {"#",    "Id",    "Title", "Progress", "Done / Total",
            "Left", "State", "Error"};
  t.rows = rows;
  t.shrink = {2, 6, 7};
  t.right = {0, 1, 4, 5};
  t.useful = {0, 0, 24, 0, 0, 0, 10, 10};
  t.give_way = {{3, "Progress", bar5},
                {4, "Done/Total", pair},
                {3, "Progress", pct},
                {4, "", none},
                {5, "", none}};
  auto lines_at = [&](const table &tb, int width) {
    return printed_lines([&](FILE *f) { print_table(f, tb, width); });
  };
  const struct {
    int width;
    const char *bar;    // the bar's form of the first row; "" for none
    const char *sizes;  // the sizes' of the first row; "" for none
  } cases[] = {
      {200, "[######----]  65.0%", "5.53 GiB / 8.50 GiB"},
      {120, "[######----]  65.0%", "5.53 GiB / 8.50 GiB"},
      {110, "[###--]  65.0%", "5.53 GiB / 8.50 GiB"},
      {100, "", "5.5/8.5 GiB"},
      {80, "", ""},
  };
  for (const auto &c : cases) {
    const std::vector<std::string> lines = lines_at(t, c.width);
    ASSERT_EQ(lines.size(), 4u) << c.width;
    const std::string &head = lines[0];
    for (const std::string &l : lines)
      EXPECT_LE(text_cells(l), static_cast<size_t>(c.width))
          << c.width << ": " << l;
    if (*c.bar)
      EXPECT_NE(lines[1].find(std::string("  ") + c.bar + "  "),
                std::string::npos)
          << c.width << ": " << lines[1];
    else  // the percentage alone
      EXPECT_NE(lines[1].find("   65.0%  "), std::string::npos)
          << c.width << ": " << lines[1];
    if (*c.sizes)
      EXPECT_NE(lines[1].find(c.sizes), std::string::npos)
          << c.width << ": " << lines[1];
    else
      EXPECT_EQ(head.find("Done"), std::string::npos) << c.width << head;
    // The bar stays whole and in one column.
    const size_t bar_at = column_at(head, "Progress");
    ASSERT_NE(bar_at, std::string::npos) << head;
    for (size_t r = 1; *c.bar && r < lines.size(); r++) {
      const size_t open = lines[r].find('[');
      ASSERT_NE(open, std::string::npos) << lines[r];
      EXPECT_EQ(text_cells(lines[r].substr(0, open)), bar_at) << lines[r];
      EXPECT_EQ(lines[r].find(']') - open, strlen(c.bar) - 8) << lines[r];
    }
    // The title keeps its useful width; so do state and error where the
    // fixed columns left room for them.
    const size_t title = bar_at - column_at(head, "Title") - 2;
    EXPECT_GE(title, 24u) << c.width << ": " << head;
    EXPECT_GE(column_at(head, "Error") - column_at(head, "State") - 2, 10u)
        << c.width << ": " << head;
  }
  // Wide enough for every useful width: exactly the plain table.
  table plain = t;
  plain.useful.clear();
  plain.give_way.clear();
  EXPECT_EQ(lines_at(t, 200), lines_at(plain, 200));
  EXPECT_EQ(lines_at(t, 0), lines_at(plain, 0));
  // Every form given way and still too narrow: the text columns go below
  // their useful width, the widest first, and the table still fits.
  for (int width : {60, 45, 30}) {
    const std::vector<std::string> lines = lines_at(t, width);
    EXPECT_EQ(lines[0].find("Left"), std::string::npos) << lines[0];
    for (const std::string &l : lines)
      EXPECT_LE(text_cells(l), static_cast<size_t>(width)) << l;
  }
}

TEST(Words, IndexerStatusAndQueueState) {
  EXPECT_EQ(indexer_status_word(VUND_INDEXER_LISTED), "ok");
  EXPECT_EQ(indexer_status_word(VUND_INDEXER_FAILED), "failed");
  EXPECT_EQ(indexer_status_word(VUND_INDEXER_UNKNOWN), "unknown");
  EXPECT_EQ(indexer_status_word(7), "7");
  struct {
    const char *status, *tracked, *want;
  } states[] = {
      {"completed", "importBlocked", "importBlocked"},
      {"completed", "importPending", "importPending"},
      {"completed", "importing", "importing"},
      {"failed", "failedPending", "failedPending"},
      {"downloading", "downloading", "downloading"},
      {"completed", "imported", "completed"},
      {"warning", "failed", "warning"},
      {"paused", "", "paused"},
  };
  for (const auto &s : states)
    EXPECT_EQ(queue_state(s.status, s.tracked), s.want) << s.tracked;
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
      {"1G", true, size_t(1) << 30},
      {"2G", sizeof(size_t) > 4,
       size_t(2) << 30},  // past SIZE_MAX / 2 on 32 bits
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

namespace {

// Runs the test in a zone given as a POSIX TZ string (no zone database
// needed), and back.
class InZone : public ::testing::Test {
 protected:
  void zone(const char *tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  void TearDown() override {
    if (saved_)
      setenv("TZ", saved_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  void SetUp() override {
    const char *tz = getenv("TZ");
    if (tz) saved_ = std::string(tz);
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(InZone, DatesInLocalTimeOrUtc) {
  zone("XST-02");  // two hours east of UTC
  struct {
    const char *in;
    long long want;  // -1: refused
  } cases[] = {
      {"2024-03-05", 1709589600},  // 2024-03-04T22:00:00Z
      {"2024-03-05 20:15", 1709662500},
      {"2024-03-05T20:15:30", 1709662530},
      {"2024-03-05T20:15Z", 1709669700},
      {"2024-03-05Z", 1709596800},
      {"1970-01-01T00:00:00Z", 0},
      {"9999-12-31T23:59:59Z", 253402300799LL},
      {"2024-02-29", 1709157600},
      {"2023-02-29", -1},  // no such day
      {"2024-13-01", -1},
      {"2024-03-05T24:00", -1},
      {"2024-03-05T20:60", -1},
      {"1969-12-31T23:59:59Z", -1},
      {"2024-3-5", -1},
      {"2024-03-05T20", -1},
      {"2024-03-05 ", -1},
      {"2024-03-05T20:15+01:00", -1},
      {"", -1},
  };
  for (const auto &c : cases) {
    long long t = -1;
    EXPECT_EQ(parse_date(c.in, &t), c.want >= 0) << c.in;
    if (c.want >= 0) {
      EXPECT_EQ(t, c.want) << c.in;
    }
  }
}

TEST(Durations, WholeNumbersWithTheirUnit) {
  struct {
    const char *in;
    long long want;  // -1: refused
  } cases[] = {
      {"45s", 45},    {"90m", 5400},
      {"2h", 7200},   {"3d", 259200},
      {"1w", 604800}, {"0h", 0},
      {"2", -1},      {"h", -1},
      {"2H", -1},     {"-2h", -1},
      {"2 h", -1},    {"1.5h", -1},
      {"2hh", -1},    {"99999999999999w", -1},
  };
  for (const auto &c : cases) {
    long long s = -1;
    EXPECT_EQ(parse_duration(c.in, &s), c.want >= 0) << c.in;
    if (c.want >= 0) {
      EXPECT_EQ(s, c.want) << c.in;
    }
  }
}

TEST_F(InZone, DaysAddedKeepTheClockAcrossDaylightSavingTime) {
  zone("CET-1CEST,M3.5.0,M10.5.0/3");
  long long t = 0;
  ASSERT_TRUE(parse_date("2024-03-30 12:00", &t));
  // the night to the 31st is an hour short
  EXPECT_EQ(add_local_days(t, 1) - t, 23 * 3600);
  EXPECT_EQ(local_date_time(add_local_days(t, 1)), "2024-03-31 12:00");
  // a day on, the clock says 13:00; its midnight is still in winter time
  EXPECT_EQ(local_midnight(t + 86400), t + 12 * 3600);
  EXPECT_EQ(local_day(t), "Sat 2024-03-30");
}

TEST_F(InZone, ReleaseDatesKeepTheirDay) {
  zone("YST+05");  // five hours west of UTC
  long long t = 0;
  ASSERT_TRUE(parse_date("2024-03-08T00:00Z", &t));
  EXPECT_EQ(local_day(t), "Thu 2024-03-07");  // the evening before, locally
  EXPECT_EQ(utc_day(t), "Fri 2024-03-08");
  EXPECT_EQ(local_clock(t), "19:00");
}

}  // namespace
