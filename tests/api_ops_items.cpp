// The item lists (calendar, history since, wanted, health, disk space): the
// exact requests per service, the refusals that send nothing, the answers'
// shapes through the accessors and the item document.
#include <limits.h>

#include "api_ops_util.h"

using namespace ops;

namespace {

// 2024-03-05T00:00:00Z and a week later.
constexpr long long kMar5 = 1709596800, kMar12 = 1710201600;

// Only the Sonarr request asks for includeSeries=true, because series_title is read from the
// series object nested in each record. The requests are matched against the whole URL, so the
// order of the parameters counts too.
const std::string kSCal = url(1, "/api/v3/calendar",
                              "start=2024-03-05T00:00:00Z&end=2024-03-12T00:00:"
                              "00Z&includeSeries=true");
// Both URLs spell kMar5 and kMar12 as UTC times. Whoever changes those constants has to change the
// two strings and the logged steps in the first test with them.
const std::string kRCal =
    url(2, "/api/v3/calendar",
        "start=2024-03-05T00:00:00Z&end=2024-03-12T00:00:00Z");

// The filled fields of item i as the accessors give them: "json=value" each,
// texts quoted, in the list's order.
std::string item(int i) {
  // An item with nothing filled gives an empty string, which is what the {} record in
  // MembersOfOneRecord expects.
  std::string s;
  auto text = [&](const char *json, int f) {
    const std::string t = vund_item_text(i, f);
    // An empty text is skipped, so an absent field and one filled with an empty text look alike
    // here. TheItemDocument tells the two apart through vund_items_json.
    if (!t.empty())
      s += std::string(s.empty() ? "" : " ") + json + "=\"" + t + "\"";
  };
  auto number = [&](const char *json, int f) {
    const long long n = vund_item_number(i, f);
    // The accessor answers -1 for a field without a value, while 0 is a value of its own: season=0
    // and has_file=0 have to appear in the result.
    if (n != -1)
      s += std::string(s.empty() ? "" : " ") + json + "=" + std::to_string(n);
  };
// VUND_ITEM_FIELDS expands ITEM_ for its fields, and the pasted kind picks the lambda: the text
// field PATH becomes text("path", VUND_ITEM_PATH). A field added to that list shows up here by
// itself, and then also in the expected strings of records that fill it.
#define ITEM_TEXT(name, json) text(json, VUND_ITEM_##name);
#define ITEM_NUMBER(name, json) number(json, VUND_ITEM_##name);
#define ITEM_(name, value, kind, json) ITEM_##kind(name, json)
  VUND_ITEM_FIELDS(ITEM_)
#undef ITEM_
#undef ITEM_NUMBER
#undef ITEM_TEXT
  return s;
}

// This reads the list the library holds at the moment, so it has to run before another list call
// or a reset replaces that list.
std::vector<std::string> items() {
  std::vector<std::string> v;
  for (int i = 0; i < vund_item_count(); i++) v.push_back(item(i));
  return v;
}

using strings = std::vector<std::string>;

// A list call on service svc, by kind, with the arguments the URLs below use.
enum list { CAL, HIST, WANTED, HEALTH, DISK };
// The arguments are fixed: the week from kMar5 for the calendar, kMar5 for the history, page 2 of
// 50 for the wanted list. The URL in a case has to spell the same values, or the request misses
// the answer set for it. DISK takes the default branch, so the function returns a value on each
// path.
int call(list l, int svc) {
  switch (l) {
    case CAL:
      return vund_calendar(svc, kMar5, kMar12);
    case HIST:
      return vund_history_since(svc, kMar5);
    case WANTED:
      return vund_wanted_missing(svc, 2, 50);
    case HEALTH:
      return vund_health(svc);
    default:
      return vund_disk_space(svc);
  }
}

// Each case pairs the full URL with the one log entry the call leaves. The step names only the
// caller's own parameters: Sonarr's history request also carries includeSeries and includeEpisode,
// but its step stops at the date.
TEST(OpsItems, EachListSendsTheServicesRequest) {
  const struct {
    list l;
    int svc;
    std::string url;
    // The body is the emptiest answer the list accepts: a bare array, or for the wanted list an
    // object with an empty records array.
    const char *body;
    const char *key;
    const char *step;
  } cases[] = {
      {CAL, 1, kSCal, "[]", "SonarrV3_Calendar",
       "Reading calendar: start=2024-03-05T00:00:00Z&end=2024-03-12T00:00:00Z"},
      {CAL, 2, kRCal, "[]", "RadarrV3_Calendar",
       "Reading calendar: start=2024-03-05T00:00:00Z&end=2024-03-12T00:00:00Z"},
      {HIST, 1,
       url(1, "/api/v3/history/since",
           "date=2024-03-05T00:00:00Z&includeSeries=true&includeEpisode=true"),
       "[]", "SonarrV3_History_Since",
       "Reading history: date=2024-03-05T00:00:00Z"},
      {HIST, 2, url(2, "/api/v3/history/since", "date=2024-03-05T00:00:00Z"),
       "[]", "RadarrV3_History_Since",
       "Reading history: date=2024-03-05T00:00:00Z"},
      {WANTED, 1,
       url(1, "/api/v3/wanted/missing",
           "page=2&pageSize=50&includeSeries=true"),
       R"({"records":[]})", "SonarrV3_Wanted_Missing",
       "Reading wanted list: page=2&pageSize=50"},
      {WANTED, 2, url(2, "/api/v3/wanted/missing", "page=2&pageSize=50"),
       R"({"records":[]})", "RadarrV3_Wanted_Missing",
       "Reading wanted list: page=2&pageSize=50"},
      {HEALTH, 1, url(1, "/api/v3/health"), "[]", "SonarrV3_Health",
       "Reading health"},
      {HEALTH, 2, url(2, "/api/v3/health"), "[]", "RadarrV3_Health",
       "Reading health"},
      {HEALTH, 3, url(3, "/api/v1/health"), "[]", "ProwlarrV1_Health",
       "Reading health"},
      {DISK, 1, url(1, "/api/v3/diskspace"), "[]", "SonarrV3_DiskSpace",
       "Reading disk space"},
      {DISK, 2, url(2, "/api/v3/diskspace"), "[]", "RadarrV3_DiskSpace",
       "Reading disk space"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.url);
    // Starting afresh per case is what lets the counts below be exactly 1 and the log hold a
    // single entry.
    start();
    set(k.url, 200, k.body);
    EXPECT_EQ(call(k.l, k.svc), VUND_OK);
    EXPECT_STREQ(vund_last_error(), "");
    // One request to the expected URL and one request in total: together they rule out an extra
    // call to some other address.
    EXPECT_EQ(calls(k.url), 1);
    EXPECT_EQ(vund_fake_calls(nullptr), 1);
    EXPECT_EQ(vund_item_count(), 0);
    EXPECT_EQ(log_entries(), (entries{{k.key, k.step}}));
  }
}

// The cases sit where calendar arithmetic goes wrong: the epoch itself, the leap day of 2000, the
// end of February 2100, and the last second of the year 9999, which is also the largest time
// accepted. The next second, 253402300800, is refused in RefusalsSendNothing.
TEST(OpsItems, TimesGoOutAsUtc) {
  const struct {
    long long since;
    const char *date;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {951782400, "2000-02-29T00:00:00Z"},  // a leap day of a century
      {1709577727, "2024-03-04T18:42:07Z"},
      {4107542399, "2100-02-28T23:59:59Z"},  // 2100 is no leap year
      {253402300799, "9999-12-31T23:59:59Z"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.date);
    start();
    // The expected date is part of the URL, so a wrongly formatted time shows as a count of 0 for
    // this address.
    const std::string u =
        url(2, "/api/v3/history/since", std::string("date=") + k.date);
    set(u, 200, "[]");
    EXPECT_EQ(vund_history_since(VUND_SVC_RADARR, k.since), VUND_OK);
    EXPECT_EQ(calls(u), 1);
  }
}

// The cases cover a service that lacks the list, service numbers below and above the valid ones,
// times outside 0 to 253402300799, a reversed range, and pages or page sizes out of bounds. The
// message names the service and the list, and for a bad value also the value and, where there is
// one, its range.
TEST(OpsItems, RefusalsSendNothing) {
  const struct {
    std::function<int()> f;
    const char *msg;
  } cases[] = {
      {[] { return call(CAL, VUND_SVC_JACKETT); }, "Jackett has no calendar"},
      {[] { return call(HIST, VUND_SVC_JACKETT); }, "Jackett has no history"},
      {[] { return call(HEALTH, VUND_SVC_JACKETT); }, "Jackett has no health"},
      {[] { return call(CAL, VUND_SVC_PROWLARR); }, "Prowlarr has no calendar"},
      {[] { return call(WANTED, VUND_SVC_PROWLARR); },
       "Prowlarr has no wanted list"},
      {[] { return call(DISK, VUND_SVC_PROWLARR); },
       "Prowlarr has no disk space"},
      {[] { return call(DISK, -1); }, "unknown service -1"},
      {[] { return call(HEALTH, VUND_SVC_COUNT); }, "unknown service 4"},
      {[] { return vund_calendar(1, -1, kMar12); },
       "Sonarr calendar: time -1 is not 0 to 253402300799"},
      {[] { return vund_calendar(2, kMar5, 253402300800); },
       "Radarr calendar: time 253402300800 is not 0 to 253402300799"},
      {[] { return vund_calendar(2, kMar12, kMar5); },
       "Radarr calendar: end 1709596800 before start 1710201600"},
      {[] { return vund_history_since(1, LLONG_MIN); },
       "Sonarr history: time -9223372036854775808 is not 0 to 253402300799"},
      {[] { return vund_wanted_missing(1, 0, 10); },
       "Sonarr wanted list: page 0 (from 1)"},
      {[] { return vund_wanted_missing(2, 1, 0); },
       "Radarr wanted list: page size 0 (1 to 10000)"},
      {[] { return vund_wanted_missing(2, 1, 10001); },
       "Radarr wanted list: page size 10001 (1 to 10000)"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.msg);
    start();
    set(kSCal, 200, fixture("ops/sonarr_calendar.json"));
    // A good calendar call comes first so that there are two items to lose. Without it the empty
    // list checked below would prove nothing.
    ASSERT_EQ(call(CAL, 1), VUND_OK);
    ASSERT_EQ(vund_item_count(), 2);
    // The code is both returned and kept for vund_last_rc.
    EXPECT_EQ(k.f(), VUND_ERR_INVALID_ARG);
    EXPECT_EQ(vund_last_rc(), VUND_ERR_INVALID_ARG);
    EXPECT_STREQ(vund_last_error(), k.msg);
    EXPECT_EQ(vund_fake_calls(nullptr), 1);  // the calendar's alone
    // The calendar call before was answered with 200. A refused call has no HTTP status, so the
    // old one must not linger.
    EXPECT_EQ(vund_last_http_code(), 0);
    // a refused call replaces the list all the same
    EXPECT_EQ(vund_item_count(), 0);
    // -1 stands for an unknown total, not for an empty list; a total of 0 is a real answer, as
    // WantedCarriesTheTotal shows.
    EXPECT_EQ(vund_item_total(), -1);
    EXPECT_STREQ(vund_items_json(), R"({"service":"","list":"","items":[]})");
  }
}

// In a calendar the episode is the item itself, so subject_id repeats id. In a history record the
// two differ: id is the record's and subject_id the episode's.
TEST(OpsItems, SonarrCalendarOnePerEpisode) {
  start();
  set(kSCal, 200, fixture("ops/sonarr_calendar.json"));
  ASSERT_EQ(vund_calendar(VUND_SVC_SONARR, kMar5, kMar12), VUND_OK);
  EXPECT_EQ(items(),
            (strings{"id=42 subject_id=42 series_id=7 title=\"The Breakwater\" "
                     "series_title=\"Harbor Lights\" season=1 episode=5 "
                     "date=1709686800 kind=\"airing\" has_file=0 monitored=1",
                     // a special (season 0), the date with a fraction
                     "id=101 subject_id=101 series_id=9 title=\"Special: "
                     "Behind the Scenes\" series_title=\"Other Show\" season=0 "
                     "episode=2 date=1709778600 kind=\"airing\" has_file=1 "
                     "monitored=0"}));
  EXPECT_EQ(vund_item_total(), -1);
  // Both episodes became items, so there is nothing to warn about.
  EXPECT_EQ(warnings(), strings{});
}

// One movie can give several items, one for each of its release dates in the range, with the kind
// naming the date. Movie 31 appears twice, on March 8 as digital and on March 10 as physical,
// under the same id, so an id does not identify an item of this list.
TEST(OpsItems, RadarrCalendarOnePerReleaseDateInTheRange) {
  start();
  set(kRCal, 200, fixture("ops/radarr_calendar.json"));
  ASSERT_EQ(vund_calendar(VUND_SVC_RADARR, kMar5, kMar12), VUND_OK);
  // the cinema date of 2023 is outside; digital comes before physical
  EXPECT_EQ(items(),
            (strings{"id=31 subject_id=31 title=\"The Lantern Keeper\" "
                     "date=1709856000 kind=\"digital\" has_file=0 monitored=1",
                     "id=31 subject_id=31 title=\"The Lantern Keeper\" "
                     "date=1710028800 kind=\"physical\" has_file=0 monitored=1",
                     "id=44 subject_id=44 title=\"Quiet Tides\" "
                     "date=1709856000 kind=\"cinemas\" has_file=0 "
                     "monitored=1"}));
  // the range's ends belong to it; a movie with no date inside is left out
  // and said so
  const std::string edge =
      R"([{"id":1,"inCinemas":"2024-03-05T00:00:00Z",)"
      R"("digitalRelease":"2024-03-12T00:00:00Z"},)"
      R"({"id":2,"inCinemas":"2024-03-12T00:00:01Z"},{"id":3}])";
  // A second start, so the warnings and items below come from the edge answer alone.
  start();
  set(kRCal, 200, edge);
  ASSERT_EQ(vund_calendar(VUND_SVC_RADARR, kMar5, kMar12), VUND_OK);
  // Movie 1 has dates exactly at kMar5 and kMar12, and both stay. Movie 2 lies one second past the
  // end, and movie 3 has no date at all.
  EXPECT_EQ(items(),
            (strings{"id=1 subject_id=1 date=1709596800 kind=\"cinemas\"",
                     "id=1 subject_id=1 date=1710201600 kind=\"digital\""}));
  // The count is of movies, not of dates: movies 2 and 3 give the 2.
  EXPECT_EQ(warnings(),
            strings{"Radarr calendar: 2 entries without a date in the range "
                    "left out"});
}

// The fixtures' records are dated March 4, before the kMar5 that was asked for, and are still
// expected. Unlike Radarr's calendar, the history is not filtered again by date: what the service
// answers is listed.
TEST(OpsItems, HistoryRecords) {
  start();
  // Sonarr needs both include parameters here, since series_title comes from the nested series,
  // and season and episode from the nested episode.
  const std::string su =
      url(1, "/api/v3/history/since",
          "date=2024-03-05T00:00:00Z&includeSeries=true&includeEpisode=true");
  set(su, 200, fixture("ops/sonarr_history_since.json"));
  ASSERT_EQ(vund_history_since(VUND_SVC_SONARR, kMar5), VUND_OK);
  EXPECT_EQ(
      items(),
      (strings{"id=90021 subject_id=42 series_id=7 "
               "title=\"Harbor.Lights.S01E05.720p.HDTV.x264-GRP\" "
               "series_title=\"Harbor Lights\" season=1 episode=5 "
               "date=1709577727 kind=\"grabbed\" "
               "download_id=\"SABnzbd_nzo_kd4xq2\" quality=\"HDTV-720p\"",
               "id=90022 subject_id=42 series_id=7 "
               "title=\"Harbor.Lights.S01E05.720p.HDTV.x264-GRP\" "
               "series_title=\"Harbor Lights\" season=1 episode=5 "
               "date=1709578991 kind=\"downloadFolderImported\" "
               "download_id=\"SABnzbd_nzo_kd4xq2\" quality=\"HDTV-720p\""}));
  start();
  const std::string ru =
      url(2, "/api/v3/history/since", "date=2024-03-05T00:00:00Z");
  set(ru, 200, fixture("ops/radarr_history_since.json"));
  ASSERT_EQ(vund_history_since(VUND_SVC_RADARR, kMar5), VUND_OK);
  // For Radarr the subject is the movie, 31 here, and the series fields stay unfilled.
  EXPECT_EQ(items(),
            (strings{"id=5501 subject_id=31 "
                     "title=\"The.Lantern.Keeper.2024.1080p.WEB.h264-GRP\" "
                     "date=1709578991 kind=\"downloadFailed\" "
                     "download_id=\"qb-hash-77\" quality=\"WEBDL-1080p\""}));
}

// One record's members and what the accessors make of them, for each list.
TEST(OpsItems, MembersOfOneRecord) {
  // The history of Radarr serves most cases because it has ids, dates, plain texts and a nested
  // quality in one record, with no parameters beyond the date.
  const std::string kHist =
      url(2, "/api/v3/history/since", "date=2024-03-05T00:00:00Z");
  // A case gives one record and the exact text item() makes of it. A member of the wrong type or
  // range leaves just its own field unfilled; it does not fail the call or drop the record. The id
  // 4294967297 is there because cutting it to 32 bits would give a plausible 1, and 20:03:11+01:00
  // because it must come out as 19:03:11 UTC.
  const struct {
    list l;
    int svc;
    std::string url;
    const char *record;
    const char *want;
  } cases[] = {
      // nothing known, nothing filled; nulls are absent members
      {HIST, 2, kHist, "{}", ""},
      {HIST, 2, kHist,
       R"({"id":null,"movieId":null,"sourceTitle":null,"date":null,)"
       R"("quality":null,"eventType":null})",
       ""},
      // ids: JSON integers in 1..INT_MAX only
      {HIST, 2, kHist, R"({"id":2147483647,"movieId":1})",
       "id=2147483647 subject_id=1"},
      {HIST, 2, kHist, R"({"id":2147483648,"movieId":0})", ""},
      {HIST, 2, kHist, R"({"id":-5,"movieId":4294967297})", ""},
      {HIST, 2, kHist, R"({"id":12.0,"movieId":"12"})", ""},
      {HIST, 2, kHist, R"({"id":true,"movieId":[3]})", ""},
      // dates: with and without fraction and zone; before 1970 or garbage
      // is none
      {HIST, 2, kHist, R"({"date":"2024-03-04T19:03:11"})", "date=1709578991"},
      {HIST, 2, kHist, R"({"date":"2024-03-04T19:03:11.9999999Z"})",
       "date=1709578991"},
      {HIST, 2, kHist, R"({"date":"2024-03-04T20:03:11+01:00"})",
       "date=1709578991"},
      {HIST, 2, kHist, R"({"date":"1969-12-31T23:59:59Z"})", ""},
      {HIST, 2, kHist, R"({"date":"yesterday"})", ""},
      {HIST, 2, kHist, R"({"date":1709578991})", ""},
      // texts: numbers give their text, an array or object nothing
      {HIST, 2, kHist, R"({"downloadId":12345,"eventType":["grabbed"]})",
       "download_id=\"12345\""},
      {HIST, 2, kHist, R"({"quality":{"quality":"HDTV-720p"}})", ""},
      {HIST, 2, kHist, R"({"quality":{"quality":{"name":"Bluray-2160p"}}})",
       "quality=\"Bluray-2160p\""},
      // the service's own member names, in any letter case
      {HIST, 2, kHist, R"({"ID":7,"SourceTitle":"x"})", "id=7 title=\"x\""},
      // a Sonarr record without the included series or episode
      {HIST, 1,
       url(1, "/api/v3/history/since",
           "date=2024-03-05T00:00:00Z&includeSeries=true&includeEpisode=true"),
       R"({"id":3,"episodeId":4,"seriesId":5,"series":null,"episode":7})",
       "id=3 subject_id=4 series_id=5"},
      // disks: real sizes, reals as whole bytes, negative none
      {DISK, 2, url(2, "/api/v3/diskspace"),
       R"({"path":"/mnt/big","freeSpace":17592186044416,)"
       R"("totalSpace":9223372036854775807})",
       "path=\"/mnt/big\" free=17592186044416 total=9223372036854775807"},
      {DISK, 2, url(2, "/api/v3/diskspace"),
       R"({"freeSpace":1.5e3,"totalSpace":-1,"label":null})", "free=1500"},
      {DISK, 2, url(2, "/api/v3/diskspace"),
       R"({"freeSpace":"1000","totalSpace":1e300})", ""},
      // flags and numbers of an episode
      {WANTED, 1,
       url(1, "/api/v3/wanted/missing",
           "page=2&pageSize=50&includeSeries=true"),
       R"({"id":9,"seasonNumber":-1,"episodeNumber":2147483648,)"
       R"("hasFile":1,"monitored":"true","series":{"title":5}})",
       "id=9 subject_id=9 series_title=\"5\" kind=\"airing\""},
      // the wanted list of Radarr dates a movie by its earliest release
      {WANTED, 2, url(2, "/api/v3/wanted/missing", "page=2&pageSize=50"),
       R"({"id":31,"title":"T","physicalRelease":"2024-03-10T00:00:00Z",)"
       R"("digitalRelease":"2024-03-08T00:00:00Z","hasFile":false})",
       "id=31 subject_id=31 title=\"T\" date=1709856000 kind=\"digital\" "
       "has_file=0"},
      {HEALTH, 3, url(3, "/api/v1/health"),
       R"({"source":"IndexerLongTermStatusCheck","type":"error",)"
       R"("message":"All indexers are unavailable","wikiUrl":null})",
       "kind=\"error\" source=\"IndexerLongTermStatusCheck\" "
       "message=\"All indexers are unavailable\""},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.record);
    start();
    // The record is wrapped as the list's own answer: a bare array, or for the wanted list the
    // records member of a paging object.
    const std::string rec = std::string("[") + k.record + "]";
    set(k.url, 200,
        k.l == WANTED ? R"({"totalRecords":1,"records":)" + rec + "}" : rec);
    ASSERT_EQ(call(k.l, k.svc), VUND_OK) << vund_last_error();
    // Even {} counts as an item. An object without usable members is kept with nothing filled,
    // unlike the non-object entries in TenThousandItemsAtMost, which are ignored.
    ASSERT_EQ(vund_item_count(), 1);
    EXPECT_EQ(item(0), k.want);
  }
}

