// Offline parsing through the exports: Jackett answers, Sonarr/Radarr release
// lists and Torznab listings, read back through the accessors, the row's own
// members and the result JSON.
#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>
#include <yyjson.h>

#include <algorithm>

#include <iterator>
#include <string>
#include <vector>

#include "kestrune-quorvane-indexer-client.h"
#include "support.h"

namespace {

// Feeds JSON and XML texts to the library's parse exports and checks the return code, the error
// text, the warnings, the rows and the indexer entries they leave. The library holds one current
// result set, which each parse replaces, so a check has to follow its own parse before the next
// one starts. The fixture resets that shared state before and after each test. Small helpers wrap
// single members into a whole answer, and others compare a complete row, the indexer list or the
// result JSON. The later tests hold the result JSON, the numbered texts and the block reads
// against the plain accessors, which serve as the reference.
class Parse : public ::testing::Test {
 protected:
  void SetUp() override { vund_reset(); }
  void TearDown() override { vund_reset(); }
};

// Comparing the returned list as a whole checks the number, the order and the wording of the
// warnings at once.
std::vector<std::string> warnings() {
  std::vector<std::string> w;
  for (int i = 0; i < vund_warning_count(); i++) w.push_back(vund_warning(i));
  return w;
}

// Every modelled field of one row, as the accessors give it.
struct row_want {
  // An absent text is expected as "", since the text accessors have no separate mark for a missing
  // member.
  std::string title, tracker, tracker_id, guid, link, details, magnet,
      info_hash, category_desc, imdb, tmdb, tvdb;
  long long size;  // -1: unknown
  // Here -1 stands for unknown, so 0 is a real count.
  int seeders, peers, files;
  std::vector<int> cats;
  // Milliseconds since 1970 in UTC, or -1 when there is no usable date. For example,
  // 2024-03-05T11:34:56Z is 1709638496000.
  long long pub;
  // dvf is the download volume factor in thousandths, so 0.5 is 500, and -1 means unknown. Season
  // and episode use -1 for none, while full_season is 0 or 1.
  int dvf, season, episode, full_season;
};

// The wanted values are std::string, so the comparisons with the accessors' char pointers are by
// content and not by address.
void expect_row(int i, const row_want &w) {
  SCOPED_TRACE("row " + std::to_string(i) + " " + w.title);
  EXPECT_EQ(vund_result_title(i), w.title);
  EXPECT_EQ(vund_result_tracker(i), w.tracker);
  EXPECT_EQ(vund_result_tracker_id(i), w.tracker_id);
  EXPECT_EQ(vund_result_guid(i), w.guid);
  EXPECT_EQ(vund_result_link(i), w.link);
  EXPECT_EQ(vund_result_details(i), w.details);
  EXPECT_EQ(vund_result_magnet(i), w.magnet);
  EXPECT_EQ(vund_result_info_hash(i), w.info_hash);
  EXPECT_EQ(vund_result_category_desc(i), w.category_desc);
  EXPECT_EQ(vund_result_imdb(i), w.imdb);
  EXPECT_EQ(vund_result_tmdb(i), w.tmdb);
  EXPECT_EQ(vund_result_tvdb(i), w.tvdb);
  unsigned long long size = 0;
  // Size alone reports absence through its return code, so a wanted -1 becomes an expected
  // VUND_ERR_NOT_FOUND and the number is not compared.
  if (w.size < 0) {
    EXPECT_EQ(vund_result_size(i, &size), VUND_ERR_NOT_FOUND);
  } else {
    EXPECT_EQ(vund_result_size(i, &size), VUND_OK);
    EXPECT_EQ(size, static_cast<unsigned long long>(w.size));
  }
  EXPECT_EQ(vund_result_seeders(i), w.seeders);
  EXPECT_EQ(vund_result_peers(i), w.peers);
  EXPECT_EQ(vund_result_files(i), w.files);
  // Gathers the list through count and index, so a missing, extra or reordered category shows up
  // in one comparison.
  std::vector<int> cats;
  for (int k = 0; k < vund_result_category_count(i); k++)
    cats.push_back(vund_result_category(i, k));
  EXPECT_EQ(cats, w.cats);
  EXPECT_EQ(vund_result_publish_date(i), w.pub);
  EXPECT_EQ(vund_result_download_volume_factor(i), w.dvf);
  EXPECT_EQ(vund_result_season(i), w.season);
  EXPECT_EQ(vund_result_episode(i), w.episode);
  EXPECT_EQ(vund_result_full_season(i), w.full_season);
}

struct ix_want {
  std::string id, name, error;
  // A status of 1 marks an indexer that failed; vund_indexers_errored() counts these.
  int status, results;
};

void expect_indexers(const std::vector<ix_want> &want) {
  // This has to stop the helper on a mismatch, because the loop below uses the library's count to
  // index want.
  ASSERT_EQ(vund_indexer_count(), static_cast<int>(want.size()));
  for (int i = 0; i < vund_indexer_count(); i++) {
    SCOPED_TRACE("indexer " + want[i].id);
    EXPECT_EQ(vund_indexer_id(i), want[i].id);
    EXPECT_EQ(vund_indexer_name(i), want[i].name);
    EXPECT_EQ(vund_indexer_error(i), want[i].error);
    EXPECT_EQ(vund_indexer_status(i), want[i].status);
    EXPECT_EQ(vund_indexer_results(i), want[i].results);
  }
}

// A Jackett answer holding one row with the given members.
int jackett_row(const std::string &members) {
  // The members "Size":0 become {"Results":[{"Size":0}]}. With one row and no Indexers member, the
  // outcome is VUND_OK and the row has index 0.
  return vund_parse_jackett(("{\"Results\":[{" + members + "}]}").c_str());
}

int release_row(const std::string &members) {
  // The release list is a bare array, so the same members become [{"Size":0}] with no object
  // around them.
  return vund_parse_arr_releases(("[{" + members + "}]").c_str());
}

// ---- Jackett answers
// ------------------------------------------------------------

TEST_F(Parse, JackettFixtureMapsEveryMember) {
  const std::string body = fixture("parse/jackett_search.json");
  // One of the three indexers failed while rows came back, which gives VUND_PARTIAL instead of an
  // error. The rows are still there to be read.
  EXPECT_EQ(vund_parse_jackett(body.c_str()), VUND_PARTIAL);
  EXPECT_EQ(vund_last_rc(), VUND_PARTIAL);
  EXPECT_STREQ(vund_last_error(),
               "Jackett: 1 of 3 indexers failed; 4 results from the rest");
  EXPECT_EQ(vund_jackett_stage(), 0);
  // The skipped elements are reported in one warning with their number and take no row index, so
  // the four objects are rows 0 to 3.
  EXPECT_EQ(warnings(), std::vector<std::string>{
                            "Jackett: 2 non-object rows in Results ignored"});
  ASSERT_EQ(vund_result_count(), 4);
  // The title contains S01E02, yet season and episode are expected as -1: they are not taken from
  // the title. The factor 500 means that half the download counts.
  expect_row(
      0, {"Kestrel.Harbour.S01E02.1080p.WEB.H264-NTb",
          "Aurora",
          "aurora",
          "https://aurora.example/torrents/88213",
          "http://127.0.0.1:9117/dl/aurora/?jackett_apikey=k3y&path=Q2ZESjhQ"
          "&file=Kestrel.Harbour.S01E02",
          "https://aurora.example/torrents/88213/details",
          "magnet:?xt=urn:btih:7D1B2A0C9E8F6A5B4C3D2E1F0A9B8C7D6E5F4A3B&dn="
          "Kestrel.Harbour.S01E02",
          "7D1B2A0C9E8F6A5B4C3D2E1F0A9B8C7D6E5F4A3B",
          "TV/HD",
          "1234567",
          "603",
          "362392",
          2362232012LL,
          120,
          140,
          3,
          {5000, 5040, 100123},
          1709638496000LL,
          500,
          -1,
          -1,
          0});
  // lower-case member names, numbers sent as texts, objects as categories
  expect_row(1,
             {"Kestrel Harbour S01E02 720p HDTV x264-KOGi",
              "Borealis",
              "borealis",
              "borealis-5512",
              "http://127.0.0.1:9117/dl/borealis/?jackett_apikey=k3y&path=5512",
              "https://borealis.example/t/5512",
              "",
              "",
              "TV/SD",
              "123",
              "0",
              "0",
              1024,
              12,
              -1,
              -1,
              {5030, 2000},
              1709642040000LL,
              750,
              -1,
              -1,
              0});
  // A row with nothing but a title shows the default of each field: empty texts, -1 for numbers,
  // no categories and 0 for the whole-season mark.
  expect_row(2, {"Bare", "", "", "", "", "", "", "", "", "", "",
                 "",     -1, -1, -1, -1, {}, -1, -1, -1, -1, 0});
  // Numbers outside the int range are held at its ends, and -3000000000 peers become -2147483647.
  // A files value of 1.9 is cut to 1. The title comes back with its JSON escapes decoded.
  expect_row(3, {"Kestrel \"Harbour\" \\ S01 \xc3\x9cn\xc3\xaf"
                 "code/complete",
                 "Borealis",
                 "borealis",
                 "",
                 "",
                 "",
                 "",
                 "",
                 "",
                 "",
                 "",
                 "81189",
                 -1,
                 2147483647,
                 -2147483647,
                 1,
                 {2000},
                 -1,
                 0,
                 -1,
                 -1,
                 0});
  // The failed indexer stays in the list with its error text and a result count of 0.
  expect_indexers(
      {{"aurora", "Aurora", "", 2, 1},
       {"borealis", "Borealis", "", 2, 2},
       {"cirrus", "Cirrus",
        "Cloudflare protection, the indexer could not be reached", 1, 0}});
  EXPECT_EQ(vund_indexers_errored(), 1);
}

TEST_F(Parse, ResultFieldReadsTheRowsOwnMembers) {
  const std::string body = fixture("parse/jackett_search.json");
  // Accepts VUND_PARTIAL, whose value is 1, as well as VUND_OK, since this test is about the
  // members and not the outcome.
  ASSERT_GE(vund_parse_jackett(body.c_str()), 0);
  // Reads the members as the answer gave them, before any conversion: Peers is still -3000000000
  // here, though the peers accessor limits it. Names match without regard to case. Fractions are
  // written with 17 digits, so 1.9 reads 1.8999999999999999, and an unknown member or row gives
  // "".
  const struct {
    int row;
    const char *name;
    const char *want;
  } cases[] = {
      {0, "Title", "Kestrel.Harbour.S01E02.1080p.WEB.H264-NTb"},
      {0, "title", "Kestrel.Harbour.S01E02.1080p.WEB.H264-NTb"},
      {0, "Size", "2362232012"},
      {0, "Grabs", "418"},
      {0, "Gain", "2.2000000000000002"},
      {0, "MinimumRatio", "1"},
      {0, "TrackerType", "private"},
      {0, "Genres", ""},
      {0, "Category", ""},
      {0, "BlackholeLink", ""},
      {0, "NoSuchMember", ""},
      {1, "Size", "1024"},
      {1, "TMDb", "0"},
      {3, "Peers", "-3000000000"},
      {3, "Files", "1.8999999999999999"},
      {-1, "Title", ""},
      {4, "Title", ""},
  };
  for (const auto &t : cases)
    EXPECT_STREQ(vund_result_field(t.row, t.name), t.want)
        << t.row << " " << t.name;
  EXPECT_STREQ(vund_result_field(0, nullptr), "");
  EXPECT_EQ(vund_warning_count(), 1);  // reading members warns about nothing
}

TEST_F(Parse, JackettMemberConversions) {
  // The factor is multiplied by 1000 and cut to a whole number, so 0.3333 gives 333. Accepted
  // values run from 0 to 1000, where 1000 gives 1000000 and 1000.5 gives -1. A text may have a
  // blank before the number but not after it, and other JSON types give -1.
  const struct {
    const char *member;
    int want;
  } dvf[] = {
      {R"("DownloadVolumeFactor":0)", 0},
      {R"("DownloadVolumeFactor":0.5)", 500},
      {R"("DownloadVolumeFactor":1)", 1000},
      {R"("DownloadVolumeFactor":0.3333)", 333},
      {R"("DownloadVolumeFactor":"0.75")", 750},
      {R"("DownloadVolumeFactor":" 0.75")", 750},
      {R"("DownloadVolumeFactor":"0.75 ")", -1},
      {R"("DownloadVolumeFactor":"")", -1},
      {R"("DownloadVolumeFactor":"half")", -1},
      {R"("DownloadVolumeFactor":-0.1)", -1},
      {R"("DownloadVolumeFactor":1000)", 1000000},
      {R"("DownloadVolumeFactor":1000.5)", -1},
      {R"("DownloadVolumeFactor":true)", -1},
      {R"("DownloadVolumeFactor":null)", -1},
      {R"("DownloadVolumeFactor":[0])", -1},
      {R"("downloadvolumefactor":0)", 0},
      {R"("Other":0)", -1},
  };
  for (const auto &t : dvf) {
    // Each parse replaces the set before it, so row 0 is the row just built.
    ASSERT_EQ(jackett_row(t.member), VUND_OK) << t.member;
    EXPECT_EQ(vund_result_download_volume_factor(0), t.want) << t.member;
  }

  // A category is a number or an object with a numeric id; texts, true, null and objects without
  // such an id are passed over without ending the list. A single bare number counts as a list of
  // one, but a bare object does not. Values too large for an int are held at 2147483647 or
  // -2147483647.
  const struct {
    const char *member;
    std::vector<int> want;
  } cats[] = {
      {R"("Category":[2000,2040])", {2000, 2040}},
      {R"("Category":2000)", {2000}},
      {R"("Category":"2000")", {}},
      {R"("Category":["2000",true,null,{},{"name":"x"},2040.0])", {2040}},
      {R"("Category":[{"id":5030,"name":"TV/SD"},{"name":"HD","id":2000}])",
       {5030, 2000}},
      {R"("Category":[{"id":"5030"}])", {}},
      {R"("Category":[3000000000,-3000000000])", {2147483647, -2147483647}},
      {R"("Category":[])", {}},
      {R"("Category":{"id":2000})", {}},
  };
  for (const auto &t : cats) {
    ASSERT_EQ(jackett_row(t.member), VUND_OK) << t.member;
    std::vector<int> got;
    for (int k = 0; k < vund_result_category_count(0); k++)
      got.push_back(vund_result_category(0, k));
    EXPECT_EQ(got, t.want) << t.member;
  }

  // The id is reduced to its digits: a leading tt in either case and leading zeros are dropped, so
  // tt0000123 gives 123. An id of zero, or one with other characters such as tt12x, is treated as
  // absent.
  const struct {
    const char *member;
    const char *imdb;
  } imdb[] = {
      {R"("Imdb":123)", "123"},   {R"("Imdb":"tt0000123")", "123"},
      {R"("Imdb":"123")", "123"}, {R"("Imdb":0)", ""},
      {R"("Imdb":null)", ""},     {R"("Imdb":"tt0000000")", ""},
      {R"("Imdb":"tt12x")", ""},  {R"("Imdb":[123])", ""},
      {R"("Imdb":123.0)", "123"}, {R"("imdb":"TT42")", "42"},
  };
  for (const auto &t : imdb) {
    ASSERT_EQ(jackett_row(t.member), VUND_OK) << t.member;
    EXPECT_STREQ(vund_result_imdb(0), t.imdb) << t.member;
  }
  // an array IMDb id is empty without a warning
  ASSERT_EQ(jackett_row(R"("Imdb":[123])"), VUND_OK);
  // Differs from fields such as Title, where an array does leave a warning.
  EXPECT_EQ(vund_warning_count(), 0);

  // Zero is a known size, while a negative number is not. The largest accepted value is
  // 9223372036854775807; the larger 18446744073709551615 is treated as unknown instead of being
  // cut down. Number texts and exponents work, so 1.5e3 is 1500.
  const struct {
    const char *member;
    long long size;
  } sizes[] = {
      {R"("Size":0)", 0},
      {R"("Size":-1)", -1},
      {R"("Size":"1024")", 1024},
      {R"("Size":1.5e3)", 1500},
      {R"("Size":9223372036854775807)", 9223372036854775807LL},
      {R"("Size":18446744073709551615)", -1},
      {R"("Size":"big")", -1},
      {R"("Size":null)", -1},
  };
  for (const auto &t : sizes) {
    ASSERT_EQ(jackett_row(t.member), VUND_OK) << t.member;
    unsigned long long got = 0;
    if (t.size < 0) {
      EXPECT_EQ(vund_result_size(0, &got), VUND_ERR_NOT_FOUND) << t.member;
    } else {
      EXPECT_EQ(vund_result_size(0, &got), VUND_OK) << t.member;
      EXPECT_EQ(got, static_cast<unsigned long long>(t.size)) << t.member;
      // The output pointer may be null, in which case the call just tells whether the size is
      // known.
      EXPECT_EQ(vund_result_size(0, nullptr), VUND_OK) << t.member;
    }
  }

  // Both ends are symmetric: even -2147483648, which an int could hold, is returned as
  // -2147483647. Fractions are cut, so 2.9 gives 2, and a number given as text is read too.
  const struct {
    const char *member;
    int seeders;
  } seeders[] = {
      {R"("Seeders":5)", 5},
      {R"("Seeders":3000000000)", 2147483647},
      {R"("Seeders":-3000000000)", -2147483647},
      {R"("Seeders":-2147483648)", -2147483647},
      {R"("Seeders":"17")", 17},
      {R"("Seeders":"many")", -1},
      {R"("Seeders":2.9)", 2},
      {R"("Seeders":true)", -1},
  };
  for (const auto &t : seeders) {
    ASSERT_EQ(jackett_row(t.member), VUND_OK) << t.member;
    EXPECT_EQ(vund_result_seeders(0), t.seeders) << t.member;
  }

  // A date has to be a text. The offset is taken off, so 12:34:56+01:00 and 11:34:56Z give the
  // same value, and a fraction of .250 adds 250 milliseconds. A bare number is not read as a
  // timestamp, and the year-1 date counts as none.
  const struct {
    const char *member;
    long long pub;
  } dates[] = {
      {R"("PublishDate":"2024-03-05T12:34:56+01:00")", 1709638496000LL},
      {R"("PublishDate":"2024-03-05T11:34:56Z")", 1709638496000LL},
      {R"("PublishDate":"2024-03-05T12:34:56.250+01:00")", 1709638496250LL},
      {R"("PublishDate":1709638496)", -1},
      {R"("PublishDate":"yesterday")", -1},
      {R"("PublishDate":"0001-01-01T00:00:00")", -1},
      {R"("PublishDate":null)", -1},
  };
  for (const auto &t : dates) {
    ASSERT_EQ(jackett_row(t.member), VUND_OK) << t.member;
    EXPECT_EQ(vund_result_publish_date(0), t.pub) << t.member;
  }

  // numbers become their decimal text, zero included
  ASSERT_EQ(jackett_row(R"("TMDb":0,"TVDBId":81189,"TrackerId":12)"), VUND_OK);
  // Jackett rows keep a zero id as "0", whereas a release row turns it into an empty text.
  EXPECT_STREQ(vund_result_tmdb(0), "0");
  EXPECT_STREQ(vund_result_tvdb(0), "81189");
  EXPECT_STREQ(vund_result_tracker_id(0), "12");
  // a Jackett row never has an episode, season or whole-season mark
  ASSERT_EQ(jackett_row(R"("seasonNumber":2,"episodeNumbers":[3],)"
                        R"("fullSeason":true)"),
            VUND_OK);
  // The members are present in the answer, but they are read for Sonarr/Radarr release rows and
  // not for Jackett rows.
  EXPECT_EQ(vund_result_season(0), -1);
  EXPECT_EQ(vund_result_episode(0), -1);
  EXPECT_EQ(vund_result_full_season(0), 0);
}

// The exact spelling is Title for Jackett and title for release lists, and it wins even when it
// comes later in the object. Failing that, the first name that matches without regard to case is
// taken. The whole name has to match, so Titles and "Title " do not, and escapes in a name are
// decoded before comparing.
TEST_F(Parse, MemberNamesExactFirstThenFolded) {
  const struct {
    bool arr;
    const char *members;
    const char *title;
  } cases[] = {
      {false, R"("title":"folded","Title":"exact")", "exact"},
      {false, R"("TITLE":"first","title":"second")", "first"},
      {false, R"("Titles":"no","Title ":"no")", ""},
      {true, R"("Title":"folded","title":"exact")", "exact"},
      {true, R"("TiTlE":"first","TITLE":"second")", "first"},
      {true, R"("titl\u0065":"escaped")", "escaped"},
  };
  for (const auto &t : cases) {
    ASSERT_EQ(t.arr ? release_row(t.members) : jackett_row(t.members), VUND_OK)
        << t.members;
    EXPECT_STREQ(vund_result_title(0), t.title) << t.members;
  }
}

TEST_F(Parse, JackettWarnings) {
  // A warning arises where an object or array stands in for a plain value, or where Indexers is
  // neither an array nor null. Warnings come in row order, and entries of the Indexers array that
  // are not objects are passed over silently.
  const struct {
    const char *body;
    std::vector<std::string> want;
  } cases[] = {
      {R"({"Results":[{"Title":["a"],"Guid":{"x":1},"Link":"l"}]})",
       {"field Title: object/array where a scalar was expected, treated as "
        "empty",
        "field Guid: object/array where a scalar was expected, treated as "
        "empty"}},
      // named as the parser spells the member, not as the answer does
      {R"({"Results":[{"magneturi":[]}]})",
       {"field MagnetUri: object/array where a scalar was expected, treated "
        "as empty"}},
      {R"({"Results":[{"Title":"a"}],"Indexers":{"ID":"x"}})",
       {"Jackett: Indexers is not an array, ignored"}},
      {R"({"Results":[{"Title":"a"}],"Indexers":"none"})",
       {"Jackett: Indexers is not an array, ignored"}},
      {R"({"Results":[{"Title":"a"}],"Indexers":null})", {}},
      {R"({"Results":[1,{"Title":"a"},"s"]})",
       {"Jackett: 2 non-object rows in Results ignored"}},
      {R"({"Results":[{"Title":"a"}],"Indexers":[5,"x",null]})", {}},
  };
  for (const auto &t : cases) {
    EXPECT_GE(vund_parse_jackett(t.body), 0) << t.body;
    EXPECT_EQ(warnings(), t.want) << t.body;
  }
  // the field's text is empty but the row stays
  ASSERT_EQ(jackett_row(R"("Title":["a"],"Tracker":"t")"), VUND_OK);
  // The unusable title is read as empty, and the members after it are still taken.
  EXPECT_STREQ(vund_result_title(0), "");
  EXPECT_STREQ(vund_result_tracker(0), "t");
}

TEST_F(Parse, JackettIndexerEntries) {
  // The first entry has status 1, so the outcome is partial although a row was found.
  ASSERT_EQ(vund_parse_jackett(
                R"({"Results":[{"Title":"a"}],"Indexers":[)"
                R"({"ID":"only","Status":1},)"
                R"({"ID":7,"Name":["x"],"Error":{"m":1},"Results":"3"},)"
                R"({"id":"lower","name":"L","status":"2","results":2.5,)"
                R"("error":"slow"}]})"),
            VUND_PARTIAL);
  // Missing members give "" or 0. In the second entry the number 7 becomes the text "7", the array
  // and the object become empty, and "3" becomes 3. The third shows lower-case names being matched
  // and 2.5 cut to 2.
  expect_indexers({{"only", "", "", 1, 0},
                   {"7", "", "", 0, 3},
                   {"lower", "L", "slow", 2, 2}});
  EXPECT_EQ(vund_indexers_errored(), 1);
  EXPECT_EQ(vund_warning_count(), 0);  // indexer members never warn
}

TEST_F(Parse, JackettFailuresLeaveNoSet) {
  // The fixtures are held in named strings because the table below stores bare pointers into them.
  const std::string html = fixture("parse/hostile_html.html");
  const std::string truncated = fixture("parse/hostile_truncated.json");
  const std::string utf8 = fixture("parse/hostile_utf8.json");
  const std::string nul = fixture("parse/hostile_nul.json");
  // The checks run in layers, each with its own text: valid JSON, then an object at the root, then
  // an array under Results. JSON is read strictly, so a trailing comma or a comment fails. The
  // last layer names the type that was found instead.
  const struct {
    const char *body;
    int rc;
    const char *err;
  } cases[] = {
      {"", VUND_ERR_JSON, "Jackett: response is not JSON"},
      {html.c_str(), VUND_ERR_JSON, "Jackett: response is not JSON"},
      {truncated.c_str(), VUND_ERR_JSON, "Jackett: response is not JSON"},
      {utf8.c_str(), VUND_ERR_JSON, "Jackett: response is not JSON"},
      // the text ends at the NUL, inside a string
      {nul.c_str(), VUND_ERR_JSON, "Jackett: response is not JSON"},
      {R"({"Results":[],})", VUND_ERR_JSON, "Jackett: response is not JSON"},
      {R"({"Results":[]} // done)", VUND_ERR_JSON,
       "Jackett: response is not JSON"},
      {"[]", VUND_ERR_JSON, "Jackett: response is not a JSON object"},
      {"5", VUND_ERR_JSON, "Jackett: response is not a JSON object"},
      {"null", VUND_ERR_JSON, "Jackett: response is not a JSON object"},
      {R"("Results")", VUND_ERR_JSON, "Jackett: response is not a JSON object"},
      {"{}", VUND_ERR_JSON, "Jackett: Results is missing, not an array"},
      {R"({"Indexers":[]})", VUND_ERR_JSON,
       "Jackett: Results is missing, not an array"},
      {R"({"Results":null})", VUND_ERR_JSON,
       "Jackett: Results is null, not an array"},
      {R"({"Results":{}})", VUND_ERR_JSON,
       "Jackett: Results is object, not an array"},
      {R"({"Results":5})", VUND_ERR_JSON,
       "Jackett: Results is uint, not an array"},
      {R"({"Results":-5})", VUND_ERR_JSON,
       "Jackett: Results is sint, not an array"},
      {R"({"Results":1.5})", VUND_ERR_JSON,
       "Jackett: Results is real, not an array"},
      {R"({"Results":"[]"})", VUND_ERR_JSON,
       "Jackett: Results is string, not an array"},
      {R"({"Results":true})", VUND_ERR_JSON,
       "Jackett: Results is true, not an array"},
      {R"({"Results":false})", VUND_ERR_JSON,
       "Jackett: Results is false, not an array"},
      {nullptr, VUND_ERR_INVALID_ARG, "NULL input"},
  };
  const std::string good = fixture("parse/jackett_search.json");
  for (const auto &t : cases) {
    SCOPED_TRACE(t.body ? t.body : "(null)");
    // Starts each round from a filled set with a warning and a failed indexer, so that anything
    // left over after the failing parse would be noticed.
    ASSERT_EQ(vund_parse_jackett(good.c_str()), VUND_PARTIAL);
    ASSERT_EQ(vund_result_count(), 4);
    EXPECT_EQ(vund_parse_jackett(t.body), t.rc);
    EXPECT_EQ(vund_last_rc(), t.rc);
    EXPECT_STREQ(vund_last_error(), t.err);
    EXPECT_EQ(vund_result_count(), 0);
    EXPECT_EQ(vund_indexer_count(), 0);
    EXPECT_EQ(vund_indexers_errored(), 0);
    EXPECT_STREQ(vund_result_title(0), "");
    EXPECT_EQ(vund_warning_count(), 0);  // the good parse's warning is gone
  }
}

// Very deep nesting in a member that no field uses must not make the row or the answer fail. Asked
// for by name, that member reads as an empty text like any other object or array.
TEST_F(Parse, JackettDeepNestingInsideARow) {
  const std::string deep = fixture("parse/hostile_deep.json");
  EXPECT_EQ(vund_parse_jackett(deep.c_str()), VUND_OK);
  ASSERT_EQ(vund_result_count(), 1);
  EXPECT_STREQ(vund_result_title(0), "deep");
  EXPECT_STREQ(vund_result_field(0, "Extra"), "");
  EXPECT_NE(std::string(vund_result_json()).find("\"title\":\"deep\""),
            std::string::npos);
}

TEST_F(Parse, JackettClassification) {
  // With no failed indexer, the outcome depends on the rows: OK with some, empty without. One
  // failure makes it partial, even with 0 rows, as long as another indexer worked. When all
  // failed, it is an error without rows but still partial with them.
  const struct {
    const char *indexers;  // statuses of the Indexers array
    int rows;
    int rc;
    const char *err;
  } cases[] = {
      {"", 0, VUND_ERR_EMPTY, "Jackett: no results"},
      {"", 2, VUND_OK, ""},
      {"2,2", 3, VUND_OK, ""},
      {"2,2", 0, VUND_ERR_EMPTY, "Jackett: no results"},
      {"2,1", 0, VUND_PARTIAL,
       "Jackett: 1 of 2 indexers failed; 0 results from the rest"},
      {"2,1,2", 10, VUND_PARTIAL,
       "Jackett: 1 of 3 indexers failed; 10 results from the rest"},
      {"1,1,1", 0, VUND_ERR_INDEXERS,
       "Jackett: all 3 indexers failed; nothing was searched"},
      {"1,1,1", 2, VUND_PARTIAL,
       "Jackett: 3 of 3 indexers failed; 2 results from the rest"},
      {"0,3", 1, VUND_OK, ""},  // only status 1 marks a failure
  };
  for (const auto &t : cases) {
    std::string body = "{\"Results\":[";
    for (int i = 0; i < t.rows; i++)
      body += std::string(i ? "," : "") + "{\"Title\":\"r\"}";
    body += "],\"Indexers\":[";
    std::string st = t.indexers;
    // The statuses are single digits with commas between them, so a step of 2 goes from digit to
    // digit. "2,1" gives i0 with status 2 and i1 with status 1, and an empty text gives an empty
    // array.
    for (size_t i = 0, k = 0; i < st.size(); i += 2, k++)
      body += std::string(k ? "," : "") + "{\"ID\":\"i" + std::to_string(k) +
              "\",\"Status\":" + st[i] + "}";
    body += "]}";
    SCOPED_TRACE(body);
    EXPECT_EQ(vund_parse_jackett(body.c_str()), t.rc);
    EXPECT_EQ(vund_last_rc(), t.rc);
    EXPECT_STREQ(vund_last_error(), t.err);
    EXPECT_EQ(vund_result_count(), t.rows);  // the set stays in every case
  }
}

TEST_F(Parse, RowCapKeepsTheFirst200000) {
  // The cap counts objects. With exactly 200000 of them, the element after the last is still
  // visited and reported as a non-object; with 200001, reading stops at the one too many.
  const struct {
    bool arr;
    int objects;
    const char *tail;  // elements after the objects
    std::vector<std::string> want;
  } cases[] = {
      // elements past the cap are not visited, so not counted
      {false,
       200001,
       ",1,2",
       {"Jackett: more than 200000 results, the rest dropped"}},
      {false, 200000, ",1", {"Jackett: 1 non-object rows in Results ignored"}},
      {true, 200001, ",1", {"more than 200000 releases, the rest dropped"}},
  };
  for (const auto &t : cases) {
    std::string body = t.arr ? "[" : "{\"Results\":[";
    body.reserve(static_cast<size_t>(t.objects) * 16 + 32);
    for (int i = 0; i < t.objects; i++) {
      if (i) body += ',';
      // Each title is the object's own position, so title 199999 at row 199999 shows that the
      // first rows were kept, in order. Jackett accepts the lower-case name through its case-blind
      // matching.
      body += "{\"title\":\"" + std::to_string(i) + "\"}";
    }
    body += t.tail;
    body += t.arr ? "]" : "]}";
    const int rc = t.arr ? vund_parse_arr_releases(body.c_str())
                         : vund_parse_jackett(body.c_str());
    // Dropping rows does not change the outcome; the warning is the only sign of it.
    EXPECT_EQ(rc, VUND_OK);
    EXPECT_EQ(vund_result_count(), 200000);
    EXPECT_STREQ(vund_result_title(199999), "199999");
    EXPECT_EQ(warnings(), t.want);
  }
}

// ---- Sonarr/Radarr release lists
// ------------------------------------------------

TEST_F(Parse, SonarrFixtureMapsEveryMember) {
  const std::string body = fixture("parse/sonarr_releases.json");
  EXPECT_EQ(vund_parse_arr_releases(body.c_str()), VUND_OK);
  EXPECT_STREQ(vund_last_error(), "");
  EXPECT_EQ(vund_warning_count(), 0);
  // A release list has no indexer entries of its own, so the list is empty and no failure is
  // counted.
  EXPECT_EQ(vund_indexer_count(), 0);
  EXPECT_EQ(vund_indexers_errored(), 0);
  ASSERT_EQ(vund_result_count(), 3);
  // The tracker id is the numeric indexer id as text. Season 1 and episode 3 come from the row's
  // own members, unlike in a Jackett row.
  expect_row(0,
             {"Kestrel.Harbour.S01E03.1080p.WEB.H264-NTb",
              "Aurora (Relay)",
              "12",
              "https://aurora.example/torrents/88213",
              "http://127.0.0.1:9696/12/download?apikey=0123abcd&link=bXlsaW5r",
              "https://aurora.example/torrents/88213",
              "magnet:?xt=urn:btih:7D1B2A0C9E8F6A5B4C3D2E1F0A9B8C7D6E5F4A3B",
              "7D1B2A0C9E8F6A5B4C3D2E1F0A9B8C7D6E5F4A3B",
              "",
              "944947",
              "",
              "362392",
              2362232012LL,
              120,
              7,
              -1,
              {},
              1709642096000LL,
              0,
              1,
              3,
              0});
  // A whole-season release: season 2 with no episode and the mark set. The title says S01, which
  // again shows that the members decide and not the title.
  expect_row(
      1, {"Kestrel.Harbour.S01.720p.HDTV.x264-KOGi",
          "Borealis (Relay)",
          "15",
          "borealis-5512",
          "http://127.0.0.1:9696/15/download?apikey=0123abcd&link=Ym9yZWFsaXM",
          "https://borealis.example/t/5512",
          "",
          "",
          "",
          "",
          "",
          "",
          734003200,
          3,
          0,
          -1,
          {},
          1709276400000LL,
          500,
          2,
          -1,
          1});
  // A row without seeders, leechers or a magnet keeps -1 and empty texts for them. The factor 1000
  // means that the download counts in full.
  expect_row(2,
             {"Kestrel.Harbour.S01E05.1080p.BluRay.x264-SPARKS",
              "Cirrus",
              "3",
              "usenet-991",
              "http://127.0.0.1:9696/3/download?apikey=0123abcd&link=dXNlbmV0",
              "",
              "",
              "",
              "",
              "944947",
              "",
              "",
              1181116006,
              -1,
              -1,
              -1,
              {},
              1708463700000LL,
              1000,
              1,
              7,
              0});
  // Members without an accessor of their own can still be read by name. A JSON true comes back as
  // the text "true" and a fraction with 17 digits.
  EXPECT_STREQ(vund_result_field(0, "releaseGroup"), "NTb");
  EXPECT_STREQ(vund_result_field(0, "approved"), "true");
  EXPECT_STREQ(vund_result_field(0, "ageHours"), "80.519999999999996");
  EXPECT_STREQ(vund_result_field(1, "quality"), "");
}

TEST_F(Parse, RadarrFixtureFlagNames) {
  const std::string body = fixture("parse/radarr_releases.json");
  EXPECT_EQ(vund_parse_arr_releases(body.c_str()), VUND_OK);
  ASSERT_EQ(vund_result_count(), 4);
  expect_row(0,
             {"The.Harbour.Kestrel.1999.1080p.BluRay.x264-FLUX",
              "Aurora (Relay)",
              "12",
              "https://aurora.example/torrents/40211",
              "http://127.0.0.1:9696/12/download?apikey=0123abcd&link=YXVyb3Jh",
              "https://aurora.example/torrents/40211",
              "magnet:?xt=urn:btih:0A1B2C3D4E5F60718293A4B5C6D7E8F901234567",
              "0A1B2C3D4E5F60718293A4B5C6D7E8F901234567",
              "",
              "133093",
              "603",
              "",
              12884901888LL,
              51,
              4,
              -1,
              {},
              1604338260000LL,
              0,
              -1,
              -1,
              0});
  // Covers rows 1 to 3 of the fixture, checking just the ids, the size and the factor, since row 0
  // has been compared in full. The sizes lie above 2 GiB, so a 32-bit signed int could not hold
  // them.
  const struct {
    const char *tmdb, *imdb;
    long long size;
    int dvf;
  } rest[] = {
      {"", "133093", 4294967296LL, 500},   // g_halfleech in lower case
      {"603", "133093", 6442450944LL, 0},  // freeleech wins in any order
      {"603", "133093", 2147483648LL, 1000},
  };
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i + 1);
    EXPECT_STREQ(vund_result_tmdb(i + 1), rest[i].tmdb);
    EXPECT_STREQ(vund_result_imdb(i + 1), rest[i].imdb);
    unsigned long long size = 0;
    EXPECT_EQ(vund_result_size(i + 1, &size), VUND_OK);
    EXPECT_EQ(size, static_cast<unsigned long long>(rest[i].size));
    EXPECT_EQ(vund_result_download_volume_factor(i + 1), rest[i].dvf);
  }
}

