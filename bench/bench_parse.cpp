// Parsing benchmarks: a Jackett answer, a Sonarr and a Radarr release list
// of 1,000, 10,000 and 200,000 rows with the members those services send,
// each measured in one run:
//   floor     yyjson_read of the same text, a walk reading every member's
//             name and value once, and the document's release;
//   parse     vund_parse_jackett / vund_parse_arr_releases (which also
//             releases the previous iteration's set);
//   peer      what a C++ user writes instead: nlohmann::json reading the same
//             text into structs with the same fields, both then destroyed;
//   free      releasing a parsed set (vund_reset), timed alone;
//   access    every row read through every accessor;
//   json      vund_result_json of the parsed set;
//   mutdoc    the same document the long way, for comparison: a yyjson
//             mutable document of what the accessors give, written by yyjson
//             (test-support/json_ref.h; the library's writer gives the same
//             bytes);
//   write     yyjson_write of the input document (output bytes per second);
//   same      yyjson_write of the very document vund_result_json gives, read
//             back with yyjson once: the same bytes out, the floor of json.
// Each figure is the time per row, the fastest of five repetitions (the
// machine is shared). Freed memory is kept by the process (no mmap, no
// trimming), so that page faults on fresh memory do not swamp the work
// measured.
//
// After the runs a summary table sets each figure beside its floor (parse
// and floor, json and same, the heap a parse takes and the yyjson document),
// a second one the other figures, and the heap bytes per row of one parse of
// each set, counted by a malloc replacement in this executable: "peak" is the
// high-water mark of bytes held (malloc_usable_size of every live block) from
// the call's start to its end, "kept" what the set still holds afterwards,
// "doc" what yyjson_read of the same text holds on its own; none includes the
// input text, which the host owns. A last table gives the same per byte of the
// answer for an operation that receives it through the scripted transport (a
// Jackett search, a Radarr release search), the copy the transport hands out
// included.
// --no_memory leaves the heap figures out.
#include <benchmark/benchmark.h>
#include <errno.h>
#include <limits.h>
#include <malloc.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <yyjson.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "bench_text.h"
#include "field_tables.h"
#include "json_ref.h"
#include "kestrune-quorvane-indexer-client.h"

// ---- Heap accounting
// ---------------------------------------------------------

namespace heap {
// Shared by the allocation wrappers below and the two memory measurements. While this is false the
// wrappers only forward, so the timed runs pay for one test per call and no size lookup.
bool counting;
// Bytes held now, counted from start(). Freeing a block allocated before start() also subtracts
// its size, so whoever measures must release old data first or the figure comes out too low, even
// negative.
long long live;
long long peak;

// Resets both figures, so each start() begins an independent measurement. Anything still allocated
// at this point counts as zero.
void start() {
  live = peak = 0;
  counting = true;
}
// Leaves live and peak as they were, so they can still be read after counting has ended and are
// not moved by later frees.
void stop() { counting = false; }
}  // namespace heap

#ifndef VUND_BENCH_NO_MALLOC_COUNT
extern "C" {
// These are glibc's own entry points. The replacements below call them because calling malloc or
// free by name would come back into the replacement itself.
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);
}

// Adds a new block to the count. It uses the usable size, not the requested one, so that gave()
// later subtracts exactly the same number for that block without a table of sizes. A null pointer,
// from a failed allocation, adds nothing.
static inline void took(void *p) {
  if (!heap::counting || !p) return;
  heap::live += static_cast<long long>(malloc_usable_size(p));
  // The peak is raised only here, since only an allocation can lift live above its earlier
  // maximum.
  if (heap::live > heap::peak) heap::peak = heap::live;
}

static inline void gave(void *p) {
  if (heap::counting && p)
    heap::live -= static_cast<long long>(malloc_usable_size(p));
}

extern "C" void *malloc(size_t n) noexcept {
  void *p = __libc_malloc(n);
  took(p);
  return p;
}

extern "C" void free(void *p) noexcept {
  // The size has to be read before the block is released, because malloc_usable_size needs a live
  // block.
  gave(p);
  __libc_free(p);
}

extern "C" void *calloc(size_t a, size_t b) noexcept {
  void *p = __libc_calloc(a, b);
  took(p);
  return p;
}

extern "C" void *realloc(void *p, size_t n) noexcept {
  // The old size is taken before the call, since afterwards p may already be freed or moved.
  const long long old =
      heap::counting && p ? static_cast<long long>(malloc_usable_size(p)) : 0;
  void *q = __libc_realloc(p, n);
  // When q is null and n is not zero the call failed and the old block is still held, so nothing
  // changes. With n == 0 the old block is gone and took() ignores a null q. Growing a block from
  // 100 to 200 usable bytes moves live by -100 and then +200, so the peak sees the new size in
  // place of the old, not the two together.
  if (heap::counting && (q || n == 0)) {
    heap::live -= old;
    took(q);
  }
  return q;
}

extern "C" void *memalign(size_t al, size_t n) noexcept {
  void *p = __libc_memalign(al, n);
  took(p);
  return p;
}

extern "C" void *aligned_alloc(size_t al, size_t n) noexcept {
  // Goes through the replacement above, which does the counting, so took() must not be called
  // again here.
  return memalign(al, n);
}

