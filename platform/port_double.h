// A port for tests: it forwards every call to the system's and records it,
// and on request makes a chosen call fail, lets an interrupt arrive just
// before it, stops the run there until the test lets it go on, or cuts the
// power there. The files the run opens are streams of the double's own, so
// that every read, write, flush and close is seen too, and what each file
// wrote is kept apart from what it synced. Each thread is one run, with a
// console of its own, so that two runs in one test can be put through their
// steps in an order the test chooses.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/fixtures.h"
#include "platform/port.h"

namespace tobrevin {

// The port's functions, one for each entry of Port, and the two things the
// double's streams do with their files.
enum class Call {
  PrepareConsole,
  ReadInputByte,
  WriteLine,
  OpenDataFile,
  OpenConversionFile,
  CreateTemporaryFile,
  OpenLeftover,
  LockTemporaryFile,
  StillClaimable,
  FlushFile,
  CopyAccess,
  SyncFile,
  SyncFolderOf,
  CloseFile,
  KeepLock,
  ReleaseLock,
  CanRenameOver,
  RenewAccess,
  RemoveFile,
  RenameFile,
  WatchInterrupts,
  Interrupted,
  EndInterrupted,
  HoldInterrupts,
  Read,   // a stream takes bytes from its file
  Write,  // a stream hands bytes to its file
};

// The entry's name as in Port ("remove_file"), or "read" and "write".
const char* call_name(Call call);

// The n-th call (from 1) of one kind in a run; with `file`, the n-th of
// those made on that file (as the run named it). {Call::RemoveFile, 2} is
// the run's second remove_file; {Call::Read, 1, "tobrevin.cnv"} its first
// read of the conversion file.
struct Step {
  Call call;
  int occurrence = 1;
  std::string file = "";
};

// What a recorded call answered.
enum class Answer {
  None,      // it answers nothing
  Yes,       // true, a stream, a lock, or bytes moved
  No,        // false, null, -1, or no bytes
  Created,   // create_temporary_file's three answers
  Exists,
  Failed,
  Scripted,  // the script failed it; the system was not asked
  PowerOut,  // the power was cut before it; the system was not asked
};

// One call of a run, in order.
struct CallRecord {
  Call call;
  std::string file;  // the name it was given or the stream's file; "" if none
  Answer answer = Answer::None;
  std::size_t bytes = 0;  // for reads and writes, the bytes moved
  std::string text;       // for write_line, the line
};

// What the run meets. A step in `failures` fails without reaching the
// system (a stream is still closed, so nothing leaks); at a step in
// `interrupts` an interrupt arrives just before the call; at a step in
// `pauses` the run waits before the call until resume(). A step that the
// run never reaches fails the test. With `power_cut` set (from 1), the
// power goes just before the run's `power_cut`-th call of any kind: that
// call and every later one reach nothing, as if the machine had stopped.
struct RunScript {
  std::string input;           // standard input, then its end
  bool input_fails = false;    // after `input`, reading fails instead of ending
  std::vector<Step> failures;
  std::vector<Step> interrupts;
  std::vector<Step> pauses;
  int power_cut = 0;
};

// What an interrupted run returns in the double, in place of ending the
// test's process: the status a shell shows for Ctrl+C.
constexpr int INTERRUPTED_STATUS = 130;

// The names of one folder and the bytes each holds.
using FolderContents = std::map<std::string, Bytes>;

// One run of the update over the double port. Its disk is the working
// folder; the files there when the run starts count as synced.
class DoubleRun {
 public:
  explicit DoubleRun(RunScript script);
  // Fails the test for every scripted step the run never reached.
  ~DoubleRun();
  DoubleRun(const DoubleRun&) = delete;
  DoubleRun& operator=(const DoubleRun&) = delete;

  // Runs the update in the calling thread and returns its exit status.
  int run();
  // Calls `step` in the calling thread as part of this run, so that what
  // it asks of double_port() comes from this run's script.
  template <typename Action>
  auto within(Action action) {
    Current scope(this);
    return action();
  }

  // Blocks until the run stands at its next pause, for 30 seconds at most
  // (false then); resume() lets it go on. Both are called from another
  // thread than the run's.
  bool wait_until_paused();
  void resume();

  // Everything the run wrote to its console, each line with a line feed.
  std::string console() const;
  // Every call of the run, in order.
  std::vector<CallRecord> calls() const;
  // How many calls of `call` the run made that answered `answer`
  // (any answer when not given), on `file` when it is given.
  int count(Call call, const std::string& file = "") const;
  int count(Call call, Answer answer, const std::string& file = "") const;
  bool called(Call call) const { return count(call) > 0; }

  // Every state the working folder may be found in after the power cut
  // (or, with none, after the run had ended and the power went then): each
  // file keeps only what it had synced, and each change of a name stands
  // only if its folder was synced after it, where a change that stands
  // brings every earlier change of the same names with it.
  std::vector<FolderContents> states_after_power_cut() const;

  // Used by the double's functions: counts and records the call, and acts
  // on the script. Returns Scripted when the call is to fail, PowerOut
  // when the power is off, None otherwise. Waits here at a pause; an
  // interrupt arriving here is noted.
  Answer reach(Call call, const std::string& file = "");
  void record(Call call, const std::string& file, Answer answer, std::size_t bytes = 0,
              const std::string& text = "");
  int read_input_byte();
  void write_line(const char* text);
  bool interrupted() const { return interrupted_; }
  void hold_interrupts() { held_ = true; }
  bool power_out() const { return power_out_; }

  // The disk as the run changes it, for the double's functions; read from
  // the working folder when first asked for.
  struct Disk;
  Disk& disk();

 private:
  // Makes a run the calling thread's for as long as it lives.
  struct Current {
    explicit Current(DoubleRun* run);
    ~Current();
  };

  bool matches(const std::vector<Step>& steps, Call call, const std::string& file,
               std::vector<bool>& reached);

  RunScript script_;
  std::vector<bool> failures_reached_;
  std::vector<bool> interrupts_reached_;
  std::vector<bool> pauses_reached_list_;
  std::size_t input_at_ = 0;
  std::string console_;
  std::vector<CallRecord> calls_;
  std::map<std::pair<Call, std::string>, int> counts_;
  int calls_made_ = 0;
  bool interrupted_ = false;
  bool held_ = false;
  bool power_out_ = false;
  Disk* disk_;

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
