// Builders of sample files, written without the pass's code so that they
// can check it.
#include "tests/fixtures.h"

#include <cstdio>
#include <cstdlib>

#include "patch/format.h"

namespace tobrevin {

Bytes make_data_file(std::int32_t length, int release, std::uint32_t seed) {
  Bytes file(static_cast<std::size_t>(length));
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < file.size(); ++i) {
    state = state * 1103515245u + 12345u;
    file[i] = static_cast<std::uint8_t>(state >> 23);
  }
  // Make sure the extremes of a byte appear in the summed part.
  if (file.size() > CHECKSUM_START + 1) {
    file[CHECKSUM_START] = 0xFF;
    file[CHECKSUM_START + 1] = 0x00;
  }
  if (file.size() > RELEASE_OFFSET) file[RELEASE_OFFSET] = static_cast<std::uint8_t>(release);
  if (file.size() >= CHECKSUM_START) {
    set_declared_length(file, length);
    fix_checksum(file);
  }
  return file;
}

Bytes make_conversion(const Bytes& old_file, const Bytes& new_file) {
  const std::size_t old_length = static_cast<std::size_t>(declared_length(old_file));
  const std::size_t new_length = static_cast<std::size_t>(declared_length(new_file));
  Bytes conversion(new_length);
  for (std::size_t i = 0; i < new_length; ++i) {
    const std::uint8_t old_byte = i < old_length ? old_file.at(i) : 0;
    conversion[i] = static_cast<std::uint8_t>(old_byte ^ new_file.at(i));
  }
  return conversion;
}

std::int32_t declared_length(const Bytes& file) {
  return 4 * (file.at(LENGTH_OFFSET) * 256 + file.at(LENGTH_OFFSET + 1));
}

void set_declared_length(Bytes& file, std::int32_t length) {
  const std::int32_t units = length / 4;
  file.at(LENGTH_OFFSET) = static_cast<std::uint8_t>(units >> 8);
  file.at(LENGTH_OFFSET + 1) = static_cast<std::uint8_t>(units & 0xFF);
}

void set_declared_checksum(Bytes& file, std::uint16_t checksum) {
  file.at(CHECKSUM_OFFSET) = static_cast<std::uint8_t>(checksum >> 8);
  file.at(CHECKSUM_OFFSET + 1) = static_cast<std::uint8_t>(checksum & 0xFF);
}

std::uint16_t computed_checksum(const Bytes& file) {
  unsigned sum = 0;
  const std::size_t length = static_cast<std::size_t>(declared_length(file));
  for (std::size_t i = CHECKSUM_START; i < length && i < file.size(); ++i) sum += file[i];
  return static_cast<std::uint16_t>(sum);
}

void fix_checksum(Bytes& file) { set_declared_checksum(file, computed_checksum(file)); }

Bytes cut(const Bytes& file, std::size_t length) {
  return Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
}

void write_file(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr ||
      (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) ||
      std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
}

Bytes read_file(const std::string& path) {
  Bytes bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  for (int c = std::getc(f); c != EOF; c = std::getc(f)) bytes.push_back(static_cast<std::uint8_t>(c));
  std::fclose(f);
  return bytes;
}

}  // namespace tobrevin
