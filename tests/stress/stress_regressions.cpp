// Inputs the fuzz targets found, replayed through the exports.
#include "stress_util.h"

namespace {

// A category array element that is an object: its "id" is read, and the walk
// goes on with the array's next element whether or not the object had one.
// Found by fuzz_jackett (a crash on an object without "id").
TEST(Regression, CategoryObjectsWithoutIdOrWithMoreMembers) {
  struct each {
    const char *json;
    std::vector<int> cats;
  } cases[] = {
      {R"({"Results":[{"Category":[{"Ld":5030,"name":"x"},2000]}]})", {2000}},
      {R"({"Results":[{"Category":[{"x":1},2000]}]})", {2000}},
      {R"({"Results":[{"Category":[{"id":5030,"name":"x"},{"id":2000}]}]})",
       {5030, 2000}},
      {R"({"Results":[{"Category":[{},{},7]}]})", {7}},
  };
  for (const each &c : cases) {
    SCOPED_TRACE(c.json);
    vund_reset();
    ASSERT_EQ(vund_parse_jackett(c.json), VUND_OK);
    std::vector<int> got;
    for (int k = 0; k < vund_result_category_count(0); k++)
      got.push_back(vund_result_category(0, k));
    EXPECT_EQ(got, c.cats);
    const char *rel = R"([{"title":"t","categories":[{"name":"no id"},5000]}])";
    ASSERT_EQ(vund_parse_arr_releases(rel), VUND_OK);
    EXPECT_EQ(vund_result_category_count(0), 1);
    EXPECT_EQ(vund_result_category(0, 0), 5000);
  }
  vund_reset();
}

}  // namespace