extern "C" int posix_memalign(void **out, size_t al, size_t n) noexcept {
  // The alignment must be at least a pointer's size and a power of two. For example 24 & 23 is 16,
  // not zero, so 24 is refused. On either error *out is left untouched, and errors are returned,
  // not put in errno.
  if (al < sizeof(void *) || (al & (al - 1)) != 0) return EINVAL;
  void *p = memalign(al, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
#endif

// ---- Generated answers
// -------------------------------------------------------

namespace {

// Eight names, matching the i % 8 used by both row generators and the eight indexers written by
// jackett_answer. Changing the length means changing those numbers as well.
const char *const k_trackers[] = {"1337x", "RARBG",     "TorrentLeech",
                                  "Nyaa",  "EZTV",      "LimeTorrents",
                                  "YTS",   "IPTorrents"};
const char *const k_groups[] = {"NTb",  "FLUX",  "GalaxyRG", "SPARKS",
                                "CMRG", "EDITH", "KOGi",     "TEPES"};

// Fills out with a repeatable pseudo-random id, so every run parses the same text. The buffer must
// hold 41 bytes, the digits and the terminating zero.
void hexid(char *out, unsigned long long seed) {  // 40 hex digits
  static const char hx[] = "0123456789ABCDEF";
  // The + 1 matters for seed 0: a state of zero would stay zero through the shift and the
  // multiplication and give forty '0' digits. With it the state starts at 1.
  unsigned long long x = seed * 0x9E3779B97F4A7C15ULL + 1;
  for (int i = 0; i < 40; i++) {
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ULL;
    // The top four bits are a number from 0 to 15, which is always a valid index into hx.
    out[i] = hx[x >> 60];
  }
  out[40] = '\0';
}

// One Jackett row with the members its results endpoint sends.
void jackett_row(std::string &s, int i) {
  // The tracker changes with every row and the group with every eighth, so the pairs repeat after
  // 64 rows. Row 9 gets RARBG and FLUX.
  const char *tr = k_trackers[i % 8];
  const char *grp = k_groups[(i / 8) % 8];
  char hash[41];
  hexid(hash, static_cast<unsigned long long>(i));
  // Both counters start at 1 and wrap separately, so row 30 is S04E07: 30 % 9 is 3 and 30 % 24 is
  // 6.
  const int season = 1 + i % 9, ep = 1 + i % 24;
  // The arguments follow the order of the placeholders, with hash passed twice, for InfoHash and
  // for the magnet. A doubled %% yields the single percent sign of the URL encoding. Days run from
  // 1 to 28, so the date exists in every month. Of ten rows one has a download factor of 0, one
  // has 0.5 and eight have 1.
  add(s,
      "{\"FirstSeen\":\"0001-01-01T00:00:00\",\"Tracker\":\"%s\","
      "\"TrackerId\":\"%s-%d\",\"TrackerType\":\"public\","
      "\"CategoryDesc\":\"TV/HD\",\"BlackholeLink\":null,"
      "\"Title\":\"Kestrel.Harbour.S%02dE%02d.1080p.WEB.H264-%s\","
      "\"Guid\":\"https://tracker.example/torrent/%d/kestrel-harbour\","
      "\"Link\":\"http://127.0.0.1:9117/dl/%s/?jackett_apikey=abcdef0123456789"
      "&path=Q2ZESjhQ%d&file=Kestrel.Harbour.S%02dE%02d\","
      "\"Details\":\"https://tracker.example/torrent/%d/\","
      "\"PublishDate\":\"2024-%02d-%02dT%02d:%02d:%02d+01:00\","
      "\"Category\":[5000,5040,%d],\"Size\":%llu,\"Files\":%d,\"Grabs\":%d,"
      "\"Description\":null,\"RageID\":null,\"TVDBId\":%d,\"Imdb\":%d,"
      "\"TMDb\":%d,\"TVMazeId\":null,\"TraktId\":null,\"DoubanId\":null,"
      "\"Genres\":[],\"Languages\":[\"en-US\"],\"Subs\":[],\"Year\":2024,"
      "\"Author\":null,\"BookTitle\":null,\"Publisher\":null,\"Artist\":null,"
      "\"Album\":null,\"Label\":null,\"Track\":null,\"Seeders\":%d,"
      "\"Peers\":%d,\"Poster\":null,\"InfoHash\":\"%s\","
      "\"MagnetUri\":\"magnet:?xt=urn:btih:%s&dn=Kestrel.Harbour.S%02dE%02d"
      "&tr=udp%%3A%%2F%%2Ftracker.example%%3A1337%%2Fannounce\","
      "\"MinimumRatio\":1.0,\"MinimumSeedTime\":172800,"
      "\"DownloadVolumeFactor\":%s,\"UploadVolumeFactor\":1.0,"
      "\"Gain\":%d.%d}",
      tr, tr, i % 3, season, ep, grp, 1000000 + i, tr, i, season, ep,
      1000000 + i, 1 + i % 12, 1 + i % 28, i % 24, i % 60, (i * 7) % 60,
      100000 + i % 40, 1000000000ULL + 7919ULL * static_cast<unsigned>(i),
      1 + i % 5, i % 3000, 300000 + i % 100, 1234567 + i % 100, 60000 + i % 100,
      i % 500, i % 800, hash, hash, season, ep,
      i % 10 == 0 ? "0" : (i % 10 == 1 ? "0.5" : "1"), i % 90, i % 10);
}

std::string jackett_answer(int rows) {
  std::string s = "{\"Results\":[";
  for (int i = 0; i < rows; i++) {
    if (i) s += ',';
    jackett_row(s, i);
  }
  s += "],\"Indexers\":[";
  // Seven indexers report success with rows / 7 results each, 142 for 1,000 rows, and the last one
  // has status 1, no results and an error text. This gives the parser both a null and a string in
  // Error. The counts are only plausible values and do not add up to the number of rows.
  for (int k = 0; k < 8; k++) {
    if (k) s += ',';
    add(s,
        "{\"ID\":\"%s\",\"Name\":\"%s\",\"Status\":%d,\"Results\":%d,"
        "\"Error\":%s,\"ElapsedTime\":%d}",
        k_trackers[k], k_trackers[k], k == 7 ? 1 : 2, k == 7 ? 0 : rows / 7,
        k == 7 ? "\"The indexer responded with an error\"" : "null",
        400 + k * 37);
  }
  s += "]}";
  return s;
}

// One Sonarr release with the members its release endpoint sends.
void release_row(std::string &s, int i) {
  const char *tr = k_trackers[i % 8];
  const char *grp = k_groups[(i / 8) % 8];
  char hash[41];
  // The offset of 77 gives release row i another hash than Jackett row i.
  hexid(hash, static_cast<unsigned long long>(i) + 77);
  const int season = 1 + i % 9, ep = 1 + i % 24;
  // Rows whose index is a multiple of 5 are rejected and carry one rejection text; the others are
  // approved with an empty list. Every seventeenth row is a full season. indexerFlags runs through
  // 0 to 3, so both low bits occur alone and together. There is no categories and no tmdbId
  // member, so the peer looks these up and finds nothing.
  add(s,
      "{\"guid\":\"https://tracker.example/torrent/%d\",\"quality\":{"
      "\"quality\":{\"id\":3,\"name\":\"WEBDL-1080p\",\"source\":\"web\","
      "\"resolution\":1080},\"revision\":{\"version\":1,\"real\":0,"
      "\"isRepack\":false}},\"customFormats\":[],\"customFormatScore\":0,"
      "\"qualityWeight\":1101,\"age\":%d,\"ageHours\":%d.25,"
      "\"ageMinutes\":%d.5,\"size\":%llu,\"indexerId\":%d,"
      "\"indexer\":\"%s (Relay)\",\"releaseGroup\":\"%s\","
      "\"releaseHash\":\"\",\"title\":\"Kestrel.Harbour.S%02dE%02d.1080p.WEB."
      "H264-%s\",\"fullSeason\":%s,\"sceneSource\":false,"
      "\"seasonNumber\":%d,\"languages\":[{\"id\":1,\"name\":\"English\"}],"
      "\"languageWeight\":0,\"seriesTitle\":\"Kestrel Harbour\","
      "\"episodeNumbers\":[%d],\"absoluteEpisodeNumbers\":[],"
      "\"mappedSeasonNumber\":%d,\"mappedEpisodeNumbers\":[%d],"
      "\"mappedAbsoluteEpisodeNumbers\":[],\"mappedSeriesId\":42,"
      "\"approved\":%s,\"temporarilyRejected\":false,\"rejected\":%s,"
      "\"tvdbId\":%d,\"tvRageId\":0,\"imdbId\":\"tt%07d\",\"rejections\":[%s],"
      "\"publishDate\":\"2024-%02d-%02dT%02d:%02d:%02dZ\","
      "\"commentUrl\":\"https://tracker.example/torrent/%d#comments\","
      "\"downloadUrl\":\"http://127.0.0.1:9696/%d/download?apikey=0123abcd"
      "&link=bXlsaW5r%d\",\"infoUrl\":\"https://tracker.example/torrent/%d\","
      "\"episodeRequested\":true,\"downloadAllowed\":true,"
      "\"releaseWeight\":%d,\"magnetUrl\":\"magnet:?xt=urn:btih:%s"
      "&dn=Kestrel.Harbour\",\"infoHash\":\"%s\",\"seeders\":%d,"
      "\"leechers\":%d,\"protocol\":\"torrent\",\"indexerFlags\":%d,"
      "\"isDaily\":false,\"isAbsoluteNumbering\":false,"
      "\"isPossibleSpecialEpisode\":false,\"special\":false}",
      2000000 + i, i % 400, i % 9000, i % 500000,
      700000000ULL + 4099ULL * static_cast<unsigned>(i), 1 + i % 8, tr, grp,
      season, ep, grp, i % 17 == 0 ? "true" : "false", season, ep, season, ep,
      i % 5 ? "true" : "false", i % 5 ? "false" : "true", 300000 + i % 100,
      1234567 + i % 100,
      i % 5 ? "" : "\"Not an upgrade for existing episode file(s)\"",
      1 + i % 12, 1 + i % 28, i % 24, i % 60, (i * 7) % 60, 2000000 + i,
      1 + i % 8, 3000000 + i, 2000000 + i, i % 700, hash, hash, i % 500, i % 90,
      i % 4);
}

// One Radarr release with the members its release endpoint sends.
void movie_row(std::string &s, int i) {
  const char *tr = k_trackers[i % 8];
  const char *grp = k_groups[(i / 8) % 8];
  char hash[41];
  hexid(hash, static_cast<unsigned long long>(i) + 991);
  const int year = 1990 + i % 35;
  add(s,
      "{\"guid\":\"https://tracker.example/torrent/%d\",\"quality\":{"
      "\"quality\":{\"id\":7,\"name\":\"Bluray-1080p\",\"source\":\"bluray\","
      "\"resolution\":1080,\"modifier\":\"none\"},\"revision\":{\"version\":1,"
      "\"real\":0,\"isRepack\":false}},\"customFormats\":[],"
      "\"customFormatScore\":0,\"qualityWeight\":1501,\"age\":%d,"
      "\"ageHours\":%d.75,\"ageMinutes\":%d.25,\"size\":%llu,\"indexerId\":%d,"
      "\"indexer\":\"%s (Relay)\",\"releaseGroup\":\"%s\","
      "\"releaseHash\":\"\",\"title\":\"Quorvane.Drift.%d.1080p.BluRay.x264-%"
      "s\","
      "\"sceneSource\":false,\"movieTitles\":[\"Quorvane Drift\"],"
      "\"languages\":[{\"id\":1,\"name\":\"English\"}],\"mappedMovieId\":%d,"
      "\"approved\":%s,\"temporarilyRejected\":false,\"rejected\":%s,"
      "\"tmdbId\":%d,\"imdbId\":%d,\"rejections\":[%s],"
      "\"publishDate\":\"2024-%02d-%02dT%02d:%02d:%02dZ\","
      "\"commentUrl\":\"https://tracker.example/torrent/%d#comments\","
      "\"downloadUrl\":\"http://127.0.0.1:9696/%d/download?apikey=0123abcd"
      "&link=bXlsaW5r%d\",\"infoUrl\":\"https://tracker.example/torrent/%d\","
      "\"movieRequested\":false,\"downloadAllowed\":true,"
      "\"releaseWeight\":%d,\"edition\":\"\",\"magnetUrl\":"
      "\"magnet:?xt=urn:btih:%s&dn=Quorvane.Drift\",\"infoHash\":\"%s\","
      "\"seeders\":%d,\"leechers\":%d,\"protocol\":\"torrent\","
      "\"indexerFlags\":%d}",
      4000000 + i, i % 400, i % 9000, i % 500000,
      8000000000ULL + 6007ULL * static_cast<unsigned>(i), 1 + i % 8, tr, grp,
      year, grp, 100 + i % 900, i % 5 ? "true" : "false",
      i % 5 ? "false" : "true", 60000 + i % 1000, 1234567 + i % 1000,
      i % 5 ? "" : "\"Existing file on disk is of equal or higher preference\"",
      1 + i % 12, 1 + i % 28, i % 24, i % 60, (i * 7) % 60, 4000000 + i,
      1 + i % 8, 5000000 + i, 4000000 + i, i % 700, hash, hash, i % 500, i % 90,
      i % 4);
}

std::string release_list(int rows, void (*row)(std::string &, int)) {
  std::string s = "[";
  for (int i = 0; i < rows; i++) {
    if (i) s += ',';
    row(s, i);
  }
  s += "]";
  return s;
}

enum kind { JACKETT = 0, SONARR = 1, RADARR = 2 };
const char *const k_kind_name[] = {"jackett", "sonarr", "radarr"};
constexpr int k_kinds[] = {JACKETT, SONARR, RADARR};

const std::string &answer(int k, int rows) {
  static std::map<std::pair<int, int>, std::string> cache;
  auto key = std::make_pair(k, rows);
  auto it = cache.find(key);
  if (it == cache.end())
    it = cache
             .emplace(key, k == JACKETT  ? jackett_answer(rows)
                           : k == SONARR ? release_list(rows, release_row)
                                         : release_list(rows, movie_row))
             .first;
  return it->second;
}

int parse(int k, const std::string &text) {
  return k == JACKETT ? vund_parse_jackett(text.c_str())
                      : vund_parse_arr_releases(text.c_str());
}

// Touches every value below v once.
unsigned long long walk(yyjson_val *v) {
  // The sum has no meaning of its own. It makes the result depend on every value read, so that the
  // compiler cannot drop the reads.
  unsigned long long sum = yyjson_get_tag(v);
  size_t idx, max;
  if (yyjson_is_obj(v)) {
    yyjson_val *key, *val;
    yyjson_obj_foreach(v, idx, max, key, val) {
      // a member is known by its name: read the name, then the value
      sum += yyjson_get_len(key) +
             static_cast<unsigned char>(*yyjson_get_str(key)) + walk(val);
    }
  } else if (yyjson_is_arr(v)) {
    yyjson_val *e;
    yyjson_arr_foreach(v, idx, max, e) { sum += walk(e); }
  } else if (yyjson_is_str(v)) {
    // Reading the first character touches the string's own bytes and not just its length in the
    // value. yyjson ends strings with a zero, so an empty one reads that zero.
    sum += yyjson_get_len(v) + static_cast<unsigned char>(*yyjson_get_str(v));
  } else if (yyjson_is_num(v)) {
    sum += yyjson_get_uint(v);
  }
  return sum;
}

// ---- The peer: nlohmann::json into plain structs
// ------------------------------

namespace peer {

using json = nlohmann::json;

// What one row is read into. The -1 defaults mean unknown, which keeps a missing count apart from
// a real 0. size has no spare value for that, so has_size tells whether it was present.
struct row {
  std::string title, tracker, tracker_id, guid, link, details, magnet,
      info_hash, category_desc, imdb, tmdb, tvdb;
  bool has_size = false;
  unsigned long long size = 0;
  int seeders = -1, peers = -1, files = -1;
  std::vector<int> cats;
  long long pub = -1;
  // dvf is the download volume factor in thousandths: 0, 500 or 1000 for the generated rows, -1
  // when unknown.
  int dvf = -1, season = -1, episode = -1;
  bool full_season = false;
};

struct indexer {
  std::string id, name, error;
  int status = 0, results = 0;
};

struct set {
  std::vector<row> rows;
  std::vector<indexer> idx;
};

// Returns null for a missing member, with no exception and no insertion. The pointer refers into o
// and is valid only as long as o is.
const json *member(const json &o, const char *k) {
  auto it = o.find(k);
  return it == o.end() ? nullptr : &*it;
}

// Gives numbers as text too, because the same field comes in different types: Imdb is the number
// 1234567 in a Jackett row, while imdbId is a string in a release. Null, arrays, objects and
// missing members all give an empty string.
std::string text(const json &o, const char *k) {
  const json *v = member(o, k);
  if (!v) return {};
  switch (v->type()) {
    case json::value_t::string:
      return v->get<std::string>();
    case json::value_t::number_unsigned:
      return std::to_string(v->get<unsigned long long>());
    case json::value_t::number_integer:
      return std::to_string(v->get<long long>());
    case json::value_t::number_float: {
      char buf[64];
      // Seventeen significant digits are enough to give back the same double when the text is read
      // again.
      snprintf(buf, sizeof buf, "%.17g", v->get<double>());
      return buf;
    }
    case json::value_t::boolean:
      return v->get<bool>() ? "true" : "false";
    default:
      return {};
  }
}

int integer(const json &o, const char *k, int unknown) {
  const json *v = member(o, k);
  if (!v) return unknown;
  // Going through double takes integers and fractions alike and cuts the fraction off, so 12.9
  // gives 12.
  if (v->is_number()) return static_cast<int>(v->get<double>());
  // A string with no leading digits gives 0 here, not unknown, because that is what atoi returns.
  if (v->is_string()) return atoi(v->get_ref<const std::string &>().c_str());
  return unknown;
}

// Reduces an id to its digits without the prefix and leading zeros, so that text and number forms
// compare equal. "tt0012345" starts at position 2, skips two zeros and becomes "12345". The loop
// always leaves the last character, so "tt0000000" ends as "0", which is then returned as empty.
std::string imdb(const json &o, const char *k) {
  std::string t = text(o, k);
  size_t p = t.size() > 1 && (t[0] == 't' || t[0] == 'T') ? 2 : 0;
  while (p + 1 < t.size() && t[p] == '0') p++;
  t.erase(0, p);
  return t == "0" ? std::string() : t;
}

// Gives the days since 1970-01-01 in the Gregorian calendar. The year is taken to begin in March,
// so the leap day comes last and needs no special case. For 1970-01-01 y becomes 1969, era 4, yoe
// 369 and doy 306, and the sum 584388 + 134685 + 92 - 3 + 306 - 719468 is 0.
long long days_from_civil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Division truncates towards zero, so negative years are moved down by 399 first to land in the
  // right block of 400 years.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

// Gives milliseconds since 1970 in UTC, or -1 when the member is missing, is not a string or does
// not start with a full date and time.
long long stamp(const json &o, const char *k) {
  const json *v = member(o, k);
  if (!v || !v->is_string()) return -1;
  int y, mo, d, h, mi, s, n = 0;
  const char *t = v->get_ref<const std::string &>().c_str();
  // %n stores how many characters were read, which is where a zone would start, and is not counted
  // in the return value. Hence six conversions and not seven.
  if (sscanf(t, "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &n) != 6)
    return -1;
  long long off = 0;
  int oh = 0, om = 0;
  // A local time ahead of UTC is later on the clock, so the offset is subtracted below.
  // 2024-01-01T00:00:00+01:00 gives 1704067200000 - 3600000 = 1704063600000. With a Z the offset
  // stays 0.
  if ((t[n] == '+' || t[n] == '-') && sscanf(t + n + 1, "%2d:%2d", &oh, &om))
    off = (t[n] == '+' ? 1 : -1) * (oh * 3600LL + om * 60LL);
  const long long days =
      days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
  return ((days * 24 + h) * 60 + mi) * 60000LL + s * 1000LL - off * 1000;
}

// Accepts a single number, an array of numbers or an array of objects with an id. Elements of
// other types are skipped, and a missing member gives an empty list.
std::vector<int> cats(const json &o, const char *k) {
  std::vector<int> out;
  const json *v = member(o, k);
  if (!v) return out;
  if (v->is_number()) out.push_back(v->get<int>());
  if (v->is_array())
    for (const json &e : *v) {
      if (e.is_number()) out.push_back(e.get<int>());
      if (e.is_object() && e.contains("id")) out.push_back(e["id"].get<int>());
    }
  return out;
}

void size(const json &o, const char *k, row &r) {
  const json *v = member(o, k);
  // The JSON parser stores non-negative integers as unsigned, so this takes those and leaves
  // has_size false for negative numbers, fractions and strings.
  if (v && v->is_number_unsigned()) {
    r.has_size = true;
    r.size = v->get<unsigned long long>();
  }
}

set jackett(const std::string &body) {
  set out;
  // The document is local to this function, so its destruction on return falls within the time of
  // the peer, as the release does for the floor. Malformed text makes parse throw, and a missing
  // Results makes at() throw; neither is caught in this program.
  const json j = json::parse(body);
  const json &results = j.at("Results");
  out.rows.reserve(results.size());
  for (const json &o : results) {
    if (!o.is_object()) continue;
    row r;
    r.title = text(o, "Title");
    r.tracker = text(o, "Tracker");
    r.tracker_id = text(o, "TrackerId");
    r.guid = text(o, "Guid");
    r.link = text(o, "Link");
    r.details = text(o, "Details");
    r.magnet = text(o, "MagnetUri");
    r.info_hash = text(o, "InfoHash");
    r.category_desc = text(o, "CategoryDesc");
    r.imdb = imdb(o, "Imdb");
    r.tmdb = text(o, "TMDb");
    r.tvdb = text(o, "TVDBId");
    size(o, "Size", r);
    r.seeders = integer(o, "Seeders", -1);
    r.peers = integer(o, "Peers", -1);
    r.files = integer(o, "Files", -1);
    r.cats = cats(o, "Category");
    r.pub = stamp(o, "PublishDate");
    // Adding 0.5 before the cast rounds to the nearest thousandth: 0.5 becomes 500.5 and then 500.
    // A factor that is not a number leaves -1.
    if (const json *f = member(o, "DownloadVolumeFactor"); f && f->is_number())
      r.dvf = static_cast<int>(f->get<double>() * 1000 + 0.5);
    out.rows.push_back(std::move(r));
  }
  if (const json *ixs = member(j, "Indexers"); ixs && ixs->is_array())
    for (const json &x : *ixs) {
      if (!x.is_object()) continue;
      out.idx.push_back({text(x, "ID"), text(x, "Name"), text(x, "Error"),
                         integer(x, "Status", 0), integer(x, "Results", 0)});
    }
  return out;
}

set releases(const std::string &body) {
  set out;
  const json j = json::parse(body);
  out.rows.reserve(j.size());
  for (const json &o : j) {
    if (!o.is_object()) continue;
    row r;
    r.title = text(o, "title");
    r.tracker = text(o, "indexer");
    r.tracker_id = text(o, "indexerId");
    r.guid = text(o, "guid");
    r.link = text(o, "downloadUrl");
    r.details = text(o, "infoUrl");
    r.magnet = text(o, "magnetUrl");
    r.info_hash = text(o, "infoHash");
    r.imdb = imdb(o, "imdbId");
    r.tmdb = text(o, "tmdbId");
    r.tvdb = text(o, "tvdbId");
    // An id of 0 stands for no id in this list, so it is treated like a missing one. The Jackett
    // reader keeps such a value as it is.
    if (r.tmdb == "0") r.tmdb.clear();
    if (r.tvdb == "0") r.tvdb.clear();
    size(o, "size", r);
    r.seeders = integer(o, "seeders", -1);
    r.peers = integer(o, "leechers", -1);
    r.cats = cats(o, "categories");
    r.pub = stamp(o, "publishDate");
    if (const json *f = member(o, "indexerFlags");
        f && f->is_number_integer()) {
      const long long bits = f->get<long long>();
      // Bit 0 is tested first and wins over bit 1, so flags 0, 1, 2 and 3 give 1000, 0, 500 and 0.
      r.dvf = bits & 1 ? 0 : bits & 2 ? 500 : 1000;
    }
    r.season = integer(o, "seasonNumber", -1);
    // Only the first episode number is kept. An empty list leaves -1, and the emptiness test must
    // come before front(), which needs an element.
    if (const json *e = member(o, "episodeNumbers");
        e && e->is_array() && !e->empty() && e->front().is_number())
      r.episode = e->front().get<int>();
    if (const json *f = member(o, "fullSeason"); f && f->is_boolean())
      r.full_season = f->get<bool>();
    out.rows.push_back(std::move(r));
  }
  return out;
}

}  // namespace peer

// ---- Measures
// ----------------------------------------------------------------

void per_row(benchmark::State &st, int rows) {
  // seconds per row; the console shows it with its SI prefix ("585ns")
  st.counters["per_row"] =
      benchmark::Counter(rows, benchmark::Counter::kIsIterationInvariantRate |
                                   benchmark::Counter::kInvert);
  st.counters["rows"] = rows;
}

// The monotonic clock is not moved when the system time is set, so a difference of two calls is a
// true duration.
double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void bm_floor(benchmark::State &st, int k) {
  const int rows = static_cast<int>(st.range(0));
  const std::string &text = answer(k, rows);
  for (auto _ : st) {
    // The parse entry points receive a C string without a length, so the floor is not handed the
    // length for free either: strlen runs inside the timed loop.
    yyjson_doc *d =
        yyjson_read(text.c_str(), strlen(text.c_str()), YYJSON_READ_NOFLAG);
    if (!d) {
      st.SkipWithError("generated text is not JSON");
      break;
    }
    // Keeps the otherwise unused sum, and with it the whole walk, from being optimised away.
    benchmark::DoNotOptimize(walk(yyjson_doc_get_root(d)));
    yyjson_doc_free(d);
  }
  per_row(st, rows);
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * text.size()));
}

void bm_parse(benchmark::State &st, int k) {
  const int rows = static_cast<int>(st.range(0));
  const std::string &text = answer(k, rows);
  vund_reset();
  parse(k, text);  // so that every timed call also releases a set this size
  for (auto _ : st) {
    int rc = parse(k, text);
    // The row count is checked as well as the return code, so that a parse which drops rows cannot
    // pass as a fast one. A skipped run is marked as an error and summary_reporter leaves it out.
    if (rc < 0 || vund_result_count() != rows) {
      st.SkipWithError(vund_last_error());
      break;
    }
  }
  vund_reset();
  per_row(st, rows);
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * text.size()));
}

void bm_peer(benchmark::State &st, int k) {
  const int rows = static_cast<int>(st.range(0));
  const std::string &text = answer(k, rows);
  for (auto _ : st) {
    // The structs are declared inside the loop, so destroying them is timed in every iteration.
    peer::set s = k == JACKETT ? peer::jackett(text) : peer::releases(text);
    if (static_cast<int>(s.rows.size()) != rows) {
      st.SkipWithError("peer: wrong row count");
      break;
    }
    benchmark::DoNotOptimize(s.rows.data());
  }
  per_row(st, rows);
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * text.size()));
}

