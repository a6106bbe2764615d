// The result set's texts and storage through the exports: texts that point
// into the answer end where a copy of them would (an embedded NUL included),
// made texts and categories of thousands of rows stay intact across the
// set's storage blocks, and the result JSON writes exactly what the accessors
// give.
#include <gtest/gtest.h>
#include <yyjson.h>

#include <string>
#include <vector>

#include "kestrune-quorvane-indexer-client.h"

namespace {

class ResultSet : public ::testing::Test {
 protected:
  void SetUp() override { vund_reset(); }
  void TearDown() override { vund_reset(); }
};

// Embedded NULs, every scalar kind, escapes and non-ASCII text, in both
// answers: the whole result JSON, byte for byte.
TEST_F(ResultSet, EmbeddedNulEndsTheTextInAccessorsAndJson) {
  const struct {
    bool arr;
    const char *answer;
    int rc;
    const char *json;
  } cases[] = {
      {false,
       R"({"Results":[{"Title":"a\u0000b","Tracker":"t\u0000","TrackerId":)"
       R"("\u0000x","Imdb":"tt01\u00002","TMDb":"0\u00001","TVDBId":0,"Guid":)"
       R"("g\"q\\b/\u00e9\ud83d\ude00","Link":true,"Details":false,)"
       R"("MagnetUri":null,"InfoHash":[1],"CategoryDesc":{"a":1},"Category":)"
       R"([1,{"id":"2"},{"id":3},"4",5.5,-7,99999999999],"Size":"12 ",)"
       R"("Seeders":1e30,"Peers":-3.9,"Files":"7x","PublishDate":)"
       R"("2024-01-02T03:04:05.678+01:30","DownloadVolumeFactor":"0.5"}],)"
       R"("Indexers":[{"ID":"a\u0000b","Name":5,"Error":null,"Status":1},)"
       R"({"ID":true,"Name":[1],"Error":"e\u0000f","Status":"2","Results":)"
       R"(1.5},7]})",
       VUND_PARTIAL,
       R"({"stage":0,"rc":1,"results":[{"title":"a","tracker":"t",)"
       R"("tracker_id":"","guid":"g\"q\\b/é😀","link":"true",)"
       R"("details":"false","magnet":"","info_hash":"","category_desc":"",)"
       R"("imdb":"1","tmdb":"0","tvdb":"0","size":12,"seeders":-1,)"
       R"("peers":-3,"files":-1,"category":[1,3,5,-7,2147483647],)"
       R"("publish_date":1704159245678,"download_volume_factor":500,)"
       R"("season":-1,"episode":-1,"full_season":false}],"indexers":[)"
       R"({"id":"a","name":"5","status":1,"results":0,"error":""},)"
       R"({"id":"true","name":"","status":2,"results":1,"error":"e"}],)"
       R"("indexers_errored":1,"warnings":["field InfoHash: object/array )"
       R"(where a scalar was expected, treated as empty","field )"
       R"(CategoryDesc: object/array where a scalar was expected, treated )"
       R"(as empty"]})"},
      {true,
       R"([{"title":"x\u0000y","indexer":"i","indexerId":12,"guid":"",)"
       R"("downloadUrl":"d","infoUrl":null,"magnetUrl":1.25,"infoHash":-0.0,)"
       R"("tmdbId":0,"tvdbId":"0","imdbId":"tt0000000","size":-1,)"
       R"("seeders":"5","leechers":7,"categories":[{"id":5030,"name":"x"},)"
       R"(2000],"publishDate":"2011-05-02T03:00:00Z","indexerFlags":)"
       R"(["g_halfleech","G_Freeleech"],"seasonNumber":"2","episodeNumbers":)"
       R"(["7",3],"fullSeason":true},3,{"title":"b","tmdbId":"0\u0000",)"
       R"("tvdbId":"00","imdbId":" tt0944947 ","indexerFlags":3},)"
       R"({"imdbId":944947,"indexerFlags":2.0,"categories":5,"tmdbId":1e16,)"
       R"("tvdbId":-12,"indexerId":18446744073709551615}])",
       VUND_OK,
       R"({"stage":0,"rc":0,"results":[{"title":"x","tracker":"i",)"
       R"("tracker_id":"12","guid":"","link":"d","details":"",)"
       R"("magnet":"1.25","info_hash":"-0","category_desc":"","imdb":"",)"
       R"("tmdb":"","tvdb":"","size":null,"seeders":5,"peers":7,"files":-1,)"
       R"("category":[5030,2000],"publish_date":1304305200000,)"
       R"("download_volume_factor":0,"season":2,"episode":7,)"
       R"("full_season":true},{"title":"b","tracker":"","tracker_id":"",)"
       R"("guid":"","link":"","details":"","magnet":"","info_hash":"",)"
       R"("category_desc":"","imdb":"944947","tmdb":"","tvdb":"00",)"
       R"("size":null,"seeders":-1,"peers":-1,"files":-1,"category":[],)"
       R"("publish_date":-1,"download_volume_factor":0,"season":-1,)"
       R"("episode":-1,"full_season":false},{"title":"","tracker":"",)"
       R"("tracker_id":"18446744073709551615","guid":"","link":"",)"
       R"("details":"","magnet":"","info_hash":"","category_desc":"",)"
       R"("imdb":"944947","tmdb":"10000000000000000","tvdb":"-12",)"
       R"("size":null,"seeders":-1,"peers":-1,"files":-1,"category":[5],)"
       R"("publish_date":-1,"download_volume_factor":1000,"season":-1,)"
       R"("episode":-1,"full_season":false}],"indexers":[],)"
       R"("indexers_errored":0,"warnings":["1 non-object release rows )"
       R"(ignored"]})"},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.answer);
    const int rc = t.arr ? vund_parse_arr_releases(t.answer)
                         : vund_parse_jackett(t.answer);
    EXPECT_EQ(rc, t.rc);
    EXPECT_STREQ(vund_result_json(), t.json);
    // the accessors end at the NUL too, and so does the row's own member
    EXPECT_STREQ(vund_result_title(0), t.arr ? "x" : "a");
    EXPECT_STREQ(vund_result_field(0, "title"), t.arr ? "x" : "a");
  }
}

