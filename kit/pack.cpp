// tobrevin_pack, a tool of the build: writes the release's zips with the
// kit's own zip writer, so that they hold the same bytes on any machine.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/archives.h"
#include "tests/fixtures.h"

namespace {

const char* const USAGE =
    "usage: tobrevin_pack ZIP TIME [FOLDER/] MODE:FILE...\n"
    "Writes ZIP with each FILE under its own name (inside FOLDER/ when given),\n"
    "with the octal permission bits MODE, every entry at TIME (seconds since 1970).\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace tobrevin;
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.size() < 3 || args[1].find_first_not_of("0123456789") != std::string::npos) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  const std::int64_t time = std::stoll(args[1]);
  std::vector<ArchiveEntry> entries;
  std::string folder;
  std::size_t first = 2;
  if (args[2].back() == '/') {
    folder = args[2];
    entries.push_back({folder, 0755, {}});
    first = 3;
  }
  for (std::size_t i = first; i < args.size(); ++i) {
    const std::size_t colon = args[i].find(':');
    if (colon == std::string::npos || colon == 0) {
      std::fputs(USAGE, stderr);
      return 2;
    }
    const std::string path = args[i].substr(colon + 1);
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    Bytes bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
      std::fprintf(stderr, "tobrevin_pack: %s: cannot be read\n", path.c_str());
      return 2;
    }
    std::fclose(file);
    bytes = read_file(path);
    entries.push_back({folder + name,
                       static_cast<std::uint32_t>(std::strtoul(args[i].c_str(), nullptr, 8)),
                       bytes});
  }
  Bytes zip;
  if (!make_zip(entries, time, zip)) {
    std::fprintf(stderr, "tobrevin_pack: the files do not fit a zip\n");
    return 2;
  }
  write_file(args[0], zip);
  return 0;
}
