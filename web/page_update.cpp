// The page's update over bytes in memory: the console tool's steps with
// tobrevin.tmp as a memory stream, and the result kept after "Done!" only;
// and tobrevin-revert's rebuild over memory streams, its result kept only
// when it is rebuilt and verified.
#include "web/page_update.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "in_memory/memory_update.h"
#include "in_memory/record.h"
#include "patch/outcome.h"

namespace tobrevin {
namespace {

// The file of the last update that ended in "Done!", or of the last
// rebuild that ended Rebuilt.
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

// A stream in memory of its own, open for writing and reading back, that
// holds any data file.
std::FILE* open_scratch_bytes() {
  return fmemopen(nullptr, static_cast<std::size_t>(MAX_DECLARED_LENGTH), "w+b");
}

// Keeps what `stream` holds from its start as the result; false if it
// cannot be read back or no memory is left for it.
bool keep_result(std::FILE* stream) {
  DataFile kept;
  if (std::fflush(stream) != 0) return false;
  std::rewind(stream);
  if (!read_data_file(stream, kept)) return false;
  result_bytes = static_cast<char*>(std::malloc(kept.bytes.size() > 0 ? kept.bytes.size() : 1));
  if (result_bytes == nullptr) return false;
  std::memcpy(result_bytes, kept.bytes.data(), kept.bytes.size());
  result_size = kept.bytes.size();
  return true;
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

// Each input is read once into memory streams; the pass runs over the
// conversion file without its record, which the result is checked against
// instead, as tobrevin-revert does.
Rebuild page_revert(const std::uint8_t* new_bytes, long new_size, const std::uint8_t* conversion,
                    long conversion_size) {
  drop_result();
  Rebuild rebuild;
  if (new_size == PAGE_NOT_CHOSEN) {
    rebuild.outcome = RebuildOutcome::NewUnreadable;
    return rebuild;
  }
  if (conversion_size == PAGE_NOT_CHOSEN) {
    rebuild.outcome = RebuildOutcome::ConversionUnreadable;
    return rebuild;
  }
  DataFile new_file;
  std::FILE* new_stream = open_bytes(new_bytes, new_size);
  if (new_stream == nullptr || !read_data_file(new_stream, new_file)) {
    if (new_stream != nullptr) std::fclose(new_stream);
    rebuild.outcome = RebuildOutcome::NewUnreadable;
    return rebuild;
  }
  const FoundRecord found = find_record(conversion, static_cast<std::size_t>(conversion_size));
  const bool recorded = found.status == RecordStatus::Valid;
  std::FILE* conversion_stream =
      open_bytes(conversion, recorded ? conversion_size - RECORD_SIZE : conversion_size);
  std::FILE* out = open_scratch_bytes();
  std::FILE* scratch = open_scratch_bytes();
  if (conversion_stream == nullptr) {
    rebuild.outcome = RebuildOutcome::ConversionUnreadable;
  } else if (out == nullptr) {
    rebuild.outcome = RebuildOutcome::WriteFailed;
  } else {
    rebuild = rebuild_old_file(new_stream, new_file, conversion_stream, out, scratch,
                               recorded ? &found.record : nullptr);
    if (rebuild.outcome == RebuildOutcome::Rebuilt && !keep_result(out)) {
      drop_result();
      rebuild.outcome = RebuildOutcome::WriteFailed;
    }
  }
  for (std::FILE* stream : {new_stream, conversion_stream, out, scratch}) {
    if (stream != nullptr) std::fclose(stream);
  }
  return rebuild;
}

const char* page_result() { return result_bytes; }

std::size_t page_result_size() { return result_bytes == nullptr ? 0 : result_size; }

}  // namespace tobrevin
