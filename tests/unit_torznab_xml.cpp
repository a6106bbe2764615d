// Torznab listings that are well-formed XML in all its spellings, and texts
// in them that are not UTF-8.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "api/api.h"
#include "support.h"

namespace {

using entries = std::vector<std::pair<std::string, std::string>>;

struct listing_case {
  std::string xml;
  int rc;
  std::string err;  // message on failure
  entries want;     // id and name of each entry on success
};

void check(const listing_case &t) {
  SCOPED_TRACE(t.xml);
  vund_ctx c{};
  vund_rset r{};
  const int rc = vund_torznab_parse(&c, &r, t.xml.c_str());
  EXPECT_EQ(rc, t.rc);
  if (rc != OK) {
    EXPECT_EQ(std::string(c.err), t.err);
    EXPECT_TRUE(utf8_valid(c.err));
  } else {
    entries got;
    for (int i = 0; i < r.nidx; i++) {
      got.emplace_back(r.idx[i].id, r.idx[i].name);
      EXPECT_TRUE(utf8_valid(r.idx[i].id));
      EXPECT_TRUE(utf8_valid(r.idx[i].name));
    }
    EXPECT_EQ(got, t.want);
  }
  vund_rset_free(&r);
  vund_ctx_free(&c);
}

// A listing around body; prolog goes between the XML declaration and the
// root element.
std::string in_list(const std::string &body, const std::string &prolog = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + prolog +
         "<indexers>" + body + "</indexers>";
}

TEST(TorznabXml, StartTagsInEveryWellFormedSpelling) {
  const listing_case cases[] = {
      // any XML white space after the name
      {in_list("<indexer\r\n id=\"a\"><title>A</title></indexer>"),
       OK,
       "",
       {{"a", "A"}}},
      {in_list("<indexer\rid=\"a\"\r><title>A</title></indexer>"),
       OK,
       "",
       {{"a", "A"}}},
      // white space around '=', either quote
      {in_list("<indexer id = \"a\" configured\t=\n'true'>"
               "<title>A</title></indexer>"),
       OK,
       "",
       {{"a", "A"}}},
      {in_list("<indexer id='a' configured = \"false\"><title>A</title>"
               "</indexer><indexer id\n=\n'b'><title>B</title></indexer>"),
       OK,
       "",
       {{"b", "B"}}},
      // a quote of the other kind and '>' inside a value
      {in_list("<indexer id=\"it's\" configured='\"yes\"'><title>T</title>"
               "</indexer><indexer id=\"a>b\"><title>G</title></indexer>"),
       OK,
       "",
       {{"it's", "T"}, {"a>b", "G"}}},
      // the name inside another attribute's value is not the attribute
      {in_list("<indexer title=' id=\"x\"' id=\"y\"><title>T</title>"
               "</indexer>"),
       OK,
       "",
       {{"y", "T"}}},
      // self-closing elements end there; the next one keeps its own title
      {in_list("<indexer id=\"a\"/><indexer id=\"b\"><title>B</title>"
               "</indexer>"),
       OK,
       "",
       {{"a", ""}, {"b", "B"}}},
      {in_list("<indexer id=\"a\" configured=\"true\" />\n"
               "<indexer id=\"b\" configured=\"false\"/>"
               "<indexer id=\"c\"><title>C</title></indexer>"),
       OK,
       "",
       {{"a", ""}, {"c", "C"}}},
      // title and end tags with white space or attributes
      {in_list("<indexer id=\"a\"><title xml:lang=\"en\">A</title >"
               "</indexer\n><indexer id=\"b\"><title\n>B</title></indexer>"),
       OK,
       "",
       {{"a", "A"}, {"b", "B"}}},
      {in_list("<indexer id=\"a\"><title/></indexer>"), OK, "", {{"a", ""}}},
  };
  for (const auto &t : cases) check(t);
}

TEST(TorznabXml, CommentsCdataAndInstructionsHoldNoElements) {
  const listing_case cases[] = {
      {in_list("<indexer id=\"a\"><title>A</title></indexer>",
               "<!-- <error code=\"100\"/> -->"),
       OK,
       "",
       {{"a", "A"}}},
      {in_list("<!-- <indexer id=\"x\"><title>X</title></indexer> -->"
               "<indexer id=\"a\"><!-- </indexer> <title>no</title> -->"
               "<title>A</title></indexer>"),
       OK,
       "",
       {{"a", "A"}}},
      {in_list("<indexer id=\"a\"><title><![CDATA[<error code=\"100\"/> & "
               "</title>]]> &amp; more</title></indexer>"),
       OK,
       "",
       {{"a", "<error code=\"100\"/> & </title> & more"}}},
      {in_list("<?pi <indexer id=\"p\">?><indexer id=\"a\"/>",
               "<?xml-stylesheet href=\"<error code='100'/>\"?>"),
       OK,
       "",
       {{"a", ""}}},
      {in_list("<indexer id=\"a\"/>",
               "<!DOCTYPE indexers [<!ENTITY e \"<error code='1'/>\">]>"),
       OK,
       "",
       {{"a", ""}}},
      // markup inside a title is left out of its text
      {in_list("<indexer id=\"a\"><title>A<!-- x --> <b>B</b></title>"
               "</indexer>"),
       OK,
       "",
       {{"a", "A B"}}},
      // element names are whole names
      {in_list("<errors><error-log/></errors><indexer id=\"a\"/>"),
       OK,
       "",
       {{"a", ""}}},
      {"<indexersx><indexer id=\"a\"/></indexersx>",
       ERR_JSON,
       "Jackett: not a Torznab indexer list",
       {}},
      {"<!-- <indexers> --><indexer id=\"a\"/>",
       ERR_JSON,
       "Jackett: not a Torznab indexer list",
       {}},
  };
  for (const auto &t : cases) check(t);
}

TEST(TorznabXml, ErrorAttributesByTheSameRules) {
  const char *auth = "Jackett: API key rejected (Torznab error 100)";
  const listing_case cases[] = {
      {"<error code = \"100\"/>", ERR_AUTH, auth, {}},
      {"<error\r\ncode\t=\t'100'\n/>", ERR_AUTH, auth, {}},
      {"<error description=\"a > b\" code=\"100\"/>", ERR_AUTH, auth, {}},
      // the code inside the description is not the code
      {"<error description=' code=\"100\"' code=\"203\"/>",
       ERR_HTTP,
       "Jackett: Torznab error 203",
       {}},
      {"<error code=100/>", ERR_HTTP, "Jackett: Torznab error ?", {}},
      {"<error code=\"\"/>", ERR_HTTP, "Jackett: Torznab error ", {}},
  };
  for (const auto &t : cases) check(t);
}

TEST(TorznabXml, TextsThatAreNotUtf8AreRepaired) {
  const std::string R = "\xEF\xBF\xBD";
  const listing_case cases[] = {
      {in_list("<indexer id=\"a\xFF\"><title>T\xC3(\xE2\x82</title></indexer>"),
       OK,
       "",
       {{"a" + R, "T" + R + "(" + R}}},
      // an entity between the bytes of a character does not join them
      {in_list("<indexer id=\"\xE2&amp;\x82\xAC\"><title>\xC3\xA9t\xC3\xA9 "
               "\xF0\x9F\x98\x80 \xED\xA0\x80</title></indexer>"),
       OK,
       "",
       {{R + "&" + R + R, "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80 " + R + R + R}}},
      {in_list("<indexer id=\"c\"><title><![CDATA[\xC0\xAF]]></title>"
               "</indexer>"),
       OK,
       "",
       {{"c", R + R}}},
      // the shown code: at most 8 bytes, never half a character
      {"<error code=\"1234567\xE2\x82\xAC\"/>",
       ERR_HTTP,
       "Jackett: Torznab error 1234567",
       {}},
      {"<error code=\"\xFF\x31\xE2\x82\xAC\"/>",
       ERR_HTTP,
       "Jackett: Torznab error " + R + "1\xE2\x82\xAC",
       {}},
  };
  for (const auto &t : cases) check(t);
}

}  // namespace
