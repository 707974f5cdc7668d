// The page's update built natively and without optimisation, where the
// line "Done!" of one translation unit and that of another are two copies
// at two addresses: the new data is kept after "Done!" all the same, and
// never after a refusal; and the page's way back to release 21, which
// takes the publisher's record off the masks and checks against it.
#include "web/page_update.h"

#include <string>

#include <gtest/gtest.h>

#include "fixtures/fixtures.h"
#include "in_memory/record.h"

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

TEST(PageRevert, KeepsTheOldFileOnlyWhenRebuiltAndVerified) {
  const SamplePairs pairs;
  const Bytes back = make_reversible_conversion(pairs.old1280, pairs.new1024);
  // Its masks and the record reach past the old declared length: read as
  // masks, the record's bytes would make another file.
  const Bytes old1100 = make_data_file(1100, 21, 7);
  const struct {
    const char* name;
    const Bytes& new_file;
    Bytes conversion;
    RebuildOutcome outcome;
    Bytes kept;
  } rows[] = {
      {"a growing pair", pairs.new1280, pairs.grow, RebuildOutcome::Rebuilt, pairs.old1024},
      {"a growing pair with its record", pairs.new1280,
       with_record(pairs.grow, pairs.old1024, pairs.new1280), RebuildOutcome::Rebuilt,
       pairs.old1024},
      {"a shrinking pair with the old file's rest and the record", pairs.new1024,
       with_record(back, pairs.old1280, pairs.new1024), RebuildOutcome::Rebuilt, pairs.old1280},
      {"a shrinking pair with the masks alone and the record", pairs.new1024,
       with_record(pairs.shrink, pairs.old1280, pairs.new1024),
       RebuildOutcome::ConversionTooShort, Bytes{}},
      {"a pair that shrinks by less than a record, with the masks alone and the record",
       pairs.new1024,
       with_record(make_conversion(old1100, pairs.new1024), old1100, pairs.new1024),
       RebuildOutcome::ConversionTooShort, Bytes{}},
      {"a record of another release-21 file", pairs.new1280,
       with_record(pairs.grow, make_data_file(1024, 21, 9), pairs.new1280),
       RebuildOutcome::NotPublishers, Bytes{}},
      {"the conversion file of another pair", pairs.new1024, pairs.grow,
       RebuildOutcome::WrongConversion, Bytes{}},
      {"a damaged release-26 file", cut(pairs.new1280, 1000), pairs.grow,
       RebuildOutcome::NewNotSound, Bytes{}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A result of an update before is never taken for this one's.
    ASSERT_STREQ(page_update(pairs.old1024.data(), 1024, pairs.grow.data(),
                             static_cast<long>(pairs.grow.size())),
                 "Done!");
    const Rebuild rebuild =
        page_revert(row.new_file.data(), static_cast<long>(row.new_file.size()),
                    row.conversion.data(), static_cast<long>(row.conversion.size()));
    EXPECT_EQ(rebuild.outcome, row.outcome);
    EXPECT_EQ(kept_result(), row.kept);
    EXPECT_EQ(page_result_size(), row.kept.size());
  }
}

TEST(PageRevert, AFileNotChosenIsNotRead) {
  const SamplePairs pairs;
  EXPECT_EQ(page_revert(nullptr, PAGE_NOT_CHOSEN, pairs.grow.data(),
                        static_cast<long>(pairs.grow.size()))
                .outcome,
            RebuildOutcome::NewUnreadable);
  EXPECT_EQ(page_revert(pairs.new1280.data(), 1280, nullptr, PAGE_NOT_CHOSEN).outcome,
            RebuildOutcome::ConversionUnreadable);
  EXPECT_EQ(page_result(), nullptr);
}

}  // namespace
}  // namespace tobrevin
