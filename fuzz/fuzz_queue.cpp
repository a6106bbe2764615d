// The download queue's parser through the queue exports, every queue
// accessor and the queue document; search now and a command's state on the
// same scripted answers.
//
// First byte: bits 0-1 the call (Sonarr queue, Radarr queue, search now,
// command state), bit 2 the other service for the last two; the records of
// the transport follow.
#include "fuzz_common.h"

namespace {

// Well-formed UTF-8: shortest forms, no surrogates, nothing past U+10FFFF.
bool utf8(const char *s) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(s);
  while (*p) {
    const unsigned c = *p;
    // C0 and C1 could only start overlong forms, and F5 and up lie past U+10FFFF or lead nothing,
    // so they give -1, as does a stray continuation byte.
    int more = c < 0x80                 ? 0
               : c >= 0xC2 && c <= 0xDF ? 1
               : (c & 0xF0) == 0xE0     ? 2
               : c >= 0xF0 && c <= 0xF4 ? 3
                                        : -1;
    if (more < 0) return false;
    // The shift leaves just the payload bits of the lead byte: masks 0x1F, 0x0F and 0x07 for one,
    // two and three more bytes. E2 82 AC gives 2, then 0x82, then 0x20AC.
    unsigned cp = more == 0 ? c : c & (0x3F >> more);
    for (int k = 1; k <= more; k++) {
      // The terminating NUL fails this test too, so a sequence cut short is refused before
      // anything past the string is read.
      if ((p[k] & 0xC0) != 0x80) return false;
      cp = cp << 6 | (p[k] & 0x3F);
    }
    // Two-byte forms need no check here because C2 is the lowest lead accepted. E0 80 80 decodes
    // to 0 and is refused as overlong, F4 90 80 80 to 0x110000 as too large.
    if ((more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    p += more + 1;
  }
  return true;
}

// Reads every entry and checks the queue document against the accessors.
void check_queue(bool key_in_input) {
  const int n = vund_queue_count();
  if (n < 0 || n > VUND_MAX_QUEUE) fz::die("queue count");
  if (vund_queue_total() < -1) fz::die("queue total");
  // Indices -1 and n lie just outside the list: texts there must be empty, and the number checks
  // must hold for them as well.
  for (int i = -1; i <= n; i++) {
    for (field_tables::text_of text : field_tables::k_queue_texts) {
      const char *s = text(i);
      if (!s) fz::die("NULL queue text");
      if (!utf8(s)) fz::die("queue text not UTF-8");
      if (!key_in_input) fz::no_key(s, "key in queue text");
      if ((i < 0 || i == n) && *s) fz::die("queue text out of range");
    }
    // Every number of an entry is -1 when unknown, never below.
    for (field_tables::int_of number : field_tables::k_queue_ints)
      if (number(i) < -1) fz::die("queue number below -1");
    for (field_tables::long_of number : field_tables::k_queue_longs)
      if (number(i) < -1) fz::die("queue number below -1");
    const int pm = vund_queue_permille(i);
    if (pm > 1000) fz::die("permille range");
    const long long size = vund_queue_size(i), left = vund_queue_size_left(i);
    // No fraction exists for a total of 0 or an unknown (negative) size, so permille has to be -1
    // then.
    if ((size <= 0 || left < 0) && pm != -1) fz::die("progress without sizes");
    if (vund_queue_id(i) == 0 || vund_queue_item_id(i) == 0 ||
        vund_queue_episode_id(i) == 0)
      fz::die("id range");
  }
  const char *js = vund_queue_json();
  if (!js) fz::die("NULL queue json");
  if (!*js) return;  // out of memory only: every text is UTF-8
  yyjson_doc *d = yyjson_read(js, strlen(js), 0);
  if (!d) fz::die("queue json does not parse");
  yyjson_val *arr = yyjson_obj_get(yyjson_doc_get_root(d), "entries");
  if (!yyjson_is_arr(arr) || yyjson_arr_size(arr) != static_cast<size_t>(n))
    fz::die("queue json entries");
  for (int i = 0; i < n; i++) {
    yyjson_val *o = yyjson_arr_get(arr, static_cast<size_t>(i));
    if (strcmp(yyjson_get_str(yyjson_obj_get(o, "title")),
               vund_queue_title(i)) != 0 ||
        strcmp(yyjson_get_str(yyjson_obj_get(o, "error")),
               vund_queue_error(i)) != 0)
      fz::die("queue json text differs");
    // yyjson_get_sint() gives 0 for a missing member, so an unknown -1 must be written out in the
    // document to pass.
    if (yyjson_get_sint(yyjson_obj_get(o, "permille")) !=
            vund_queue_permille(i) ||
        yyjson_get_sint(yyjson_obj_get(o, "size_left")) !=
            vund_queue_size_left(i))
      fz::die("queue json number differs");
  }
  if (yyjson_get_sint(yyjson_obj_get(yyjson_doc_get_root(d), "count")) != n)
    fz::die("queue json count");
  yyjson_doc_free(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *d, size_t n) {
  if (n < 1) return 0;
  // A key that is part of the input may rightly come back in a title, so the leak test on queue
  // texts runs only when the input lacks it.
  const bool key_in_input = fz::has_key(d, n);
  fz::rig r(d + 1, n - 1);
  fz::feed &f = r.f;
  // Search now is refused while writes are disarmed, and the check for exactly one request below
  // would then fail.
  vund_arm_library_writes(1);
  const bool radarr = d[0] & 4;
  static const int ids[] = {42, 43};
  int rc;
  switch (d[0] % 4) {
    case 0:
      rc = vund_sonarr_queue(1, 100);
      break;
    case 1:
      rc = vund_radarr_queue(2, VUND_MAX_QUEUE);
      break;
    case 2:
      // Byte 6 has 2 in its low bits and bit 2 set, so it searches Radarr for movie 42 alone; byte
      // 2 searches Sonarr for episodes 42 and 43.
      rc = radarr ? vund_radarr_search_movies(ids, 1)
                  : vund_sonarr_search_episodes(ids, 2);
      if (rc == 0) fz::die("search now returned 0");
      break;
    default:
      rc = radarr ? vund_radarr_command_status(778)
                  : vund_sonarr_command_status(5117);
      if (rc > VUND_CMD_UNKNOWN) fz::die("command state range");
      break;
  }
  if (rc != vund_last_rc()) fz::die("rc differs from last rc");
  if (rc < fz::kRcMin) fz::die("rc out of range");
  if (d[0] % 4 < 2 && rc > VUND_OK) fz::die("queue rc above OK");
  // A queue call releases the earlier entries whatever its outcome, so a failure must leave none.
  if (d[0] % 4 < 2 && rc != VUND_OK && vund_queue_count() != 0)
    fz::die("entries after a failed queue call");
  if (f.requests != 1) fz::die("not exactly one request");
  if (!utf8(vund_command_message())) fz::die("command message not UTF-8");
  if (vund_command_result() < -1 || vund_command_result() > 1)
    fz::die("command result range");
  fz::check_diagnostics(key_in_input);
  check_queue(key_in_input);
  if (vund_result_count() != 0) fz::die("queue call made rows");
  vund_reset();
  if (vund_queue_count() != 0 || *vund_command_message() ||
      vund_command_result() != 0)
    fz::die("queue survived the reset");
  return 0;
}
