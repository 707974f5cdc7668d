// Writes a sound release-21 data file and the release-26 file it should
// become into the current folder; tobrevin-mkcnv makes the conversion file.
#include <cstdio>

#include "fixtures/fixtures.h"

int main() {
  using namespace tobrevin;
  const Bytes old_file = make_data_file(20 * 1024, 21, 2101);
  const Bytes new_file = make_data_file(24 * 1024, 26, 2602);
  write_file("tobrevin.dat", old_file);
  write_file("expected.dat", new_file);
  std::printf("wrote tobrevin.dat (release 21, %zu bytes) and expected.dat (release 26, %zu bytes)\n",
              old_file.size(), new_file.size());
  return 0;
}
