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

// Data file bytes are read only below a limit; no limit is known before the
// length field has been seen.
constexpr std::int32_t NO_LIMIT = 0x7FFFFFFF;

// Bytes the pass moves at once past the header. Blocks end at file offsets
// that are multiples of this size, or at a limit that comes sooner. A build
// for a small memory sets a smaller size (TOBREVIN_BLOCK_SIZE); the code
// is the same.
#ifdef TOBREVIN_BLOCK_SIZE
constexpr std::int32_t BLOCK_SIZE = TOBREVIN_BLOCK_SIZE;
#else
constexpr std::int32_t BLOCK_SIZE = 16384;
#endif

// The pass's whole memory besides two blocks of bytes; every field starts as
// below on each pass.
struct PatchState {
  std::int32_t position = 0;
  std::int32_t old_limit = NO_LIMIT;
  std::int32_t new_limit = NO_LIMIT;
  std::int32_t old_declared_length = 0;  // assembled at offsets 26 and 27
  std::int32_t new_declared_length = 0;
  std::uint16_t old_declared_checksum = 0;
  std::uint16_t new_declared_checksum = 0;
  std::uint16_t old_sum = 0;
  std::uint16_t new_sum = 0;
};

// Whether the pass insists that the data file is release 21. The update
// always does; rebuilding the old release from a new file does not.
enum class ReleaseCheck {
  Required,
  Skipped,
};

// Reads `files.data` and `files.conversion` from their start and writes the
// new file to `files.temporary`, until the new declared length is written:
// the header byte by byte, the rest in blocks, in memory of fixed size.
// Then reads the rest of the data file up to its own declared length, so
// that its checksum covers all of it, and judges both checksums. Stops at
// the first failure with the matching result; an input that runs short has
// all bytes before the first position it cannot supply written. Never closes
// or removes anything; bytes still buffered reach the file when the caller
// closes it. With ReleaseCheck::Skipped, the data file's release byte is
// taken like any other header byte and WrongVersion never comes.
PatchResult run_patch_pass(UpdateFiles& files, ReleaseCheck release_check = ReleaseCheck::Required);

}  // namespace tobrevin
