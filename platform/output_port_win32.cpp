// Windows calls for an output: a folder held open by a handle (with
// FILE_FLAG_BACKUP_SEMANTICS), each name in it taken against the path
// Windows gives that handle now (GetFinalPathNameByHandleW), so that a
// folder moved meanwhile is followed as openat follows it; CreateFileW
// with CREATE_NEW, identity by volume serial number and file index,
// MoveFileExW, FlushFileBuffers; the interrupts are the update's port's.
// Names and paths are in the ANSI code page, as the C runtime gives a
// program its arguments.
#include "platform/output_port.h"

#include <cstdint>
#include <string>
#include <vector>

#include <fcntl.h>
#include <io.h>

#include <windows.h>

#include "platform/file_identity_win32.h"
#include "platform/port.h"

namespace tobrevin {
namespace {

// Whoever else has a file open may go on reading, writing or deleting it
// while this program only looks at it.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring wide(const char* text) {
  const int length = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring result(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text, -1, result.data(), length);
  result.resize(static_cast<std::size_t>(length - 1));
  return result;
}

HANDLE handle_of(int fd) {
  return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

bool is_folder(const BY_HANDLE_FILE_INFORMATION& info) {
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The path of `name` in the folder open in `folder`: the folder's path as
// Windows resolves its handle now, without the "\\?\" its answer starts
// with, so that the name is taken as any program takes it (NUL is the
// null device). False when the folder's path cannot be had.
bool path_in(int folder, const char* name, std::wstring& path) {
  const HANDLE handle = handle_of(folder);
  if (handle == INVALID_HANDLE_VALUE) return false;
  constexpr DWORD FLAGS = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  DWORD length = ::GetFinalPathNameByHandleW(handle, buffer.data(),
                                             static_cast<DWORD>(buffer.size()), FLAGS);
  if (length >= buffer.size()) {
    buffer.resize(length + 1);
    length = ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                         FLAGS);
  }
  if (length == 0 || length >= buffer.size()) return false;
  path.assign(buffer.data(), length);
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    path = L"\\\\" + path.substr(8);
  } else if (path.rfind(L"\\\\?\\", 0) == 0) {
    path = path.substr(4);
  }
  if (path.empty() || path.back() != L'\\') path += L'\\';
  path += wide(name);
  return true;
}

bool is_missing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Opens `path` only to look at it, a folder too; a link (a reparse point)
// as itself unless `follow`.
HANDLE open_to_look(const std::wstring& path, bool follow) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                       flags, nullptr);
}

// Whether `path` and `opened`, made in the folder `parent`, are one file
// or folder on a disk, neither a link, of the same kind: the same file
// index as `opened`'s, on `parent`'s volume. (Wine tells no volume
// through the handle of a file renamed over another.)
bool path_is(const std::wstring& path, int parent, int opened) {
  const HANDLE named = open_to_look(path, false);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION seen;
  BY_HANDLE_FILE_INFORMATION place;
  BY_HANDLE_FILE_INFORMATION held;
  const bool same = identify(named, seen) && identify(handle_of(parent), place) &&
                    identify(handle_of(opened), held) &&
                    (seen.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
                    is_folder(seen) == is_folder(held) &&
                    seen.dwVolumeSerialNumber == place.dwVolumeSerialNumber &&
                    seen.nFileIndexHigh == held.nFileIndexHigh &&
                    seen.nFileIndexLow == held.nFileIndexLow;
  ::CloseHandle(named);
  return same;
}

bool is_empty_folder(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool empty = true;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") {
      empty = false;
      break;
    }
  } while (::FindNextFileW(search, &found) != 0);
  ::FindClose(search);
  return empty;
}

// A C runtime descriptor over `handle`, which it then owns; -1, the handle
// closed, on failure.
int descriptor_of(HANDLE handle, int flags) {
  if (handle == INVALID_HANDLE_VALUE) return -1;
  const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), flags);
  if (fd < 0) ::CloseHandle(handle);
  return fd;
}

