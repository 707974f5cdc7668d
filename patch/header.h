// The data file header's fields read from its first bytes, and the rules
// that judge a data file: whether it is sound and what it is. Nothing here
// reads a stream or holds memory of its own; see first_look.h for that.
#pragma once

#include <cstddef>
#include <cstdint>

#include "patch/format.h"

namespace tobrevin {

// The header fields the tool uses, as the file declares them.
struct DataHeader {
  int release = 0;
  std::int32_t declared_length = 0;  // in bytes
  std::uint16_t declared_checksum = 0;
};

// The fields of a file whose first `count` bytes are at `bytes`. A field
// beyond them reads as 0, and so does the declared length of a file that
// does not reach both of its bytes.
DataHeader parse_header(const std::uint8_t* bytes, std::size_t count);

// `sum` with those of the `count` bytes at `bytes` added that the checksum
// covers, the bytes being the file's from `offset` on: offsets from 64 up to
// `declared_length` - 1. Sums wrap modulo 65,536.
std::uint16_t add_checksummed(std::uint16_t sum, const std::uint8_t* bytes, std::size_t count,
                              std::int32_t offset, std::int32_t declared_length);

// Whether a data file is sound, or the first reason it is not.
enum class Soundness {
  Sound,                // whole header, length >= 64 held in full, checksum right
  NoHeader,             // fewer than HEADER_SIZE bytes
  LengthBelowHeader,    // the declared length does not cover the header
  ShorterThanDeclared,  // the file holds fewer bytes than it declares
  ChecksumMismatch,     // computed and declared checksums differ
};

// Judges a file of `actual_length` bytes with `header` and the checksum
// computed over it. The release byte is not part of soundness.
Soundness judge_soundness(std::int32_t actual_length, const DataHeader& header,
                          std::uint16_t computed_checksum);

// What a data file is, in one word a script can match.
enum class Verdict {
  Ready,    // release 21 and sound: the update can take it
  Updated,  // release 26 and sound
  Damaged,  // release 21 or 26, but its length or checksum does not hold
  Unknown,  // any other release, or too short to hold a header
};

// Judges a file by its release byte and its soundness.
Verdict judge_verdict(int release, Soundness soundness);

// "ready", "updated", "damaged" or "unknown".
const char* verdict_word(Verdict verdict);

}  // namespace tobrevin
