// The test double of the port: recording, failing, interrupting, pausing
// and cutting the power before calls on their way to the system's port,
// over streams of its own that do the same for every read and write.
#include "platform/port_double.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <utility>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "update/update_run.h"

namespace tobrevin {

// The working folder as the run changes it, and as a power cut would leave
// it: what each file has written and what it has synced, and the folder's
// names as its last sync left them, followed by the changes made since.
struct DoubleRun::Disk {
  struct File {
    // Contents as the run's writes have left them; a power cut loses whatever is here and not in
    // `synced`.
    Bytes written;
    Bytes synced;
  };
  // A name made (`from` empty), removed (`to` empty) or renamed.
  struct Change {
    std::string from;
    std::string to;
    // Index into `files`. Only a made name uses it; a removal or rename takes the file from the
    // name's own entry.
    int file = -1;
  };

  // A file's index is its identity in the maps below, so entries are never erased or moved, not
  // even when the file is removed: a power cut may bring its name back.
  std::vector<File> files;
  std::map<std::pair<dev_t, ino_t>, int> file_of_inode;
  std::map<std::string, int> synced_names;
  // Kept in the order they were made, since both apply() and states() depend on it.
  std::vector<Change> unsynced;
  bool loaded = false;

  // The folder's regular files when the run starts, all counted as synced.
  void load() {
    namespace fs = std::filesystem;
    loaded = true;
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
      struct stat seen;
      const std::string name = entry.path().filename().string();
      // lstat does not follow links, so a symbolic link is left out here just as a folder is.
      if (::lstat(name.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode)) continue;
      const Bytes bytes = read_file(name);
      // The size before push_back is the index the file is about to get: the first file is 0, the
      // next 1.
      file_of_inode[{seen.st_dev, seen.st_ino}] = static_cast<int>(files.size());
      synced_names[name] = static_cast<int>(files.size());
      files.push_back({bytes, bytes});
    }
  }

  // The file that `fd` has open; a new, empty one when `made` or unknown.
  int file_of(int fd, bool made) {
    struct stat seen;
    // With -1 the file is not followed: write() and sync_file() skip it.
    if (::fstat(fd, &seen) != 0) return -1;
    const std::pair<dev_t, ino_t> inode = {seen.st_dev, seen.st_ino};
    const auto known = file_of_inode.find(inode);
    // The system may give a new file the inode number of a removed one, so a file just made must
    // not take over the old entry and its bytes.
    if (!made && known != file_of_inode.end()) return known->second;
    file_of_inode[inode] = static_cast<int>(files.size());
    files.push_back({});
    return file_of_inode[inode];
  }

  void write(int file, long offset, const void* bytes, std::size_t count) {
    // A negative offset is a failed ftell; without a position the bytes cannot be placed.
    if (file < 0 || offset < 0) return;
    Bytes& written = files[file].written;
    const std::size_t end = static_cast<std::size_t>(offset) + count;
    // Only ever grows: 3 bytes at offset 4 of a 5-byte file end at 7 and lengthen it, while the
    // same write to a 20-byte file keeps the bytes after it.
    if (written.size() < end) written.resize(end);
    std::memcpy(written.data() + offset, bytes, count);
  }

  // Only names in the working folder itself are followed.
  static bool followed(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos;
  }

  void change(const std::string& from, const std::string& to, int file = -1) {
    // An empty name marks a made or removed file and passes; a change with either name in another
    // folder is left out whole.
    if ((from.empty() || followed(from)) && (to.empty() || followed(to))) {
      unsynced.push_back({from, to, file});
    }
  }

  static void apply(const Change& change, std::map<std::string, int>& names) {
    // Making a name that is already there points it at the new file.
    if (change.from.empty()) {
      names[change.to] = change.file;
      return;
    }
    const auto named = names.find(change.from);
    const int file = named == names.end() ? -1 : named->second;
    // Erased before the new name is set, so that renaming a name to itself keeps it. With a=0 and
    // b=1, renaming a to b leaves only b=0; a name that is not there changes nothing.
    if (named != names.end()) names.erase(named);
    if (!change.to.empty() && file >= 0) names[change.to] = file;
  }

  void sync_folder() {
    // Oldest first: a rename finds its file only after the change that made the name.
    for (const Change& change : unsynced) apply(change, synced_names);
    unsynced.clear();
  }

