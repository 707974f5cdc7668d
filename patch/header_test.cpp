// The header fields and the checksum rule over bytes in memory, and reading
// a data file from a stream.
#include "patch/header.h"

#include <gtest/gtest.h>

#include "tests/fixtures.h"

namespace tobrevin {
namespace {

// XOR with 0x21 changes the byte whatever it held, so a row built this way never equals the file
// it came from. `at` throws for an offset past the end instead of touching other memory.
Bytes changed_at(Bytes file, std::size_t offset) {
  file.at(offset) ^= 0x21;
  return file;
}

// The length field counts units of four bytes, so 0x12 and 0x34 declare 4 * 4,660 = 18,640 bytes.
// Both fields hold two different bytes, so reading either in the wrong order gives another number.
TEST(Header, FieldsAreBigEndian) {
  Bytes file(HEADER_SIZE, 0);
  file[RELEASE_OFFSET] = 21;
  file[LENGTH_OFFSET] = 0x12;
  file[LENGTH_OFFSET + 1] = 0x34;
  file[CHECKSUM_OFFSET] = 0xAB;
  file[CHECKSUM_OFFSET + 1] = 0xCD;
  const DataHeader header = read_header(file);
  EXPECT_EQ(header.release, 21);
  EXPECT_EQ(header.declared_length, 4 * 0x1234);
  EXPECT_EQ(header.declared_checksum, 0xABCD);
}

TEST(Header, SoundnessFollowsTheChecksumRule) {
  const Bytes sound = make_data_file(1024, 21, 1);
  Bytes wrapping = make_data_file(1024, 21, 2);
  // Bytes from offset 64 on that add up to 65,536 + 5.
  for (std::size_t i = CHECKSUM_START; i < wrapping.size(); ++i) wrapping[i] = 0;
  // 257 bytes of 255 add up to 65,535, the largest sum 16 bits hold; the 6 that follows carries it
  // past the wrap to 5.
  for (std::size_t i = 0; i < 257; ++i) wrapping[CHECKSUM_START + i] = 0xFF;
  wrapping[CHECKSUM_START + 257] = 6;
  set_declared_checksum(wrapping, 5);
  Bytes longer = sound;
  longer.insert(longer.end(), 128, 0xEE);
  Bytes length_changed = sound;
  // Only the field changes: the last four bytes drop out of the sum while the declared checksum
  // still counts them.
  set_declared_length(length_changed, 1020);
  Bytes below_header = sound;
  set_declared_length(below_header, 60);
  // With a length below 64 no byte is summed, so 0 is the matching checksum. The declared length
  // is then the only thing left to reject.
  set_declared_checksum(below_header, 0);
  Bytes zero_length = below_header;
  set_declared_length(zero_length, 0);

  struct Row {
    const char* name;
    Bytes file;
    Soundness expected;
  };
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
    EXPECT_EQ(judge_soundness(row.file), row.expected);
  }
}

// The cut keeps offset 26, the length's high byte, and loses offset 27. The high byte alone is 1
// and would read as 1,024, so the expected 0 shows that half a length field counts as none.
TEST(Header, FieldsBeyondTheEndReadAsZero) {
  const Bytes file = cut(make_data_file(1024, 21, 1), 27);
  EXPECT_EQ(read_header(file).release, 21);
  EXPECT_EQ(declared_length(file), 0);
  EXPECT_EQ(computed_checksum(file), 0);
}

TEST(ReadDataFile, KeepsWhatADeclaredLengthCanCoverAndCountsTheRest) {
  struct Row {
    const char* name;
    Bytes content;
    std::size_t kept;
    std::uint64_t counted;
  };
  const Bytes largest = make_data_file(MAX_DECLARED_LENGTH, 21, 3);
  // The row that uses all 100,000 extra bytes expects the same count as the row with one extra
  // byte: the count tells that a file is too long, not by how much.
  Bytes larger = largest;
  larger.insert(larger.end(), 100000, 0x5A);
  const Row rows[] = {
      {"empty", Bytes{}, 0, 0},
      {"small", make_data_file(1024, 21, 1), 1024, 1024},
      {"largest", largest, largest.size(), largest.size()},
      {"one byte larger", cut(larger, largest.size() + 1), largest.size(), largest.size() + 1},
      {"larger: counted only to one byte past the largest", larger, largest.size(),
       largest.size() + 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::FILE* stream = stream_of(row.content);
    DataFile file;
    // Reaching the end of the stream is no failure, even for the empty file.
    EXPECT_TRUE(read_data_file(stream, file));
    std::fclose(stream);
    EXPECT_EQ(file.physical_size, row.counted);
    EXPECT_EQ(file.bytes, cut(row.content, row.kept));
  }
}

// An endless device is read no further than one byte past the largest file.
TEST(ReadDataFile, AnEndlessDeviceEnds) {
  std::FILE* stream = std::fopen("/dev/zero", "rb");
  if (stream == nullptr) GTEST_SKIP() << "this system has no /dev/zero";
  DataFile file;
  EXPECT_TRUE(read_data_file(stream, file));
  std::fclose(stream);
  // The one byte past the maximum sets an overlong input apart from a largest file that ends
  // exactly there.
  EXPECT_EQ(file.physical_size, MAX_DECLARED_LENGTH + 1u);
}

TEST(ReadDataFile, AFolderCannotBeRead) {
  std::FILE* stream = std::fopen(".", "rb");
  if (stream == nullptr) GTEST_SKIP() << "this system does not open folders as files";
  DataFile file;
  // Where a folder can be opened, it is the read that fails. The result must be false here, since
  // true with no bytes is what an empty file gives.
  EXPECT_FALSE(read_data_file(stream, file));
  std::fclose(stream);
}

}  // namespace
}  // namespace tobrevin
