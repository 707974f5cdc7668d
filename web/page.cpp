// The page's entry into the core: the update, the way back to release 21,
// the first look at a data file, the publisher's record in a conversion
// file and how a data file's header differs from it, over bytes the page's
// script hands in, with nothing of the rules here. The script calls these
// functions by name; see shell.html.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <emscripten/emscripten.h>

#include "in_memory/record.h"
#include "patch/first_look.h"
#include "web/page_update.h"

namespace {

// The word the script knows each outcome of a rebuild by.
const char* rebuild_word(tobrevin::RebuildOutcome outcome) {
  using tobrevin::RebuildOutcome;
  switch (outcome) {
    case RebuildOutcome::Rebuilt:
      return "rebuilt";
    case RebuildOutcome::NewNotSound:
      return "not sound";
    case RebuildOutcome::NewUnreadable:
    case RebuildOutcome::ConversionUnreadable:
      return "unreadable";
    case RebuildOutcome::ConversionTooShort:
      return "too short";
    case RebuildOutcome::WrongConversion:
    case RebuildOutcome::NotVerified:
      return "wrong conversion";
    case RebuildOutcome::NotRelease21:
      return "not release 21";
    case RebuildOutcome::NotPublishers:
      return "not the publisher's";
    case RebuildOutcome::WriteFailed:
      return "no memory";
  }
  return "no memory";
}

}  // namespace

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

// The publisher's record at the end of a conversion file, as web_record
// fills it in: a status word, then the sizes and SHA-256 of the two files
// it names (64 hexadecimal digits and a zero byte each), the release-26
// file's declared length, the release-21 file's 64 header bytes, and
// whether the conversion file holds enough to make that file again. The
// script reads them at the byte offsets the assertions below fix.
struct WebRecord {
  const char* status;  // "valid", "absent", "damaged" or "unknown version"
  std::int32_t old_size;
  char old_sha256[65];
  std::int32_t new_size;
  char new_sha256[65];
  std::int32_t new_declared_length;
  std::uint8_t old_header[64];
  // 1 when the bytes before the record reach the release-21 file's
  // declared length, as rebuilding it needs; 0 for a conversion file made
  // with the masks alone (tobrevin-mkcnv --minimal) of a shrinking pair.
  std::int32_t can_rebuild_old;
};
static_assert(sizeof(void*) != 4 ||
                  (offsetof(WebRecord, old_size) == 4 && offsetof(WebRecord, old_sha256) == 8 &&
                   offsetof(WebRecord, new_size) == 76 && offsetof(WebRecord, new_sha256) == 80 &&
                   offsetof(WebRecord, new_declared_length) == 148 &&
                   offsetof(WebRecord, old_header) == 152 &&
                   offsetof(WebRecord, can_rebuild_old) == 216),
              "the page's script reads WebRecord's fields at these offsets");

// Reads the record of the conversion file of `size` bytes at `bytes`, as
// the update does. The fields past the status word are filled in only for
// "valid". The answer stays valid until the next call.
EMSCRIPTEN_KEEPALIVE const WebRecord* web_record(const std::uint8_t* bytes, long size) {
  using namespace tobrevin;
  static WebRecord answer;
  answer = WebRecord{};
  const FoundRecord found = find_record(bytes, static_cast<std::size_t>(size > 0 ? size : 0));
  switch (found.status) {
    case RecordStatus::Valid:
      answer.status = "valid";
      break;
    case RecordStatus::Absent:
      answer.status = "absent";
      return &answer;
    case RecordStatus::Damaged:
      answer.status = "damaged";
      return &answer;
    case RecordStatus::UnknownVersion:
      answer.status = "unknown version";
      return &answer;
  }
  const PublisherRecord& record = found.record;
  answer.old_size = static_cast<std::int32_t>(record.old_size);
  write_hex_of(digest_at(record.old_sha256), answer.old_sha256);
  answer.new_size = static_cast<std::int32_t>(record.new_size);
  write_hex_of(digest_at(record.new_sha256), answer.new_sha256);
  answer.new_declared_length = record.new_declared_length;
  std::copy(record.old_header, record.old_header + HEADER_SIZE, answer.old_header);
  const Bytes old_header(record.old_header, record.old_header + HEADER_SIZE);
  answer.can_rebuild_old =
      static_cast<std::size_t>(size) - RECORD_SIZE >=
              static_cast<std::size_t>(std::max(declared_length(old_header), 0))
          ? 1
          : 0;
  return &answer;
}

// The header bytes in which a data file differs from the release-21 file
// of a conversion file's record, as web_header_differences fills them in:
// how many, then their offsets, smallest first.
struct WebDifferences {
  std::int32_t count;
  std::int32_t offsets[64];
};

// The offsets of the header bytes of the data file of `data_size` bytes at
// `data` that differ from those of the release-21 file in the record of
// the conversion file at `conversion`, leaving out the fields the update
// reads (header_differences); none when that file has no valid record.
// The answer stays valid until the next call.
EMSCRIPTEN_KEEPALIVE const WebDifferences* web_header_differences(const std::uint8_t* data,
                                                                  long data_size,
                                                                  const std::uint8_t* conversion,
                                                                  long conversion_size) {
  using namespace tobrevin;
  static WebDifferences answer;
  answer = WebDifferences{};
  const FoundRecord found =
      find_record(conversion, static_cast<std::size_t>(conversion_size > 0 ? conversion_size : 0));
  if (found.status != RecordStatus::Valid || data_size <= 0) return &answer;
  const std::size_t header = std::min(static_cast<std::size_t>(data_size),
                                      static_cast<std::size_t>(HEADER_SIZE));
  for (const int offset : header_differences(Bytes(data, data + header), found.record.old_header)) {
    answer.offsets[answer.count++] = offset;
  }
  return &answer;
}

// How making the release-21 file again ended, as web_revert fills it in:
// the outcome's word, and the release the result would be of.
struct WebRevert {
  const char* outcome;
  std::int32_t release;  // for "not release 21"
};

// Makes the release-21 file again from the release-26 file at `data` with
// the conversion file at `conversion`, as page_revert does: after
// "rebuilt", web_result and web_result_size give it until the next update
// or rebuild. The answer stays valid until the next call.
EMSCRIPTEN_KEEPALIVE const WebRevert* web_revert(const std::uint8_t* data, long data_size,
                                                 const std::uint8_t* conversion,
                                                 long conversion_size) {
  static WebRevert answer;
  const tobrevin::Rebuild rebuild =
      tobrevin::page_revert(data, data_size, conversion, conversion_size);
  answer.outcome = rebuild_word(rebuild.outcome);
  answer.release = rebuild.release;
  return &answer;
}

// The SHA-256 of the `size` bytes at `bytes`, as 64 hexadecimal digits, for
// an engine whose page may not use its own. Valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* web_sha256(const std::uint8_t* bytes, long size) {
  static char answer[65];
  tobrevin::write_hex_of(
      tobrevin::sha256_of(bytes, static_cast<std::size_t>(size > 0 ? size : 0)), answer);
  return answer;
}

EMSCRIPTEN_KEEPALIVE const char* web_result() { return tobrevin::page_result(); }

EMSCRIPTEN_KEEPALIVE long web_result_size() {
  return static_cast<long>(tobrevin::page_result_size());
}

}  // extern "C"
