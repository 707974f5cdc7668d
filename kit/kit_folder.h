// The kit's folder rules: DIR is made beside itself as DIR.partN, the first
// number that names nothing, owner-only from the call that makes it; every
// file goes in through the folder's own descriptor; and the folder gets the
// usual access and DIR's name only while DIR.partN names it, and keeps the
// kit's word only if DIR names it after the rename. Every system call goes
// through a FolderPort, so that the tests can change the folder between
// any two.
#pragma once

#include <string>
#include <vector>

#include "in_memory/data_file.h"
#include "platform/folder_port.h"

namespace tobrevin {

// The folder being made, and the folder that holds DIR.
struct KitFolder {
  std::string path;    // DIR as given, without the slashes that end it
  std::string name;    // its last part: DIR's name in the folder that holds it
  std::string part;    // the private folder's name there, once made
  int parent = -1;     // the folder that holds DIR, open from the start
  int folder = -1;     // the private folder, open once made
  bool named = false;  // the private folder has DIR's name
  std::vector<std::string> files;  // the files created in it, in order
};

// How one step on the folder ended.
enum class FolderStep {
  Done,             // the step was taken
  OthersMayRename,  // another user may rename what the folder holding DIR holds
  Taken,            // DIR exists and is not an empty folder
  Unwritable,       // a folder or a file cannot be made, opened, written, synced or renamed
  Replaced,         // DIR.partN or DIR no longer names the folder the kit made
  Interrupted,      // an interrupt came before the rename, which was not made
};

// The folder that holds `path` (DIR, whose last part is a name and not "."
// or ".."): what comes before its last slash, "/" for a name at the root,
// "." for a bare name.
std::string parent_of(const std::string& path);

// Opens the folder that holds DIR (`path`, without final slashes) into
// `folder`, for every later step. Unwritable when it cannot be opened,
// OthersMayRename when another user may rename what it holds.
FolderStep open_kit_parent(const FolderPort& port, const std::string& path, KitFolder& folder);

// Whether DIR may become the kit: Done when it does not exist, not even as
// a dangling link, or is an empty folder and no link; Taken otherwise.
FolderStep judge_kit_name(const FolderPort& port, const KitFolder& folder);

// Makes the private folder NAME.partN beside DIR, passing over every number
// whose name is taken by anything, and opens it. Unwritable when none can
// be made (a hundred tried), Replaced when the name no longer holds the
// folder made by the time it is opened.
FolderStep make_kit_folder(const FolderPort& port, KitFolder& folder);

// Writes `bytes` as the new file `name` in the private folder, through its
// descriptor, with the permission bits `mode`, and syncs it.
FolderStep write_kit_file(const FolderPort& port, KitFolder& folder, const std::string& name,
                          const Bytes& bytes, unsigned mode);

// Syncs the private folder's entries, gives it the usual access of a new
// folder, and renames it to DIR, replacing an empty DIR: only when
// DIR.partN names it just before and no interrupt has come, and Done only
// when DIR (in its folder, and as a path) names it just after; then syncs
// the folder that holds it. Taken when DIR has meanwhile been filled.
FolderStep name_kit_folder(const FolderPort& port, KitFolder& folder);

// Undoes what a step left that DIR must not show: removes every file
// created in the private folder through its descriptor, wherever the
// folder now is, and then the folder itself, while DIR.partN still names
// it. Nothing else is touched. Does nothing once the folder has DIR's name.
void discard_kit_folder(const FolderPort& port, KitFolder& folder);

// Closes both folders' descriptors.
void close_kit_folder(const FolderPort& port, KitFolder& folder);

}  // namespace tobrevin
