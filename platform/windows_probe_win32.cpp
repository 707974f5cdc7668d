// A helper of the tests under Wine: what a test on Linux cannot ask of
// Windows itself. Each command prints what it found, or exits with a status
// that says it:
//   dacl FILE            prints FILE's DACL in SDDL (exit 1 if unreadable)
//   set-dacl FILE SDDL   gives FILE the DACL of SDDL, protected (exit 1 if refused)
//   open-for-writing FILE  exit 0 when FILE opens for writing, 3 when its
//                        sharing mode refuses, 1 on any other failure
//   without-ctrl-c COMMAND...  starts COMMAND with Ctrl+C disabled, as
//                        CREATE_NEW_PROCESS_GROUP does, on this console;
//                        exits with its status
#include <cstdio>
#include <cstring>
#include <string>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

namespace {

std::wstring wide(const char* text) { return std::wstring(text, text + std::strlen(text)); }

int print_dacl(const char* file) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetNamedSecurityInfoW(wide(file).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return 1;
  }
  LPSTR text = nullptr;
  const bool converted = ::ConvertSecurityDescriptorToStringSecurityDescriptorA(
                             descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                             nullptr) != 0;
  if (converted) std::printf("%s\n", text);
  ::LocalFree(text);
  ::LocalFree(descriptor);
  return converted ? 0 : 1;
}

int set_dacl(const char* file, const char* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
    return 1;
  }
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  std::wstring name = wide(file);
  const DWORD set = ::SetNamedSecurityInfoW(
      &name[0], SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
      nullptr, nullptr, dacl, nullptr);
  ::LocalFree(descriptor);
  return set == ERROR_SUCCESS ? 0 : 1;
}

int open_for_writing(const char* file) {
  const HANDLE handle = ::CreateFileW(wide(file).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);
    return 0;
  }
  return ::GetLastError() == ERROR_SHARING_VIOLATION ? 3 : 1;
}

// The ignoring of Ctrl+C that SetConsoleCtrlHandler(NULL, TRUE) turns on
// is passed on to every process started from then on.
int without_ctrl_c(int count, char** words) {
  std::string command;
  for (int i = 0; i < count; ++i) {
    if (i > 0) command += ' ';
    command += std::string("\"") + words[i] + "\"";
  }
  ::SetConsoleCtrlHandler(nullptr, TRUE);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!::CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
    return 1;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  ::GetExitCodeProcess(process.hProcess, &status);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "dacl" && argc == 3) return print_dacl(argv[2]);
  if (command == "set-dacl" && argc == 4) return set_dacl(argv[2], argv[3]);
  if (command == "open-for-writing" && argc == 3) return open_for_writing(argv[2]);
  if (command == "without-ctrl-c" && argc > 2) return without_ctrl_c(argc - 2, argv + 2);
  std::fprintf(stderr, "usage: tobrevin_windows_probe dacl|set-dacl|open-for-writing|without-ctrl-c ...\n");
  return 2;
}
