// Header fields and the checksum rule over bytes in memory. The update pass
// applies the same rule while streaming and keeps its own code for that.
#include "patch/header.h"

#include <algorithm>

namespace tobrevin {
namespace {

int byte_at(const Bytes& file, std::int32_t offset) {
  return static_cast<std::size_t>(offset) < file.size() ? file[static_cast<std::size_t>(offset)]
                                                        : 0;
}

}  // namespace

bool has_header(const Bytes& file) { return file.size() >= static_cast<std::size_t>(HEADER_SIZE); }

DataHeader read_header(const Bytes& file) {
  DataHeader header;
  header.release = byte_at(file, RELEASE_OFFSET);
  header.declared_length = declared_length(file);
  header.declared_checksum = static_cast<std::uint16_t>(byte_at(file, CHECKSUM_OFFSET) << 8 |
                                                        byte_at(file, CHECKSUM_OFFSET + 1));
  return header;
}

std::int32_t declared_length(const Bytes& file) {
  if (file.size() <= static_cast<std::size_t>(LENGTH_OFFSET + 1)) return 0;
  return 4 * (byte_at(file, LENGTH_OFFSET) * 256 + byte_at(file, LENGTH_OFFSET + 1));
}

std::uint16_t computed_checksum(const Bytes& file) {
  const std::size_t end = std::min(static_cast<std::size_t>(declared_length(file)), file.size());
  unsigned sum = 0;
  for (std::size_t i = CHECKSUM_START; i < end; ++i) sum += file[i];
  return static_cast<std::uint16_t>(sum);
}

Soundness judge_soundness(const Bytes& file) {
  if (!has_header(file)) return Soundness::NoHeader;
  const DataHeader header = read_header(file);
  if (header.declared_length < CHECKSUM_START) return Soundness::LengthBelowHeader;
  if (file.size() < static_cast<std::size_t>(header.declared_length)) {
    return Soundness::ShorterThanDeclared;
  }
  if (computed_checksum(file) != header.declared_checksum) return Soundness::ChecksumMismatch;
  return Soundness::Sound;
}

bool read_data_file(std::FILE* stream, DataFile& file) {
  file.bytes.clear();
  file.physical_size = 0;
  constexpr std::uint64_t most = static_cast<std::uint64_t>(MAX_DECLARED_LENGTH) + 1;
  std::uint8_t buffer[16384];
  while (file.physical_size < most) {
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, most - file.physical_size));
    const std::size_t count = std::fread(buffer, 1, wanted, stream);
    const std::size_t room = static_cast<std::size_t>(MAX_DECLARED_LENGTH) - file.bytes.size();
    file.bytes.insert(file.bytes.end(), buffer, buffer + std::min(count, room));
    file.physical_size += count;
    if (count < wanted) break;
  }
  return std::ferror(stream) == 0;
}

}  // namespace tobrevin
