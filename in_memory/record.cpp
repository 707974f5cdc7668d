// The publisher's record over whole files: SHA-256 and the core's body
// check and layout.
#include "in_memory/record.h"

#include <algorithm>

namespace tobrevin {
namespace {

// The fields the update reads in every header, which tell the releases
// apart and so are not a player's own bytes.
bool is_read_field(int offset) {
  // Everything from LENGTH_OFFSET through the second checksum byte counts as one run; the release
  // byte stands apart from it.
  return offset == RELEASE_OFFSET || (offset >= LENGTH_OFFSET && offset < CHECKSUM_OFFSET + 2);
}

}  // namespace

BodyCheck body_check_of(const Bytes& file) {
  BodyCheck check;
  // Raising the declared length to at least CHECKSUM_START before the cast keeps a negative value
  // from turning into a huge size. A file of 1,000 bytes that declares 1,024 ends at 1,000; one of
  // 1,280 that declares 1,024 ends at 1,024.
  const std::size_t end = std::min(file.size(), static_cast<std::size_t>(std::max(
                                                    declared_length(file), CHECKSUM_START)));
  // With no body bytes the check keeps its starting value, and no pointer past a short file is
  // formed.
  if (end > static_cast<std::size_t>(CHECKSUM_START)) {
    add_to_body_check(check, file.data() + CHECKSUM_START, end - CHECKSUM_START);
  }
  return check;
}

// The sizes and digests cover all bytes, even those past the declared length, while the body check
// stops there. An old file shorter than the header fills only the front of `old_header`.
PublisherRecord record_of(const Bytes& old_file, const Bytes& new_file) {
  PublisherRecord record;
  record.old_size = static_cast<std::uint32_t>(old_file.size());
  const Sha256 old_sha = sha256_of(old_file);
  std::copy(old_sha.begin(), old_sha.end(), record.old_sha256);
  record.new_size = static_cast<std::uint32_t>(new_file.size());
  const Sha256 new_sha = sha256_of(new_file);
  std::copy(new_sha.begin(), new_sha.end(), record.new_sha256);
  record.new_declared_length = declared_length(new_file);
  record.new_body = body_check_of(new_file);
  const std::size_t header = std::min(old_file.size(), static_cast<std::size_t>(HEADER_SIZE));
  std::copy(old_file.begin(), old_file.begin() + static_cast<std::ptrdiff_t>(header),
            record.old_header);
  return record;
}

Bytes record_bytes(const PublisherRecord& record) {
  Bytes bytes(static_cast<std::size_t>(RECORD_SIZE));
  write_record(record, bytes.data());
  return bytes;
}

// Does not look for a record already at the end of `conversion`; it simply appends another.
Bytes with_record(const Bytes& conversion, const Bytes& old_file, const Bytes& new_file) {
  Bytes out = conversion;
  const Bytes record = record_bytes(record_of(old_file, new_file));
  out.insert(out.end(), record.begin(), record.end());
  return out;
}

FoundRecord find_record(const Bytes& conversion) {
  return find_record(conversion.data(), conversion.size());
}

FoundRecord find_record(const std::uint8_t* bytes, std::size_t size) {
  FoundRecord found;
  // The lower bound keeps `size - RECORD_SIZE` from wrapping below zero, so it must come before
  // any use of `bytes`.
  if (size < static_cast<std::size_t>(RECORD_SIZE) ||
      size > static_cast<std::size_t>(MAX_CONVERSION_LENGTH)) {
    return found;
  }
  found.status = read_record(bytes + (size - RECORD_SIZE), size, static_cast<std::int32_t>(size),
                             found.record);
  // The record's start is compared with the new length it states: starting at 1,020 for a length
  // of 1,024 is Absent, at 1,024 it stays Valid. `found.record` keeps what was read either way, so
  // callers must go by the status.
  if (found.status == RecordStatus::Valid &&
      size - RECORD_SIZE < static_cast<std::size_t>(std::max(found.record.new_declared_length, 0))) {
    found.status = RecordStatus::Absent;
  }
  return found;
}

Bytes without_record(const Bytes& conversion) {
  if (find_record(conversion).status != RecordStatus::Valid) return conversion;
  // Valid implies at least RECORD_SIZE bytes, so the end iterator cannot move before the
  // beginning.
  return Bytes(conversion.begin(), conversion.end() - RECORD_SIZE);
}

// `digest` must point to as many readable bytes as a Sha256 holds; no length is passed to check.
bool same_sha256(const std::uint8_t* digest, const Sha256& bytes) {
  return std::equal(bytes.begin(), bytes.end(), digest);
}

Sha256 digest_at(const std::uint8_t* digest) {
  Sha256 copy{};
  std::copy(digest, digest + copy.size(), copy.begin());
  return copy;
}

std::string hex_of_digest(const std::uint8_t* digest) { return hex_of(digest_at(digest)); }

// Offsets come out in rising order. A short file is compared only as far as it goes, so an empty
// list does not prove a full header matched.
std::vector<int> header_differences(const Bytes& file, const std::uint8_t* header) {
  std::vector<int> offsets;
  const int count = static_cast<int>(std::min(file.size(), static_cast<std::size_t>(HEADER_SIZE)));
  for (int i = 0; i < count; ++i) {
    if (!is_read_field(i) && file[static_cast<std::size_t>(i)] != header[i]) offsets.push_back(i);
  }
  return offsets;
}

}  // namespace tobrevin
