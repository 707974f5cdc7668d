// Reading the companions' inputs once, and the pass's checks and rebuilds
// with the port's scratch files.
#include "companion_files/passes.h"

#include <cerrno>

#include "platform/file_services.h"

namespace tobrevin {

// Keeps the opening and closing of streams in one place around reads and passes done elsewhere.
// The two loaders turn a path into memory and close the stream whether or not the read worked. The
// two pass wrappers lend a scratch file for one call and close only that, so the caller's streams
// stay open, while a scratch copy is handed over for the caller to close.
bool load_input(const std::string& path, DataFile& file) {
  std::FILE* stream = open_input_file(path.c_str());
  if (stream == nullptr) return false;
  const bool read = read_data_file(stream, file);
  // Saved before fclose, which may set errno itself and hide why the read failed.
  const int read_errno = errno;
  std::fclose(stream);
  errno = read_errno;
  return read;
}

bool load_conversion_input(const std::string& path, Bytes& bytes) {
  std::FILE* stream = open_input_file(path.c_str());
  if (stream == nullptr) return false;
  const bool read = read_conversion_file(stream, bytes);
  const int read_errno = errno;
  std::fclose(stream);
  errno = read_errno;
  return read;
}

std::FILE* scratch_copy(const Bytes& bytes) {
  std::FILE* copy = open_scratch_file();
  if (copy == nullptr) return nullptr;
  // The flush brings out a write error still held in the buffer. Empty `bytes` pass, 0 written of
  // 0.
  if (std::fwrite(bytes.data(), 1, bytes.size(), copy) != bytes.size() || std::fflush(copy) != 0) {
    std::fclose(copy);
    return nullptr;
  }
  std::rewind(copy);
  return copy;
}

PassCheck pass_gives(std::FILE* data, std::FILE* conversion, ReleaseCheck release_check,
                     const Bytes& expected) {
  std::FILE* scratch = open_scratch_file();
  // A null scratch is passed on, so the callee picks the result.
  const PassCheck check = pass_gives_in(data, conversion, release_check, expected, scratch);
  if (scratch != nullptr) std::fclose(scratch);
  return check;
}

Rebuild rebuild_old_release(std::FILE* new_stream, const DataFile& new_file,
                            std::FILE* conversion, std::FILE* out,
                            const PublisherRecord* record) {
  std::FILE* scratch = open_scratch_file();
  const Rebuild rebuild = rebuild_old_file(new_stream, new_file, conversion, out, scratch, record);
  if (scratch != nullptr) std::fclose(scratch);
  return rebuild;
}

}  // namespace tobrevin
