// The two checksums the publisher's kit writes: CRC-32, as zip and gzip
// carry it (zlib's), and SHA-256 (in_memory/sha256.h), as sha256sum prints it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "in_memory/data_file.h"
#include "in_memory/sha256.h"

namespace tobrevin {

// The CRC-32 of `bytes` (the polynomial 0xEDB88320 of zip, gzip and PNG).
std::uint32_t crc32_of(const Bytes& bytes);

}  // namespace tobrevin
