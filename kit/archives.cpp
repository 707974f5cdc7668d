// The zip, tar and gzip layouts, little-endian for zip and gzip, octal text
// for tar, each field written where its format puts it.
#include "kit/archives.h"

#include <algorithm>
#include <cstdio>

#include "kit/checksums.h"

namespace tobrevin {
namespace {

void put16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(Bytes& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

void put_text(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

bool is_folder(const ArchiveEntry& entry) {
  return !entry.name.empty() && entry.name.back() == '/';
}

void sort_by_name(std::vector<ArchiveEntry>& entries) {
  std::sort(entries.begin(), entries.end(),
            [](const ArchiveEntry& a, const ArchiveEntry& b) { return a.name < b.name; });
}

// The zip's time and date fields of `time`: DOS's two-second steps of local
// time, here UTC, from 1980 to 2107.
struct DosTime {
  std::uint32_t time;
  std::uint32_t date;
};

DosTime dos_time_of(std::int64_t time) {
  constexpr std::int64_t FIRST = 315532800;   // 1980-01-01 00:00:00
  constexpr std::int64_t LAST = 4354819198;   // 2107-12-31 23:59:58
  time = std::min(std::max(time, FIRST), LAST);
  const std::int64_t seconds = time % 86400;
  // The civil date of a day count since 1970 (the proleptic Gregorian
  // calendar, in eras of 400 years that begin on 1 March).
  const std::int64_t days = time / 86400 + 719468;
  const std::int64_t era = days / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
  const std::int64_t day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  const std::int64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  DosTime dos;
  dos.time = static_cast<std::uint32_t>((seconds / 3600) << 11 | (seconds / 60 % 60) << 5 |
                                        (seconds % 60) / 2);
  dos.date = static_cast<std::uint32_t>((year - 1980) << 9 | month << 5 | day);
  return dos;
}

// Writes `value` into the tar header field at `field` of `width` bytes as
// octal digits filling all but the last byte, which stays NUL.
void put_octal(std::uint8_t* field, std::size_t width, std::uint64_t value) {
  for (std::size_t i = width - 1; i-- > 0;) {
    field[i] = static_cast<std::uint8_t>('0' + (value & 7));
    value >>= 3;
  }
}

void put_field(std::uint8_t* field, const std::string& text) {
  std::copy(text.begin(), text.end(), field);
}

constexpr std::size_t TAR_BLOCK = 512;

}  // namespace

bool make_zip(std::vector<ArchiveEntry> entries, std::int64_t time, Bytes& zip) {
  sort_by_name(entries);
  if (entries.size() > 0xFFFF) return false;
  const DosTime dos = dos_time_of(time);
  Bytes out;
  Bytes directory;
  for (const ArchiveEntry& entry : entries) {
    if (entry.name.size() > 0xFFFF || entry.bytes.size() >= 0xFFFFFFFFu ||
        out.size() >= 0xFFFFFFFFu) {
      return false;
    }
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    const std::uint32_t crc = crc32_of(entry.bytes);
    const std::uint32_t size = static_cast<std::uint32_t>(entry.bytes.size());
    const std::uint32_t name_size = static_cast<std::uint32_t>(entry.name.size());
    // Local header: signature, version 1.0 needed, no flags, stored, time,
    // date, CRC-32, both sizes, the name's length and no extra field.
    put32(out, 0x04034b50);
    put16(out, 10);
    put16(out, 0);
    put16(out, 0);
    put16(out, dos.time);
    put16(out, dos.date);
    put32(out, crc);
    put32(out, size);
    put32(out, size);
    put16(out, name_size);
    put16(out, 0);
    put_text(out, entry.name);
    out.insert(out.end(), entry.bytes.begin(), entry.bytes.end());

    // Its central record: made by Unix (3) with zip 3.0, then as above, no
    // comment, disk 0, no internal attributes, the Unix file type and mode
    // in the high half of the external ones (and DOS's folder bit).
    const std::uint32_t type = is_folder(entry) ? 0040000 : 0100000;
    put32(directory, 0x02014b50);
    put16(directory, 3 << 8 | 30);
    put16(directory, 10);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, dos.time);
    put16(directory, dos.date);
    put32(directory, crc);
    put32(directory, size);
    put32(directory, size);
    put16(directory, name_size);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, (type | (entry.mode & 07777)) << 16 | (is_folder(entry) ? 0x10 : 0));
    put32(directory, offset);
    put_text(directory, entry.name);
  }
  if (out.size() + directory.size() >= 0xFFFFFFFFu) return false;
  const std::uint32_t directory_offset = static_cast<std::uint32_t>(out.size());
  out.insert(out.end(), directory.begin(), directory.end());
  // End of the central directory: one disk, the count twice, its size and
  // offset, no comment.
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(directory.size()));
  put32(out, directory_offset);
  put16(out, 0);
  zip = out;
  return true;
}

