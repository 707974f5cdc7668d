// The single streaming pass that turns the old data file into the new one:
// XOR with the conversion file, release check, and both checksums.
#pragma once

#include <cstdint>
#include <cstdio>

#include "patch/format.h"

namespace tobrevin {

// One of the run's three files: open (file set) or absent (file null).
// `was_opened` stays true after closing, so a roll-back knows what it made.
struct Stream {
  std::FILE* file = nullptr;
  bool was_opened = false;
};

// Everything one update run works on. Owned by the run; the pass only reads
// and writes bytes through it.
struct UpdateFiles {
  Stream data;
  Stream conversion;
  Stream temporary;
  char name[NAME_BUFFER_SIZE] = {};
};

// How a pass ended. Only `Ok` means both files proved sound and the whole
// new file has been handed to the temporary stream.
enum class PatchResult {
  Ok,
  DataReadError,
  ConversionReadError,
  WrongVersion,
  TempWriteError,
  ChecksumMismatch,
};

// Bytes the pass moves at once past the header. Blocks end at file offsets
// that are multiples of this size, or at a limit that comes sooner.
constexpr std::int32_t BLOCK_SIZE = 16384;

// Whether the pass insists that the data file is release 21. The update
// always does; rebuilding the old release from a new file does not.
enum class ReleaseCheck {
  Required,
  Skipped,
};

// Reads `data` and `conversion` from where they stand (their start) and
// writes the new file to `output`, until the new declared length is
// written: the header byte by byte, the rest in blocks, in memory of fixed
// size on the stack. Then reads the rest of the data file up to its own
// declared length, so that its checksum covers all of it, and judges both
// checksums. Stops at the first failure with the matching result; an input
// that runs short has all bytes before the first position it cannot supply
// written. Never closes, positions or removes anything; bytes still
// buffered reach the file when the caller closes it.
//
// With ReleaseCheck::Required, the update's direction, once both checksums
// hold it then reads the conversion file's surplus to its end (no further than one byte past
// MAX_CONVERSION_LENGTH), and when that ends in a publisher's record that
// counts (patch/record.h), the new file's bytes from offset 64 on must
// match its body check too, or the result is ChecksumMismatch; a surplus
// that fails to read, rather than ends, is a ConversionReadError. Without
// such a record the result is as if there were no surplus. With
// ReleaseCheck::Skipped, the data file's release byte is taken like any
// other header byte, WrongVersion never comes, and nothing beyond the new
// declared length is read.
PatchResult convert_streams(std::FILE* data, std::FILE* conversion, std::FILE* output,
                            ReleaseCheck release_check);

// The update run's pass: convert_streams over the run's data, conversion
// and temporary streams, with the release check.
PatchResult run_patch_pass(UpdateFiles& files);

}  // namespace tobrevin
