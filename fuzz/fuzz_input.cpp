// How one fuzz input holds the two files and the room in the temporary
// file, shared by the fuzz target and the program that writes its seeds.
#include "fuzz/fuzz_input.h"

#include <algorithm>

#include "fixtures/reference_pass.h"

namespace tobrevin {

FuzzInput split_fuzz_input(const std::uint8_t* bytes, std::size_t size) {
  FuzzInput input{{}, {}, UNLIMITED};
  if (size < FUZZ_HEADER_SIZE) return input;
  const std::size_t rest = size - FUZZ_HEADER_SIZE;
  const std::size_t data_length = std::min<std::size_t>(bytes[0] * 256u + bytes[1], rest);
  const unsigned capacity = bytes[2] * 256u + bytes[3];
  if (capacity != FUZZ_NO_LIMIT) input.capacity = capacity;
  const std::uint8_t* data = bytes + FUZZ_HEADER_SIZE;
  input.data.assign(data, data + data_length);
  input.conversion.assign(data + data_length, bytes + size);
  return input;
}

Bytes join_fuzz_input(const Bytes& data, const Bytes& conversion, unsigned capacity) {
  Bytes joined = {
      static_cast<std::uint8_t>(data.size() >> 8), static_cast<std::uint8_t>(data.size() & 0xFF),
      static_cast<std::uint8_t>(capacity >> 8), static_cast<std::uint8_t>(capacity & 0xFF)};
  joined.insert(joined.end(), data.begin(), data.end());
  joined.insert(joined.end(), conversion.begin(), conversion.end());
  return joined;
}

}  // namespace tobrevin
