// Writes the fuzz target's starting corpus, built from the same sample files
// as the unit tests: sound pairs and each common way of damaging them.
#include <cstdio>
#include <string>

#include "fuzz/fuzz_input.h"
#include "patch/format.h"

// Builds a few sample data files, derives conversions and damaged copies from them, then packs
// each row of one table into a numbered file in the folder given as the argument. Seeds are joined
// by the counterpart of the split that the fuzz target uses, so each reaches the pass as the pair
// written here.
int main(int argc, char** argv) {
  using namespace tobrevin;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  // The names bind by position, so their order must follow that of SamplePairs.
  const auto [old1024, old1280, new1024, new1280, grow, shrink] = SamplePairs{};
  const Bytes old256 = make_data_file(256, 21, 5);
  const Bytes new512 = make_data_file(512, 26, 6);
  // Pairs longer than one block of the pass, growing and shrinking across
  // the block boundary at 16 KiB.
  const Bytes old17408 = make_data_file(17408, 21, 7);
  const Bytes new18432 = make_data_file(18432, 26, 8);
  const Bytes old18432 = make_data_file(18432, 21, 9);
  const Bytes new16896 = make_data_file(16896, 26, 10);
  // Both lengths pass 16384, by 1024 and 2048 bytes, so the damaged rows below can stop just
  // beyond the boundary: data at 16500, conversion at 16400, room at 16390.
  const Bytes grow_across = make_conversion(old17408, new18432);
  Bytes bad_sum = old1024;
  set_declared_checksum(bad_sum, computed_checksum(old1024) + 1);
  Bytes tiny = new1024;
  // Only the declared length changes here; tiny_old below is really cut to the 60 bytes it
  // declares.
  set_declared_length(tiny, 60);
  Bytes tiny_old = cut(old1024, 60);
  set_declared_length(tiny_old, 60);
  set_declared_checksum(tiny_old, 0);

  struct Seed {
    Bytes data;
    Bytes conversion;
    unsigned capacity;
  };
  const Seed seeds[] = {
      {old1024, make_conversion(old1024, new1024), FUZZ_NO_LIMIT},
      {old1024, grow, FUZZ_NO_LIMIT},
      {old1280, shrink, FUZZ_NO_LIMIT},
      {old256, make_conversion(old256, new512), FUZZ_NO_LIMIT},
      {make_data_file(1024, 20, 1), grow, FUZZ_NO_LIMIT},
      {cut(old1024, 500), grow, FUZZ_NO_LIMIT},
      {old1024, cut(grow, 1000), FUZZ_NO_LIMIT},
      {cut(old1280, 1100), shrink, FUZZ_NO_LIMIT},
      {bad_sum, make_conversion(bad_sum, new1280), FUZZ_NO_LIMIT},
      {old1024, make_conversion(old1024, tiny), FUZZ_NO_LIMIT},
      {tiny_old, make_conversion(tiny_old, new1024), FUZZ_NO_LIMIT},
      {old1024, grow, 700},
      {old17408, grow_across, FUZZ_NO_LIMIT},
      {old18432, make_conversion(old18432, new16896), FUZZ_NO_LIMIT},
      {cut(old17408, 16500), grow_across, FUZZ_NO_LIMIT},
      {old17408, cut(grow_across, 16400), FUZZ_NO_LIMIT},
      {old17408, grow_across, 16390},
  };
  int count = 0;
  for (const Seed& seed : seeds) {
    const std::string path = std::string(argv[1]) + "/seed-" + std::to_string(++count);
    // The count rises before use, giving seed-1 to seed-17. Data must stay below 65536 bytes to
    // fit the 16-bit length: 17408 is stored as 0x44, 0x00.
    write_file(path, join_fuzz_input(seed.data, seed.conversion, seed.capacity));
  }
  std::printf("%d seeds in %s\n", count, argv[1]);
  return 0;
}