  static bool share_a_name(const Change& a, const Change& b) {
    for (const std::string* name : {&a.from, &a.to}) {
      // Empty names are skipped, or any two made files would seem to share one and could not reach
      // the disk independently.
      if (!name->empty() && (*name == b.from || *name == b.to)) return true;
    }
    return false;
  }

  // Each set of unsynced changes that may have reached the disk: with a
  // change, every earlier one of the same names.
  std::vector<FolderContents> states() const {
    std::vector<FolderContents> found;
    // One bit for each change, so 3 changes give 8 sets. The number doubles with each change, and
    // the shift needs fewer changes than size_t has bits.
    const std::size_t sets = std::size_t{1} << unsynced.size();
    for (std::size_t set = 0; set < sets; ++set) {
      bool whole = true;
      for (std::size_t i = 0; i < unsynced.size() && whole; ++i) {
        if ((set >> i & 1) == 0) continue;
        for (std::size_t j = 0; j < i && whole; ++j) {
          // Change i is in the set; an earlier change j of a shared name that is not in it rules
          // the set out. With "make t", "rename t to d" and "remove x" as bits 0 to 2, sets 2 and
          // 6 hold the rename without the make, and 6 of the 8 remain.
          whole = (set >> j & 1) != 0 || !share_a_name(unsynced[i], unsynced[j]);
        }
      }
      if (!whole) continue;
      std::map<std::string, int> names = synced_names;
      for (std::size_t i = 0; i < unsynced.size(); ++i) {
        // Applied in the order they were made, on a fresh copy of the names last synced.
        if ((set >> i & 1) != 0) apply(unsynced[i], names);
      }
      FolderContents contents;
      // Takes the synced bytes, not the written ones, so a new file whose name arrived before any
      // sync of its contents shows up empty.
      for (const auto& [name, file] : names) contents[name] = files[file].synced;
      // Different sets can lead to the same folder, as when a file is made and removed again; each
      // state is listed once.
      if (std::find(found.begin(), found.end(), contents) == found.end()) {
        found.push_back(contents);
      }
    }
    return found;
  }
};

