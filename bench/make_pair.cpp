// Writes a sound release-21 data file of a given length, the release-26 file
// of the same length and the conversion file between them, for measuring.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "companion/record.h"
#include "fixtures/fixtures.h"

// Usage: tobrevin_make_pair LENGTH [record]. Writes old.dat, new.dat and
// tobrevin.cnv into the current folder; LENGTH is a multiple of 4 from 64
// to 262,140. With `record`, tobrevin.cnv ends with the publisher's record,
// as tobrevin-mkcnv writes it by default.
int main(int argc, char** argv) {
  using namespace tobrevin;
  const bool with_record_asked = argc == 3 && std::strcmp(argv[2], "record") == 0;
  const long length =
      argc == 2 || with_record_asked ? std::strtol(argv[1], nullptr, 10) : 0;
  if (length < 64 || length > MAX_DECLARED_LENGTH || length % 4 != 0) {
    std::fprintf(stderr,
                 "usage: tobrevin_make_pair LENGTH [record] (LENGTH a multiple of 4, 64 to %d)\n",
                 MAX_DECLARED_LENGTH);
    return 2;
  }
  const Bytes old_file = make_data_file(static_cast<std::int32_t>(length), 21, 2101);
  const Bytes new_file = make_data_file(static_cast<std::int32_t>(length), 26, 2602);
  write_file("old.dat", old_file);
  write_file("new.dat", new_file);
  const Bytes masks = make_conversion(old_file, new_file);
  write_file("tobrevin.cnv", with_record_asked ? with_record(masks, old_file, new_file) : masks);
  return 0;
}
