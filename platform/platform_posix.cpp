// POSIX services for the tool: claiming the work file (identity, flock),
// access, sync, signals and exclusive creation of new files.
#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tobrevin {

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool is_file_of(const struct stat& opened, std::FILE* other) {
  struct stat theirs;
  return ::fstat(::fileno(other), &theirs) == 0 && same_file(opened, theirs);
}

// Whether the open `fd` is fit to be a claimed work file, now that it is
// locked: still named `name`, a regular file of one link, not an input.
bool fit_to_claim(int fd, const char* name, std::FILE* data, std::FILE* conversion) {
  struct stat opened;
  struct stat named;
  if (::fstat(fd, &opened) != 0 || ::lstat(name, &named) != 0) return false;
  return S_ISREG(opened.st_mode) && opened.st_nlink == 1 && same_file(opened, named) &&
         !is_file_of(opened, data) && !is_file_of(opened, conversion);
}

}  // namespace

std::FILE* claim_file(const char* name, std::FILE* data, std::FILE* conversion, bool& created) {
  // Never through a symbolic link, never waiting on a FIFO or a device, and
  // never taking a terminal as the controlling one.
  const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  created = true;
  int fd = ::open(name, flags | O_CREAT | O_EXCL, 0600);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    fd = ::open(name, flags);
  }
  if (fd < 0) return nullptr;
  // Another run holds the file: it is theirs, even if this call created it.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return nullptr;
  }
  // The lock is checked against the name, since the file may have been
  // renamed away by the run that held it before; the lock is then on a
  // file that is no longer the work file.
  std::FILE* stream = nullptr;
  if (fit_to_claim(fd, name, data, conversion) &&
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) {
    stream = ::fdopen(fd, "r+b");
  }
  if (stream == nullptr) {
    // Only a file this call made, still under its name, is removed.
    struct stat opened;
    struct stat named;
    if (created && ::fstat(fd, &opened) == 0 && ::lstat(name, &named) == 0 &&
        same_file(opened, named)) {
      ::unlink(name);
    }
    ::close(fd);
  }
  return stream;
}

bool empty_file(std::FILE* stream) {
  std::rewind(stream);
  if (::ftruncate(::fileno(stream), 0) != 0) return false;
  // A file left by an earlier run may be open to others; the new data is not.
  ::fchmod(::fileno(stream), 0600);
  return true;
}

int take_hold(std::FILE* stream) { return ::fcntl(::fileno(stream), F_DUPFD_CLOEXEC, 0); }

void release_hold(int hold) {
  if (hold >= 0) ::close(hold);
}

void copy_access(std::FILE* stream, std::FILE* like) {
  struct stat theirs;
  if (::fstat(::fileno(like), &theirs) != 0) return;
  // The owner first: a change of owner may clear the set-ID bits.
  [[maybe_unused]] const int owned = ::fchown(::fileno(stream), theirs.st_uid, theirs.st_gid);
  ::fchmod(::fileno(stream), theirs.st_mode & 07777);
}

void hold_interrupts() {
  sigset_t interrupts;
  sigemptyset(&interrupts);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&interrupts, signal);
  ::sigprocmask(SIG_BLOCK, &interrupts, nullptr);
}

bool sync_file(std::FILE* stream) {
  if (::fsync(::fileno(stream)) == 0) return true;
  // Both say the file is of a kind that cannot be synced.
  return errno == EINVAL || errno == EROFS;
}

bool sync_parent_directory(const char* path) {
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
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
  ::close(fd);
  return synced;
}

void ignore_broken_pipes() { std::signal(SIGPIPE, SIG_IGN); }

void read_as_bytes(std::FILE*) {}

// A terminal outlives the programs run in it.
bool console_closes_at_exit() { return false; }

// O_EXCL with O_NOFOLLOW: not even a dangling link is followed.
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
