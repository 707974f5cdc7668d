// SHA-256, as sha256sum prints it, for the publisher's record in the
// conversion file and the kit's lists of files. Standard library only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "in_memory/data_file.h"

namespace tobrevin {

using Sha256 = std::array<std::uint8_t, 32>;

// The SHA-256 digest of `bytes`.
Sha256 sha256_of(const Bytes& bytes);

// The SHA-256 digest of the `count` bytes at `bytes`.
Sha256 sha256_of(const std::uint8_t* bytes, std::size_t count);

// Writes the digest as sha256sum prints it, 64 lower-case hexadecimal
// digits and a zero byte, to the 65 chars at `text`.
void write_hex_of(const Sha256& digest, char* text);

// The digest as sha256sum prints it: 64 lower-case hexadecimal digits.
std::string hex_of(const Sha256& digest);

}  // namespace tobrevin
