// The patch pass: the 64-byte header one byte at a time with every check,
// then the body in fixed-size blocks, XOR-ed and summed in plain loops.
#include "patch/patch_pass.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace tobrevin {
namespace {

// Bytes handled side by side in the loops below: one vector register's
// worth, so the compiler keeps the partial sums in registers.
constexpr std::size_t LANES = 16;

// The pass's only buffers, each one block: data bytes, and conversion bytes
// that are turned into new bytes in place.
struct Blocks {
  unsigned char old_bytes[BLOCK_SIZE];
  unsigned char new_bytes[BLOCK_SIZE];
};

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

// Offsets below 64 (fewer if the new file ends sooner), one byte at a time:
// the release check and both headers' fields. None of these bytes is summed.
PatchResult convert_header(UpdateFiles& files, PatchState& state) {
  while (state.position < state.new_limit && state.position < CHECKSUM_START) {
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

    if (std::putc(new_byte, files.temporary.file) == EOF) return PatchResult::TempWriteError;
    ++state.position;
  }
  return PatchResult::Ok;
}

// Turns the `count` conversion bytes in `bytes` into new bytes, XOR-ing them
// with `old_bytes`, and adds old and new bytes to their sums. The partial
// sums are 16 bits wide like the checksums, so they wrap the same way.
void convert_block(const unsigned char* old_bytes, unsigned char* bytes, std::size_t count,
                   std::uint16_t& old_sum, std::uint16_t& new_sum) {
  std::uint16_t old_lanes[LANES] = {};
  std::uint16_t new_lanes[LANES] = {};
  std::size_t i = 0;
  for (; i + LANES <= count; i += LANES) {
    unsigned char old_chunk[LANES];
    unsigned char new_chunk[LANES];
    std::memcpy(old_chunk, old_bytes + i, LANES);
    std::memcpy(new_chunk, bytes + i, LANES);
    for (std::size_t j = 0; j < LANES; ++j) {
      new_chunk[j] = static_cast<unsigned char>(new_chunk[j] ^ old_chunk[j]);
    }
    for (std::size_t j = 0; j < LANES; ++j) {
      old_lanes[j] = static_cast<std::uint16_t>(old_lanes[j] + old_chunk[j]);
    }
    for (std::size_t j = 0; j < LANES; ++j) {
      new_lanes[j] = static_cast<std::uint16_t>(new_lanes[j] + new_chunk[j]);
    }
    std::memcpy(bytes + i, new_chunk, LANES);
  }
  for (; i < count; ++i) {
    bytes[i] = static_cast<unsigned char>(bytes[i] ^ old_bytes[i]);
    old_sum = static_cast<std::uint16_t>(old_sum + old_bytes[i]);
    new_sum = static_cast<std::uint16_t>(new_sum + bytes[i]);
  }
  for (std::size_t j = 0; j < LANES; ++j) {
    old_sum = static_cast<std::uint16_t>(old_sum + old_lanes[j]);
    new_sum = static_cast<std::uint16_t>(new_sum + new_lanes[j]);
  }
}

// Adds `count` bytes to `sum`, modulo 65,536.
void add_to_sum(const unsigned char* bytes, std::size_t count, std::uint16_t& sum) {
  std::uint16_t lanes[LANES] = {};
  std::size_t i = 0;
  for (; i + LANES <= count; i += LANES) {
    unsigned char chunk[LANES];
    std::memcpy(chunk, bytes + i, LANES);
    for (std::size_t j = 0; j < LANES; ++j) {
      lanes[j] = static_cast<std::uint16_t>(lanes[j] + chunk[j]);
    }
  }
  for (; i < count; ++i) sum = static_cast<std::uint16_t>(sum + bytes[i]);
  for (std::size_t j = 0; j < LANES; ++j) sum = static_cast<std::uint16_t>(sum + lanes[j]);
}

// The bytes from `position` up to the next block end, or up to `limit` if
// that comes first; `position` is below `limit`.
std::size_t block_length(std::int32_t position, std::int32_t limit) {
  const std::int32_t boundary = (position / BLOCK_SIZE + 1) * BLOCK_SIZE;
  return static_cast<std::size_t>(std::min(boundary, limit) - position);
}

// Offsets from 64 up to the new limit, a block at a time; data bytes come
// only from below the old limit, zeros from there on. When an input runs
// short, the bytes before the first position it cannot supply are written,
// then its failure is returned; the data file is read first in each block,
// and the conversion file only as far as the data file could go, so at the
// same position the data file's failure is the one reported.
PatchResult convert_body(UpdateFiles& files, PatchState& state, Blocks& blocks) {
  while (state.position < state.new_limit) {
    const std::size_t count = block_length(state.position, state.new_limit);
    std::size_t old_count = 0;
    if (state.position < state.old_limit) {
      old_count = std::min(count, static_cast<std::size_t>(state.old_limit - state.position));
    }
    const std::size_t old_read =
        old_count > 0 ? std::fread(blocks.old_bytes, 1, old_count, files.data.file) : 0;
    const bool data_short = old_read < old_count;
    std::memset(blocks.old_bytes + old_count, 0, count - old_count);

    const std::size_t wanted = data_short ? old_read : count;
    const std::size_t conversion_read =
        wanted > 0 ? std::fread(blocks.new_bytes, 1, wanted, files.conversion.file) : 0;

    convert_block(blocks.old_bytes, blocks.new_bytes, conversion_read, state.old_sum,
                  state.new_sum);
    if (conversion_read > 0 && std::fwrite(blocks.new_bytes, 1, conversion_read,
                                           files.temporary.file) != conversion_read) {
      return PatchResult::TempWriteError;
    }
    if (conversion_read < wanted) return PatchResult::ConversionReadError;
    if (data_short) return PatchResult::DataReadError;
    state.position += static_cast<std::int32_t>(count);
  }
  return PatchResult::Ok;
}

// A new release shorter than the old one: reads the rest of the data file up
// to its old limit without writing, adding what lies from offset 64 on to
// the old sum, so that the old checksum covers the whole old file.
PatchResult read_old_rest(UpdateFiles& files, PatchState& state, Blocks& blocks) {
  while (state.position < state.old_limit && state.position < CHECKSUM_START) {
    if (std::getc(files.data.file) == EOF) return PatchResult::DataReadError;
    ++state.position;
  }
  while (state.position < state.old_limit) {
    const std::size_t count = block_length(state.position, state.old_limit);
    const std::size_t old_read = std::fread(blocks.old_bytes, 1, count, files.data.file);
    if (old_read < count) return PatchResult::DataReadError;
    add_to_sum(blocks.old_bytes, count, state.old_sum);
    state.position += static_cast<std::int32_t>(count);
  }
  return PatchResult::Ok;
}

}  // namespace

PatchResult run_patch_pass(UpdateFiles& files) {
  PatchState state;
  Blocks blocks;

  PatchResult result = convert_header(files, state);
  if (result == PatchResult::Ok) result = convert_body(files, state, blocks);
  if (result == PatchResult::Ok) result = read_old_rest(files, state, blocks);
  if (result != PatchResult::Ok) return result;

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