// The normalised id is the end of the member's own text when it can be, a
// made text otherwise; either way it is what the normaliser gives.
TEST_F(ResultSet, ImdbIdsFromTextsAndNumbers) {
  const struct {
    const char *member;
    const char *want;
  } cases[] = {
      {R"("tt0944947")", "944947"},
      {R"("0944947")", "944947"},
      {R"("944947 ")", "944947"},
      {R"("tt00")", ""},
      {R"("tt1\u0000")", "1"},
      {R"("\u0000tt1")", ""},
      {R"("TT000123")", "123"},
      {R"("tt 123")", ""},
      {"123.0", "123"},
      {"true", ""},
      {"0", ""},
      {"18446744073709551615", "18446744073709551615"},
      {R"("tt99999999999999999999999999999999999999999999999999999999999999999")",
       ""},
  };
  std::string answer = "[";
  for (const auto &t : cases) {
    if (answer.size() > 1) answer += ",";
    answer += std::string(R"({"title":"r","imdbId":)") + t.member + "}";
  }
  answer += "]";
  ASSERT_EQ(vund_parse_arr_releases(answer.c_str()), VUND_OK);
  ASSERT_EQ(vund_result_count(), static_cast<int>(std::size(cases)));
  for (int i = 0; i < vund_result_count(); i++)
    EXPECT_STREQ(vund_result_imdb(i), cases[i].want) << cases[i].member;
}

// A release i of the generated list; every member varies with i, and the
// numbers become made texts.
std::string release(int i) {
  std::string cats;
  const int ncats = i == 700 ? 5000 : i % 9;  // one row beyond the cap
  for (int k = 0; k < ncats; k++)
    cats += (k ? "," : "") + std::to_string(i * 10 + k);
  return R"({"title":"release )" + std::to_string(i) + R"(","indexerId":)" +
         std::to_string(i) + R"(,"tvdbId":)" + std::to_string(100000 + i) +
         R"(,"tmdbId":")" + std::to_string(i % 5) + R"(","imdbId":)" +
         std::to_string(i + 1) + R"(,"guid":"g)" + std::to_string(i) +
         R"(\u0000tail","size":)" + std::to_string(i) + R"(,"categories":[)" +
         cats + "]}";
}

