// CRC-32 from zlib.
#include "kit/checksums.h"

#include <algorithm>

#include <zlib.h>

namespace tobrevin {

std::uint32_t crc32_of(const Bytes& bytes) {
  // zlib's, in pieces that its 32-bit lengths can take.
  uLong crc = ::crc32(0L, Z_NULL, 0);
  constexpr std::size_t PIECE = 1u << 30;
  for (std::size_t at = 0; at < bytes.size(); at += PIECE) {
    const std::size_t length = std::min(PIECE, bytes.size() - at);
    crc = ::crc32(crc, bytes.data() + at, static_cast<uInt>(length));
  }
  return static_cast<std::uint32_t>(crc);
}

}  // namespace tobrevin
