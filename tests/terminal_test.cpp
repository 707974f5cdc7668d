// The tool typed at in a terminal, as a player meets it: started in a
// pseudo-terminal of its own, as the terminal's foreground process, the
// banner and the prompt read from the screen, then keys typed there: the
// name and Enter, a name edited with Backspace, Enter alone, Ctrl+C. Each
// run is checked for its whole screen, its status and the files it leaves.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixtures/console.h"
#include "tests/end_to_end.h"

namespace tobrevin {
namespace {

// How long one wait for the terminal may last: far longer than a run
// takes on a loaded machine, so that only a tool that hangs reaches it.
constexpr std::chrono::seconds SCREEN_WAIT{60};

// The tool in a terminal of its own: the test holds the terminal's master
// side, the tool's three standard streams are its other side, and the tool
// leads a session whose controlling terminal it is, so that the terminal's
// Ctrl+C reaches it as SIGINT, as a shell's foreground job.
class TerminalRun {
 public:
  explicit TerminalRun(const std::string& folder) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    const char* name = ::ptsname(master_);
    if (name == nullptr) return;
    const std::string terminal = name;
    std::vector<std::string> command = command_from("TOBREVIN_TOOL_COMMAND", "tobrevin");
    std::vector<char*> argv;
    for (std::string& part : command) argv.push_back(part.data());
    argv.push_back(nullptr);
    child_ = ::fork();
    if (child_ == 0) {
      // A session of its own, whose controlling terminal the first
      // terminal it opens becomes.
      if (::setsid() < 0) ::_exit(126);
      const int fd = ::open(terminal.c_str(), O_RDWR);
      if (fd < 0 || ::ioctl(fd, TIOCSCTTY, 0) != 0) ::_exit(126);
      for (int stream = 0; stream < 3; ++stream) ::dup2(fd, stream);
      if (fd > 2) ::close(fd);
      ::signal(SIGINT, SIG_DFL);
      if (::chdir(folder.c_str()) != 0) ::_exit(126);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~TerminalRun() {
    if (child_ > 0 && !reaped_) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  bool started() const { return master_ >= 0 && child_ > 0; }

  // Reads the screen until it ends with `text`. False when the terminal
  // closes first, or when nothing comes for SCREEN_WAIT.
  bool wait_for(const std::string& text) {
    while (!ends_with(text)) {
      if (!read_more()) return false;
    }
    return true;
  }

  // Types `keys` at the terminal, as a keyboard would.
  void type(const std::string& keys) {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Reads the screen until the terminal closes (the tool has ended), then
  // returns how the tool ended, with the whole screen as its output. A
  // tool that keeps the terminal open for SCREEN_WAIT is killed.
  ToolRun finish() {
    while (read_more()) {
    }
    ToolRun run;
    int wait_status = 0;
    if (!closed_) ::kill(child_, SIGKILL);
    ::waitpid(child_, &wait_status, 0);
    reaped_ = true;
    if (WIFEXITED(wait_status)) run.status = WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) run.signal = WTERMSIG(wait_status);
    run.output = screen_;
    if (!closed_) run.errors = "the terminal was still open after " +
                               std::to_string(SCREEN_WAIT.count()) + " s without output";
    return run;
  }

  const std::string& screen() const { return screen_; }

 private:
  bool ends_with(const std::string& text) const {
    return screen_.size() >= text.size() &&
           screen_.compare(screen_.size() - text.size(), text.size(), text) == 0;
  }

  // Waits for the next bytes on the screen and appends them; false when
  // the terminal has closed or nothing came in time. Linux reports a
  // master whose other side no process holds any longer as EIO.
  bool read_more() {
    if (closed_) return false;
    pollfd ready = {master_, POLLIN, 0};
    const int timeout_ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(SCREEN_WAIT).count());
    int polled;
    do polled = ::poll(&ready, 1, timeout_ms);
    while (polled < 0 && errno == EINTR);
    if (polled <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    screen_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int master_ = -1;
  pid_t child_ = -1;
  bool reaped_ = false;
  bool closed_ = false;
  std::string screen_;
};

// The terminal shows every line the tool writes with CR LF, and echoes
// what is typed: Enter as CR LF, Backspace as a step back, a space and a
// step back, Ctrl+C as ^C.
const char* const LINE_END = "\r\n";

// What the screen shows up to the prompt, before anything is typed.
std::string banner_and_prompt() {
  const std::string whole = expected_console("", LINE_END);
  return whole.substr(0, whole.size() - 2);  // the empty line comes after the name
}

struct TypedCase {
  const char* name;
  std::string keys;     // what is typed at the prompt
  std::string echo;     // what the terminal shows of it
  std::string outcome;  // the last line, or "" for a run that a signal ended
  int status;           // the exit status, or -1 when a signal ended it
  int signal;           // that signal, or 0
};

TEST_F(EndToEnd, TypedAtATerminal) {
  if (tool_is_windows()) {
    GTEST_SKIP() << "the Windows build is typed at in the Wine console, by "
                    "tests/wine_interrupt.sh and tests/wine_typed.sh";
  }
  const TypedCase rows[] = {
      {"the name and Enter", "tobrevin.dat\r", "tobrevin.dat\r\n", "Done!", 0, 0},
      {"a name edited with Backspace", "tobrevim\x7fn.dat\r", "tobrevim\b \bn.dat\r\n", "Done!",
       0, 0},
      {"Enter alone", "\r", "\r\n", "Cannot open data file!", 1, 0},
      {"Ctrl+C at the prompt", "\x03", "^C", "", -1, SIGINT},
  };
  for (const TypedCase& row : rows) {
    SCOPED_TRACE(row.name);
    write_pair();
    const Snapshot before = snapshot(folder_);
    const auto start = std::chrono::steady_clock::now();
    TerminalRun terminal(folder_);
    ASSERT_TRUE(terminal.started()) << "no pseudo-terminal: " << std::strerror(errno);
    ASSERT_TRUE(terminal.wait_for(banner_and_prompt()))
        << "the prompt never came; the screen showed:\n" << terminal.screen();
    terminal.type(row.keys);
    const ToolRun result = terminal.finish();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %.3f s\n", row.name, seconds);

    const std::string after =
        row.outcome.empty() ? "" : std::string(LINE_END) + row.outcome + LINE_END;
    EXPECT_EQ(result.output, banner_and_prompt() + row.echo + after) << result.errors;
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.signal, row.signal);
    if (row.outcome == "Done!") {
      EXPECT_EQ(list_folder(folder_), (std::vector<std::string>{"tobrevin.cnv", "tobrevin.dat"}));
      EXPECT_EQ(read_file(path("tobrevin.dat")), new_file_);
    } else {
      EXPECT_EQ(snapshot(folder_), before);
    }
    remove_tree(folder_);
    folder_ = make_scratch_folder();
  }
}

}  // namespace
}  // namespace tobrevin
