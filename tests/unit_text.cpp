#include <gtest/gtest.h>

#include "vund_internal.h"

TEST(Text, Ieq) { EXPECT_EQ(vund_ieq("imdbId", "IMDBID"), 1); }
