// The first look at a data file, over a stream and over bytes in memory:
// the header fields, the checksum rule, the count of a long file, and
// streams that cannot be read or never end.
#include "patch/first_look.h"

#include <gtest/gtest.h>

#include "fixtures/fixtures.h"

namespace tobrevin {
namespace {

Bytes changed_at(Bytes file, std::size_t offset) {
  // Flipping bits 0 and 5 moves the byte by 31 or 33, up or down, never by a multiple of 65,536,
  // so a change in a checksummed byte is sure to alter the sum. at() throws on an offset past the
  // end.
  file.at(offset) ^= 0x21;
  return file;
}

// The look over a stream of `file`'s bytes; it must agree with the look
// over the same bytes in memory.
FirstLook look_at_both_ways(const Bytes& file) {
  std::FILE* stream = stream_of(file);
  FirstLook look;
  EXPECT_TRUE(look_at_data_file(stream, look));
  std::fclose(stream);
  // The stream arrives in blocks and the memory in one piece, so equal results also show that the
  // sum carries over block borders at the right offsets.
  const FirstLook in_memory = look_at_bytes(file.data(), file.size());
  // All fields of FirstLook are compared one by one, so a failure names the field; a field added
  // there needs a line here.
  EXPECT_EQ(in_memory.has_header, look.has_header);
  EXPECT_EQ(in_memory.release, look.release);
  EXPECT_EQ(in_memory.declared_length, look.declared_length);
  EXPECT_EQ(in_memory.actual_length, look.actual_length);
  EXPECT_EQ(in_memory.longer_than_any, look.longer_than_any);
  EXPECT_EQ(in_memory.declared_checksum, look.declared_checksum);
  EXPECT_EQ(in_memory.computed_checksum, look.computed_checksum);
  EXPECT_EQ(in_memory.soundness, look.soundness);
  EXPECT_EQ(in_memory.verdict, look.verdict);
  return look;
}

// The length bytes give 0x12 * 256 + 0x34 = 4660 units, or 18,640 bytes; swapped they would give
// 53,320. The file has only its 64 header bytes, and the fields are reported even so.
TEST(FirstLook, FieldsAreBigEndian) {
  Bytes file(HEADER_SIZE, 0);
  file[RELEASE_OFFSET] = 21;
  file[LENGTH_OFFSET] = 0x12;
  file[LENGTH_OFFSET + 1] = 0x34;
  file[CHECKSUM_OFFSET] = 0xAB;
  file[CHECKSUM_OFFSET + 1] = 0xCD;
  const FirstLook look = look_at_both_ways(file);
  EXPECT_TRUE(look.has_header);
  EXPECT_EQ(look.release, 21);
  EXPECT_EQ(look.declared_length, 4 * 0x1234);
  EXPECT_EQ(look.declared_checksum, 0xABCD);
}

TEST(FirstLook, SoundnessFollowsTheChecksumRule) {
  const Bytes sound = make_data_file(1024, 21, 1);
  Bytes wrapping = make_data_file(1024, 21, 2);
  // Bytes from offset 64 on that add up to 65,536 + 5.
  for (std::size_t i = CHECKSUM_START; i < wrapping.size(); ++i) wrapping[i] = 0;
  // 257 * 255 = 65,535, and the 6 that follows makes 65,541, which wraps to the declared 5.
  for (std::size_t i = 0; i < 257; ++i) wrapping[CHECKSUM_START + i] = 0xFF;
  wrapping[CHECKSUM_START + 257] = 6;
  set_declared_checksum(wrapping, 5);
  Bytes longer = sound;
  // These 128 bytes lie past the declared 1024 and must not enter the sum.
  longer.insert(longer.end(), 128, 0xEE);
  Bytes length_changed = sound;
  // Drops the last four bytes from the sum while the declared checksum stays, so the mismatch
  // expected below relies on those bytes not all being zero.
  set_declared_length(length_changed, 1020);
  Bytes below_header = sound;
  set_declared_length(below_header, 60);
  // With no byte to sum, 0 is the matching checksum, so only the length rule can reject this file
  // and the zero-length copy made from it.
  set_declared_checksum(below_header, 0);
  Bytes zero_length = below_header;
  set_declared_length(zero_length, 0);

  struct Row {
    const char* name;
    Bytes file;
    Soundness expected;
  };
  // Pairs of rows pin the borders of the sum: offset 63 is out and 64 in, 1023 is in and 1030 out.
  // The file cut to 1023 bytes may miss its checksum too, but the length is judged first.
  const Row rows[] = {
      {"sound", sound, Soundness::Sound},
      {"the release byte is not part of it", make_data_file(1024, 20, 1), Soundness::Sound},
      {"sums wrap modulo 65,536", wrapping, Soundness::Sound},
      {"physically longer than declared", longer, Soundness::Sound},
      {"a byte beyond the declared length changed", changed_at(longer, 1030), Soundness::Sound},
      {"a header byte outside the fields changed", changed_at(sound, 2), Soundness::Sound},
      {"header byte 63 changed", changed_at(sound, 63), Soundness::Sound},
      {"byte 64 changed", changed_at(sound, 64), Soundness::ChecksumMismatch},
      {"the last declared byte changed", changed_at(sound, 1023), Soundness::ChecksumMismatch},
      {"declared checksum changed", changed_at(sound, CHECKSUM_OFFSET + 1),
       Soundness::ChecksumMismatch},
      {"declared length shorter", length_changed, Soundness::ChecksumMismatch},
      {"one byte short of the declared length", cut(sound, 1023), Soundness::ShorterThanDeclared},
      {"declared length below the header", below_header, Soundness::LengthBelowHeader},
      {"declared length 0", zero_length, Soundness::LengthBelowHeader},
      {"63 bytes", cut(sound, 63), Soundness::NoHeader},
      {"empty", Bytes{}, Soundness::NoHeader},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(look_at_both_ways(row.file).soundness, row.expected);
  }
}

TEST(FirstLook, FieldsBeyondTheEndReadAsZero) {
  // 27 bytes end at offset 26, between the two length bytes. The first alone would read as 4 * (1
  // * 256 + 0) = 1024, a believable length, so the field must stay 0 unless both are there.
  const Bytes file = cut(make_data_file(1024, 21, 1), 27);
  const FirstLook look = look_at_both_ways(file);
  EXPECT_FALSE(look.has_header);
  EXPECT_EQ(look.release, 21);
  EXPECT_EQ(look.declared_length, 0);
  EXPECT_EQ(look.computed_checksum, 0);
  EXPECT_EQ(look.actual_length, 27);
  // Release 21 was read, but a missing header settles the verdict before the release is
  // considered.
  EXPECT_EQ(look.verdict, Verdict::Unknown);
}

TEST(FirstLook, VerdictByReleaseAndSoundness) {
  const Bytes ready = make_data_file(1024, 21, 1);
  const Bytes updated = make_data_file(1024, 26, 2);
  struct Row {
    const char* name;
    Bytes file;
    Verdict expected;
  };
  // Damaged is kept for releases 21 and 26; any other release stays Unknown, whether sound or cut
  // short, and so does a file without a full header.
  const Row rows[] = {
      {"release 21, sound", ready, Verdict::Ready},
      {"release 26, sound", updated, Verdict::Updated},
      {"release 21, cut", cut(ready, 1000), Verdict::Damaged},
      {"release 26, checksum wrong", changed_at(updated, 500), Verdict::Damaged},
      {"release 20, sound", make_data_file(1024, 20, 3), Verdict::Unknown},
      {"release 20, damaged", cut(make_data_file(1024, 20, 3), 1000), Verdict::Unknown},
      {"no header", cut(ready, 63), Verdict::Unknown},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(look_at_both_ways(row.file).verdict, row.expected);
  }
}

// A file is counted to one byte past the largest data file and no further;
// a longer one is marked as such, and its declared part is still judged.
TEST(FirstLook, CountsToOnePastTheLargestFile) {
  // 4 * 65,535 = 262,140 bytes. The 100,000 added below lie past the declared length, so the
  // checksum still holds.
  const Bytes largest = make_data_file(MAX_DECLARED_LENGTH, 21, 3);
  Bytes larger = largest;
  larger.insert(larger.end(), 100000, 0x5A);
  struct Row {
    const char* name;
    Bytes content;
    std::int32_t counted;
    bool longer;
  };
  // The last two rows both count 262,141: the look stops there, whether one byte follows the
  // largest size or 100,000.
  const Row rows[] = {
      {"empty", Bytes{}, 0, false},
      {"small", make_data_file(1024, 21, 1), 1024, false},
      {"largest", largest, MAX_DECLARED_LENGTH, false},
      {"one byte larger", cut(larger, largest.size() + 1), MAX_DECLARED_LENGTH + 1, true},
      {"larger by far", larger, MAX_DECLARED_LENGTH + 1, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const FirstLook look = look_at_both_ways(row.content);
    EXPECT_EQ(look.actual_length, row.counted);
    EXPECT_EQ(look.longer_than_any, row.longer);
    // The empty file has no header and so cannot be sound; the other rows must be.
    if (row.counted > 0) {
      EXPECT_EQ(look.soundness, Soundness::Sound);
    }
  }
}

// The look starts where the stream stands, as the update's leftover check
// and the page hand it over.
TEST(FirstLook, ReadsFromWhereTheStreamStands) {
  // If the look rewound the stream, it would find 0xAA as the release and count 1034 bytes, not
  // 1024.
  Bytes file(10, 0xAA);
  const Bytes data = make_data_file(1024, 26, 4);
  file.insert(file.end(), data.begin(), data.end());
  std::FILE* stream = stream_of(file);
  ASSERT_EQ(std::fseek(stream, 10, SEEK_SET), 0);
  FirstLook look;
  EXPECT_TRUE(look_at_data_file(stream, look));
  std::fclose(stream);
  EXPECT_EQ(look.actual_length, 1024);
  EXPECT_EQ(look.verdict, Verdict::Updated);
}

// An endless device is read no further than one byte past the largest file.
TEST(FirstLook, AnEndlessDeviceEnds) {
  // After the 64 header bytes come 63 full blocks of 4096, then a last read of 4029 that ends
  // exactly at the limit of 262,141.
  std::FILE* stream = std::fopen("/dev/zero", "rb");
  if (stream == nullptr) GTEST_SKIP() << "this system has no /dev/zero";
  FirstLook look;
  // Stopping at the limit is no read error, so the result is true although the stream never ended.
  EXPECT_TRUE(look_at_data_file(stream, look));
  std::fclose(stream);
  EXPECT_EQ(look.actual_length, MAX_DECLARED_LENGTH + 1);
  EXPECT_TRUE(look.longer_than_any);
  // The release byte reads as 0, neither 21 nor 26.
  EXPECT_EQ(look.verdict, Verdict::Unknown);
}

// Where a folder opens at all, the first read fails with nothing read. A short count alone would
// look like an empty file; the stream's error flag is what turns the result false.
TEST(FirstLook, AFolderCannotBeRead) {
  std::FILE* stream = std::fopen(".", "rb");
  if (stream == nullptr) GTEST_SKIP() << "this system does not open folders as files";
  FirstLook look;
  EXPECT_FALSE(look_at_data_file(stream, look));
  std::fclose(stream);
}

}  // namespace
}  // namespace tobrevin
