// frame.cpp - sessions: the default one, opening and closing others, and
// the hold of a session for one call.
#include <pthread.h>
#include <string.h>

#include <atomic>
#include <new>

#include "api/api.h"

static constexpr vund_session initial_session() {
  vund_session s{};
  s.lkmatch = -1;
  return s;
}

constinit vund_session g_vund = initial_session();

// The calling thread's id, never 0; compared, never dereferenced. Not
// thread-local storage, which would cost the shared object the dynamic loader
// in NEEDED (x86_64), TLS descriptors (arm64) and emulated TLS on Android
// below API level 29.
static uintptr_t thread_self() {
  const pthread_t t = pthread_self();
  uintptr_t id = 0;
  memcpy(&id, &t, sizeof t < sizeof id ? sizeof t : sizeof id);
  return id ? id : 1;
}

vund_hold::vund_hold(vund_session *session) : s(session) {
  if (!s) {
    turn = vund_turn::none;
    return;
  }
  const uintptr_t me = thread_self();
  uintptr_t seen = 0;
  if (std::atomic_ref<uintptr_t>(s->owner).compare_exchange_strong(
          seen, me, std::memory_order_acquire, std::memory_order_relaxed))
    turn = vund_turn::own;
  else
    turn = seen == me ? vund_turn::nested : vund_turn::busy;
}

void vund_hold::drop() {
  if (turn != vund_turn::own) return;
  turn = vund_turn::none;
  vund_refusals_end(s);
  std::atomic_ref<uintptr_t>(s->owner).store(0, std::memory_order_release);
}

int vund_turned_away(vund_session *s, vund_turn t, int op) {
  switch (t) {
    case vund_turn::nested:
      return vund_refuse(s, op);
    case vund_turn::busy:
      return ERR_BUSY;
    case vund_turn::own:
    case vund_turn::none:
      break;
  }
  return ERR_INVALID_ARG;
}

VUND_API vund_session *vund_session_open(void) {
  void *p = calloc(1, sizeof(vund_session));
  if (!p) return nullptr;
  vund_session *s = new (p) vund_session{};
  s->lkmatch = -1;
  return s;
}

VUND_API int vund_session_close(vund_session *s) {
  if (!s) return OK;
  vund_hold h(s);
  if (h.turn != vund_turn::own) return ERR_BUSY;  // its own transport too
  vund_ctx_free(s);
  h.turn = vund_turn::none;  // nothing of it is left to let go
  s->~vund_session();
  free(s);
  return OK;
}
