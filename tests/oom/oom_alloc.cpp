/*
 * Replaces the C allocation functions and decides for each call whether to refuse it, forward it
 * to glibc or also remember the block. should_fail() is asked first, then glibc, and the set of
 * live blocks is updated last. Arming and tracking are separate switches, and suspension overrides
 * both: a suspended call is not counted or refused, and a block it newly allocates is not
 * remembered. The globals have no lock, so one thread must do the allocating.
 */
#include "oom_alloc.h"

#include <malloc.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);
}

namespace {

bool g_armed;
bool g_track;
bool g_move;
int g_suspend;
long g_at;
bool g_sticky;
long g_count;
long g_failed;
size_t g_cap;

// Open-addressing set of tracked blocks, linear probing with backward-shift
// deletion; static storage so that it never allocates itself.
constexpr size_t k_bits = 21;
constexpr size_t k_slots = size_t{1} << k_bits;
uintptr_t g_set[k_slots];
size_t g_live;

size_t slot_of(uintptr_t p) {
  return static_cast<size_t>((p >> 4) * 0x9E3779B97F4A7C15ULL >> (64 - k_bits));
}

void set_add(void *q) {
  uintptr_t p = reinterpret_cast<uintptr_t>(q);
  // Kept under half full (1048576 of 2097152 slots), so a probe soon meets the empty slot that
  // ends it.
  if (g_live + 1 >= k_slots / 2) {
    fputs("oom: tracking table full\n", stderr);
    abort();
  }
  size_t i = slot_of(p);
  while (g_set[i]) {
    if (g_set[i] == p) return;
    i = (i + 1) & (k_slots - 1);
  }
  g_set[i] = p;
  g_live++;
}

bool set_remove(void *q) {
  uintptr_t p = reinterpret_cast<uintptr_t>(q);
  size_t i = slot_of(p);
  while (g_set[i] != p) {
    if (!g_set[i]) return false;
    i = (i + 1) & (k_slots - 1);
  }
  g_set[i] = 0;
  g_live--;
  size_t j = i;
  for (;;) {  // shift back the entries that probed past the hole
    j = (j + 1) & (k_slots - 1);
    if (!g_set[j]) break;
    size_t home = slot_of(g_set[j]);
    // An entry may fill the hole unless its home lies cyclically after i and up to j. With i = 5
    // and j = 7, home 6 stays, since a probe from 6 would not look at 5, while home 5 moves.
    bool between = i <= j ? (i < home && home <= j) : (i < home || home <= j);
    if (!between) {
      g_set[i] = g_set[j];
      g_set[j] = 0;
      i = j;
    }
  }
  return true;
}

bool tracking() { return g_track && !g_suspend; }

bool should_fail(size_t n) {
  if (!g_armed || g_suspend) return false;
  if (g_cap && n > g_cap) {
    g_failed++;
    return true;
  }
  // Refusals by the cap return above this line and so take no number in the plan.
  g_count++;
  if (g_count == g_at || (g_sticky && g_at > 0 && g_count > g_at)) {
    g_failed++;
    return true;
  }
  return false;
}

}  // namespace

namespace oom {

void plan(long at, bool sticky) {
  g_at = at;
  g_sticky = sticky;
  g_count = 0;
  g_failed = 0;
}
void cap(size_t n) { g_cap = n; }
void arm() { g_armed = true; }
void disarm() { g_armed = false; }
long attempts() { return g_count; }
long failures() { return g_failed; }
size_t live() { return g_live; }
void forget_live() {
  memset(g_set, 0, sizeof g_set);
  g_live = 0;
}
void track(bool on) { g_track = on; }
void move_reallocs(bool on) { g_move = on; }
suspend::suspend() { g_suspend++; }
suspend::~suspend() { g_suspend--; }

}  // namespace oom

extern "C" {

void *malloc(size_t n) {
  if (should_fail(n)) return nullptr;
  void *p = __libc_malloc(n);
  if (p && tracking()) set_add(p);
  return p;
}

void *calloc(size_t a, size_t b) {
  if (should_fail(b && a > SIZE_MAX / b ? SIZE_MAX : a * b)) return nullptr;
  void *p = __libc_calloc(a, b);
  if (p && tracking()) set_add(p);
  return p;
}

void *realloc(void *p, size_t n) {
  if (!p) return malloc(n);
  if (n == 0) {
    free(p);
    return nullptr;
  }
  if (should_fail(n)) return nullptr;  // p stays valid, as with a real failure
  void *q;
  if (g_move) {
    q = __libc_malloc(n);
    if (!q) return nullptr;
    const size_t old = malloc_usable_size(p);
    memcpy(q, p, old < n ? old : n);
    __libc_free(p);
  } else {
    q = __libc_realloc(p, n);
  }
  if (q) {
    // A block already tracked stays tracked under its new address, even when it is resized while
    // tracking is off.
    bool was = set_remove(p);
    if (was || tracking()) set_add(q);
  }
  return q;
}

void free(void *p) {
  if (!p) return;
  set_remove(p);
  __libc_free(p);
}

}  // extern "C"
