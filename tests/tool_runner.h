// Runs the built tool, or any program, as a user would: in a folder of its
// own, with a typed line on standard input, capturing everything it
// prints; and what tests need to know of the tool under test. Scratch
// folders are in scratch_folder.h, snapshots of them in snapshot.h.
#pragma once

#include <string>
#include <vector>

namespace tobrevin {

// How one run of the tool ended.
struct ToolRun {
  int status = -1;     // exit status, or -1 when it did not exit normally
  int signal = 0;      // the signal that ended it, or 0 when it exited
  std::string output;  // everything written to standard output
  std::string errors;  // everything written to standard error
};

// Extra conditions for one run.
struct RunOptions {
  std::vector<std::string> prefix;  // a command the tool runs under (strace, setpriv)
  std::string output_path;          // standard output goes here instead, when set
  bool output_closed = false;       // standard output is a pipe nobody reads
  std::string input_path;           // standard input comes from here instead, when set
  std::vector<int> closed;          // descriptors (0 to 9) the program starts without, as >&-
};

// Starts the tool in `folder` with `input` on standard input. The command
// comes from TOBREVIN_TOOL_COMMAND (a ;-separated list).
ToolRun run_tool(const std::string& folder, const std::string& input,
                 const RunOptions& options = {});

// The command held in the environment variable `variable`, a ;-separated
// list, or `fallback` when it is not set.
std::vector<std::string> command_from(const char* variable, const std::string& fallback);

// The same for any program: `command` is the program and its arguments.
// Under Wine, a run that never reached the program is started again, and
// said so.
ToolRun run_program(const std::vector<std::string>& command, const std::string& folder,
                    const std::string& input, const RunOptions& options = {});

// What starts the line a test prints for each run that Wine did not start
// and that was started again; .ci/run counts them.
inline constexpr const char* WINE_SECOND_START = "Wine needed a second start:";

// Whether `program` can be found on the PATH.
bool have_program(const std::string& program);

// What runs a command as an ordinary user (uid 65534), so that permission
// bits apply: setpriv when running as root, nothing otherwise.
std::vector<std::string> unprivileged_prefix();

// Why `program` cannot be run here by an ordinary user (uid 65534, through
// setpriv when running as root), or "" when it can.
std::string unprivileged_run_problem(const std::string& program);

// The same for the tool under test (its program file, under any runner).
std::string unprivileged_tool_problem();

// Whether the tool under test is the Windows build (TOBREVIN_TOOL_PLATFORM
// is "windows"), whose console and files behave as on Windows.
bool tool_is_windows();

// `text` with the line ends of the tool under test: each line feed becomes
// CR LF for the Windows build.
std::string with_line_ends(const std::string& text);

// The whole console of a run that ends with `outcome` (see
// expected_console; none when empty), with the line ends of the tool under
// test (CR LF from the Windows build).
std::string transcript(const std::string& outcome);

}  // namespace tobrevin