TEST_F(Parse, ReleaseMemberConversions) {
  // A whole number is read as bits: 1 is free, 2 is half, and with both set free wins, so 3 gives
  // 0 and -1 does too. An array is searched for the flag names without regard to case. Any other
  // value gives 1000, null included; only a row without the member gives -1.
  const struct {
    const char *member;
    int dvf;
  } flags[] = {
      {R"("indexerFlags":1)", 0},
      {R"("indexerFlags":2)", 500},
      {R"("indexerFlags":3)", 0},
      {R"("indexerFlags":4)", 1000},
      {R"("indexerFlags":0)", 1000},
      {R"("indexerFlags":-1)", 0},
      {R"("indexerFlags":1.0)", 1000},
      {R"("indexerFlags":"G_Freeleech")", 1000},
      {R"("indexerFlags":["G_Halfleech","G_Freeleech"])", 0},
      {R"("indexerFlags":["G_Freeleech","G_Halfleech"])", 0},
      {R"("indexerFlags":["g_halfleech"])", 500},
      {R"("indexerFlags":["G_Freeleech2",1,null])", 1000},
      {R"("indexerFlags":[])", 1000},
      {R"("indexerFlags":null)", 1000},
      {R"("indexerFlags":true)", 1000},
      {R"("indexerFlags":{"a":1})", 1000},
      {R"("size":1)", -1},
  };
  for (const auto &t : flags) {
    ASSERT_EQ(release_row(t.member), VUND_OK) << t.member;
    EXPECT_EQ(vund_result_download_volume_factor(0), t.dvf) << t.member;
  }

  // Only the first element counts. If it cannot be read as a number the episode is unknown, even
  // when a good one follows, so ["x",2] gives -1.
  const struct {
    const char *member;
    int episode;
  } episodes[] = {
      {R"("episodeNumbers":[3,4])", 3},
      {R"("episodeNumbers":[])", -1},
      {R"("episodeNumbers":["7"])", 7},
      {R"("episodeNumbers":5)", -1},
      {R"("episodeNumbers":["x",2])", -1},
      {R"("episodeNumbers":[3000000000])", 2147483647},
  };
  for (const auto &t : episodes) {
    ASSERT_EQ(release_row(t.member), VUND_OK) << t.member;
    EXPECT_EQ(vund_result_episode(0), t.episode) << t.member;
  }

  // Only a JSON true sets the mark; the text "true" and the number 1 do not.
  const struct {
    const char *member;
    int full;
  } full[] = {
      {R"("fullSeason":true)", 1},   {R"("fullSeason":false)", 0},
      {R"("fullSeason":"true")", 0}, {R"("fullSeason":1)", 0},
      {R"("FullSeason":true)", 1},   {R"("title":"x")", 0},
  };
  for (const auto &t : full) {
    ASSERT_EQ(release_row(t.member), VUND_OK) << t.member;
    EXPECT_EQ(vund_result_full_season(0), t.full) << t.member;
  }

  // An id whose text is exactly "0" means none and becomes empty, whether it was sent as 0, "0" or
  // 0.0. The comparison is by text, so "00" and "0 " are kept as they are.
  const struct {
    const char *members;
    const char *tmdb, *tvdb, *tracker_id;
  } ids[] = {
      {R"("tmdbId":0,"tvdbId":"0","indexerId":12)", "", "", "12"},
      {R"("tmdbId":603,"tvdbId":"00","indexerId":"x")", "603", "00", "x"},
      {R"("tmdbId":0.0,"tvdbId":"0 ")", "", "0 ", ""},
  };
  for (const auto &t : ids) {
    ASSERT_EQ(release_row(t.members), VUND_OK) << t.members;
    EXPECT_STREQ(vund_result_tmdb(0), t.tmdb) << t.members;
    EXPECT_STREQ(vund_result_tvdb(0), t.tvdb) << t.members;
    EXPECT_STREQ(vund_result_tracker_id(0), t.tracker_id) << t.members;
  }

  // Peers are filled from leechers here. Of the three categories the object and the number are
  // taken, while the text "2040" is passed over as in Jackett rows.
  ASSERT_EQ(release_row(R"("seasonNumber":"2","leechers":7,"seeders":"x",)"
                        R"("categories":[{"id":5030},2000,"2040"],)"
                        R"("files":9,"categoryDesc":"TV")"),
            VUND_OK);
  EXPECT_EQ(vund_result_season(0), 2);
  EXPECT_EQ(vund_result_peers(0), 7);
  EXPECT_EQ(vund_result_seeders(0), -1);
  EXPECT_EQ(vund_result_files(0), 9);
  EXPECT_STREQ(vund_result_category_desc(0), "");  // never read
  ASSERT_EQ(vund_result_category_count(0), 2);
  EXPECT_EQ(vund_result_category(0, 0), 5030);
  EXPECT_EQ(vund_result_category(0, 1), 2000);

  ASSERT_EQ(release_row(R"("title":{"a":1},"indexerId":[12])"), VUND_OK);
  // The warnings use the release list's own spelling of the names and follow the order in which
  // the fields are read.
  EXPECT_EQ(warnings(),
            (std::vector<std::string>{
                "field title: object/array where a scalar was expected, "
                "treated as empty",
                "field indexerId: object/array where a scalar was expected, "
                "treated as empty"}));
}

