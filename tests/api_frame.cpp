#include <gtest/gtest.h>

#include "kestrune-quorvane-indexer-client.h"

TEST(Frame, Version) { EXPECT_STREQ(vund_version(), "1.0.0"); }
