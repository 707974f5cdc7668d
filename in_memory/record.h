// The publisher's record (patch/record.h) over whole files in memory: made
// from the pair of data files, found at the end of a conversion file, and
// compared with a data file.
#pragma once

#include <cstdint>
#include <string>

#include "in_memory/data_file.h"
#include "in_memory/sha256.h"
#include "patch/record.h"

namespace tobrevin {

// The body check of `file`: its bytes from offset 64 up to its declared
// length, or to its end if it holds fewer.
BodyCheck body_check_of(const Bytes& file);

// The record of the pair: both files' sizes and SHA-256 over all the bytes
// given, the new file's declared length and body check, and the old file's
// header.
PublisherRecord record_of(const Bytes& old_file, const Bytes& new_file);

// The record's RECORD_SIZE bytes.
Bytes record_bytes(const PublisherRecord& record);

// `conversion` with the record of the pair after it.
Bytes with_record(const Bytes& conversion, const Bytes& old_file, const Bytes& new_file);

// What the end of a conversion file holds, and the record when it is Valid.
struct FoundRecord {
  RecordStatus status = RecordStatus::Absent;
  PublisherRecord record;
};

// Reads the record at the end of `conversion`, which holds the whole file
// (see read_conversion_file). A record counts only where all of it lies
// beyond the new declared length it states; otherwise it is Absent.
FoundRecord find_record(const Bytes& conversion);

// The same over the `count` bytes at `bytes`.
FoundRecord find_record(const std::uint8_t* bytes, std::size_t count);

// `conversion` without its record where it ends in one that is Valid: the
// masks and the old file's bytes after them alone, as the conversion back
// to the old release reads them. Otherwise `conversion` as it is.
Bytes without_record(const Bytes& conversion);

// Whether `digest` is `bytes`' SHA-256.
bool same_sha256(const std::uint8_t* digest, const Sha256& bytes);

// The 32 bytes at `digest` as sha256sum prints them.
std::string hex_of_digest(const std::uint8_t* digest);

// The 32 bytes at `digest` as a Sha256.
Sha256 digest_at(const std::uint8_t* digest);

// The offsets of the header bytes of `file` (its first 64, or as many as
// it holds) that differ from `header`, leaving out the fields the update
// reads (the release byte, the declared length and the declared checksum).
std::vector<int> header_differences(const Bytes& file, const std::uint8_t* header);

}  // namespace tobrevin
