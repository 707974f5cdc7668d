// The patch pass, one byte at a time through the streams' buffers.
#include "patch/patch_pass.h"

namespace tobrevin {
namespace {

// Takes one header byte of either side into that side's fields. The limit
// is set only once both length bytes are known, so a short declared length
// cannot end the pass before the checksum field has been read.
void capture_header_byte(std::int32_t position, int byte, std::int32_t& declared_length,
                         std::int32_t& limit, std::uint16_t& declared_checksum) {
  if (position == LENGTH_OFFSET) {
    declared_length = byte << 10;
  } else if (position == LENGTH_OFFSET + 1) {
    declared_length |= byte << 2;
    limit = declared_length;
  } else if (position == CHECKSUM_OFFSET) {
    declared_checksum = static_cast<std::uint16_t>(byte << 8);
  } else if (position == CHECKSUM_OFFSET + 1) {
    declared_checksum = static_cast<std::uint16_t>(declared_checksum | byte);
  }
}

}  // namespace

PatchResult run_patch_pass(UpdateFiles& files) {
  PatchState state;

  while (state.position < state.new_limit) {
    int old_byte = 0;
    if (state.position < state.old_limit) {
      old_byte = std::getc(files.data.file);
      if (old_byte == EOF) return PatchResult::DataReadError;
    }
    const int conversion_byte = std::getc(files.conversion.file);
    if (conversion_byte == EOF) return PatchResult::ConversionReadError;
    const int new_byte = old_byte ^ conversion_byte;

    if (state.position == RELEASE_OFFSET && old_byte != EXPECTED_RELEASE) {
      return PatchResult::WrongVersion;
    }
    capture_header_byte(state.position, old_byte, state.old_declared_length, state.old_limit,
                        state.old_declared_checksum);
    capture_header_byte(state.position, new_byte, state.new_declared_length, state.new_limit,
                        state.new_declared_checksum);
    if (state.position >= CHECKSUM_START) {
      state.old_sum = static_cast<std::uint16_t>(state.old_sum + old_byte);
      state.new_sum = static_cast<std::uint16_t>(state.new_sum + new_byte);
    }

    if (std::putc(new_byte, files.temporary.file) == EOF) return PatchResult::TempWriteError;
    ++state.position;
  }

  // A new release shorter than the old one: the rest of the old file still
  // belongs to its checksum.
  while (state.position < state.old_limit) {
    const int old_byte = std::getc(files.data.file);
    if (old_byte == EOF) return PatchResult::DataReadError;
    if (state.position >= CHECKSUM_START) {
      state.old_sum = static_cast<std::uint16_t>(state.old_sum + old_byte);
    }
    ++state.position;
  }

  // A declared length that does not even cover the header has no checksummed
  // part and proves nothing.
  if (state.old_limit < CHECKSUM_START || state.new_limit < CHECKSUM_START) {
    return PatchResult::ChecksumMismatch;
  }
  if (state.old_sum != state.old_declared_checksum ||
      state.new_sum != state.new_declared_checksum) {
    return PatchResult::ChecksumMismatch;
  }
  return PatchResult::Ok;
}

}  // namespace tobrevin
