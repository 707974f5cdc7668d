// The record's bytes, read and written field by field, and the body check:
// four lanes of sums in 64-bit numbers, laid out so that the vectoriser can
// take a group of four words at once (two lanes to a register on x86-64).
#include "patch/record.h"

#include <cstring>

namespace tobrevin {
namespace {

// Tied to the four-element arrays in BodyCheck and to the four pairs of locals in
// add_to_body_check, so it can't be changed on its own.
constexpr std::size_t LANES = 4;
constexpr std::size_t WORD = 4;
constexpr std::size_t GROUP = LANES * WORD;

// Offsets of the fields; see the table in record.h.
constexpr std::size_t VERSION_AT = 8;
constexpr std::size_t SIZE_AT = 10;
constexpr std::size_t OLD_SIZE_AT = 12;
constexpr std::size_t OLD_SHA_AT = 16;
constexpr std::size_t NEW_SIZE_AT = 48;
constexpr std::size_t NEW_SHA_AT = 52;
constexpr std::size_t NEW_LENGTH_AT = 84;
constexpr std::size_t SUMS_AT = 88;
constexpr std::size_t WEIGHTED_AT = 120;
constexpr std::size_t OLD_HEADER_AT = 152;
// Each field starts where the one before it ends: 152 + 64 header bytes gives 216, and the four
// bytes here bring the total to RECORD_SIZE, 220.
constexpr std::size_t OWN_CHECK_AT = 216;
constexpr std::size_t SHA_SIZE = 32;

// Built from single bytes, so neither the host's byte order nor the pointer's alignment matters.
// The casts come before the shifts because a byte of 0x80 or more, promoted to int, would reach
// the sign bit when shifted by 24.
std::uint32_t word_at(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint32_t half_word_at(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8;
}

std::uint64_t long_word_at(const std::uint8_t* bytes) {
  return static_cast<std::uint64_t>(word_at(bytes + WORD)) << 32 | word_at(bytes);
}

// Lowest byte first, the inverse of word_at: 1280 (0x500) is stored as 00 05 00 00.
void put_word(std::uint8_t* bytes, std::uint32_t value) {
  for (std::size_t i = 0; i < WORD; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void put_long_word(std::uint8_t* bytes, std::uint64_t value) {
  put_word(bytes, static_cast<std::uint32_t>(value));
  put_word(bytes + WORD, static_cast<std::uint32_t>(value >> 32));
}

// CRC-32 with zip's polynomial, a bit at a time: it covers one record only.
std::uint32_t crc32_of_bytes(const std::uint8_t* bytes, std::size_t count) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
#pragma GCC unroll 1
    // The subtraction turns the low bit into a mask, all ones for 1 and zero for 0, so the
    // polynomial is applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

// One word into its lane.
void add_word(BodyCheck& check, std::uint32_t word) {
  const int lane = check.next_lane;
  // The sum is updated before it is added to the weighted sum, so a word counts itself once. Words
  // 5 then 7 in one lane give a sum of 12 and a weighted sum of 5 + 12 = 17; in the order 7, 5 the
  // sum is the same but the weighted sum is 19.
  check.sums[lane] += word;
  check.weighted[lane] += check.sums[lane];
  check.next_lane = (lane + 1) % static_cast<int>(LANES);
}

}  // namespace

void add_to_body_check(BodyCheck& check, const std::uint8_t* bytes, std::size_t count) {
  std::size_t words = count / WORD;
  // Brings the check back to lane 0, which the group loop takes for granted. With next_lane 3 and
  // six words, one word goes to lane 3, leaving one group and one last word for lane 0.
  while (words > 0 && check.next_lane != 0) {
    add_word(check, word_at(bytes));
    bytes += WORD;
    --words;
  }
  // Whole groups, one word to each lane, in locals the compiler can keep in
  // registers.
  std::uint64_t s0 = check.sums[0], s1 = check.sums[1], s2 = check.sums[2], s3 = check.sums[3];
  std::uint64_t w0 = check.weighted[0], w1 = check.weighted[1], w2 = check.weighted[2],
                w3 = check.weighted[3];
  // Not unrolled where unrolling is asked for (the DOS build): the sums do
  // not fit a 386's registers, so a copy per group would only add bytes.
  const std::size_t groups = words / LANES;
#pragma GCC unroll 1
  for (std::size_t g = 0; g < groups; ++g) {
    const std::uint8_t* group = bytes + g * GROUP;
    s0 += word_at(group);
    s1 += word_at(group + WORD);
    s2 += word_at(group + 2 * WORD);
    s3 += word_at(group + 3 * WORD);
    w0 += s0;
    w1 += s1;
    w2 += s2;
    w3 += s3;
  }
  check.sums[0] = s0, check.sums[1] = s1, check.sums[2] = s2, check.sums[3] = s3;
  check.weighted[0] = w0, check.weighted[1] = w1, check.weighted[2] = w2, check.weighted[3] = w3;
  bytes += groups * GROUP;
  // At most three words are left. Whole groups don't move next_lane, so it is still 0 here; if the
  // words ran out before lane 0 was reached, this loop has nothing to do.
  for (std::size_t i = 0; i < words % LANES; ++i) add_word(check, word_at(bytes + i * WORD));
}

RecordStatus read_record(const std::uint8_t* last_bytes, std::size_t surplus_length,
                         std::int32_t conversion_length, PublisherRecord& record) {
  // Must precede any access to the bytes: with a shorter surplus, fewer than RECORD_SIZE of them
  // are there to compare.
  if (surplus_length < static_cast<std::size_t>(RECORD_SIZE) ||
      conversion_length > MAX_CONVERSION_LENGTH) {
    return RecordStatus::Absent;
  }
  const std::uint8_t* bytes = last_bytes;
  if (std::memcmp(bytes, RECORD_MAGIC, RECORD_MAGIC_SIZE) != 0) return RecordStatus::Absent;
  // Checked before the version, so a corrupted version byte is reported as Damaged and not as
  // UnknownVersion.
  if (word_at(bytes + OWN_CHECK_AT) != crc32_of_bytes(bytes, OWN_CHECK_AT)) {
    return RecordStatus::Damaged;
  }
  if (half_word_at(bytes + VERSION_AT) != RECORD_VERSION ||
      half_word_at(bytes + SIZE_AT) != static_cast<std::uint32_t>(RECORD_SIZE)) {
    return RecordStatus::UnknownVersion;
  }
  // The caller's record is written only from here on; every other status leaves it as it was.
  record.old_size = word_at(bytes + OLD_SIZE_AT);
  std::memcpy(record.old_sha256, bytes + OLD_SHA_AT, SHA_SIZE);
  record.new_size = word_at(bytes + NEW_SIZE_AT);
  std::memcpy(record.new_sha256, bytes + NEW_SHA_AT, SHA_SIZE);
  record.new_declared_length = static_cast<std::int32_t>(word_at(bytes + NEW_LENGTH_AT));
  for (std::size_t lane = 0; lane < LANES; ++lane) {
    record.new_body.sums[lane] = long_word_at(bytes + SUMS_AT + 8 * lane);
    record.new_body.weighted[lane] = long_word_at(bytes + WEIGHTED_AT + 8 * lane);
  }
  // The lane position is not stored in the record, and body_matches_record does not compare it.
  record.new_body.next_lane = 0;
  std::memcpy(record.old_header, bytes + OLD_HEADER_AT, HEADER_SIZE);
  return RecordStatus::Valid;
}

void write_record(const PublisherRecord& record, std::uint8_t* bytes) {
  std::memset(bytes, 0, RECORD_SIZE);
  std::memcpy(bytes, RECORD_MAGIC, RECORD_MAGIC_SIZE);
  // One byte is enough for the version and for the size, 220; the memset has already zeroed their
  // high bytes.
  bytes[VERSION_AT] = RECORD_VERSION;
  bytes[SIZE_AT] = static_cast<std::uint8_t>(RECORD_SIZE);
  put_word(bytes + OLD_SIZE_AT, record.old_size);
  std::memcpy(bytes + OLD_SHA_AT, record.old_sha256, SHA_SIZE);
  put_word(bytes + NEW_SIZE_AT, record.new_size);
  std::memcpy(bytes + NEW_SHA_AT, record.new_sha256, SHA_SIZE);
  put_word(bytes + NEW_LENGTH_AT, static_cast<std::uint32_t>(record.new_declared_length));
  for (std::size_t lane = 0; lane < LANES; ++lane) {
    put_long_word(bytes + SUMS_AT + 8 * lane, record.new_body.sums[lane]);
    put_long_word(bytes + WEIGHTED_AT + 8 * lane, record.new_body.weighted[lane]);
  }
  std::memcpy(bytes + OLD_HEADER_AT, record.old_header, HEADER_SIZE);
  // Comes last because the check covers all the bytes before it, 0 to 215.
  seal_record(bytes);
}

// The check's own four bytes are not part of what it covers, so sealing again after a field is
// altered needs no clearing first.
void seal_record(std::uint8_t* bytes) {
  put_word(bytes + OWN_CHECK_AT, crc32_of_bytes(bytes, OWN_CHECK_AT));
}

bool body_matches_record(const PublisherRecord& record, std::int32_t new_length,
                         const BodyCheck& body) {
  if (new_length != record.new_declared_length) return false;
  // Both figures are compared in each lane: swapping two different words within a lane leaves its
  // sum alone and shows only in the weighted sum.
  for (std::size_t lane = 0; lane < LANES; ++lane) {
    if (body.sums[lane] != record.new_body.sums[lane] ||
        body.weighted[lane] != record.new_body.weighted[lane]) {
      return false;
    }
  }
  return true;
}

}  // namespace tobrevin
