// tobrevin_pack, a tool of the build: writes the release's zips with the
// kit's own zip writer, so that they hold the same bytes on any machine.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/archives.h"

namespace {

const char* const USAGE =
    "usage: tobrevin_pack ZIP TIME [FOLDER/] MODE:FILE...\n"
    "Writes ZIP with each FILE under its own name (inside FOLDER/ when given),\n"
    "with the octal permission bits MODE, every entry at TIME (seconds since 1970).\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace tobrevin;
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.size() < 3 || args[1].empty() ||
      args[1].find_first_not_of("0123456789") != std::string::npos) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  const std::int64_t time = args[1].size() <= 18 ? std::stoll(args[1]) : -1;
  if (!archive_time_fits(time)) {
    std::fprintf(stderr, "tobrevin_pack: %s: not a time a zip can hold (1980 to 2107)\n",
                 args[1].c_str());
    return 2;
  }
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
    ArchiveEntry entry;
    entry.name = folder + (slash == std::string::npos ? path : path.substr(slash + 1));
    entry.mode = static_cast<std::uint32_t>(std::strtoul(args[i].c_str(), nullptr, 8));
    if (!tobrevin::read_whole_file(path, entry.bytes)) {
      std::fprintf(stderr, "tobrevin_pack: %s: cannot be read\n", path.c_str());
      return 2;
    }
    entries.push_back(entry);
  }
  Bytes zip;
  if (!make_zip(entries, time, zip)) {
    std::fprintf(stderr, "tobrevin_pack: the files do not fit a zip\n");
    return 2;
  }
  // Written whole or not at all: a new name, then the rename.
  const std::string part = args[0] + ".part";
  std::FILE* out = std::fopen(part.c_str(), "wb");
  const bool written = out != nullptr && std::fwrite(zip.data(), 1, zip.size(), out) == zip.size();
  if (out == nullptr || std::fclose(out) != 0 || !written ||
      std::rename(part.c_str(), args[0].c_str()) != 0) {
    std::remove(part.c_str());
    std::fprintf(stderr, "tobrevin_pack: %s: cannot be written\n", args[0].c_str());
    return 2;
  }
  return 0;
}
