// The kit's folder, step by step, each step one or two calls of the port
// on the descriptors the kit holds, and each name checked just before and
// just after the one rename that gives DIR its folder.
#include "kit/kit_folder.h"

namespace tobrevin {
namespace {

// How many numbers are tried for the private folder before giving up.
constexpr int PART_TRIES = 100;

// What DIR's entry allows: a name that is free or an empty folder.
bool is_free(FolderEntry entry) {
  return entry == FolderEntry::Absent || entry == FolderEntry::EmptyFolder;
}

}  // namespace

std::string parent_of(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  std::string parent = path.substr(0, slash);
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  return parent.empty() ? "/" : parent;
}

FolderStep open_kit_parent(const FolderPort& port, const std::string& path, KitFolder& folder) {
  folder.path = path;
  folder.name = path.substr(path.find_last_of('/') + 1);
  folder.parent = port.open_folder(parent_of(path).c_str());
  if (folder.parent < 0) return FolderStep::Unwritable;
  return port.others_may_rename(folder.parent) ? FolderStep::OthersMayRename : FolderStep::Done;
}

FolderStep judge_kit_name(const FolderPort& port, const KitFolder& folder) {
  return is_free(port.look_at_entry(folder.parent, folder.name.c_str())) ? FolderStep::Done
                                                                           : FolderStep::Taken;
}

FolderStep make_kit_folder(const FolderPort& port, KitFolder& folder) {
  for (int i = 0; i < PART_TRIES; ++i) {
    const std::string part = folder.name + ".part" + std::to_string(i);
    const MakeResult made = port.make_private_folder(folder.parent, part.c_str());
    if (made == MakeResult::Exists) continue;
    if (made == MakeResult::Failed) return FolderStep::Unwritable;
    folder.part = part;
    folder.folder = port.open_private_folder(folder.parent, part.c_str());
    return folder.folder < 0 ? FolderStep::Replaced : FolderStep::Done;
  }
  return FolderStep::Unwritable;
}

FolderStep write_kit_file(const FolderPort& port, KitFolder& folder, const std::string& name,
                          const Bytes& bytes, unsigned mode) {
  folder.files.push_back(name);
  return port.write_file_in(folder.folder, name.c_str(), bytes.data(), bytes.size(), mode)
             ? FolderStep::Done
             : FolderStep::Unwritable;
}

FolderStep name_kit_folder(const FolderPort& port, KitFolder& folder) {
  if (!port.sync_folder(folder.folder) || !port.set_folder_mode(folder.folder, usual_mode(0777))) {
    return FolderStep::Unwritable;
  }
  const char* part = folder.part.c_str();
  const char* name = folder.name.c_str();
  if (!is_free(port.look_at_entry(folder.parent, name))) return FolderStep::Taken;
  // Just before the rename: the name is the folder made, and it is the
  // last moment an interrupt can still undo the kit.
  if (!port.names_folder(folder.parent, part, folder.folder)) return FolderStep::Replaced;
  if (port.interrupted()) return FolderStep::Interrupted;
  if (!port.rename_in(folder.parent, part, name)) {
    if (!port.names_folder(folder.parent, part, folder.folder)) return FolderStep::Replaced;
    return is_free(port.look_at_entry(folder.parent, name)) ? FolderStep::Unwritable
                                                             : FolderStep::Taken;
  }
  // Whatever the rename moved, the private folder no longer answers to
  // DIR.partN: nothing is removed by that name from here on.
  folder.part.clear();
  if (!port.names_folder(folder.parent, name, folder.folder) ||
      !port.path_names_folder(folder.path.c_str(), folder.folder)) {
    return FolderStep::Replaced;
  }
  folder.named = true;
  // As for the companions' files: once renamed, DIR is whole, and a failed
  // sync of its folder leaves only its name less durable.
  port.sync_folder(folder.parent);
  return FolderStep::Done;
}

void discard_kit_folder(const FolderPort& port, KitFolder& folder) {
  if (folder.named || folder.folder < 0) return;
  for (const std::string& file : folder.files) port.remove_file_in(folder.folder, file.c_str());
  folder.files.clear();
  const char* part = folder.part.c_str();
  if (!folder.part.empty() && port.names_folder(folder.parent, part, folder.folder)) {
    port.remove_folder_in(folder.parent, part);
  }
}

void close_kit_folder(const FolderPort& port, KitFolder& folder) {
  port.close_folder(folder.folder);
  port.close_folder(folder.parent);
  folder.folder = -1;
  folder.parent = -1;
}

}  // namespace tobrevin
