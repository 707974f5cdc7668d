// POSIX services for the tool: file identity, sync, signals.
#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tobrevin {

std::FILE* open_for_writing_unless_same(const char* name, std::FILE* other) {
  // Opened without truncation first, so that nothing is lost when `name`
  // turns out to be the file that `other` reads. A file this call creates
  // is removed again if it cannot be used.
  bool created = true;
  int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    fd = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  }
  if (fd < 0) return nullptr;
  struct stat opened;
  struct stat theirs;
  const bool known = ::fstat(fd, &opened) == 0 && ::fstat(::fileno(other), &theirs) == 0;
  const bool same = known && opened.st_dev == theirs.st_dev && opened.st_ino == theirs.st_ino;
  if (!known || same || (S_ISREG(opened.st_mode) && ::ftruncate(fd, 0) != 0)) {
    ::close(fd);
    if (created) ::unlink(name);
    return nullptr;
  }
  std::FILE* stream = ::fdopen(fd, "wb");
  if (stream == nullptr) {
    ::close(fd);
    if (created) ::unlink(name);
  }
  return stream;
}

bool sync_file(std::FILE* stream) {
  if (::fsync(::fileno(stream)) == 0) return true;
  // Both say the file is of a kind that cannot be synced.
  return errno == EINVAL || errno == EROFS;
}

void sync_parent_directory(const char* path) {
  std::string directory = path;
  const std::string::size_type slash = directory.find_last_of('/');
  if (slash == std::string::npos) {
    directory = ".";
  } else if (slash == 0) {
    directory = "/";
  } else {
    directory.resize(slash);
  }
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void ignore_broken_pipes() { std::signal(SIGPIPE, SIG_IGN); }

void read_as_bytes(std::FILE*) {}

}  // namespace tobrevin

namespace tobrevin {

// A terminal outlives the programs run in it.
bool console_closes_at_exit() { return false; }

// Exclusive creation of a new file.

std::FILE* create_new_file(const char* path) {
  const int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, "w+b");
  if (stream == nullptr) {
    ::close(fd);
    ::unlink(path);
  }
  return stream;
}

}  // namespace tobrevin
