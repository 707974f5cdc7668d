// POSIX services for the tool: claiming the work file (identity, flock),
// access, sync, signals and exclusive creation of new files.
#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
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

// ---- For the companion programs only ------------------------------------

// O_EXCL with O_NOFOLLOW: not even a dangling link is followed. Mode 0600
// whatever the umask says: the file is private while it is written.
std::FILE* create_new_file(const char* path) {
  const int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, "w+b");
  if (stream == nullptr) {
    ::close(fd);
    ::unlink(path);
  }
  return stream;
}

// An unnamed file in the temporary folder where the kernel and the file
// system have O_TMPFILE; elsewhere an exclusive owner-only file whose name
// is removed the moment it exists.
std::FILE* open_scratch_file() {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || *folder == '\0') folder = "/tmp";
  int fd = -1;
#ifdef O_TMPFILE
  fd = ::open(folder, O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
#endif
  if (fd < 0) {
    static unsigned serial = 0;
    for (int i = 0; i < 100 && fd < 0; ++i) {
      const std::string path = std::string(folder) + "/tobrevin-" + std::to_string(::getpid()) +
                               "-" + std::to_string(serial++) + ".scratch";
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) {
        ::unlink(path.c_str());
      } else if (errno != EEXIST) {
        return nullptr;
      }
    }
    if (fd < 0) return nullptr;
  }
  std::FILE* stream = ::fdopen(fd, "w+b");
  if (stream == nullptr) ::close(fd);
  return stream;
}

// How long an input that is a FIFO with no writer is waited on, in steps
// of 50 ms, before it counts as empty: long enough for a writer started
// beside the program to open it, short enough never to hang.
constexpr int FIFO_WRITER_STEPS = 40;

// O_NONBLOCK for the open, so that a FIFO with no writer does not keep it
// waiting; then, for a FIFO, a wait of up to two seconds for a writer (a
// read that ends at once means none is there), and plain blocking reads
// from then on. A byte read while probing is put back into the stream.
std::FILE* open_input_file(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat status;
  int probed = EOF;
  if (::fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) {
    for (int step = 0; step < FIFO_WRITER_STEPS; ++step) {
      unsigned char byte = 0;
      const ssize_t count = ::read(fd, &byte, 1);
      if (count == 1) probed = byte;
      if (count == 1 || (count < 0 && errno == EAGAIN)) break;  // a writer is there
      if (count < 0 && errno != EINTR) {
        ::close(fd);
        return nullptr;
      }
      const struct timespec pause = {0, 50 * 1000 * 1000};
      ::nanosleep(&pause, nullptr);
    }
  }
  const int flags = ::fcntl(fd, F_GETFL);
  std::FILE* stream = nullptr;
  if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) stream = ::fdopen(fd, "rb");
  if (stream == nullptr) {
    ::close(fd);
    return nullptr;
  }
  if (probed != EOF) std::ungetc(probed, stream);
  return stream;
}

// The bits a plain fopen would have given: 0666 less the umask, which can
// only be read by setting it.
bool give_usual_access(const char* path) {
  const mode_t mask = ::umask(077);
  ::umask(mask);
  return ::chmod(path, 0666 & ~mask) == 0;
}

}  // namespace tobrevin
