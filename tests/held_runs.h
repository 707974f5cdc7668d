// Programs held at a moment the test chooses: started in a thread of the
// test, found by the folder they run in, and waited on at an event (a FIFO
// opened for reading, an open that waits for a FIFO's writer), each wait
// bounded, so that the test can send a signal or feed the FIFO there.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <sys/types.h>

#include "tests/tool_runner.h"

namespace tobrevin {

// How long any one wait for an event is allowed: far more than any run
// needs, so that reaching it means the event never comes.
constexpr std::chrono::milliseconds EVENT_BOUND{20000};

// Waits until `event` holds, asking again every few milliseconds, for at
// most `bound`. False when it never held.
bool wait_until(const std::function<bool()>& event,
                std::chrono::milliseconds bound = EVENT_BOUND);

// The process whose current folder is `folder`, or 0 when no process, or
// more than one, runs there.
pid_t process_in(const std::string& folder);

// Whether process `pid` is blocked in the open of a FIFO, waiting for a
// program at its other end.
bool waits_at_fifo(pid_t pid);

// Opens the FIFO at `path` for writing once a program holds it open for
// reading. -1 when none did within the bound.
int open_fifo_writer(const std::string& path, std::chrono::milliseconds bound = EVENT_BOUND);

// Writes all of `bytes` to `fd` and closes it; false if a write fails.
bool write_and_close(int fd, const std::vector<unsigned char>& bytes);

// A program running in a thread of its own, in `folder`, until it ends.
// A process still running when this goes is killed, so that no test waits
// on it for ever.
class HeldRun {
 public:
  HeldRun(const std::vector<std::string>& command, const std::string& folder,
          const std::string& input, const RunOptions& options = {});
  ~HeldRun();
  HeldRun(const HeldRun&) = delete;
  HeldRun& operator=(const HeldRun&) = delete;

  // The process, once it has started in its folder (0 if it never did).
  pid_t process();
  // Waits until the program is blocked in the open of a FIFO, waiting for
  // its other end. False when it ended first, or was not there within the
  // bound.
  bool waits_at_fifo();
  // Whether the program ended within `bound`.
  bool ended_within(std::chrono::milliseconds bound);
  // How the program ended; waits for it.
  ToolRun result();

 private:
  std::string folder_;
  std::future<ToolRun> run_;
};

}  // namespace tobrevin