// Manual time: only the release is timed, the parse before it is not.
void bm_free(benchmark::State &st, int k) {
  const int rows = static_cast<int>(st.range(0));
  const std::string &text = answer(k, rows);
  double total = 0;
  for (auto _ : st) {
    parse(k, text);
    const double t0 = now();
    // Each iteration needs its own parse beforehand, since the reset leaves nothing to release a
    // second time.
    vund_reset();
    const double t = now() - t0;
    total += t;
    st.SetIterationTime(t);
  }
  // Worked out by hand from the summed release times, in seconds like the per_row() counter, so
  // the reporter can treat both alike. A total of 0.01 s over 2,000 iterations of 1,000 rows is 5
  // ns.
  st.counters["per_row"] = total / static_cast<double>(st.iterations()) / rows;
  st.counters["rows"] = rows;
}

void bm_access(benchmark::State &st, int k) {
  const int rows = static_cast<int>(st.range(0));
  vund_reset();
  parse(k, answer(k, rows));
  for (auto _ : st) {
    unsigned long long sum = 0;
    const int n = vund_result_count();
    for (int i = 0; i < n; i++) {
      for (field_tables::text_of text : field_tables::k_row_texts)
        sum += static_cast<unsigned char>(*text(i));
      for (field_tables::int_of number : field_tables::k_row_ints)
        sum += static_cast<unsigned>(number(i));
      unsigned long long size = 0;
      if (vund_result_size(i, &size) == 0) sum += size;
      const int nc = vund_result_category_count(i);
      for (int c = 0; c < nc; c++)
        sum += static_cast<unsigned>(vund_result_category(i, c));
      sum += static_cast<unsigned long long>(vund_result_publish_date(i));
      sum += static_cast<unsigned>(vund_result_full_season(i));
    }
    benchmark::DoNotOptimize(sum);
  }
  vund_reset();
  per_row(st, rows);
}