// The total is the service's count over the whole list and has nothing to do with the page read:
// the fixture holds one record and says 57.
TEST(OpsItems, WantedCarriesTheTotal) {
  start();
  // This asks for page 1 of 10, not the page 2 of 50 that call() uses, so the tests below call
  // vund_wanted_missing directly.
  const std::string u =
      url(1, "/api/v3/wanted/missing", "page=1&pageSize=10&includeSeries=true");
  set(u, 200, fixture("ops/sonarr_wanted_missing.json"));
  ASSERT_EQ(vund_wanted_missing(VUND_SVC_SONARR, 1, 10), VUND_OK);
  EXPECT_EQ(vund_item_total(), 57);
  EXPECT_EQ(items(),
            (strings{"id=42 subject_id=42 series_id=7 title=\"The Breakwater\" "
                     "series_title=\"Harbor Lights\" season=1 episode=5 "
                     "date=1709686800 kind=\"airing\" has_file=0 "
                     "monitored=1"}));
  // Only a non-negative JSON number is a total; null, a text and -3 leave it unknown at -1. A
  // total too large for an int is held at INT_MAX: 4294967296 is 2 to the 32nd, which plain
  // truncation would turn into a believable 0.
  const struct {
    const char *total;
    int want;
  } totals[] = {{"0", 0},
                {"null", -1},
                {"\"57\"", -1},
                {"-3", -1},
                {"4294967296", INT_MAX}};
  // The cases share one start. The new answer for the same URL replaces the last one, and each
  // call sets the total anew, so -1 after "null" also shows that the 0 before it did not stay.
  for (const auto &t : totals) {
    SCOPED_TRACE(t.total);
    set(u, 200,
        std::string(R"({"records":[],"totalRecords":)") + t.total + "}");
    ASSERT_EQ(vund_wanted_missing(VUND_SVC_SONARR, 1, 10), VUND_OK);
    EXPECT_EQ(vund_item_total(), t.want);
  }
}

