// The archives the publisher's kit hands out, written in memory so that the
// same entries always give the same bytes: a zip, a tar and a gzip. Every
// entry comes with one time for all, the permission bits it is given and
// no owner but 0, in the order of names; the zip's files and the gzip are
// deflated by zlib at its best compression, so the same zlib gives the
// same bytes (another version may compress differently).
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

// The times, in seconds since 1970 in UTC, that every archive here can
// hold: the zip's DOS dates run from 1980-01-01 to 2107-12-31 (in steps of
// two seconds), well inside the ustar's eleven octal digits.
constexpr std::int64_t ARCHIVE_FIRST_TIME = 315532800;   // 1980-01-01 00:00:00
constexpr std::int64_t ARCHIVE_LAST_TIME = 4354819199;   // 2107-12-31 23:59:59

// Whether `time` lies from ARCHIVE_FIRST_TIME to ARCHIVE_LAST_TIME.
bool archive_time_fits(std::int64_t time);

// Writes `entries`, sorted by name (byte by byte), as a zip into `zip`: each
// file deflated, or stored when deflating would not make it smaller, and
// each folder stored; with the DOS time of `time` (UTC, an odd second
// rounded down), the Unix mode of a regular file or folder with `mode`'s
// bits, and no extra field, so no owner and no other time. False, `zip`
// untouched, when `time` does not fit every archive, when an entry's name
// or size, or their number, does not fit a zip without its 64-bit
// extension, or when zlib fails.
bool make_zip(std::vector<ArchiveEntry> entries, std::int64_t time, Bytes& zip);

// Writes `entries`, sorted by name, as a POSIX (ustar) tar into `tar`: each
// with `mode`, owner and group 0 and no names for them, and the time `time`,
// then the two zero blocks that end it. False, `tar` untouched, when `time`
// does not fit every archive or a name is longer than 100 bytes.
bool make_tar(std::vector<ArchiveEntry> entries, std::int64_t time, Bytes& tar);

// Writes `bytes` as one gzip member into `gzip`: deflated, with no file
// name, a time of 0, the CRC-32 and the length. False, `gzip` untouched,
// when zlib fails.
bool make_gzip(const Bytes& bytes, Bytes& gzip);

// Writes `entries` as make_tar does, in one gzip member as make_gzip
// writes it, into `tarball`; each entry starts a deflate block of its own,
// so that a program, a text and a conversion file of zeros each get codes
// that fit them. False, `tarball` untouched, when make_tar would fail or
// zlib fails.
bool make_tar_gzip(std::vector<ArchiveEntry> entries, std::int64_t time, Bytes& tarball);

}  // namespace tobrevin
