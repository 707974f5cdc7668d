// POSIX services: the update's port (the console, the inputs, the claim of
// the temporary file by exclusive creation, flock and re-checks, access with
// its ACL and extended attributes, syncs, the replacement and the
// interrupts), and the standard streams of every program. The companions'
// other services are file_services_posix.cpp's, so that the update, the
// static one of the kit among them, carries none of them.
#include "platform/port.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tobrevin {
namespace {

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool is_file_of(const struct stat& opened, std::FILE* other) {
  struct stat theirs;
  return other != nullptr && ::fstat(::fileno(other), &theirs) == 0 && same_file(opened, theirs);
}

// A stream over `fd` in `mode`, or null with `fd` closed.
std::FILE* stream_of(int fd, const char* mode) {
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, mode);
  if (stream == nullptr) ::close(fd);
  return stream;
}

// The folder that holds `path`: what comes before its last slash, "/" for
// a name at the root, "." for a bare name.
std::string folder_of(const char* path) {
  std::string folder = path;
  const std::string::size_type slash = folder.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  folder.resize(slash);
  return folder;
}

bool sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // Both say the folder is of a kind that cannot be synced.
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
  ::close(fd);
  return synced;
}

void prepare_console() {
  std::signal(SIGPIPE, SIG_IGN);
}

int read_input_byte() {
  const int c = std::getc(stdin);
  if (c != EOF) return c;
  return std::ferror(stdin) ? INPUT_FAILED : INPUT_END;
}

void write_line(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Opened without waiting, so that a FIFO or a device is refused at once
// rather than waited on; a symbolic link is followed to its file.
std::FILE* open_data_file(const char* name) {
  const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat opened;
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return nullptr;
  }
  return stream_of(fd, "rb");
}

std::FILE* open_conversion_file(const char* name) { return std::fopen(name, "rb"); }

// Never through a symbolic link, not even a dangling one, and never taking
// a terminal as the controlling one.
CreateResult create_temporary_file(const char* name, std::FILE*& file) {
  const int fd =
      ::open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? CreateResult::Exists : CreateResult::Failed;
  file = stream_of(fd, "w+b");
  if (file == nullptr) {
    ::unlink(name);
    return CreateResult::Failed;
  }
  return CreateResult::Created;
}

std::FILE* open_leftover(const char* name) {
  return stream_of(::open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC), "rb");
}

// flock, not fcntl's locks: those do not exclude each other within one
// process, and are dropped when any descriptor of the file is closed.
bool lock_temporary_file(std::FILE* file) { return ::flock(::fileno(file), LOCK_EX | LOCK_NB) == 0; }

bool still_claimable(std::FILE* file, const char* name, std::FILE* data, std::FILE* conversion) {
  struct stat opened;
  struct stat named;
  if (::fstat(::fileno(file), &opened) != 0 || ::lstat(name, &named) != 0) return false;
  return S_ISREG(opened.st_mode) && opened.st_nlink == 1 && same_file(opened, named) &&
         opened.st_uid == ::geteuid() && !is_file_of(opened, data) &&
         !is_file_of(opened, conversion);
}

// Where extended attributes are read: an open file, or, with `path` set,
// the file a path names, followed through links.
struct AttributeSource {
  int fd = -1;
  const char* path = nullptr;
};

ssize_t list_of(const AttributeSource& source, char* names, std::size_t size) {
  return source.path != nullptr ? ::listxattr(source.path, names, size)
                                : ::flistxattr(source.fd, names, size);
}

ssize_t value_of(const AttributeSource& source, const char* name, void* value, std::size_t size) {
  return source.path != nullptr ? ::getxattr(source.path, name, value, size)
                                : ::fgetxattr(source.fd, name, value, size);
}

// The names of the extended attributes of `source`, each ended by a zero
// byte, into `names`. False when they cannot be listed; a file system
// without extended attributes has none.
bool list_attributes(const AttributeSource& source, std::vector<char>& names) {
  for (;;) {
    const ssize_t size = list_of(source, nullptr, 0);
    if (size < 0) {
      names.clear();
      return errno == ENOTSUP;
    }
    names.resize(static_cast<std::size_t>(size));
    if (size == 0) return true;
    const ssize_t listed = list_of(source, names.data(), names.size());
    if (listed >= 0) {
      names.resize(static_cast<std::size_t>(listed));
      return true;
    }
    if (errno != ERANGE) return false;  // grown in between: ask again
  }
}