TEST_F(Parse, ReleaseListFailuresAndEmptyLists) {
  const std::string html = fixture("parse/hostile_html.html");
  const std::string deep_root = fixture("parse/hostile_deep_root.json");
  // An array without a single object is an empty list and not a format error; its other elements
  // are just counted in a warning. A root that is no array is a format error naming the type
  // found.
  const struct {
    const char *body;
    int rc;
    const char *err;
    std::vector<std::string> warn;
  } cases[] = {
      {"[]", VUND_ERR_EMPTY, "no releases", {}},
      {"[1,\"x\",null]",
       VUND_ERR_EMPTY,
       "no releases",
       {"3 non-object release rows ignored"}},
      {deep_root.c_str(),
       VUND_ERR_EMPTY,
       "no releases",
       {"1 non-object release rows ignored"}},
      {"", VUND_ERR_JSON, "release list is not JSON", {}},
      {html.c_str(), VUND_ERR_JSON, "release list is not JSON", {}},
      {"[{\"title\":\"a\"}", VUND_ERR_JSON, "release list is not JSON", {}},
      {"{}", VUND_ERR_JSON, "release list is object, not an array", {}},
      {"null", VUND_ERR_JSON, "release list is null, not an array", {}},
      {"5", VUND_ERR_JSON, "release list is uint, not an array", {}},
      {"-5", VUND_ERR_JSON, "release list is sint, not an array", {}},
      {"2.5", VUND_ERR_JSON, "release list is real, not an array", {}},
      {"true", VUND_ERR_JSON, "release list is true, not an array", {}},
      {"false", VUND_ERR_JSON, "release list is false, not an array", {}},
      {"\"[]\"", VUND_ERR_JSON, "release list is string, not an array", {}},
      {nullptr, VUND_ERR_INVALID_ARG, "NULL input", {}},
  };
  const std::string good = fixture("parse/sonarr_releases.json");
  for (const auto &t : cases) {
    // Limits the trace to 40 characters, since the HTML and the deeply nested fixture would
    // otherwise fill the output.
    SCOPED_TRACE(t.body ? std::string(t.body).substr(0, 40) : "(null)");
    ASSERT_EQ(vund_parse_arr_releases(good.c_str()), VUND_OK);
    EXPECT_EQ(vund_parse_arr_releases(t.body), t.rc);
    EXPECT_EQ(vund_last_rc(), t.rc);
    EXPECT_STREQ(vund_last_error(), t.err);
    EXPECT_EQ(warnings(), t.warn);
    EXPECT_EQ(vund_result_count(), 0);
    EXPECT_EQ(vund_indexer_count(), 0);
  }
  // One object among other elements is enough for success, and it becomes row 0 although it is the
  // second element.
  ASSERT_EQ(vund_parse_arr_releases("[1,{\"title\":\"a\"}]"), VUND_OK);
  EXPECT_EQ(vund_result_count(), 1);
  EXPECT_EQ(warnings(),
            std::vector<std::string>{"1 non-object release rows ignored"});
}

