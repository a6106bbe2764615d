// The download queue of Sonarr and Radarr (GET /api/v3/queue), read into
// entries beside the result set, and its JSON document.
#include <limits.h>
#include <time.h>

#include "api_ops_util.h"

using namespace ops;

namespace {

// The tests use this one text to set the answer for a request, to make it fail and to count its
// calls, so it has to name the parameters as the library sends them, page before pageSize. svc is
// 1 for Sonarr and 2 for Radarr, which has to match the vund_sonarr_queue or vund_radarr_queue
// call that follows.
std::string queue_url(int svc, int page, int size) {
  return url(
      svc, "/api/v3/queue",
      "page=" + std::to_string(page) + "&pageSize=" + std::to_string(size));
}

// Everything the accessors give for entry i, in one comparable record.
struct entry {
  // The order of the members matters: read_entry, kNone, the expected lists and from_doc all fill
  // an entry by position. Two swapped members of the same type would still compile and only show
  // up as mismatched values.
  int id, item_id, episode_id;
  // Held as std::string, so that == compares contents and an entry stays usable after the library
  // replaces its own texts.
  std::string title, status, tracked_state, tracked_status, protocol, client,
      indexer, download_id, error;
  long long size, size_left;
  // The part already done in thousandths, 0 to 1000, or -1 when it is unknown. With 1000 bytes and
  // 250 left it is (1000 - 250) * 1000 / 1000 = 750.
  int permille;
  // Seconds still to go, and the completion time in Unix seconds; -1 means unknown in both.
  long long time_left_s, eta;
  // Compares member by member, so a member added later takes part in each comparison without a
  // change here.
  bool operator==(const entry &) const = default;
};

// GoogleTest prints a failed comparison through this operator, which it finds because it shares
// the namespace of entry. The texts are quoted so that an empty one can be told from a missing
// column.
std::ostream &operator<<(std::ostream &o, const entry &e) {
  return o << "{" << e.id << "," << e.item_id << "," << e.episode_id << ",\""
           << e.title << "\",\"" << e.status << "\",\"" << e.tracked_state
           << "\",\"" << e.tracked_status << "\",\"" << e.protocol << "\",\""
           << e.client << "\",\"" << e.indexer << "\",\"" << e.download_id
           << "\",\"" << e.error << "\"," << e.size << "," << e.size_left << ","
           << e.permille << "," << e.time_left_s << "," << e.eta << "}";
}

// Calls the accessors for index i and copies their texts. Indexes outside the list are passed on
// purpose, so the accessors have to give a valid text even there: building a std::string from a
// null pointer is undefined.
entry read_entry(int i) {
  return {vund_queue_id(i),
          vund_queue_item_id(i),
          vund_queue_episode_id(i),
          vund_queue_title(i),
          vund_queue_status(i),
          vund_queue_tracked_state(i),
          vund_queue_tracked_status(i),
          vund_queue_protocol(i),
          vund_queue_client(i),
          vund_queue_indexer(i),
          vund_queue_download_id(i),
          vund_queue_error(i),
          vund_queue_size(i),
          vund_queue_size_left(i),
          vund_queue_permille(i),
          vund_queue_time_left_s(i),
          vund_queue_eta(i)};
}

// Takes the entries in index order, so comparing the result with a list checks their number and
// order as well as their contents.
std::vector<entry> entries_read() {
  std::vector<entry> v;
  for (int i = 0; i < vund_queue_count(); i++) v.push_back(read_entry(i));
  return v;
}

// What the accessors give for an index without an entry, and also for a record whose members are
// absent or unreadable: -1 for numbers, "" for texts. The tables below start from it and name only
// what differs.
const entry kNone = {-1, -1, -1, "", "", "", "", "", "",
                     "", "", "", -1, -1, -1, -1, -1};

TEST(OpsQueue, SonarrPageOfTheRealAnswer) {
  start();
  set(queue_url(1, 1, 20), 200, fixture("ops/sonarr_queue.json"));
  ASSERT_EQ(vund_sonarr_queue(1, 20), VUND_OK);
  EXPECT_STREQ(vund_last_error(), "");
  // One queue call sends one request; further pages are not fetched on its own account.
  EXPECT_EQ(calls(queue_url(1, 1, 20)), 1);
  EXPECT_EQ(vund_queue_total(), 3);
  // Progress is worked out from the sizes: a quarter of 1522927616 bytes is left in the first
  // entry, hence 750, and nothing is left in the third, hence 1000. The second has all of its
  // bytes left, hence 0. Its 2147483648 bytes no longer fit a 32-bit int.
  const std::vector<entry> want = {
      {1843957265, 7, 42, "Harbor.Lights.S01E03.720p.HDTV.x264-GRP",
       "downloading", "downloading", "ok", "usenet", "SABnzbd",
       "NZBgeek (Prowlarr)", "SABnzbd_nzo_kd4xq2", "", 1522927616, 380731904,
       750, 245, 1709648045},
      {92837465, 7, 43, "Harbor.Lights.S01E04.1080p.WEB.h264-OTHER", "queued",
       "downloading", "ok", "torrent", "qBittorrent", "Tracker One",
       "0123456789ABCDEF0123456789ABCDEF01234567", "", 2147483648, 2147483648,
       0, 86400 + 2 * 3600 + 3 * 60 + 4, 1709741100},
      // the first message of the first status entry stands for the error
      {311, 9, 101, "Other.Show.S02E01.HDTV.x264-LOL", "completed",
       "importPending", "warning", "torrent", "Transmission", "", "TR-5501",
       "Not an upgrade for existing episode file(s)", 734003200, 0, 1000, -1,
       -1},
  };
  EXPECT_EQ(entries_read(), want);
  // Three entries have the indexes 0 to 2, so 3 is the first one past the end.
  EXPECT_EQ(read_entry(3), kNone);
  EXPECT_EQ(read_entry(-1), kNone);
  // The whole log is compared, so a second message from the same call would fail here too.
  EXPECT_EQ(log_entries(),
            (entries{{"SonarrV3_Queue", "Reading queue page 1 (20 a page)"}}));
  EXPECT_EQ(warnings(), std::vector<std::string>{});
}

TEST(OpsQueue, RadarrEntriesNameTheirMovie) {
  start();
  set(queue_url(2, 2, 2), 200, fixture("ops/radarr_queue.json"));
  ASSERT_EQ(vund_radarr_queue(2, 2), VUND_OK);
  // The total is the service's count for the whole queue, not for this page, which holds two
  // entries.
  EXPECT_EQ(vund_queue_total(), 5);
  // item_id holds the movie here, and episode_id stays -1 because a movie has no episode. Half of
  // 8589934592 bytes is left in the first entry, which gives 500.
  const std::vector<entry> want = {
      {2001, 31, -1, "The.Lantern.Keeper.2021.1080p.BluRay.x264-GRP", "paused",
       "downloading", "ok", "torrent", "qBittorrent", "Tracker One",
       "qb-hash-77", "", 8589934592, 4294967296, 500, 1800, 1709650800},
      // errorMessage wins over the status messages; size 0 has no progress
      {2002, 44, -1, "Broken.Download.2019.720p", "failed", "failedPending",
       "error", "usenet", "SABnzbd", "NZBgeek", "SABnzbd_nzo_zz9",
       "Download failed: unpacking failed, archive is corrupt", 0, 0, -1, -1,
       -1},
  };
  EXPECT_EQ(entries_read(), want);
  EXPECT_EQ(log_keys(), std::vector<std::string>{"RadarrV3_Queue"});
}

// One record's members, and what the accessors make of them. Members not
// named read as in `base`.
struct record_case {
  // JSON text without the braces around it, pasted as it stands into one_record. It also labels
  // the row when a check fails.
  const char *members;
  entry want;
};

// A Sonarr answer holding one record with these members.
std::string one_record(const std::string &members) {
  // The text goes in unchecked, so the caller has to write valid JSON members separated by commas.
  // An empty text gives the record {}. The page and page size agree with the queue_url(1, 1, 10)
  // under which the tests set this answer.
  return R"({"page":1,"pageSize":10,"totalRecords":1,"records":[{)" + members +
         "}]}";
}

// Takes the entry by value, so kNone itself stays unchanged. f is a plain function pointer, which
// means that only lambdas without captures can be passed.
entry with(entry e, void (*f)(entry &)) {
  f(e);
  return e;
}

TEST(OpsQueue, MembersOfOneRecord) {
  const record_case cases[] = {
      {"", kNone},
      // nulls are absent members
      {R"("id":null,"seriesId":null,"title":null,"size":null,"sizeleft":null,)"
       R"("timeleft":null,"estimatedCompletionTime":null,"errorMessage":null)",
       kNone},
      // sizes: reals, integers and numeric texts are whole bytes
      {R"("size":1000.9,"sizeleft":250)", with(kNone,
                                               [](entry &e) {
                                                 // The fraction of 1000.9 is cut off, not rounded up
                                                 // to 1001.
                                                 e.size = 1000;
                                                 e.size_left = 250;
                                                 e.permille = 750;
                                               })},
      {R"("size":"4096","sizeleft":"1024")", with(kNone,
                                                  [](entry &e) {
                                                    // (4096 - 1024) * 1000 / 4096 = 750, the same as if
                                                    // the sizes had been sent as numbers.
                                                    e.size = 4096;
                                                    e.size_left = 1024;
                                                    e.permille = 750;
                                                  })},
      // negative, unreadable or of the wrong kind: unknown, and no progress
      {R"("size":-1.0,"sizeleft":10)",
       with(kNone, [](entry &e) { e.size_left = 10; })},
      {R"("size":100,"sizeleft":"ten")",
       with(kNone, [](entry &e) { e.size = 100; })},
      {R"("size":[1],"sizeleft":{"a":1})", kNone},
      // more left than the whole: nothing done yet; nothing left: all done
      {R"("size":100,"sizeleft":150)", with(kNone,
                                            [](entry &e) {
                                              e.size = 100;
                                              e.size_left = 150;
                                              // The bare formula would give (100 - 150) * 1000 /
                                              // 100 = -500, and negative values other than -1 have
                                              // no meaning here; the progress is held at 0.
                                              e.permille = 0;
                                            })},
      {R"("size":100,"sizeleft":0)", with(kNone,
                                          [](entry &e) {
                                            e.size = 100;
                                            e.size_left = 0;
                                            e.permille = 1000;
                                          })},
      {R"("size":0,"sizeleft":0)", with(kNone,
                                        [](entry &e) {
                                          // Both sizes are known, yet permille keeps the -1 of
                                          // kNone: a share of 0 bytes would mean a division by
                                          // zero.
                                          e.size = 0;
                                          e.size_left = 0;
                                        })},
      // sizes past what a thousandfold product holds still give a progress
      {R"("size":9000000000000000000,"sizeleft":4500000000000000000)",
       with(kNone,
            [](entry &e) {
              // The size itself fits a long long, whose largest value is about 9.22e18, but
              // multiplied by 1000 it would overflow. The expected 500 therefore needs a
              // calculation that avoids that product.
              e.size = 9000000000000000000LL;
              e.size_left = 4500000000000000000LL;
              e.permille = 500;
            })},
      {R"("size":3,"sizeleft":2)", with(kNone,
                                        [](entry &e) {
                                          e.size = 3;
                                          e.size_left = 2;
                                          // One byte of three is done: 1000 / 3 is 333.3, rounded
                                          // down.
                                          e.permille = 333;
                                        })},
      // an id is a JSON integer in 1..INT_MAX: texts and reals are none
      {R"("id":4294967297,"seriesId":0,"episodeId":-4)", kNone},
      {R"("id":12.5,"seriesId":"7x","episodeId":" 9")", kNone},
      {R"("id":2147483647,"seriesId":"7","episodeId":9.0)",
       with(kNone, [](entry &e) { e.id = INT_MAX; })},
      {R"("id":1,"seriesId":7,"episodeId":9)", with(kNone,
                                                    [](entry &e) {
                                                      e.id = 1;
                                                      e.item_id = 7;
                                                      e.episode_id = 9;
                                                    })},
      // status texts of any kind are passed through as sent
      {R"("status":"someNewState","trackedDownloadState":"importBlocked",)"
       R"("trackedDownloadStatus":"Warning")",
       with(kNone,
            [](entry &e) {
              e.status = "someNewState";
              e.tracked_state = "importBlocked";
              e.tracked_status = "Warning";
            })},
      // a number where a text belongs reads as its text; a container as ""
      {R"("downloadId":12345,"protocol":true,"title":["x"],"indexer":{"a":1})",
       with(kNone,
            [](entry &e) {
              e.download_id = "12345";
              // A boolean is turned into its text as well. The array in title and the object in
              // indexer leave those members at "".
              e.protocol = "true";
            })},
      // a text ends at its first NUL, as every text the library gives
      {R"("title":"Show.S01E01\u0000hidden","downloadClient":"Dé\u00e9jà")",
       with(kNone,
            [](entry &e) {
              e.title = "Show.S01E01";
              // The name is sent with one é as plain UTF-8 and one as an escape; both have to
              // arrive as the bytes C3 A9.
              e.client = "D\xc3\xa9\xc3\xa9j\xc3\xa0";
            })},
      // members are found without regard to letter case
      {R"("TITLE":"upper","sizeLeft":5,"Size":10,"TimeLeft":"00:00:07")",
       with(kNone,
            [](entry &e) {
              e.title = "upper";
              e.size = 10;
              // The record says sizeLeft where the other rows say sizeleft, and both reach the
              // same member.
              e.size_left = 5;
              e.permille = 500;
              e.time_left_s = 7;
            })},
      // the error: errorMessage when it says something, else the first
      // message of any status entry, else the first title
      {R"("errorMessage":null,"statusMessages":[{"title":"One or more )"
       R"(episodes expected in this release were not imported or missing )"
       R"(from the release","messages":[]},{"title":"x.mkv","messages":)"
       R"x(["Not an upgrade for existing episode file(s)"]}])x",
       with(kNone,
            [](entry &e) {
              // The first status entry has a title but no message, so the search goes on to the
              // second entry's message before any title is considered. The raw string needs its
              // own delimiter x because file(s)" contains the sequence that would end a plain one.
              e.error = "Not an upgrade for existing episode file(s)";
            })},
      {R"("errorMessage":"","statusMessages":[{"title":"t","messages":[""]},)"
       R"({"title":"u","messages":[7,"","second entry"]}])",
       with(kNone, [](entry &e) { e.error = "second entry"; })},
      {R"("statusMessages":[{"title":"t","messages":["one","two"]}])",
       with(kNone, [](entry &e) { e.error = "one"; })},
      {R"("errorMessage":"own","statusMessages":[{"messages":["one"]}])",
       with(kNone, [](entry &e) { e.error = "own"; })},
      {R"("statusMessages":[{"title":"","messages":[]},{"title":7},)"
       R"({"title":"only a title","messages":null},{"title":"later"}])",
       with(kNone, [](entry &e) { e.error = "only a title"; })},
      {R"("statusMessages":{"title":"t"},"errorMessage":7)", kNone},
      {R"("statusMessages":[{"messages":[5]}])", kNone},
      // no sizeleft: the progress is unknown, not complete
      {R"("size":100)", with(kNone, [](entry &e) { e.size = 100; })},
      // the completion time as Unix seconds, fractions dropped; without
      // timeleft, one that has passed leaves nothing
      {R"("estimatedCompletionTime":"2024-03-05T14:14:05.999Z")",
       with(kNone,
            [](entry &e) {
              e.eta = 1709648045;
              // The date lies in the past, so the difference to the clock is negative and is given
              // as 0.
              e.time_left_s = 0;
            })},
      {R"("estimatedCompletionTime":"2024-03-05T16:14:05+02:00",)"
       R"("timeleft":"00:00:03")",
       with(kNone,
            [](entry &e) {
              // 16:14:05 at an offset of +02:00 is 14:14:05 UTC, the same second as in the row
              // before. The timeleft of 3 seconds is used although that moment has passed.
              e.eta = 1709648045;
              e.time_left_s = 3;
            })},
      {R"("estimatedCompletionTime":"soon")", kNone},
      {R"("estimatedCompletionTime":1709648045)", kNone},
      {R"("estimatedCompletionTime":"1960-01-01T00:00:00Z")", kNone},
  };
  for (const record_case &k : cases) {
    // The checks below stand on the same lines for each row, so the trace is what tells which row
    // failed.
    SCOPED_TRACE(k.members);
    start();
    set(queue_url(1, 1, 10), 200, one_record(k.members));
    ASSERT_EQ(vund_sonarr_queue(1, 10), VUND_OK);
    // Even the record {} counts as an entry, with unknown members. The check is an ASSERT because
    // without an entry the comparison after it would say nothing about the members.
    ASSERT_EQ(vund_queue_count(), 1);
    EXPECT_EQ(read_entry(0), k.want);
  }
}