// A handle on the folder at `path`, or INVALID_HANDLE_VALUE when it is no
// folder on a disk (or, unless `follow`, a link to one).
HANDLE open_folder_handle(const std::wstring& path, bool follow) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  const HANDLE handle = ::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                      SHARE_ALL, nullptr, OPEN_EXISTING, flags, nullptr);
  BY_HANDLE_FILE_INFORMATION info;
  if (handle != INVALID_HANDLE_VALUE &&
      (!identify(handle, info) || !is_folder(info) ||
       (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)) {
    ::CloseHandle(handle);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

MakeResult make_result_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return MakeResult::Exists;
    case ERROR_FILENAME_EXCED_RANGE:
      return MakeResult::TooLong;
    default:
      return MakeResult::Failed;
  }
}

int open_folder(const char* path) {
  return descriptor_of(open_folder_handle(wide(path), true), _O_RDONLY);
}

bool others_may_rename(int) { return false; }

EntryKind look_at_entry(int folder, const char* name, bool follow) {
  std::wstring path;
  if (!path_in(folder, name, path)) return EntryKind::Unknown;
  const HANDLE handle = open_to_look(path, follow);
  if (handle == INVALID_HANDLE_VALUE) {
    return is_missing(::GetLastError()) ? EntryKind::Absent : EntryKind::Unknown;
  }
  BY_HANDLE_FILE_INFORMATION info;
  EntryKind kind = EntryKind::Other;
  if (identify(handle, info)) {
    if (!follow && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      kind = EntryKind::Link;
    } else if (is_folder(info)) {
      kind = is_empty_folder(path) ? EntryKind::EmptyFolder : EntryKind::Folder;
    } else {
      kind = EntryKind::File;
    }
  }
  ::CloseHandle(handle);
  return kind;
}

bool same_file_as(int folder, const char* name, const char* path) {
  std::wstring named;
  if (!path_in(folder, name, named)) return false;
  const HANDLE first = open_to_look(named, true);
  const HANDLE second = open_to_look(wide(path), true);
  BY_HANDLE_FILE_INFORMATION a;
  BY_HANDLE_FILE_INFORMATION b;
  const bool same = identify(first, a) && identify(second, b) && same_file(a, b);
  if (first != INVALID_HANDLE_VALUE) ::CloseHandle(first);
  if (second != INVALID_HANDLE_VALUE) ::CloseHandle(second);
  return same;
}

bool mode_of(const char* path, unsigned& mode) {
  const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  mode = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  return true;
}

// Shared for deleting, so that the file can be renamed or removed while it
// is open here; others may read it, not write it. Its access is the
// folder's, as every new file's there.
MakeResult make_private_file(int folder, const char* name, int& file) {
  file = -1;
  std::wstring path;
  if (!path_in(folder, name, path)) return MakeResult::Failed;
  const HANDLE handle =
      ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return make_result_of(::GetLastError());
  file = descriptor_of(handle, _O_RDWR | _O_BINARY);
  if (file < 0) {
    ::DeleteFileW(path.c_str());
    return MakeResult::Failed;
  }
  return MakeResult::Made;
}

MakeResult make_private_folder(int folder, const char* name) {
  std::wstring path;
  if (!path_in(folder, name, path)) return MakeResult::Failed;
  if (::CreateDirectoryW(path.c_str(), nullptr) != 0) return MakeResult::Made;
  return make_result_of(::GetLastError());
}

int open_private_folder(int folder, const char* name) {
  std::wstring path;
  if (!path_in(folder, name, path)) return -1;
  const HANDLE handle = open_folder_handle(path, false);
  if (handle != INVALID_HANDLE_VALUE && !is_empty_folder(path)) {
    ::CloseHandle(handle);
    return -1;
  }
  return descriptor_of(handle, _O_RDONLY);
}

std::FILE* open_stream(int file) { return ::_fdopen(file, "w+b"); }

