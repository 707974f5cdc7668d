// The page's entry into the core: the update and the first look at a data
// file, over bytes the page's script hands in, with nothing of the rules
// here. The script calls these functions by name; see shell.html.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <emscripten/emscripten.h>

#include "in_memory/memory_update.h"
#include "patch/first_look.h"
#include "patch/outcome.h"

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

void drop_result() {
  std::free(result_bytes);
  result_bytes = nullptr;
  result_size = 0;
}

// The update of the console tool, step for step, with the temporary file
// in memory: open the data, conversion and temporary streams in that order,
// then the pass and the close (update_into). The outcome line is the
// console tool's; a result is kept only after "Done!".
const char* update(const std::uint8_t* data, long data_size, const std::uint8_t* conversion,
                   long conversion_size) {
  if (data_size == NOT_CHOSEN) return CANNOT_OPEN_DATA_LINE;
  std::FILE* data_stream = open_bytes(data, data_size);
  if (data_stream == nullptr) return CANNOT_OPEN_DATA_LINE;

  std::FILE* conversion_stream =
      conversion_size == NOT_CHOSEN ? nullptr : open_bytes(conversion, conversion_size);
  if (conversion_stream == nullptr) {
    std::fclose(data_stream);
    return CANNOT_OPEN_CONVERSION_LINE;
  }

  std::FILE* temporary = open_memstream(&result_bytes, &result_size);
  const char* line = CANNOT_OPEN_TEMPORARY_LINE;
  if (temporary != nullptr) line = update_into(data_stream, conversion_stream, temporary);
  std::fclose(data_stream);
  std::fclose(conversion_stream);
  if (line != DONE_LINE) drop_result();
  return line;
}

}  // namespace
}  // namespace tobrevin

extern "C" {

// The core's first look at a data file, as web_look fills it in: the
// script reads these seven 32-bit fields in this order, then the verdict
// word.
struct WebLook {
  std::int32_t has_header;  // 0 when the file is too short to hold one
  std::int32_t release;
  std::int32_t declared_length;  // in bytes
  std::int32_t actual_length;    // bytes in the file, counted up to 262,141
  std::int32_t longer_than_any;  // 1 for a file longer than 262,140 bytes
  std::int32_t declared_checksum;
  std::int32_t computed_checksum;
  const char* verdict;  // "ready", "updated", "damaged" or "unknown"
};

// Looks at the data file of `size` bytes at `bytes` as tobrevin-check does.
// The answer stays valid until the next call; null if it cannot be read.
EMSCRIPTEN_KEEPALIVE const WebLook* web_look(const std::uint8_t* bytes, long size) {
  using namespace tobrevin;
  static WebLook answer;
  std::FILE* stream = open_bytes(bytes, size);
  if (stream == nullptr) return nullptr;
  FirstLook look;
  const bool read = look_at_data_file(stream, look);
  std::fclose(stream);
  if (!read) return nullptr;
  answer.has_header = look.has_header ? 1 : 0;
  answer.release = look.release;
  answer.declared_length = look.declared_length;
  answer.actual_length = look.actual_length;
  answer.longer_than_any = look.longer_than_any ? 1 : 0;
  answer.declared_checksum = look.declared_checksum;
  answer.computed_checksum = look.computed_checksum;
  answer.verdict = verdict_word(look.verdict);
  return &answer;
}

// Updates the data file at `data` with the conversion file at `conversion`
// (the one chosen, or the one inside the page) and returns the outcome line. A size of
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

}  // extern "C"
