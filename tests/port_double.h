// A port for tests: it forwards every call to the system's and records it,
// and on request makes a chosen call fail, lets an interrupt arrive just
// before it, or stops the run there until the test lets it go on. Each
// thread is one run, with a console of its own, so that two runs in one
// test can be put through their steps in an order the test chooses.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace tobrevin {

// The n-th call (from 1) of one of the port's functions in a run, named as
// in Port: {"remove_file", 2} is the run's second remove_file.
struct PortCall {
  std::string function;
  int occurrence = 1;
};

// What the run meets. A call in `failures` fails without reaching the
// system (a stream is still closed, so nothing leaks); at `interrupt` an
// interrupt arrives just before the call; at `pause` the run waits before
// the call until resume().
struct RunScript {
  std::string input;           // standard input, then its end
  bool input_fails = false;    // after `input`, reading fails instead of ending
  std::vector<PortCall> failures;
  std::vector<PortCall> interrupts;
  std::vector<PortCall> pauses;
};

// What an interrupted run returns in the double, in place of ending the
// test's process: the status a shell shows for Ctrl+C.
constexpr int INTERRUPTED_STATUS = 130;

// One run of the update over the double port.
class DoubleRun {
 public:
  explicit DoubleRun(RunScript script) : script_(std::move(script)) {}

  // Runs the update in the calling thread and returns its exit status.
  int run();
  // Calls `step` in the calling thread as part of this run, so that what
  // it asks of double_port() comes from this run's script.
  template <typename Step>
  auto within(Step step) {
    Current scope(this);
    return step();
  }

  // Blocks until the run stands at its next pause, for 30 seconds at most
  // (false then); resume() lets it go on. Both are called from another
  // thread than the run's.
  bool wait_until_paused();
  void resume();

  // Everything the run wrote to its console, each line with a line feed.
  std::string console() const;
  // Every port call of the run, in order, as "function argument=result"
  // ("remove_file tobrevin.tmp=true", "lock_temporary_file=false").
  std::vector<std::string> calls() const;
  // Whether the run made a call that `prefix` begins.
  bool called(const std::string& prefix) const;

  // Used by the double's functions.
  int read_input_byte();
  void write_line(const char* text);
  // Records `function` and acts on the script: true when the call is to
  // fail. Waits here at a pause; an interrupt arriving here is noted.
  bool reach(const char* function);
  void record_result(const std::string& entry);
  bool interrupted() const { return interrupted_; }
  void hold_interrupts() { held_ = true; }

 private:
  // Makes a run the calling thread's for as long as it lives.
  struct Current {
    explicit Current(DoubleRun* run);
    ~Current();
  };

  bool matches(const std::vector<PortCall>& list, const std::string& function, int occurrence);

  RunScript script_;
  std::size_t input_at_ = 0;
  std::string console_;
  std::vector<std::string> calls_;
  std::vector<std::pair<std::string, int>> counts_;
  bool interrupted_ = false;
  bool held_ = false;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int pauses_reached_ = 0;  // pauses the run has stood at
  int pauses_seen_ = 0;     // of those, the ones wait_until_paused returned for
  int pauses_resumed_ = 0;
};

// A run of the update in a thread of its own, started by the constructor,
// which returns once the run stands at its script's first pause. What the
// run did is seen through ->; finish() lets it go on to its end.
class PausedRun {
 public:
  explicit PausedRun(RunScript script);
  ~PausedRun();  // lets an unfinished run end, so that no thread is left
  PausedRun(const PausedRun&) = delete;
  PausedRun& operator=(const PausedRun&) = delete;

  const DoubleRun* operator->() const { return &run_; }
  // Whether the run reached its pause: a run that never does has ended.
  bool paused() const { return paused_; }
  // Resumes the run; returns its exit status once it has ended.
  int finish();

 private:
  DoubleRun run_;
  int status_ = -1;
  bool paused_ = false;
  std::thread thread_;
};

// The double's table; each function acts for the DoubleRun that is running
// in the calling thread.
const Port& double_port();

}  // namespace tobrevin