// The second error entry has no wiki address and the first disk no label, and these are simply
// missing from the text instead of showing as empty.
TEST(OpsItems, HealthAndDisks) {
  start();
  set(url(1, "/api/v3/health"), 200, fixture("ops/health.json"));
  ASSERT_EQ(vund_health(VUND_SVC_SONARR), VUND_OK);
  EXPECT_EQ(
      items(),
      (strings{"kind=\"warning\" source=\"IndexerStatusCheck\" "
               "message=\"Indexers unavailable due to failures: Tracker One\" "
               "wiki=\"https://wiki.example.invalid/"
               "system#indexers-are-unavailable-due-to-failures\"",
               "kind=\"error\" source=\"UpdateCheck\" message=\"Cannot "
               "install update because startup folder is not writable\""}));
  set(url(2, "/api/v3/diskspace"), 200, fixture("ops/diskspace.json"));
  // No start in between: the disk list replaces the health list, and no health item is left among
  // the two disks.
  ASSERT_EQ(vund_disk_space(VUND_SVC_RADARR), VUND_OK);
  EXPECT_EQ(items(), (strings{"path=\"/\" free=23622320128 total=62725623808",
                              "path=\"/data/media\" label=\"media\" "
                              "free=1759218604441 total=4398046511104"}));
}

