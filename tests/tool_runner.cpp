// Process handling for the end-to-end tests (POSIX).
#include "tests/tool_runner.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "fixtures/console.h"
#include "fixtures/fixtures.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tobrevin {
namespace {

std::vector<std::string> tool_command() {
  return command_from("TOBREVIN_TOOL_COMMAND", "tobrevin");
}

}  // namespace

std::vector<std::string> command_from(const char* variable, const std::string& fallback) {
  std::vector<std::string> command;
  const char* setting = std::getenv(variable);
  std::string text = setting ? setting : fallback;
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type end = text.find(';', start);
    command.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return command;
}

ToolRun run_tool(const std::string& folder, const std::string& input,
                 const RunOptions& options) {
  return run_program(tool_command(), folder, input, options);
}

namespace {

// Starts `program` once; see run_program.
ToolRun run_once(const std::vector<std::string>& program, const std::string& folder,
                 const std::string& input, const RunOptions& options) {
  std::vector<std::string> command = options.prefix;
  // Closed by a shell after the prefix, so that a runner such as strace
  // starts with every descriptor and cannot take a closed one's number.
  if (!options.closed.empty()) {
    std::string closing = "exec \"$@\"";
    for (const int fd : options.closed) {
      closing += ' ';
      closing += std::to_string(fd);
      closing += ">&-";
    }
    command.insert(command.end(), {"sh", "-c", closing, "sh"});
  }
  for (const std::string& part : program) command.push_back(part);
  std::vector<char*> argv;
  for (std::string& part : command) argv.push_back(part.data());
  argv.push_back(nullptr);

  int in[2], out[2], err[2];
  // Close-on-exec, so that runs started side by side hold no other run's pipes.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
      ::pipe2(err, O_CLOEXEC) != 0) {
    std::abort();
  }
  const pid_t child = ::fork();
  if (child < 0) std::abort();
  if (child == 0) {
    if (options.input_path.empty()) {
      ::dup2(in[0], 0);
    } else {
      const int fd = ::open(options.input_path.c_str(), O_RDONLY);
      if (fd < 0) ::_exit(126);
      ::dup2(fd, 0);
      ::close(fd);
    }
    if (options.output_closed) {
      int unread[2];
      if (::pipe(unread) != 0) ::_exit(126);
      ::close(unread[0]);
      ::dup2(unread[1], 1);
    } else if (options.output_path.empty()) {
      ::dup2(out[1], 1);
    } else {
      const int fd = ::open(options.output_path.c_str(), O_WRONLY);
      if (fd < 0) ::_exit(126);
      ::dup2(fd, 1);
    }
    ::dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    ::signal(SIGPIPE, SIG_DFL);  // as a shell would start it
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // The typed line is short; a tool that stops reading early must not block us.
  ::signal(SIGPIPE, SIG_IGN);
  if (!input.empty()) {
    [[maybe_unused]] ssize_t written = ::write(in[1], input.data(), input.size());
  }
  ::close(in[1]);

  // Reads both pipes until they close, or until the tool has exited and they
  // hold nothing more: a process the tool leaves behind (Wine's own services)
  // may keep them open long after.
  ToolRun run;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.output, &run.errors};
  int open_count = 2;
  int wait_status = 0;
  bool exited = false;
  while (open_count > 0) {
    const int ready = ::poll(fds, 2, exited ? 0 : 100);
    if (ready == 0) {
      if (exited) break;
      exited = ::waitpid(child, &wait_status, WNOHANG) == child;
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  if (!exited) ::waitpid(child, &wait_status, 0);
  if (WIFEXITED(wait_status)) run.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) run.signal = WTERMSIG(wait_status);
  return run;
}

// Whether a run of `program` under Wine (its command starts with wine)
// never reached the program, and only then: with the program's standard
// output captured and empty, Wine ended with status 1 and nothing on
// standard error either, which none of the programs ever does (each writes
// a line on every path), as seen now and then on 2 busy cores; or Wine's
// client lost its server and said only that, on lines of "wine client
// error", whatever the status.
bool wine_never_ran(const std::vector<std::string>& program, const ToolRun& result,
                    const RunOptions& options) {
  const bool under_wine = std::filesystem::path(program.front()).filename() == "wine";
  const bool output_captured = options.output_path.empty() && !options.output_closed &&
                               options.closed.empty();
  if (!under_wine || !output_captured || !result.output.empty()) return false;
  if (result.errors.empty()) return result.status == 1;
  std::istringstream lines(result.errors);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("wine client error", 0) != 0) return false;
  }
  return true;
}

// How many runs in this process (one test, as ctest runs them) needed a
// second start.
int runs_started_again = 0;

}  // namespace

// A run that Wine never started is started again, a few times at most. Each
// run that needed it is said where ctest keeps the output of a passing test
// too (its log, and -V): a line on the test's standard output, a
// measurement that ctest records, and a property of the GoogleTest test.
ToolRun run_program(const std::vector<std::string>& program, const std::string& folder,
                    const std::string& input, const RunOptions& options) {
  ToolRun result = run_once(program, folder, input, options);
  for (int start = 2; start <= 6 && wine_never_ran(program, result, options); ++start) {
    if (start == 2) ++runs_started_again;
    const std::string started =
        std::filesystem::path(program.size() > 1 ? program[1] : program[0]).filename().string();
    std::printf("%s %s (status %d, %s); start %d\n",
                start == 2 ? WINE_SECOND_START : "Wine needed a further start:", started.c_str(),
                result.status,
                result.errors.empty() ? "nothing said" : "its client lost its server", start);
    std::printf("<CTestMeasurement type=\"numeric/double\" name=\"wine_second_starts\">%d"
                "</CTestMeasurement>\n",
                runs_started_again);
    std::fflush(stdout);
    ::testing::Test::RecordProperty("wine_second_starts", runs_started_again);
    result = run_once(program, folder, input, options);
  }
  return result;
}

bool have_program(const std::string& program) {
  const std::string probe = "command -v " + program + " >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

std::vector<std::string> unprivileged_prefix() {
  if (::geteuid() != 0) return {};
  return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
}

std::string unprivileged_run_problem(const std::string& program) {
  if (::geteuid() != 0) return "";
  if (!have_program("setpriv")) return "setpriv is not installed";
  std::vector<std::string> probe_command = unprivileged_prefix();
  probe_command.insert(probe_command.end(), {"test", "-r", program});
  const ToolRun probe = run_program(probe_command, "/", "");
  if (probe.status == 0) return "";
  return "an ordinary user (uid 65534) cannot reach " + program +
         ": its folder is closed to other users";
}

std::string unprivileged_tool_problem() { return unprivileged_run_problem(tool_command().back()); }

bool tool_is_windows() {
  const char* setting = std::getenv("TOBREVIN_TOOL_PLATFORM");
  return setting != nullptr && std::string(setting) == "windows";
}

std::string with_line_ends(const std::string& text) {
  if (!tool_is_windows()) return text;
  std::string result;
  for (const char c : text) {
    if (c == '\n') result += '\r';
    result += c;
  }
  return result;
}

std::string transcript(const std::string& outcome) {
  return expected_console(outcome, tool_is_windows() ? "\r\n" : "\n");
}

}  // namespace tobrevin