// The readable form is an optional day count and a dot, hours, two-digit minutes and seconds below
// 60, and an optional fraction that is dropped. "1.02:03:04" is 86400 + 7200 + 180 + 4 = 93784.
// Hours may pass 23 only without a day field: "36:00:00" is 129600 while "1.24:00:00" is
// unreadable. The last three rows are digits that look right but whose count or number of seconds
// overflows; 3074457345618258 hours times 3600 is about 1.1e19, past a long long.
TEST(OpsQueue, TimeLeftForms) {
  const struct {
    const char *text;
    // The seconds expected, or -1 for a text that cannot be read. A readable "00:00:00" gives 0,
    // so the two stay apart.
    long long s;
  } cases[] = {
      {"00:00:00", 0},
      {"00:04:05", 245},
      {"23:59:59", 86399},
      {"0:01:00", 60},
      {"36:00:00", 129600},  // hours past a day without a day field
      {"1.02:03:04", 93784},
      {"12.00:00:01", 12 * 86400 + 1},
      {"00:00:12.8840000", 12},
      {"1.00:00:00.5", 86400},
      {"10675199.02:48:05.4775807",
       10675199LL * 86400 + 2 * 3600 + 48 * 60 + 5},
      // unreadable
      {"", -1},
      {"soon", -1},
      {"00:60:00", -1},
      {"00:00:60", -1},
      {"1.24:00:00", -1},
      {"00:00", -1},
      {"0:0:0", -1},
      {"-00:00:05", -1},
      {"00:00:05.", -1},
      {"00:00:05 ", -1},
      {" 00:00:05", -1},
      {"1.00:00:00.5.5", -1},
      {"99999999999999999999:00:00", -1},
      {"9223372036854775807.00:00:00", -1},
      {"3074457345618258:00:00", -1},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.text);
    start();
    set(queue_url(1, 1, 10), 200,
        one_record(std::string(R"("timeleft":")") + k.text + "\""));
    ASSERT_EQ(vund_sonarr_queue(1, 10), VUND_OK);
    EXPECT_EQ(vund_queue_time_left_s(0), k.s);
  }
  // without timeleft (deprecated) the completion time against the clock
  // tells; an unreadable timeleft stays unknown
  const long long now = static_cast<long long>(time(nullptr));
  const struct {
    // Ends with its own comma when it is not empty, because estimatedCompletionTime is appended
    // straight after it.
    const char *timeleft;  // member written out, or ""
    long long eta_from_now;
    // Both bounds are included. If two seconds pass before the call, 3600 becomes 3598, which lies
    // within 3595 to 3600. Rows that do not depend on the clock have equal bounds.
    long long lo, hi;  // the seconds expected, a few allowed for the call
  } from_eta[] = {
      {"", 3600, 3595, 3600},
      {R"("timeleft":null,)", 86400 * 3, 86400 * 3 - 5, 86400 * 3},
      {"", -600, 0, 0},  // already past: nothing left
      {R"("timeleft":"00:00:09",)", 3600, 9, 9},
      {R"("timeleft":"soon",)", 3600, -1, -1},
  };
  for (const auto &k : from_eta) {
    SCOPED_TRACE(k.timeleft);
    const time_t eta = static_cast<time_t>(now + k.eta_from_now);
    struct tm t {};
    // The text below ends in Z, so the fields have to be UTC; local time would shift the result by
    // the zone's offset.
    gmtime_r(&eta, &t);
    char iso[32];
    strftime(iso, sizeof iso, "%Y-%m-%dT%H:%M:%SZ", &t);
    start();
    set(queue_url(1, 1, 10), 200,
        one_record(std::string(k.timeleft) + R"("estimatedCompletionTime":")" +
                   iso + "\""));
    ASSERT_EQ(vund_sonarr_queue(1, 10), VUND_OK);
    // The text carries whole seconds, so the completion time has to come back exactly, whichever
    // way the time left was found.
    EXPECT_EQ(vund_queue_eta(0), static_cast<long long>(eta));
    EXPECT_GE(vund_queue_time_left_s(0), k.lo);
    EXPECT_LE(vund_queue_time_left_s(0), k.hi);
  }
  // a number is no time span
  start();
  set(queue_url(1, 1, 10), 200, one_record(R"("timeleft":245)"));
  ASSERT_EQ(vund_sonarr_queue(1, 10), VUND_OK);
  // The record has no completion time either, so nothing else can supply a value and the number
  // 245 has to read as unknown.
  EXPECT_EQ(vund_queue_time_left_s(0), -1);
}