// An answer of the wrong shape is an error and not an empty list. The records of the wanted list
// have to be an array inside an object, so a bare [] fails there although it is fine for the
// others. A 404 there has a meaning of its own for Radarr, while Sonarr's stays a plain HTTP
// error.
TEST(OpsItems, AnswersThatAreNotTheList) {
  const struct {
    list l;
    int svc;
    std::string url;
    int status;
    const char *body;
    int rc;
    const char *msg;
  } cases[] = {
      {CAL, 1, kSCal, 200, R"({"records":[]})", VUND_ERR_JSON,
       "Sonarr calendar: not a JSON array"},
      {CAL, 2, kRCal, 200, "", VUND_ERR_JSON, "Radarr calendar: not JSON"},
      {CAL, 2, kRCal, 200, "[{]", VUND_ERR_JSON, "Radarr calendar: not JSON"},
      {DISK, 1, url(1, "/api/v3/diskspace"), 200, "null", VUND_ERR_JSON,
       "Sonarr disk space: not a JSON array"},
      {WANTED, 2, url(2, "/api/v3/wanted/missing", "page=2&pageSize=50"), 200,
       "[]", VUND_ERR_JSON,
       "Radarr wanted list: not a paging object with a records array"},
      {WANTED, 2, url(2, "/api/v3/wanted/missing", "page=2&pageSize=50"), 200,
       R"({"records":{}})", VUND_ERR_JSON,
       "Radarr wanted list: not a paging object with a records array"},
      // an older Radarr has no such endpoint
      {WANTED, 2, url(2, "/api/v3/wanted/missing", "page=2&pageSize=50"), 404,
       "", VUND_ERR_NOT_FOUND, "Radarr before 5.6 has no wanted list"},
      {WANTED, 1,
       url(1, "/api/v3/wanted/missing",
           "page=2&pageSize=50&includeSeries=true"),
       404, "", VUND_ERR_HTTP, "Sonarr wanted list: HTTP 404"},
      {HEALTH, 3, url(3, "/api/v1/health"), 401, "", VUND_ERR_AUTH,
       "Prowlarr health: HTTP 401 (API key rejected)"},
      {HEALTH, 2, url(2, "/api/v3/health"), 500, "[]", VUND_ERR_HTTP,
       "Radarr health: HTTP 500"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.msg);
    start();
    set(kSCal, 200, fixture("ops/sonarr_calendar.json"));
    // This fills the list before the failing call. The case's own answer is set only afterwards,
    // because the first case uses this same URL and would otherwise spoil the seeding.
    ASSERT_EQ(call(CAL, 1), VUND_OK);
    set(k.url, k.status, k.body);
    EXPECT_EQ(call(k.l, k.svc), k.rc);
    EXPECT_STREQ(vund_last_error(), k.msg);
    // A failed call empties the list just as a refused one does, so a caller cannot take old items
    // for the new answer.
    EXPECT_EQ(vund_item_count(), 0);
    EXPECT_EQ(vund_item_total(), -1);
    EXPECT_STREQ(vund_items_json(), R"({"service":"","list":"","items":[]})");
  }
}

