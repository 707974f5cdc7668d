// The page's entry into the core: the update and the first look at a data
// file, over bytes the page's script hands in, with nothing of the rules
// here. The script calls these functions by name; see shell.html.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <emscripten/emscripten.h>

#include "patch/header.h"
#include "patch/outcome.h"
#include "patch/patch_pass.h"
#include "patch/verdict.h"
#include "web/builtin_conversion.h"

namespace tobrevin {
namespace {

// The size the script passes for a file that was not chosen, or that the
// browser could not read.
constexpr long NOT_CHOSEN = -1;

// The new data file of the last update that ended in "Done!".
char* result_bytes = nullptr;
std::size_t result_size = 0;

// A read stream over `size` bytes at `bytes`, positioned at their start.
std::FILE* open_bytes(const std::uint8_t* bytes, long size) {
  return fmemopen(const_cast<std::uint8_t*>(bytes), static_cast<std::size_t>(size), "rb");
}

void close_stream(Stream& stream) {
  if (stream.file != nullptr) std::fclose(stream.file);
  stream.file = nullptr;
}

void drop_result() {
  std::free(result_bytes);
  result_bytes = nullptr;
  result_size = 0;
}

// The update of the console tool, step for step, with the temporary file
// in memory: open the data, conversion and temporary streams in that order,
// run the pass, then finish. The outcome line is the console tool's.
const char* update(const std::uint8_t* data, long data_size, const std::uint8_t* conversion,
                   long conversion_size) {
  UpdateFiles files;
  if (data_size == NOT_CHOSEN) return CANNOT_OPEN_DATA_LINE;
  files.data.file = open_bytes(data, data_size);
  if (files.data.file == nullptr) return CANNOT_OPEN_DATA_LINE;
  files.data.was_opened = true;

  if (HAS_BUILTIN_CONVERSION) {
    conversion = BUILTIN_CONVERSION;
    conversion_size = static_cast<long>(BUILTIN_CONVERSION_SIZE);
  }
  if (conversion_size != NOT_CHOSEN) files.conversion.file = open_bytes(conversion, conversion_size);
  if (files.conversion.file == nullptr) {
    close_stream(files.data);
    return CANNOT_OPEN_CONVERSION_LINE;
  }
  files.conversion.was_opened = true;

  files.temporary.file = open_memstream(&result_bytes, &result_size);
  if (files.temporary.file == nullptr) {
    close_stream(files.data);
    close_stream(files.conversion);
    return CANNOT_OPEN_TEMPORARY_LINE;
  }
  files.temporary.was_opened = true;

  const PatchResult result = run_patch_pass(files);
  close_stream(files.data);
  close_stream(files.conversion);
  // Closing is the last part of writing: memory that runs out on the last
  // buffered bytes is a write failure, as a full disk is on the console.
  const bool written = std::fclose(files.temporary.file) == 0;
  files.temporary.file = nullptr;
  if (result != PatchResult::Ok) {
    drop_result();
    return outcome_line(result);
  }
  if (!written) {
    drop_result();
    return outcome_line(PatchResult::TempWriteError);
  }
  return DONE_LINE;
}

}  // namespace
}  // namespace tobrevin

extern "C" {

// What tobrevin-check reports of a data file, as web_look fills it in: the
// script reads these seven 32-bit fields in this order, then the verdict word.
struct FirstLook {
  std::int32_t has_header;  // 0 when the file is too short to hold one
  std::int32_t release;
  std::int32_t declared_length;  // in bytes
  std::int32_t actual_length;    // bytes in the file, counted up to one past any data file
  std::int32_t longer_than_any;  // 1 when the file is longer than any data file can be
  std::int32_t declared_checksum;
  std::int32_t computed_checksum;
  const char* verdict;  // "ready", "updated", "damaged" or "unknown"
};

// Reads the data file of `size` bytes at `bytes` as tobrevin-check does.
// The answer stays valid until the next call; null if it cannot be read.
EMSCRIPTEN_KEEPALIVE const FirstLook* web_look(const std::uint8_t* bytes, long size) {
  using namespace tobrevin;
  static FirstLook look;
  std::FILE* stream = open_bytes(bytes, size);
  if (stream == nullptr) return nullptr;
  DataFile file;
  const bool read = read_data_file(stream, file);
  std::fclose(stream);
  if (!read) return nullptr;
  const DataHeader header = read_header(file.bytes);
  look.has_header = has_header(file.bytes) ? 1 : 0;
  look.release = header.release;
  look.declared_length = header.declared_length;
  look.actual_length = static_cast<std::int32_t>(file.physical_size);
  look.longer_than_any =
      file.physical_size > static_cast<std::uint64_t>(MAX_DECLARED_LENGTH) ? 1 : 0;
  look.declared_checksum = header.declared_checksum;
  look.computed_checksum = computed_checksum(file.bytes);
  look.verdict = verdict_word(judge_verdict(file.bytes));
  return &look;
}

// Updates the data file at `data` with the conversion file at `conversion`
// (or the one built into the page) and returns the outcome line. A size of
// -1 stands for a file that was not chosen or could not be read. After
// "Done!", web_result and web_result_size give the new data file until the
// next update; after any other line there is none.
EMSCRIPTEN_KEEPALIVE const char* web_update(const std::uint8_t* data, long data_size,
                                            const std::uint8_t* conversion,
                                            long conversion_size) {
  tobrevin::drop_result();
  return tobrevin::update(data, data_size, conversion, conversion_size);
}

EMSCRIPTEN_KEEPALIVE const char* web_result() { return tobrevin::result_bytes; }

EMSCRIPTEN_KEEPALIVE long web_result_size() {
  return tobrevin::result_bytes == nullptr ? 0 : static_cast<long>(tobrevin::result_size);
}

// 1 when a conversion file is built into the page, so that the player
// picks only the data file.
EMSCRIPTEN_KEEPALIVE int web_has_builtin_conversion() {
  return tobrevin::HAS_BUILTIN_CONVERSION ? 1 : 0;
}

}  // extern "C"
