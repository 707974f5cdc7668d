// Builders of data files and conversion files for tests and the demo, and
// small helpers that damage them in one chosen way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tobrevin {

using Bytes = std::vector<std::uint8_t>;

// The largest declared length the header can express, in bytes.
constexpr std::int32_t MAX_DECLARED_LENGTH = 4 * 65535;

// A sound data file: `length` bytes (a multiple of 4) of varied content that
// includes 0 and 255, the given release byte, the declared length set to
// `length` and the declared checksum set to match.
Bytes make_data_file(std::int32_t length, int release, std::uint32_t seed);

// The conversion file that turns `old_file` into `new_file`, using the
// declared lengths of both headers.
Bytes make_conversion(const Bytes& old_file, const Bytes& new_file);

// The declared length in bytes, as the header gives it.
std::int32_t declared_length(const Bytes& file);

// Sets the declared length field to `length` / 4 (the file is not resized).
void set_declared_length(Bytes& file, std::int32_t length);

// Sets the declared checksum field.
void set_declared_checksum(Bytes& file, std::uint16_t checksum);

// The sum modulo 65,536 of the bytes from offset 64 up to the declared length.
std::uint16_t computed_checksum(const Bytes& file);

// Sets the declared checksum to the computed one.
void fix_checksum(Bytes& file);

// The first `length` bytes of `file`.
Bytes cut(const Bytes& file, std::size_t length);

// Writes `bytes` to `path`, replacing it; aborts the test program on failure.
void write_file(const std::string& path, const Bytes& bytes);

// The whole content of `path`; empty if it cannot be read.
Bytes read_file(const std::string& path);

}  // namespace tobrevin
