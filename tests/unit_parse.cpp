// Lenient JSON access, value conversion, time stamps and IMDb ids on the
// internal functions; the Torznab scanner and the JSON parsers' record state
// (documents kept, raw pointers) on the parsers themselves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/api.h"
#include "support.h"

namespace {

// A parsed document of one JSON text, freed with the test's scope.
struct doc {
  yyjson_doc *d;
  // Without the in-situ flag yyjson parses a copy of the text, so json may be a temporary. Invalid
  // JSON leaves d null, which yyjson_doc_free accepts.
  explicit doc(const std::string &json)
      : d(yyjson_read(json.data(), json.size(), 0)) {}
  ~doc() { yyjson_doc_free(d); }
  yyjson_val *root() const { return yyjson_doc_get_root(d); }
  // The single element of a one-element array text.
  yyjson_val *first() const { return yyjson_arr_get_first(root()); }
};

// Text of a value as a std::string. It ends at the first NUL, so a test on embedded NULs has to
// compare with the stored length instead.
std::string str_of(yyjson_val *v) {
  char *s = vund_val_str(v, nullptr);
  if (!s) return "<oom>";
  std::string out(s);
  free(s);
  return out;
}

// ---- Field lookup
// ---------------------------------------------------------------

TEST(ObjIget, ExactFirstThenFoldedInDocumentOrder) {
  // The members of one object hold different numbers, so the text of the value tells which member
  // was picked. In the NUL row the stored key has three characters and the asked one a single
  // character, so comparing up to the NUL would wrongly match.
  const struct {
    const char *json;
    const char *key;
    const char *want;  // text of the value found; nullptr when none
  } cases[] = {
      {R"({"title":1,"Title":2})", "Title", "2"},  // exact beats earlier folded
      {R"({"title":1,"Title":2})", "title", "1"},
      {R"({"title":1,"Title":2})", "TITLE", "1"},  // first folded in order
      {R"({"TITLE":1})", "title", "1"},
      {R"({"Titles":1})", "Title", nullptr},
      {R"({"Tit":1})", "Title", nullptr},
      {R"({"a_b":1})", "A_B", "1"},
      {R"({"a-b":1})", "a_b", nullptr},
      {R"({"`":1})", "@", nullptr},  // only A..Z fold: 0x60 is not 0x40
      {R"({"{":1})", "[", nullptr},
      {"{\"\xc3\xa9\":1}", "\xc3\x89", nullptr},  // bytes above 0x7F exact
      {R"({"a\u0000b":1})", "a", nullptr},        // stored length counts
      {R"({})", "a", nullptr},
      {R"({"":5})", "", "5"},
  };
  for (const auto &t : cases) {
    doc d(t.json);
    ASSERT_TRUE(d.d) << t.json;
    yyjson_val *v = vund_obj_iget(d.root(), t.key);
    if (!t.want)
      EXPECT_EQ(v, nullptr) << t.json << " / " << t.key;
    else
      EXPECT_EQ(str_of(v), t.want) << t.json << " / " << t.key;
  }
}

// Array, string, null, no value at all, and last a real object that has the member but is asked
// with a null key.
TEST(ObjIget, NonObjectsAndNullKeyFindNothing) {
  doc d(R"([{"a":1},"a",null])");
  yyjson_val *arr = d.root();
  EXPECT_EQ(vund_obj_iget(arr, "a"), nullptr);
  EXPECT_EQ(vund_obj_iget(yyjson_arr_get(arr, 1), "a"), nullptr);
  EXPECT_EQ(vund_obj_iget(yyjson_arr_get(arr, 2), "a"), nullptr);
  EXPECT_EQ(vund_obj_iget(nullptr, "a"), nullptr);
  EXPECT_EQ(vund_obj_iget(yyjson_arr_get(arr, 0), nullptr), nullptr);
}

// ---- Value to text
// --------------------------------------------------------------

TEST(ValStr, ScalarsByKind) {
  // weird is set for arrays and objects alone; null gives the same empty text with weird 0. 2^64 -
  // 1 still fits an unsigned 64-bit integer and stays exact, while 2^64 is read as a double and
  // printed with up to 17 significant digits, the same form that turns 0.1 into
  // 0.10000000000000001.
  const struct {
    const char *value;
    std::string want;
    int weird;
  } cases[] = {
      {"5", "5", 0},
      {"-5", "-5", 0},
      {"0", "0", 0},
      {"18446744073709551615", "18446744073709551615", 0},
      {"-9223372036854775808", "-9223372036854775808", 0},
      {"2.0", "2", 0},
      {"-3.0", "-3", 0},
      {"2.5", "2.5", 0},
      {"0.1", "0.10000000000000001", 0},
      {"1e16", "10000000000000000", 0},  // past 9e15: the long form
      {"8999999999999999.0", "8999999999999999", 0},
      {"18446744073709551616", "1.8446744073709552e+19", 0},
      {"true", "true", 0},
      {"false", "false", 0},
      {"null", "", 0},
      {R"("")", "", 0},
      {R"("Kestrel \"Harbour\"")", "Kestrel \"Harbour\"", 0},
      {R"("a\u0000b")", std::string("a\0b", 3), 0},  // every stored byte
      {"[]", "", 1},
      {"[1]", "", 1},
      {"{}", "", 1},
      {R"({"a":1})", "", 1},
  };
  for (const auto &t : cases) {
    doc d(std::string("[") + t.value + "]");
    ASSERT_TRUE(d.d) << t.value;
    // Starts at a value no row expects, so a 0 proves that the function wrote it.
    int weird = -1;
    char *s = vund_val_str(d.first(), &weird);
    ASSERT_NE(s, nullptr);
    // the copy holds the string's full stored length
    size_t n = yyjson_is_str(d.first()) ? yyjson_get_len(d.first()) : strlen(s);
    EXPECT_EQ(std::string(s, n), t.want) << t.value;
    EXPECT_EQ(weird, t.weird) << t.value;
    free(s);
  }
}

// A null pointer is treated like JSON null: empty text, not weird. The result must be freed by the
// caller in both cases, as even the empty text is allocated.
TEST(ValStr, MissingValueIsEmptyAndWeirdMayBeNull) {
  int weird = -1;
  char *s = vund_val_str(nullptr, &weird);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "");
  EXPECT_EQ(weird, 0);
  free(s);
  doc d("[[1]]");
  s = vund_val_str(d.first(), nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "");
  free(s);
}

// ---- Value to integer
// -----------------------------------------------------------

TEST(ValInt, NumbersAndNumericTexts) {
  // Fractions are cut toward zero, and values beyond a signed 64-bit integer fail: the limit is
  // about 9.223e18, so 9.2e18 passes and 9.3e18 does not. Strings go by the same limits, and may
  // be written in exponent or hexadecimal form. The smallest value is spelled as a difference
  // because the literal 9223372036854775808 does not fit a long long.
  const struct {
    const char *value;
    int ok;
    long long want;
  } cases[] = {
      {"42", 1, 42},
      {"9223372036854775807", 1, 9223372036854775807LL},
      {"9223372036854775808", 0, 0},  // 2^63 as unsigned
      {"-9223372036854775808", 1, -9223372036854775807LL - 1},
      {"3.9", 1, 3},
      {"-3.9", 1, -3},
      {"9.2e18", 1, 9200000000000000000LL},
      {"-9.2e18", 1, -9200000000000000000LL},
      {"9.3e18", 0, 0},
      {"-9.3e18", 0, 0},
      {"1e19", 0, 0},
      {R"("1e3")", 1, 1000},
      {R"(" 42 ")", 1, 42},
      {R"("0x10")", 1, 16},
      {R"("-7.9")", 1, -7},
      {R"("   ")", 1, 0},  // nothing converted, only blanks after
      {R"("")", 0, 0},
      {R"("inf")", 0, 0},
      {R"("nan")", 0, 0},
      {R"("1e30")", 0, 0},
      {R"("12abc")", 0, 0},
      {R"("12,5")", 0, 0},
      {R"("abc")", 0, 0},
      {R"("12\t")", 0, 0},      // a tab is not a blank
      {R"("12\u0000")", 0, 0},  // nor is a NUL inside the string
      {"true", 0, 0},
      {"false", 0, 0},
      {"null", 0, 0},
      {"[1]", 0, 0},
      {R"({"a":1})", 0, 0},
  };
  for (const auto &t : cases) {
    doc d(std::string("[") + t.value + "]");
    ASSERT_TRUE(d.d) << t.value;
    // No row wants 777, so finding it afterwards means the function left out alone.
    long long out = 777;
    EXPECT_EQ(vund_val_int(d.first(), &out), t.ok) << t.value;
    EXPECT_EQ(out, t.ok ? t.want : 777) << t.value;  // untouched on failure
  }
  long long out = 777;
  EXPECT_EQ(vund_val_int(nullptr, &out), 0);
  EXPECT_EQ(out, 777);
}

// ---- ISO 8601 time stamps
// -------------------------------------------------------

TEST(ParseIso, AcceptedForms) {
  // Results are milliseconds since 1970 in UTC. noon is day plus 12:34:56, that is 43200 + 2040 +
  // 56 = 45296 seconds.
  const long long day = 1709596800000LL;   // 2024-03-05T00:00:00Z
  const long long noon = 1709642096000LL;  // 2024-03-05T12:34:56Z
  // An offset is subtracted, since local time ahead of UTC is an earlier instant: +05:30 takes off
  // 19800 seconds. Offset digits are not range-checked, as +99:99 shows. Fractions are read by
  // place and cut, not rounded, to milliseconds, so .5 is 500, .05 is 50 and .1239999 is 123. Day
  // 30 of February 2023 lands on 2 March, and 2100 has no leap day while 2000 has one.
  const struct {
    const char *text;
    long long want;
  } cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"1970-01-01", 0},
      {"1969-12-31T23:59:59Z", -1000},
      {"2024-03-05", day},
      {"2024-03-05T12:34:56Z", noon},
      {"2024-03-05T12:34:56z", noon},
      {"2024-03-05T12:34:56", noon},  // no zone: UTC
      {"2024-03-05 12:34:56", noon},
      {"2024-03-05T12:34", noon - 56000},
      {"2024-03-05T12:34Z", noon - 56000},
      {"2024-03-05T12:34:56+01:00", noon - 3600000},
      {"2024-03-05T12:34:56+0100", noon - 3600000},
      {"2024-03-05T12:34:56+01", noon - 3600000},
      {"2024-03-05T12:34:56-01:00", noon + 3600000},
      {"2024-03-05T12:34:56+05:30", noon - 19800000},
      {"2024-03-05T12:34:56+99:99", noon - (99 * 3600 + 99 * 60) * 1000LL},
      {"2024-03-05Z", day},
      {"2024-03-05+02:00", day - 7200000},
      {"2024-03-05T12:34:56.678Z", noon + 678},
      {"2024-03-05T12:34:56.5Z", noon + 500},
      {"2024-03-05T12:34:56.05Z", noon + 50},
      {"2024-03-05T12:34:56.1239999Z", noon + 123},
      {"2024-03-05T12:34:56.Z", noon},
      {"2024-03-05T12:34:56.678+01:00", noon - 3600000 + 678},
      {"2024-03-05T12:34:60Z", noon + 4000},  // 60 is one more second
      {"2023-02-30", 1677715200000LL},        // counts on into March
      {"2024-02-29", 1709164800000LL},
      {"2000-03-01", 951868800000LL},
      {"2100-03-01", 4107542400000LL},
      {"1900-01-01", -2208988800000LL},
      {"1999-12-31T23:59:59Z", 946684799000LL},
  };
  for (const auto &t : cases)
    EXPECT_EQ(vund_parse_iso(t.text), t.want) << t.text;
}

TEST(ParseIso, RejectedForms) {
  // Failure is -1, not any negative number: 1969-12-31T23:59:59Z gives a valid -1000. The years
  // start at 1900, hours end at 23, and the seconds allow 60 but not 61. "2024-1-01x" has the ten
  // characters of a full date, so its length alone does not give it away.
  const char *bad[] = {
      nullptr,
      "",
      "2024-03-0",
      "1899-12-31",
      "2024-13-01",
      "2024-00-10",
      "2024-01-00",
      "2024-01-32",
      "2024-1-01x",
      "2024/01/01",
      "1709638496",  // a plain count of seconds
      "2024-03-05T24:00",
      "2024-03-05T23:60",
      "2024-03-05T23:59:61",
      "2024-03-05t10:00",
      "2024-03-05T10:00 ",
      "2024-03-05 ",
      "2024-03-05T",
      "2024-03-05T10",
      "2024-03-05T10:0",
      "2024-03-05T10:00.5",  // a fraction only after seconds
      "2024-03-05T10:00:00+1",
      "2024-03-05T10:00:00+01:3",
      "2024-03-05T10:00:00+013",
      "2024-03-05T10:00:00ZZ",
      "2024-03-05T10:00:00 Z",
      " 2024-03-05",
      "2024-03-05T10:00:00.123x",
  };
  for (const char *s : bad)
    EXPECT_EQ(vund_parse_iso(s), -1) << (s ? s : "(null)");
  // the one instant that reads as a failure
  EXPECT_EQ(vund_parse_iso("1969-12-31T23:59:59.999Z"), -1);
}

// ---- IMDb ids
// -------------------------------------------------------------------

TEST(ImdbNorm, NormalisedNumberOrEmpty) {
  // 63 digits and the NUL exactly fill the 64-byte buffer; one digit more gives an empty result.
  // Leading zeros go before the length is judged, so 66 digits with three zeros in front still
  // fit. The strings are named variables because the table keeps pointers into them.
  const std::string d63(63, '7'), d64(64, '7');
  const std::string zeros_then_63 = "tt000" + d63;
  const struct {
    const char *in;
    const char *want;
  } cases[] = {
      {"tt0000123", "123"},
      {"  TT0000123  ", "123"},
      {"tT123", "123"},
      {"0000123", "123"},
      {"123", "123"},
      {"tt0000000", "0"},
      {"0", "0"},
      {"tt", ""},
      {"t123", ""},
      {"ttt123", ""},
      {"tt 123", ""},
      {"123abc", ""},
      {"123 4", ""},
      {"123\t", ""},
      {"\t123", ""},
      {"-123", ""},
      {"", ""},
      {"abc", ""},
      {d63.c_str(), d63.c_str()},
      {d64.c_str(), ""},
      {zeros_then_63.c_str(), d63.c_str()},
  };
  for (const auto &t : cases) {
    char out[64];
    memset(out, 'X', sizeof out);
    vund_imdb_norm(t.in, out, sizeof out);
    EXPECT_STREQ(out, t.want) << t.in;
  }
}

TEST(ImdbNorm, SmallBuffersAndNullInput) {
  // A size of 0 must leave the buffer alone, and a size of 1 has room for the NUL only. A number
  // that does not fit gives an empty text, since "12" cut to "1" would be a different valid id.
  char out[4];
  memset(out, 'X', sizeof out);
  vund_imdb_norm("tt123", out, 0);
  EXPECT_EQ(out[0], 'X');  // nothing written
  vund_imdb_norm("tt123", out, 1);
  EXPECT_EQ(out[0], '\0');
  memset(out, 'X', sizeof out);
  vund_imdb_norm("5", out, 2);
  EXPECT_STREQ(out, "5");
  vund_imdb_norm("12", out, 2);
  EXPECT_STREQ(out, "");  // never a cut number
  vund_imdb_norm("12", out, 3);
  EXPECT_STREQ(out, "12");
  memset(out, 'X', sizeof out);
  vund_imdb_norm(nullptr, out, sizeof out);
  EXPECT_STREQ(out, "");
}

// ---- Torznab scanner
// ------------------------------------------------------------

struct entry {
  std::string id, name;
  bool operator==(const entry &o) const { return id == o.id && name == o.name; }
};

// GoogleTest finds this by the argument's namespace and uses it to print the entries when a
// comparison fails.
std::ostream &operator<<(std::ostream &os, const entry &e) {
  return os << "{" << e.id << "|" << e.name << "}";
}

// err is compared for failing rows and want for successful ones; the other field of a row is
// ignored.
struct torznab_case {
  const char *xml;
  int rc;
  const char *err;  // message on failure
  std::vector<entry> want;
};

// Parses one text and checks the return code, the error, the indexers and that the rest of the
// record is empty. Both releases run after a failure too, so the parser must leave a record that
// can be freed in either case.
void check_torznab(const torznab_case &t) {
  vund_ctx c{};
  vund_rset r{};
  // With 0x5A in the pointers, anything the parser forgot to clear would fail the checks below or
  // reach vund_rset_free as a wild pointer.
  memset(&r, 0x5A, sizeof r);  // the parser zero-fills whatever it gets
  const int rc = vund_torznab_parse(&c, &r, t.xml);
  SCOPED_TRACE(t.xml ? t.xml : "(null)");
  EXPECT_EQ(rc, t.rc);
  if (rc != OK) {
    EXPECT_STREQ(c.err, t.err);
  }
  std::vector<entry> got;
  for (int i = 0; i < r.nidx; i++) {
    got.push_back({r.idx[i].id, r.idx[i].name});
    EXPECT_STREQ(r.idx[i].error, "");
    EXPECT_EQ(r.idx[i].status, 2);
    EXPECT_EQ(r.idx[i].results, 0);
  }
  if (rc == OK) {
    EXPECT_EQ(got, t.want);
  }
  EXPECT_EQ(r.doc, nullptr);
  EXPECT_EQ(r.n, 0);
  EXPECT_EQ(r.errored, 0);
  vund_rset_free(&r);
  vund_ctx_free(&c);
}

TEST(Torznab, ErrorAnswersAndWrongShapes) {
  // Code 100 means a rejected key and gives ERR_AUTH; other codes, or none at all, give ERR_HTTP.
  // The message shows the code undecoded and cut to eight characters, with ? when there is none:
  // 123456789 becomes 12345678. A null text and an empty one are told apart by their messages.
  const torznab_case cases[] = {
      {nullptr, ERR_JSON, "Jackett: empty indexer list", {}},
      {"", ERR_JSON, "Jackett: not a Torznab indexer list", {}},
      {"<html><body>Jackett</body></html>",
       ERR_JSON,
       "Jackett: not a Torznab indexer list",
       {}},
      {R"(<?xml version="1.0"?><error code="100" description="Invalid API Key" />)",
       ERR_AUTH,
       "Jackett: API key rejected (Torznab error 100)",
       {}},
      {"<error code='201' description='Incorrect parameter'/>",
       ERR_HTTP,
       "Jackett: Torznab error 201",
       {}},
      {R"(<error code="123456789"/>)",
       ERR_HTTP,
       "Jackett: Torznab error 12345678",
       {}},
      {R"(<error code="1&amp;0"/>)",
       ERR_HTTP,
       "Jackett: Torznab error 1&amp;0",
       {}},
      {R"(<error description="no code"/>)",
       ERR_HTTP,
       "Jackett: Torznab error ?",
       {}},
      // white space around '=' is still the attribute
      {R"(<error code = "100"/>)",
       ERR_AUTH,
       "Jackett: API key rejected (Torznab error 100)",
       {}},
      {R"(<error xcode="100"/>)", ERR_HTTP, "Jackett: Torznab error ?", {}},
      {R"(<error code="100)",
       ERR_JSON,
       "Jackett: not a Torznab indexer list",
       {}},  // no '>' after it: not an error answer
      // an error element wins over a listing in the same text
      {R"(<indexers><indexer id="a" configured="true"><title>A</title></indexer></indexers><error code="100"/>)",
       ERR_AUTH,
       "Jackett: API key rejected (Torznab error 100)",
       {}},
      // the code is read only up to the first '>'
      {R"(<error ><x code="100"/>)", ERR_HTTP, "Jackett: Torznab error ?", {}},
  };
  for (const auto &t : cases) check_torznab(t);
}

TEST(Torznab, IndexerElementsAttributesAndEntities) {
  // An indexer is kept when it has an id attribute, even an empty one, and configured is not
  // exactly "false". Entities are decoded in one pass, so a doubly escaped ampersand loses one
  // level, not both. The title is looked for inside the element: an open title yields an empty
  // name and does not run on to a later closing tag. A text that breaks off still gives the
  // elements kept so far.
  const torznab_case cases[] = {
      {"<indexers></indexers>", OK, nullptr, {}},
      {R"(<indexers><indexer id="a" configured="true"><title>A &amp; B</title></indexer></indexers>)",
       OK,
       nullptr,
       {{"a", "A & B"}}},
      {R"(<indexers><indexer id='a' configured='true'><title>x</title></indexer></indexers>)",
       OK,
       nullptr,
       {{"a", "x"}}},
      // all five entities, a numeric reference and a name without ';'
      {R"(<indexers><indexer id="a&amp;b"><title>&lt;&gt;&quot;&apos;&amp; &#38; &amp &amp;amp; x&am</title></indexer></indexers>)",
       OK,
       nullptr,
       {{"a&b", "<>\"'& &#38; &amp &amp; x&am"}}},
      // configured: only the exact "false" drops
      {R"(<indexers>)"
       R"(<indexer id="f" configured="false"><title>F</title></indexer>)"
       R"(<indexer id="F" configured="False"><title>F2</title></indexer>)"
       R"(<indexer id="z" configured="0"><title>Z</title></indexer>)"
       R"(<indexer id="m"><title>M</title></indexer>)"
       R"(<indexer configured="true"><title>no id</title></indexer>)"
       R"(</indexers>)",
       OK,
       nullptr,
       {{"F", "F2"}, {"z", "Z"}, {"m", "M"}}},
      // attribute names are whole names
      {R"(<indexers><indexer data-id="x" id="y"><title>T</title></indexer></indexers>)",
       OK,
       nullptr,
       {{"y", "T"}}},
      {"<indexers><indexer\tid=\"t\"\n "
       "configured=\"true\"><title>T</title></indexer></indexers>",
       OK,
       nullptr,
       {{"t", "T"}}},
      {R"(<indexers><indexer id = "x"><title>T</title></indexer></indexers>)",
       OK,
       nullptr,
       {{"x", "T"}}},
      {R"(<indexers><indexer data-id="x"><title>T</title></indexer></indexers>)",
       OK,
       nullptr,
       {}},
      {R"(<indexers><indexer id="unclosed><title>T</title></indexer></indexers>)",
       OK,
       nullptr,
       {}},
      {R"(<indexers><indexer id=""><title>T</title></indexer></indexers>)",
       OK,
       nullptr,
       {{"", "T"}}},
      // a CR after the name is white space like any other
      {"<indexers><indexer\r id=\"a\"><title>A</title></indexer></indexers>",
       OK,
       nullptr,
       {{"a", "A"}}},
      // no title here, and the next element's title is not taken
      {R"(<indexers><indexer id="a"></indexer><indexer id="b"><title>B</title></indexer></indexers>)",
       OK,
       nullptr,
       {{"a", ""}, {"b", "B"}}},
      {R"(<indexers><indexer id="a"><title>open</indexer></indexers><title>x</title>)",
       OK,
       nullptr,
       {{"a", ""}}},
      // an element without its end runs to the end of the text
      {R"(<indexers><indexer id="a"><title>A</title>)",
       OK,
       nullptr,
       {{"a", "A"}}},
      // a start tag without '>' ends the scan with what was kept
      {R"(<indexers><indexer id="a"><title>A</title></indexer><indexer id="b")",
       OK,
       nullptr,
       {{"a", "A"}}},
      {"<indexers><indexer>", OK, nullptr, {}},
      {"<indexers><indexer", OK, nullptr, {}},
  };
  for (const auto &t : cases) check_torznab(t);
}

TEST(Torznab, ManyIndexersKeepDocumentOrder) {
  // Forty numbered elements, so an entry lost, doubled or moved while the list grows shows up in
  // the comparison.
  std::string xml = "<indexers>";
  std::vector<entry> want;
  for (int i = 0; i < 40; i++) {
    const std::string id = "ix" + std::to_string(i);
    xml += "<indexer id=\"" + id + "\" configured=\"true\"><title>T" +
           std::to_string(i) + "</title></indexer>";
    want.push_back({id, "T" + std::to_string(i)});
  }
  xml += "</indexers>";
  check_torznab({xml.c_str(), OK, nullptr, want});
}

// ---- The JSON parsers' records
// --------------------------------------------------

TEST(JsonParsers, DocumentKeptAlsoWhenTheShapeIsWrong) {
  // The document is kept as soon as the text is valid JSON, even when the shape makes the parser
  // fail; text that is no JSON leaves doc null. arr picks the parser: a bare array, or an object
  // with a Results array.
  const struct {
    bool arr;
    const char *body;
    int rc;
    bool has_doc;
  } cases[] = {
      {false, "[]", ERR_JSON, true},
      {false, R"({"Results":5})", ERR_JSON, true},
      {false, "<html>", ERR_JSON, false},
      {false, R"({"Results":[]})", OK, true},
      {true, "{}", ERR_JSON, true},
      {true, "nope", ERR_JSON, false},
      {true, "[]", OK, true},
  };
  for (const auto &t : cases) {
    vund_ctx c{};
    vund_rset r{};
    std::string body = t.body;
    const int rc =
        t.arr ? vund_rset_parse_arr(&c, &r, body.data(), body.size())
              : vund_rset_parse_jackett(&c, &r, body.data(), body.size());
    EXPECT_EQ(rc, t.rc) << t.body;
    EXPECT_EQ(r.doc != nullptr, t.has_doc) << t.body;
    EXPECT_EQ(body, t.body);  // the body is only read
    vund_rset_free(&r);
    vund_ctx_free(&c);
  }
}

TEST(JsonParsers, RowsPointAtTheirOwnObjects) {
  // The 7 is not an object and gets no row, so three elements make two rows and row 1 belongs to
  // element 2.
  std::string body =
      R"({"Results":[{"Title":"a","Extra":1},7,{"Title":"b","Extra":2}]})";
  vund_ctx c{};
  vund_rset r{};
  ASSERT_EQ(vund_rset_parse_jackett(&c, &r, body.data(), body.size()), OK);
  ASSERT_EQ(r.n, 2);
  yyjson_val *results = yyjson_obj_get(yyjson_doc_get_root(r.doc), "Results");
  // raw points into r.doc, so the pointers hold until vund_rset_free releases the document.
  EXPECT_EQ(r.rows[0].raw, yyjson_arr_get(results, 0));
  EXPECT_EQ(r.rows[1].raw, yyjson_arr_get(results, 2));
  // The lookup in lower case finds Extra by folding, and the 2 confirms the right object.
  EXPECT_EQ(str_of(vund_obj_iget(r.rows[1].raw, "extra")), "2");
  vund_rset_free(&r);
  vund_ctx_free(&c);
}

TEST(JsonParsers, LengthBoundsTheBody) {
  // bytes past len are not read, and a NUL inside len is not JSON
  const struct {
    // The explicit lengths keep the embedded NULs, where a plain literal would end at the first
    // one: 17 counts the whole text with its NUL. The last row has valid text but length 0, so
    // nothing is left to parse.
    std::string body;
    size_t len;
    int rc;
  } cases[] = {
      {"[]garbage", 2, OK},
      {std::string("[]\0", 3), 3, ERR_JSON},
      {std::string("[{\"title\":\"a\0b\"}]", 17), 17, ERR_JSON},
      {"[]", 0, ERR_JSON},
  };
  for (const auto &t : cases) {
    vund_ctx c{};
    vund_rset r{};
    std::string body = t.body;
    EXPECT_EQ(vund_rset_parse_arr(&c, &r, body.data(), t.len), t.rc)
        << t.body.size();
    vund_rset_free(&r);
    vund_ctx_free(&c);
  }
}

}  // namespace
