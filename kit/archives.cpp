// The zip, tar and gzip layouts, little-endian for zip and gzip, octal text
// for tar, each field written where its format puts it; zlib deflates.
#include "kit/archives.h"

#include <algorithm>
#include <utility>

#include <zlib.h>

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

// `time` must fit (archive_time_fits).
DosTime dos_time_of(std::int64_t time) {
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

// `bytes` as raw deflate data (no zlib or gzip wrapper) at zlib's best
// compression, with its largest window and its usual memory (which gave
// smaller programs than the most), ending a block at each offset in
// `block_ends` (in order), so that the parts between get codes of their
// own, as gzip's own heuristics end blocks where the data changes. False
// when zlib fails.
bool deflate_bytes(const Bytes& bytes, const std::vector<std::size_t>& block_ends,
                   Bytes& deflated) {
  z_stream stream = {};
  if (::deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
    return false;
  }
  // Fed in pieces that zlib's 32-bit counts can take, each up to the next
  // block end, and drained until each call leaves room.
  constexpr std::size_t PIECE = 1u << 20;
  Bytes out;
  std::uint8_t block[65536];
  std::size_t at = 0;
  std::size_t next_end = 0;
  bool failed = false;
  for (;;) {
    while (next_end < block_ends.size() && block_ends[next_end] <= at) ++next_end;
    std::size_t end = std::min(bytes.size(), at + PIECE);
    int flush = Z_NO_FLUSH;
    if (next_end < block_ends.size() && block_ends[next_end] < end) {
      end = block_ends[next_end];
      flush = Z_BLOCK;
    }
    if (end == bytes.size()) flush = Z_FINISH;
    stream.next_in = const_cast<Bytef*>(bytes.data() + at);
    stream.avail_in = static_cast<uInt>(end - at);
    for (;;) {
      stream.next_out = block;
      stream.avail_out = sizeof block;
      const int status = ::deflate(&stream, flush);
      out.insert(out.end(), block, block + (sizeof block - stream.avail_out));
      if (status == Z_STREAM_ERROR) failed = true;
      if (failed || (flush == Z_FINISH ? status == Z_STREAM_END : stream.avail_out != 0)) break;
    }
    if (failed || flush == Z_FINISH) break;
    at = end;
  }
  ::deflateEnd(&stream);
  if (failed) return false;
  deflated = out;
  return true;
}

// Writes `entries` as make_tar does into `tar`, and where each entry's
// header starts into `starts`.
bool write_tar(std::vector<ArchiveEntry> entries, std::int64_t time, Bytes& tar,
               std::vector<std::size_t>& starts) {
  sort_by_name(entries);
  if (!archive_time_fits(time)) return false;
  Bytes out;
  std::vector<std::size_t> headers;
  for (const ArchiveEntry& entry : entries) {
    if (entry.name.size() > 100) return false;
    headers.push_back(out.size());
    // The ustar header: name, mode, uid, gid, size, mtime, checksum, type,
    // link name, "ustar" and version "00", owner and group names (empty),
    // device numbers, prefix; all text fields NUL-padded.
    std::uint8_t header[TAR_BLOCK] = {};
    put_field(header, entry.name);
    put_octal(header + 100, 8, entry.mode & 07777);
    put_octal(header + 108, 8, 0);
    put_octal(header + 116, 8, 0);
    put_octal(header + 124, 12, entry.bytes.size());
    put_octal(header + 136, 12, static_cast<std::uint64_t>(time));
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
  starts = headers;
  return true;
}

// `bytes` as one gzip member into `gzip`, its deflate blocks ending at
// `block_ends`.
bool write_gzip(const Bytes& bytes, const std::vector<std::size_t>& block_ends, Bytes& gzip) {
  Bytes deflated;
  if (!deflate_bytes(bytes, block_ends, deflated)) return false;
  // The header: magic, deflate, no flags, time 0, the extra flag of the
  // best compression (2, as gzip -9 writes it), no operating system named
  // (255); then the data, its CRC-32 and its length modulo 2^32.
  Bytes out = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 2, 255};
  out.insert(out.end(), deflated.begin(), deflated.end());
  put32(out, crc32_of(bytes));
  put32(out, static_cast<std::uint32_t>(bytes.size()));
  gzip = out;
  return true;
}

// The methods of a zip entry's data.
constexpr std::uint32_t STORED = 0;
constexpr std::uint32_t DEFLATED = 8;

}  // namespace

