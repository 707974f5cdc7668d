// The publisher's record at the very end of tobrevin.cnv, beyond every mask
// the update reads, and the check value of a new file's body that it holds.
// Heap-free like the rest of the core: the pass reads and judges it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "patch/format.h"

namespace tobrevin {

// The record: a fixed number of bytes that end the conversion file, after
// the masks and after any bytes of the old file that tobrevin-revert uses.
// Numbers are little-endian; the file sizes are those of the whole files
// as the publisher had them.
//
//   offset  width  meaning
//   ------  -----  ----------------------------------------------------------
//   0       8      magic: 0x89 'T' 'B' 'R' 'V' 0x0D 0x0A 0x1A
//   8       2      version: 1
//   10      2      size of the record in bytes: 220
//   12      4      release-21 file: size in bytes
//   16      32     release-21 file: SHA-256 of all its bytes
//   48      4      release-26 file: size in bytes
//   52      32     release-26 file: SHA-256 of all its bytes
//   84      4      release-26 file: declared length, where the checked bytes end
//   88      32     body check: the four lane sums, 8 bytes each
//   120     32     body check: the four weighted lane sums, 8 bytes each
//   152     64     release-21 file: its 64 header bytes
//   216     4      CRC-32 (as zip's) of bytes 0 to 215: the record's own check
//
// A record counts only when all of it lies beyond the new declared length,
// the conversion file is no longer than MAX_CONVERSION_LENGTH, the magic
// and the record's own check hold and the version is one this code knows.
constexpr std::int32_t RECORD_SIZE = 220;
constexpr int RECORD_VERSION = 1;
constexpr std::size_t RECORD_MAGIC_SIZE = 8;
constexpr unsigned char RECORD_MAGIC[RECORD_MAGIC_SIZE] = {0x89, 'T',  'B',  'R',
                                                           'V',  0x0D, 0x0A, 0x1A};

// The longest conversion file that can carry a record: masks, or the old
// file's bytes after them, for at most the largest declared length, and
// the record. A longer file is read no further and has no record.
constexpr std::int32_t MAX_CONVERSION_LENGTH = MAX_DECLARED_LENGTH + RECORD_SIZE;

// The body check of a new file: its bytes from offset 64 up to its declared
// length, taken as little-endian 32-bit words and dealt in turn to four
// lanes (the word at offset 64 + 16 i + 4 j goes to lane j). For each lane,
// `sums` is the sum of its words and `weighted` the sum of its running
// sums, word by word: the word k places from the lane's end counts k + 1
// times. Both are exact, never wrapping, for any data file, so that a change
// to any one or two words of the body always changes them.
struct BodyCheck {
  std::uint64_t sums[4] = {0, 0, 0, 0};
  std::uint64_t weighted[4] = {0, 0, 0, 0};
  int next_lane = 0;  // the lane of the next word
};

// Takes the body's next `count` bytes at `bytes` into `check`, as whole
// words; `count` is a multiple of 4 (a last part of a word is not taken).
void add_to_body_check(BodyCheck& check, const std::uint8_t* bytes, std::size_t count);

// What a record says.
struct PublisherRecord {
  std::uint32_t old_size = 0;
  std::uint8_t old_sha256[32] = {};
  std::uint32_t new_size = 0;
  std::uint8_t new_sha256[32] = {};
  std::int32_t new_declared_length = 0;
  BodyCheck new_body;
  std::uint8_t old_header[HEADER_SIZE] = {};
};

// What the last bytes of a conversion file hold.
enum class RecordStatus {
  Valid,           // a record of this version, with its own check right
  Absent,          // too short for one, too long a file, or no magic
  Damaged,         // the magic is there, but the record's own check fails
  UnknownVersion,  // a sound record of a version this code does not know
};

// Reads the record from the conversion file's surplus, the bytes beyond the
// new declared length: `surplus_length` of them, the last ones of which
// (at most RECORD_SIZE, as many as there are) are at `last_bytes`.
// `conversion_length` is the whole file's. Fills `record` when Valid.
RecordStatus read_record(const std::uint8_t* last_bytes, std::size_t surplus_length,
                         std::int32_t conversion_length, PublisherRecord& record);

// Writes `record` as RECORD_SIZE bytes at `bytes`, of this version, with
// its own check.
void write_record(const PublisherRecord& record, std::uint8_t* bytes);

// Writes the record's own check over the other bytes of the record at
// `bytes`, as write_record does last.
void seal_record(std::uint8_t* bytes);

// Whether a new file of declared length `new_length` whose body gave
// `body` is the one `record` describes, from offset 64 on.
bool body_matches_record(const PublisherRecord& record, std::int32_t new_length,
                         const BodyCheck& body);

}  // namespace tobrevin
