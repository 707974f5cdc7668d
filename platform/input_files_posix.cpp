// POSIX calls for the inputs of the kit and of tobrevin_pack: open with
// O_NONBLOCK (and O_NOFOLLOW below a folder), fstat before a read, and a
// folder's names read through its descriptor with fstatat.
#include "platform/input_files.h"

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tobrevin {
namespace {

// Each of `name`'s parts but the last, opened in turn below `folder`
// without following a link. The last part's folder, or -1 with errno set.
int open_parts(int folder, const std::string& name, std::string& last) {
  int at = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type slash = name.find('/', start);
    if (slash == std::string::npos) break;
    const std::string part = name.substr(start, slash - start);
    start = slash + 1;
    if (part.empty()) continue;
    const int next = ::openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int saved = errno;
    // A link opened as a folder without following says "not a folder".
    struct stat seen;
    if (next < 0 && ::fstatat(at, part.c_str(), &seen, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(seen.st_mode)) {
      saved = ELOOP;
    }
    ::close(at);
    errno = saved;
    if (next < 0) return -1;
    at = next;
  }
  last = name.substr(start);
  return at;
}

InputRead refusal_of(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return InputRead::Missing;
    case ELOOP:
      return InputRead::Link;
    default:
      return InputRead::Unreadable;
  }
}

// Reads the regular file open in `fd` whole, at most `most` bytes; closes
// `fd`.
InputRead read_opened(int fd, std::size_t most, std::vector<std::uint8_t>& bytes,
                      unsigned* mode) {
  struct stat seen;
  InputRead result = InputRead::Read;
  if (::fstat(fd, &seen) != 0) {
    result = InputRead::Unreadable;
  } else if (!S_ISREG(seen.st_mode)) {
    result = InputRead::NotAFile;
  } else if (static_cast<std::uint64_t>(seen.st_size) > most) {
    result = InputRead::TooLarge;
  } else if (mode != nullptr) {
    *mode = static_cast<unsigned>(seen.st_mode & 07777);
  }
  std::uint8_t block[65536];
  while (result == InputRead::Read) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0) {
      result = InputRead::Unreadable;
    } else if (got == 0) {
      break;
    } else if (bytes.size() + static_cast<std::size_t>(got) > most) {
      result = InputRead::TooLarge;  // it grew since it was looked at
    } else {
      bytes.insert(bytes.end(), block, block + got);
    }
  }
  ::close(fd);
  if (result != InputRead::Read) bytes.clear();
  return result;
}

}  // namespace

InputRead read_input_file(const std::string& folder, const std::string& name, std::size_t most,
                          std::vector<std::uint8_t>& bytes, unsigned* mode) {
  bytes.clear();
  constexpr int READ_FLAGS = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (folder.empty()) {
    const int fd = ::open(name.c_str(), READ_FLAGS);
    return fd < 0 ? refusal_of(errno) : read_opened(fd, most, bytes, mode);
  }
  const int top = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (top < 0) return refusal_of(errno == ELOOP ? ENOENT : errno);
  std::string last;
  const int at = open_parts(top, name, last);
  const int parts_error = errno;
  ::close(top);
  if (at < 0) return refusal_of(parts_error);
  const int fd = ::openat(at, last.c_str(), READ_FLAGS | O_NOFOLLOW);
  const int error = errno;
  ::close(at);
  return fd < 0 ? refusal_of(error) : read_opened(fd, most, bytes, mode);
}

bool list_folder(const std::string& path, std::vector<FolderItem>& items) {
  items.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return false;
  }
  bool listed = true;
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat seen;
    if (::fstatat(::dirfd(listing), entry->d_name, &seen, AT_SYMLINK_NOFOLLOW) != 0) {
      listed = false;
      break;
    }
    const ItemKind kind = S_ISREG(seen.st_mode)   ? ItemKind::File
                          : S_ISDIR(seen.st_mode) ? ItemKind::Folder
                                                  : ItemKind::Other;
    items.push_back({name, kind});
    errno = 0;
  }
  listed = listed && errno == 0;
  ::closedir(listing);
  if (!listed) {
    items.clear();
    return false;
  }
  std::sort(items.begin(), items.end(),
            [](const FolderItem& a, const FolderItem& b) { return a.name < b.name; });
  return true;
}

}  // namespace tobrevin
