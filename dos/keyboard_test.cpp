// TOBREVIN.COM with the data file's name typed at DOSBox's keyboard, as a
// player types it: DOSBox runs in a virtual X screen (Xvfb) and xdotool
// sends the keys to its window, every case in one DOSBox session. Before
// each case's run the batch writes a marker file; the keys are sent once it
// shows in the host folder (inotify), and what comes before the program
// reads waits in the keyboard buffer; the next case begins once the run's
// status file shows. The program's lines go to a file, its keys' echo to
// the screen. Each test compares one case's lines, status and folder.
// Skipped when dosbox, Xvfb or xdotool is not installed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dos/dosbox_session.h"
#include "fixtures/console.h"
#include "fixtures/fixtures.h"
#include "fixtures/shared_cases.h"
#include "tests/folder_watch.h"

extern char** environ;

namespace tobrevin {
namespace {

namespace fs = std::filesystem;

// The BIOS's keyboard buffer holds 15 keys; a case types no more, so that
// none is lost when all of them come before the program reads the first.
constexpr std::size_t KEYBOARD_BUFFER_KEYS = 15;

// One step of typing: text typed key by key, or one key by xdotool's name
// for it ("Return", "BackSpace", "ctrl+c").
struct Keys {
  bool is_text;
  std::string what;
};
Keys text(const std::string& what) { return {true, what}; }
Keys key(const std::string& what) { return {false, what}; }

struct KeyCase {
  std::string name;
  std::vector<Keys> keys;
  std::string line;  // the outcome line; none when Ctrl+C ended the program
  int status;
  Afterwards afterwards;
};

const std::vector<KeyCase>& key_cases() {
  static const std::vector<KeyCase> cases = {
      {"the name and Enter", {text("TOBREVIN.DAT"), key("Return")}, "Done!", 0,
       Afterwards::Replaced},
      {"lower case", {text("tobrevin.dat"), key("Return")}, "Done!", 0, Afterwards::Replaced},
      {"a name edited with Backspace",
       {text("tobrevim"), key("BackSpace"), text("n.dat"), key("Return")}, "Done!", 0,
       Afterwards::Replaced},
      {"an arrow key, which gives no character",
       {text("tobrevin"), key("Left"), text(".dat"), key("Return")}, "Done!", 0,
       Afterwards::Replaced},
      {"a missing name", {text("missing.dat"), key("Return")}, "Cannot open data file!", 1,
       Afterwards::Unchanged},
      {"an empty line", {key("Return")}, "Cannot open data file!", 1, Afterwards::Unchanged},
      // Ctrl+Z and Ctrl+C end the typing at once: a key after them would be
      // left for the next case's run.
      {"Ctrl+Z at the start", {key("ctrl+z")}, "Cannot open data file!", 1,
       Afterwards::Unchanged},
      {"Ctrl+C at the prompt", {text("tobrevin.dat"), key("ctrl+c")}, "", 1,
       Afterwards::Unchanged},
  };
  return cases;
}

std::size_t keys_pressed(const KeyCase& row) {
  std::size_t count = 0;
  for (const Keys& keys : row.keys) count += keys.is_text ? keys.what.size() : 1;
  return count;
}

// Every file below `folder` by its name as DOS shows it, with what it
// holds: one of the case's files, or how many other bytes.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const fs::path& folder, const CaseFolder& pair) {
  Snapshot files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const Bytes bytes = read_file(entry.path().string());
    std::string held = std::to_string(bytes.size()) + " other bytes";
    if (bytes == pair.old_file) held = "the old data";
    if (bytes == pair.new_file) held = "the new data";
    if (bytes == conversion_of(pair)) held = "the conversion";
    files[dos_upper(fs::relative(entry.path(), folder).string())] = held;
  }
  return files;
}

std::string text_of(const fs::path& path) {
  const Bytes bytes = read_file(path.string());
  return std::string(bytes.begin(), bytes.end());
}