// The value of attribute `name` of `source`; false when it has none or it
// cannot be read.
bool read_attribute(const AttributeSource& source, const char* name, std::vector<char>& value) {
  for (;;) {
    const ssize_t size = value_of(source, name, nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<std::size_t>(size));
    if (size == 0) return true;
    const ssize_t read = value_of(source, name, value.data(), value.size());
    if (read >= 0) {
      value.resize(static_cast<std::size_t>(read));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

bool has_prefix(const char* name, const char* prefix) {
  return std::string(name).rfind(prefix, 0) == 0;
}

// Whether attribute `name` can keep someone out: an access list
// (system.posix_acl_access, an NFS one), or a label of the security
// namespace. One that the process may not set on the new file must stop
// the update; trusted.* and user.* attributes are carried where they may
// be.
bool restricts(const char* name) {
  return has_prefix(name, "system.") || has_prefix(name, "security.");
}

constexpr const char* ACCESS_ACL = "system.posix_acl_access";

// Gives `fd` every extended attribute of `like` that it does not already
// hold with the same value, and takes away an access list that `like` has
// not (the folder's default list may have given it one). False when a
// restriction could not be carried.
bool copy_attributes(int fd, const AttributeSource& like) {
  const AttributeSource own = {fd, nullptr};
  std::vector<char> names;
  if (!list_attributes(like, names)) return false;
  bool has_acl = false;
  std::vector<char> value;
  std::vector<char> held;
  for (std::size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
    const char* name = &names[at];
    if (std::strcmp(name, ACCESS_ACL) == 0) has_acl = true;
    if (!read_attribute(like, name, value)) {
      if (errno == ENODATA) continue;  // removed since it was listed
      if (restricts(name)) return false;
      continue;
    }
    if (read_attribute(own, name, held) && held == value) continue;
    if (::fsetxattr(fd, name, value.data(), value.size(), 0) != 0 && restricts(name)) {
      return false;
    }
  }
  return has_acl || ::fremovexattr(fd, ACCESS_ACL) == 0 || errno == ENODATA ||
         errno == ENOTSUP;
}

// Owner, group and mode each on their own, so that a user who may set the
// group but not the owner still keeps the group. The owner first, since a
// change of owner clears the set-ID bits and file capabilities; then the
// extended attributes, the access list among them; the mode last, whole,
// set-ID and sticky bits included. A failed owner or group is ignored:
// the runner, who could read the old file, may own the new one. `theirs`
// is the status of the file `like` reads from.
bool give_access(int fd, const struct stat& theirs, const AttributeSource& like) {
  [[maybe_unused]] const int owner = ::fchown(fd, theirs.st_uid, static_cast<gid_t>(-1));
  [[maybe_unused]] const int group = ::fchown(fd, static_cast<uid_t>(-1), theirs.st_gid);
  const bool carried = copy_attributes(fd, like);
  ::fchmod(fd, theirs.st_mode & 07777);
  return carried;
}

bool copy_access(std::FILE* file, std::FILE* like) {
  struct stat theirs;
  if (::fstat(::fileno(like), &theirs) != 0) return false;
  return give_access(::fileno(file), theirs, {::fileno(like), nullptr});
}

// Whether every attribute of `from` that can keep someone out is one of
// `to`'s too, with the same value. False also when one cannot be listed
// or read.
bool restrictions_within(const AttributeSource& from, const AttributeSource& to) {
  std::vector<char> names;
  if (!list_attributes(from, names)) return false;
  std::vector<char> value;
  std::vector<char> other;
  for (std::size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
    const char* name = &names[at];
    if (!restricts(name)) continue;
    if (!read_attribute(from, name, value) || !read_attribute(to, name, other) || value != other) {
      return false;
    }
  }
  return true;
}

// Whether the file `lock` holds carries what copy_access gives it from the
// file `like` names: its owner, group and permission bits, and every
// attribute that can keep someone out, no more and no fewer.
bool carries_access(int lock, const struct stat& theirs, const char* like) {
  struct stat ours;
  if (::fstat(lock, &ours) != 0 || ours.st_uid != theirs.st_uid || ours.st_gid != theirs.st_gid ||
      (ours.st_mode & 07777) != (theirs.st_mode & 07777)) {
    return false;
  }
  const AttributeSource held = {lock, nullptr};
  const AttributeSource wanted = {-1, like};
  return restrictions_within(held, wanted) && restrictions_within(wanted, held);
}

// By the name: the data file's stream has been closed, and its file may
// have been restricted since. A failed sync of a file that cannot be
// synced by its nature is none.
bool renew_access(int lock, const char* like) {
  struct stat theirs;
  if (::stat(like, &theirs) != 0) return true;
  if (carries_access(lock, theirs, like)) return true;
  if (!give_access(lock, theirs, {-1, like})) return false;
  return ::fsync(lock) == 0 || errno == EINVAL || errno == EROFS;
}

bool sync_file(std::FILE* stream) {
  if (::fsync(::fileno(stream)) == 0) return true;
  // Both say the file is of a kind that cannot be synced.
  return errno == EINVAL || errno == EROFS;
}

bool sync_folder_of(const char* path) { return sync_folder(folder_of(path)); }

bool flush_file(std::FILE* file) { return std::fflush(file) == 0; }

bool close_file(std::FILE* file) { return std::fclose(file) == 0; }

int keep_lock(std::FILE* file) { return ::fcntl(::fileno(file), F_DUPFD_CLOEXEC, 0); }

void release_lock(int lock) {
  if (lock >= 0) ::close(lock);
}

// The file system and the mount of a folder; false when it cannot be
// looked at. The mount tells bind mounts of one file system apart, which
// rename cannot cross either.
bool place_of(const std::string& folder, dev_t& device, std::uint64_t& mount, bool& has_mount) {
  struct statx seen;
  if (::statx(AT_FDCWD, folder.c_str(), 0, STATX_MNT_ID, &seen) != 0) return false;
  device = ::makedev(seen.stx_dev_major, seen.stx_dev_minor);
  has_mount = (seen.stx_mask & STATX_MNT_ID) != 0;
  mount = seen.stx_mnt_id;
  return true;
}

// The folders that hold the names, followed through links to folders: a
// name is renamed within the folder it stands in, and a link as the last
// part of `to` is replaced, not followed.
bool can_rename_over(const char* from, const char* to) {
  dev_t from_device = 0, to_device = 0;
  std::uint64_t from_mount = 0, to_mount = 0;
  bool from_has_mount = false, to_has_mount = false;
  if (!place_of(folder_of(from), from_device, from_mount, from_has_mount) ||
      !place_of(folder_of(to), to_device, to_mount, to_has_mount)) {
    return false;
  }
  if (from_device != to_device) return false;
  return !(from_has_mount && to_has_mount) || from_mount == to_mount;
}

bool remove_file(const char* name) { return ::unlink(name) == 0; }

bool rename_file(const char* from, const char* to) { return std::rename(from, to) == 0; }

// The interrupts a user or the system sends to end a program, which roll
// the run back until the delete; and every other signal from outside that
// would end it, held with them from the delete on.
constexpr int INTERRUPTS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int OTHER_ENDINGS[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGTSTP};

volatile std::sig_atomic_t interrupt_signal = 0;

void note_interrupt(int signal) { interrupt_signal = signal; }

// Without SA_RESTART: a read or write that the interrupt cuts short ends
// at once, and the run sees the interrupt at its next step. An interrupt
// that this process was started with ignored (nohup, a shell's background
// job) stays ignored. A file size limit makes a write fail instead of
// ending the process.
void watch_interrupts() {
  struct sigaction action = {};
  action.sa_handler = note_interrupt;
  sigemptyset(&action.sa_mask);
  for (const int signal : INTERRUPTS) sigaddset(&action.sa_mask, signal);
  for (const int signal : INTERRUPTS) {
    struct sigaction inherited;
    if (::sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
  std::signal(SIGXFSZ, SIG_IGN);
}

bool interrupted() { return interrupt_signal != 0; }

// The interrupt's own ending, so that a shell sees 128 + its number.
int end_interrupted() {
  const int signal = interrupt_signal;
  std::fflush(stdout);
  std::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

void hold_interrupts() {
  sigset_t held;
  sigemptyset(&held);
  for (const int signal : INTERRUPTS) sigaddset(&held, signal);
  for (const int signal : OTHER_ENDINGS) sigaddset(&held, signal);
  ::sigprocmask(SIG_BLOCK, &held, nullptr);
}

// The table, filled by name so that no entry can land in another's place.
constexpr Port SYSTEM_PORT = {
    .prepare_console = prepare_console,
    .read_input_byte = read_input_byte,
    .write_line = write_line,
    .open_data_file = open_data_file,
    .open_conversion_file = open_conversion_file,
    .create_temporary_file = create_temporary_file,
    .open_leftover = open_leftover,
    .lock_temporary_file = lock_temporary_file,
    .still_claimable = still_claimable,
    .flush_file = flush_file,
    .copy_access = copy_access,
    .sync_file = sync_file,
    .sync_folder_of = sync_folder_of,
    .close_file = close_file,
    .keep_lock = keep_lock,
    .release_lock = release_lock,
    .can_rename_over = can_rename_over,
    .renew_access = renew_access,
    .remove_file = remove_file,
    .rename_file = rename_file,
    .watch_interrupts = watch_interrupts,
    .interrupted = interrupted,
    .end_interrupted = end_interrupted,
    .hold_interrupts = hold_interrupts,
};

}  // namespace

const Port& system_port() { return SYSTEM_PORT; }

// Each of descriptors 0, 1 and 2 that is closed takes the null device, in
// that order, so that each open finds the lowest free descriptor, which
// is the one being filled.
bool open_missing_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
    if (opened == fd) continue;
    if (opened >= 0) ::close(opened);
    return false;
  }
  return true;
}

// A terminal outlives the programs run in it.
bool console_closes_at_exit() { return false; }

}  // namespace tobrevin
