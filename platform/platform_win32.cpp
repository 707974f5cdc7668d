// Windows services for the tool: file identity by volume and file index,
// sync with FlushFileBuffers, and standard input as plain bytes.
#include "platform/platform.h"

#include <cerrno>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <windows.h>

namespace tobrevin {
namespace {

// Which file a C runtime descriptor has open: the volume serial number and
// the file index. False when the descriptor is not a file on a disk.
bool identify_file(int fd, BY_HANDLE_FILE_INFORMATION& info) {
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  return handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_DISK &&
         ::GetFileInformationByHandle(handle, &info) != 0;
}

}  // namespace

std::FILE* open_for_writing_unless_same(const char* name, std::FILE* other) {
  // Opened without truncation first, so that nothing is lost when `name`
  // turns out to be the file that `other` reads. A file this call creates
  // is removed again if it cannot be used.
  bool created = true;
  int fd = ::_open(name, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    fd = ::_open(name, _O_WRONLY | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
  }
  if (fd < 0) return nullptr;
  BY_HANDLE_FILE_INFORMATION opened;
  BY_HANDLE_FILE_INFORMATION theirs;
  const bool on_disk = identify_file(fd, opened);
  const bool same = on_disk && identify_file(::_fileno(other), theirs) &&
                    opened.dwVolumeSerialNumber == theirs.dwVolumeSerialNumber &&
                    opened.nFileIndexHigh == theirs.nFileIndexHigh &&
                    opened.nFileIndexLow == theirs.nFileIndexLow;
  if (same || (on_disk && ::_chsize(fd, 0) != 0)) {
    ::_close(fd);
    if (created) ::_unlink(name);
    return nullptr;
  }
  std::FILE* stream = ::_fdopen(fd, "wb");
  if (stream == nullptr) {
    ::_close(fd);
    if (created) ::_unlink(name);
  }
  return stream;
}

bool sync_file(std::FILE* stream) {
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
  // A console, a pipe or a device has nothing to put on a disk.
  if (handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_DISK) return true;
  if (::FlushFileBuffers(handle) != 0) return true;
  // Windows's answer for a file that cannot be flushed, and Wine's for
  // Linux's (EINVAL).
  const DWORD error = ::GetLastError();
  return error == ERROR_INVALID_FUNCTION || error == ERROR_INVALID_PARAMETER;
}

// A directory cannot be synced on Windows; the file system keeps the rename
// in its own journal.
void sync_parent_directory(const char*) {}

// A write to a closed pipe fails on Windows without ending the process.
void ignore_broken_pipes() {}

void read_as_bytes(std::FILE* stream) { ::_setmode(::_fileno(stream), _O_BINARY); }

}  // namespace tobrevin

namespace tobrevin {

// Windows gives a program started from Explorer a console of its own; a
// prompt or a script shares its console with the program.
bool console_closes_at_exit() {
  DWORD processes[2];
  return ::GetConsoleProcessList(processes, 2) == 1;
}

// Exclusive creation of a new file. The C runtime's fopen ignores the "x"
// of "wbx"; _O_EXCL asks Windows for CREATE_NEW.

std::FILE* create_new_file(const char* path) {
  const int fd =
      ::_open(path, _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* stream = ::_fdopen(fd, "w+b");
  if (stream == nullptr) {
    ::_close(fd);
    ::_unlink(path);
  }
  return stream;
}

}  // namespace tobrevin
