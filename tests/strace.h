// Runs under strace, built in one place: which calls it fails, signals,
// slows or writes down, and on which files.
#pragma once

#include <string>
#include <vector>

#include "tests/tool_runner.h"

namespace tobrevin {

// What strace is to do with the calls of one run, and of every process it
// starts.
struct Strace {
  // Only calls on these files, each named as given (a call that passes the
  // name) and below `folder` (a call on a descriptor, even of a file that
  // does not exist yet); every call when empty.
  std::vector<std::string> files = {};
  std::string folder = "";
  // strace's injections, each SYSCALL:error=E:when=N, SYSCALL:signal=S:when=N
  // or SYSCALL:delay_enter=MICROSECONDS, SYSCALL a name or a list such as
  // RENAME_CALLS.
  std::vector<std::string> injections = {};
  // The calls written to `log`, each with the file behind its descriptors;
  // none when empty. Only traced calls can be tampered with: every call
  // is, unless this names some.
  std::string traced = "";
  std::string log = "";
};

// The command that runs a program under strace as `strace` says; the
// program's own command follows it.
std::vector<std::string> strace_command(const Strace& strace);

// A run under strace with `injection` applied to every call of the program.
RunOptions with_fault(const std::string& injection);

// A run under strace with `injection` applied only to the calls on `file`
// in `folder`.
RunOptions with_fault_on(const std::string& folder, const std::string& file,
                         const std::string& injection);

// A run whose calls among `calls` strace writes to `log`, each with the
// file behind its descriptors.
RunOptions with_trace(const std::string& calls, const std::string& log);

// What `log` holds, removed afterwards.
std::string take_log(const std::string& log);

// NO_STRACE (tests/skip_reasons.h) when strace is missing, otherwise "".
std::string strace_problem();

// Why strace cannot fail or watch the program's own calls on its files:
// strace_problem(), or STRACE_UNDER_WINE for the Windows build; "" when it
// can.
std::string strace_reach_problem();

}  // namespace tobrevin
