// Conversion files made from pairs: their length and masks, and that the
// update's own pass turns the old file into exactly the new one with them.
#include "in_memory/conversion.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "fixtures/fixtures.h"
#include "patch/patch_pass.h"

namespace tobrevin {
namespace {

// Runs the pass over `data` and `conversion`; `written` gets its output.
PatchResult update(const Bytes& data, const Bytes& conversion, Bytes& written,
                   ReleaseCheck release_check = ReleaseCheck::Required) {
  std::FILE* data_stream = stream_of(data);
  std::FILE* conversion_stream = stream_of(conversion);
  std::FILE* output = std::tmpfile();
  const PatchResult result = convert_streams(data_stream, conversion_stream, output, release_check);
  // A tmpfile is deleted when it is closed, so the output is copied out before the streams are
  // closed.
  written = contents_of(output);
  for (std::FILE* f : {data_stream, conversion_stream, output}) std::fclose(f);
  return result;
}

struct PairCase {
  const char* name;
  Bytes old_file;
  Bytes new_file;
};

// Every old file is release 21, which the update's check asks for, and every new one is release
// 26, so running a pair backwards needs the check skipped. The 0xEE and 0x77 tails lie past the
// declared lengths and must show up in neither masks nor output.
std::vector<PairCase> pairs() {
  Bytes old_longer = make_data_file(1024, 21, 5);
  old_longer.insert(old_longer.end(), 128, 0xEE);
  Bytes new_longer = make_data_file(1280, 26, 6);
  new_longer.insert(new_longer.end(), 64, 0x77);
  // Declares 1280 bytes but holds 1408: against a new file of 1024 the surplus must be the 256
  // bytes up to 1280, without the 128 of 0xEE.
  Bytes old_longer_shrinking = make_data_file(1280, 21, 11);
  old_longer_shrinking.insert(old_longer_shrinking.end(), 128, 0xEE);
  return {
      {"growing", make_data_file(1024, 21, 1), make_data_file(1280, 26, 2)},
      {"equal", make_data_file(1024, 21, 3), make_data_file(1024, 26, 4)},
      {"shrinking", make_data_file(1280, 21, 5), make_data_file(1024, 26, 6)},
      {"short lengths", make_data_file(512, 21, 7), make_data_file(256, 26, 8)},
      {"largest", make_data_file(MAX_DECLARED_LENGTH, 21, 9),
       make_data_file(MAX_DECLARED_LENGTH, 26, 10)},
      {"growing, both physically longer than declared", old_longer, new_longer},
      // OLD's tail runs to its declared length, not to its last byte.
      {"shrinking, the old file physically longer than declared", old_longer_shrinking,
       make_data_file(1024, 26, 12)},
  };
}

TEST(MakeConversion, OneMaskForEachNewByte) {
  for (const PairCase& row : pairs()) {
    SCOPED_TRACE(row.name);
    const Bytes conversion = make_conversion(row.old_file, row.new_file);
    const std::size_t old_length = static_cast<std::size_t>(declared_length(row.old_file));
    const std::size_t new_length = static_cast<std::size_t>(declared_length(row.new_file));
    ASSERT_EQ(conversion.size(), new_length);
    for (std::size_t i = 0; i < new_length; ++i) {
      // The index needs no size check, as each old file in the table holds at least its declared
      // length. Past that length the mask alone must equal the new byte.
      const int old_byte = i < old_length ? row.old_file[i] : 0;
      ASSERT_EQ(conversion[i] ^ old_byte, row.new_file[i]) << "at " << i;
    }
  }
}

TEST(MakeConversion, TheUpdateTurnsOldIntoNew) {
  for (const PairCase& row : pairs()) {
    SCOPED_TRACE(row.name);
    Bytes written;
    EXPECT_EQ(update(row.old_file, make_conversion(row.old_file, row.new_file), written),
              PatchResult::Ok);
    EXPECT_EQ(written, cut(row.new_file, static_cast<std::size_t>(declared_length(row.new_file))));
  }
}

TEST(MakeConversion, MissingBytesCountAsZero) {
  const Bytes old_file = make_data_file(1024, 21, 1);
  const Bytes new_file = make_data_file(1280, 26, 2);
  // Both cuts leave the headers whole, so the files still declare 1024 and 1280 bytes, and the
  // second length sets the number of masks.
  const Bytes conversion = make_conversion(cut(old_file, 1000), cut(new_file, 1200));
  ASSERT_EQ(conversion.size(), 1280u);
  EXPECT_EQ(conversion[999], old_file[999] ^ new_file[999]);
  // Byte 1000 is declared but no longer held by the old file, so the mask is the new byte alone;
  // at 1200 neither file has a byte left, which gives 0.
  EXPECT_EQ(conversion[1000], new_file[1000]);
  EXPECT_EQ(conversion[1200], 0);
  // Twenty bytes are too few to give the declared length, which then reads as 0 and leaves nothing
  // to mask.
  EXPECT_TRUE(make_conversion(old_file, cut(new_file, 20)).empty());
}

// With the old file's tail as surplus, the pass also runs backwards: the new
// file as its input, without the release check, gives the old file back.
TEST(MakeReversibleConversion, TheSamePassRebuildsTheOldFile) {
  for (const PairCase& row : pairs()) {
    SCOPED_TRACE(row.name);
    const Bytes conversion = make_reversible_conversion(row.old_file, row.new_file);
    const std::size_t old_length = static_cast<std::size_t>(declared_length(row.old_file));
    const std::size_t new_length = static_cast<std::size_t>(declared_length(row.new_file));
    EXPECT_EQ(conversion.size(), std::max(old_length, new_length));
    Bytes written;
    EXPECT_EQ(update(row.old_file, conversion, written), PatchResult::Ok);
    EXPECT_EQ(written, cut(row.new_file, new_length));
    // XOR undoes itself: new byte XOR mask gives the old byte. Past the new declared length the
    // data counts as 0, so the surplus passes through unchanged.
    EXPECT_EQ(update(row.new_file, conversion, written, ReleaseCheck::Skipped), PatchResult::Ok);
    EXPECT_EQ(written, cut(row.old_file, old_length));
    // The update insists on release 21 unless told otherwise.
    EXPECT_EQ(update(row.new_file, conversion, written), PatchResult::WrongVersion);
  }
}

TEST(MakeReversibleConversion, WithoutTheSurplusAShrinkingPairCannotGoBack) {
  const Bytes old_file = make_data_file(1280, 21, 5);
  const Bytes new_file = make_data_file(1024, 26, 6);
  Bytes written;
  // The 1024 masks bring back a header that declares 1280 bytes, so the pass runs out of masks at
  // 1024 and fails with the first 1024 old bytes already written.
  EXPECT_EQ(update(new_file, make_conversion(old_file, new_file), written, ReleaseCheck::Skipped),
            PatchResult::ConversionReadError);
  EXPECT_EQ(written, cut(old_file, 1024));
}

}  // namespace
}  // namespace tobrevin
