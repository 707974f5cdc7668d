// POSIX calls for the kit's inputs and folder: open with O_NOFOLLOW and
// O_NONBLOCK, fstat before a read, mkdirat with mode 0700, openat with
// O_CREAT | O_EXCL | O_NOFOLLOW, fchmod and fsync through descriptors,
// fstatat and renameat in the folder that holds DIR; the interrupts are
// the update's port's.
#include "platform/folder_port.h"

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/port.h"

namespace tobrevin {
namespace {

bool same_inode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the folder open in `fd` holds nothing but "." and "..". Read
// through a descriptor of its own, so that `fd`'s position stays.
bool is_empty_folder(int fd) {
  const int own = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) return false;
  DIR* listing = ::fdopendir(own);
  if (listing == nullptr) {
    ::close(own);
    return false;
  }
  bool empty = true;
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      empty = false;
      break;
    }
  }
  const bool listed = errno == 0;
  ::closedir(listing);
  return empty && listed;
}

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
InputRead read_opened(int fd, std::size_t most, std::vector<std::uint8_t>& bytes) {
  struct stat seen;
  InputRead result = InputRead::Read;
  if (::fstat(fd, &seen) != 0) {
    result = InputRead::Unreadable;
  } else if (!S_ISREG(seen.st_mode)) {
    result = InputRead::NotAFile;
  } else if (static_cast<std::uint64_t>(seen.st_size) > most) {
    result = InputRead::TooLarge;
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

int open_folder(const char* path) { return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

bool others_may_rename(int folder) {
  struct stat seen;
  if (::fstat(folder, &seen) != 0) return true;
  if (seen.st_uid != ::geteuid() && seen.st_uid != 0) return true;
  return (seen.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (seen.st_mode & S_ISVTX) == 0;
}

FolderEntry look_at_entry(int folder, const char* name) {
  struct stat seen;
  if (::fstatat(folder, name, &seen, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? FolderEntry::Absent : FolderEntry::Unknown;
  }
  if (!S_ISDIR(seen.st_mode)) return FolderEntry::Other;
  const int fd = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return FolderEntry::Other;
  const bool empty = is_empty_folder(fd);
  ::close(fd);
  return empty ? FolderEntry::EmptyFolder : FolderEntry::Other;
}

MakeResult make_private_folder(int folder, const char* name) {
  if (::mkdirat(folder, name, 0700) == 0) return MakeResult::Made;
  return errno == EEXIST ? MakeResult::Exists : MakeResult::Failed;
}

int open_private_folder(int folder, const char* name) {
  const int fd = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat seen;
  if (::fstat(fd, &seen) != 0 || !S_ISDIR(seen.st_mode) || seen.st_uid != ::geteuid() ||
      (seen.st_mode & 077) != 0 || !is_empty_folder(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool write_file_in(int folder, const char* name, const void* bytes, std::size_t size,
                   unsigned mode) {
  const int fd = ::openat(folder, name,
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const char* at = static_cast<const char*>(bytes);
  std::size_t left = size;
  bool written = true;
  while (left > 0 && written) {
    const ssize_t put = ::write(fd, at, left);
    written = put > 0;
    if (written) {
      at += put;
      left -= static_cast<std::size_t>(put);
    }
  }
  written = written && ::fchmod(fd, static_cast<mode_t>(mode)) == 0 && ::fsync(fd) == 0;
  return ::close(fd) == 0 && written;
}

std::FILE* open_file_in(int folder, const char* name) {
  const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, "rb");
  if (stream == nullptr) ::close(fd);
  return stream;
}

// Both say the folder is of a kind that cannot be synced.
bool sync_folder(int folder) { return ::fsync(folder) == 0 || errno == EINVAL || errno == EROFS; }

bool set_folder_mode(int folder, unsigned mode) {
  return ::fchmod(folder, static_cast<mode_t>(mode)) == 0;
}

bool names_folder(int parent, const char* name, int folder) {
  struct stat named;
  struct stat opened;
  return ::fstatat(parent, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(named.st_mode) &&
         ::fstat(folder, &opened) == 0 && same_inode(named, opened);
}

bool path_names_folder(const char* path, int folder) {
  return names_folder(AT_FDCWD, path, folder);
}

bool rename_in(int parent, const char* from, const char* to) {
  return ::renameat(parent, from, parent, to) == 0;
}

bool remove_file_in(int folder, const char* name) { return ::unlinkat(folder, name, 0) == 0; }

bool remove_folder_in(int folder, const char* name) {
  return ::unlinkat(folder, name, AT_REMOVEDIR) == 0;
}

void close_folder(int folder) {
  if (folder >= 0) ::close(folder);
}

void watch_interrupts() { system_port().watch_interrupts(); }
bool interrupted() { return system_port().interrupted(); }
int end_interrupted() { return system_port().end_interrupted(); }

// The table, filled by name so that no entry can land in another's place.
constexpr FolderPort SYSTEM_FOLDER_PORT = {
    .open_folder = open_folder,
    .others_may_rename = others_may_rename,
    .look_at_entry = look_at_entry,
    .make_private_folder = make_private_folder,
    .open_private_folder = open_private_folder,
    .write_file_in = write_file_in,
    .open_file_in = open_file_in,
    .sync_folder = sync_folder,
    .set_folder_mode = set_folder_mode,
    .names_folder = names_folder,
    .path_names_folder = path_names_folder,
    .rename_in = rename_in,
    .remove_file_in = remove_file_in,
    .remove_folder_in = remove_folder_in,
    .close_folder = close_folder,
    .watch_interrupts = watch_interrupts,
    .interrupted = interrupted,
    .end_interrupted = end_interrupted,
};

}  // namespace

const FolderPort& system_folder_port() { return SYSTEM_FOLDER_PORT; }

InputRead read_input_file(const std::string& folder, const std::string& name, std::size_t most,
                          std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  constexpr int READ_FLAGS = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (folder.empty()) {
    const int fd = ::open(name.c_str(), READ_FLAGS);
    return fd < 0 ? refusal_of(errno) : read_opened(fd, most, bytes);
  }
  const int top = open_folder(folder.c_str());
  if (top < 0) return refusal_of(errno == ELOOP ? ENOENT : errno);
  std::string last;
  const int at = open_parts(top, name, last);
  const int parts_error = errno;
  ::close(top);
  if (at < 0) return refusal_of(parts_error);
  const int fd = ::openat(at, last.c_str(), READ_FLAGS | O_NOFOLLOW);
  const int error = errno;
  ::close(at);
  return fd < 0 ? refusal_of(error) : read_opened(fd, most, bytes);
}

// The umask can only be read by setting it.
unsigned usual_mode(unsigned mode) {
  const mode_t mask = ::umask(077);
  ::umask(mask);
  return mode & ~static_cast<unsigned>(mask);
}

}  // namespace tobrevin
