// Shared pieces of the fuzz targets: a transport whose every answer (status
// and body) comes from the fuzz input, and checks of what the library hands
// out after a call.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <yyjson.h>

#include <algorithm>
#include <string>

#include "field_tables.h"
#include "json_ref.h"
#include "kestrune-quorvane-indexer-client.h"

namespace fz {

// The key every target configures; nothing the library hands out may carry it
// unless the input itself does.
inline constexpr const char *kKey = "FzKey-7c1e9b";

// The range of each result-code table, for the range checks.
#define FZ_VALUE_(name, value, meaning) (value),
inline constexpr int kRcMin = std::min({VUND_RESULT_MAP(FZ_VALUE_)});
inline constexpr int kRcMax = std::max({VUND_RESULT_MAP(FZ_VALUE_)});
inline constexpr int kQentaMin = std::min({QENTA_RESULT_MAP(FZ_VALUE_)});
inline constexpr int kQentaMax = std::max({QENTA_RESULT_MAP(FZ_VALUE_)});
#undef FZ_VALUE_

[[noreturn]] inline void die(const char *what) {
  fprintf(stderr, "fuzz invariant broken: %s\n", what);
  abort();
}

// Answers one request per record. A record is a status byte and a body that
// runs to the next NUL byte (or the end of the input). The status byte picks
// from a table of ordinary and hostile outcomes; running out of records is a
// transport failure.
struct feed {
  const uint8_t *p = nullptr;
  size_t n = 0;
  size_t pos = 0;
  int requests = 0;
  int posts = 0;
};

inline int answer(feed *f, char **ob, long *code, char **oe) {
  f->requests++;
  if (f->pos >= f->n) return -1;
  uint8_t sel = f->p[f->pos++];
  const uint8_t *b = f->p + f->pos;
  const uint8_t *end =
      static_cast<const uint8_t *>(memchr(b, 0, f->n - f->pos));
  size_t len = end ? static_cast<size_t>(end - b) : f->n - f->pos;
  f->pos += len + (end ? 1 : 0);
  static constexpr long k_status[] = {200, 200, 200, 200, 201, 204, 404,
                                      500, 401, 403, 429, 0,   -1,  99999,
                                      302, 400, 503, 299, 300, 199};
  constexpr unsigned k_n = sizeof k_status / sizeof k_status[0];
  unsigned kind = sel % (k_n + 3);
  char *body = static_cast<char *>(malloc(len + 1));
  if (!body) return -1;
  memcpy(body, b, len);
  body[len] = '\0';
  if (kind == k_n) {  // failure that also hands out a body and a text
    *ob = body;
    *code = 500;
    *oe = strdup("fuzz: connection reset");
    return -1;
  }
  if (kind == k_n + 1) {  // failure, nothing else
    free(body);
    return -1;
  }
  if (kind == k_n + 2) {  // an exchange without any body
    free(body);
    *code = 200;
    return 0;
  }
  *ob = body;
  *code = k_status[kind];
  return 0;
}

inline int get(void *ctx, const char *, char **ob, long *code, char **oe) {
  return answer(static_cast<feed *>(ctx), ob, code, oe);
}

inline int post(void *ctx, const char *, const char *body, const char *ct,
                char **ob, long *code, char **oe) {
  if (!body || !ct) die("POST without body or content type");
  static_cast<feed *>(ctx)->posts++;
  return answer(static_cast<feed *>(ctx), ob, code, oe);
}

inline void release(void *, void *p) { free(p); }

// Whether the input could spell the key out: literally, or through the
// readers, which drop XML markup (tags, comments, processing instructions,
// the CDATA brackets) and turn an XML entity or a JSON escape into one
// character: "FzK<b/>ey-7c1e9b" and "Fz&#75;ey-7c1e9b" put it there too.
inline bool has_key(const uint8_t *d, size_t n) {
  const size_t k = strlen(kKey);
  if (memmem(d, n, kKey, k)) return true;
  const char *s = reinterpret_cast<const char *>(d);
  const std::string in(s, n);
  std::string flat;  // the text as the readers may see it, '\1' for any one
  for (size_t i = 0; i < n; i++) {
    if (in[i] == '<') {
      if (in.compare(i, 9, "<![CDATA[") == 0) {
        i += 8;  // the content stays
        continue;
      }
      const char *end = in.compare(i, 4, "<!--") == 0 ? "-->"
                        : in.compare(i, 2, "<?") == 0 ? "?>"
                                                      : ">";
      size_t e = in.find(end, i + 1);
      if (e == std::string::npos) break;
      i = e + strlen(end) - 1;
      continue;
    }
    if (in.compare(i, 3, "]]>") == 0) {
      i += 2;
      continue;
    }
    if (in[i] == '&') {
      size_t e = in.find(';', i + 1);
      if (e != std::string::npos && e - i <= 12) {
        flat += '\1';
        i = e;
        continue;
      }
    }
    if (in[i] == '\\' && i + 1 < n) {
      flat += '\1';
      i += in[i + 1] == 'u' ? std::min<size_t>(5, n - i - 1) : 1;
      continue;
    }
    flat += in[i];
  }
  for (size_t at = 0; at + k <= flat.size(); at++) {
    size_t m = 0;
    while (m < k && (flat[at + m] == kKey[m] || flat[at + m] == '\1')) m++;
    if (m == k) return true;
  }
  return false;
}

inline void no_key(const char *s, const char *where) {
  if (strstr(s, kKey)) die(where);
}

// Every text the context hands out: bounded, and free of the key (when the
// input could not have put it there).
inline void check_diagnostics(bool key_in_input) {
  const char *err = vund_last_error();
  if (strlen(err) > 511) die("error message longer than 511");
  int nw = vund_warning_count();
  if (nw < 0 || nw > 64) die("warning count");
  int nl = vund_test_log_count();
  if (nl < 0 || nl > 64) die("log count");
  if (key_in_input) return;
  no_key(err, "key in error message");
  for (int i = 0; i < nw; i++) no_key(vund_warning(i), "key in warning");
  for (int i = 0; i < nl; i++) {
    no_key(vund_test_log_key(i), "key in log key");
    no_key(vund_test_log_text(i), "key in log text");
  }
}

// Reads every row and entry through the accessors and checks the result JSON
// against them and against yyjson's writing of them.
inline void check_results(bool key_in_input) {
  int n = vund_result_count();
  int nx = vund_indexer_count();
  if (n < 0 || nx < 0) die("negative count");
  static const char *const k_fields[] = {"title", "Title",    "size",
                                         "guid",  "Category", "x"};
  for (int i = -1; i <= n; i++) {
    for (field_tables::text_of text : field_tables::k_row_texts) {
      const char *s = text(i);
      if (!s) die("NULL row text");
      (void)strlen(s);
    }
    for (field_tables::int_of number : field_tables::k_row_ints)
      (void)number(i);
    const char *imdb = vund_result_imdb(i);
    for (const char *q = imdb; *q; q++)
      if (*q < '0' || *q > '9') die("row imdb not digits");
    if (imdb[0] == '0') die("row imdb with a leading zero or zero");
    unsigned long long sz = 0;
    (void)vund_result_size(i, &sz);
    (void)vund_result_size(i, nullptr);
    int nc = vund_result_category_count(i);
    if (nc < 0 || nc > 4096) die("category count");
    for (int k = -1; k <= nc; k++) (void)vund_result_category(i, k);
    (void)vund_result_publish_date(i);
    int dvf = vund_result_download_volume_factor(i);
    // a factor of up to 1000 is accepted, so thousandths reach 1000000
    if (dvf < -1 || dvf > 1000000) die("download volume factor");
    int fs = vund_result_full_season(i);
    if (fs != 0 && fs != 1) die("full season");
    for (const char *f : k_fields) (void)strlen(vund_result_field(i, f));
    (void)vund_result_field(i, nullptr);
  }
  int err = 0;
  for (int i = -1; i <= nx; i++) {
    (void)strlen(vund_indexer_id(i));
    (void)strlen(vund_indexer_name(i));
    (void)strlen(vund_indexer_error(i));
    if (i >= 0 && i < nx && vund_indexer_status(i) == VUND_INDEXER_FAILED)
      err++;
    (void)vund_indexer_results(i);
  }
  if (err != vund_indexers_errored()) die("errored count");

  const char *js = vund_result_json();
  if (!js) die("NULL result json");
  // byte for byte what yyjson writes of the same values
  char *ref = json_ref::build();
  if (strcmp(js, ref ? ref : "") != 0) die("result json differs from yyjson's");
  free(ref);
  if (!*js) return;  // not writable (a text that is not UTF-8)
  if (!key_in_input) no_key(js, "key in result json");
  yyjson_doc *d = yyjson_read(js, strlen(js), 0);
  if (!d) die("result json does not parse");
  yyjson_val *root = yyjson_doc_get_root(d);
  yyjson_val *res = yyjson_obj_get(root, "results");
  yyjson_val *ixs = yyjson_obj_get(root, "indexers");
  if (!yyjson_is_arr(res) || yyjson_arr_size(res) != static_cast<size_t>(n))
    die("result json rows");
  if (!yyjson_is_arr(ixs) || yyjson_arr_size(ixs) != static_cast<size_t>(nx))
    die("result json indexers");
  if (yyjson_get_int(yyjson_obj_get(root, "rc")) != vund_last_rc())
    die("result json rc");
  yyjson_doc_free(d);
}

inline void check_lookup() {
  int n = vund_lookup_count();
  int m = vund_lookup_match();
  if (n < 0 || m < -1 || m >= (n > 0 ? n : 1)) die("lookup match");
  if (n == 0 && m != -1) die("lookup match without rows");
  for (int i = -1; i <= n; i++) {
    for (field_tables::text_of text : field_tables::k_lookup_texts)
      (void)strlen(text(i));
    for (field_tables::int_of number : field_tables::k_lookup_ints)
      (void)number(i);
  }
  int nq = vund_quality_profile_count();
  for (int i = -1; i <= nq; i++) {
    (void)strlen(vund_quality_profile_name(i));
    (void)vund_quality_profile_id(i);
  }
  (void)strlen(vund_rootfolder());
}

// NUL-terminated copy of the input (the parse entry points take C texts).
inline std::string text(const uint8_t *d, size_t n) {
  return std::string(reinterpret_cast<const char *>(d), n);
}

// The library afresh, Sonarr, Radarr and Prowlarr configured with kKey, each
// on an address of its own, and the transport answering from [p, p + n):
// what the targets that drive those services' exports start from.
struct rig {
  feed f;
  kestrune_io io{&f, get, post, release};
  rig(const uint8_t *p, size_t n) {
    f.p = p;
    f.n = n;
    vund_reset();
    vund_sonarr_configure("10.0.0.2", 0, 0, kKey);
    vund_radarr_configure("10.0.0.3", 0, 0, kKey);
    vund_prowlarr_configure("10.0.0.4", 0, 0, kKey);
    vund_set_io(&io);
  }
  rig(const rig &) = delete;
  rig &operator=(const rig &) = delete;
};

}  // namespace fz
