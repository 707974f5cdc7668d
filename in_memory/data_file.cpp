// Whole data files: read once into memory, judged by the core's first look.
#include "in_memory/data_file.h"

#include <cstddef>

#include "patch/record.h"

namespace tobrevin {

FirstLook look_at(const Bytes& file) { return look_at_bytes(file.data(), file.size()); }

bool has_header(const Bytes& file) { return look_at(file).has_header; }

DataHeader read_header(const Bytes& file) { return parse_header(file.data(), file.size()); }

std::int32_t declared_length(const Bytes& file) { return read_header(file).declared_length; }

std::uint16_t computed_checksum(const Bytes& file) { return look_at(file).computed_checksum; }

Soundness judge_soundness(const Bytes& file) { return look_at(file).soundness; }

Verdict judge_verdict(const Bytes& file) { return look_at(file).verdict; }

namespace {

// Reads `stream` into `bytes` to its end or to `most` bytes; false when a
// read fails.
bool read_at_most(std::FILE* stream, Bytes& bytes, std::size_t most) {
  bytes.assign(most, 0);
  std::size_t held = 0;
  while (held < most) {
    const std::size_t count = std::fread(bytes.data() + held, 1, most - held, stream);
    held += count;
    if (count == 0) break;
  }
  bytes.resize(held);
  return std::ferror(stream) == 0;
}

}  // namespace

bool read_conversion_file(std::FILE* stream, Bytes& bytes) {
  return read_at_most(stream, bytes, static_cast<std::size_t>(MAX_CONVERSION_LENGTH) + 1);
}

bool read_data_file(std::FILE* stream, DataFile& file) {
  // One byte more than any data file, so that the look can tell a longer one.
  constexpr std::size_t most = static_cast<std::size_t>(MAX_DECLARED_LENGTH) + 1;
  read_at_most(stream, file.bytes, most);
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