// A program started in the background, its output into `log`; -1 when it
// could not be started. `display` is the X display it is to use, if any.
// Descriptors without FD_CLOEXEC stay open in it.
pid_t start(const std::vector<std::string>& command, const std::string& display,
            const fs::path& log) {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::string(*variable).rfind("DISPLAY=", 0) != 0) environment.push_back(*variable);
  }
  if (!display.empty()) environment.push_back("DISPLAY=" + display);
  std::vector<char*> argv, envp;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  for (const std::string& variable : environment) {
    envp.push_back(const_cast<char*>(variable.c_str()));
  }
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Runs `command` to its end; its exit status, or -1.
int run(const std::vector<std::string>& command, const std::string& display,
        const fs::path& log) {
  const pid_t pid = start(command, display, log);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool have(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The virtual screen, DOSBox on it, and every case typed in turn, once
// for the whole suite; what each case left is looked at by its test.
class KeyboardSession {
 public:
  static KeyboardSession& get() {
    static KeyboardSession session;
    return session;
  }
  std::string skip_reason;
  fs::path root;
  std::vector<Snapshot> before;
  std::vector<std::string> problems;  // per case: why its run cannot be judged
  CaseFolder pair;                    // every case's old and new file

  fs::path folder(std::size_t i) const { return root / "C" / case_id(i); }
  fs::path out() const { return root / "C" / "OUT"; }
  static std::string case_id(std::size_t i) {
    std::string id = "K";
    id += std::to_string(100 + i);
    return id;
  }

 private:
  KeyboardSession() {
    for (const char* tool : {"dosbox", "Xvfb", "xdotool"}) {
      if (!have(tool)) skip_reason += std::string(skip_reason.empty() ? "" : ", ") + tool;
    }
    if (!skip_reason.empty()) {
      skip_reason += " is not installed";
      return;
    }
    const std::vector<KeyCase>& cases = key_cases();
    root = fs::temp_directory_path() / ("tobrevin-keys-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(out());
    fs::copy_file(TOBREVIN_DOS_COM, root / "C" / "TOBREVIN.COM");
    std::ostringstream batch;
    batch << "@echo off\r\n";
    for (std::size_t i = 0; i < cases.size(); ++i) {
      CaseFolder f = pair;
      f.path = folder(i).string();
      fs::create_directories(f.path);
      write_pair(f);
      before.push_back(snapshot(folder(i), pair));
      const std::string id = case_id(i);
      batch << batch_case_lines(id, "echo go > \\OUT\\" + id + ".GO\r\n" +
                                        "\\TOBREVIN.COM > \\OUT\\" + id + ".TXT");
    }
    const std::string text = batch.str();
    write_file((root / "C" / "RUN.BAT").string(), Bytes(text.begin(), text.end()));
    std::ofstream config(root / "dosbox.conf");
    config << quiet_dosbox_settings() << "[autoexec]\n"
           << "mount c \"" << (root / "C").string() << "\"\n"
           << "c:\ncall RUN.BAT\n";
    config.close();
    problems.assign(cases.size(), "");
    run_cases();
  }

  // Starts Xvfb on a display it chooses itself, which it names on a pipe
  // once it takes clients. Empty when it did not within a minute. Without
  // -noreset the server resets when its last client leaves, as SDL's first
  // look at the display does, and DOSBox's own connection just after it
  // fails one time in ten or so ("Couldn't open X11 display").
  std::string start_screen() {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return "";
    screen_ = start({"Xvfb", "-displayfd", std::to_string(pipe_ends[1]), "-screen", "0",
                     "640x480x24", "-nolisten", "tcp", "-noreset"},
                    "", root / "xvfb.log");
    ::close(pipe_ends[1]);
    std::string number;
    pollfd ready = {pipe_ends[0], POLLIN, 0};
    char c = 0;
    while (screen_ > 0 && ::poll(&ready, 1, 60000) == 1 && ::read(pipe_ends[0], &c, 1) == 1 &&
           c != '\n') {
      number += c;
    }
    ::close(pipe_ends[0]);
    return number.empty() ? "" : ":" + number;
  }

  void run_cases() {
    const std::vector<KeyCase>& cases = key_cases();
    const std::string display = start_screen();
    if (display.empty()) {
      problems.assign(cases.size(), "Xvfb did not name its display within a minute; it said: " +
                                        text_of(root / "xvfb.log"));
      stop(screen_);
      return;
    }
    FolderWatch watch(out().string());
    start_dosbox(display, watch);
    const fs::path keys_log = root / "xdotool.log";
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const std::string id = case_id(i);
      const fs::path marker = out() / (id + ".GO");
      const fs::path status = out() / (id + ".ERR");
      if (!watch.wait_until([&] { return fs::exists(marker); }, [&] { return ended_.load(); })) {
        for (std::size_t j = i; j < cases.size(); ++j) {
          problems[j] = "the batch never wrote " + id + ".GO before the run of case " + id +
                        (ended_ ? " (DOSBox had ended)" : " (nothing changed for a minute)") +
                        "; DOSBox said: " + text_of(root / "dosbox.log");
        }
        break;
      }
      // Each xdotool is given a minute at most, the focus included.
      bool typed = run({"timeout", "60", "xdotool", "search", "--class", "dosbox",
                        "windowfocus", "--sync"},
                       display, keys_log) == 0;
      for (const Keys& keys : cases[i].keys) {
        if (!typed) break;
        typed = run(keys.is_text ? std::vector<std::string>{"timeout", "60", "xdotool", "type",
                                                            "--delay", "30", keys.what}
                                 : std::vector<std::string>{"timeout", "60", "xdotool", "key",
                                                            keys.what},
                    display, keys_log) == 0;
      }
      if (!typed) {
        problems[i] = "xdotool could not focus DOSBox's window or type within a minute: " +
                      text_of(keys_log);
        for (std::size_t j = i + 1; j < cases.size(); ++j) {
          problems[j] = "not run: the keys of case " + id + " before it could not be sent";
        }
        break;
      }
      if (!watch.wait_until([&] { return fs::exists(status) && fs::file_size(status) > 0; },
                            [&] { return ended_.load(); })) {
        problems[i] = "the run never ended: no " + id + ".ERR" +
                      (ended_ ? " (DOSBox had ended)"
                             : " within a minute of the last change (waiting for a key?)");
        for (std::size_t j = i + 1; j < cases.size(); ++j) {
          problems[j] = "not run: case " + id + " before it never ended";
        }
        break;
      }
    }
    // The batch has no exit: DOSBox, and its window, stay until every key
    // has gone, the last one included.
    if (!ended_ && dosbox_ > 0) ::kill(dosbox_, SIGTERM);
    waiter_.join();
    stop(screen_);
  }

  // Ends a program that start() started, if it did, and waits for it.
  static void stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }

  // Starts DOSBox on `display`, and a thread that waits for its end, sets
  // ended_ and wakes `watch`.
  void start_dosbox(const std::string& display, FolderWatch& watch) {
    dosbox_ = start({"dosbox", "-conf", (root / "dosbox.conf").string(), "-noconsole"}, display,
                    root / "dosbox.log");
    waiter_ = std::thread([this, &watch] {
      if (dosbox_ > 0) ::waitpid(dosbox_, nullptr, 0);
      ended_ = true;
      watch.wake();
    });
  }

  ~KeyboardSession() {
    if (!root.empty()) fs::remove_all(root);
  }

  pid_t screen_ = -1;
  pid_t dosbox_ = -1;
  std::atomic<bool> ended_{false};
  std::thread waiter_;
};

class TypedAtTheKeyboard : public ::testing::TestWithParam<std::size_t> {
 protected:
  static void SetUpTestSuite() { KeyboardSession::get(); }
};

TEST_P(TypedAtTheKeyboard, ConsoleStatusAndFolder) {
  KeyboardSession& session = KeyboardSession::get();
  if (!session.skip_reason.empty()) GTEST_SKIP() << session.skip_reason;
  const std::size_t i = GetParam();
  const KeyCase& row = key_cases()[i];
  SCOPED_TRACE(row.name);
  ASSERT_LE(keys_pressed(row), KEYBOARD_BUFFER_KEYS);
  ASSERT_EQ(session.problems[i], "");
  const std::string id = KeyboardSession::case_id(i);
  EXPECT_EQ(text_of(session.out() / (id + ".ERR"))[0], static_cast<char>('0' + row.status));
  std::string console = expected_console(row.line, "\r\n");
  // Ctrl+C ends the program at the prompt, before the empty line that
  // follows the name.
  if (row.line.empty()) console.resize(console.size() - 2);
  EXPECT_EQ(text_of(session.out() / (id + ".TXT")), console);

  Snapshot expected = session.before[i];
  if (row.afterwards == Afterwards::Replaced) expected["TOBREVIN.DAT"] = "the new data";
  EXPECT_EQ(snapshot(session.folder(i), session.pair), expected);
}

std::string case_name(const ::testing::TestParamInfo<std::size_t>& info) {
  return case_test_name(KeyboardSession::case_id(info.param), key_cases()[info.param].name);
}

INSTANTIATE_TEST_SUITE_P(Keys, TypedAtTheKeyboard,
                         ::testing::Range<std::size_t>(0, key_cases().size()), case_name);

}  // namespace
}  // namespace tobrevin
