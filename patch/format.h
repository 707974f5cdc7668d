// Layout of the files the update reads and writes: the data file's header
// fields, the checksum rule, and the fixed names of the tool's own files.
#pragma once

#include <cstdint>

namespace tobrevin {

// Data file header, old and new release alike. Multi-byte fields are
// big-endian; the tool reads these fields and no others.
//
//   offset  width  field
//   ------  -----  ----------------------------------------------------------
//   3       8      release byte; a file to be updated must hold 21
//   26-27   16     declared length in units of 4 bytes: length in bytes is
//                  4 * (byte 26 * 256 + byte 27), at most 4 * 65,535
//   28-29   16     declared checksum
//   0-63           the header; none of it is counted in the checksum
//
// The checksum is the sum modulo 65,536 of the bytes from offset 64 up to
// the declared length - 1. A file is sound when it equals the declared one.
// A file may be physically longer than declared; the rest is never read.
//
// The conversion file has no header: byte i is the XOR mask that turns the
// old byte at i (0 from the old declared length on) into the new byte at i.
// Beyond the new declared length it may end with the publisher's record of
// both files (patch/record.h), which the update checks its result against.
constexpr std::int32_t RELEASE_OFFSET = 3;
constexpr int EXPECTED_RELEASE = 21;
// The release byte of a data file that the update has made.
constexpr int UPDATED_RELEASE = 26;
constexpr std::int32_t LENGTH_OFFSET = 26;
constexpr std::int32_t CHECKSUM_OFFSET = 28;
constexpr std::int32_t CHECKSUM_START = 64;

// The header's size: a file shorter than this has no header to read.
constexpr std::int32_t HEADER_SIZE = CHECKSUM_START;

// The largest declared length the header can express, in bytes.
constexpr std::int32_t MAX_DECLARED_LENGTH = 4 * 65535;

// Conversion file and temporary file, both in the current directory.
constexpr const char* CONVERSION_FILE_NAME = "tobrevin.cnv";
constexpr const char* TEMPORARY_FILE_NAME = "tobrevin.tmp";

// Room for a typed data file name of up to 81 characters and its zero byte.
constexpr int NAME_BUFFER_SIZE = 82;

}  // namespace tobrevin
