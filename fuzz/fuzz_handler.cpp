// Provider handler validation: the settings JSON runs to the first NUL byte
// of the input, the rest scripts the transport's answers. The first byte
// picks the service and the answer buffer size.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *d, size_t n) {
  if (n < 1) return 0;
  static const char *const k_rt[] = {"JACKETT", "SONARR", "RADARR", "PROWLARR"};
  const uint8_t sel = d[0];
  d++;
  n--;
  const uint8_t *nul = static_cast<const uint8_t *>(memchr(d, 0, n));
  size_t slen = nul ? static_cast<size_t>(nul - d) : n;
  std::string settings = fz::text(d, slen);
  fz::feed f;
  f.p = nul ? nul + 1 : d + n;
  f.n = nul ? n - slen - 1 : 0;
  kestrune_io io{&f, fz::get, fz::post, (sel & 8) ? nullptr : fz::release};

  // The global context must come out of a validation exactly as it went in.
  vund_reset();
  vund_sonarr_configure("10.9.9.9", 0, 0, "global-key");
  const int rc0 = vund_last_rc();
  const std::string base0 = vund_base_url(1);

  const qenta_handler *h = vund_qenta_handler(k_rt[sel % 4]);
  if (!h || !h->validate || h->list || h->stream_url || h->download ||
      h->caps != VUND_QENTA_CAPS)
    fz::die("handler record");
  static constexpr int k_caps[] = {1, 2, 16, 64, 200, 1024, 4096, 65536};
  const int cap = k_caps[(sel >> 4) & 7];
  std::string out(static_cast<size_t>(cap) + 16, '\x7f');
  int q =
      h->validate((sel & 4) ? nullptr : &io, settings.c_str(), out.data(), cap);
  if (q > fz::kQentaMax || q < fz::kQentaMin)
    fz::die("qenta code out of range");
  if (memchr(out.data(), 0, static_cast<size_t>(cap)) == nullptr)
    fz::die("answer not terminated inside the buffer");
  for (size_t i = static_cast<size_t>(cap); i < out.size(); i++)
    if (out[i] != '\x7f') fz::die("answer written past the buffer");
  if (out[0]) {
    yyjson_doc *a = yyjson_read(out.c_str(), strlen(out.c_str()), 0);
    if (!a || !yyjson_is_obj(yyjson_doc_get_root(a)))
      fz::die("answer is not a JSON object");
    yyjson_val *root = yyjson_doc_get_root(a);
    if ((q == QENTA_OK) != (yyjson_obj_get(root, "error") == nullptr))
      fz::die("answer kind differs from the code");
    yyjson_doc_free(a);
  }
  if (f.requests > 8) fz::die("too many requests for one test");
  if (f.posts) fz::die("validation posted");
  if (vund_last_rc() != rc0 || base0 != vund_base_url(1) ||
      vund_result_count() != 0 || vund_test_log_count() != 0)
    fz::die("validation touched the global context");
  vund_reset();
  return 0;
}
