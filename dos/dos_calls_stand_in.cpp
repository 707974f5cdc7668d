// The stand-in's read, write, commit and IOCTL calls, with DOS's own
// results: a read at the end gives 0 bytes, a write to a full disk gives
// fewer bytes than asked without an error, and a write of 0 bytes cuts the
// file there. What goes to the screen and each INT 23h are noted.
#include "dos/dos_calls_stand_in.h"

#include <algorithm>

namespace tobrevin {
namespace dos {
namespace {

constexpr unsigned ERROR_READ_FAULT = 0x1E;
StandInFile files[8];
StandInConsole console;

}  // namespace

StandInFile& stand_in_file(Handle handle) { return files[handle]; }

StandInConsole& stand_in_console() { return console; }

void reset_stand_in() {
  for (StandInFile& file : files) file = StandInFile{};
  console = StandInConsole{};
}

unsigned read_handle(Handle handle, void* bytes, unsigned count, unsigned& done) {
  StandInFile& file = files[handle];
  done = 0;
  if (++file.reads == file.failing_read) return ERROR_READ_FAULT;
  const std::size_t left = file.bytes.size() - file.position;
  done = static_cast<unsigned>(std::min<std::size_t>({count, left, file.most_per_read}));
  std::copy_n(file.bytes.begin() + static_cast<std::ptrdiff_t>(file.position), done,
              static_cast<std::uint8_t*>(bytes));
  file.position += done;
  return 0;
}

unsigned write_handle(Handle handle, const void* bytes, unsigned count, unsigned& done) {
  StandInFile& file = files[handle];
  file.writes.push_back(count);
  if (count == 0) {
    file.bytes.resize(file.position);
    done = 0;
    return 0;
  }
  done = static_cast<unsigned>(std::min<std::size_t>(count, file.disk_room));
  file.disk_room -= done;
  const std::uint8_t* from = static_cast<const std::uint8_t*>(bytes);
  file.bytes.insert(file.bytes.end(), from, from + done);
  file.position = file.bytes.size();
  return 0;
}

unsigned commit_handle(Handle handle) {
  StandInFile& file = files[handle];
  file.commits.push_back(file.bytes.size());
  return file.commit_error;
}

unsigned device_info(Handle handle, unsigned& info) {
  info = files[handle].device_info;
  return 0;
}

void show_on_screen(char c) { console.screen += c; }

void raise_break() { ++console.breaks_raised; }

}  // namespace dos
}  // namespace tobrevin
