// The page's update over bytes in memory: the console tool's steps with
// tobrevin.tmp as a memory stream, and the result kept after "Done!" only.
#include "web/page_update.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "in_memory/memory_update.h"
#include "patch/outcome.h"

namespace tobrevin {
namespace {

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

}  // namespace

// Opens the data, conversion and temporary streams in that order, then
// the pass and the close (update_into). The line is compared by its text:
// the same words in two translation units need not share one address.
const char* page_update(const std::uint8_t* data, long data_size, const std::uint8_t* conversion,
                        long conversion_size) {
  drop_result();
  if (data_size == PAGE_NOT_CHOSEN) return CANNOT_OPEN_DATA_LINE;
  std::FILE* data_stream = open_bytes(data, data_size);
  if (data_stream == nullptr) return CANNOT_OPEN_DATA_LINE;

  std::FILE* conversion_stream =
      conversion_size == PAGE_NOT_CHOSEN ? nullptr : open_bytes(conversion, conversion_size);
  if (conversion_stream == nullptr) {
    std::fclose(data_stream);
    return CANNOT_OPEN_CONVERSION_LINE;
  }

  std::FILE* temporary = open_memstream(&result_bytes, &result_size);
  const char* line = CANNOT_OPEN_TEMPORARY_LINE;
  if (temporary != nullptr) line = update_into(data_stream, conversion_stream, temporary);
  std::fclose(data_stream);
  std::fclose(conversion_stream);
  if (std::strcmp(line, DONE_LINE) != 0) drop_result();
  return line;
}

const char* page_result() { return result_bytes; }

std::size_t page_result_size() { return result_bytes == nullptr ? 0 : result_size; }

}  // namespace tobrevin