// ---- Torznab listings
// -----------------------------------------------------------

TEST_F(Parse, TorznabFixture) {
  const std::string xml = fixture("parse/torznab_indexers.xml");
  // Leaves Jackett rows and a partial outcome behind first, so the checks below show that an
  // indexer listing replaces the rows as well as the indexers.
  ASSERT_EQ(vund_parse_jackett(fixture("parse/jackett_search.json").c_str()),
            VUND_PARTIAL);
  EXPECT_EQ(vund_parse_torznab_indexers(xml.c_str()), VUND_OK);
  EXPECT_EQ(vund_last_rc(), VUND_OK);
  EXPECT_STREQ(vund_last_error(), "");
  EXPECT_EQ(vund_result_count(), 0);
  // The second name still contains the characters &#38;, so entities must be decoded once and not
  // twice. Listed indexers get status 2 and no results.
  expect_indexers({{"aurora", "Aurora & Friends", "", 2, 0},
                   {"c&d", "<Cirrus> \"Dawn\" 's &#38; co", "", 2, 0}});
  EXPECT_EQ(vund_indexers_errored(), 0);
}

TEST_F(Parse, TorznabFailuresLeaveNoSet) {
  const std::string xml = fixture("parse/torznab_indexers.xml");
  // A null text is reported as VUND_ERR_JSON here, unlike in the two JSON parsers, which answer
  // VUND_ERR_INVALID_ARG. Torznab error 100 is a rejected key, while 900 falls under the general
  // HTTP error with its number in the text.
  const struct {
    const char *xml;
    int rc;
    const char *err;
  } cases[] = {
      {nullptr, VUND_ERR_JSON, "Jackett: empty indexer list"},
      {"", VUND_ERR_JSON, "Jackett: not a Torznab indexer list"},
      {R"(<error code="100" description="Invalid API Key"/>)", VUND_ERR_AUTH,
       "Jackett: API key rejected (Torznab error 100)"},
      {R"(<error code="900" description="Unknown error"/>)", VUND_ERR_HTTP,
       "Jackett: Torznab error 900"},
  };
  for (const auto &t : cases) {
    ASSERT_EQ(vund_parse_torznab_indexers(xml.c_str()), VUND_OK);
    EXPECT_EQ(vund_parse_torznab_indexers(t.xml), t.rc);
    EXPECT_EQ(vund_last_rc(), t.rc);
    EXPECT_STREQ(vund_last_error(), t.err);
    EXPECT_EQ(vund_indexer_count(), 0);
  }
  // A well-formed list without entries is a success here, whereas an empty release list gives
  // VUND_ERR_EMPTY.
  EXPECT_EQ(vund_parse_torznab_indexers("<indexers>\n</indexers>"), VUND_OK);
  EXPECT_EQ(vund_indexer_count(), 0);
}

