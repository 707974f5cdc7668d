// FLOOR.COM, what bench/dos.sh holds TOBREVIN.COM against: the least a DOS
// program can do for the same update. It makes TOBREVIN.COM's file calls
// (open both inputs, create tobrevin.tmp, read and write in blocks of 16
// KiB, commit, close, delete, rename) and nothing else: fixed names, no
// banner, no name typed, no checks but the two checksums and the body
// check of the publisher's record. Its block loops are written here on
// their own, four bytes at a time with the sums in two 16-bit lanes, and
// the body check's four lanes of 64-bit sums, so that the floor does not
// move when the core's loops do. It expects a data file and a conversion
// file of one length followed by a record, and ends with status 0 and
// "Done!" when both checksums hold and the body matches the record.
#include <cstdint>
#include <cstring>

#include "dos/dos_calls.h"

namespace {

namespace dos = tobrevin::dos;

constexpr unsigned BLOCK = 16384;
constexpr unsigned HEADER = 64;  // bytes not summed
constexpr unsigned RECORD = 220; // the publisher's record after the masks

// XORs `count` bytes (a multiple of 4) of `bytes` with `old_bytes` and adds
// old and new bytes to the sums, folding the lanes every 128 words.
void convert(const unsigned char* old_bytes, unsigned char* bytes, unsigned count,
             std::uint16_t& old_sum, std::uint16_t& new_sum) {
  for (unsigned words_left = count / 4; words_left > 0;) {
    const unsigned words = words_left < 128 ? words_left : 128;
    std::uint32_t old_lanes = 0;
    std::uint32_t new_lanes = 0;
    for (unsigned i = 0; i < words; ++i) {
      std::uint32_t old_word;
      std::uint32_t new_word;
      std::memcpy(&old_word, old_bytes + 4 * i, 4);
      std::memcpy(&new_word, bytes + 4 * i, 4);
      new_word ^= old_word;
      std::memcpy(bytes + 4 * i, &new_word, 4);
      old_lanes += (old_word & 0x00FF00FFu) + ((old_word >> 8) & 0x00FF00FFu);
      new_lanes += (new_word & 0x00FF00FFu) + ((new_word >> 8) & 0x00FF00FFu);
    }
    old_sum = static_cast<std::uint16_t>(old_sum + (old_lanes & 0xFFFFu) + (old_lanes >> 16));
    new_sum = static_cast<std::uint16_t>(new_sum + (new_lanes & 0xFFFFu) + (new_lanes >> 16));
    old_bytes += 4 * words;
    bytes += 4 * words;
    words_left -= words;
  }
}

// The body check's lanes: each 16 bytes give one word to each lane, added
// to its sum, whose running value is added to its weighted sum.
struct Lanes {
  std::uint64_t sums[4] = {0, 0, 0, 0};
  std::uint64_t weighted[4] = {0, 0, 0, 0};
};

std::uint32_t word_at(const unsigned char* bytes) {
  std::uint32_t word;
  std::memcpy(&word, bytes, 4);
  return word;
}

// Takes `count` bytes (a multiple of 4, that start a group of 16) into the
// lanes: whole groups, then the words of the last one.
void add_to_lanes(Lanes& lanes, const unsigned char* bytes, unsigned count) {
  const unsigned whole = count / 16 * 16;
#pragma GCC unroll 1
  for (unsigned at = 0; at < whole; at += 16) {
    for (unsigned lane = 0; lane < 4; ++lane) {
      lanes.sums[lane] += word_at(bytes + at + 4 * lane);
      lanes.weighted[lane] += lanes.sums[lane];
    }
  }
  for (unsigned lane = 0; whole + 4 * lane < count; ++lane) {
    lanes.sums[lane] += word_at(bytes + whole + 4 * lane);
    lanes.weighted[lane] += lanes.sums[lane];
  }
}

// Whether the lanes are those of the record at `record`: its sums at 88,
// its weighted sums at 120, each little-endian.
bool lanes_match(const Lanes& lanes, const unsigned char* record) {
  for (unsigned lane = 0; lane < 4; ++lane) {
    if (std::memcmp(&lanes.sums[lane], record + 88 + 8 * lane, 8) != 0 ||
        std::memcmp(&lanes.weighted[lane], record + 120 + 8 * lane, 8) != 0) {
      return false;
    }
  }
  return true;
}

std::uint16_t header_sum(const unsigned char* bytes) {
  std::uint16_t sum = 0;
  for (unsigned i = 0; i < HEADER; ++i) sum = static_cast<std::uint16_t>(sum + bytes[i]);
  return sum;
}

std::uint16_t declared_checksum(const unsigned char* bytes) {
  return static_cast<std::uint16_t>(bytes[28] << 8 | bytes[29]);
}

int finish(const char* line) {
  unsigned done = 0;
  unsigned length = 0;
  while (line[length] != '\0') ++length;
  dos::write_handle(dos::STANDARD_OUTPUT, line, length, done);
  return line[0] == 'D' ? 0 : 1;
}

}  // namespace

