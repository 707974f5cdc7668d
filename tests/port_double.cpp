// The test double of the port: recording, failing, interrupting and
// pausing calls on their way to the system's port.
#include "tests/port_double.h"

#include <algorithm>
#include <chrono>

#include "update/update_run.h"

namespace tobrevin {
namespace {

// The run of the calling thread.
thread_local DoubleRun* current = nullptr;

const Port& real() { return system_port(); }

std::string flag(bool value) { return value ? "true" : "false"; }

// Functions that answer nothing are recorded by name alone.
void note(const char* function) {
  // The answer of reach is dropped: these functions have no result to fail with, so a scripted
  // failure only adds a "failed" entry before the plain name.
  current->reach(function);
  current->record_result(function);
}

void prepare_console() { note("prepare_console"); }

int read_input_byte() { return current->read_input_byte(); }

void write_line(const char* text) { current->write_line(text); }

// `open` is the system port's own function. A scripted failure returns before calling it, and
// reach has by then recorded the failure, so no second entry follows.
std::FILE* open_input(const char* function, std::FILE* (*open)(const char*), const char* name) {
  if (current->reach(function)) return nullptr;
  std::FILE* file = open(name);
  current->record_result(std::string(function) + " " + name + "=" + flag(file != nullptr));
  return file;
}

std::FILE* open_data_file(const char* name) {
  return open_input("open_data_file", real().open_data_file, name);
}

std::FILE* open_conversion_file(const char* name) {
  return open_input("open_conversion_file", real().open_conversion_file, name);
}

std::FILE* open_leftover(const char* name) {
  return open_input("open_leftover", real().open_leftover, name);
}

CreateResult create_temporary_file(const char* name, std::FILE*& file) {
  if (current->reach("create_temporary_file")) return CreateResult::Failed;
  const CreateResult result = real().create_temporary_file(name, file);
  // Picked by the numeric value of the result, so the words have to stay in the order of
  // CreateResult's enumerators.
  const char* words[] = {"created", "exists", "failed"};
  current->record_result(std::string("create_temporary_file ") + name + "=" +
                         words[static_cast<int>(result)]);
  return result;
}

// A call that answers yes or no: false when the script fails it.
template <typename... Args>
bool answer(const char* function, bool (*call)(Args...), const std::string& argument,
            Args... args) {
  if (current->reach(function)) return false;
  const bool result = call(args...);
  current->record_result(std::string(function) + argument + "=" + flag(result));
  return result;
}

bool lock_temporary_file(std::FILE* file) {
  return answer("lock_temporary_file", real().lock_temporary_file, "", file);
}

bool still_claimable(std::FILE* file, const char* name, std::FILE* data, std::FILE* conversion) {
  return answer("still_claimable", real().still_claimable, std::string(" ") + name, file, name,
                data, conversion);
}

bool flush_file(std::FILE* file) { return answer("flush_file", real().flush_file, "", file); }

bool copy_access(std::FILE* file, std::FILE* like) {
  return answer("copy_access", real().copy_access, "", file, like);
}

bool sync_file(std::FILE* file) { return answer("sync_file", real().sync_file, "", file); }

bool sync_folder_of(const char* path) {
  return answer("sync_folder_of", real().sync_folder_of, std::string(" ") + path, path);
}

// A failed close still closes, as a failed fclose does.
bool close_file(std::FILE* file) {
  const bool fails = current->reach("close_file");
  // The real close stands left of && so that it runs even when the script fails the call; the
  // other way round, the stream would stay open. A scripted failure leaves two entries,
  // "close_file failed" and "close_file=false".
  const bool closed = real().close_file(file) && !fails;
  current->record_result("close_file=" + flag(closed));
  return closed;
}

int keep_lock(std::FILE* file) {
  if (current->reach("keep_lock")) return -1;
  const int lock = real().keep_lock(file);
  // Only whether a lock was kept is recorded, not its number, which tests could not predict.
  current->record_result("keep_lock=" + flag(lock >= 0));
  return lock;
}

void release_lock(int lock) {
  // Recorded before the release, so a run paused at this call still holds its lock.
  note("release_lock");
  real().release_lock(lock);
}

bool can_rename_over(const char* from, const char* to) {
  return answer("can_rename_over", real().can_rename_over,
                std::string(" ") + from + " " + to, from, to);
}

bool remove_file(const char* name) {
  return answer("remove_file", real().remove_file, std::string(" ") + name, name);
}

bool rename_file(const char* from, const char* to) {
  return answer("rename_file", real().rename_file, std::string(" ") + from + " " + to, from,
                to);
}

// Interrupts are the script's alone: the test process's own signals are
// left as they are.
void watch_interrupts() { note("watch_interrupts"); }

bool interrupted() { return current->interrupted(); }

int end_interrupted() {
  note("end_interrupted");
  return INTERRUPTED_STATUS;
}

void hold_interrupts() {
  // The hold takes effect only after this call has passed reach, so an interrupt scripted for
  // hold_interrupts itself still arrives.
  note("hold_interrupts");
  current->hold_interrupts();
}

Port make_double_port() {
  Port port = {};
  port.prepare_console = prepare_console;
  port.read_input_byte = read_input_byte;
  port.write_line = write_line;
  port.open_data_file = open_data_file;
  port.open_conversion_file = open_conversion_file;
  port.create_temporary_file = create_temporary_file;
  port.open_leftover = open_leftover;
  port.lock_temporary_file = lock_temporary_file;
  port.still_claimable = still_claimable;
  port.flush_file = flush_file;
  port.copy_access = copy_access;
  port.sync_file = sync_file;
  port.sync_folder_of = sync_folder_of;
  port.close_file = close_file;
  port.keep_lock = keep_lock;
  port.release_lock = release_lock;
  port.can_rename_over = can_rename_over;
  port.remove_file = remove_file;
  port.rename_file = rename_file;
  port.watch_interrupts = watch_interrupts;
  port.interrupted = interrupted;
  port.end_interrupted = end_interrupted;
  port.hold_interrupts = hold_interrupts;
  return port;
}

}  // namespace

const Port& double_port() {
  // One table serves the runs of all threads: it holds no state of a run, since its functions find
  // theirs through `current`.
  static const Port port = make_double_port();
  return port;
}

DoubleRun::Current::Current(DoubleRun* run) { current = run; }
// Resets to null rather than to the run before, so calls of within must not be nested in one
// thread: the outer step would go on without a run.
DoubleRun::Current::~Current() { current = nullptr; }

int DoubleRun::run() {
  return within([] { return run_update(double_port()); });
}

bool DoubleRun::wait_until_paused() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Comparing counters instead of waiting for a bare signal means a pause reached before this call
  // is not missed: with 1 reached and 0 seen it returns at once, and the next call waits for the
  // second.
  if (!changed_.wait_for(lock, std::chrono::seconds(30),
                         [this] { return pauses_reached_ > pauses_seen_; })) {
    return false;
  }
  ++pauses_seen_;
  return true;
}

