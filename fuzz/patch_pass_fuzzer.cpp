// libFuzzer target: the real pass over two files cut from the fuzz input,
// its outcome and every byte it writes held against the plain rules.
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fixtures/reference_pass.h"
#include "fuzz/fuzz_input.h"
#include "patch/patch_pass.h"

namespace tobrevin {
namespace {

// A stream reading `bytes` to their end.
struct Reader {
  const Bytes* bytes;
  std::size_t at;
};

ssize_t read_bytes(void* cookie, char* buffer, std::size_t size) {
  Reader& reader = *static_cast<Reader*>(cookie);
  const std::size_t count = std::min(size, reader.bytes->size() - reader.at);
  if (count > 0) std::memcpy(buffer, reader.bytes->data() + reader.at, count);
  reader.at += count;
  return static_cast<ssize_t>(count);
}

// A stream taking up to `capacity` bytes; a write beyond that fails. A
// stream's write function reports failure by returning 0, never a negative
// count, which the C library would take for success.
struct Writer {
  Bytes bytes;
  std::size_t capacity;
};

ssize_t write_bytes(void* cookie, const char* buffer, std::size_t size) {
  Writer& writer = *static_cast<Writer*>(cookie);
  const std::size_t room = writer.capacity - writer.bytes.size();
  if (room == 0) return 0;
  const std::size_t count = std::min(size, room);
  writer.bytes.insert(writer.bytes.end(), buffer, buffer + count);
  return static_cast<ssize_t>(count);
}

int close_nothing(void*) { return 0; }

std::FILE* open_reader(Reader& reader) {
  return fopencookie(&reader, "rb", {read_bytes, nullptr, nullptr, close_nothing});
}

// Unbuffered, so that a write fails at exactly the byte that does not fit.
std::FILE* open_writer(Writer& writer) {
  std::FILE* stream = fopencookie(&writer, "wb", {nullptr, write_bytes, nullptr, close_nothing});
  if (stream != nullptr) std::setvbuf(stream, nullptr, _IONBF, 0);
  return stream;
}

void fail(const char* what, const ReferenceRun& expected, PatchResult result,
          const Bytes& written) {
  std::fprintf(stderr, "%s: expected result %d and %zu bytes, got %d and %zu bytes\n", what,
               static_cast<int>(expected.result), expected.written.size(), static_cast<int>(result),
               written.size());
  std::abort();
}

}  // namespace
}  // namespace tobrevin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace tobrevin;
  const FuzzInput input = split_fuzz_input(bytes, size);
  Reader data{&input.data, 0};
  Reader conversion{&input.conversion, 0};
  Writer temporary{{}, input.capacity};

  UpdateFiles files;
  files.data.file = open_reader(data);
  files.conversion.file = open_reader(conversion);
  files.temporary.file = open_writer(temporary);
  if (!files.data.file || !files.conversion.file || !files.temporary.file) std::abort();
  const PatchResult result = run_patch_pass(files);
  std::fclose(files.data.file);
  std::fclose(files.conversion.file);
  std::fclose(files.temporary.file);

  const ReferenceRun expected = reference_pass(input.data, input.conversion, input.capacity);
  if (result != expected.result) fail("outcome differs", expected, result, temporary.bytes);
  if (temporary.bytes != expected.written) {
    fail("bytes written differ", expected, result, temporary.bytes);
  }
  return 0;
}
