// row_fields.h - the one list of a release row's fields. Plain
// preprocessor text with no includes: the library generates its row record,
// accessors and result JSON writer from it, and the Java binding its row
// arrays, whose positions its tests hold the Java row class to.
#pragma once

// One line per field: X(name, kind, member, java). name is the accessor's
// suffix (vund_result_<name>) and the result JSON's member, member the row
// record's, java the binding's name; kind says how it is stored, read and
// written:
//   TEXT  const char *member and its length member_len
//   SIZE  uint64_t member, known when has_size
//   INT   int member, -1 unknown
//   CATS  int *member and ncats numbers, in the set's arena
//   TIME  int64_t member, ms since the epoch, -1 unknown
//   FLAG  int member, 0 or 1
// The order is the result JSON's member order and the binding's.
#define VUND_ROW_FIELDS(X)                                    \
  X(title, TEXT, title, "title")                              \
  X(tracker, TEXT, tracker, "tracker")                        \
  X(tracker_id, TEXT, tracker_id, "trackerId")                \
  X(guid, TEXT, guid, "guid")                                 \
  X(link, TEXT, link, "link")                                 \
  X(details, TEXT, details, "details")                        \
  X(magnet, TEXT, magnet, "magnet")                           \
  X(info_hash, TEXT, info_hash, "infoHash")                   \
  X(category_desc, TEXT, category_desc, "categoryDesc")       \
  X(imdb, TEXT, imdb, "imdb")                                 \
  X(tmdb, TEXT, tmdb, "tmdb")                                 \
  X(tvdb, TEXT, tvdb, "tvdb")                                 \
  X(size, SIZE, size, "size")                                 \
  X(seeders, INT, seeders, "seeders")                         \
  X(peers, INT, peers, "peers")                               \
  X(files, INT, files, "files")                               \
  X(category, CATS, cats, "categories")                       \
  X(publish_date, TIME, pub, "publishDate")                   \
  X(download_volume_factor, INT, dvf, "downloadVolumeFactor") \
  X(season, INT, season, "season")                            \
  X(episode, INT, episode, "episode")                         \
  X(full_season, FLAG, full_season, "fullSeason")
