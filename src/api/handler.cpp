// handler.cpp - the provider handler: a service's saved settings checked
// with a connection test on a private context of each call's own (so that
// validations may run on several threads at once), and the answer as JSON.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <utility>

#include "api/api.h"

// ---- Identifiers -----------------------------------------------------------

// Validations may run on several threads at once: this is all they share.
static std::atomic<uint64_t> g_uuid_counter;

// A random (version 4) UUID into out (37 bytes).
static void uuid4(char *out) {
  unsigned char b[16];
  size_t got = 0;
  if (FILE *f = fopen("/dev/urandom", "rb")) {
    got = fread(b, 1, 16, f);
    fclose(f);
  }
  if (got < 16) {
    // SplitMix64: distinct per call even within one second, by the counter
    const uint64_t n =
        g_uuid_counter.fetch_add(1, std::memory_order_relaxed) + 1;
    uint64_t seed =
        static_cast<uint64_t>(time(nullptr)) ^
        static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&g_uuid_counter)) ^
        (n * 0x9E3779B97F4A7C15ULL);
    for (uint64_t i = 0; i < 16; i++) {
      uint64_t z = seed + (i + 1) * 0x9E3779B97F4A7C15ULL;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
      z = z ^ (z >> 31);
      b[i] = static_cast<unsigned char>(z & 0xFF);
    }
  }
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static constexpr char hex[] = "0123456789abcdef";
  char *w = out;
  for (int i = 0; i < 16; i++) {
    if (i == 4 || i == 6 || i == 8 || i == 10) *w++ = '-';
    *w++ = hex[b[i] >> 4];
    *w++ = hex[b[i] & 0x0F];
  }
  *w = '\0';
}

// ---- Provider handler
// -------------------------------------------------------------

// The settings member k, of any kind; the first member of that exact name
// counts.
static yyjson_val *member(yyjson_val *root, const char *k) {
  yyjson_obj_iter it = yyjson_obj_iter_with(root);
  size_t klen = strlen(k);
  while (yyjson_val *key = yyjson_obj_iter_next(&it)) {
    if (yyjson_get_len(key) == klen &&
        memcmp(yyjson_get_str(key), k, klen) == 0)
      return yyjson_obj_iter_get_val(key);
  }
  return nullptr;
}

// The settings member k when it is a JSON string.
static const char *sget(yyjson_val *root, const char *k) {
  yyjson_val *v = member(root, k);
  return yyjson_is_str(v) ? yyjson_get_str(v) : nullptr;
}

// A JSON boolean, or a string equal to "true" in any letter case.
static int https_member(yyjson_val *root) {
  yyjson_val *v = member(root, "UseHttps");
  if (yyjson_is_bool(v)) return yyjson_get_bool(v) ? 1 : 0;
  return yyjson_is_str(v) && vund_ieq(yyjson_get_str(v), "true");
}

static int port_in_range(long long v, int svc, int *warned) {
  if (v >= 1 && v <= 65535) return static_cast<int>(v);
  *warned = 1;
  return vund_svc_default_port(svc);
}

static int parse_port(const char *s, int svc, int *warned) {
  if (!s || !*s) return vund_svc_default_port(svc);
  char *end = nullptr;
  errno = 0;
  long v = strtol(s, &end, 10);
  bool digits = false;
  for (const char *p = s; p < end; p++)
    if (*p >= '0' && *p <= '9') digits = true;
  if (errno == 0 && digits && *end == '\0')
    return port_in_range(v, svc, warned);
  *warned = 1;
  return vund_svc_default_port(svc);
}

// "Port" as a decimal string or as a JSON integer, by the same range rule;
// any other kind counts as absent.
static int port_member(yyjson_val *root, int svc, int *warned) {
  yyjson_val *v = member(root, "Port");
  if (yyjson_is_sint(v)) return port_in_range(yyjson_get_sint(v), svc, warned);
  if (yyjson_is_uint(v)) {
    uint64_t u = yyjson_get_uint(v);
    return port_in_range(u > 65535 ? 65536 : static_cast<long long>(u), svc,
                         warned);
  }
  return parse_port(yyjson_is_str(v) ? yyjson_get_str(v) : nullptr, svc,
                    warned);
}

static int put_out(char *out, int cap, const char *s) {
  size_t n = strlen(s);
  if (n + 1 > static_cast<size_t>(cap)) {
    out[0] = '\0';
    return QENTA_E_BUFFER;
  }
  memcpy(out, s, n + 1);
  return QENTA_OK;
}

// Writes {"error": msg}; an answer that does not fit leaves out empty but
// keeps the error's own code.
static int err_out(char *out, int cap, int code, const char *msg) {
  out[0] = '\0';
  vund_mdoc_guard doc(yyjson_mut_doc_new(nullptr));
  yyjson_mut_doc *m = doc.p;
  if (!m) return code;
  yyjson_mut_val *root = yyjson_mut_obj(m);
  if (!root || !yyjson_mut_obj_add_strcpy(m, root, "error", msg ? msg : ""))
    return code;
  yyjson_mut_doc_set_root(m, root);
  vund_heap<> text(yyjson_mut_write(m, 0, nullptr));
  if (text.p) put_out(out, cap, text.p);
  return code;
}

