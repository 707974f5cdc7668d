// tobrevin_pack, a tool of the build: writes the release's zips and its
// Linux tarball with the kit's own archive writers (kit/archives.h), so
// that they hold the same bytes on any machine, under any umask, and puts
// each in place by the rules every program's output follows
// (companion_files/output.h).
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "companion_files/output.h"
#include "companion_files/reasons.h"
#include "kit/archives.h"
#include "platform/input_files.h"

namespace {

using namespace tobrevin;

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

// The most one entry may hold: what a zip without its 64-bit extension can.
constexpr std::size_t MOST_ENTRY = std::numeric_limits<std::uint32_t>::max();

// Adds the regular file at `path` as `name` with `mode` (its own bits when
// null), and its path to `read`; false when it cannot be read.
bool add_file(const std::string& path, const std::string& name, const std::uint32_t* mode,
              std::vector<ArchiveEntry>& entries, std::vector<std::string>& read) {
  ArchiveEntry entry{name, 0, {}};
  unsigned own = 0;
  if (read_input_file("", path, MOST_ENTRY, entry.bytes, &own) != InputRead::Read) {
    std::fprintf(stderr, "tobrevin_pack: %s: cannot be read\n", path.c_str());
    return false;
  }
  entry.mode = mode != nullptr ? *mode : own;
  entries.push_back(entry);
  read.push_back(path);
  return true;
}

// Adds what the folder `dir` holds, below the entry `name` (which ends in
// '/'): folders 0755, regular files with their own permission bits. False
// when a file cannot be read or something is neither a file nor a folder.
bool add_below(const std::string& dir, const std::string& name,
               std::vector<ArchiveEntry>& entries, std::vector<std::string>& read) {
  std::vector<FolderItem> items;
  if (!list_folder(dir, items)) {
    std::fprintf(stderr, "tobrevin_pack: %s: cannot be read\n", dir.c_str());
    return false;
  }
  for (const FolderItem& item : items) {
    const std::string path = dir + "/" + item.name;
    switch (item.kind) {
      case ItemKind::Folder:
        entries.push_back({name + item.name + "/", 0755, {}});
        if (!add_below(path, name + item.name + "/", entries, read)) return false;
        break;
      case ItemKind::File:
        if (!add_file(path, name + item.name, nullptr, entries, read)) return false;
        break;
      case ItemKind::Other:
        std::fprintf(stderr, "tobrevin_pack: %s: neither a file nor a folder\n", path.c_str());
        return false;
    }
  }
  return true;
}

// Adds the folder `dir` as `prefix` + its own name, and everything below
// it, as add_below does.
bool add_tree(std::string dir, const std::string& prefix, std::vector<ArchiveEntry>& entries,
              std::vector<std::string>& read) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  const std::string top = prefix + dir.substr(dir.find_last_of('/') + 1) + "/";
  entries.push_back({top, 0755, {}});
  return add_below(dir, top, entries, read);
}

// Writes `archive` to ARCHIVE (`path`), replacing what was there unless it
// is one of the files just read, a folder or no plain file; false, with a
// line saying why, when it cannot be.
bool write_archive(const std::string& path, const Bytes& archive,
                   const std::vector<std::string>& read) {
  const OutputPort& port = system_output_port();
  Output output;
  OutputStep step = open_output(
      port, {.kind = OutputKind::File, .path = path, .inputs = read, .force = true}, output);
  if (step == OutputStep::Done) step = judge_output(port, output);
  if (step == OutputStep::Done) step = make_output(port, output);
  if (step == OutputStep::Done &&
      std::fwrite(archive.data(), 1, archive.size(), output.file) != archive.size()) {
    step = OutputStep::Unwritable;
  }
  if (step == OutputStep::Done) step = place_output(port, output, usual_mode(0666));
  const OutputRefusal refusal = output.refusal;
  const std::string part = output.part;
  close_output(port, output);
  switch (step) {
    case OutputStep::Done:
      return true;
    case OutputStep::Refused:
      std::fprintf(stderr, "tobrevin_pack: %s: %s\n", path.c_str(), refusal_text(refusal));
      return false;
    case OutputStep::Replaced:
      write_replaced_line(stderr, "tobrevin_pack", path, part);
      return false;
    case OutputStep::OthersMayRename:
    case OutputStep::Unwritable:
    case OutputStep::Interrupted:
      break;
  }
  std::fprintf(stderr, "tobrevin_pack: %s: cannot be written\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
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
  std::vector<std::string> read;
  std::string folder;
  std::size_t first = 2;
  if (args[2].back() == '/') {
    folder = args[2];
    entries.push_back({folder, 0755, {}});
    first = 3;
  }
  for (std::size_t i = first; i < args.size(); ++i) {
    if (args[i].rfind("tree:", 0) == 0) {
      if (!add_tree(args[i].substr(5), folder, entries, read)) return 2;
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
    if (!add_file(path, name, &mode, entries, read)) return 2;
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
  return write_archive(args[0], archive, read) ? 0 : 2;
}
