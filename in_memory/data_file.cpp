// Whole data files: read once into memory, judged by the core's first look.
#include "in_memory/data_file.h"

#include <cstddef>

namespace tobrevin {

FirstLook look_at(const Bytes& file) { return look_at_bytes(file.data(), file.size()); }

bool has_header(const Bytes& file) { return look_at(file).has_header; }

DataHeader read_header(const Bytes& file) { return parse_header(file.data(), file.size()); }

std::int32_t declared_length(const Bytes& file) { return read_header(file).declared_length; }

std::uint16_t computed_checksum(const Bytes& file) { return look_at(file).computed_checksum; }

Soundness judge_soundness(const Bytes& file) { return look_at(file).soundness; }

Verdict judge_verdict(const Bytes& file) { return look_at(file).verdict; }

bool read_data_file(std::FILE* stream, DataFile& file) {
  // One byte more than any data file, so that the look can tell a longer one.
  constexpr std::size_t most = static_cast<std::size_t>(MAX_DECLARED_LENGTH) + 1;
  file.bytes.assign(most, 0);
  std::size_t held = 0;
  while (held < most) {
    const std::size_t count = std::fread(file.bytes.data() + held, 1, most - held, stream);
    held += count;
    if (count == 0) break;
  }
  file.bytes.resize(held);
  file.look = look_at(file.bytes);
  if (file.bytes.size() > static_cast<std::size_t>(MAX_DECLARED_LENGTH)) {
    file.bytes.resize(static_cast<std::size_t>(MAX_DECLARED_LENGTH));
  }
  return std::ferror(stream) == 0;
}

Bytes declared_part(const Bytes& file) {
  std::size_t length = static_cast<std::size_t>(declared_length(file));
  if (length > file.size()) length = file.size();
  return Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
}

}  // namespace tobrevin