TEST(OpsQueue, AnswersOfTheWrongShapeAndFailures) {
  // Each row gives the HTTP status and body, then the return code and message expected. For an
  // error status the message names the status even where the body is valid JSON, so the body's
  // shape does not decide there.
  const answer_case cases[] = {
      {200, "", VUND_ERR_JSON, "Sonarr queue: not JSON"},
      {200, "{", VUND_ERR_JSON, "Sonarr queue: not JSON"},
      // the bare array of the services' older queue endpoint
      {200, "[]", VUND_ERR_JSON,
       "Sonarr queue: not a paging object with a records array"},
      {200, R"({"page":1,"pageSize":10,"totalRecords":0})", VUND_ERR_JSON,
       "Sonarr queue: not a paging object with a records array"},
      {200, R"({"records":{}})", VUND_ERR_JSON,
       "Sonarr queue: not a paging object with a records array"},
      {200, R"({"records":null})", VUND_ERR_JSON,
       "Sonarr queue: not a paging object with a records array"},
      {401, "", VUND_ERR_AUTH, "Sonarr queue: HTTP 401 (API key rejected)"},
      {500, "{}", VUND_ERR_HTTP, "Sonarr queue: HTTP 500"},
      {404, R"({"message":"NotFound"})", VUND_ERR_HTTP,
       "Sonarr queue: HTTP 404"},
  };
  for (const answer_case &k : cases) {
    SCOPED_TRACE(k.body);
    start();
    // entries of an earlier call go whatever the outcome
    set(queue_url(1, 1, 20), 200, fixture("ops/sonarr_queue.json"));
    // Fills the list first; otherwise the empty list expected below would prove nothing. The
    // failing answer is set for page 2, apart from this one.
    ASSERT_EQ(vund_sonarr_queue(1, 20), VUND_OK);
    set(queue_url(1, 2, 20), k.status, k.body);
    EXPECT_EQ(vund_sonarr_queue(2, 20), k.rc);
    EXPECT_STREQ(vund_last_error(), k.msg);
    EXPECT_EQ(vund_last_rc(), k.rc);
    EXPECT_EQ(vund_queue_count(), 0);
    // -1 says that the total is unknown, whereas an empty queue that was read gives 0.
    EXPECT_EQ(vund_queue_total(), -1);
    EXPECT_EQ(read_entry(0), kNone);
  }
  start();
  set(queue_url(2, 1, 20), 200, fixture("ops/radarr_queue.json"));
  ASSERT_EQ(vund_radarr_queue(1, 20), VUND_OK);
  // Uses the URL that was answered just before, so the same request succeeds first and then gets
  // no HTTP answer at all.
  ASSERT_EQ(vund_fake_fail(queue_url(2, 1, 20).c_str(), nullptr), VUND_OK);
  EXPECT_EQ(vund_radarr_queue(1, 20), VUND_ERR_TRANSPORT);
  EXPECT_STREQ(vund_last_error(), "Radarr queue: transport failure");
  EXPECT_EQ(vund_queue_count(), 0);
}

