// Test of the double-click rule on Windows: tobrevin.exe started with a
// console of its own waits for Enter after the outcome line; started with
// no console, or on a console it shares, it ends at once and prints exactly
// what it always did. Its standard streams are pipes in every case.
// Usage: tobrevin_console_wait_test TOOL_EXE. Exit status 0 when all pass.
// (With --shared first, it runs only the shared-console case: the form in
// which it starts itself on a console of its own.)
#include <cstdio>
#include <string>

#include <windows.h>

#include "fixtures/console.h"

namespace {

const char* const NAME_LINE = "no such file.dat\n";
const std::string TRANSCRIPT = tobrevin::expected_console("Cannot open data file!", "\r\n");
const char* const WAIT_LINE = "Press Enter to close this window.\r\n";
// Wine may take seconds to start a program; a run that waits for Enter
// never ends by itself.
const DWORD DEADLINE_MS = 30000;

std::string quoted(const char* path) { return std::string("\"") + path + "\""; }

// A started tool: its process and our ends of its standard input and output.
struct Run {
  PROCESS_INFORMATION process = {};
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  std::string transcript;
};

// Starts `tool` by `command` with `flags` (CREATE_NEW_CONSOLE,
// DETACHED_PROCESS or 0), its standard input, output and error on pipes. False when it cannot.
bool start(const char* tool, std::string command, DWORD flags, Run& run) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE child_input = nullptr;
  HANDLE child_output = nullptr;
  if (!::CreatePipe(&child_input, &run.input, &inherit, 0) ||
      !::CreatePipe(&run.output, &child_output, &inherit, 0)) {
    return false;
  }
  ::SetHandleInformation(run.input, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(run.output, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = child_input;
  startup.hStdOutput = child_output;
  startup.hStdError = child_output;
  const bool started = ::CreateProcessA(tool, &command[0], nullptr, nullptr, TRUE, flags,
                                        nullptr, nullptr, &startup, &run.process) != 0;
  ::CloseHandle(child_input);
  ::CloseHandle(child_output);
  return started;
}

// Moves what the tool has written so far into the transcript.
void collect(Run& run) {
  DWORD available = 0;
  while (::PeekNamedPipe(run.output, nullptr, 0, nullptr, &available, nullptr) &&
         available > 0) {
    char buffer[4096];
    DWORD got = 0;
    if (!::ReadFile(run.output, buffer, sizeof buffer, &got, nullptr) || got == 0) return;
    run.transcript.append(buffer, got);
  }
}

bool send(Run& run, const char* text) {
  DWORD written = 0;
  const DWORD length = static_cast<DWORD>(std::string(text).size());
  return ::WriteFile(run.input, text, length, &written, nullptr) && written == length;
}

// Waits until the transcript holds `expected` or the tool has ended, for up
// to `ms` milliseconds. True when the tool has ended.
bool wait_for(Run& run, const std::string& expected, DWORD ms) {
  const ULONGLONG deadline = ::GetTickCount64() + ms;
  for (;;) {
    const bool ended = ::WaitForSingleObject(run.process.hProcess, 0) == WAIT_OBJECT_0;
    collect(run);
    if (ended) return true;
    if (!expected.empty() && run.transcript.find(expected) != std::string::npos) return false;
    if (::GetTickCount64() >= deadline) return false;
    ::Sleep(20);
  }
}

DWORD exit_code(const Run& run) {
  DWORD code = 0;
  ::GetExitCodeProcess(run.process.hProcess, &code);
  return code;
}

void finish(Run& run) {
  ::TerminateProcess(run.process.hProcess, 99);
  ::WaitForSingleObject(run.process.hProcess, DEADLINE_MS);
  ::CloseHandle(run.process.hProcess);
  ::CloseHandle(run.process.hThread);
  ::CloseHandle(run.input);
  ::CloseHandle(run.output);
}

int failures = 0;

void expect(bool ok, const char* test, const char* what, const Run& run) {
  if (ok) return;
  ++failures;
  std::printf("FAIL %s: %s\n  transcript so far: \"", test, what);
  for (const char c : run.transcript) {
    if (c == '\r') std::printf("\\r");
    else if (c == '\n') std::printf("\\n\n    ");
    else std::putchar(c);
  }
  std::printf("\"\n");
}

// A console of its own: the outcome line, then the wait line, and the tool
// still runs until Enter; then it ends with the status of the outcome.
void test_own_console(const char* tool) {
  const char* const test = "own console";
  Run run;
  if (!start(tool, quoted(tool), CREATE_NEW_CONSOLE, run)) {
    expect(false, test, "cannot start the tool", run);
    return;
  }
  send(run, NAME_LINE);
  const bool ended = wait_for(run, TRANSCRIPT + WAIT_LINE, DEADLINE_MS);
  expect(!ended, test, "the tool ended without waiting for Enter", run);
  if (!ended) {
    expect(run.transcript == TRANSCRIPT + WAIT_LINE, test,
           "the transcript is not the outcome followed by the wait line", run);
    // Still waiting a while later.
    expect(!wait_for(run, "", 500), test, "the tool ended before Enter", run);
    send(run, "\n");
    expect(wait_for(run, "", DEADLINE_MS), test, "the tool did not end after Enter", run);
  }
  expect(run.transcript == TRANSCRIPT + WAIT_LINE, test,
         "the transcript is not the outcome followed by the wait line", run);
  expect(exit_code(run) == 1, test, "the exit status is not 1", run);
  finish(run);
}

// No console, or one shared with this test: the tool ends by itself, with
// its input still open, and prints only what it always printed.
void test_ends_at_once(const char* tool, const char* test, DWORD flags) {
  Run run;
  if (!start(tool, quoted(tool), flags, run)) {
    expect(false, test, "cannot start the tool", run);
    return;
  }
  send(run, NAME_LINE);
  expect(wait_for(run, "", DEADLINE_MS), test, "the tool did not end by itself", run);
  expect(run.transcript == TRANSCRIPT, test, "the transcript differs from the usual one", run);
  expect(exit_code(run) == 1, test, "the exit status is not 1", run);
  finish(run);
}

// A console shared with the tool: this program, started again with a
// console of its own, starts the tool on that console and reports.
void test_shared_console(const char* self, const char* tool) {
  const char* const test = "shared console";
  const std::string command = quoted(self) + " --shared " + quoted(tool);
  Run run;
  if (!start(self, command, CREATE_NEW_CONSOLE, run)) {
    expect(false, test, "cannot start this test on a console of its own", run);
    return;
  }
  expect(wait_for(run, "", 2 * DEADLINE_MS), test, "the test on its own console did not end", run);
  std::fputs(run.transcript.c_str(), stdout);
  expect(exit_code(run) == 0, test, "failed on a console of its own", run);
  finish(run);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--shared") {
    test_ends_at_once(argv[2], "shared console", 0);
  } else if (argc == 2) {
    test_own_console(argv[1]);
    test_ends_at_once(argv[1], "no console", DETACHED_PROCESS);
    test_shared_console(argv[0], argv[1]);
  } else {
    std::printf("usage: tobrevin_console_wait_test TOOL_EXE\n");
    return 2;
  }
  if (failures > 0) {
    std::printf("%d failures\n", failures);
    return 1;
  }
  std::printf("%s\n", argc == 2 ? "all console tests passed" : "the shared console test passed");
  return 0;
}
