// Runs under strace.
#include "tests/strace.h"

#include <cstdio>

#include "fixtures/fixtures.h"
#include "tests/skip_reasons.h"

namespace tobrevin {

// Builds the words that go before the tool's own command. Empty fields of `strace` add no options,
// and the log then goes to /dev/null, which keeps strace's lines out of the tool's error output.
std::vector<std::string> strace_command(const Strace& strace) {
  std::vector<std::string> command = {"strace", "-f", "-o",
                                      strace.log.empty() ? "/dev/null" : strace.log};
  for (const std::string& file : strace.files) {
    command.insert(command.end(), {"-P", file});
    // The path filter gets both spellings, the bare name and the one below the folder, so a call
    // is caught whichever of them it uses.
    if (!strace.folder.empty()) command.insert(command.end(), {"-P", strace.folder + "/" + file});
  }
  if (!strace.traced.empty()) command.insert(command.end(), {"-y", "-e", "trace=" + strace.traced});
  for (const std::string& injection : strace.injections) {
    command.insert(command.end(), {"-e", "inject=" + injection});
  }
  return command;
}

// With no files named there is no path filter: the injection applies to matching calls on any
// file.
RunOptions with_fault(const std::string& injection) {
  RunOptions options;
  options.prefix = strace_command({.injections = {injection}});
  return options;
}

RunOptions with_fault_on(const std::string& folder, const std::string& file,
                         const std::string& injection) {
  RunOptions options;
  options.prefix = strace_command({.files = {file}, .folder = folder, .injections = {injection}});
  return options;
}

RunOptions with_trace(const std::string& calls, const std::string& log) {
  RunOptions options;
  options.prefix = strace_command({.traced = calls, .log = log});
  return options;
}

// Removes the log once read, so call it after the run has ended and only once per log.
std::string take_log(const std::string& log) {
  const Bytes text = read_file(log);
  std::remove(log.c_str());
  return std::string(text.begin(), text.end());
}

std::string strace_problem() { return have_program("strace") ? "" : NO_STRACE; }

// An empty result means strace can be used on the tool; a missing strace is reported ahead of
// Wine.
std::string strace_reach_problem() {
  if (const std::string why = strace_problem(); !why.empty()) return why;
  return tool_is_windows() ? STRACE_UNDER_WINE : "";
}

}  // namespace tobrevin