// ---- Accessors out of range
// -----------------------------------------------------

TEST_F(Parse, AccessorsOutOfRange) {
  ASSERT_EQ(vund_parse_jackett(fixture("parse/jackett_search.json").c_str()),
            VUND_PARTIAL);
  const int n = vund_result_count();
  // Tries one before the first row, one past the last and a far larger index. The set has four
  // rows and three indexers, so each of these is out of range for both lists.
  for (int i : {-1, n, 1 << 30}) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(vund_result_title(i), "");
    EXPECT_STREQ(vund_result_tvdb(i), "");
    EXPECT_EQ(vund_result_seeders(i), -1);
    EXPECT_EQ(vund_result_files(i), -1);
    EXPECT_EQ(vund_result_publish_date(i), -1);
    EXPECT_EQ(vund_result_full_season(i), 0);
    EXPECT_EQ(vund_result_category_count(i), 0);
    EXPECT_EQ(vund_result_category(i, 0), -1);
    // The 5 must survive the failed call: the output is written only when the size is known.
    unsigned long long size = 5;
    EXPECT_EQ(vund_result_size(i, &size), VUND_ERR_NOT_FOUND);
    EXPECT_EQ(size, 5u);
    EXPECT_STREQ(vund_indexer_id(i), "");
    EXPECT_EQ(vund_indexer_status(i), -1);
    EXPECT_EQ(vund_indexer_results(i), -1);
  }
  // Row 0 has three categories, so index 3 is one past the end and index 2 is the last valid one.
  EXPECT_EQ(vund_result_category(0, -1), -1);
  EXPECT_EQ(vund_result_category(0, 3), -1);
  EXPECT_EQ(vund_result_category(0, 2), 100123);
}

