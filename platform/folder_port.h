// The calls with which tobrevin-kit reads what it trusts and makes its
// folder beside DIR: inputs read as regular files only, within a size, and
// a private folder written through its own descriptor (openat, mkdirat,
// renameat), never through a link it did not ask for, so that no name
// another user can change leads a write elsewhere. The folder's calls form
// a table (`FolderPort`), as the update's port does, so that the kit's
// tests can stand a double between the kit and the system and change the
// folder between any two calls on purpose. POSIX only: the kit is a Linux
// program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tobrevin {

// How reading an input whole ended.
enum class InputRead {
  Read,        // the bytes hold the whole file
  Missing,     // there is no such file
  Link,        // a symbolic link, where none may be followed
  NotAFile,    // a folder, a FIFO, a device or a socket; a FIFO is not waited on
  TooLarge,    // more bytes than allowed; not kept
  Unreadable,  // it cannot be opened or read
};

// Reads the regular file `name` whole into `bytes`, when it holds at most
// `most` bytes. With `folder` empty, `name` is a path and a link is
// followed as any program follows it. Otherwise `name` lies below the
// folder `folder` (itself followed), and no part of `name` may be a link.
// Never waits for a FIFO's writer, and never reads more than `most` + 1
// bytes, so that a file that grows is refused too. `bytes` is cleared
// unless Read.
InputRead read_input_file(const std::string& folder, const std::string& name, std::size_t most,
                          std::vector<std::uint8_t>& bytes);

// What a name in a folder holds, not followed through a link.
enum class FolderEntry {
  Absent,       // nothing: the name is free
  EmptyFolder,  // a folder (not a link to one) with nothing in it
  Other,        // a file, a link, a folder that holds something, anything else
  Unknown,      // it cannot be looked at
};

// How making a private folder ended.
enum class MakeResult {
  Made,    // a new folder, that its owner alone can enter
  Exists,  // the name is taken, by anything; nothing was made
  Failed,  // any other failure; nothing was made
};

// The system's calls for the kit's folder. Folders are given as open
// descriptors (-1 is never a folder); every call reports failure through
// its result and never throws; none is ever null in a filled table.
struct FolderPort {
  // Opens the folder at `path`, following links, for the calls below. -1
  // when it cannot.
  int (*open_folder)(const char* path);
  // Whether a user other than this one may rename or remove what `folder`
  // holds: it is writable by its group or by others and not sticky, or it
  // is another user's (root's aside). True also when it cannot be looked
  // at.
  bool (*others_may_rename)(int folder);
  FolderEntry (*look_at_entry)(int folder, const char* name);

  // Creates `name` in `folder` as a new folder, owner-only from the start:
  // mode 0700 in the call that makes it, never widened before it is full.
  MakeResult (*make_private_folder)(int folder, const char* name);
  // Opens `name` in `folder` as the private folder just made: not through
  // a link, a folder of this user's, owner-only and empty. -1 when it is
  // anything else.
  int (*open_private_folder)(int folder, const char* name);

  // Creates `name` in `folder`, never one that exists and never through a
  // link, writes `size` bytes to it, gives it the permission bits `mode`
  // through its descriptor, syncs it and closes it. False on any failure;
  // a file that was created stays, for remove_file_in.
  bool (*write_file_in)(int folder, const char* name, const void* bytes, std::size_t size,
                        unsigned mode);
  // Opens `name` in `folder` for binary reading, not through a link. Null
  // on failure.
  std::FILE* (*open_file_in)(int folder, const char* name);
  // Puts `folder`'s entries on stable storage; true also where folders
  // cannot be synced.
  bool (*sync_folder)(int folder);
  // Gives `folder` the permission bits `mode` through its descriptor.
  bool (*set_folder_mode)(int folder, unsigned mode);

  // Whether `name` in `parent`, not followed through a link, is the folder
  // that `folder` has open: a folder, of the same device and inode.
  bool (*names_folder)(int parent, const char* name, int folder);
  // The same for the path `path` as any program resolves it, its last part
  // not followed.
  bool (*path_names_folder)(const char* path, int folder);
  // Renames `from` to `to`, both in `parent`; an empty folder called `to`
  // is replaced.
  bool (*rename_in)(int parent, const char* from, const char* to);
  // Removes the file `name` from `folder`, or the empty folder `name`.
  bool (*remove_file_in)(int folder, const char* name);
  bool (*remove_folder_in)(int folder, const char* name);
  void (*close_folder)(int folder);

  // Interrupts (Ctrl+C, termination, hang-up, quit), as the update's port
  // has them: from watch_interrupts on they no longer end the process at
  // once; interrupted() tells whether one came, and end_interrupted()
  // ends the process as that interrupt would have (it returns only in a
  // test double, with the status it stands for).
  void (*watch_interrupts)();
  bool (*interrupted)();
  int (*end_interrupted)();
};

// The real calls of this system.
const FolderPort& system_folder_port();

// `mode` less the bits the process's umask takes away: the permission bits
// a file (0666) or a folder (0777) made as usual would get.
unsigned usual_mode(unsigned mode);

}  // namespace tobrevin
