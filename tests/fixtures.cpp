// Builders of sample files. They use the shared header and conversion code
// but not the pass's own, so that they can check it.
#include "tests/fixtures.h"

#include <cstdio>
#include <cstdlib>

#include "patch/format.h"

namespace tobrevin {

Bytes make_data_file(std::int32_t length, int release, std::uint32_t seed) {
  Bytes file(static_cast<std::size_t>(length));
  // Unsigned arithmetic wraps, and the multiplier is odd, so different seeds start from different
  // states and the same seed repeats the same file.
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < file.size(); ++i) {
    state = state * 1103515245u + 12345u;
    // Bits 23 to 30 of the state become the byte; the low bits of such a generator repeat after
    // short cycles.
    file[i] = static_cast<std::uint8_t>(state >> 23);
  }
  // Make sure the extremes of a byte appear in the summed part.
  if (file.size() > CHECKSUM_START + 1) {
    file[CHECKSUM_START] = 0xFF;
    file[CHECKSUM_START + 1] = 0x00;
  }
  if (file.size() > RELEASE_OFFSET) file[RELEASE_OFFSET] = static_cast<std::uint8_t>(release);
  // The checksum comes last, so that it is computed over the final bytes. Files shorter than
  // CHECKSUM_START keep generated bytes in both fields.
  if (file.size() >= CHECKSUM_START) {
    set_declared_length(file, length);
    fix_checksum(file);
  }
  return file;
}

void set_declared_length(Bytes& file, std::int32_t length) {
  // Stored in units of four bytes, high byte first: 1280 gives 320, or 0x0140, written as 0x01
  // then 0x40. A remainder is dropped, so 1023 is stored as 255.
  const std::int32_t units = length / 4;
  file.at(LENGTH_OFFSET) = static_cast<std::uint8_t>(units >> 8);
  file.at(LENGTH_OFFSET + 1) = static_cast<std::uint8_t>(units & 0xFF);
}

void set_declared_checksum(Bytes& file, std::uint16_t checksum) {
  file.at(CHECKSUM_OFFSET) = static_cast<std::uint8_t>(checksum >> 8);
  file.at(CHECKSUM_OFFSET + 1) = static_cast<std::uint8_t>(checksum & 0xFF);
}

void fix_checksum(Bytes& file) { set_declared_checksum(file, computed_checksum(file)); }

Bytes cut(const Bytes& file, std::size_t length) {
  // `length` must not exceed the file's size, since the iterator range is not checked.
  return Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
}

// The caller closes the stream, which also deletes the temporary file behind it.
std::FILE* stream_of(const Bytes& bytes) {
  std::FILE* f = std::tmpfile();
  if (f == nullptr) {
    std::perror("tmpfile");
    std::abort();
  }
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

Bytes contents_of(std::FILE* stream) {
  std::fflush(stream);
  std::rewind(stream);
  Bytes bytes;
  // `c` stays an int so that a 0xFF byte is not taken for EOF.
  for (int c = std::getc(stream); c != EOF; c = std::getc(stream)) {
    bytes.push_back(static_cast<std::uint8_t>(c));
  }
  return bytes;
}

void write_file(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // fclose is checked too, because buffered bytes may reach the disk, and fail, only then.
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