bool archive_time_fits(std::int64_t time) {
  return time >= ARCHIVE_FIRST_TIME && time <= ARCHIVE_LAST_TIME;
}

bool make_zip(std::vector<ArchiveEntry> entries, std::int64_t time, Bytes& zip) {
  sort_by_name(entries);
  if (entries.size() > 0xFFFF || !archive_time_fits(time)) return false;
  const DosTime dos = dos_time_of(time);
  Bytes out;
  Bytes directory;
  for (const ArchiveEntry& entry : entries) {
    if (entry.name.size() > 0xFFFF || entry.bytes.size() >= 0xFFFFFFFFu ||
        out.size() >= 0xFFFFFFFFu) {
      return false;
    }
    // A file's deflated data when it is smaller, as zip itself chooses.
    Bytes deflated;
    if (!is_folder(entry) && !deflate_bytes(entry.bytes, {}, deflated)) return false;
    const bool deflate = !is_folder(entry) && deflated.size() < entry.bytes.size();
    const Bytes& data = deflate ? deflated : entry.bytes;
    const std::uint32_t method = deflate ? DEFLATED : STORED;
    // Version 2.0 is needed to read a folder or deflated data, 1.0 for a
    // stored file; flag bit 1 says the deflate was its best, as zip -9's.
    const std::uint32_t needed = deflate || is_folder(entry) ? 20 : 10;
    const std::uint32_t flags = deflate ? 2 : 0;
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    const std::uint32_t crc = crc32_of(entry.bytes);
    const std::uint32_t size = static_cast<std::uint32_t>(entry.bytes.size());
    const std::uint32_t packed = static_cast<std::uint32_t>(data.size());
    const std::uint32_t name_size = static_cast<std::uint32_t>(entry.name.size());
    // Local header: signature, version needed, flags, method, time, date,
    // CRC-32, the packed and the whole size, the name's length and no
    // extra field.
    put32(out, 0x04034b50);
    put16(out, needed);
    put16(out, flags);
    put16(out, method);
    put16(out, dos.time);
    put16(out, dos.date);
    put32(out, crc);
    put32(out, packed);
    put32(out, size);
    put16(out, name_size);
    put16(out, 0);
    put_text(out, entry.name);
    out.insert(out.end(), data.begin(), data.end());

    // Its central record: made by Unix (3) with zip 3.0, then as above, no
    // comment, disk 0, no internal attributes, the Unix file type and mode
    // in the high half of the external ones (and DOS's folder bit).
    const std::uint32_t type = is_folder(entry) ? 0040000 : 0100000;
    put32(directory, 0x02014b50);
    put16(directory, 3 << 8 | 30);
    put16(directory, needed);
    put16(directory, flags);
    put16(directory, method);
    put16(directory, dos.time);
    put16(directory, dos.date);
    put32(directory, crc);
    put32(directory, packed);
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
  std::vector<std::size_t> starts;
  return write_tar(std::move(entries), time, tar, starts);
}

bool make_gzip(const Bytes& bytes, Bytes& gzip) { return write_gzip(bytes, {}, gzip); }

bool make_tar_gzip(std::vector<ArchiveEntry> entries, std::int64_t time, Bytes& tarball) {
  Bytes tar;
  std::vector<std::size_t> starts;
  return write_tar(std::move(entries), time, tar, starts) && write_gzip(tar, starts, tarball);
}

}  // namespace tobrevin