bool write_bytes(int file, const void* bytes, std::size_t size) {
  const char* at = static_cast<const char*>(bytes);
  while (size > 0) {
    const unsigned chunk = size > 0x40000000 ? 0x40000000u : static_cast<unsigned>(size);
    const int put = ::_write(file, at, chunk);
    if (put <= 0) return false;
    at += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

std::FILE* open_file_in(int folder, const char* name) {
  std::wstring path;
  if (!path_in(folder, name, path)) return nullptr;
  const int fd = descriptor_of(
      ::CreateFileW(path.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr),
      _O_RDONLY | _O_BINARY);
  if (fd < 0) return nullptr;
  std::FILE* stream = ::_fdopen(fd, "rb");
  if (stream == nullptr) ::_close(fd);
  return stream;
}

// Only the read-only attribute stands for permission bits; a folder has
// none to set.
bool set_mode(int opened, unsigned mode) {
  const HANDLE handle = handle_of(opened);
  BY_HANDLE_FILE_INFORMATION info;
  if (!identify(handle, info)) return false;
  if (is_folder(info)) return true;
  const bool read_only = (mode & 0200) == 0;
  DWORD attributes = info.dwFileAttributes;
  if (((attributes & FILE_ATTRIBUTE_READONLY) != 0) == read_only) return true;
  attributes = read_only ? (attributes | FILE_ATTRIBUTE_READONLY) & ~FILE_ATTRIBUTE_NORMAL
                         : attributes & ~FILE_ATTRIBUTE_READONLY;
  FILE_BASIC_INFO basic = {};  // times of 0 stay as they are
  basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  return ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) != 0;
}

// A folder cannot be synced on Windows: the file system keeps its entries
// in its own journal. Windows's answer for a file that cannot be flushed,
// and Wine's for Linux's (EINVAL), count as synced.
bool sync_opened(int opened) {
  const HANDLE handle = handle_of(opened);
  BY_HANDLE_FILE_INFORMATION info;
  if (!identify(handle, info)) return handle != INVALID_HANDLE_VALUE;
  if (is_folder(info) || ::FlushFileBuffers(handle) != 0) return true;
  const DWORD error = ::GetLastError();
  return error == ERROR_INVALID_FUNCTION || error == ERROR_INVALID_PARAMETER;
}

bool names(int parent, const char* name, int opened) {
  std::wstring path;
  return path_in(parent, name, path) && path_is(path, parent, opened);
}

bool path_names(const char* path, int parent, int opened) {
  return path_is(wide(path), parent, opened);
}

bool rename_in(int parent, const char* from, const char* to) {
  std::wstring old_path;
  std::wstring new_path;
  return path_in(parent, from, old_path) && path_in(parent, to, new_path) &&
         ::MoveFileExW(old_path.c_str(), new_path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool remove_file_in(int folder, const char* name) {
  std::wstring path;
  return path_in(folder, name, path) && ::DeleteFileW(path.c_str()) != 0;
}

bool remove_folder_in(int folder, const char* name) {
  std::wstring path;
  return path_in(folder, name, path) && ::RemoveDirectoryW(path.c_str()) != 0;
}

void close_opened(int opened) {
  if (opened >= 0) ::_close(opened);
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

bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

const OutputPort& system_output_port() { return SYSTEM_OUTPUT_PORT; }

// A drive ("C:") may start the path: "C:name" is a name in that drive's
// current folder, "C:\name" one in its root.
bool split_path(const std::string& path, std::string& folder, std::string& name) {
  folder.clear();
  name.clear();
  const std::string::size_type drive = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  std::string::size_type separator = path.find_last_of("/\\");
  if (separator != std::string::npos && separator < drive) separator = std::string::npos;
  const std::string::size_type start = separator == std::string::npos ? drive : separator + 1;
  const std::string last = path.substr(start);
  if (last.empty() || last == "." || last == "..") return false;
  name = last;
  if (separator == std::string::npos) {
    folder = drive == 0 ? "." : path.substr(0, drive);
    return true;
  }
  std::string::size_type end = separator;
  while (end > drive && is_separator(path[end - 1])) --end;
  folder = end == drive ? path.substr(0, drive + 1) : path.substr(0, end);
  return true;
}

unsigned usual_mode(unsigned mode) { return mode; }

}  // namespace tobrevin
