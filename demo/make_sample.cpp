// Writes a sound release-21 data file, tobrevin.dat, and the release-26
// file it should become, expected.dat, into the folder it is given;
// tobrevin-mkcnv then makes the conversion file from the two.
#include <cstdio>
#include <cstring>
#include <string>

#include "fixtures/fixtures.h"
#include "platform/output_port.h"

namespace {

const char* const USAGE =
    "usage: tobrevin_make_sample FOLDER\n"
    "Writes a sample release-21 data file, tobrevin.dat, and the release-26 file\n"
    "it should become, expected.dat, into FOLDER (replacing them).\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace tobrevin;
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
    std::fputs(USAGE, stderr);
    return 2;
  }
  const std::string folder = argv[1];
  const OutputPort& port = system_output_port();
  const int opened = port.open_folder(folder.c_str());
  port.close(opened);
  if (opened < 0) {
    std::fprintf(stderr, "tobrevin_make_sample: %s is not a folder\n", folder.c_str());
    return 2;
  }
  const Bytes old_file = make_data_file(20 * 1024, 21, 2101);
  const Bytes new_file = make_data_file(24 * 1024, 26, 2602);
  write_file(folder + "/tobrevin.dat", old_file);
  write_file(folder + "/expected.dat", new_file);
  std::printf("wrote tobrevin.dat (release 21, %zu bytes) and expected.dat (release 26, %zu bytes)\n",
              old_file.size(), new_file.size());
  return 0;
}
