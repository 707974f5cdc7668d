// The update run, top to bottom as the user sees it.
#include "update/update_run.h"

#include "patch/first_look.h"

namespace tobrevin {
namespace {

constexpr int CTRL_Z = 26;

const char* const BANNER[] = {
    "",
    "Tobrevin update",
    "",
    "\tThis program updates the Kelvane game 'Tobrevin' release 21",
    "\tto release 26. The original data will be lost, so make sure",
    "\tthat you have made a backup copy!",
    "",
    "Type the name of the data file (eg tobrevin.dat):",
};

// Closes a stream that is open; a failed close is not looked at here, since
// the temporary file's last close is finish_temporary's to judge.
void close_stream(const Port& port, Stream& stream) {
  if (stream.file != nullptr) port.close_file(stream.file);
  stream.file = nullptr;
}

// The one way this run's temporary file goes away: removed while the run still
// holds it (through its stream, or `lock` once that is closed), and only if
// this run made it. Then the stream, if still open, and the lock go too.
void discard_claimed(const Port& port, UpdateFiles& files, int lock) {
  if (files.temporary.was_opened) port.remove_file(TEMPORARY_FILE_NAME);
  close_stream(port, files.temporary);
  port.release_lock(lock);
}

// Whether a leftover temporary file may go: it does not hold a sound data file
// (of any release), which would be somebody's data, such as the only copy
// of an update whose replacement failed. One that cannot be read is kept.
bool may_be_removed(std::FILE* leftover) {
  FirstLook look;
  return look_at_data_file(leftover, look) && look.soundness != Soundness::Sound;
}

// Removes a temporary file that an earlier run left behind, if it may go: the
// running user's own, not sound, and locked by this run and checked again
// under its name, so that it cannot be another run's. Removed before it is
// closed, so that no other run can lock it in between. False when it stays.
bool remove_leftover(const Port& port, const UpdateFiles& files) {
  std::FILE* leftover = port.open_leftover(TEMPORARY_FILE_NAME);
  if (leftover == nullptr) return false;
  const bool removed =
      port.lock_temporary_file(leftover) &&
      port.still_claimable(leftover, TEMPORARY_FILE_NAME, files.data.file, files.conversion.file) &&
      may_be_removed(leftover) && port.remove_file(TEMPORARY_FILE_NAME);
  port.close_file(leftover);
  return removed;
}

// Makes the temporary file new, so that no byte of the new data goes into a
// file that existed before the run, and claims it: locked, and still
// under its name. A name taken again after a leftover went is another
// run's: this run then stops without opening it. A run that loses the
// claim of a file it made removes nothing, since the file is no longer
// its own to remove.
bool claim_temporary_file(const Port& port, UpdateFiles& files) {
  std::FILE* file = nullptr;
  CreateResult created = port.create_temporary_file(TEMPORARY_FILE_NAME, file);
  if (created == CreateResult::Exists && remove_leftover(port, files)) {
    created = port.create_temporary_file(TEMPORARY_FILE_NAME, file);
  }
  if (created != CreateResult::Created) return false;
  if (!port.lock_temporary_file(file) ||
      !port.still_claimable(file, TEMPORARY_FILE_NAME, files.data.file, files.conversion.file)) {
    port.close_file(file);
    return false;
  }
  files.temporary.file = file;
  files.temporary.was_opened = true;
  return true;
}

// Opens the data, conversion and temporary streams in that order. Returns
// null when all three are open, or else the line naming the one that failed.
const char* open_streams(const Port& port, UpdateFiles& files) {
  files.data.file = port.open_data_file(files.name);
  if (files.data.file == nullptr) return CANNOT_OPEN_DATA_LINE;
  files.data.was_opened = true;

  files.conversion.file = port.open_conversion_file(CONVERSION_FILE_NAME);
  if (files.conversion.file == nullptr) return CANNOT_OPEN_CONVERSION_LINE;
  files.conversion.was_opened = true;

  if (!claim_temporary_file(port, files)) return CANNOT_OPEN_TEMPORARY_LINE;
  return nullptr;
}

// Ends a run that failed before its temporary file was complete: its line, then
// the roll-back. An interrupt that came first is what ended the run: no
// line, and the run ends as the interrupt would have ended it; so does one
// that comes during the roll-back.
int give_up(const Port& port, UpdateFiles& files, const char* line, int lock = -1) {
  if (!port.interrupted()) port.write_line(line);
  roll_back_update(port, files, lock);
  return port.interrupted() ? port.end_interrupted() : 1;
}

// The last part of writing the temporary file, whose bytes have all been
// handed to the system: they go to stable storage, it is closed, and its
// name is put on the disk. False if any of that fails. `lock` keeps the
// file this run's once its stream is closed.
bool finish_temporary(const Port& port, UpdateFiles& files, int lock) {
  bool written = lock >= 0 && port.sync_file(files.temporary.file);
  if (!written) return false;
  written = port.close_file(files.temporary.file);
  files.temporary.file = nullptr;
  return written && port.sync_folder_of(TEMPORARY_FILE_NAME);
}

// Reads and drops what is left of a refused line, so that whatever reads
// standard input next starts on the following line.
void skip_rest_of_line(const Port& port) {
  for (int c = 0; c >= 0 && c != CTRL_Z && c != '\n';) c = port.read_input_byte();
}

}  // namespace

NameResult read_name(const Port& port, char (&name)[NAME_BUFFER_SIZE]) {
  char line[NAME_BUFFER_SIZE] = {};
  int length = 0;
  for (;;) {
    const int c = port.read_input_byte();
    if (c == INPUT_FAILED) return NameResult::Unreadable;
    if (c == INPUT_END || c == CTRL_Z || c == '\n') break;
    if (c == '\r') continue;
    if (c == '\0' || length == NAME_BUFFER_SIZE - 1) {
      skip_rest_of_line(port);
      return NameResult::Refused;
    }
    line[length++] = static_cast<char>(c);
  }
  if (length > 0) {
    for (int i = 0; i < NAME_BUFFER_SIZE; ++i) name[i] = line[i];
  }
  return NameResult::Ok;
}

int commit_update(const Port& port, UpdateFiles& files) {
  // Every byte reaches the file while it is private; then it takes the data
  // file's access, before it goes to the disk. A file that could not take
  // all of it would be open to someone the data file keeps out: it is not
  // written.
  const bool flushed = port.flush_file(files.temporary.file) &&
                       port.copy_access(files.temporary.file, files.data.file);
  close_stream(port, files.data);
  close_stream(port, files.conversion);
  const int lock = port.keep_lock(files.temporary.file);
  const bool written = flushed && finish_temporary(port, files, lock);

  // From here on, an interrupt would leave the new data under the
  // temporary name alone: the run finishes first. One that came before
  // still rolls the run back.
  port.hold_interrupts();
  if (!written || port.interrupted()) {
    return give_up(port, files, outcome_line(PatchResult::TempWriteError), lock);
  }
  // A data file that the rename could not replace is not deleted.
  if (!port.can_rename_over(TEMPORARY_FILE_NAME, files.name)) {
    port.write_line(CANNOT_RENAME_LINE);
    port.release_lock(lock);
    return 0;
  }
  // The data file's access once more, just before it goes: an owner who
  // narrowed it since the copy gets the narrower one on the new data too,
  // or the new data is not put in its place.
  if (!port.renew_access(lock, files.name)) {
    return give_up(port, files, outcome_line(PatchResult::TempWriteError), lock);
  }
  if (!port.remove_file(files.name)) {
    port.write_line(CANNOT_DELETE_LINE);
    port.release_lock(lock);
    return 0;
  }
  if (!port.rename_file(TEMPORARY_FILE_NAME, files.name)) {
    port.write_line(CANNOT_RENAME_LINE);
    port.release_lock(lock);
    return 0;
  }
  port.release_lock(lock);
  port.sync_folder_of(files.name);
  port.write_line(DONE_LINE);
  return 0;
}

int roll_back_update(const Port& port, UpdateFiles& files, int lock) {
  close_stream(port, files.data);
  close_stream(port, files.conversion);
  discard_claimed(port, files, lock);
  return 1;
}

int run_update(const Port& port) {
  port.prepare_console();
  for (const char* line : BANNER) port.write_line(line);

  UpdateFiles files;
  const NameResult name = read_name(port, files.name);
  port.write_line("");
  if (name != NameResult::Ok) {
    port.write_line(CANNOT_OPEN_DATA_LINE);
    return 1;
  }

  // From here an interrupt rolls the run back rather than ending it where
  // it stands.
  port.watch_interrupts();
  if (const char* failure = open_streams(port, files)) return give_up(port, files, failure);
  const PatchResult result = run_patch_pass(files);
  if (result == PatchResult::Ok) return commit_update(port, files);
  return give_up(port, files, outcome_line(result));
}

}  // namespace tobrevin
