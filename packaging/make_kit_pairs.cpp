// Writes the pairs the kit's package tests make kits of: FOLDER/growing,
// FOLDER/shrinking and FOLDER/equal, each with old.dat (release 21) and
// new.dat (release 26), from the tests' sample pairs; and FOLDER/damaged,
// the growing pair with one byte of each changed, so that neither is sound.
#include <cstdio>
#include <filesystem>
#include <string>

#include "fixtures/fixtures.h"

int main(int argc, char** argv) {
  using namespace tobrevin;
  if (argc != 2) {
    std::fprintf(stderr, "usage: tobrevin_kit_pairs FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  const SamplePairs pairs;
  const struct {
    const char* name;
    const Bytes& old_file;
    const Bytes& new_file;
  } rows[] = {
      {"growing", pairs.old1024, pairs.new1280},
      {"shrinking", pairs.old1280, pairs.new1024},
      {"equal", pairs.old1280, pairs.new1280},
  };
  for (const auto& row : rows) {
    const std::string pair = folder + "/" + row.name;
    std::filesystem::create_directories(pair);
    write_file(pair + "/old.dat", row.old_file);
    write_file(pair + "/new.dat", row.new_file);
  }
  Bytes old_damaged = pairs.old1024;
  Bytes new_damaged = pairs.new1280;
  old_damaged[700] ^= 0x5a;
  new_damaged[700] ^= 0x5a;
  std::filesystem::create_directories(folder + "/damaged");
  write_file(folder + "/damaged/old.dat", old_damaged);
  write_file(folder + "/damaged/new.dat", new_damaged);
  return 0;
}
