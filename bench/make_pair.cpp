// Writes a sound release-21 data file of a given length, the release-26 file
// of the same length and the conversion file between them, for measuring.
#include <cstdio>
#include <cstdlib>

#include "fixtures/fixtures.h"

// Usage: tobrevin_make_pair LENGTH [EDITS]. Writes old.dat, new.dat and
// tobrevin.cnv into the current folder; LENGTH is a multiple of 4 from 64 to
// 262,140. Without EDITS the new file is another random file; with EDITS it
// is the old one with that many bytes changed past the header, as a real
// release changes a few, so that the conversion file is mostly zeros.
int main(int argc, char** argv) {
  using namespace tobrevin;
  const long length = argc >= 2 ? std::strtol(argv[1], nullptr, 10) : 0;
  const long edits = argc == 3 ? std::strtol(argv[2], nullptr, 10) : -1;
  if (argc < 2 || argc > 3 || length < 64 || length > MAX_DECLARED_LENGTH || length % 4 != 0 ||
      (argc == 3 && edits < 0)) {
    std::fprintf(stderr,
                 "usage: tobrevin_make_pair LENGTH [EDITS] (LENGTH a multiple of 4, 64 to %d)\n",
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
  write_file("tobrevin.cnv", make_conversion(old_file, new_file));
  return 0;
}