// ---- Result JSON
// ----------------------------------------------------------------

// Compares the result JSON with what the accessors give, member by member.
void expect_json_matches_accessors() {
  // Takes a copy, because a later call of vund_result_json() ends the text returned by this one.
  std::string text = vund_result_json();
  yyjson_doc *d = yyjson_read(text.data(), text.size(), 0);
  ASSERT_NE(d, nullptr) << text;
  yyjson_val *root = yyjson_doc_get_root(d);
  // The six members are stage, rc, results, indexers, indexers_errored and warnings. A new member
  // has to be added here and to the checks below.
  EXPECT_EQ(yyjson_obj_size(root), 6u);
  EXPECT_EQ(yyjson_get_sint(yyjson_obj_get(root, "stage")),
            vund_jackett_stage());
  EXPECT_EQ(yyjson_get_sint(yyjson_obj_get(root, "rc")), vund_last_rc());
  EXPECT_EQ(yyjson_get_sint(yyjson_obj_get(root, "indexers_errored")),
            vund_indexers_errored());

  yyjson_val *rows = yyjson_obj_get(root, "results");
  ASSERT_EQ(yyjson_arr_size(rows), static_cast<size_t>(vund_result_count()));
  for (int i = 0; i < vund_result_count(); i++) {
    SCOPED_TRACE("row " + std::to_string(i));
    yyjson_val *o = yyjson_arr_get(rows, static_cast<size_t>(i));
    // 12 texts, the size, 6 ints, the date, the whole-season mark and the category list make 22,
    // so a member that is not compared below would change this count.
    EXPECT_EQ(yyjson_obj_size(o), 22u);
    const struct {
      const char *key;
      const char *(*get)(int);
    } texts[] = {
        {"title", vund_result_title},
        {"tracker", vund_result_tracker},
        {"tracker_id", vund_result_tracker_id},
        {"guid", vund_result_guid},
        {"link", vund_result_link},
        {"details", vund_result_details},
        {"magnet", vund_result_magnet},
        {"info_hash", vund_result_info_hash},
        {"category_desc", vund_result_category_desc},
        {"imdb", vund_result_imdb},
        {"tmdb", vund_result_tmdb},
        {"tvdb", vund_result_tvdb},
    };
    for (const auto &t : texts) {
      yyjson_val *v = yyjson_obj_get(o, t.key);
      ASSERT_TRUE(yyjson_is_str(v)) << t.key;
      EXPECT_STREQ(yyjson_get_str(v), t.get(i)) << t.key;
    }
    unsigned long long size = 0;
    yyjson_val *sz = yyjson_obj_get(o, "size");
    // An unknown size is written as null and not as -1, so a reader can tell it from a number.
    if (vund_result_size(i, &size) == VUND_OK) {
      ASSERT_TRUE(yyjson_is_uint(sz));
      EXPECT_EQ(yyjson_get_uint(sz), size);
    } else {
      EXPECT_TRUE(yyjson_is_null(sz));
    }
    const struct {
      const char *key;
      int (*get)(int);
    } ints[] = {
        {"seeders", vund_result_seeders},
        {"peers", vund_result_peers},
        {"files", vund_result_files},
        {"download_volume_factor", vund_result_download_volume_factor},
        {"season", vund_result_season},
        {"episode", vund_result_episode},
    };
    for (const auto &t : ints) {
      yyjson_val *v = yyjson_obj_get(o, t.key);
      // Accepts both integer kinds, as yyjson reads 3 as unsigned and -1 as signed.
      ASSERT_TRUE(yyjson_is_int(v)) << t.key;
      EXPECT_EQ(yyjson_get_sint(v), t.get(i)) << t.key;
    }
    EXPECT_EQ(yyjson_get_sint(yyjson_obj_get(o, "publish_date")),
              vund_result_publish_date(i));
    yyjson_val *fs = yyjson_obj_get(o, "full_season");
    // The accessor gives 0 or 1, but the JSON has to carry true or false.
    ASSERT_TRUE(yyjson_is_bool(fs));
    EXPECT_EQ(yyjson_get_bool(fs), vund_result_full_season(i) != 0);
    yyjson_val *cats = yyjson_obj_get(o, "category");
    ASSERT_EQ(yyjson_arr_size(cats),
              static_cast<size_t>(vund_result_category_count(i)));
    for (int k = 0; k < vund_result_category_count(i); k++)
      EXPECT_EQ(yyjson_get_sint(yyjson_arr_get(cats, static_cast<size_t>(k))),
                vund_result_category(i, k));
  }

  yyjson_val *ixs = yyjson_obj_get(root, "indexers");
  ASSERT_EQ(yyjson_arr_size(ixs), static_cast<size_t>(vund_indexer_count()));
  for (int i = 0; i < vund_indexer_count(); i++) {
    yyjson_val *o = yyjson_arr_get(ixs, static_cast<size_t>(i));
    EXPECT_STREQ(yyjson_get_str(yyjson_obj_get(o, "id")), vund_indexer_id(i));
    EXPECT_STREQ(yyjson_get_str(yyjson_obj_get(o, "name")),
                 vund_indexer_name(i));
    EXPECT_STREQ(yyjson_get_str(yyjson_obj_get(o, "error")),
                 vund_indexer_error(i));
    EXPECT_EQ(yyjson_get_sint(yyjson_obj_get(o, "status")),
              vund_indexer_status(i));
    EXPECT_EQ(yyjson_get_sint(yyjson_obj_get(o, "results")),
              vund_indexer_results(i));
  }

  yyjson_val *warns = yyjson_obj_get(root, "warnings");
  ASSERT_EQ(yyjson_arr_size(warns), static_cast<size_t>(vund_warning_count()));
  for (int i = 0; i < vund_warning_count(); i++)
    EXPECT_STREQ(yyjson_get_str(yyjson_arr_get(warns, static_cast<size_t>(i))),
                 vund_warning(i));
  // The values read above point into this document, so it is released after the last of them has
  // been compared.
  yyjson_doc_free(d);
}

TEST_F(Parse, ResultJsonAgreesWithAccessors) {
  // Covers the three kinds of answer, the Torznab listing being the case with indexers and no
  // rows. The parsers' return codes can be ignored here, since the helper compares rc as well.
  for (const char *name :
       {"parse/jackett_search.json", "parse/sonarr_releases.json",
        "parse/radarr_releases.json", "parse/torznab_indexers.xml"}) {
    SCOPED_TRACE(name);
    const std::string body = fixture(name);
    if (std::string(name).find("jackett") != std::string::npos)
      vund_parse_jackett(body.c_str());
    else if (std::string(name).find("torznab") != std::string::npos)
      vund_parse_torznab_indexers(body.c_str());
    else
      vund_parse_arr_releases(body.c_str());
    expect_json_matches_accessors();
  }
}

// Number texts short enough to be kept in the row beside ones just too
// long, read alike by the accessor, the numbered text with its length and
// the result JSON, in every row of a set.
TEST_F(Parse, ShortAndLongNumberTextsReadAlike) {
  // The pairs sit on either side of a length of 7 characters: 9999999 beside 10000000, and -123456
  // beside -1234567, where the sign counts too. Fractions and IMDb ids with leading zeros go
  // through the same path.
  const struct {
    const char *members;
    const char *tvdb, *tmdb, *imdb;
  } rows[] = {
      {R"("TVDBId":9999999,"TMDb":1,"Imdb":9999999)", "9999999", "1",
       "9999999"},
      {R"("TVDBId":10000000,"TMDb":12345678,"Imdb":10000000)", "10000000",
       "12345678", "10000000"},
      {R"("TVDBId":-123456,"TMDb":0.25,"Imdb":"tt0012345678")", "-123456",
       "0.25", "12345678"},
      {R"("TVDBId":-1234567,"TMDb":-0.125,"Imdb":12345678.0)", "-1234567",
       "-0.125", "12345678"},
      {R"("TVDBId":0,"TMDb":null,"Imdb":"0001234")", "0", "", "1234"},
  };
  std::string body = R"({"Results":[)";
  for (const auto &r : rows) body += std::string("{") + r.members + "},";
  // Each row was added with a comma after it, so the last comma is overwritten by the bracket that
  // closes the array.
  body.back() = ']';
  body += "}";
  ASSERT_EQ(vund_parse_jackett(body.c_str()), VUND_OK);
  ASSERT_EQ(vund_result_count(), static_cast<int>(std::size(rows)));
  for (int i = 0; i < vund_result_count(); i++) {
    const auto &r = rows[i];
    SCOPED_TRACE(r.members);
    EXPECT_STREQ(vund_result_tvdb(i), r.tvdb);
    EXPECT_STREQ(vund_result_tmdb(i), r.tmdb);
    EXPECT_STREQ(vund_result_imdb(i), r.imdb);
    for (int f : {VUND_TEXT_tvdb, VUND_TEXT_tmdb, VUND_TEXT_imdb}) {
      size_t n = 0;
      const char *s = vund_result_field_text(i, f, &n);
      // Building the string from pointer and length checks both: a wrong length would add or lose
      // characters.
      EXPECT_EQ(std::string(s, n), f == VUND_TEXT_tvdb   ? r.tvdb
                                   : f == VUND_TEXT_tmdb ? r.tmdb
                                                         : r.imdb);
    }
  }
  expect_json_matches_accessors();
}

