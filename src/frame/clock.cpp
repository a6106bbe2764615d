// clock.cpp - the time-out setting and one time budget for all the requests
// of an operation export. The budget starts in the export's prologue
// (vund_begin); each request checks it before it is sent and hands the
// transport the smaller of the time-out and what remains.
#include <limits.h>
#include <time.h>

#include "frame/frame.h"

void vund_timeout_set(vund_frame *c, int ms) {
  c->timeout_ms = ms > 0 ? ms : 0;
}

int vund_timeout_stored(const vund_frame *c) {
  return c->timeout_ms > 0 ? c->timeout_ms : k_vund_default_timeout_ms;
}

int64_t (*g_vund_clock)(void);

int64_t vund_now_ms(void) {
  if (g_vund_clock) return g_vund_clock();
  timespec ts{};
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void vund_deadline_start(vund_frame *c) {
  c->dl_ms = c->deadline_ms > 0 ? c->deadline_ms : 0;
  c->dl_end = c->dl_ms ? vund_now_ms() + c->dl_ms : 0;
}

vund_deadline_guard::vund_deadline_guard(vund_frame *ctx) : c(ctx) {
  c->timeout_cap = 0;
  if (c->dl_ms <= 0) return;
  int64_t left = c->dl_end - vund_now_ms();
  if (left <= 0)
    spent = 1;
  else
    c->timeout_cap = left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

int vund_timeout_effective(const vund_frame *c) {
  int t = vund_timeout_stored(c);
  return c->timeout_cap > 0 && c->timeout_cap < t ? c->timeout_cap : t;
}

int vund_deadline_fail(vund_frame *c, const char *name, const char *what) {
  return vund_fail(c, ERR_TRANSPORT,
                   "%s %s: not sent, the deadline of %d ms "
                   "(vund_set_deadline_ms) is spent",
                   name, what, c->dl_ms);
}