namespace {

// The run of the calling thread.
thread_local DoubleRun* current = nullptr;

const Port& real() { return system_port(); }

// ---- The double's streams ------------------------------------------------

// A stream the double hands out, over the system's own (unbuffered, so that
// every byte the double passes on reaches the system at once).
struct DoubleStream {
  // The stream callbacks find their run here and do not use `current`.
  DoubleRun* run;
  std::FILE* system;
  std::string name;
  // Index into Disk::files, or -1 when the file is not followed.
  int file;  // in the run's disk
};

// Runs in different threads share the map below, so each access to it takes this lock.
std::mutex streams_mutex;
// From the handle the run holds to the double's data behind it. wrap() adds an entry and
// close_file() takes it out.
std::map<std::FILE*, DoubleStream*> streams;

// The pointer is used after the lock is released; it stays good until the stream is closed, when
// close_stream() deletes it.
DoubleStream* stream_of(std::FILE* file) {
  std::lock_guard<std::mutex> lock(streams_mutex);
  const auto found = streams.find(file);
  return found == streams.end() ? nullptr : found->second;
}

// The system's stream behind one of the double's, or null.
std::FILE* system_of(std::FILE* file) {
  DoubleStream* stream = file == nullptr ? nullptr : stream_of(file);
  return stream == nullptr ? nullptr : stream->system;
}

ssize_t read_stream(void* cookie, char* buffer, std::size_t size) {
  DoubleStream& stream = *static_cast<DoubleStream*>(cookie);
  // reach() comes before the system is touched, so a pause, interrupt, failure or power cut takes
  // effect ahead of the read.
  const Answer refused = stream.run->reach(Call::Read, stream.name);
  if (refused != Answer::None) {
    stream.run->record(Call::Read, stream.name, refused);
    return -1;
  }
  const std::size_t count = std::fread(buffer, 1, size, stream.system);
  // fread gives 0 both at the end and on an error; only ferror tells them apart. stdio expects 0
  // for the end and -1 for an error, though both are recorded as No.
  const bool failed = count == 0 && std::ferror(stream.system) != 0;
  stream.run->record(Call::Read, stream.name, count > 0 ? Answer::Yes : Answer::No, count);
  return failed ? -1 : static_cast<ssize_t>(count);
}

ssize_t write_stream(void* cookie, const char* buffer, std::size_t size) {
  DoubleStream& stream = *static_cast<DoubleStream*>(cookie);
  const Answer refused = stream.run->reach(Call::Write, stream.name);
  if (refused != Answer::None) {
    stream.run->record(Call::Write, stream.name, refused);
    // A cookie's write function reports an error as 0; unlike the read function it must not return
    // a negative number.
    return 0;
  }
  // Taken before the fwrite, which moves the position on.
  const long offset = std::ftell(stream.system);
  const std::size_t count = std::fwrite(buffer, 1, size, stream.system);
  // Uses `count`, so that after a short write the disk holds only the bytes the system took.
  stream.run->disk().write(stream.file, offset, buffer, count);
  stream.run->record(Call::Write, stream.name, count == size ? Answer::Yes : Answer::No, count);
  return static_cast<ssize_t>(count);
}

// Seeks are neither counted nor recorded, so they do not shift the numbering of a script's steps
// or its power cut. stdio requires the resulting position to be put back into `offset`.
int seek_stream(void* cookie, off64_t* offset, int whence) {
  DoubleStream& stream = *static_cast<DoubleStream*>(cookie);
  if (::fseeko(stream.system, *offset, whence) != 0) return -1;
  *offset = ::ftello(stream.system);
  return 0;
}

// Closing the double's stream closes the system's: the close's verdict is
// the system's unless a write of the last bytes failed before it.
int close_stream(void* cookie) {
  DoubleStream* stream = static_cast<DoubleStream*>(cookie);
  // The last use of the system's stream; the cookie made by wrap() is freed right after it.
  const bool closed = real().close_file(stream->system);
  delete stream;
  return closed ? 0 : -1;
}

// The double's stream over `system` (null stays null), for the run's file
// `name`; `made` when the run has just created it.
std::FILE* wrap(std::FILE* system, const std::string& name, const char* mode, bool made) {
  if (system == nullptr) return nullptr;
  // setvbuf has to come before any other operation on the stream.
  std::setvbuf(system, nullptr, _IONBF, 0);
  DoubleStream* stream =
      new DoubleStream{current, system, name, current->disk().file_of(::fileno(system), made)};
  std::FILE* file =
      ::fopencookie(stream, mode, {read_stream, write_stream, seek_stream, close_stream});
  // wrap() owns the system's stream from the start, so when no handle can be made it closes that
  // stream itself and the caller just sees null.
  if (file == nullptr) {
    real().close_file(system);
    delete stream;
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(streams_mutex);
  streams[file] = stream;
  return file;
}

// ---- The table -------------------------------------------------------------

Answer yes_no(bool yes) { return yes ? Answer::Yes : Answer::No; }

// A call that answers yes or no: false when the script fails it or the
// power is out.
template <typename... Args>
bool answer(Call call, const std::string& file, bool (*system)(Args...), Args... args) {
  // The pattern of the whole table: reach() first, then the system if nothing was refused, then
  // record(). `current` must be set, so these functions are called inside DoubleRun::within().
  const Answer refused = current->reach(call, file);
  if (refused != Answer::None) {
    current->record(call, file, refused);
    return false;
  }
  const bool result = system(args...);
  current->record(call, file, yes_no(result));
  return result;
}

// A call that answers nothing.
template <typename... Args>
void act(Call call, const std::string& file, void (*system)(Args...), Args... args) {
  const Answer refused = current->reach(call, file);
  if (refused == Answer::None) system(args...);
  // A call that went through is recorded as None, a refused one with its reason.
  current->record(call, file, refused);
}

// Passed to act() where the system's function would touch the test process's own console or
// signals: the call is still counted and recorded.
void nothing() {}

void prepare_console() { act(Call::PrepareConsole, "", nothing); }

int read_input_byte() {
  const Answer refused = current->reach(Call::ReadInputByte);
  // A scripted failure reads as failed input, a power cut as the end of input.
  int c = refused == Answer::Scripted ? INPUT_FAILED : INPUT_END;
  if (refused == Answer::None) c = current->read_input_byte();
  current->record(Call::ReadInputByte, "", refused != Answer::None ? refused : yes_no(c >= 0),
                  c >= 0 ? 1 : 0);
  return c;
}

void write_line(const char* text) {
  const Answer refused = current->reach(Call::WriteLine);
  if (refused == Answer::None) current->write_line(text);
  // The text is recorded even when the call was refused, though console() then lacks the line.
  current->record(Call::WriteLine, "", refused, 0, text);
}

std::FILE* open_input(Call call, std::FILE* (*open)(const char*), const char* name) {
  const Answer refused = current->reach(call, name);
  if (refused != Answer::None) {
    current->record(call, name, refused);
    return nullptr;
  }
  // A failed open gives null, which wrap() passes through, and is recorded as No.
  std::FILE* file = wrap(open(name), name, "rb", false);
  current->record(call, name, yes_no(file != nullptr));
  return file;
}

std::FILE* open_data_file(const char* name) {
  return open_input(Call::OpenDataFile, real().open_data_file, name);
}

std::FILE* open_conversion_file(const char* name) {
  return open_input(Call::OpenConversionFile, real().open_conversion_file, name);
}

std::FILE* open_leftover(const char* name) {
  return open_input(Call::OpenLeftover, real().open_leftover, name);
}

CreateResult create_temporary_file(const char* name, std::FILE*& file) {
  const Answer refused = current->reach(Call::CreateTemporaryFile, name);
  if (refused != Answer::None) {
    current->record(Call::CreateTemporaryFile, name, refused);
    return CreateResult::Failed;
  }
  std::FILE* system = nullptr;
  CreateResult result = real().create_temporary_file(name, system);
  // `file` is set only for Created; on the other results the caller's pointer is left as it was.
  if (result == CreateResult::Created) {
    file = wrap(system, name, "w+b", true);
    // The new name may be lost in a power cut until the folder is synced, even if the file's own
    // bytes were synced.
    current->disk().change("", name, stream_of(file)->file);
  }
  // Indexed by the result's number, so the order here has to match that of CreateResult.
  const Answer answers[] = {Answer::Created, Answer::Exists, Answer::Failed};
  current->record(Call::CreateTemporaryFile, name, answers[static_cast<int>(result)]);
  return result;
}

std::string name_of(std::FILE* file) {
  DoubleStream* stream = file == nullptr ? nullptr : stream_of(file);
  return stream == nullptr ? "" : stream->name;
}

bool lock_temporary_file(std::FILE* file) {
  // The system's functions get the system's stream, as one made by fopencookie has no file
  // descriptor to lock or sync.
  return answer(Call::LockTemporaryFile, name_of(file), real().lock_temporary_file,
                system_of(file));
}

bool still_claimable(std::FILE* file, const char* name, std::FILE* data, std::FILE* conversion) {
  return answer(Call::StillClaimable, name, real().still_claimable, system_of(file), name,
                system_of(data), system_of(conversion));
}

// The double's buffer goes to the system's stream, which has none.
bool flush_stream(std::FILE* file) { return std::fflush(file) == 0; }

bool flush_file(std::FILE* file) {
  // Passes the double's own stream, since its buffer is the one to empty. The flush runs
  // write_stream(), so its Write calls are counted after FlushFile but recorded before it.
  return answer(Call::FlushFile, name_of(file), flush_stream, file);
}

bool copy_access(std::FILE* file, std::FILE* like) {
  return answer(Call::CopyAccess, name_of(file), real().copy_access, system_of(file),
                system_of(like));
}

bool sync_file(std::FILE* file) {
  const bool synced = answer(Call::SyncFile, name_of(file), real().sync_file, system_of(file));
  if (synced) {
    DoubleRun::Disk& disk = current->disk();
    const int written = stream_of(file)->file;
    // Only bytes already handed to write_stream() are in `written`; what still sits in the
    // double's buffer is not synced, so a flush has to come first.
    if (written >= 0) disk.files[written].synced = disk.files[written].written;
  }
  return synced;
}

bool sync_folder_of(const char* path) {
  const bool synced = answer(Call::SyncFolderOf, path, real().sync_folder_of, path);
  // A path without a slash lies in the working folder; syncing any other folder settles none of
  // the followed names.
  if (synced && std::strchr(path, '/') == nullptr) current->disk().sync_folder();
  return synced;
}

// A failed close still closes, as a failed fclose does; once the power is
// out it reaches no disk, since the double's streams then write nothing.
bool close_file(std::FILE* file) {
  // Read now, because the name can't be looked up once the entry is erased.
  const std::string name = name_of(file);
  const Answer refused = current->reach(Call::CloseFile, name);
  {
    std::lock_guard<std::mutex> lock(streams_mutex);
    // Erased before fclose: after it, another thread's new stream could get the same address, and
    // its entry would be the one removed.
    streams.erase(file);
  }
  // fclose stands first so that it runs even for a refused call. It writes the last buffered bytes
  // through write_stream(), then calls close_stream().
  const bool closed = std::fclose(file) == 0 && refused == Answer::None;
  current->record(Call::CloseFile, name, refused != Answer::None ? refused : yes_no(closed));
  return closed;
}

int keep_lock(std::FILE* file) {
  const std::string name = name_of(file);
  const Answer refused = current->reach(Call::KeepLock, name);
  const int lock = refused == Answer::None ? real().keep_lock(system_of(file)) : -1;
  current->record(Call::KeepLock, name, refused != Answer::None ? refused : yes_no(lock >= 0));
  return lock;
}

void release_lock(int lock) { act(Call::ReleaseLock, "", real().release_lock, lock); }

bool can_rename_over(const char* from, const char* to) {
  // Recorded under `to`, whereas rename_file() is recorded under `from`; a script's step must name
  // the file accordingly.
  return answer(Call::CanRenameOver, to, real().can_rename_over, from, to);
}

bool renew_access(int lock, const char* like) {
  return answer(Call::RenewAccess, like, real().renew_access, lock, like);
}

bool remove_file(const char* name) {
  const bool removed = answer(Call::RemoveFile, name, real().remove_file, name);
  // Logged only once the system has removed it. Until the next folder sync, states() gives both
  // outcomes, with and without the name.
  if (removed) current->disk().change(name, "");
  return removed;
}

bool rename_file(const char* from, const char* to) {
  const bool renamed = answer(Call::RenameFile, from, real().rename_file, from, to);
  if (renamed) current->disk().change(from, to);
  return renamed;
}

// Interrupts are the script's alone: the test process's own signals are
// left as they are.
void watch_interrupts() { act(Call::WatchInterrupts, "", nothing); }

bool interrupted() {
  const Answer refused = current->reach(Call::Interrupted);
  // reach() has already noted an interrupt scripted for this very call, so the call itself reports
  // it.
  const bool came = refused == Answer::None && current->interrupted();
  current->record(Call::Interrupted, "", refused != Answer::None ? refused : yes_no(came));
  return came;
}

int end_interrupted() {
  act(Call::EndInterrupted, "", nothing);
  // Returned even when the call was refused, as the caller needs a status either way.
  return INTERRUPTED_STATUS;
}

void hold_interrupts() {
  const Answer refused = current->reach(Call::HoldInterrupts);
  // From here on reach() notes no new interrupt; one noted earlier still stands. A refused call
  // holds nothing.
  if (refused == Answer::None) current->hold_interrupts();
  current->record(Call::HoldInterrupts, "", refused);
}

// Designated initializers must follow the order in which Port declares its members.
constexpr Port DOUBLE_PORT = {
    .prepare_console = prepare_console,
    .read_input_byte = read_input_byte,
    .write_line = write_line,
    .open_data_file = open_data_file,
    .open_conversion_file = open_conversion_file,
    .create_temporary_file = create_temporary_file,
    .open_leftover = open_leftover,
    .lock_temporary_file = lock_temporary_file,
    .still_claimable = still_claimable,
    .flush_file = flush_file,
    .copy_access = copy_access,
    .sync_file = sync_file,
    .sync_folder_of = sync_folder_of,
    .close_file = close_file,
    .keep_lock = keep_lock,
    .release_lock = release_lock,
    .can_rename_over = can_rename_over,
    .renew_access = renew_access,
    .remove_file = remove_file,
    .rename_file = rename_file,
    .watch_interrupts = watch_interrupts,
    .interrupted = interrupted,
    .end_interrupted = end_interrupted,
    .hold_interrupts = hold_interrupts,
};

}  // namespace

const Port& double_port() { return DOUBLE_PORT; }

const char* call_name(Call call) {
  // Without a default label, compilers can warn when a new Call has no name here.
  switch (call) {
    case Call::PrepareConsole: return "prepare_console";
    case Call::ReadInputByte: return "read_input_byte";
    case Call::WriteLine: return "write_line";
    case Call::OpenDataFile: return "open_data_file";
    case Call::OpenConversionFile: return "open_conversion_file";
    case Call::CreateTemporaryFile: return "create_temporary_file";
    case Call::OpenLeftover: return "open_leftover";
    case Call::LockTemporaryFile: return "lock_temporary_file";
    case Call::StillClaimable: return "still_claimable";
    case Call::FlushFile: return "flush_file";
    case Call::CopyAccess: return "copy_access";
    case Call::SyncFile: return "sync_file";
    case Call::SyncFolderOf: return "sync_folder_of";
    case Call::CloseFile: return "close_file";
    case Call::KeepLock: return "keep_lock";
    case Call::ReleaseLock: return "release_lock";
    case Call::CanRenameOver: return "can_rename_over";
    case Call::RenewAccess: return "renew_access";
    case Call::RemoveFile: return "remove_file";
    case Call::RenameFile: return "rename_file";
    case Call::WatchInterrupts: return "watch_interrupts";
    case Call::Interrupted: return "interrupted";
    case Call::EndInterrupted: return "end_interrupted";
    case Call::HoldInterrupts: return "hold_interrupts";
    case Call::Read: return "read";
    case Call::Write: return "write";
  }
  return "?";
}

DoubleRun::DoubleRun(RunScript script)
    : script_(std::move(script)),
      failures_reached_(script_.failures.size()),
      interrupts_reached_(script_.interrupts.size()),
      pauses_reached_list_(script_.pauses.size()),
      disk_(new Disk) {}

DoubleRun::~DoubleRun() {
  // Nothing after a power cut can be expected of the run.
  if (power_out_) {
    // Steps scripted for calls after the cut are never marked, as reach() returns before it looks
    // at them.
    delete disk_;
    return;
  }
  const std::pair<const std::vector<Step>*, const std::vector<bool>*> lists[] = {
      {&script_.failures, &failures_reached_},
      {&script_.interrupts, &interrupts_reached_},
      {&script_.pauses, &pauses_reached_list_}};
  for (const auto& [steps, reached] : lists) {
    for (std::size_t i = 0; i < steps->size(); ++i) {
      if ((*reached)[i]) continue;
      const Step& step = (*steps)[i];
      ADD_FAILURE() << "the run never reached " << call_name(step.call) << " #" << step.occurrence
                    << (step.file.empty() ? "" : " of " + step.file);
    }
  }
  // With a cut at 40 and a run of 25 calls, the test would have proved nothing about the cut, so
  // it fails. A `power_cut` of 0 never gets here.
  if (script_.power_cut > calls_made_) {
    ADD_FAILURE() << "the run ended after " << calls_made_ << " calls, before the power cut at "
                  << script_.power_cut;
  }
  delete disk_;
}

DoubleRun::Current::Current(DoubleRun* run) { current = run; }
// Sets null and not the previous run, so one within() must not be opened inside another on the
// same thread.
DoubleRun::Current::~Current() { current = nullptr; }

// The disk is read before the first call, so that a file the run makes
// is never taken for one that was there.
int DoubleRun::run() {
  disk();
  return within([] { return run_update(double_port()); });
}

bool DoubleRun::wait_until_paused() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Compares counts and does not rely on the signal alone, so a pause reached before this wait
  // began is still found.
  if (!changed_.wait_for(lock, std::chrono::seconds(30),
                         [this] { return pauses_reached_ > pauses_seen_; })) {
    return false;
  }
  ++pauses_seen_;
  return true;
}

