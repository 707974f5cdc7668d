// The way back over streams the caller opens: the publisher's record
// judges a rebuilt file of its old file's size, and a check with no
// scratch stream to run in keeps nothing.
#include "in_memory/rebuild.h"

#include <gtest/gtest.h>

#include "fixtures/fixtures.h"
#include "in_memory/record.h"

namespace tobrevin {
namespace {

// Rebuilds the old file from `new_bytes` with `conversion` and `record`
// (null for none), with or without a scratch stream for the check.
Rebuild rebuilt_from(const Bytes& new_bytes, const Bytes& conversion,
                     const PublisherRecord* record, bool with_scratch = true) {
  std::FILE* new_stream = stream_of(new_bytes);
  DataFile new_file;
  EXPECT_TRUE(read_data_file(new_stream, new_file));
  std::FILE* conversion_stream = stream_of(conversion);
  std::FILE* out = stream_of(Bytes{});
  std::FILE* scratch = with_scratch ? stream_of(Bytes{}) : nullptr;
  const Rebuild rebuild =
      rebuild_old_file(new_stream, new_file, conversion_stream, out, scratch, record);
  for (std::FILE* stream : {new_stream, conversion_stream, out, scratch}) {
    if (stream != nullptr) std::fclose(stream);
  }
  return rebuild;
}

TEST(RebuildOldFile, TheRecordJudgesAResultOfItsOldFilesSize) {
  const SamplePairs pairs;
  Bytes longer_old = pairs.old1024;
  longer_old.insert(longer_old.end(), {1, 2, 3, 4});  // beyond its declared length
  const struct {
    const char* name;
    Bytes record_old;  // the release-21 file the record names, or none
    RebuildOutcome outcome;
  } rows[] = {
      {"no record", Bytes{}, RebuildOutcome::Rebuilt},
      {"the record of this pair", pairs.old1024, RebuildOutcome::Rebuilt},
      {"a record of another release-21 file of that size", make_data_file(1024, 21, 9),
       RebuildOutcome::NotPublishers},
      {"a record of an old file longer than it declares", longer_old, RebuildOutcome::Rebuilt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const PublisherRecord record = record_of(row.record_old, pairs.new1280);
    const Rebuild rebuild = rebuilt_from(pairs.new1280, pairs.grow,
                                         row.record_old.empty() ? nullptr : &record);
    EXPECT_EQ(rebuild.outcome, row.outcome);
    EXPECT_EQ(rebuild.old_length, 1024);
  }
}

TEST(RebuildOldFile, NoScratchStreamFailsOnlyTheCheckThatNeedsOne) {
  const SamplePairs pairs;
  EXPECT_EQ(rebuilt_from(pairs.new1280, pairs.grow, nullptr, false).outcome,
            RebuildOutcome::WriteFailed);
  EXPECT_EQ(rebuilt_from(cut(pairs.new1280, 1000), pairs.grow, nullptr, false).outcome,
            RebuildOutcome::NewNotSound);
  EXPECT_EQ(rebuilt_from(pairs.new1024, pairs.grow, nullptr, false).outcome,
            RebuildOutcome::WrongConversion);
}

}  // namespace
}  // namespace tobrevin