// The limit counts items, not entries of the answer, and the call still succeeds when it cuts: the
// first 10000 are kept in order and a warning gives the number dropped.
TEST(OpsItems, TenThousandItemsAtMost) {
  std::string many = "[";
  // This makes 10003 objects with ids from 1, so 3 must be dropped.
  for (int i = 1; i <= VUND_MAX_ITEMS + 3; i++)
    many +=
        (i > 1 ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + "}";
  // Two entries that are no objects follow after the limit is passed. They are still counted, in a
  // warning of their own and not among the dropped.
  many += ",1,\"x\"]";
  start();
  set(url(2, "/api/v3/history/since", "date=2024-03-05T00:00:00Z"), 200, many);
  ASSERT_EQ(vund_history_since(VUND_SVC_RADARR, kMar5), VUND_OK);
  ASSERT_EQ(vund_item_count(), VUND_MAX_ITEMS);
  // The last index holds id 10000, so it is the tail that was cut.
  EXPECT_EQ(vund_item_number(VUND_MAX_ITEMS - 1, VUND_ITEM_ID), VUND_MAX_ITEMS);
  EXPECT_EQ(warnings(),
            (strings{"Radarr history: more than 10000 items, 3 dropped",
                     "Radarr history: 2 non-object entries ignored"}));
  // a calendar's movies count by their items
  std::string movies = "[";
  // Three dates in the range for each of 3334 movies make 10002 items. The first 3333 movies fill
  // 9999, the last one gets its cinema date in as number 10000, and its digital and physical dates
  // are the 2 dropped.
  for (int i = 1; i <= 3334; i++)
    movies += (i > 1 ? "," : "") +
              std::string(R"({"inCinemas":"2024-03-06T00:00:00Z",)"
                          R"("digitalRelease":"2024-03-07T00:00:00Z",)"
                          R"("physicalRelease":"2024-03-08T00:00:00Z","id":)") +
              std::to_string(i) + "}";
  movies += "]";
  set(kRCal, 200, movies);
  ASSERT_EQ(vund_calendar(VUND_SVC_RADARR, kMar5, kMar12), VUND_OK);
  EXPECT_EQ(vund_item_count(), VUND_MAX_ITEMS);
  EXPECT_EQ(item(VUND_MAX_ITEMS - 1),
            "id=3334 subject_id=3334 date=1709683200 kind=\"cinemas\"");
  // Just the calendar's warning is expected, though there was no start since the history call: the
  // warnings begin anew with each list call.
  EXPECT_EQ(warnings(),
            strings{"Radarr calendar: more than 10000 items, 2 dropped"});
}

// A wrong index or field is answered like an unfilled one, with an empty text or -1. This holds
// for both accessors and for a field of the other kind, so a caller never gets a null pointer in
// these cases.
TEST(OpsItems, AccessorsOutOfRange) {
  start();
  set(url(2, "/api/v3/diskspace"), 200, fixture("ops/diskspace.json"));
  ASSERT_EQ(vund_disk_space(VUND_SVC_RADARR), VUND_OK);
  EXPECT_STREQ(vund_item_text(1, VUND_ITEM_PATH), "/data/media");
  // The fixture has two disks, so index 2 is the first one past the end.
  EXPECT_STREQ(vund_item_text(2, VUND_ITEM_PATH), "");
  EXPECT_STREQ(vund_item_text(-1, VUND_ITEM_PATH), "");
  EXPECT_STREQ(vund_item_text(1, -1), "");
  EXPECT_STREQ(vund_item_text(1, 20), "");
  EXPECT_STREQ(vund_item_text(1, VUND_ITEM_FREE), "");  // a number field
  EXPECT_EQ(vund_item_number(1, VUND_ITEM_FREE), 1759218604441);
  EXPECT_EQ(vund_item_number(1, VUND_ITEM_PATH), -1);  // a text field
  EXPECT_EQ(vund_item_number(1, 20), -1);
  EXPECT_EQ(vund_item_number(INT_MIN, VUND_ITEM_FREE), -1);
}

// The list stays through every other call and goes with vund_reset.
TEST(OpsItems, KeptUntilTheNextListOrReset) {
  start();
  set(url(1, "/api/v3/health"), 200, fixture("ops/health.json"));
  ASSERT_EQ(vund_health(VUND_SVC_SONARR), VUND_OK);
  set(url(1, "/api/v3/queue", "page=1&pageSize=20"), 200,
      fixture("ops/sonarr_queue.json"));
  // A queue read, a parsed release list, a new configuration and a refused removal follow. None of
  // them is a list call in the sense of these tests, and the two health items must outlast them.
  ASSERT_EQ(vund_sonarr_queue(1, 20), VUND_OK);
  vund_parse_arr_releases(R"([{"title":"x"}])");
  EXPECT_EQ(vund_sonarr_configure("10.0.0.2", 0, 0, kKey), VUND_OK);
  EXPECT_EQ(vund_queue_remove(VUND_SVC_SONARR, 1, 0), VUND_ERR_NOT_ARMED);
  // Both the count and a text are checked, since a kept count over overwritten contents would be
  // no use.
  ASSERT_EQ(vund_item_count(), 2);
  EXPECT_STREQ(vund_item_text(0, VUND_ITEM_SOURCE), "IndexerStatusCheck");
  vund_reset();
  EXPECT_EQ(vund_item_count(), 0);
  // After the reset index 0 is out of range, so the accessor gives an empty text.
  EXPECT_STREQ(vund_item_text(0, VUND_ITEM_SOURCE), "");
  EXPECT_STREQ(vund_items_json(), R"({"service":"","list":"","items":[]})");
}

// The document names each filled field once, by the list's json names.
TEST(OpsItems, TheItemDocument) {
  start();
  // Before any list call the document is still valid JSON, with empty names and no items. Refused
  // and failed calls return to the same form.
  EXPECT_STREQ(vund_items_json(), R"({"service":"","list":"","items":[]})");
  set(kSCal, 200, fixture("ops/sonarr_calendar.json"));
  ASSERT_EQ(vund_calendar(VUND_SVC_SONARR, kMar5, kMar12), VUND_OK);
  EXPECT_STREQ(
      vund_items_json(),
      R"({"service":"sonarr","list":"calendar","items":[)"
      R"({"id":42,"subject_id":42,"series_id":7,"title":"The Breakwater",)"
      R"("series_title":"Harbor Lights","season":1,"episode":5,)"
      R"("date":1709686800,"kind":"airing","has_file":0,"monitored":1},)"
      R"({"id":101,"subject_id":101,"series_id":9,)"
      R"("title":"Special: Behind the Scenes","series_title":"Other Show",)"
      R"("season":0,"episode":2,"date":1709778600,"kind":"airing",)"
      R"("has_file":1,"monitored":0}]})");
  set(url(2, "/api/v3/diskspace"), 200,
      R"([{"path":"C:\\\"quoted\"\u00e9\n","label":"","freeSpace":0}])");
  // The path holds a backslash, quotes, a two-byte character and a newline. The document escapes
  // the first two and the newline again, and writes the character as raw UTF-8. A size of 0 is
  // written as well.
  ASSERT_EQ(vund_disk_space(VUND_SVC_RADARR), VUND_OK);
  // an empty text is filled, and written as such
  EXPECT_STREQ(
      vund_items_json(),
      "{\"service\":\"radarr\",\"list\":\"disk\",\"items\":[{\"path\":"
      "\"C:\\\\\\\"quoted\\\"\xC3\xA9\\n\",\"label\":\"\",\"free\":0}]}");
  // a text ends at an escaped NUL, as every text the library hands out
  set(url(3, "/api/v1/health"), 200, R"([{"message":"cut\u0000here"}])");
  ASSERT_EQ(vund_health(VUND_SVC_PROWLARR), VUND_OK);
  // What follows the NUL is lost in the document too, so it agrees with the accessor.
  EXPECT_STREQ(vund_item_text(0, VUND_ITEM_MESSAGE), "cut");
  EXPECT_STREQ(vund_items_json(),
               R"({"service":"prowlarr","list":"health","items":[)"
               R"({"message":"cut"}]})");
}

}  // namespace
