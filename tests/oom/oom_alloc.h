// Allocation-failure injection: this executable defines malloc, calloc,
// realloc and free itself (the shared object's calls resolve to them) and
// forwards to glibc's own entry points.
#pragma once

#include <stddef.h>

namespace oom {

// Failure plan of the next armed window: allocation number `at` (1-based)
// fails; with `sticky` every later one fails too.
void plan(long at, bool sticky);
// While armed, every allocation of more than n bytes fails as well
// (0, the default, sets no bound): a heap that has room, but not for a
// block that large.
void cap(size_t n);
void arm();
void disarm();
long attempts();     // allocation calls counted in armed windows since plan()
long failures();     // of which failed
size_t live();       // tracked blocks not yet freed
void forget_live();  // start tracking afresh (after a reported leak)

// Allocations made while tracking is on are remembered until freed; the
// library's are, the harness's own are not.
void track(bool on);

// While on, every realloc that keeps a block moves it: a new block, the
// contents copied, the old one freed, as an allocator may do at any time.
void move_reallocs(bool on);

// Inside a transport callback: neither counted, failed nor tracked.
struct suspend {
  suspend();
  ~suspend();
  suspend(const suspend &) = delete;
  suspend &operator=(const suspend &) = delete;
};

}  // namespace oom
