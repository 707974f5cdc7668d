// The conversion file as the XOR of a pair, position by position.
#include "in_memory/conversion.h"

namespace tobrevin {

Bytes make_conversion(const Bytes& old_file, const Bytes& new_file) {
  const std::size_t old_length = static_cast<std::size_t>(declared_length(old_file));
  const std::size_t new_length = static_cast<std::size_t>(declared_length(new_file));
  Bytes conversion(new_length);
  for (std::size_t i = 0; i < new_length; ++i) {
    // The declared length keeps an old tail out of the masks, and the size keeps the index inside
    // a file cut short: one that declares 1024 bytes but holds 1000 gives 0 from 1000 on.
    const std::uint8_t old_byte = i < old_length && i < old_file.size() ? old_file[i] : 0;
    const std::uint8_t new_byte = i < new_file.size() ? new_file[i] : 0;
    conversion[i] = static_cast<std::uint8_t>(old_byte ^ new_byte);
  }
  return conversion;
}

Bytes make_reversible_conversion(const Bytes& old_file, const Bytes& new_file) {
  Bytes conversion = make_conversion(old_file, new_file);
  const std::size_t old_length = static_cast<std::size_t>(declared_length(old_file));
  // Starts at the new declared length, so going from 1280 bytes to 1024 adds 256, and a growing
  // pair adds none.
  for (std::size_t i = conversion.size(); i < old_length; ++i) {
    conversion.push_back(i < old_file.size() ? old_file[i] : 0);
  }
  return conversion;
}

}  // namespace tobrevin
