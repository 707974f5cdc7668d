// The output's rules, step by step, each step one or a few calls of the
// port on the descriptors the output holds, and its name checked just
// before and just after the one rename that puts it in place.
#include "companion_files/output.h"

namespace tobrevin {
namespace {

// How many numbers are tried for each form of the private name.
constexpr int PART_TRIES = 100;

bool is_file(const Output& output) { return output.request.kind == OutputKind::File; }

// What the rules say of the name as it is now.
OutputRefusal refusal_of(const OutputPort& port, const Output& output) {
  const char* name = output.name.c_str();
  if (!is_file(output)) {
    const EntryKind entry = port.look_at_entry(output.parent, name, false);
    return entry == EntryKind::Absent || entry == EntryKind::EmptyFolder ? OutputRefusal::None
                                                                         : OutputRefusal::Exists;
  }
  for (const std::string& input : output.request.inputs) {
    if (port.same_file_as(output.parent, name, input.c_str())) return OutputRefusal::IsInput;
  }
  // Followed through a link; a dangling one is a name like any other.
  const EntryKind target = port.look_at_entry(output.parent, name, true);
  if (target == EntryKind::Folder || target == EntryKind::EmptyFolder) {
    return OutputRefusal::IsFolder;
  }
  if (target == EntryKind::Other) return OutputRefusal::NotAFile;
  if (port.look_at_entry(output.parent, name, false) == EntryKind::Absent) {
    return OutputRefusal::None;
  }
  return output.request.force ? OutputRefusal::None : OutputRefusal::Exists;
}

OutputStep judged(const OutputPort& port, Output& output) {
  output.refusal = refusal_of(port, output);
  return output.refusal == OutputRefusal::None ? OutputStep::Done : OutputStep::Refused;
}

// Makes the first of `names(0)`, `names(1)`, ... that is free.
template <typename Names>
MakeResult make_first_free(const OutputPort& port, Output& output, Names names) {
  for (int i = 0; i < PART_TRIES; ++i) {
    const std::string part = names(i);
    const MakeResult made = is_file(output)
                                ? port.make_private_file(output.parent, part.c_str(), output.made)
                                : port.make_private_folder(output.parent, part.c_str());
    if (made == MakeResult::Exists) continue;
    if (made == MakeResult::Made) output.part = part;
    return made;
  }
  return MakeResult::Failed;
}

}  // namespace

OutputStep open_output(const OutputPort& port, const OutputRequest& request, Output& output) {
  output = Output();
  output.request = request;
  if (!split_path(request.path, output.folder, output.name)) {
    const int named = port.open_folder(request.path.c_str());
    port.close(named);
    if (named < 0 || !is_file(output)) return OutputStep::Unwritable;
    output.refusal = OutputRefusal::IsFolder;
    return OutputStep::Refused;
  }
  output.parent = port.open_folder(output.folder.c_str());
  if (output.parent < 0) return OutputStep::Unwritable;
  if (request.private_parent && port.others_may_rename(output.parent)) {
    return OutputStep::OthersMayRename;
  }
  return OutputStep::Done;
}

OutputStep judge_output(const OutputPort& port, Output& output) { return judged(port, output); }

OutputStep make_output(const OutputPort& port, Output& output) {
  MakeResult made =
      make_first_free(port, output, [&](int i) { return output.name + ".part" + std::to_string(i); });
  if (made == MakeResult::TooLong) {
    // The name leaves no room for the suffix.
    made = make_first_free(port, output,
                           [](int i) { return ".tobrevin-" + std::to_string(i) + ".part"; });
  }
  if (made != MakeResult::Made) {
    output.made = -1;
    return OutputStep::Unwritable;
  }
  if (is_file(output)) {
    output.file = port.open_stream(output.made);
    return output.file == nullptr ? OutputStep::Unwritable : OutputStep::Done;
  }
  output.made = port.open_private_folder(output.parent, output.part.c_str());
  return output.made < 0 ? OutputStep::Replaced : OutputStep::Done;
}

OutputStep write_output_file(const OutputPort& port, Output& output, const std::string& name,
                             const std::vector<std::uint8_t>& bytes, unsigned mode) {
  int file = -1;
  if (port.make_private_file(output.made, name.c_str(), file) != MakeResult::Made) {
    return OutputStep::Unwritable;
  }
  output.files.push_back(name);
  const bool written = port.write_bytes(file, bytes.data(), bytes.size()) &&
                       port.set_mode(file, mode) && port.sync(file);
  port.close(file);
  return written ? OutputStep::Done : OutputStep::Unwritable;
}

// A positioning call first: the stream may last have been read, and only
// then may it be flushed.
OutputStep sync_output(const OutputPort& port, Output& output) {
  const bool synced = std::fseek(output.file, 0, SEEK_CUR) == 0 && std::fflush(output.file) == 0 &&
                      port.sync(output.made);
  return synced ? OutputStep::Done : OutputStep::Unwritable;
}

OutputStep place_output(const OutputPort& port, Output& output, unsigned mode) {
  if (is_file(output) &&
      (std::fseek(output.file, 0, SEEK_CUR) != 0 || std::fflush(output.file) != 0)) {
    return OutputStep::Unwritable;
  }
  if (!port.set_mode(output.made, mode) || !port.sync(output.made)) return OutputStep::Unwritable;
  const char* part = output.part.c_str();
  const char* name = output.name.c_str();
  // Just before the rename: the name may still be written, the private
  // name is what was made, and it is the last moment an interrupt can
  // still undo it all.
  if (judged(port, output) != OutputStep::Done) return OutputStep::Refused;
  if (!port.names(output.parent, part, output.made)) return OutputStep::Replaced;
  if (port.interrupted()) return OutputStep::Interrupted;
  if (!port.rename_in(output.parent, part, name)) {
    if (!port.names(output.parent, part, output.made)) return OutputStep::Replaced;
    return judged(port, output) == OutputStep::Done ? OutputStep::Unwritable : OutputStep::Refused;
  }
  // Whatever the rename moved, what was made no longer answers to the
  // private name: nothing is removed by that name from here on.
  output.renamed = true;
  if (!port.names(output.parent, name, output.made) ||
      !port.path_names(output.request.path.c_str(), output.parent, output.made)) {
    return OutputStep::Replaced;
  }
  output.placed = true;
  port.sync(output.parent);
  return OutputStep::Done;
}

void close_output(const OutputPort& port, Output& output) {
  if (!output.placed && output.made >= 0) {
    for (const std::string& file : output.files) port.remove_file_in(output.made, file.c_str());
    output.files.clear();
    const char* part = output.part.c_str();
    if (!output.renamed && !output.part.empty() && port.names(output.parent, part, output.made)) {
      if (is_file(output)) {
        port.remove_file_in(output.parent, part);
      } else {
        port.remove_folder_in(output.parent, part);
      }
    }
  }
  // A file's stream is closed without a word: in place, it was synced;
  // otherwise it is gone.
  if (output.file != nullptr) {
    std::fclose(output.file);
  } else {
    port.close(output.made);
  }
  port.close(output.parent);
  output.file = nullptr;
  output.made = -1;
  output.parent = -1;
}

}  // namespace tobrevin