// Thousands of rows: the row array grows many times and the made texts and
// categories fill many storage blocks, one of them of its own for 4096
// categories. Every text is still right once the whole set is built, and the
// result JSON agrees with the accessors.
TEST_F(ResultSet, ThousandsOfRowsKeepTheirTextsAndCategories) {
  constexpr int n = 3000;
  std::string answer = "[";
  for (int i = 0; i < n; i++) answer += (i ? "," : "") + release(i);
  answer += "]";
  ASSERT_EQ(vund_parse_arr_releases(answer.c_str()), VUND_OK);
  ASSERT_EQ(vund_result_count(), n);
  const char *first_tvdb = vund_result_tvdb(0);
  for (int i = 0; i < n; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(vund_result_title(i), "release " + std::to_string(i));
    EXPECT_EQ(vund_result_tracker_id(i), std::to_string(i));
    EXPECT_EQ(vund_result_tvdb(i), std::to_string(100000 + i));
    EXPECT_EQ(vund_result_tmdb(i), i % 5 ? std::to_string(i % 5) : "");
    EXPECT_EQ(vund_result_imdb(i), std::to_string(i + 1));
    EXPECT_EQ(vund_result_guid(i), "g" + std::to_string(i));
    const int want = i == 700 ? 4096 : i % 9;
    ASSERT_EQ(vund_result_category_count(i), want);
    for (int k = 0; k < want; k++)
      ASSERT_EQ(vund_result_category(i, k), i * 10 + k);
  }
  EXPECT_STREQ(first_tvdb, "100000");  // made texts do not move

  const std::string text = vund_result_json();
  yyjson_doc *d = yyjson_read(text.data(), text.size(), 0);
  ASSERT_NE(d, nullptr);
  yyjson_val *rows = yyjson_obj_get(yyjson_doc_get_root(d), "results");
  ASSERT_EQ(yyjson_arr_size(rows), static_cast<size_t>(n));
  for (int i = 0; i < n; i++) {
    yyjson_val *o = yyjson_arr_get(rows, static_cast<size_t>(i));
    const struct {
      const char *key;
      const char *(*get)(int);
    } texts[] = {
        {"title", vund_result_title}, {"tracker_id", vund_result_tracker_id},
        {"tvdb", vund_result_tvdb},   {"tmdb", vund_result_tmdb},
        {"imdb", vund_result_imdb},   {"guid", vund_result_guid}};
    for (const auto &t : texts)
      ASSERT_STREQ(yyjson_get_str(yyjson_obj_get(o, t.key)), t.get(i))
          << i << t.key;
    ASSERT_EQ(yyjson_arr_size(yyjson_obj_get(o, "category")),
              static_cast<size_t>(vund_result_category_count(i)));
  }
  yyjson_doc_free(d);
}

// Indexer entries of a Jackett answer point into it like rows; a Torznab
// listing's are copies. Both read the same after the next answer of the
// other kind replaced them.
TEST_F(ResultSet, IndexerTextsOfBothSources) {
  ASSERT_EQ(vund_parse_jackett(
                R"({"Results":[],"Indexers":[{"ID":"j\u0000x","Name":7,)"
                R"("Error":"down","Status":1}]})"),
            VUND_ERR_INDEXERS);
  EXPECT_STREQ(vund_indexer_id(0), "j");
  EXPECT_STREQ(vund_indexer_name(0), "7");
  EXPECT_STREQ(vund_indexer_error(0), "down");
  ASSERT_EQ(vund_parse_torznab_indexers(
                "<indexers><indexer id=\"a&amp;b\" configured=\"true\">"
                "<title>A</title></indexer></indexers>"),
            VUND_OK);
  EXPECT_STREQ(vund_indexer_id(0), "a&b");
  EXPECT_STREQ(vund_indexer_name(0), "A");
  EXPECT_STREQ(vund_indexer_error(0), "");
  ASSERT_EQ(vund_parse_jackett(R"({"Results":[{"Title":"t"}],"Indexers":[]})"),
            VUND_OK);
  EXPECT_EQ(vund_indexer_count(), 0);
}

}  // namespace
