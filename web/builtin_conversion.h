// The conversion file a distributor builds into the page, if any: one
// source is generated from it at build time, another declares none.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tobrevin {

extern const bool HAS_BUILTIN_CONVERSION;
// The file's bytes; meaningful only when HAS_BUILTIN_CONVERSION.
extern const std::uint8_t BUILTIN_CONVERSION[];
extern const std::size_t BUILTIN_CONVERSION_SIZE;

}  // namespace tobrevin