TEST_F(Parse, ResultJsonExactText) {
  // After the reset and before any parse, the result is already a complete document with empty
  // arrays and an rc of 0.
  EXPECT_STREQ(vund_result_json(),
               R"({"stage":0,"rc":0,"results":[],"indexers":[],)"
               R"("indexers_errored":0,"warnings":[]})");
  // The number between the two objects is skipped, so "n" becomes the second row. The failed
  // indexer makes the outcome partial, which appears below as rc 1.
  ASSERT_EQ(vund_parse_jackett(
                "{\"Results\":[{\"Title\":\"a\\\"b\\\\c/\xc3\xa9\",\"Size\":0,"
                "\"Category\":[2000]},5,{\"Title\":\"n\",\"Seeders\":3}],"
                "\"Indexers\":[{\"ID\":\"x\",\"Name\":\"X\",\"Status\":1,"
                "\"Error\":\"down\"}]}"),
            VUND_PARTIAL);
  // These eleven empty texts are the same for both rows and follow the title in this fixed order.
  const std::string rest =
      R"("tracker":"","tracker_id":"","guid":"","link":"","details":"",)"
      R"("magnet":"","info_hash":"","category_desc":"","imdb":"","tmdb":"",)"
      R"("tvdb":"",)";
  // Quote and backslash are escaped, while the slash and the UTF-8 letter stay as they are. The
  // known size 0 is written as 0 and the missing one as null.
  const std::string want =
      R"({"stage":0,"rc":1,"results":[{"title":"a\"b\\c/)"
      "\xc3\xa9\"," +
      rest +
      R"("size":0,"seeders":-1,"peers":-1,"files":-1,"category":[2000],)"
      R"("publish_date":-1,"download_volume_factor":-1,"season":-1,)"
      R"("episode":-1,"full_season":false},{"title":"n",)" +
      rest +
      R"("size":null,"seeders":3,"peers":-1,"files":-1,"category":[],)"
      R"("publish_date":-1,"download_volume_factor":-1,"season":-1,)"
      R"("episode":-1,"full_season":false}],"indexers":[{"id":"x",)"
      R"("name":"X","status":1,"results":0,"error":"down"}],)"
      R"("indexers_errored":1,"warnings":)"
      R"(["Jackett: 1 non-object rows in Results ignored"]})";
  // Each comparison is finished before the next call, which makes the text compared here invalid.
  EXPECT_EQ(vund_result_json(), want);
  EXPECT_EQ(vund_result_json(), want);  // the same again, in a new buffer
}

// The length-taking forms read exactly the bytes given: what follows them is
// never read, a NUL among them is a byte like any other, and the outcome is
// the NUL-terminated form's for the same text.
TEST_F(Parse, LengthTakingFormsReadExactlyTheBytesGiven) {
  const struct {
    const char *file;
    int (*parse)(const char *);
    int (*parse_n)(const char *, size_t);
  } cases[] = {
      {"parse/jackett_search.json", vund_parse_jackett, vund_parse_jackett_n},
      {"ops/jackett_results.json", vund_parse_jackett, vund_parse_jackett_n},
      {"parse/hostile_utf8.json", vund_parse_jackett, vund_parse_jackett_n},
      {"parse/sonarr_releases.json", vund_parse_arr_releases,
       vund_parse_arr_releases_n},
      {"parse/radarr_releases.json", vund_parse_arr_releases,
       vund_parse_arr_releases_n},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.file);
    const std::string body = fixture(t.file);
    // The code may well be a failure, as with the broken UTF-8 fixture. What counts is that both
    // forms give the same one.
    const int rc = t.parse(body.c_str());
    const std::string json = vund_result_json();
    // the bytes after len are not the answer's: a second document, no NUL
    const std::string more = body + "{\"Results\":[]} garbage";
    // The length passed stops just before the added bytes. Reading on would meet a second document
    // and turn the outcome into a JSON error.
    EXPECT_EQ(t.parse_n(more.data(), body.size()), rc);
    EXPECT_EQ(vund_result_json(), json);
    // a NUL within the length is read, and is no JSON after a document
    const std::string nul = body + std::string(1, '\0') + "x";
    EXPECT_EQ(t.parse_n(nul.data(), nul.size()), VUND_ERR_JSON);
    EXPECT_EQ(vund_result_count(), 0);
  }
  // no input at all, with or without a length, and an empty one
  for (size_t len : {size_t{0}, size_t{5}}) {
    // The pointer is checked whatever the length is, so a null text with length 0 is an invalid
    // argument and not an empty answer.
    EXPECT_EQ(vund_parse_jackett_n(nullptr, len), VUND_ERR_INVALID_ARG);
    EXPECT_STREQ(vund_last_error(), "NULL input");
    EXPECT_EQ(vund_parse_arr_releases_n(nullptr, len), VUND_ERR_INVALID_ARG);
    EXPECT_STREQ(vund_last_error(), "NULL input");
  }
  // With length 0 the two characters are not looked at. Had they been read, the error would be the
  // missing Results array.
  EXPECT_EQ(vund_parse_jackett_n("{}", 0), VUND_ERR_JSON);
  EXPECT_STREQ(vund_last_error(), "Jackett: response is not JSON");
}

// The numbered text of every row is its accessor's own text with its length;
// out of range, "" and 0.
TEST_F(Parse, FieldTextIsTheAccessorsTextWithItsLength) {
  // each TEXT field's number, as a host's table names it, and its accessor
#define ACC_TEXT(name) {VUND_TEXT_##name, vund_result_##name},
#define ACC_SIZE(name)
// The kinds without a text expand to nothing, so they add no entry to the table.
#define ACC_INT(name)
#define ACC_CATS(name)
#define ACC_TIME(name)
#define ACC_FLAG(name)
// Chooses the macro by the field's kind: a title of kind TEXT becomes {VUND_TEXT_title,
// vund_result_title}. The third argument is not used here.
#define ACC_(name, kind, camel) ACC_##kind(name)
  const struct {
    int field;
    const char *(*get)(int);
  } accessors[] = {VUND_ROW_FIELDS(ACC_)};
#undef ACC_
  // Makes sure that the table built from the field list covers every text number, so no field goes
  // unchecked below.
  ASSERT_EQ(std::size(accessors), size_t{VUND_TEXT_COUNT});
  // a text with an escaped NUL ends there, its length too
  const std::string nul =
      R"({"Results":[{"Title":"a\u0000b","Guid":"\u00e9\"x","Size":7}]})";
  // texts too long for the length a row keeps beside them, with and
  // without escapes, around that bound
  std::string longer = R"({"Results":[)";
  // The three texts of a row differ slightly in length: n bytes for the title, n + 2 for the guid
  // with its quote and x, and n + 1 for the link, whose last letter takes two bytes in UTF-8. The
  // sizes thus fall just under, on and over 16383.
  for (size_t n : {size_t{16382}, size_t{16383}, size_t{16384}, size_t{70000}})
    longer += R"({"Title":")" + std::string(n, 't') + R"(","Guid":")" +
              std::string(n, 'g') + R"(\"x","Link":")" +
              std::string(n - 1, 'l') + "\\u00e9" + R"("},)";
  longer.back() = ']';
  longer += "}";
  const struct {
    std::string body;
    int (*parse)(const char *);
  } cases[] = {
      {fixture("parse/jackett_search.json"), vund_parse_jackett},
      {nul, vund_parse_jackett},
      {longer, vund_parse_jackett},
      {fixture("parse/radarr_releases.json"), vund_parse_arr_releases}};
  for (const auto &[body, parse] : cases) {
    parse(body.c_str());
    ASSERT_GT(vund_result_count(), 0) << body.substr(0, 60);
    // the result JSON gives every text whole, as the accessor does
    // one call: each vund_result_json() ends the text of the one before
    const char *json = vund_result_json();
    yyjson_doc *d = yyjson_read(json, strlen(json), YYJSON_READ_NOFLAG);
    ASSERT_NE(d, nullptr);
    yyjson_val *rows = yyjson_obj_get(yyjson_doc_get_root(d), "results");
    for (int i = 0; i < vund_result_count(); i++) {
      yyjson_val *row = yyjson_arr_get(rows, static_cast<size_t>(i));
      EXPECT_STREQ(yyjson_get_str(yyjson_obj_get(row, "title")),
                   vund_result_title(i));
      EXPECT_STREQ(yyjson_get_str(yyjson_obj_get(row, "guid")),
                   vund_result_guid(i));
      EXPECT_STREQ(yyjson_get_str(yyjson_obj_get(row, "link")),
                   vund_result_link(i));
    }
    yyjson_doc_free(d);
    for (int i = 0; i < vund_result_count(); i++)
      for (const auto &a : accessors) {
        SCOPED_TRACE(std::to_string(i) + "/" + std::to_string(a.field));
        // A value that no expected length equals by accident in these rows would mask nothing, so
        // the call must overwrite 99 even for an empty text.
        size_t len = 99;
        const char *s = vund_result_field_text(i, a.field, &len);
        // Both sides are char pointers, so this compares addresses: the numbered text is the very
        // text of the accessor and not a copy.
        EXPECT_EQ(s, a.get(i));
        EXPECT_EQ(len, strlen(s));
        EXPECT_EQ(vund_result_field_text(i, a.field, nullptr), s);
      }
  }
  const int n = vund_result_count();
  // Uses the row count of the last answer parsed above. It tries both sides of the valid range for
  // the row and for the field number.
  const struct {
    int i, field;
  } outside[] = {{-1, 0}, {n, 0}, {0, -1}, {0, VUND_TEXT_COUNT}, {0, 1 << 30}};
  for (const auto &o : outside) {
    size_t len = 99;
    EXPECT_STREQ(vund_result_field_text(o.i, o.field, &len), "");
    // Out of range the length is set to 0 and not left at 99, so a caller can use it without
    // checking first.
    EXPECT_EQ(len, 0u);
  }
}

// A block read of a field gives, row by row, what the field's own accessor
// gives: every field, over answers with absent values, at every offset of
// blocks of a few sizes, the last one cut short at the end of the set.
TEST_F(Parse, BlockReadsAreTheAccessorsAnswers) {
#define TXT_TEXT(name) {VUND_TEXT_##name, vund_result_##name},
#define TXT_SIZE(name)
#define TXT_INT(name)
#define TXT_CATS(name)
#define TXT_TIME(name)
#define TXT_FLAG(name)
#define TXT_(name, kind, camel) TXT_##kind(name)
  const struct {
    int field;
    const char *(*get)(int);
  } texts[] = {VUND_ROW_FIELDS(TXT_)};
#undef TXT_
  // each number field's accessor, as the block read widens it
#define NUM_TEXT(name)
// The size accessor returns a code and writes the number elsewhere, so it needs its own wrapper.
// An unknown size, or one beyond LLONG_MAX, becomes -1 as in the block read.
#define NUM_SIZE(name)                                              \
  {VUND_NUM_##name, [](int i) -> long long {                        \
     unsigned long long v = 0;                                      \
     return vund_result_##name(i, &v) == VUND_OK &&                 \
                    v <= static_cast<unsigned long long>(LLONG_MAX) \
                ? static_cast<long long>(v)                         \
                : -1;                                               \
   }},
