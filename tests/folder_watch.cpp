// Waiting for a step of a running program that shows in a folder (Linux).
#include "tests/folder_watch.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tobrevin {

FolderWatch::FolderWatch(const std::string& folder)
    : notices_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)), wakes_(::eventfd(0, EFD_CLOEXEC)) {
  constexpr std::uint32_t CHANGES = IN_CREATE | IN_OPEN | IN_MODIFY | IN_ATTRIB | IN_CLOSE |
                                    IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE;
  if (notices_ < 0 || wakes_ < 0 || ::inotify_add_watch(notices_, folder.c_str(), CHANGES) < 0) {
    std::abort();
  }
}

FolderWatch::~FolderWatch() {
  ::close(notices_);
  ::close(wakes_);
}

bool FolderWatch::wait_until(const std::function<bool()>& reached,
                             const std::function<bool()>& missed) {
  constexpr int QUIET_LIMIT_MS = 60000;
  for (;;) {
    if (reached()) return true;
    if (missed()) return false;
    pollfd fds[2] = {{notices_, POLLIN, 0}, {wakes_, POLLIN, 0}};
    if (::poll(fds, 2, QUIET_LIMIT_MS) <= 0) return false;
    alignas(inotify_event) char notices[4096];
    for (ssize_t got; (got = ::read(notices_, notices, sizeof notices)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* notice = reinterpret_cast<const inotify_event*>(notices + at);
        if ((notice->mask & IN_OPEN) != 0 && notice->len > 0) opened_.insert(notice->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + notice->len);
      }
    }
    if (fds[1].revents != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t got = ::read(wakes_, &count, sizeof count);
    }
  }
}

void FolderWatch::wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t put = ::write(wakes_, &one, sizeof one);
}

// /proc/locks has a line for each lock: its number, FLOCK or POSIX, its
// mode, its kind, the holder's process, the file as major:minor:inode (the
// first two in hex), and its range. A lock that another process waits for
// has "->" after its number, which the check of the second field passes over.
bool flock_held(const std::string& path) {
  struct stat file;
  if (::stat(path.c_str(), &file) != 0) return false;
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, holder, held;
    fields >> number >> kind >> mode >> access >> holder >> held;
    unsigned held_major = 0, held_minor = 0;
    unsigned long held_inode = 0;
    if (kind == "FLOCK" &&
        std::sscanf(held.c_str(), "%x:%x:%lu", &held_major, &held_minor, &held_inode) == 3 &&
        held_major == major(file.st_dev) && held_minor == minor(file.st_dev) &&
        held_inode == file.st_ino) {
      return true;
    }
  }
  return false;
}

}  // namespace tobrevin
