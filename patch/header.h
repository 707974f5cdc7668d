// The data file header read from bytes in memory, the checksum rule, and
// the judgement whether a data file is sound, shared by every program.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "patch/format.h"

namespace tobrevin {

using Bytes = std::vector<std::uint8_t>;

// The largest declared length the header can express, in bytes.
constexpr std::int32_t MAX_DECLARED_LENGTH = 4 * 65535;

// The header's size: a file shorter than this has no header to read.
constexpr std::int32_t HEADER_SIZE = CHECKSUM_START;

// The header fields the tool uses, as the file declares them.
struct DataHeader {
  int release = 0;
  std::int32_t declared_length = 0;  // in bytes
  std::uint16_t declared_checksum = 0;
};

// Whether `file` holds all HEADER_SIZE bytes of a header.
bool has_header(const Bytes& file);

// The header fields of `file`; a field that lies beyond the end of `file`
// reads as 0.
DataHeader read_header(const Bytes& file);

// The declared length in bytes: 4 * (byte 26 * 256 + byte 27), or 0 when the
// file does not reach the length field.
std::int32_t declared_length(const Bytes& file);

// The sum modulo 65,536 of the bytes from offset 64 up to the declared
// length - 1, as far as `file` holds them.
std::uint16_t computed_checksum(const Bytes& file);

// Whether a data file is sound, or the first reason it is not.
enum class Soundness {
  Sound,                // whole header, length >= 64 held in full, checksum right
  NoHeader,             // fewer than HEADER_SIZE bytes
  LengthBelowHeader,    // the declared length does not cover the header
  ShorterThanDeclared,  // the file holds fewer bytes than it declares
  ChecksumMismatch,     // computed and declared checksums differ
};

// Judges `file` by its header and the checksum rule. The release byte is not
// part of soundness.
Soundness judge_soundness(const Bytes& file);

// A data file as read from a stream: its first bytes, as many as any
// declared length can cover, and how many bytes the stream held, counted up
// to one more than that.
struct DataFile {
  Bytes bytes;                      // at most MAX_DECLARED_LENGTH bytes
  std::uint64_t physical_size = 0;  // MAX_DECLARED_LENGTH + 1: more than any file
};

// Reads `stream` into `file`, to its end or to one byte past the largest
// data file, whichever comes first, so that an endless device ends too.
// False when a read fails, for instance because the stream is a folder;
// `file` is then incomplete.
bool read_data_file(std::FILE* stream, DataFile& file);

}  // namespace tobrevin