TEST(OpsQueue, EmptyQueueIsNoFailure) {
  start();
  set(queue_url(1, 1, 50), 200,
      R"({"page":1,"pageSize":50,"sortKey":"timeleft","totalRecords":0,)"
      R"("records":[]})");
  // An empty records array is a normal answer, unlike an empty release search, which returns
  // VUND_ERR_EMPTY.
  EXPECT_EQ(vund_sonarr_queue(1, 50), VUND_OK);
  EXPECT_STREQ(vund_last_error(), "");
  EXPECT_EQ(vund_queue_count(), 0);
  EXPECT_EQ(vund_queue_total(), 0);
  // paging members that cannot be read are unknown, the rest still counts
  set(queue_url(1, 1, 50), 200,
      R"({"totalRecords":"many","records":[{"id":3},7,"x",{"id":4}]})");
  EXPECT_EQ(vund_sonarr_queue(1, 50), VUND_OK);
  EXPECT_EQ(vund_queue_total(), -1);
  // Two of the four array elements, 7 and "x", are not objects and are left out.
  EXPECT_EQ(vund_queue_count(), 2);
  // The entries close up: the record with id 4 was the fourth element and now has index 1, so an
  // entry's index need not be its place in the answer.
  EXPECT_EQ(vund_queue_id(1), 4);
  // One warning gives the number of skipped records instead of one warning for each.
  EXPECT_EQ(
      warnings(),
      (std::vector<std::string>{"Sonarr queue: 2 non-object records ignored"}));
}

