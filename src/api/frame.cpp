// frame.cpp - the global context and the frame of the exports: the
// one-time initialisation, the prologues, refusals and the outcome's store.
#include "api/api.h"

vund_ctx g_vund;
int g_inited;

void vund_ensure() {
  if (!g_inited) {
    g_inited = 1;
    g_vund.lkmatch = -1;
  }
}

bool vund_enter() {
  if (vund_in_transport()) return false;
  vund_ensure();
  return true;
}

bool vund_enter_op() {
  if (!vund_enter()) return false;
  vund_begin(&g_vund);
  return true;
}

int vund_done(int rc) {
  g_vund.last_rc = rc;
  return rc;
}

int vund_refuse_op() { return vund_refuse(&g_vund, 1); }

int vund_refuse_setting() { return vund_refuse(&g_vund, 0); }

VUND_API void vund_reset(void) {
  if (vund_in_transport()) return;
  vund_ctx_free(&g_vund);
  vund_timeout_set(0);
  g_inited = 1;
  g_vund.lkmatch = -1;
}
