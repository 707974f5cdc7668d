// POSIX calls for an output: openat with O_CREAT | O_EXCL | O_NOFOLLOW and
// mode 0600, mkdirat with mode 0700, fchmod and fsync through descriptors,
// fstatat and renameat in the folder that holds the output, unlinkat to
// take back what was made; the interrupts are the update's port's.
#include "platform/output_port.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

MakeResult make_result_of(int error) {
  switch (error) {
    case EEXIST:
      return MakeResult::Exists;
    case ENAMETOOLONG:
      return MakeResult::TooLong;
    default:
      return MakeResult::Failed;
  }
}

// A folder that may be written but not read (mode 0300) is opened as a
// place alone: every call below but its sync works on that.
int open_folder(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#ifdef O_PATH
  if (fd < 0 && errno == EACCES) return ::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
  return fd;
}

// Whether the group `gid` may hold a user other than this one: a member
// the group database lists, or an account whose own group it is. The
// user's private group, which systems with user groups give each account
// (its folders then 0775 under umask 002), holds no one else. True when
// the user or the group cannot be looked up.
bool group_holds_others(gid_t gid) {
  const uid_t me = ::geteuid();
  const passwd* user = ::getpwuid(me);
  const group* entry = ::getgrgid(gid);
  if (user == nullptr || entry == nullptr) return true;
  const std::string my_name = user->pw_name;
  for (char** member = entry->gr_mem; *member != nullptr; ++member) {
    if (my_name != *member) return true;
  }
  bool others = false;
  ::setpwent();
  while (const passwd* account = ::getpwent()) {
    if (account->pw_gid == gid && account->pw_uid != me) {
      others = true;
      break;
    }
  }
  ::endpwent();
  return others;
}

// Whether `folder` carries an access list beyond its permission bits, whose
// group bits are then the most that its named users and groups may do.
// True when that cannot be told.
bool has_access_list(int folder) {
  if (::fgetxattr(folder, "system.posix_acl_access", nullptr, 0) >= 0) return true;
  return errno != ENODATA && errno != ENOTSUP;
}

bool others_may_rename(int folder) {
  struct stat seen;
  if (::fstat(folder, &seen) != 0) return true;
  if (seen.st_uid != ::geteuid() && seen.st_uid != 0) return true;
  if ((seen.st_mode & S_ISVTX) != 0) return false;
  if ((seen.st_mode & S_IWOTH) != 0) return true;
  return (seen.st_mode & S_IWGRP) != 0 &&
         (has_access_list(folder) || group_holds_others(seen.st_gid));
}

EntryKind look_at_entry(int folder, const char* name, bool follow) {
  struct stat seen;
  if (::fstatat(folder, name, &seen, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? EntryKind::Absent : EntryKind::Unknown;
  }
  if (S_ISLNK(seen.st_mode)) return EntryKind::Link;
  if (S_ISREG(seen.st_mode)) return EntryKind::File;
  if (!S_ISDIR(seen.st_mode)) return EntryKind::Other;
  const int fd =
      ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  if (fd < 0) return EntryKind::Folder;
  const bool empty = is_empty_folder(fd);
  ::close(fd);
  return empty ? EntryKind::EmptyFolder : EntryKind::Folder;
}

bool same_file_as(int folder, const char* name, const char* path) {
  struct stat named;
  struct stat other;
  return ::fstatat(folder, name, &named, 0) == 0 && ::stat(path, &other) == 0 &&
         same_inode(named, other);
}

bool mode_of(const char* path, unsigned& mode) {
  struct stat seen;
  if (::stat(path, &seen) != 0) return false;
  mode = static_cast<unsigned>(seen.st_mode & 07777);
  return true;
}

// Never taking a terminal as the controlling one.
MakeResult make_private_file(int folder, const char* name, int& file) {
  file = ::openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                  0600);
  return file >= 0 ? MakeResult::Made : make_result_of(errno);
}

MakeResult make_private_folder(int folder, const char* name) {
  if (::mkdirat(folder, name, 0700) == 0) return MakeResult::Made;
  return make_result_of(errno);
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

std::FILE* open_stream(int file) { return ::fdopen(file, "w+b"); }

bool write_bytes(int file, const void* bytes, std::size_t size) {
  const char* at = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t put = ::write(file, at, size);
    if (put <= 0) return false;
    at += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

std::FILE* open_file_in(int folder, const char* name) {
  const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, "rb");
  if (stream == nullptr) ::close(fd);
  return stream;
}

bool set_mode(int opened, unsigned mode) {
  return ::fchmod(opened, static_cast<mode_t>(mode)) == 0;
}

// Both say that what is open is of a kind that cannot be synced.
bool sync_opened(int opened) { return ::fsync(opened) == 0 || errno == EINVAL || errno == EROFS; }

bool names(int parent, const char* name, int opened) {
  struct stat named;
  struct stat held;
  return ::fstatat(parent, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(opened, &held) == 0 &&
         (named.st_mode & S_IFMT) == (held.st_mode & S_IFMT) &&
         (S_ISDIR(held.st_mode) || S_ISREG(held.st_mode)) && same_inode(named, held);
}

bool path_names(const char* path, int, int opened) { return names(AT_FDCWD, path, opened); }

bool rename_in(int parent, const char* from, const char* to) {
  return ::renameat(parent, from, parent, to) == 0;
}

bool remove_file_in(int folder, const char* name) { return ::unlinkat(folder, name, 0) == 0; }

bool remove_folder_in(int folder, const char* name) {
  return ::unlinkat(folder, name, AT_REMOVEDIR) == 0;
}

void close_opened(int opened) {
  if (opened >= 0) ::close(opened);
}

void watch_interrupts() { system_port().watch_interrupts(); }
bool interrupted() { return system_port().interrupted(); }
int end_interrupted() { return system_port().end_interrupted(); }

// The table, filled by name so that no entry can land in another's place.
constexpr OutputPort SYSTEM_OUTPUT_PORT = {
    .open_folder = open_folder,
    .others_may_rename = others_may_rename,
    .look_at_entry = look_at_entry,
    .same_file_as = same_file_as,
    .mode_of = mode_of,
    .make_private_file = make_private_file,
    .make_private_folder = make_private_folder,
    .open_private_folder = open_private_folder,
    .open_stream = open_stream,
    .write_bytes = write_bytes,
    .open_file_in = open_file_in,
    .set_mode = set_mode,
    .sync = sync_opened,
    .names = names,
    .path_names = path_names,
    .rename_in = rename_in,
    .remove_file_in = remove_file_in,
    .remove_folder_in = remove_folder_in,
    .close = close_opened,
    .watch_interrupts = watch_interrupts,
    .interrupted = interrupted,
    .end_interrupted = end_interrupted,
};

}  // namespace

const OutputPort& system_output_port() { return SYSTEM_OUTPUT_PORT; }

bool split_path(const std::string& path, std::string& folder, std::string& name) {
  folder.clear();
  name.clear();
  const std::string::size_type slash = path.find_last_of('/');
  const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return false;
  name = last;
  // assign(1, c) rather than a one-letter literal: GCC 12 at -O3 warns
  // falsely (-Wrestrict) of the literal's copy after clear().
  if (slash == std::string::npos) {
    folder.assign(1, '.');
    return true;
  }
  folder = path.substr(0, slash);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) folder.assign(1, '/');
  return true;
}

// The umask can only be read by setting it.
unsigned usual_mode(unsigned mode) {
  const mode_t mask = ::umask(077);
  ::umask(mask);
  return mode & ~static_cast<unsigned>(mask);
}

}  // namespace tobrevin