void bm_json(benchmark::State &st, int k) {
  const int rows = static_cast<int>(st.range(0));
  vund_reset();
  parse(k, answer(k, rows));
  // the length once, outside the timed loop: yyjson_write, the floor, hands
  // it out, and measuring it would time a scan of the whole text
  const size_t out = strlen(vund_result_json());
  for (auto _ : st) {
    const char *j = vund_result_json();
    if (out == 0 || j[0] == '\0') {
      st.SkipWithError("empty result JSON");
      break;
    }
  }
  vund_reset();
  per_row(st, rows);
  st.counters["out_bytes_per_row"] = static_cast<double>(out) / rows;
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * out));
}

void bm_mutdoc(benchmark::State &st, int k) {
  const int rows = static_cast<int>(st.range(0));
  vund_reset();
  parse(k, answer(k, rows));
  char *first = json_ref::build();
  // The two routes are compared once, outside the timing, because their speeds can only be set
  // against each other if they write the same bytes. A mismatch is reported inside the loop below.
  const bool same = first && strcmp(first, vund_result_json()) == 0;
  free(first);
  size_t out = 0;
  for (auto _ : st) {
    if (!same) {
      st.SkipWithError("the two routes differ");
      break;
    }
    char *j = json_ref::build();
    out = strlen(j);
    free(j);
  }
  vund_reset();
  per_row(st, rows);
  st.counters["out_bytes_per_row"] = static_cast<double>(out) / rows;
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * out));
}