void DoubleRun::resume() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Resumes are counted too, so one that comes before its pause is kept and lets that pause
  // through.
  ++pauses_resumed_;
  changed_.notify_all();
}

std::string DoubleRun::console() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return console_;
}

std::vector<std::string> DoubleRun::calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

bool DoubleRun::called(const std::string& prefix) const {
  // Searches a copy, because calls() takes the mutex itself and gives it back before the search.
  const std::vector<std::string> all = calls();
  return std::any_of(all.begin(), all.end(), [&](const std::string& call) {
    return call.compare(0, prefix.size(), prefix) == 0;
  });
}

// Reading bypasses reach, as write_line does: neither appears in calls(), and the script cannot
// pause, interrupt or fail them by name.
int DoubleRun::read_input_byte() {
  if (input_at_ < script_.input.size()) {
    // The cast keeps bytes from 0x80 up positive where char is signed: 0xE9 is returned as 233,
    // not -23.
    return static_cast<unsigned char>(script_.input[input_at_++]);
  }
  return script_.input_fails ? INPUT_FAILED : INPUT_END;
}

void DoubleRun::write_line(const char* text) {
  std::lock_guard<std::mutex> lock(mutex_);
  console_ += text;
  console_ += '\n';
}

bool DoubleRun::matches(const std::vector<PortCall>& list, const std::string& function,
                        int occurrence) {
  return std::any_of(list.begin(), list.end(), [&](const PortCall& call) {
    return call.function == function && call.occurrence == occurrence;
  });
}

// Works in a fixed order: count the call, pause, note an interrupt, then decide on failure. One
// call can thus meet all three, and the interrupt arrives only after the pause has been resumed.
bool DoubleRun::reach(const char* function) {
  int occurrence = 1;
  {
    // Held for the count alone: the pause below and record_result lock the same mutex, which a
    // thread must not lock twice.
    std::lock_guard<std::mutex> lock(mutex_);
    auto count = std::find_if(counts_.begin(), counts_.end(),
                              [&](const auto& entry) { return entry.first == function; });
    if (count == counts_.end()) {
      counts_.emplace_back(function, 1);
    } else {
      occurrence = ++count->second;
    }
  }
  if (matches(script_.pauses, function, occurrence)) {
    std::unique_lock<std::mutex> lock(mutex_);
    const int pause = ++pauses_reached_;
    changed_.notify_all();
    // Waiting gives up the mutex, so the test can read console() and calls() while the run stands
    // here. The second pause needs two resumes in all.
    changed_.wait(lock, [this, pause] { return pauses_resumed_ >= pause; });
  }
  // An interrupt that falls after hold_interrupts is dropped, not kept for later; one already
  // noted stays noted.
  if (!held_ && matches(script_.interrupts, function, occurrence)) interrupted_ = true;
  const bool fails = matches(script_.failures, function, occurrence);
  if (fails) record_result(std::string(function) + " failed");
  return fails;
}

void DoubleRun::record_result(const std::string& entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(entry);
}

}  // namespace tobrevin

namespace tobrevin {

PausedRun::PausedRun(RunScript script) : run_(std::move(script)) {
  // Started in the body, when all the members the thread uses have been initialised.
  thread_ = std::thread([this] { status_ = run_.run(); });
  // A run that ends without reaching a pause wakes nobody, so the constructor then takes the full
  // 30 seconds before paused() is false.
  paused_ = run_.wait_until_paused();
}

PausedRun::~PausedRun() {
  // After finish() the thread is no longer joinable and there is nothing to do; destroying a
  // joinable std::thread would end the process.
  if (thread_.joinable()) finish();
}

int PausedRun::finish() {
  // Gives a single resume, so the script should have one pause at most: a run standing at a second
  // would keep join waiting.
  run_.resume();
  thread_.join();
  // Needs no lock, as join makes the thread's write to status_ visible here.
  return status_;
}

}  // namespace tobrevin
