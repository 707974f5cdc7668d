// Builders of data files and conversion files for tests and the demo, and
// small helpers that damage them in one chosen way.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "companion/conversion.h"
#include "companion/data_file.h"

namespace tobrevin {

// Bytes, declared_length, computed_checksum and make_conversion come from
// the whole-file code in companion/, which takes its rules from the core.

// A sound data file: `length` bytes (a multiple of 4) of varied content that
// includes 0 and 255, the given release byte, the declared length set to
// `length` and the declared checksum set to match.
Bytes make_data_file(std::int32_t length, int release, std::uint32_t seed);

// The pairs most tests start from: sound release-21 and release-26 files of
// 1,024 and 1,280 bytes, and the conversion files that grow the smaller old
// file into the larger new one and shrink the larger old into the smaller.
struct SamplePairs {
  Bytes old1024 = make_data_file(1024, 21, 1);
  Bytes old1280 = make_data_file(1280, 21, 2);
  Bytes new1024 = make_data_file(1024, 26, 3);
  Bytes new1280 = make_data_file(1280, 26, 4);
  Bytes grow = make_conversion(old1024, new1280);
  Bytes shrink = make_conversion(old1280, new1024);
};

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
