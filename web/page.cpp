// The page's entry into the core: the update and the first look at a data
// file, over bytes the page's script hands in, with nothing of the rules
// here. The script calls these functions by name; see shell.html.
#include <cstdint>
#include <cstdio>

#include <emscripten/emscripten.h>

#include "patch/first_look.h"
#include "web/page_update.h"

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
  std::FILE* stream =
      fmemopen(const_cast<std::uint8_t*>(bytes), static_cast<std::size_t>(size), "rb");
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
// (the one chosen, or the one inside the page) and returns the outcome
// line, as page_update does: a size of -1 stands for a file that was not
// chosen or could not be read; after "Done!", web_result and
// web_result_size give the new data file until the next update, and after
// any other line there is none.
EMSCRIPTEN_KEEPALIVE const char* web_update(const std::uint8_t* data, long data_size,
                                            const std::uint8_t* conversion,
                                            long conversion_size) {
  return tobrevin::page_update(data, data_size, conversion, conversion_size);
}

EMSCRIPTEN_KEEPALIVE const char* web_result() { return tobrevin::page_result(); }

EMSCRIPTEN_KEEPALIVE long web_result_size() {
  return static_cast<long>(tobrevin::page_result_size());
}

}  // extern "C"