#define NUM_INT(name) \
  {VUND_NUM_##name, [](int i) -> long long { return vund_result_##name(i); }},
// For categories the block read gives how many there are, not the categories themselves.
#define NUM_CATS(name) \
  {VUND_NUM_##name,    \
   [](int i) -> long long { return vund_result_##name##_count(i); }},
// Dates and marks need no more than widening, so they share the int form; for a date the value is
// a long long already.
#define NUM_TIME(name) NUM_INT(name)
#define NUM_FLAG(name) NUM_INT(name)
#define NUM_(name, kind, camel) NUM_##kind(name)
  const struct {
    int field;
    long long (*get)(int);
  } numbers[] = {VUND_ROW_FIELDS(NUM_)};
#undef NUM_
  ASSERT_EQ(std::size(texts), size_t{VUND_TEXT_COUNT});
  // Checks the number table in the same way as the texts, so a field added to the list cannot be
  // left out unnoticed.
  ASSERT_EQ(std::size(numbers), size_t{VUND_NUM_COUNT});
  // rows without any of the optional values, one with every one, a size
  // beyond what a long long holds, a title with an escaped NUL
  const std::string sparse =
      R"({"Results":[{"Title":"bare"},{"Title":"a\u0000b","Size":0,)"
      R"("Seeders":0,"Peers":0,"Files":0,"Category":[2000,2010],)"
      R"("PublishDate":"2021-02-03T04:05:06Z","DownloadVolumeFactor":0.5,)"
      R"("Imdb":133093,"TMDb":603,"TVDBId":81189},)"
      R"({"Title":"huge","Size":18446744073709551615},{}]})";
  const struct {
    std::string body;
    int (*parse)(const char *);
  } cases[] = {{fixture("parse/jackett_search.json"), vund_parse_jackett},
               {fixture("parse/sonarr_releases.json"), vund_parse_arr_releases},
               {fixture("parse/radarr_releases.json"), vund_parse_arr_releases},
               {sparse, vund_parse_jackett}};
  for (const auto &[body, parse] : cases) {
    parse(body.c_str());
    const int n = vund_result_count();
    ASSERT_GT(n, 0) << body.substr(0, 60);
    // Covers blocks smaller than the set, exactly its size and larger than it.
    for (int block : {1, 2, 3, n, n + 7, 4096}) {
      SCOPED_TRACE("block " + std::to_string(block));
      // One slot more than the block asks for, so there is an entry after the block even when it
      // is filled completely.
      std::vector<const char *> t(static_cast<size_t>(block) + 1);
      std::vector<size_t> len(t.size());
      std::vector<long long> v(t.size());
      for (int first = 0; first < n; first += block) {
        // The rows still to come may be fewer than the block. With 4 rows and blocks of 3, the
        // second read starts at row 3 and gives 1.
        const int want = std::min(block, n - first);
        for (const auto &f : texts) {
          SCOPED_TRACE(std::to_string(first) + " text " +
                       std::to_string(f.field));
          // Marks the slots again before each field, so that a value left by the previous field
          // cannot pass for a fresh one.
          t.assign(t.size(), nullptr);
          len.assign(len.size(), 99);
          ASSERT_EQ(
              vund_result_texts(first, block, f.field, t.data(), len.data()),
              want);
          for (int k = 0; k < want; k++) {
            size_t one = 0;
            const char *s = vund_result_field_text(first + k, f.field, &one);
            // Compares addresses, so the block read has to hand out the stored texts themselves,
            // both here and against the accessor on the next line.
            EXPECT_EQ(t[k], s);
            EXPECT_EQ(t[k], f.get(first + k));
            EXPECT_EQ(len[k], one);
          }
          // nothing beyond the rows read
          for (size_t k = static_cast<size_t>(want); k < t.size(); k++) {
            EXPECT_EQ(t[k], nullptr);
            EXPECT_EQ(len[k], 99u);
          }
        }
        for (const auto &f : numbers) {
          SCOPED_TRACE(std::to_string(first) + " number " +
                       std::to_string(f.field));
          // The mark is -99 because -1 is a valid answer for an unknown value.
          v.assign(v.size(), -99);
          ASSERT_EQ(vund_result_numbers(first, block, f.field, v.data()), want);
          for (int k = 0; k < want; k++) EXPECT_EQ(v[k], f.get(first + k));
          for (size_t k = static_cast<size_t>(want); k < v.size(); k++)
            EXPECT_EQ(v[k], -99);
        }
      }
    }
  }
  // the sparse rows hold what the table above cannot tell apart from a
  // fault in both: the absent values themselves
  long long v[4] = {};
  // The sparse answer was parsed last, so its rows are still the current set. Row 1 has the known
  // size 0, while rows 0 and 2 give -1, one for a missing size and one for a size too large.
  EXPECT_EQ(vund_result_numbers(0, 4, VUND_NUM_size, v), 4);
  EXPECT_EQ(v[0], -1);
  EXPECT_EQ(v[1], 0);
  EXPECT_EQ(v[2], -1);
  EXPECT_EQ(vund_result_numbers(0, 4, VUND_NUM_category, v), 4);
  // Missing categories give a count of 0 and not -1.
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(v[1], 2);
  const char *t[4] = {};
  size_t len[4] = {};
  EXPECT_EQ(vund_result_texts(0, 4, VUND_TEXT_title, t, len), 4);
  // The escaped NUL ends the title after its first letter, and the length agrees with that.
  EXPECT_STREQ(t[1], "a");
  EXPECT_EQ(len[1], 1u);
  EXPECT_STREQ(t[3], "");
  EXPECT_EQ(len[3], 0u);
}

// Where a block read fills nothing: past the end, and the refusals, which
// leave the arrays as they were; either text array alone is filled alone.
TEST_F(Parse, BlockReadsAtTheEdges) {
  vund_parse_jackett(fixture("parse/jackett_search.json").c_str());
  const int n = vund_result_count();
  ASSERT_GT(n, 1);
  // A read starting at or past the end gives 0 rows, and one that runs over the end gives what is
  // left, so n - 1 with INT_MAX gives 1. The sum of first and count may exceed an int. A bad field
  // number is refused even where no row would be read.
  const struct {
    int first, count, text_field, number_field, want;
  } cases[] = {
      {n, 1, 0, 0, 0},
      {n + 5, 3, 0, 0, 0},
      {INT_MAX, INT_MAX, 0, 0, 0},
      {0, 0, 0, 0, 0},
      {n - 1, INT_MAX, 0, 0, 1},
      {-1, 1, 0, 0, VUND_ERR_INVALID_ARG},
      {INT_MIN, 1, 0, 0, VUND_ERR_INVALID_ARG},
      {0, -1, 0, 0, VUND_ERR_INVALID_ARG},
      {0, 1, -1, -1, VUND_ERR_INVALID_ARG},
      {0, 1, VUND_TEXT_COUNT, VUND_NUM_COUNT, VUND_ERR_INVALID_ARG},
      {0, 1, 1 << 30, 1 << 30, VUND_ERR_INVALID_ARG},
      {n, 1, VUND_TEXT_COUNT, VUND_NUM_COUNT, VUND_ERR_INVALID_ARG},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.count) + " " +
                 std::to_string(c.text_field));
    // Two slots are enough, as no row of the table expects more than one row back.
    const char *t[2] = {nullptr, nullptr};
    size_t len[2] = {99, 99};
    long long v[2] = {-99, -99};
    // a count beyond the set is safe: only the rows read are written
    EXPECT_EQ(vund_result_texts(c.first, c.count, c.text_field, t, len),
              c.want);
    EXPECT_EQ(vund_result_numbers(c.first, c.count, c.number_field, v), c.want);
    // A refusal is a negative code, so the check then starts at slot 0 and expects both slots
    // untouched.
    for (int k = c.want > 0 ? c.want : 0; k < 2; k++) {
      EXPECT_EQ(t[k], nullptr);
      EXPECT_EQ(len[k], 99u);
      EXPECT_EQ(v[k], -99);
    }
  }
  // nowhere to write
  EXPECT_EQ(vund_result_texts(0, 1, 0, nullptr, nullptr), VUND_ERR_INVALID_ARG);
  EXPECT_EQ(vund_result_numbers(0, 1, VUND_NUM_seeders, nullptr),
            VUND_ERR_INVALID_ARG);
  // one array alone
  const char *t[2] = {};
  size_t len[2] = {99, 99};
  // Either output may be left out as long as the other is given.
  EXPECT_EQ(vund_result_texts(0, 2, VUND_TEXT_title, t, nullptr), 2);
  EXPECT_EQ(t[1], vund_result_title(1));
  EXPECT_EQ(vund_result_texts(0, 2, VUND_TEXT_title, nullptr, len), 2);
  EXPECT_EQ(len[1], strlen(vund_result_title(1)));
  // a read leaves no result code or error behind
  const int rc = vund_last_rc();
  const std::string error = vund_last_error();
  EXPECT_EQ(vund_result_texts(-1, 1, 0, t, len), VUND_ERR_INVALID_ARG);
  EXPECT_EQ(vund_last_rc(), rc);
  EXPECT_EQ(vund_last_error(), error);
  // a replaced set is read as the new one
  vund_reset();
  // After the reset there are no rows, so a valid read gives 0 and not an error.
  EXPECT_EQ(vund_result_texts(0, 2, VUND_TEXT_title, t, len), 0);
  long long v[2] = {};
  EXPECT_EQ(vund_result_numbers(0, 2, VUND_NUM_size, v), 0);
}

}  // namespace
