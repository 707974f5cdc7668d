// Builders of data files and conversion files for tests and the demo, and
// small helpers that damage them in one chosen way.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "patch/conversion.h"
#include "patch/header.h"

namespace tobrevin {

// Bytes, MAX_DECLARED_LENGTH, declared_length, computed_checksum and
// make_conversion come from the shared format code in patch/.

// A sound data file: `length` bytes (a multiple of 4) of varied content that
// includes 0 and 255, the given release byte, the declared length set to
// `length` and the declared checksum set to match.
Bytes make_data_file(std::int32_t length, int release, std::uint32_t seed);

// Sets the declared length field to `length` / 4 (the file is not resized).
void set_declared_length(Bytes& file, std::int32_t length);

// Sets the declared checksum field.
void set_declared_checksum(Bytes& file, std::uint16_t checksum);

// Sets the declared checksum to the computed one.
void fix_checksum(Bytes& file);

// The first `length` bytes of `file`.
Bytes cut(const Bytes& file, std::size_t length);

// A scratch stream holding `bytes`, positioned at its start.
std::FILE* stream_of(const Bytes& bytes);

// Everything `stream` holds, read from its start after flushing it.
Bytes contents_of(std::FILE* stream);

// Writes `bytes` to `path`, replacing it; aborts the test program on failure.
void write_file(const std::string& path, const Bytes& bytes);

// The whole content of `path`; empty if it cannot be read.
Bytes read_file(const std::string& path);

}  // namespace tobrevin
