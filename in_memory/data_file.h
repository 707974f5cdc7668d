// Whole data files in memory, for the companions and the tests: the bytes
// of a file and the core's first look taken over them, read from a stream
// once. Every rule comes from the core (patch/first_look.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "patch/first_look.h"

namespace tobrevin {

using Bytes = std::vector<std::uint8_t>;

// The core's first look at the whole of `file`.
FirstLook look_at(const Bytes& file);

// Shorthands for one field of look_at(file): whether it holds a whole
// header; its header fields (0 beyond its end); its declared length; the
// checksum computed over it; its soundness and its verdict.
bool has_header(const Bytes& file);
DataHeader read_header(const Bytes& file);
std::int32_t declared_length(const Bytes& file);
std::uint16_t computed_checksum(const Bytes& file);
Soundness judge_soundness(const Bytes& file);
Verdict judge_verdict(const Bytes& file);

// A data file as read from a stream: its first bytes, as many as any
// declared length can cover, and the first look over all it held.
struct DataFile {
  Bytes bytes;     // at most MAX_DECLARED_LENGTH bytes
  FirstLook look;  // counts up to one byte more, so that a longer file shows
};

// Reads `stream` into `file` from where it stands, to its end or to one
// byte past the largest data file, whichever comes first, so that an
// endless device ends too. False when a read fails, for instance because
// the stream is a folder; `file` is then incomplete.
bool read_data_file(std::FILE* stream, DataFile& file);

// Reads a conversion file from `stream` into `bytes`, to its end or to one
// byte past the longest conversion file that can hold a record
// (MAX_CONVERSION_LENGTH), whichever comes first. False when a read fails.
bool read_conversion_file(std::FILE* stream, Bytes& bytes);

// The declared part of `file`: its first declared-length bytes.
Bytes declared_part(const Bytes& file);

}  // namespace tobrevin