void bm_write(benchmark::State &st, int k) {
  const int rows = static_cast<int>(st.range(0));
  const std::string &text = answer(k, rows);
  // Parsed once and untimed, as only the writing is measured. Each written text is a fresh
  // allocation that the loop must free.
  yyjson_doc *d = yyjson_read(text.c_str(), text.size(), YYJSON_READ_NOFLAG);
  size_t out = 0;
  for (auto _ : st) {
    char *j = yyjson_write(d, YYJSON_WRITE_NOFLAG, &out);
    if (!j) {
      st.SkipWithError("yyjson_write failed");
      break;
    }
    free(j);
  }
  yyjson_doc_free(d);
  per_row(st, rows);
  st.counters["out_bytes_per_row"] = static_cast<double>(out) / rows;
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * out));
}

void bm_same(benchmark::State &st, int k) {
  const int rows = static_cast<int>(st.range(0));
  vund_reset();
  parse(k, answer(k, rows));
  const std::string j = vund_result_json();
  vund_reset();
  yyjson_doc *d = yyjson_read(j.data(), j.size(), YYJSON_READ_NOFLAG);
  size_t out = 0;
  char *first = d ? yyjson_write(d, YYJSON_WRITE_NOFLAG, &out) : nullptr;
  const bool same =
      first && out == j.size() && memcmp(first, j.data(), out) == 0;
  free(first);
  for (auto _ : st) {
    if (!same) {
      st.SkipWithError("yyjson does not write the same bytes");
      break;
    }
    char *w = yyjson_write(d, YYJSON_WRITE_NOFLAG, &out);
    if (!w) {
      st.SkipWithError("yyjson_write failed");
      break;
    }
    free(w);
  }
  yyjson_doc_free(d);
  per_row(st, rows);
  st.counters["out_bytes_per_row"] = static_cast<double>(out) / rows;
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * out));
}

