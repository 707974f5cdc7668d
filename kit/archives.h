// The archives the publisher's kit hands out, written in memory so that the
// same entries always give the same bytes: a zip, a tar and a gzip. Every
// entry is stored as it is (no compression), with one time for all, the
// permission bits it is given and no owner but 0, in the order of names.
// Standard library only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "in_memory/data_file.h"

namespace tobrevin {

// A file or a folder in an archive.
struct ArchiveEntry {
  std::string name;    // '/' between folders; a folder's name ends in '/'
  std::uint32_t mode;  // permission bits only, such as 0644 or 0755
  Bytes bytes;         // empty for a folder
};

// Writes `entries`, sorted by name (byte by byte), as a zip into `zip`: each
// stored, with the DOS time of `time` (seconds since 1970 in UTC; the zip's
// own range of 1980 to 2107 holds it to its ends), the Unix mode of a
// regular file or folder with `mode`'s bits, and no extra field, so no
// owner and no other time. False, `zip` untouched, when an entry's name or
// size, or their number, does not fit a zip without its 64-bit extension.
bool make_zip(std::vector<ArchiveEntry> entries, std::int64_t time, Bytes& zip);

// Writes `entries`, sorted by name, as a POSIX (ustar) tar into `tar`: each
// with `mode`, owner and group 0 and no names for them, and the time `time`
// (seconds since 1970; 0 when negative), then the two zero blocks that end
// it. False, `tar` untouched, when a name is longer than 100 bytes.
bool make_tar(std::vector<ArchiveEntry> entries, std::int64_t time, Bytes& tar);

// `bytes` as one gzip member of stored deflate blocks: no file name, a time
// of 0, the CRC-32 and the length. Any gzip reader unpacks it.
Bytes make_gzip(const Bytes& bytes);

// Reads the whole of the file at `path` into `bytes`, an entry's or a
// template's contents; false when it cannot be opened or read (a folder
// among them).
bool read_whole_file(const std::string& path, Bytes& bytes);

}  // namespace tobrevin
