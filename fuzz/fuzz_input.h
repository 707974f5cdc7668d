// How one fuzz input holds the two files and the room in the temporary
// file, shared by the fuzz target and the program that writes its seeds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fixtures/fixtures.h"

namespace tobrevin {

//   offset  width  field
//   ------  -----  -----------------------------------------------------
//   0-1     16     data file length, big-endian, cut to what follows
//   2-3     16     bytes the temporary file accepts; 0xFFFF: no limit
//   4-             the data file, then the conversion file (the rest)
struct FuzzInput {
  Bytes data;
  Bytes conversion;
  std::size_t capacity;
};

constexpr std::size_t FUZZ_HEADER_SIZE = 4;
constexpr unsigned FUZZ_NO_LIMIT = 0xFFFF;

// Splits a fuzz input; an input shorter than its header holds empty files.
FuzzInput split_fuzz_input(const std::uint8_t* bytes, std::size_t size);

// The fuzz input that splits into `data`, `conversion` and `capacity`
// (FUZZ_NO_LIMIT or below).
Bytes join_fuzz_input(const Bytes& data, const Bytes& conversion, unsigned capacity);

}  // namespace tobrevin