// ---- Summary
// -----------------------------------------------------------------

// Keeps every run's counters (the fastest repetition), keyed by (kind,
// measure, rows): time per row in ns and output bytes per row.
class summary_reporter : public benchmark::ConsoleReporter {
 public:
  // Filled while the benchmarks run and read by the tables in main(). A measure that was filtered
  // out or failed has no entry, and the readers must allow for that.
  std::map<std::tuple<std::string, std::string, int>, double> ns, out_bytes;

  void ReportRuns(const std::vector<Run> &reports) override {
    // The normal console output comes first and is unchanged; the loop only collects.
    ConsoleReporter::ReportRuns(reports);
    for (const Run &r : reports) {
      // Five repetitions also yield a mean, a median and others. Only the aggregate named "min" is
      // kept, the name given to ComputeStatistics in main(), and the two must stay the same.
      if (r.error_occurred || r.run_type != Run::RT_Aggregate ||
          r.aggregate_name != "min")
        continue;
      auto c = r.counters.find("per_row");
      auto n = r.counters.find("rows");
      if (c == r.counters.end() || n == r.counters.end()) continue;
      // names look like "jackett/parse/1000/manual_time_min"
      std::string name = r.benchmark_name();
      // The parts before the first and the second slash are the kind and the measure. The size is
      // taken from the rows counter instead, so the suffixes that the library appends do not
      // matter.
      size_t a = name.find('/'), b = name.find('/', a + 1);
      if (a == std::string::npos || b == std::string::npos) continue;
      auto key =
          std::make_tuple(name.substr(0, a), name.substr(a + 1, b - a - 1),
                          static_cast<int>(n->second.value));
      ns[key] = c->second.value * 1e9;
      auto o = r.counters.find("out_bytes_per_row");
      if (o != r.counters.end()) out_bytes[key] = o->second.value;
    }
  }
};

