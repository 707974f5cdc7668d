// The two checksums the publisher's kit writes: CRC-32, as zip and gzip
// carry it, and SHA-256, as sha256sum prints it. Standard library only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "in_memory/data_file.h"

namespace tobrevin {

// The CRC-32 of `bytes` (the polynomial 0xEDB88320 of zip, gzip and PNG).
std::uint32_t crc32_of(const Bytes& bytes);

using Sha256 = std::array<std::uint8_t, 32>;

// The SHA-256 digest of `bytes`.
Sha256 sha256_of(const Bytes& bytes);

// The digest as sha256sum prints it: 64 lower-case hexadecimal digits.
std::string hex_of(const Sha256& digest);

}  // namespace tobrevin
