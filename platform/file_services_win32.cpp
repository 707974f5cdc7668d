// Windows calls for the companions' scratch files and inputs: a file that
// Windows deletes at its last close, with an owner-only access list; a
// plain open of an input; the file's number of links.
#include "platform/file_services.h"

#include <cstdint>
#include <string>

#include <fcntl.h>
#include <io.h>

#include <windows.h>

#include <sddl.h>

namespace tobrevin {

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

// A named pipe is read as any stream is.
std::FILE* open_input_file(const char* path) { return std::fopen(path, "rb"); }

// A console, a pipe or a device counts as one name.
long name_count(std::FILE* stream) {
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_DISK ||
      ::GetFileInformationByHandle(handle, &info) == 0) {
    return 1;
  }
  return static_cast<long>(info.nNumberOfLinks);
}

}  // namespace tobrevin
