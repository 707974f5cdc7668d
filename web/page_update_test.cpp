// The page's update built natively and without optimisation, where the
// line "Done!" of one translation unit and that of another are two copies
// at two addresses: the new data is kept after "Done!" all the same, and
// never after a refusal.
#include "web/page_update.h"

#include <string>

#include <gtest/gtest.h>

#include "fixtures/fixtures.h"

namespace tobrevin {
namespace {

// The new data file page_update kept, as bytes.
Bytes kept_result() {
  const char* bytes = page_result();
  return bytes == nullptr ? Bytes{} : Bytes(bytes, bytes + page_result_size());
}

TEST(PageUpdate, KeepsTheNewDataAfterDoneAndNothingAfterARefusal) {
  const SamplePairs pairs;
  const struct {
    const char* name;
    const Bytes& data;
    const Bytes& conversion;
    std::string line;
    Bytes kept;
  } rows[] = {
      {"a sound pair", pairs.old1024, pairs.grow, "Done!", pairs.new1280},
      {"the conversion file cut short", pairs.old1024, cut(pairs.grow, 1279),
       "Error reading tobrevin.cnv!", Bytes{}},
      {"a sound pair again", pairs.old1280, pairs.shrink, "Done!", pairs.new1024},
      {"a release-26 data file", pairs.new1280, pairs.grow, "Wrong version!", Bytes{}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(std::string(page_update(row.data.data(), static_cast<long>(row.data.size()),
                                      row.conversion.data(),
                                      static_cast<long>(row.conversion.size()))),
              row.line);
    EXPECT_EQ(kept_result(), row.kept);
    EXPECT_EQ(page_result_size(), row.kept.size());
  }
}

TEST(PageUpdate, AFileNotChosenIsNotOpened) {
  const SamplePairs pairs;
  ASSERT_STREQ(page_update(pairs.old1024.data(), 1024, pairs.grow.data(),
                           static_cast<long>(pairs.grow.size())),
               "Done!");
  EXPECT_STREQ(page_update(nullptr, PAGE_NOT_CHOSEN, pairs.grow.data(),
                           static_cast<long>(pairs.grow.size())),
               "Cannot open data file!");
  EXPECT_EQ(page_result(), nullptr);
  EXPECT_STREQ(page_update(pairs.old1024.data(), 1024, nullptr, PAGE_NOT_CHOSEN),
               "Cannot open tobrevin.cnv!");
  EXPECT_EQ(page_result_size(), 0u);
}

}  // namespace
}  // namespace tobrevin