TEST(OpsQueue, RefusedArgumentsSendNothing) {
  const struct {
    int page, size;
    const char *msg;
  } cases[] = {
      {0, 10, "Sonarr queue: page 0 (from 1)"},
      {-3, 10, "Sonarr queue: page -3 (from 1)"},
      {INT_MIN, 10, "Sonarr queue: page -2147483648 (from 1)"},
      {1, 0, "Sonarr queue: page size 0 (1 to 1000)"},
      {1, -1, "Sonarr queue: page size -1 (1 to 1000)"},
      {1, 1001, "Sonarr queue: page size 1001 (1 to 1000)"},
      {1, INT_MAX, "Sonarr queue: page size 2147483647 (1 to 1000)"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.msg);
    start();
    set(queue_url(1, 1, 20), 200, fixture("ops/sonarr_queue.json"));
    // A successful call comes first, so that the entries and the HTTP code have something to be
    // cleared from.
    ASSERT_EQ(vund_sonarr_queue(1, 20), VUND_OK);
    // With a null URL the fake counts the requests to all URLs, so a request sent to an unexpected
    // address would be noticed too.
    const int before = vund_fake_calls(nullptr);
    EXPECT_EQ(vund_sonarr_queue(k.page, k.size), VUND_ERR_INVALID_ARG);
    EXPECT_STREQ(vund_last_error(), k.msg);
    EXPECT_EQ(vund_fake_calls(nullptr), before);
    // The call before was answered with 200. The code goes back to 0 because the refused call had
    // no HTTP answer of its own.
    EXPECT_EQ(vund_last_http_code(), 0);
    EXPECT_EQ(vund_queue_count(), 0);
  }
  // the limits themselves are asked for
  start();
  set(queue_url(2, INT_MAX, 1000), 200, R"({"records":[]})");
  // The page has no upper limit below that of int; only the page size is capped.
  EXPECT_EQ(vund_radarr_queue(INT_MAX, 1000), VUND_OK);
  set(queue_url(2, 1, 1), 200, R"({"records":[]})");
  EXPECT_EQ(vund_radarr_queue(1, 1), VUND_OK);
  EXPECT_EQ(vund_fake_calls(nullptr), 2);
  // an unconfigured service is refused before any request
  vund_reset();
  // After the reset the fake is switched on again but no service is set up, so the valid page and
  // size get past no further than the configuration check.
  vund_use_fake();
  EXPECT_EQ(vund_radarr_queue(1, 1), VUND_ERR_NOT_CONFIGURED);
}

