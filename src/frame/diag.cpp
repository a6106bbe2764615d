// diag.cpp - result names, the error message, warnings and the test log.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "frame/frame.h"

const char *vund_rc_name(int rc) {
  switch (static_cast<vund_code>(rc)) {
#define VUND_RC_CASE_(name, value, meaning) \
  case name:                                \
    return #name;
    VUND_RESULT_MAP(VUND_RC_CASE_)
#undef VUND_RC_CASE_
  }
  return "ERR_UNKNOWN";
}

// Formats into buf. vsnprintf cuts at a byte count; a cut text must not end in
// part of a character. Texts the host passed in (titles, roots) may be
// ill-formed: each such sequence becomes U+FFFD, so every diagnostic is UTF-8.
static void format_cut(char *buf, size_t cap, const char *fmt, va_list ap)
    __attribute__((format(printf, 3, 0)));
static void format_cut(char *buf, size_t cap, const char *fmt, va_list ap) {
  const int full = vsnprintf(buf, cap, fmt, ap);
  size_t n = strlen(buf);
  if (full >= 0 && static_cast<size_t>(full) >= cap) {
    n = vund_utf8_cut(buf, cap - 1);
    buf[n] = '\0';
  }
  if (vund_utf8_valid(buf, n)) return;
  char out[VUND_LOG_TEXT_CAP];
  static_assert(VUND_ERR_CAP <= sizeof out && VUND_WARN_CAP <= sizeof out,
                "one repair buffer for every diagnostic");
  // the repaired text is cut at a character too
  const size_t w = vund_utf8_repair(buf, n, out, cap - 1);
  memcpy(buf, out, w);
  buf[w] = '\0';
}

void vund_begin(vund_frame *c) {
  for (int i = 0; i < c->nwarn; i++) {
    free(c->warn[i]);
    c->warn[i] = nullptr;
  }
  c->nwarn = 0;
  c->err[0] = '\0';
  c->last_http = 0;
  c->last_rc = 0;
  vund_deadline_start(c);
}

int vund_fail(vund_frame *c, int rc, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  format_cut(c->err, sizeof c->err, fmt, ap);
  va_end(ap);
  vund_mask_secrets(c, c->err, sizeof c->err);
  c->last_rc = rc;
  return rc;
}

int vund_oom(vund_frame *c) { return vund_fail(c, ERR_OOM, "out of memory"); }

// The slots of a list, had with its first entry; false when memory ran out
// (the entry is then dropped, as one that cannot be copied is).
template <typename T>
static bool slots(T *&p, int n) {
  if (!p) p = static_cast<T *>(calloc(static_cast<size_t>(n), sizeof(T)));
  return p != nullptr;
}

void vund_warnf(vund_frame *c, const char *fmt, ...) {
  if (c->nwarn >= VUND_MAX_WARN) return;
  char tmp[VUND_WARN_CAP];
  va_list ap;
  va_start(ap, fmt);
  format_cut(tmp, sizeof tmp, fmt, ap);
  va_end(ap);
  vund_mask_secrets(c, tmp, sizeof tmp);
  char *w = vund_strdup(tmp);
  if (!w) return;  // an unallocatable warning is dropped
  if (!slots(c->warn, VUND_MAX_WARN)) {
    free(w);
    return;
  }
  c->warn[c->nwarn++] = w;
}

void vund_logf(vund_frame *c, const char *key, const char *fmt, ...) {
  if (c->nlog >= VUND_MAX_LOG) return;
  char tmp[VUND_LOG_TEXT_CAP];
  va_list ap;
  va_start(ap, fmt);
  format_cut(tmp, sizeof tmp, fmt, ap);
  va_end(ap);
  vund_mask_secrets(c, tmp, sizeof tmp);
  char *k = vund_strdup(key);
  char *t = vund_strdup(tmp);
  if (!k || !t || !slots(c->log, VUND_MAX_LOG)) {
    free(k);
    free(t);
    return;
  }
  c->log[c->nlog].key = k;
  c->log[c->nlog].text = t;
  c->nlog++;
}

void vund_log_clear(vund_frame *c) {
  for (int i = 0; i < c->nlog; i++) {
    free(c->log[i].key);
    free(c->log[i].text);
    c->log[i] = vund_log{};
  }
  c->nlog = 0;
}

void vund_frame_free(vund_frame *c) {
  vund_begin(c);
  vund_log_clear(c);
  for (vund_svc &s : c->svc) vund_svc_free(&s);
  free(c->log);
  free(c->warn);
  *c = vund_frame{};
}

// The text hosts and tests match on; kept exactly as it stands.
const char vund_not_armed_msg[] =
    "library writes are not armed (vund_arm_library_writes)";

int vund_need_arm(vund_frame *c) {
  return c->armed ? OK : vund_fail(c, ERR_NOT_ARMED, vund_not_armed_msg);
}
