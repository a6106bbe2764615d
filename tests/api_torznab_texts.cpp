// What a host reads after a Torznab listing whose texts are not UTF-8 or are
// longer than the test log holds.
#include <gtest/gtest.h>
#include <yyjson.h>

#include <string>

#include "api_ops_util.h"

using namespace ops;

namespace {

const std::string R = "\xEF\xBF\xBD";

TEST(TorznabTexts, BrokenBytesKeepTheResultDocument) {
  vund_reset();
  ASSERT_EQ(vund_parse_torznab_indexers(
                "<indexers><indexer id=\"x\xC0\" configured=\"true\">"
                "<title>Caf\xE9 \xE2\x82\xAC</title></indexer>"
                "<indexer id=\"ok\"><title>Fine</title></indexer></indexers>"),
            VUND_OK);
  ASSERT_EQ(vund_indexer_count(), 2);
  EXPECT_EQ(std::string(vund_indexer_id(0)), "x" + R);
  EXPECT_EQ(std::string(vund_indexer_name(0)), "Caf" + R + " \xE2\x82\xAC");

  const std::string text = vund_result_json();
  ASSERT_FALSE(text.empty());
  yyjson_doc *d = yyjson_read(text.data(), text.size(), 0);
  ASSERT_NE(d, nullptr) << text;
  yyjson_val *ix = yyjson_obj_get(yyjson_doc_get_root(d), "indexers");
  ASSERT_EQ(yyjson_arr_size(ix), 2u);
  EXPECT_EQ(std::string(
                yyjson_get_str(yyjson_obj_get(yyjson_arr_get(ix, 0), "name"))),
            "Caf" + R + " \xE2\x82\xAC");
  EXPECT_STREQ(yyjson_get_str(yyjson_obj_get(yyjson_arr_get(ix, 1), "name")),
               "Fine");
  yyjson_doc_free(d);
  vund_reset();
}

// The connection test logs the indexers' names; 600 euro signs do not fit
// the log text, which then ends on a whole character.
TEST(TorznabTexts, LongNamesEndTheLogTextOnACharacter) {
  std::string euros;
  for (int i = 0; i < 600; i++) euros += "\xE2\x82\xAC";
  start();
  set(url(0, "/api/v2.0/indexers/all/results/torznab/api",
          "t=indexers&configured=true"),
      200,
      "<indexers><indexer id=\"e\"><title>" + euros +
          "</title></indexer></indexers>");
  ASSERT_EQ(vund_jackett_test(), VUND_OK);
  ASSERT_EQ(vund_test_log_count(), 2);
  const std::string log = vund_test_log_text(1);
  EXPECT_TRUE(utf8_valid(log));
  const std::string head = "indexers: ";  // then 1013 bytes would fit
  EXPECT_EQ(log.size(), head.size() + 337 * 3);
  EXPECT_EQ(log, head + euros.substr(0, 337 * 3));
  vund_reset();
  vund_fake_reset();
}

}  // namespace
