// The first look at a data file: what it says about itself and what it is,
// read from a stream in fixed memory. The update judges a leftover
// tobrevin.tmp by it; tobrevin-check and the page print it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "patch/header.h"

namespace tobrevin {

// What a data file says about itself, and the verdict on it.
struct FirstLook {
  bool has_header = false;          // the file holds all 64 header bytes
  int release = 0;
  std::int32_t declared_length = 0; // in bytes
  std::int32_t actual_length = 0;   // bytes in the file, counted up to MAX_DECLARED_LENGTH + 1
  bool longer_than_any = false;     // more than MAX_DECLARED_LENGTH bytes
  std::uint16_t declared_checksum = 0;
  std::uint16_t computed_checksum = 0;
  Soundness soundness = Soundness::NoHeader;
  Verdict verdict = Verdict::Unknown;
};

// Reads `stream` from where it stands to its end, or to one byte past the
// largest data file, in fixed memory (no heap; a small fixed buffer), so
// that an endless device ends too. False when a read fails, for instance
// because the stream is a folder; `look` then tells what was read.
bool look_at_data_file(std::FILE* stream, FirstLook& look);

// The same look at a file whose `count` bytes are in memory at `bytes`;
// bytes past one beyond the largest data file are not looked at.
FirstLook look_at_bytes(const std::uint8_t* bytes, std::size_t count);

}  // namespace tobrevin
