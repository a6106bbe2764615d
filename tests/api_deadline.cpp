// The deadline on the real monotonic clock, through the shared object: a
// host transport that sleeps longer than the whole budget. The budget is
// wide enough for the first request to go out even under valgrind on a
// loaded machine; beyond that only lower bounds of elapsed time count.
#include <string.h>
#include <time.h>

#include <vector>

#include "api_ops_util.h"

using namespace ops;

namespace {

struct sleepy {
  std::vector<int> timeouts;
  long sleep_ms = 1100;  // longer than the budget below
  static int get(void *ctx, const char *, char **ob, long *code, char **) {
    sleepy *h = static_cast<sleepy *>(ctx);
    h->timeouts.push_back(vund_timeout_ms());
    timespec t{h->sleep_ms / 1000, (h->sleep_ms % 1000) * 1000 * 1000};
    while (nanosleep(&t, &t) != 0) {
    }
    *ob = strdup(R"({"Results":[],"Indexers":[]})");
    *code = 200;
    return 0;
  }
};

TEST(DeadlineClock, SlowTransportSpendsTheBudgetOfTheWholeSearch) {
  start();
  sleepy h;
  kestrune_io io{&h, sleepy::get, nullptr, nullptr};
  vund_set_io(&io);
  vund_set_deadline_ms(1000);
  EXPECT_EQ(vund_jackett_search_imdb("tt0133093", "The Matrix", "matrix"),
            VUND_ERR_TRANSPORT);
  ASSERT_EQ(h.timeouts.size(), 1u);  // the title step was never sent
  EXPECT_GE(h.timeouts[0], 1);
  EXPECT_LE(h.timeouts[0], 1000);
  EXPECT_STREQ(vund_last_error(),
               "Jackett search: not sent, the deadline of 1000 ms "
               "(vund_set_deadline_ms) is spent");

  // Without a deadline the same search runs all three steps.
  h.timeouts.clear();
  h.sleep_ms = 0;
  vund_set_deadline_ms(0);
  EXPECT_EQ(vund_jackett_search_imdb("tt0133093", "The Matrix", "matrix"),
            VUND_ERR_EMPTY);
  EXPECT_EQ(h.timeouts, (std::vector<int>{100000, 100000, 100000}));
  vund_set_io(nullptr);
  vund_reset();
}

}  // namespace
