// Writes a sound release-21 data file of a given length, the release-26 file
// of the same length and the conversion file between them, for measuring.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "in_memory/record.h"
#include "fixtures/fixtures.h"

// Usage: tobrevin_make_pair LENGTH [EDITS] [record]. Writes old.dat,
// new.dat and tobrevin.cnv into the current folder; LENGTH is a multiple of
// 4 from 64 to 262,140. Without EDITS the new file is another random file;
// with EDITS it is the old one with that many bytes changed past the
// header, as a real release changes a few, so that the conversion file is
// mostly zeros. With `record`, tobrevin.cnv ends with the publisher's
// record, as tobrevin-mkcnv writes it by default.
int main(int argc, char** argv) {
  using namespace tobrevin;
  const bool with_record_asked = argc >= 3 && std::strcmp(argv[argc - 1], "record") == 0;
  const int counts = argc - (with_record_asked ? 1 : 0);
  const long length = counts >= 2 ? std::strtol(argv[1], nullptr, 10) : 0;
  const long edits = counts == 3 ? std::strtol(argv[2], nullptr, 10) : -1;
  if (counts < 2 || counts > 3 || length < 64 || length > MAX_DECLARED_LENGTH || length % 4 != 0 ||
      (counts == 3 && edits < 0)) {
    std::fprintf(stderr,
                 "usage: tobrevin_make_pair LENGTH [EDITS] [record]"
                 " (LENGTH a multiple of 4, 64 to %d)\n",
                 MAX_DECLARED_LENGTH);
    return 2;
  }
  const Bytes old_file = make_data_file(static_cast<std::int32_t>(length), 21, 2101);
  Bytes new_file = make_data_file(static_cast<std::int32_t>(length), 26, 2602);
  if (edits >= 0) {
    new_file = old_file;
    new_file[RELEASE_OFFSET] = 26;
    std::uint32_t seed = 2602;
    for (long i = 0; i < edits; ++i) {
      seed = seed * 1103515245u + 12345u;
      const std::size_t at = CHECKSUM_START + (seed >> 8) % (new_file.size() - CHECKSUM_START);
      new_file[at] = static_cast<std::uint8_t>(new_file[at] + 1 + (seed >> 24) % 255);
    }
    fix_checksum(new_file);
  }
  write_file("old.dat", old_file);
  write_file("new.dat", new_file);
  const Bytes masks = make_conversion(old_file, new_file);
  write_file("tobrevin.cnv", with_record_asked ? with_record(masks, old_file, new_file) : masks);
  return 0;
}