void DoubleRun::resume() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Counted, not just signalled: a resume() that comes before the run reaches its pause lets it
  // straight through.
  ++pauses_resumed_;
  changed_.notify_all();
}

std::string DoubleRun::console() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return console_;
}

std::vector<CallRecord> DoubleRun::calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

int DoubleRun::count(Call call, const std::string& file) const {
  // Works on a copy. calls() takes the mutex itself, so it must not be held here.
  const std::vector<CallRecord> all = calls();
  return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const CallRecord& record) {
    return record.call == call && (file.empty() || record.file == file);
  }));
}

int DoubleRun::count(Call call, Answer answer, const std::string& file) const {
  const std::vector<CallRecord> all = calls();
  return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const CallRecord& record) {
    return record.call == call && record.answer == answer && (file.empty() || record.file == file);
  }));
}

DoubleRun::Disk& DoubleRun::disk() {
  // Not under the mutex, so another thread should ask for the disk or its states only while the
  // run is paused or has ended.
  if (!disk_->loaded) disk_->load();
  return *disk_;
}

std::vector<FolderContents> DoubleRun::states_after_power_cut() const {
  // The first use may still have to load the disk, which changes the object; hence the cast.
  return const_cast<DoubleRun*>(this)->disk().states();
}

int DoubleRun::read_input_byte() {
  if (input_at_ < script_.input.size()) {
    // Through unsigned char, a byte such as 0xE9 comes back as 233 and not as a negative number,
    // which would look like the end or a failure.
    return static_cast<unsigned char>(script_.input[input_at_++]);
  }
  return script_.input_fails ? INPUT_FAILED : INPUT_END;
}

