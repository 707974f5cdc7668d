// The pass between streams as the companions run it: a check against the
// bytes it should give, and every outcome of rebuilding the old release.
#include "companion_files/passes.h"

#include <gtest/gtest.h>

#include "fixtures/fixtures.h"

namespace tobrevin {
namespace {

// Runs the pass wrappers over small in-memory samples turned into streams, one table row per case.
// The first test asks whether a conversion gives the expected bytes; the second rebuilds the old
// file and looks at the outcome, the two lengths and what reached the output. Each row gets fresh
// streams, because a pass moves their positions, and the row's name is traced so that a failure
// tells which case broke.
TEST(PassGives, ComparesTheWholeResult) {
  const SamplePairs pairs;
  struct Row {
    const char* name;
    Bytes data;
    Bytes conversion;
    Bytes expected;
    PassCheck check;
  };
  // Same length as the real result and one bit off at byte 1000, so only comparing contents can
  // tell them apart.
  Bytes other = pairs.new1280;
  other[1000] ^= 1;
  // The last row gives the new file as data and expects it back: comparing data with `expected`
  // without running the pass would wrongly succeed.
  const Row rows[] = {
      {"gives the new file", pairs.old1024, pairs.grow, pairs.new1280, PassCheck::Gives},
      {"gives other bytes", pairs.old1024, pairs.grow, other, PassCheck::DoesNotGive},
      {"the pass fails", pairs.new1280, pairs.grow, pairs.new1280, PassCheck::DoesNotGive},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::FILE* data = stream_of(row.data);
    std::FILE* conversion = stream_of(row.conversion);
    EXPECT_EQ(pass_gives(data, conversion, ReleaseCheck::Required, row.expected), row.check);
    std::fclose(data);
    std::fclose(conversion);
  }
}

TEST(RebuildOldRelease, EveryOutcome) {
  const SamplePairs pairs;
  // Runs to 1280 bytes, the old length, where `pairs.shrink` stops at the new length, 1024; that
  // is what parts the two shrinking rows below.
  const Bytes back = make_reversible_conversion(pairs.old1280, pairs.new1024);
  Bytes tampered = pairs.grow;
  tampered[1100] ^= 1;  // read by the update, not by the way back
  struct Row {
    const char* name;
    Bytes new_file;
    Bytes conversion;
    RebuildOutcome outcome;
    std::int64_t conversion_length;
    std::int32_t old_length;
    Bytes written;  // what `out` holds afterwards
  };
  // Output can hold bytes even when the outcome is a failure: the short conversion leaves the
  // first 1024 of 1280 bytes, and the release 20 and tampered rows leave a whole old file. A
  // length of -1 means the rebuild stopped before learning it.
  const Row rows[] = {
      {"growing pair", pairs.new1280, pairs.grow, RebuildOutcome::Rebuilt, 1280, 1024,
       pairs.old1024},
      {"shrinking pair with the old tail", pairs.new1024, back, RebuildOutcome::Rebuilt, 1280,
       1280, pairs.old1280},
      {"shrinking pair without it", pairs.new1024, pairs.shrink,
       RebuildOutcome::ConversionTooShort, 1024, 1280, cut(pairs.old1280, 1024)},
      {"NEW not sound", cut(pairs.new1280, 1000), pairs.grow, RebuildOutcome::NewNotSound, -1,
       -1, Bytes{}},
      {"the conversion file of another pair", pairs.new1024, pairs.grow,
       RebuildOutcome::WrongConversion, 1280, 1280, Bytes{}},
      {"a result of release 20", pairs.new1280,
       make_conversion(make_data_file(1024, 20, 5), pairs.new1280), RebuildOutcome::NotRelease21,
       1280, 1024, make_data_file(1024, 20, 5)},
      {"a result that does not update back", pairs.new1280, tampered,
       RebuildOutcome::NotVerified, 1280, 1024, pairs.old1024},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::FILE* new_stream = stream_of(row.new_file);
    DataFile new_file;
    // Reading succeeds even for the file cut to 1000 bytes; its unsoundness is left for the
    // rebuild to report.
    ASSERT_TRUE(read_data_file(new_stream, new_file));
    std::FILE* conversion = stream_of(row.conversion);
    std::FILE* out = std::tmpfile();
    const Rebuild rebuild = rebuild_old_release(new_stream, new_file, conversion, out);
    EXPECT_EQ(rebuild.outcome, row.outcome);
    EXPECT_EQ(rebuild.conversion_length, row.conversion_length);
    EXPECT_EQ(rebuild.old_length, row.old_length);
    // Rows with empty `written` are judged by outcome and lengths alone.
    if (!row.written.empty()) {
      EXPECT_EQ(contents_of(out), row.written);
    }
    for (std::FILE* stream : {new_stream, conversion, out}) std::fclose(stream);
  }
}

}  // namespace
}  // namespace tobrevin