bool make_tar(std::vector<ArchiveEntry> entries, std::int64_t time, Bytes& tar) {
  sort_by_name(entries);
  Bytes out;
  for (const ArchiveEntry& entry : entries) {
    if (entry.name.size() > 100) return false;
    // The ustar header: name, mode, uid, gid, size, mtime, checksum, type,
    // link name, "ustar" and version "00", owner and group names (empty),
    // device numbers, prefix; all text fields NUL-padded.
    std::uint8_t header[TAR_BLOCK] = {};
    put_field(header, entry.name);
    put_octal(header + 100, 8, entry.mode & 07777);
    put_octal(header + 108, 8, 0);
    put_octal(header + 116, 8, 0);
    put_octal(header + 124, 12, entry.bytes.size());
    put_octal(header + 136, 12, static_cast<std::uint64_t>(std::max<std::int64_t>(time, 0)));
    header[156] = is_folder(entry) ? '5' : '0';
    put_field(header + 257, std::string("ustar", 6));
    put_field(header + 263, "00");
    put_octal(header + 329, 8, 0);
    put_octal(header + 337, 8, 0);
    // The checksum: the sum of the header's bytes with its own field as
    // spaces, in six octal digits, a NUL and a space.
    std::fill(header + 148, header + 156, ' ');
    std::uint32_t sum = 0;
    for (const std::uint8_t byte : header) sum += byte;
    put_octal(header + 148, 7, sum);
    header[155] = ' ';
    out.insert(out.end(), header, header + TAR_BLOCK);
    out.insert(out.end(), entry.bytes.begin(), entry.bytes.end());
    out.resize((out.size() + TAR_BLOCK - 1) / TAR_BLOCK * TAR_BLOCK, 0);
  }
  out.resize(out.size() + 2 * TAR_BLOCK, 0);
  tar = out;
  return true;
}

Bytes make_gzip(const Bytes& bytes) {
  // The header: magic, deflate, no flags, time 0, no extra flags, no
  // operating system named (255).
  Bytes out = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 255};
  // Stored blocks of up to 65,535 bytes, each a header byte (the last
  // block's marked final), its length and the length's complement; an empty
  // input is one empty final block.
  constexpr std::size_t MOST = 0xFFFF;
  std::size_t at = 0;
  do {
    const std::size_t length = std::min(MOST, bytes.size() - at);
    const bool last = at + length == bytes.size();
    out.push_back(last ? 1 : 0);
    put16(out, static_cast<std::uint32_t>(length));
    put16(out, static_cast<std::uint32_t>(~length & 0xFFFF));
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
               bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  } while (at < bytes.size());
  put32(out, crc32_of(bytes));
  put32(out, static_cast<std::uint32_t>(bytes.size()));
  return out;
}

bool read_whole_file(const std::string& path, Bytes& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bytes.clear();
  std::uint8_t block[16384];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
    bytes.insert(bytes.end(), block, block + got);
  }
  const bool read = std::ferror(file) == 0;
  std::fclose(file);
  return read;
}

}  // namespace tobrevin
