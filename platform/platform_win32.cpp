// Windows services for the tool: the work file claimed through its sharing
// mode, file identity by volume and file index, sync with FlushFileBuffers,
// console interrupts, and standard input as plain bytes.
#include "platform/platform.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <windows.h>

#include <sddl.h>

namespace tobrevin {
namespace {

// Which file a C runtime descriptor has open: the volume serial number and
// the file index. False when the descriptor is not a file on a disk.
bool identify_file(int fd, BY_HANDLE_FILE_INFORMATION& info) {
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  return handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_DISK &&
         ::GetFileInformationByHandle(handle, &info) != 0;
}

bool same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

bool is_file_of(const BY_HANDLE_FILE_INFORMATION& opened, std::FILE* other) {
  BY_HANDLE_FILE_INFORMATION theirs;
  return identify_file(::_fileno(other), theirs) && same_file(opened, theirs);
}

// Ctrl+C and Ctrl+Break are taken as handled, so they do not end the run.
BOOL WINAPI ignore_console_interrupt(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

}  // namespace

std::FILE* claim_file(const char* name, std::FILE* data, std::FILE* conversion, bool& created) {
  // Others may read the file, and this run may still delete or rename it,
  // but no other process may open it for writing while it is open here.
  // A reparse point (a symbolic link, a junction) is opened as itself.
  std::wstring wide_name(name, name + std::strlen(name));
  const DWORD access = GENERIC_READ | GENERIC_WRITE;
  const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_DELETE;
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  created = true;
  HANDLE handle =
      ::CreateFileW(wide_name.c_str(), access, sharing, nullptr, CREATE_NEW, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS) {
    created = false;
    handle =
        ::CreateFileW(wide_name.c_str(), access, sharing, nullptr, OPEN_EXISTING, flags, nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION opened;
  const bool fit = ::GetFileType(handle) == FILE_TYPE_DISK &&
                   ::GetFileInformationByHandle(handle, &opened) != 0 &&
                   (opened.dwFileAttributes &
                    (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0 &&
                   opened.nNumberOfLinks == 1 && !is_file_of(opened, data) &&
                   !is_file_of(opened, conversion);
  const int fd = fit ? ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY) : -1;
  std::FILE* stream = fd >= 0 ? ::_fdopen(fd, "r+b") : nullptr;
  if (stream == nullptr) {
    // Deleted while still open here, so that nobody else can have opened it.
    if (created) ::DeleteFileW(wide_name.c_str());
    if (fd >= 0) {
      ::_close(fd);
    } else {
      ::CloseHandle(handle);
    }
  }
  return stream;
}

bool empty_file(std::FILE* stream) {
  std::rewind(stream);
  return ::_chsize(::_fileno(stream), 0) == 0;
}

int take_hold(std::FILE* stream) {
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (handle == INVALID_HANDLE_VALUE ||
      ::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, FALSE,
                        DUPLICATE_SAME_ACCESS) == 0) {
    return -1;
  }
  const int hold = ::_open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_BINARY);
  if (hold < 0) ::CloseHandle(copy);
  return hold;
}

void release_hold(int hold) {
  if (hold >= 0) ::_close(hold);
}

// Files take their access from the folder's inherited rights on Windows.
void copy_access(std::FILE*, std::FILE*) {}

void hold_interrupts() { ::SetConsoleCtrlHandler(ignore_console_interrupt, TRUE); }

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
bool sync_parent_directory(const char*) { return true; }

// A write to a closed pipe fails on Windows without ending the process.
void ignore_broken_pipes() {}

void read_as_bytes(std::FILE* stream) { ::_setmode(::_fileno(stream), _O_BINARY); }

// Windows gives a program started from Explorer a console of its own; a
// prompt or a script shares its console with the program.
bool console_closes_at_exit() {
  DWORD processes[2];
  return ::GetConsoleProcessList(processes, 2) == 1;
}

// ---- For the companion programs only ------------------------------------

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

// A new file in the temporary folder that Windows deletes when its last
// handle closes, shared with no other opener, and whose access list lets
// in its owner alone.
std::FILE* open_scratch_file() {
  char folder[MAX_PATH + 1];
  const DWORD length = ::GetTempPathA(sizeof folder, folder);
  if (length == 0 || length > MAX_PATH) return nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;FA;;;OW)", SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
    return nullptr;
  }
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
  static unsigned serial = 0;
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (int i = 0; i < 100 && handle == INVALID_HANDLE_VALUE; ++i) {
    const std::string path = std::string(folder) + "tobrevin-" +
                             std::to_string(::GetCurrentProcessId()) + "-" +
                             std::to_string(serial++) + ".scratch";
    handle = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  ::LocalFree(descriptor);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(handle);
    return nullptr;
  }
  std::FILE* stream = ::_fdopen(fd, "w+b");
  if (stream == nullptr) ::_close(fd);
  return stream;
}

// Opening a pipe's name does not wait on Windows.
std::FILE* open_input_file(const char* path) { return std::fopen(path, "rb"); }

// A new file already has the folder's usual access on Windows.
bool give_usual_access(const char*) { return true; }

}  // namespace tobrevin