extern "C" int tobrevin_run() {
  // On the stack, as the core keeps its blocks: the image's segment has
  // no room for them besides the stack.
  unsigned char old_block[BLOCK];
  unsigned char new_block[BLOCK];
  dos::Handle data = 0;
  dos::Handle conversion = 0;
  dos::Handle output = 0;
  if (dos::open_for_reading("tobrevin.dat", data) != 0 ||
      dos::open_for_reading("tobrevin.cnv", conversion) != 0 ||
      dos::create_new("tobrevin.tmp", output) != 0) {
    return finish("Cannot open a file!\r\n");
  }
  std::uint16_t old_sum = 0;
  std::uint16_t new_sum = 0;
  std::uint16_t old_declared = 0;
  std::uint16_t new_declared = 0;
  Lanes lanes;
  for (bool first = true;; first = false) {
    unsigned got = 0;
    unsigned masks = 0;
    unsigned written = 0;
    if (dos::read_handle(data, old_block, BLOCK, got) != 0) return finish("Read error!\r\n");
    if (got == 0) break;
    if (dos::read_handle(conversion, new_block, got, masks) != 0 || masks != got) {
      return finish("Read error!\r\n");
    }
    if (first) {
      old_sum = static_cast<std::uint16_t>(-header_sum(old_block));
      old_declared = declared_checksum(old_block);
    }
    convert(old_block, new_block, got, old_sum, new_sum);
    if (first) {
      new_sum = static_cast<std::uint16_t>(new_sum - header_sum(new_block));
      new_declared = declared_checksum(new_block);
      add_to_lanes(lanes, new_block + HEADER, got - HEADER);
    } else {
      add_to_lanes(lanes, new_block, got);
    }
    if (dos::write_handle(output, new_block, got, written) != 0 || written != got) {
      return finish("Write error!\r\n");
    }
  }
  // The record after the masks: its magic, then the body check.
  unsigned record_length = 0;
  if (dos::read_handle(conversion, new_block, BLOCK, record_length) != 0) {
    return finish("Read error!\r\n");
  }
  const bool recorded = record_length == RECORD && new_block[1] == 'T' && new_block[4] == 'V';
  if (dos::commit_handle(output) != 0 || dos::close_handle(output) != 0 ||
      dos::close_handle(data) != 0 || dos::close_handle(conversion) != 0 ||
      dos::delete_file("tobrevin.dat") != 0 || dos::rename_file("tobrevin.tmp", "tobrevin.dat") != 0) {
    return finish("Cannot replace the data file!\r\n");
  }
  return finish(old_sum == old_declared && new_sum == new_declared && recorded &&
                         lanes_match(lanes, new_block)
                     ? "Done!\r\n"
                     : "Checksum mismatch!\r\n");
}
