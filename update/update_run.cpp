// The update run, top to bottom as the user sees it.
#include "update/update_run.h"

#include "patch/first_look.h"
#include "platform/platform.h"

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

// Writes one line to standard output. A failed write is not reported: the
// run goes on as if the line had been written.
void write_line(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
}

void close_stream(Stream& stream) {
  if (stream.file != nullptr) std::fclose(stream.file);
  stream.file = nullptr;
}

// The last part of writing the temporary file: its buffered bytes go to the
// file and then to stable storage. False if any of that, or the close, fails.
bool close_temporary(Stream& stream) {
  bool written = std::fflush(stream.file) == 0;
  written = written && sync_file(stream.file);
  written = std::fclose(stream.file) == 0 && written;
  stream.file = nullptr;
  return written;
}

// Whether the work file that `stream` reads may be emptied: it does not hold
// a sound data file (of any release), which would be somebody's data, such
// as the only copy of an update whose replacement failed. A file that
// cannot be read is kept too.
bool may_be_emptied(std::FILE* stream) {
  FirstLook look;
  return look_at_data_file(stream, look) && look.soundness != Soundness::Sound;
}

// Opens the data, conversion and temporary streams in that order. Returns
// null when all three are open, or else the line naming the one that failed.
// The temporary file is this run's alone from here to the end of the run.
const char* open_streams(UpdateFiles& files) {
  files.data.file = std::fopen(files.name, "rb");
  if (files.data.file == nullptr) return CANNOT_OPEN_DATA_LINE;
  files.data.was_opened = true;

  files.conversion.file = std::fopen(CONVERSION_FILE_NAME, "rb");
  if (files.conversion.file == nullptr) return CANNOT_OPEN_CONVERSION_LINE;
  files.conversion.was_opened = true;

  bool created = false;
  std::FILE* temporary =
      claim_file(TEMP_FILE_NAME, files.data.file, files.conversion.file, created);
  if (temporary == nullptr) return CANNOT_OPEN_TEMPORARY_LINE;
  if ((!created && !may_be_emptied(temporary)) || !empty_file(temporary)) {
    // Removed only if this run made it, and while it is still claimed.
    if (created) std::remove(TEMP_FILE_NAME);
    std::fclose(temporary);
    return CANNOT_OPEN_TEMPORARY_LINE;
  }
  files.temporary.file = temporary;
  files.temporary.was_opened = true;
  return nullptr;
}

// Reads and drops what is left of a refused line, so that whatever reads
// standard input next starts on the following line.
void skip_rest_of_line(std::FILE* input) {
  for (int c = 0; c != EOF && c != CTRL_Z && c != '\n';) c = std::getc(input);
}

}  // namespace

NameResult read_name(std::FILE* input, char (&name)[NAME_BUFFER_SIZE]) {
  char line[NAME_BUFFER_SIZE] = {};
  int length = 0;
  for (;;) {
    const int c = std::getc(input);
    if (c == EOF && std::ferror(input)) return NameResult::Unreadable;
    if (c == EOF || c == CTRL_Z || c == '\n') break;
    if (c == '\r') continue;
    if (c == '\0' || length == NAME_BUFFER_SIZE - 1) {
      skip_rest_of_line(input);
      return NameResult::Refused;
    }
    line[length++] = static_cast<char>(c);
  }
  if (length > 0) {
    for (int i = 0; i < NAME_BUFFER_SIZE; ++i) name[i] = line[i];
  }
  return NameResult::Ok;
}

int commit_update(UpdateFiles& files) {
  // Every byte reaches the file while it is private; then it takes the data
  // file's access, before it goes to the disk.
  const bool flushed = std::fflush(files.temporary.file) == 0;
  copy_access(files.temporary.file, files.data.file);
  close_stream(files.data);
  close_stream(files.conversion);
  // The temporary file stays this run's through the hold until it has its
  // new name, and its own name is on the disk before the old file goes.
  const int hold = take_hold(files.temporary.file);
  if (!flushed || hold < 0 || !close_temporary(files.temporary) ||
      !sync_parent_directory(TEMP_FILE_NAME)) {
    write_line(outcome_line(PatchResult::TempWriteError));
    std::remove(TEMP_FILE_NAME);
    close_stream(files.temporary);
    release_hold(hold);
    return 1;
  }
  // From the delete on, an interrupt would leave the new data under the
  // temporary name alone: the run finishes first.
  hold_interrupts();
  if (std::remove(files.name) != 0) {
    write_line(CANNOT_DELETE_LINE);
    release_hold(hold);
    return 0;
  }
  if (std::rename(TEMP_FILE_NAME, files.name) != 0) {
    write_line(CANNOT_RENAME_LINE);
    release_hold(hold);
    return 0;
  }
  release_hold(hold);
  sync_parent_directory(files.name);
  write_line(DONE_LINE);
  return 0;
}

int roll_back_update(UpdateFiles& files) {
  close_stream(files.data);
  close_stream(files.conversion);
  // Removed before it is closed, while no other run can have claimed it.
  if (files.temporary.was_opened) std::remove(TEMP_FILE_NAME);
  close_stream(files.temporary);
  return 1;
}

int run_update() {
  ignore_broken_pipes();
  for (const char* line : BANNER) write_line(line);
  std::fflush(stdout);

  UpdateFiles files;
  read_as_bytes(stdin);
  const NameResult name = read_name(stdin, files.name);
  write_line("");
  if (name != NameResult::Ok) {
    write_line(CANNOT_OPEN_DATA_LINE);
    return 1;
  }

  if (const char* failure = open_streams(files)) {
    write_line(failure);
    return roll_back_update(files);
  }
  const PatchResult result = run_patch_pass(files);
  if (result == PatchResult::Ok) return commit_update(files);
  write_line(outcome_line(result));
  return roll_back_update(files);
}

}  // namespace tobrevin
