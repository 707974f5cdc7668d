// A deliberately plain reading of the conversion rules: lengths and sums are
// kept as optional whole numbers, and every rule is one visible step.
#include "tests/reference_pass.h"

#include <optional>

namespace tobrevin {
namespace {

constexpr std::size_t RELEASE_AT = 3;
constexpr int RELEASE_21 = 21;
constexpr std::size_t LENGTH_HIGH = 26, LENGTH_LOW = 27;
constexpr std::size_t CHECKSUM_HIGH = 28, CHECKSUM_LOW = 29;
constexpr std::size_t SUMMED_FROM = 64;

// One side's header as it streams past: the length counts only once both
// of its bytes have been seen.
struct Side {
  int length_high = 0;
  std::optional<std::size_t> length;
  unsigned checksum = 0;
  unsigned sum = 0;
};

// Takes the byte at offset `at` into the side's header fields and sum.
void see(Side& side, std::size_t at, int byte) {
  if (at == LENGTH_HIGH) side.length_high = byte;
  if (at == LENGTH_LOW) side.length = 4 * (static_cast<std::size_t>(side.length_high) * 256 + byte);
  if (at == CHECKSUM_HIGH) side.checksum = static_cast<unsigned>(byte) * 256;
  if (at == CHECKSUM_LOW) side.checksum += static_cast<unsigned>(byte);
  if (at >= SUMMED_FROM) side.sum = (side.sum + static_cast<unsigned>(byte)) % 65536;
}

// A length that does not even reach the summed part proves nothing.
bool sound(const Side& side) { return *side.length >= SUMMED_FROM && side.sum == side.checksum; }

}  // namespace

ReferenceRun reference_pass(const Bytes& data, const Bytes& conversion, std::size_t capacity) {
  ReferenceRun run;
  const auto stop = [&run](PatchResult result) {
    run.result = result;
    return run;
  };
  Side old_side, new_side;
  std::size_t at = 0;
  for (; !new_side.length || at < *new_side.length; ++at) {
    // The data file is read below its own length; past it, its byte is 0.
    int old_byte = 0;
    if (!old_side.length || at < *old_side.length) {
      if (at >= data.size()) return stop(PatchResult::DataReadError);
      old_byte = data[at];
    }
    if (at >= conversion.size()) return stop(PatchResult::ConversionReadError);
    const int new_byte = old_byte ^ conversion[at];
    if (at == RELEASE_AT && old_byte != RELEASE_21) return stop(PatchResult::WrongVersion);
    see(old_side, at, old_byte);
    see(new_side, at, new_byte);
    if (run.written.size() == capacity) return stop(PatchResult::TempWriteError);
    run.written.push_back(static_cast<std::uint8_t>(new_byte));
  }
  // A shorter new release: the old file is still read to its own length.
  for (; at < *old_side.length; ++at) {
    if (at >= data.size()) return stop(PatchResult::DataReadError);
    see(old_side, at, data[at]);
  }
  return stop(sound(old_side) && sound(new_side) ? PatchResult::Ok : PatchResult::ChecksumMismatch);
}

}  // namespace tobrevin
