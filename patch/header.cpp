// The header fields, the checksum rule and the verdict, over bytes the
// caller holds. The update's pass applies the same rule while it streams
// and keeps its own loops for speed; its tests hold both to one result.
#include "patch/header.h"

namespace tobrevin {
namespace {

int byte_at(const std::uint8_t* bytes, std::size_t count, std::int32_t offset) {
  return static_cast<std::size_t>(offset) < count ? bytes[offset] : 0;
}

}  // namespace

DataHeader parse_header(const std::uint8_t* bytes, std::size_t count) {
  DataHeader header;
  header.release = byte_at(bytes, count, RELEASE_OFFSET);
  if (count > static_cast<std::size_t>(LENGTH_OFFSET + 1)) {
    header.declared_length =
        4 * (byte_at(bytes, count, LENGTH_OFFSET) * 256 + byte_at(bytes, count, LENGTH_OFFSET + 1));
  }
  header.declared_checksum = static_cast<std::uint16_t>(
      byte_at(bytes, count, CHECKSUM_OFFSET) << 8 | byte_at(bytes, count, CHECKSUM_OFFSET + 1));
  return header;
}

std::uint16_t add_checksummed(std::uint16_t sum, const std::uint8_t* bytes, std::size_t count,
                              std::int32_t offset, std::int32_t declared_length) {
  // Offsets stay below 2^31: no data file comes near that.
  std::int32_t first = offset < CHECKSUM_START ? CHECKSUM_START : offset;
  std::int32_t end = offset + static_cast<std::int32_t>(count);
  if (end > declared_length) end = declared_length;
  for (std::int32_t i = first; i < end; ++i) {
    sum = static_cast<std::uint16_t>(sum + bytes[i - offset]);
  }
  return sum;
}

Soundness judge_soundness(std::int32_t actual_length, const DataHeader& header,
                          std::uint16_t computed_checksum) {
  if (actual_length < HEADER_SIZE) return Soundness::NoHeader;
  if (header.declared_length < CHECKSUM_START) return Soundness::LengthBelowHeader;
  if (actual_length < header.declared_length) return Soundness::ShorterThanDeclared;
  if (computed_checksum != header.declared_checksum) return Soundness::ChecksumMismatch;
  return Soundness::Sound;
}

Verdict judge_verdict(int release, Soundness soundness) {
  if (soundness == Soundness::NoHeader) return Verdict::Unknown;
  if (release != EXPECTED_RELEASE && release != UPDATED_RELEASE) return Verdict::Unknown;
  if (soundness != Soundness::Sound) return Verdict::Damaged;
  return release == EXPECTED_RELEASE ? Verdict::Ready : Verdict::Updated;
}

const char* verdict_word(Verdict verdict) {
  switch (verdict) {
    case Verdict::Ready:
      return "ready";
    case Verdict::Updated:
      return "updated";
    case Verdict::Damaged:
      return "damaged";
    case Verdict::Unknown:
      return "unknown";
  }
  return "unknown";
}

}  // namespace tobrevin
