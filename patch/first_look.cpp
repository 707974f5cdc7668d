// The first look: the header's bytes first, then the rest a block at a
// time into the checksum, counting no further than one byte past the
// largest data file.
#include "patch/first_look.h"

namespace tobrevin {
namespace {

// Bytes counted at most: one more than any data file can declare.
constexpr std::int32_t COUNT_LIMIT = MAX_DECLARED_LENGTH + 1;

// Bytes the stream is read in past the header.
constexpr std::size_t LOOK_BLOCK_SIZE = 4096;

// A look that has seen `count` header bytes at `header` (all of them, or
// all the file has) and nothing beyond.
FirstLook start_look(const std::uint8_t* header, std::size_t count) {
  FirstLook look;
  const DataHeader fields = parse_header(header, count);
  look.has_header = count >= static_cast<std::size_t>(HEADER_SIZE);
  look.release = fields.release;
  look.declared_length = fields.declared_length;
  look.declared_checksum = fields.declared_checksum;
  look.actual_length = static_cast<std::int32_t>(count);
  return look;
}

// Takes the file's next `count` bytes past the header into `look`, as many
// as COUNT_LIMIT still lets in.
void take_bytes(FirstLook& look, const std::uint8_t* bytes, std::size_t count) {
  const std::size_t room = static_cast<std::size_t>(COUNT_LIMIT - look.actual_length);
  if (count > room) count = room;
  look.computed_checksum = add_checksummed(look.computed_checksum, bytes, count,
                                           look.actual_length, look.declared_length);
  look.actual_length += static_cast<std::int32_t>(count);
}

// Judges the file once every byte is in.
void finish_look(FirstLook& look) {
  look.longer_than_any = look.actual_length > MAX_DECLARED_LENGTH;
  DataHeader fields;
  fields.release = look.release;
  fields.declared_length = look.declared_length;
  fields.declared_checksum = look.declared_checksum;
  look.soundness = judge_soundness(look.actual_length, fields, look.computed_checksum);
  look.verdict = judge_verdict(look.release, look.soundness);
}

}  // namespace

bool look_at_data_file(std::FILE* stream, FirstLook& look) {
  std::uint8_t block[LOOK_BLOCK_SIZE];
  const std::size_t header_count = std::fread(block, 1, HEADER_SIZE, stream);
  look = start_look(block, header_count);
  bool more = header_count == static_cast<std::size_t>(HEADER_SIZE);
  while (more && look.actual_length < COUNT_LIMIT) {
    std::size_t wanted = static_cast<std::size_t>(COUNT_LIMIT - look.actual_length);
    if (wanted > sizeof block) wanted = sizeof block;
    const std::size_t count = std::fread(block, 1, wanted, stream);
    take_bytes(look, block, count);
    more = count == wanted;
  }
  finish_look(look);
  return std::ferror(stream) == 0;
}

FirstLook look_at_bytes(const std::uint8_t* bytes, std::size_t count) {
  const std::size_t header_count =
      count < static_cast<std::size_t>(HEADER_SIZE) ? count : static_cast<std::size_t>(HEADER_SIZE);
  FirstLook look = start_look(bytes, header_count);
  take_bytes(look, bytes + header_count, count - header_count);
  finish_look(look);
  return look;
}

}  // namespace tobrevin