// Every code is named (no default), so a new result code cannot go unmapped.
static int to_qenta(int rc, long http) {
  switch (static_cast<vund_code>(rc)) {
    case OK:
    case PARTIAL:
      return QENTA_OK;
    case ERR_TRANSPORT:
    case ERR_NO_IO:
      return QENTA_E_NETWORK;
    case ERR_HTTP:
      if (http == 429) return QENTA_E_RATE;
      if (http == 404) return QENTA_E_NOTFOUND;
      if (http >= 500) return QENTA_E_NETWORK;
      return QENTA_E_PROTOCOL;
    case ERR_RATE_LIMITED:
      return QENTA_E_RATE;
    case ERR_AUTH:
      return QENTA_E_AUTH;
    case ERR_JSON:
      return QENTA_E_PROTOCOL;
    case ERR_NOT_FOUND:
      return QENTA_E_NOTFOUND;
    case ERR_NOT_CONFIGURED:
    case ERR_EMPTY:
    case ERR_NOT_ARMED:
    case ERR_INVALID_ARG:
    case ERR_OOM:
    case ERR_INDEXERS:
    case ERR_BUSY:  // never: a validation's session is its own
      return QENTA_E_CONFIG;
  }
  return QENTA_E_CONFIG;  // a value outside the table
}

// Success answer: {"RuntimeType","URL"[,"ID"][,"Port"]}, or NULL when memory
// ran out.
static char *success_answer(const char *rtype, const char *url, bool new_id,
                            int port_warned, int port) {
  vund_mdoc_guard doc(yyjson_mut_doc_new(nullptr));
  yyjson_mut_doc *m = doc.p;
  if (!m) return nullptr;
  yyjson_mut_val *root = yyjson_mut_obj(m);
  if (!root) return nullptr;
  yyjson_mut_doc_set_root(m, root);
  bool ok = yyjson_mut_obj_add_str(m, root, "RuntimeType", rtype) &&
            yyjson_mut_obj_add_strcpy(m, root, "URL", url);
  if (ok && new_id) {
    char id[37];
    uuid4(id);
    ok = yyjson_mut_obj_add_strcpy(m, root, "ID", id);
  }
  if (ok && port_warned) {
    char p[16];
    snprintf(p, sizeof p, "%d", port);
    ok = yyjson_mut_obj_add_strcpy(m, root, "Port", p);
  }
  return ok ? yyjson_mut_write(m, 0, nullptr) : nullptr;
}

// An error answer's message, NUL included.
static constexpr size_t k_answer_msg_cap = 600;

static int validate_common(int svc, const char *rtype, const kestrune_io *io,
                           const char *settings, char *out, int cap) {
  if (!out || cap < 1) return QENTA_E_BUFFER;
  out[0] = '\0';
  if (!settings) return err_out(out, cap, QENTA_E_CONFIG, "settings are NULL");
  bool nomem = false;
  vund_doc_guard doc(vund_json_read(settings, &nomem));
  if (nomem) return err_out(out, cap, QENTA_E_CONFIG, "out of memory");
  yyjson_val *root = yyjson_doc_get_root(doc.p);
  if (!yyjson_is_obj(root))
    return err_out(out, cap, QENTA_E_CONFIG, "settings are not a JSON object");
  const char *host = sget(root, "Host");
  const char *key = sget(root, "APIKey");
  const char *id = sget(root, "ID");
  if (!host || !*host)
    return err_out(out, cap, QENTA_E_CONFIG, "Host is empty");
  if (!key || !*key)
    return err_out(out, cap, QENTA_E_CONFIG, "APIKey is empty");
  int warned = 0;
  int port = port_member(root, svc, &warned);
  int tls = https_member(root);
  if (!io) return err_out(out, cap, QENTA_E_NETWORK, "no transport");

  vund_ctx priv{};  // never g_vund: the host's own configuration stays as is
  vund_ctx_guard release(&priv);
  priv.lkmatch = -1;
  priv.io = io;
  int rc = vund_svc_configure(&priv, svc, host, port, tls, key);
  const vund_svc_row &row = *vund_row_of(svc);
  if (rc == OK) rc = row.test(&priv, row);
  int code = to_qenta(rc, priv.last_http);
  if (code != QENTA_OK) {
    char msg[k_answer_msg_cap];
    snprintf(msg, sizeof msg, "%s", priv.err[0] ? priv.err : vund_rc_name(rc));
    return err_out(out, cap, code, msg);
  }
  vund_heap<> answer(
      success_answer(rtype, priv.svc[svc].base, !id || !*id, warned, port));
  if (!answer.p) return err_out(out, cap, QENTA_E_CONFIG, "out of memory");
  return put_out(out, cap, answer.p);
}

// The records' validate entry for service svc.
template <int svc>
static int v_service(const kestrune_io *io, const char *settings, char *out,
                     int cap) {
  return validate_common(svc, k_vund_services[svc].runtime, io, settings, out,
                         cap);
}

template <int svc>
static constexpr qenta_handler handler_of() {
  return {k_vund_services[svc].runtime,
          VUND_QENTA_CAPS,
          v_service<svc>,
          nullptr,
          nullptr,
          nullptr};
}

// One record per service, in index order.
template <int... svc>
struct handler_table {
  qenta_handler h[sizeof...(svc)];
};
template <int... svc>
static constexpr handler_table<svc...> handlers_of(
    std::integer_sequence<int, svc...>) {
  return {{handler_of<svc>()...}};
}
static constexpr auto k_handlers =
    handlers_of(std::make_integer_sequence<int, VUND_SVC_COUNT>{});

VUND_API const qenta_handler *vund_qenta_handler(const char *rt) {
  if (!rt) return nullptr;
  for (const qenta_handler &h : k_handlers.h)
    if (strcmp(rt, h.runtime_type) == 0) return &h;
  return nullptr;
}

VUND_API const qenta_handler *qenta_get(void) {
  return &k_handlers.h[VUND_SVC_JACKETT];
}