#ifndef VUND_BENCH_NO_MALLOC_COUNT
struct mem_figure {
  double peak_per_row;
  double kept_per_row;
  double text_per_row;
  double doc_per_row;
};

mem_figure measure_memory(int k, int rows) {
  const std::string &text = answer(k, rows);
  // The set left by earlier work must be gone before counting starts; otherwise the parse would
  // release it and lower the count.
  vund_reset();
  heap::start();
  yyjson_doc *d = yyjson_read(text.c_str(), text.size(), YYJSON_READ_NOFLAG);
  // Read before the document is freed and before the second start() clears the figures.
  const long long doc = heap::peak;
  heap::stop();
  yyjson_doc_free(d);
  heap::start();
  parse(k, text);
  // What the set holds has to be taken before vund_reset() releases it.
  const long long kept = heap::live;
  heap::stop();
  const long long peak = heap::peak;
  const int n = vund_result_count();
  vund_reset();
  // With a wrong row count the figures per row would mean nothing, so -1 is printed for all of
  // them.
  if (n != rows) return {-1, -1, -1, -1};
  const double r = rows;
  return {static_cast<double>(peak) / r, static_cast<double>(kept) / r,
          static_cast<double>(text.size()) / r, static_cast<double>(doc) / r};
}

// The same answer through an operation: the scripted transport hands it to
// a Jackett search or a Radarr release search. Peak and kept are per byte of
// the answer; the route's own copy, made before, is not counted, the copy the
// transport hands out is.
struct op_figure {
  double peak_per_byte;
  double kept_per_byte;
};

// Runs one whole operation with the scripted transport in place of the network. The steps have an
// order: reset, select the transport, configure the client, script the answer, and only then start
// counting.
op_figure measure_operation(int k, int rows) {
  const std::string &text = answer(k, rows);
  vund_reset();
  vund_fake_reset();
  vund_use_fake();
  const char *url;
  if (k == JACKETT) {
    vund_jackett_configure("127.0.0.1", 0, 0, "k");
    // The scripted answer is tied to this URL, so its host, key and query have to agree with the
    // configure call above and the search call below. If the client asks for anything else, the
    // check at the end gives -1.
    url =
        "http://127.0.0.1:9117/api/v2.0/indexers/all/results?apikey=k&Query=x";
  } else {
    // The Radarr search is given the same generated text as the Sonarr list parser; movieId=1
    // belongs to the argument of vund_radarr_releases.
    vund_radarr_configure("127.0.0.1", 0, 0, "k");
    url = "http://127.0.0.1:7878/api/v3/release?apikey=k&movieId=1";
  }
  vund_fake_set(url, 200, text.c_str());
  heap::start();
  const int rc =
      k == JACKETT ? vund_jackett_search_query("x") : vund_radarr_releases(1);
  const long long kept = heap::live;
  heap::stop();
  const long long peak = heap::peak;
  const int n = vund_result_count();
  vund_reset();
  // Drops the scripted route with its copy of the answer, so that it does not stay allocated
  // during the next measurement.
  vund_fake_reset();
  if (rc < 0 || n != rows) return {-1, -1};
  const double b = static_cast<double>(text.size());
  return {static_cast<double>(peak) / b, static_cast<double>(kept) / b};
}
#endif

}  // namespace