TEST(OpsQueue, AtMostTheLimitOfEntries) {
  std::string body = R"({"totalRecords":1200,"records":[)";
  // The ids count from 1 and the indexes from 0, so index i has to hold id i + 1. That is why the
  // last kept index, VUND_MAX_QUEUE - 1, is expected to give the id VUND_MAX_QUEUE.
  for (int i = 1; i <= 1200; i++)
    body +=
        (i > 1 ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + "}";
  body += "]}";
  start();
  set(queue_url(1, 1, 1000), 200, body);
  // Cutting the list short is reported as a warning, not as a failure of the call.
  ASSERT_EQ(vund_sonarr_queue(1, 1000), VUND_OK);
  EXPECT_EQ(vund_queue_count(), VUND_MAX_QUEUE);
  EXPECT_EQ(vund_queue_id(VUND_MAX_QUEUE - 1), VUND_MAX_QUEUE);
  EXPECT_EQ(vund_queue_id(VUND_MAX_QUEUE), -1);
  // The total stays as the service sent it and can be larger than the number of entries kept.
  EXPECT_EQ(vund_queue_total(), 1200);
  EXPECT_EQ(warnings(),
            (std::vector<std::string>{
                "Sonarr queue: more than 1000 entries, the rest dropped"}));
}

TEST(OpsQueue, LeavesTheResultSetAndTheReverse) {
  start();
  set(url(2, "/api/v3/release", "movieId=31"), 200,
      fixture("ops/releases.json"));
  ASSERT_EQ(vund_radarr_releases(31), VUND_OK);
  // Copied into a std::string, so that the comparison below does not depend on the library keeping
  // this buffer unchanged.
  const std::string rows = vund_result_json();
  const std::string title0 = vund_result_title(0);
  set(queue_url(2, 1, 20), 200, fixture("ops/radarr_queue.json"));
  ASSERT_EQ(vund_radarr_queue(1, 20), VUND_OK);
  EXPECT_EQ(vund_result_count(), 2);
  EXPECT_EQ(vund_result_title(0), title0);
  // the outcome members change with the call; the rows do not
  const std::string now = vund_result_json();
  // Compares from the "results" key to the end, which works because the members that change stand
  // before it. If the key were missing, find would return npos and substr would throw.
  EXPECT_EQ(now.substr(now.find("\"results\"")),
            rows.substr(rows.find("\"results\"")));
  // and a later operation leaves the entries
  const char *title = vund_queue_title(0);
  set(url(2, "/api/v3/release", "movieId=44"), 200, "[]");
  // Empties the result set, which held two rows, while the queue still holds two entries.
  EXPECT_EQ(vund_radarr_releases(44), VUND_ERR_EMPTY);
  EXPECT_EQ(vund_queue_count(), 2);
  // EXPECT_EQ on two char pointers compares the addresses, not the characters: the later search
  // may not even move the text.
  EXPECT_EQ(vund_queue_title(0), title);  // the same text, still valid
  // a grab still takes the release search's rows
  vund_arm_library_writes(1);
  // Index 0 exists in the queue but no longer in the result set, so the refusal shows that a grab
  // does not fall back on queue entries.
  EXPECT_EQ(vund_radarr_grab(0), VUND_ERR_INVALID_ARG);  // the set is empty
  vund_reset();
  EXPECT_EQ(vund_queue_count(), 0);
  EXPECT_EQ(vund_queue_total(), -1);
  // Asks the accessor again instead of reading the pointer kept above, which need not be valid
  // after a reset.
  EXPECT_STREQ(vund_queue_title(0), "");
}

// The queue document, read back.
struct doc_view {
  // The values handed out by root() and get() belong to the parsed document, so the view has to
  // outlive them.
  json d;
  explicit doc_view(const std::string &s) : d(s) {}
  yyjson_val *root() const { return d.root(); }
  // Gives null for a missing key. yyjson's getters accept that and read it as 0 or a null text, so
  // a check that expects 0 cannot tell a missing member from a real zero.
  yyjson_val *get(const char *k) const { return yyjson_obj_get(root(), k); }
};

TEST(OpsQueue, JsonDocumentHoldsWhatTheAccessorsGive) {
  start();
  // before any queue call
  {
    doc_view v(vund_queue_json());
    ASSERT_TRUE(yyjson_is_obj(v.root()));
    // Compares the names in order as well, so a member that is added, renamed or moved in the
    // document has to be changed here too.
    EXPECT_EQ(keys(v.root()),
              (std::vector<std::string>{"service", "page", "page_size", "count",
                                        "total", "entries"}));
    EXPECT_STREQ(yyjson_get_str(v.get("service")), "");
    EXPECT_EQ(yyjson_get_sint(v.get("total")), -1);
    EXPECT_EQ(yyjson_arr_size(v.get("entries")), 0u);
  }
  for (int svc : {1, 2}) {
    SCOPED_TRACE(svc);
    start();
    std::string body =
        fixture(svc == 1 ? "ops/sonarr_queue.json" : "ops/radarr_queue.json");
    set(queue_url(svc, 3, 7), 200, body);
    // Page 3 with size 7 is asked for on purpose: the fixtures name other values, so the checks
    // below can tell the service's paging members from the arguments.
    ASSERT_EQ(svc == 1 ? vund_sonarr_queue(3, 7) : vund_radarr_queue(3, 7),
              VUND_OK);
    const std::string text = vund_queue_json();
    doc_view v(text);
    ASSERT_TRUE(yyjson_is_obj(v.root())) << text;
    EXPECT_STREQ(yyjson_get_str(v.get("service")),
                 svc == 1 ? "sonarr" : "radarr");
    // the page the service says it gave
    EXPECT_EQ(yyjson_get_sint(v.get("page")), svc == 1 ? 1 : 2);
    EXPECT_EQ(yyjson_get_sint(v.get("page_size")), svc == 1 ? 20 : 2);
    EXPECT_EQ(yyjson_get_sint(v.get("count")), vund_queue_count());
    EXPECT_EQ(yyjson_get_sint(v.get("total")), vund_queue_total());
    yyjson_val *arr = v.get("entries");
    // An ASSERT, because the loop takes its indexes from the accessors' count and uses them on
    // this array.
    ASSERT_EQ(yyjson_arr_size(arr), static_cast<size_t>(vund_queue_count()));
    for (int i = 0; i < vund_queue_count(); i++) {
      yyjson_val *o = yyjson_arr_get(arr, static_cast<size_t>(i));
      // Reports a member that is missing or not a text and goes on with "?", because a std::string
      // cannot be built from the null pointer that yyjson would give.
      auto s = [o](const char *k) {
        yyjson_val *x = yyjson_obj_get(o, k);
        EXPECT_TRUE(yyjson_is_str(x)) << k;
        return std::string(yyjson_is_str(x) ? yyjson_get_str(x) : "?");
      };
      // A missing or non-integer member fails the check here and then reads as 0, so the loop can
      // go on to the remaining members.
      auto n = [o](const char *k) {
        yyjson_val *x = yyjson_obj_get(o, k);
        EXPECT_TRUE(yyjson_is_int(x)) << k;
        return static_cast<long long>(yyjson_get_sint(x));
      };
      // Filled in the order of entry's members. The casts to int are required, since a braced list
      // does not allow narrowing from long long.
      const entry from_doc = {static_cast<int>(n("id")),
                              static_cast<int>(n("item_id")),
                              static_cast<int>(n("episode_id")),
                              s("title"),
                              s("status"),
                              s("tracked_state"),
                              s("tracked_status"),
                              s("protocol"),
                              s("client"),
                              s("indexer"),
                              s("download_id"),
                              s("error"),
                              n("size"),
                              n("size_left"),
                              static_cast<int>(n("permille")),
                              n("time_left_s"),
                              n("eta")};
      EXPECT_EQ(from_doc, read_entry(i));
      // Entry has 17 members. The comparison above would not notice an extra key in the document,
      // but this count does.
      EXPECT_EQ(keys(o).size(), 17u);
    }
    // the same document again, and valid until the next call
    EXPECT_EQ(vund_queue_json(), text);
  }
}

TEST(OpsQueue, JsonEscapesTexts) {
  start();
  set(queue_url(1, 1, 10), 200,
      one_record(R"("title":"a\"b\\c\nd\u0001 \u2028 \ud83d\ude00")"));
  // The record holds a quote, a backslash, a line feed, a control character, U+2028 and an emoji
  // sent as a surrogate pair. Reading decodes them, and writing the document has to escape them
  // again where JSON demands it.
  ASSERT_EQ(vund_sonarr_queue(1, 10), VUND_OK);
  doc_view v(vund_queue_json());
  yyjson_val *o = yyjson_arr_get_first(v.get("entries"));
  // Parsing the document has to give back the decoded bytes: U+2028 is E2 80 A8, and the pair d83d
  // de00 is the single character U+1F600, F0 9F 98 80.
  EXPECT_STREQ(yyjson_get_str(yyjson_obj_get(o, "title")),
               "a\"b\\c\nd\x01 \xe2\x80\xa8 \xf0\x9f\x98\x80");
  EXPECT_STREQ(yyjson_get_str(yyjson_obj_get(o, "title")), vund_queue_title(0));
}

}  // namespace
