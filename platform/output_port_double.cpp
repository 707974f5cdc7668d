// The output port's double: each entry counts itself, acts when its turn
// has come, and calls the system's own.
#include "platform/output_port_double.h"

namespace tobrevin {
namespace {

// The script of the program running in this thread.
thread_local OutputScript* script = nullptr;

// The forwarding entries below get their results from this table, so a test sees the system's real
// answers and only the moment of a change is scripted.
const OutputPort& real() { return system_output_port(); }

// Counts the call `name`, and acts before it when it is the script's step.
void step(const char* name) {
  // The name goes in before the comparison, so steps count from 1: with act_at 3, two names are
  // already there, the third push makes the size 3 and the action runs. An act_at of 0 matches no
  // call.
  script->steps.push_back(name);
  if (static_cast<int>(script->steps.size()) != script->act_at) return;
  // Set even when there is neither action nor interrupt, so it tells that the run got as far as
  // the chosen step.
  script->acted = true;
  // Runs before the entry forwards its call, so the system's call already meets whatever the
  // action changed.
  if (script->action) script->action();
  // Only raises a flag: the current call still goes through, and the program learns of it when it
  // next asks interrupted().
  if (script->interrupt) script->interrupted = true;
}

int open_folder(const char* path) {
  step("open_folder");
  return real().open_folder(path);
}
bool others_may_rename(int folder) {
  step("others_may_rename");
  return real().others_may_rename(folder);
}
EntryKind look_at_entry(int folder, const char* name, bool follow) {
  step("look_at_entry");
  return real().look_at_entry(folder, name, follow);
}
bool same_file_as(int folder, const char* name, const char* path) {
  step("same_file_as");
  return real().same_file_as(folder, name, path);
}
bool mode_of(const char* path, unsigned& mode) {
  step("mode_of");
  return real().mode_of(path, mode);
}
MakeResult make_private_file(int folder, const char* name, int& file) {
  step("make_private_file");
  return real().make_private_file(folder, name, file);
}
MakeResult make_private_folder(int folder, const char* name) {
  step("make_private_folder");
  return real().make_private_folder(folder, name);
}
int open_private_folder(int folder, const char* name) {
  step("open_private_folder");
  return real().open_private_folder(folder, name);
}
// The stream is the system's own, so reads, writes and the closing done through it add no steps.
std::FILE* open_stream(int file) {
  step("open_stream");
  return real().open_stream(file);
}
// One step per call, whatever the size.
bool write_bytes(int file, const void* bytes, std::size_t size) {
  step("write_bytes");
  return real().write_bytes(file, bytes, size);
}
std::FILE* open_file_in(int folder, const char* name) {
  step("open_file_in");
  return real().open_file_in(folder, name);
}
bool set_mode(int opened, unsigned mode) {
  step("set_mode");
  return real().set_mode(opened, mode);
}
bool sync(int opened) {
  step("sync");
  return real().sync(opened);
}
bool names(int parent, const char* name, int opened) {
  step("names");
  return real().names(parent, name, opened);
}
bool path_names(const char* path, int parent, int opened) {
  step("path_names");
  return real().path_names(path, parent, opened);
}
bool rename_in(int parent, const char* from, const char* to) {
  step("rename_in");
  return real().rename_in(parent, from, to);
}
bool remove_file_in(int folder, const char* name) {
  step("remove_file_in");
  return real().remove_file_in(folder, name);
}
bool remove_folder_in(int folder, const char* name) {
  step("remove_folder_in");
  return real().remove_folder_in(folder, name);
}
// Closing counts too, so clean-up calls shift the numbers of the steps after them.
void close(int opened) {
  step("close");
  real().close(opened);
}
// The three interrupt entries skip step(), so polling for an interrupt leaves the step numbers
// alone.
void watch_interrupts() {}
bool interrupted() { return script->interrupted; }
// Returns instead of ending the process, so the caller must pass the status on; `ended` records
// that it was asked.
int end_interrupted() {
  script->ended = true;
  return 130;
}

// The table, filled by name so that no entry can land in another's place.
constexpr OutputPort DOUBLE = {
    .open_folder = open_folder,
    .others_may_rename = others_may_rename,
    .look_at_entry = look_at_entry,
    .same_file_as = same_file_as,
    .mode_of = mode_of,
    .make_private_file = make_private_file,
    .make_private_folder = make_private_folder,
    .open_private_folder = open_private_folder,
    .open_stream = open_stream,
    .write_bytes = write_bytes,
    .open_file_in = open_file_in,
    .set_mode = set_mode,
    .sync = sync,
    .names = names,
    .path_names = path_names,
    .rename_in = rename_in,
    .remove_file_in = remove_file_in,
    .remove_folder_in = remove_folder_in,
    .close = close,
    .watch_interrupts = watch_interrupts,
    .interrupted = interrupted,
    .end_interrupted = end_interrupted,
};

}  // namespace

// Keeps a pointer, not a copy: `driving` must outlive every call through the table, and those
// calls must come from the thread that called this. A later call on the same thread replaces the
// script.
const OutputPort& output_port_double(OutputScript& driving) {
  script = &driving;
  return DOUBLE;
}

// Counts from 1 as act_at does: in {"open_folder", "sync", "sync"}, "sync" gives 2. A name that is
// not there gives 0.
int first_step(const std::vector<std::string>& steps, const std::string& name) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i] == name) return static_cast<int>(i + 1);
  }
  return 0;
}

}  // namespace tobrevin