void DoubleRun::write_line(const char* text) {
  std::lock_guard<std::mutex> lock(mutex_);
  console_ += text;
  console_ += '\n';
}

bool DoubleRun::matches(const std::vector<Step>& steps, Call call, const std::string& file,
                        std::vector<bool>& reached) {
  bool found = false;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    if (step.call != call || (!step.file.empty() && step.file != file)) continue;
    // Compares with the count that reach() has just raised. If b and then a are removed, the
    // second call matches both {RemoveFile, 2} and {RemoveFile, 1, "a"}.
    if (counts_[{call, step.file}] != step.occurrence) continue;
    reached[i] = true;
    // The loop goes on after a match, so that two steps naming the same call are both marked as
    // reached.
    found = true;
  }
  return found;
}

Answer DoubleRun::reach(Call call, const std::string& file) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++calls_made_;
    // Counts start at 1, so a `power_cut` of 0 never matches. Nothing turns the power back on.
    if (calls_made_ == script_.power_cut) power_out_ = true;
    // Each call is counted twice, once for its kind and once for its kind and file; a call without
    // a file counts only under "".
    ++counts_[{call, ""}];
    if (!file.empty()) ++counts_[{call, file}];
  }
  if (power_out_) return Answer::PowerOut;
  if (matches(script_.pauses, call, file, pauses_reached_list_)) {
    std::unique_lock<std::mutex> lock(mutex_);
    const int pause = ++pauses_reached_;
    changed_.notify_all();
    // The n-th pause waits for the n-th resume(). Waiting gives up the mutex, so the test can
    // meanwhile read console() and calls() and call resume().
    changed_.wait(lock, [this, pause] { return pauses_resumed_ >= pause; });
  }
  const bool interrupt = matches(script_.interrupts, call, file, interrupts_reached_);
  // An interrupt that arrives while held still marks its step as reached, but interrupted() does
  // not report it.
  if (interrupt && !held_) interrupted_ = true;
  // Looked at last, so a call that is to fail can also pause or be interrupted first.
  return matches(script_.failures, call, file, failures_reached_) ? Answer::Scripted
                                                                   : Answer::None;
}

void DoubleRun::record(Call call, const std::string& file, Answer answer, std::size_t bytes,
                       const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back({call, file, answer, bytes, text});
}

}  // namespace tobrevin

namespace tobrevin {

PausedRun::PausedRun(RunScript script) : run_(std::move(script)) {
  // Started in the body, once all members are initialised, since the thread uses `run_` and
  // `status_` at once.
  thread_ = std::thread([this] { status_ = run_.run(); });
  paused_ = run_.wait_until_paused();
}

PausedRun::~PausedRun() {
  // After finish() the thread is no longer joinable. Destroying one that still is would end the
  // program.
  if (thread_.joinable()) finish();
}

int PausedRun::finish() {
  // One resume lets go of one pause, so the script may hold only one; at a second the join below
  // would never return. If the run never paused, this does nothing.
  run_.resume();
  // The thread writes `status_`, so it can be read only after the join.
  thread_.join();
  return status_;
}

}  // namespace tobrevin
