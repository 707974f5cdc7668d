// Windows services: the update's port (the console, the inputs, the claim
// of the temporary file through its sharing mode, identity by volume and file
// index, the data file's DACL, FlushFileBuffers, console interrupts), and
// the standard handles of every program. The companions' other services are
// file_services_win32.cpp's.
#include "platform/port.h"

#include <cstdint>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <io.h>

#include <windows.h>

#include <aclapi.h>
#include <winternl.h>

#include "platform/file_identity_win32.h"

namespace tobrevin {
namespace {

// What Windows gives a console program that Ctrl+C or Ctrl+Break ended.
constexpr UINT ENDED_BY_CTRL_C = 0xC000013A;

std::wstring wide(const char* name) { return std::wstring(name, name + std::strlen(name)); }

HANDLE handle_of_descriptor(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

HANDLE handle_of(std::FILE* file) { return handle_of_descriptor(::_fileno(file)); }

bool is_file_of(const BY_HANDLE_FILE_INFORMATION& opened, std::FILE* other) {
  BY_HANDLE_FILE_INFORMATION theirs;
  return other != nullptr && identify(handle_of(other), theirs) && same_file(opened, theirs);
}

// A stream over `handle` in `mode`, or null with the handle closed.
std::FILE* stream_of(HANDLE handle, const char* mode) {
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(handle);
    return nullptr;
  }
  std::FILE* stream = ::_fdopen(fd, mode);
  if (stream == nullptr) ::_close(fd);
  return stream;
}

// Others may read the temporary file, and this run may delete or rename it, but
// no other process may open it for writing while it is open here: the
// sharing mode is the run's lock. A reparse point (a symbolic link, a
// junction) is opened as itself.
constexpr DWORD WORK_SHARING = FILE_SHARE_READ | FILE_SHARE_DELETE;
constexpr DWORD WORK_FLAGS = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;

// Where a console interrupt stands: before watch_interrupts it ends the
// program as Windows would; then it is noted; once held, it is dropped.
enum class InterruptState { Ends, Noted, Held };
volatile InterruptState interrupt_state = InterruptState::Ends;
volatile LONG interrupt_came = 0;

// Set when the process was started with Ctrl+C disabled; Ctrl+Break cannot
// be disabled.
volatile bool ctrl_c_disabled = false;

BOOL WINAPI on_console_interrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (event == CTRL_C_EVENT && ctrl_c_disabled) return TRUE;
  if (interrupt_state == InterruptState::Ends) ::ExitProcess(ENDED_BY_CTRL_C);
  if (interrupt_state == InterruptState::Noted) interrupt_came = 1;
  return TRUE;
}

// Whether Ctrl+C was disabled when the process started, as
// SetConsoleCtrlHandler(NULL, TRUE) in its parent or CREATE_NEW_PROCESS_GROUP
// leaves it. Windows keeps that in bit 0 of the console flags of the
// process parameters, the field after the console handle, and no call reads
// it; Wine keeps it there too, but calls the handlers all the same.
// (GCC takes the thread block's address, read from the GS segment, for a
// pointer into an empty array.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
bool started_with_ctrl_c_disabled() {
  const RTL_USER_PROCESS_PARAMETERS* parameters =
      NtCurrentTeb()->ProcessEnvironmentBlock->ProcessParameters;
  return (reinterpret_cast<ULONG_PTR>(parameters->Reserved2[1]) & 1) != 0;
}
#pragma GCC diagnostic pop

// Standard input as plain bytes; and the interrupts' own handler from the
// start, so that Ctrl+C at the prompt ends the program with Windows's
// status for it under every console host, unless Ctrl+C was disabled when
// the process started: it stays so.
void prepare_console() {
  ::_setmode(::_fileno(stdin), _O_BINARY);
  ctrl_c_disabled = started_with_ctrl_c_disabled();
  ::SetConsoleCtrlHandler(on_console_interrupt, TRUE);
}

int read_input_byte() {
  const int c = std::getc(stdin);
  if (c != EOF) return c;
  return std::ferror(stdin) ? INPUT_FAILED : INPUT_END;
}

// Standard output is a text stream: the C runtime writes each line feed as
// CR LF.
void write_line(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Only a file on a disk, never a folder, a device, a pipe or a console.
std::FILE* open_data_file(const char* name) {
  const HANDLE handle =
      ::CreateFileW(wide(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE |
                    FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  BY_HANDLE_FILE_INFORMATION info;
  if (handle != INVALID_HANDLE_VALUE &&
      (!identify(handle, info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
    ::CloseHandle(handle);
    return nullptr;
  }
  return stream_of(handle, "rb");
}

std::FILE* open_conversion_file(const char* name) { return std::fopen(name, "rb"); }

// WRITE_DAC too, so that copy_access can give it the data file's DACL.
CreateResult create_temporary_file(const char* name, std::FILE*& file) {
  const HANDLE handle =
      ::CreateFileW(wide(name).c_str(), GENERIC_READ | GENERIC_WRITE | WRITE_DAC, WORK_SHARING,
                    nullptr, CREATE_NEW, WORK_FLAGS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? CreateResult::Exists
                                                                         : CreateResult::Failed;
  }
  file = stream_of(handle, "w+b");
  if (file == nullptr) {
    ::DeleteFileW(wide(name).c_str());
    return CreateResult::Failed;
  }
  return CreateResult::Created;
}

// Asked for writing too, though nothing is written: with the temporary file's
// sharing mode, that open is what fails while another run has the file.
std::FILE* open_leftover(const char* name) {
  return stream_of(::CreateFileW(wide(name).c_str(), GENERIC_READ | GENERIC_WRITE, WORK_SHARING,
                                 nullptr, OPEN_EXISTING, WORK_FLAGS, nullptr),
                   "rb");
}

// The sharing mode has locked the file since it was opened.
bool lock_temporary_file(std::FILE*) { return true; }

// The name still names the opened file when a fresh look by that name
// finds the same volume and file index. Files take their owner from the
// folder's rights on Windows, so there is no owner to compare.
bool still_claimable(std::FILE* file, const char* name, std::FILE* data, std::FILE* conversion) {
  BY_HANDLE_FILE_INFORMATION opened;
  if (!identify(handle_of(file), opened) ||
      (opened.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
      opened.nNumberOfLinks != 1 || is_file_of(opened, data) || is_file_of(opened, conversion)) {
    return false;
  }
  const HANDLE named = ::CreateFileW(wide(name).c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                     nullptr);
  BY_HANDLE_FILE_INFORMATION seen;
  const bool same = named != INVALID_HANDLE_VALUE && identify(named, seen) && same_file(opened, seen);
  if (named != INVALID_HANDLE_VALUE) ::CloseHandle(named);
  return same;
}

// The data file's DACL, entry for entry, protected from the rights that the
// current folder passes on, since that may not be the data file's folder.
// A data file whose DACL cannot be read (a file system without security)
// has none to carry; one that cannot be set keeps the update from going on.
bool copy_access(std::FILE* file, std::FILE* like) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(handle_of(like), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return true;
  }
  const DWORD set = ::SetSecurityInfo(handle_of(file), SE_FILE_OBJECT,
                                      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, dacl, nullptr);
  ::LocalFree(descriptor);
  return set == ERROR_SUCCESS;
}

bool sync_file(std::FILE* stream) {
  const HANDLE handle = handle_of(stream);
  // A console, a pipe or a device has nothing to put on a disk.
  if (handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_DISK) return true;
  if (::FlushFileBuffers(handle) != 0) return true;
  // Windows's answer for a file that cannot be flushed, and Wine's for
  // Linux's (EINVAL).
  const DWORD error = ::GetLastError();
  return error == ERROR_INVALID_FUNCTION || error == ERROR_INVALID_PARAMETER;
}

// A folder cannot be synced on Windows; the file system keeps the rename
// in its own journal.
bool sync_folder_of(const char*) { return true; }

bool flush_file(std::FILE* file) { return std::fflush(file) == 0; }

bool close_file(std::FILE* file) { return std::fclose(file) == 0; }

int keep_lock(std::FILE* file) {
  const HANDLE handle = handle_of(file);
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (handle == INVALID_HANDLE_VALUE ||
      ::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, FALSE,
                        DUPLICATE_SAME_ACCESS) == 0) {
    return -1;
  }
  const int lock = ::_open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_BINARY);
  if (lock < 0) ::CloseHandle(copy);
  return lock;
}

void release_lock(int lock) {
  if (lock >= 0) ::_close(lock);
}

// Windows's rename moves a file to another drive by copying it.
bool can_rename_over(const char*, const char*) { return true; }

// The DACL of `handle` as bytes, empty for none; false when it cannot be
// read.
bool dacl_bytes(HANDLE handle, std::string& bytes) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  bytes.clear();
  if (dacl != nullptr) bytes.assign(reinterpret_cast<const char*>(dacl), dacl->AclSize);
  ::LocalFree(descriptor);
  return true;
}

// The data file by its name, opened only to read its DACL; a DACL that
// differs from the new file's is given again, as copy_access gives it.
bool renew_access(int lock, const char* like) {
  const HANDLE theirs =
      ::CreateFileW(wide(like).c_str(), READ_CONTROL,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (theirs == INVALID_HANDLE_VALUE) return true;
  const HANDLE ours = handle_of_descriptor(lock);
  std::string wanted;
  std::string held;
  bool renewed = true;
  if (dacl_bytes(theirs, wanted) && (!dacl_bytes(ours, held) || held != wanted)) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    renewed = ::GetSecurityInfo(theirs, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, &dacl, nullptr, &descriptor) == ERROR_SUCCESS;
    if (renewed) {
      renewed = ::SetSecurityInfo(ours, SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS &&
                (::FlushFileBuffers(ours) != 0 || ::GetLastError() == ERROR_INVALID_FUNCTION ||
                 ::GetLastError() == ERROR_INVALID_PARAMETER);
      ::LocalFree(descriptor);
    }
  }
  ::CloseHandle(theirs);
  return renewed;
}

bool remove_file(const char* name) { return ::DeleteFileW(wide(name).c_str()) != 0; }

bool rename_file(const char* from, const char* to) { return std::rename(from, to) == 0; }

void watch_interrupts() { interrupt_state = InterruptState::Noted; }

bool interrupted() { return interrupt_came != 0; }

int end_interrupted() {
  std::fflush(stdout);
  ::ExitProcess(ENDED_BY_CTRL_C);
}

void hold_interrupts() { interrupt_state = InterruptState::Held; }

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

// A missing standard handle gets the null device, and so do the C
// runtime's descriptor over it and its stream, in text mode as the
// runtime opens them.
bool open_missing_standard_streams() {
  const DWORD standard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int fd = 0; fd <= 2; ++fd) {
    const HANDLE handle = ::GetStdHandle(standard[fd]);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
    const HANDLE null_device =
        ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (null_device == INVALID_HANDLE_VALUE) return false;
    const int opened = ::_open_osfhandle(reinterpret_cast<intptr_t>(null_device), _O_TEXT);
    if (opened < 0) {
      ::CloseHandle(null_device);
      return false;
    }
    if (opened != fd) {
      const bool moved = ::_dup2(opened, fd) == 0;
      ::_close(opened);
      if (!moved) return false;
    }
    ::SetStdHandle(standard[fd], handle_of_descriptor(fd));
  }
  return true;
}

// Windows gives a program started from Explorer a console of its own; a
// prompt or a script shares its console with the program.
bool console_closes_at_exit() {
  DWORD processes[2];
  return ::GetConsoleProcessList(processes, 2) == 1;
}

}  // namespace tobrevin
