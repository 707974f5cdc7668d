// tobrevin_pack, a tool of the build: writes the release's zips and its
// Linux tarball with the kit's own archive writers (kit/archives.h), so
// that they hold the same bytes on any machine, under any umask.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "kit/archives.h"

namespace {

namespace fs = std::filesystem;
using tobrevin::ArchiveEntry;

const char* const USAGE =
    "usage: tobrevin_pack ARCHIVE TIME [FOLDER/] ITEM...\n"
    "Writes ARCHIVE, a .zip or a .tar.gz, with every entry at TIME (seconds since\n"
    "1970), inside FOLDER/ when given. Each ITEM is MODE:FILE, FILE under its own\n"
    "name with the octal permission bits MODE, or tree:DIR, DIR under its own name\n"
    "and everything below it, each folder 0755 and each file with its own bits.\n";

// The kind of archive a name asks for.
enum class Kind { Zip, TarGz, Unknown };

Kind kind_of(const std::string& name) {
  const auto ends_with = [&](const std::string& end) {
    return name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
  };
  if (ends_with(".zip")) return Kind::Zip;
  if (ends_with(".tar.gz")) return Kind::TarGz;
  return Kind::Unknown;
}

// Adds the file at `path` as `name` with `mode`; false when it cannot be read.
bool add_file(const std::string& path, const std::string& name, std::uint32_t mode,
              std::vector<ArchiveEntry>& entries) {
  ArchiveEntry entry{name, mode, {}};
  if (!tobrevin::read_whole_file(path, entry.bytes)) {
    std::fprintf(stderr, "tobrevin_pack: %s: cannot be read\n", path.c_str());
    return false;
  }
  entries.push_back(entry);
  return true;
}

// Adds the folder `dir` as `prefix` + its own name, and everything below
// it: folders 0755, regular files with their own permission bits. False
// when a file cannot be read or something is neither a file nor a folder.
bool add_tree(const fs::path& dir, const std::string& prefix, std::vector<ArchiveEntry>& entries) {
  const std::string top = prefix + dir.filename().string() + "/";
  entries.push_back({top, 0755, {}});
  std::error_code error;
  for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = top + fs::relative(it->path(), dir).generic_string();
    if (it->is_directory() && !it->is_symlink()) {
      entries.push_back({name + "/", 0755, {}});
    } else if (it->is_regular_file() && !it->is_symlink()) {
      const auto bits = static_cast<std::uint32_t>(it->status().permissions() & fs::perms::mask);
      if (!add_file(it->path().string(), name, bits, entries)) return false;
    } else {
      std::fprintf(stderr, "tobrevin_pack: %s: neither a file nor a folder\n",
                   it->path().string().c_str());
      return false;
    }
  }
  if (error) {
    std::fprintf(stderr, "tobrevin_pack: %s: cannot be read\n", dir.string().c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tobrevin;
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.size() < 3 || kind_of(args[0]) == Kind::Unknown || args[1].empty() ||
      args[1].find_first_not_of("0123456789") != std::string::npos) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  const std::int64_t time = args[1].size() <= 18 ? std::stoll(args[1]) : -1;
  if (!archive_time_fits(time)) {
    std::fprintf(stderr, "tobrevin_pack: %s: not a time the archives can hold (1980 to 2107)\n",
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
    if (args[i].rfind("tree:", 0) == 0) {
      if (!add_tree(fs::path(args[i].substr(5)), folder, entries)) return 2;
      continue;
    }
    const std::size_t colon = args[i].find(':');
    if (colon == std::string::npos || colon == 0) {
      std::fputs(USAGE, stderr);
      return 2;
    }
    const std::string path = args[i].substr(colon + 1);
    const std::size_t slash = path.rfind('/');
    const std::string name = folder + (slash == std::string::npos ? path : path.substr(slash + 1));
    const auto mode = static_cast<std::uint32_t>(std::strtoul(args[i].c_str(), nullptr, 8));
    if (!add_file(path, name, mode, entries)) return 2;
  }
  Bytes archive;
  bool made = false;
  if (kind_of(args[0]) == Kind::Zip) {
    made = make_zip(entries, time, archive);
  } else {
    made = make_tar_gzip(entries, time, archive);
  }
  if (!made) {
    std::fprintf(stderr, "tobrevin_pack: the files do not fit the archive\n");
    return 2;
  }
  // Written whole or not at all: a new name, then the rename.
  const std::string part = args[0] + ".part";
  std::FILE* out = std::fopen(part.c_str(), "wb");
  const bool written =
      out != nullptr && std::fwrite(archive.data(), 1, archive.size(), out) == archive.size();
  if (out == nullptr || std::fclose(out) != 0 || !written ||
      std::rename(part.c_str(), args[0].c_str()) != 0) {
    std::remove(part.c_str());
    std::fprintf(stderr, "tobrevin_pack: %s: cannot be written\n", args[0].c_str());
    return 2;
  }
  return 0;
}
