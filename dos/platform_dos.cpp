// The port over DOS: files through INT 21h handles (AH=3Dh, 5Bh, 3Fh, 40h,
// 68h, 3Eh, 41h, 56h), devices told apart by IOCTL 4400h, files told apart
// and drives found by their canonical names (AH=60h), Ctrl+C and critical
// errors through handlers of the program's own, the console as console.h
// says. DOS runs one program at a time, so the temporary file needs no
// lock, and its files carry no owner or permissions to copy. Assumes DOS
// 3.3 or later on a 386 or later.
#include "platform/file_services.h"
#include "platform/port.h"

#include "dos/console.h"
#include "dos/dos_calls.h"

namespace tobrevin {
namespace {

using dos::DosFile;

// At most four files are open at once: the two inputs, and the temporary file
// or a leftover one under its name.
constexpr int MOST_OPEN_FILES = 4;
DosFile open_files[MOST_OPEN_FILES];

bool same_text(const char* a, const char* b) {
  for (; *a != '\0' && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

// A free stream record, or null when all are taken.
DosFile* free_file() {
  for (DosFile& file : open_files) {
    if (!file.in_use) return &file;
  }
  return nullptr;
}

bool is_device(dos::Handle handle) {
  unsigned info = 0;
  return dos::device_info(handle, info) != 0 || (info & dos::DEVICE_BIT) != 0;
}

// Opens `name` for reading as a stream, knowing its canonical name. A
// device (CON, NUL, AUX, PRN, COM1, LPT1, by any spelling) is closed again
// unread: reading CON would wait for the keyboard, and NUL reads as empty.
std::FILE* open_file(const char* name) {
  DosFile* file = free_file();
  if (file == nullptr) return nullptr;
  char canonical[dos::CANONICAL_SIZE];
  dos::Handle handle = 0;
  if (dos::canonical_name(name, canonical) != 0) return nullptr;
  if (dos::open_for_reading(name, handle) != 0) return nullptr;
  if (is_device(handle)) {
    dos::close_handle(handle);
    return nullptr;
  }
  dos::start_stream(*file, handle, false);
  for (int i = 0; i < dos::CANONICAL_SIZE; ++i) file->canonical[i] = canonical[i];
  return file;
}

// Handles give their bytes as they are, and DOS has no pipes to break.
// Standard input is looked at once, so that a line typed at the keyboard
// ends at Enter. Until the files are opened, Ctrl+C ends the program at
// once, with status 1.
void prepare_console() {
  dos::start_console();
  dos::end_on_break();
}

std::FILE* open_data_file(const char* name) { return open_file(name); }

std::FILE* open_conversion_file(const char* name) { return open_file(name); }

// AH=5Bh fails when the name exists, whatever it names.
CreateResult create_temporary_file(const char* name, std::FILE*& file) {
  DosFile* stream = free_file();
  char canonical[dos::CANONICAL_SIZE];
  if (stream == nullptr || dos::canonical_name(name, canonical) != 0) return CreateResult::Failed;
  dos::Handle handle = 0;
  const unsigned error = dos::create_new(name, handle);
  if (error == dos::ERROR_FILE_EXISTS) return CreateResult::Exists;
  if (error != 0) return CreateResult::Failed;
  dos::start_stream(*stream, handle, true);
  for (int i = 0; i < dos::CANONICAL_SIZE; ++i) stream->canonical[i] = canonical[i];
  file = stream;
  return CreateResult::Created;
}

std::FILE* open_leftover(const char* name) { return open_file(name); }

// One program at a time: nobody else can hold the file.
bool lock_temporary_file(std::FILE*) { return true; }

// A plain file (not a folder, a device or read-only) that is neither input
// by the names DOS itself gives: upper or lower case, `.\`, folders, and
// long names cut to 8.3 all come to the same canonical name.
bool still_claimable(std::FILE* file, const char* name, std::FILE* data, std::FILE* conversion) {
  char canonical[dos::CANONICAL_SIZE];
  unsigned attributes = 0;
  if (dos::canonical_name(name, canonical) != 0 || is_device(file->handle) ||
      dos::get_attributes(name, attributes) != 0) {
    return false;
  }
  if ((attributes & (dos::ATTRIBUTE_FOLDER | dos::ATTRIBUTE_READ_ONLY)) != 0) return false;
  if (data != nullptr && same_text(canonical, data->canonical)) return false;
  if (conversion != nullptr && same_text(canonical, conversion->canonical)) return false;
  return true;
}

// DOS files have no owner and no permission bits; a read-only data file
// could not be deleted anyway.
bool copy_access(std::FILE*, std::FILE*) { return true; }

// Writes what is buffered, then commits the file to disk (AH=68h).
bool sync_file(std::FILE* file) { return dos::commit_stream(*file); }

// DOS writes a folder's entries with the file's commit and close.
bool sync_folder_of(const char*) { return true; }

bool flush_file(std::FILE* file) { return dos::flush_stream(*file); }

bool close_file(std::FILE* file) {
  const bool flushed = dos::flush_stream(*file);
  const bool closed = dos::close_handle(file->handle) == 0;
  file->in_use = false;
  return flushed && closed && !file->failed;
}

// Nothing to keep: no other program runs meanwhile.
int keep_lock(std::FILE*) { return 0; }
void release_lock(int) {}

// AH=56h cannot move a file to another drive.
bool can_rename_over(const char* from, const char* to) {
  char from_canonical[dos::CANONICAL_SIZE];
  char to_canonical[dos::CANONICAL_SIZE];
  return dos::canonical_name(from, from_canonical) == 0 &&
         dos::canonical_name(to, to_canonical) == 0 && from_canonical[0] == to_canonical[0];
}

// DOS keeps no access to carry.
bool renew_access(int, const char*) { return true; }

bool remove_file(const char* name) { return dos::delete_file(name) == 0; }

bool rename_file(const char* from, const char* to) { return dos::rename_file(from, to) == 0; }

// Ctrl+C and Ctrl+Break reach the program's INT 23h handler, which notes
// them; INT 24h answers every critical error with "Fail".
void watch_interrupts() { dos::install_handlers(); }
bool interrupted() { return dos::break_pressed(); }
// The run has rolled back; the program ends with status 1.
int end_interrupted() { return 1; }
void hold_interrupts() { dos::ignore_breaks(); }

// Filled at compile time and by name: nothing runs before the program
// starts, and no entry can land in another's place.
constexpr Port DOS_PORT = {
    .prepare_console = prepare_console,
    .read_input_byte = dos::read_console_byte,
    .write_line = dos::write_console_line,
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

const Port& system_port() { return DOS_PORT; }

}  // namespace tobrevin