int main(int argc, char **argv) {
  // Freed memory stays with the process, so that every iteration measures the
  // work rather than the kernel handing out and zeroing fresh pages (which
  // otherwise comes and goes with glibc's moving mmap and trim thresholds).
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
  bool memory = true;
  for (int i = 1; i < argc; i++)
    if (strcmp(argv[i], "--no_memory") == 0) {
      memory = false;
      for (int j = i; j < argc; j++) argv[j] = argv[j + 1];
      argc--;
      i--;
    }
  const int sizes[] = {1000, 10000, 200000};
  const struct {
    const char *measure;
    void (*fn)(benchmark::State &, int);
  } measures[] = {
      {"floor", bm_floor},   {"parse", bm_parse},   {"peer", bm_peer},
      {"free", bm_free},     {"access", bm_access}, {"json", bm_json},
      {"mutdoc", bm_mutdoc}, {"write", bm_write},   {"same", bm_same}};
  for (int k : k_kinds)
    for (const auto &m : measures) {
      std::string name = std::string(k_kind_name[k]) + "/" + m.measure;
      // the release is timed alone, so its runs have a fixed number of
      // iterations: each one also parses, untimed
      const int groups = m.fn == bm_free ? 3 : 1;
      for (int g = 0; g < groups; g++) {
        auto *b = benchmark::RegisterBenchmark(name.c_str(), m.fn, k);
        if (m.fn == bm_free) {
          b->Arg(sizes[g])->UseManualTime()->Iterations(2000000 / sizes[g]);
        } else {
          for (int s : sizes) b->Arg(s);
        }
        // this machine is shared: the fastest of five runs is the figure
        b->Unit(benchmark::kMillisecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->ComputeStatistics("min", [](const std::vector<double> &v) {
              return *std::min_element(v.begin(), v.end());
            });
      }
    }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  summary_reporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  benchmark::Shutdown();

  auto get = [&](int k, const char *m, int s) {
    auto it = rep.ns.find({k_kind_name[k], m, s});
    return it == rep.ns.end() ? -1.0 : it->second;
  };
  auto mbs = [&](int k, const char *m, int s) {  // MB/s of output
    auto it = rep.out_bytes.find({k_kind_name[k], m, s});
    const double t = get(k, m, s);
    return it == rep.out_bytes.end() || t <= 0 ? -1.0 : it->second / t * 1e3;
  };
  auto ratio = [](double a, double b) { return a > 0 && b > 0 ? a / b : -1; };
#ifndef VUND_BENCH_NO_MALLOC_COUNT
  std::map<std::pair<int, int>, mem_figure> mem;
  if (memory)
    for (int k : k_kinds)
      for (int s : sizes) mem[{k, s}] = measure_memory(k, s);
#endif

  // Each figure beside its floor: parse in ns per row against yyjson reading
  // the same text, the result JSON in MB/s of output against yyjson writing
  // the same document, a parse's peak heap against the yyjson document.
  printf("\n%-8s %6s | %6s %6s %5s | %6s %6s %5s | %6s %6s %5s\n", "answer",
         "rows", "parse", "floor", "p/fl", "json", "same", "j/s", "peak", "doc",
         "pk/dc");
  for (int k : k_kinds)
    for (int s : sizes) {
      double pk = -1, dc = -1;
#ifndef VUND_BENCH_NO_MALLOC_COUNT
      if (memory) {
        pk = mem[{k, s}].peak_per_row;
        dc = mem[{k, s}].doc_per_row;
      }
#endif
      const double pa = get(k, "parse", s), fl = get(k, "floor", s),
                   jm = mbs(k, "json", s), sm = mbs(k, "same", s);
      printf(
          "%-8s %6d | %6.0f %6.0f %5.2f | %6.0f %6.0f %5.2f | %6.0f %6.0f "
          "%5.3f\n",
          k_kind_name[k], s, pa, fl, ratio(pa, fl), jm, sm, ratio(jm, sm), pk,
          dc, ratio(pk, dc));
    }

  // The rest: the peer, release, access (ns per row), and the result JSON
  // against yyjson writing the input document and against the long way.
  printf("\n%-8s %6s %6s %6s %6s %6s %6s %6s %6s %6s %6s\n", "answer", "rows",
         "peer", "pe/fl", "free", "fr/pa", "access", "wMB/s", "j/w", "mMB/s",
         "m/w");
  for (int k : k_kinds)
    for (int s : sizes) {
      const double fl = get(k, "floor", s), pa = get(k, "parse", s),
                   pe = get(k, "peer", s), fr = get(k, "free", s),
                   jm = mbs(k, "json", s), wm = mbs(k, "write", s),
                   mm = mbs(k, "mutdoc", s);
      printf("%-8s %6d %6.0f %6.2f %6.2f %6.4f %6.1f %6.0f %6.2f %6.0f %6.2f\n",
             k_kind_name[k], s, pe, ratio(pe, fl), fr, ratio(fr, pa),
             get(k, "access", s), wm, ratio(jm, wm), mm, ratio(mm, wm));
    }
  printf("\nlinearity, ns per row at 200,000 / at 1,000:\n");
  for (int k : k_kinds)
    for (const char *m : {"floor", "parse", "peer", "free", "json"}) {
      auto a = rep.ns.find({k_kind_name[k], m, sizes[0]});
      auto b = rep.ns.find({k_kind_name[k], m, sizes[2]});
      if (a != rep.ns.end() && b != rep.ns.end() && a->second > 0)
        printf("  %-8s %-6s %5.2f\n", k_kind_name[k], m, b->second / a->second);
    }
#ifndef VUND_BENCH_NO_MALLOC_COUNT
  if (memory) {
    printf("\nheap per row, one parse (bytes):\n");
    printf("%-9s %7s %10s %10s %10s %10s %10s\n", "answer", "rows", "text",
           "doc", "peak", "kept", "peak/doc");
    for (int k : k_kinds)
      for (int s : sizes) {
        const mem_figure &f = mem[{k, s}];
        printf("%-9s %7d %10.0f %10.0f %10.0f %10.0f %10.3f\n", k_kind_name[k],
               s, f.text_per_row, f.doc_per_row, f.peak_per_row, f.kept_per_row,
               f.doc_per_row > 0 ? f.peak_per_row / f.doc_per_row : -1.0);
      }
    printf("\nheap per answer byte, one operation on %d rows:\n", sizes[2]);
    printf("%-9s %10s %10s\n", "answer", "peak", "kept");
    for (int k : {JACKETT, RADARR}) {
      op_figure f = measure_operation(k, sizes[2]);
      printf("%-9s %10.2f %10.2f\n", k_kind_name[k], f.peak_per_byte,
             f.kept_per_byte);
    }
  }
#else
  (void)memory;
#endif
  return 0;
}
