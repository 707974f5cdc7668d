// The plain rendering of the rules checked on its own, against files whose
// outcome is known from how they were built.
#include "fixtures/reference_pass.h"

#include <gtest/gtest.h>

namespace tobrevin {
namespace {

TEST(ReferencePass, KnownOutcomes) {
  const auto [old1024, old1280, new1024, new1280, grow, shrink] = SamplePairs{};
  // The checksum field sits at offsets 28 and 29, below the summed part, so raising it by one
  // leaves the old file's sum unchanged. The new file paired with it stays sound, and the mismatch
  // comes from the old side.
  Bytes old_off = old1280;
  set_declared_checksum(old_off, computed_checksum(old1280) + 1);
  // A declared length of 60 ends the main loop before offset 64, where summing starts. The length
  // rule rejects the file even if its checksum agrees.
  Bytes tiny_new = new1024;
  set_declared_length(tiny_new, 60);
  fix_checksum(tiny_new);

  struct Row {
    const char* name;
    Bytes data;
    Bytes conversion;
    std::size_t capacity;
    PatchResult expected;
    Bytes written;
  };
  // `written` pins where a pass stops: the release byte at offset 3 is judged before its output is
  // stored, which leaves three bytes. When both inputs end at 500, the data file is tried first
  // and gets the blame.
  const Row rows[] = {
      {"grows", old1024, grow, UNLIMITED, PatchResult::Ok, new1280},
      {"shrinks", old1280, shrink, UNLIMITED, PatchResult::Ok, new1024},
      {"shrinks, old checksum counts past the new length", old_off,
       make_conversion(old_off, new1024), UNLIMITED, PatchResult::ChecksumMismatch, new1024},
      {"shrinks, data file cut past the new length", cut(old1280, 1100), shrink, UNLIMITED,
       PatchResult::DataReadError, new1024},
      {"release 20", make_data_file(1024, 20, 1), grow, UNLIMITED, PatchResult::WrongVersion,
       cut(new1280, 3)},
      {"both cut at the same place", cut(old1024, 500), cut(grow, 500), UNLIMITED,
       PatchResult::DataReadError, cut(new1280, 500)},
      {"conversion file cut first", cut(old1024, 600), cut(grow, 500), UNLIMITED,
       PatchResult::ConversionReadError, cut(new1280, 500)},
      {"temporary file full", old1024, grow, 700, PatchResult::TempWriteError, cut(new1280, 700)},
      {"new length below the header", old1024, make_conversion(old1024, tiny_new), UNLIMITED,
       PatchResult::ChecksumMismatch, cut(tiny_new, 60)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ReferenceRun run = reference_pass(row.data, row.conversion, row.capacity);
    EXPECT_EQ(run.result, row.expected);
    EXPECT_EQ(run.written, row.written);
  }
}

}  // namespace
}  // namespace tobrevin
