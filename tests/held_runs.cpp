// Finding and holding the programs under test through /proc (Linux).
#include "tests/held_runs.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace tobrevin {

namespace fs = std::filesystem;

bool wait_until(const std::function<bool()>& event, std::chrono::milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  for (;;) {
    // Asked before the clock is checked, so even a bound of zero asks once, and the last sleep is
    // followed by one more try.
    if (event()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

pid_t process_in(const std::string& folder) {
  std::error_code error;
  // /proc gives each process's folder with symbolic links resolved, so `folder` has to be resolved
  // too before the two can match.
  const fs::path wanted = fs::canonical(folder, error);
  if (error) return 0;
  pid_t found = 0;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code gone;
    // A process may end during the scan, or its folder may be unreadable; either way it is passed
    // over and the scan goes on.
    if (fs::read_symlink(entry.path() / "cwd", gone) != wanted || gone) continue;
    if (found != 0) return 0;
    found = static_cast<pid_t>(std::stol(name));
  }
  return found;
}

// The kernel's name for where a process sleeps in the open of a FIFO.
bool waits_at_fifo(pid_t pid) {
  std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
  std::string where;
  std::getline(wchan, where);
  return where == "wait_for_partner";
}

// Without O_NONBLOCK the open would wait for a reader unbounded; with it,
// it fails with ENXIO until one is there.
int open_fifo_writer(const std::string& path, std::chrono::milliseconds bound) {
  int fd = -1;
  wait_until(
      [&] {
        fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        // Only ENXIO is worth another try; any other error, such as a missing path, ends the wait
        // at once with -1.
        return fd >= 0 || errno != ENXIO;
      },
      bound);
  // Back to blocking mode, so that a write to a full pipe waits for the reader instead of failing
  // with EAGAIN, which write_and_close would report as a failure.
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool write_and_close(int fd, const std::vector<unsigned char>& bytes) {
  std::size_t done = 0;
  // A write may take only part of the bytes, so the rest is offered again from `done`.
  while (done < bytes.size()) {
    const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (count <= 0) break;
    done += static_cast<std::size_t>(count);
  }
  ::close(fd);
  return done == bytes.size();
}

// The lambda copies its arguments, as the thread may outlive the caller's. The async policy starts
// the thread at once; a deferred run would begin only when its result was asked for.
HeldRun::HeldRun(const std::vector<std::string>& command, const std::string& folder,
                 const std::string& input, const RunOptions& options)
    : folder_(folder),
      run_(std::async(std::launch::async,
                      [=] { return run_program(command, folder, input, options); })) {}

HeldRun::~HeldRun() {
  // The future is no longer valid once result() has taken the outcome, and then nothing is left to
  // stop.
  if (!run_.valid()) return;
  if (!ended_within(std::chrono::milliseconds(0))) {
    // A pid of 0 must not reach kill, which would signal the test's own process group.
    if (const pid_t pid = process_in(folder_)) ::kill(pid, SIGKILL);
  }
  run_.wait();
}

pid_t HeldRun::process() {
  pid_t pid = 0;
  // A zero bound only polls, so a program that ends early also ends this wait.
  wait_until([&] { return (pid = process_in(folder_)) != 0 || ended_within({}); });
  return pid;
}

bool HeldRun::waits_at_fifo() {
  bool there = false;
  wait_until([&] {
    const pid_t pid = process_in(folder_);
    there = pid != 0 && tobrevin::waits_at_fifo(pid);
    return there || ended_within({});
  });
  return there;
}

bool HeldRun::ended_within(std::chrono::milliseconds bound) {
  return run_.wait_for(bound) == std::future_status::ready;
}

// Can be called once: get() empties the future, and ended_within(), process() and waits_at_fifo()
// need it valid.
ToolRun HeldRun::result() { return run_.get(); }

}  // namespace tobrevin
