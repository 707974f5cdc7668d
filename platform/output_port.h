// The calls with which every program but the update puts an output in
// place: a file (tobrevin-mkcnv's and tobrevin-revert's OUTPUT, the build's
// archives) or a folder (tobrevin-kit's DIR), made beside its name under a
// private one, filled, synced and renamed. Everything goes through open
// descriptors of the folder that holds it and of what was made (openat,
// mkdirat, renameat on POSIX; a folder's handle on Windows), never through
// a link it did not ask for, so that no name another user can change leads
// a write elsewhere. The calls form a table (`OutputPort`), as the update's
// port does, so that tests can stand a double between a program and the
// system and change the folder between any two calls on purpose. The rules
// over these calls are companion_files/output.h's.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace tobrevin {

// What a name in a folder holds.
enum class EntryKind {
  Absent,       // nothing; followed, a link to nothing too
  File,         // a regular file
  EmptyFolder,  // a folder with nothing in it
  Folder,       // a folder that holds something, or cannot be listed
  Link,         // a symbolic link (a reparse point on Windows), when not followed
  Other,        // a device, a FIFO, a socket
  Unknown,      // it cannot be looked at
};

// How making a private file or folder ended.
enum class MakeResult {
  Made,     // a new one, that its owner alone can use
  Exists,   // the name is taken, by anything; nothing was made
  TooLong,  // the name is longer than the file system allows; nothing was made
  Failed,   // any other failure; nothing was made
};

// The system's calls for an output. Folders and what was made are given
// as open descriptors (-1 is never one); a `name` is one part of a path,
// without a separator. Every call reports failure through its result and
// never throws; none is ever null in a filled table.
struct OutputPort {
  // Opens the folder at `path`, following links, for the calls below. -1
  // when it cannot.
  int (*open_folder)(const char* path);
  // Whether a user other than this one may rename or remove what `folder`
  // holds: it is not sticky and writable by others, or by a group that may
  // hold another user (any but the user's private group) or through an
  // access list; or it is another user's (root's aside). True also when it
  // cannot be looked at; false on Windows, whose folders' access lists
  // decide it.
  bool (*others_may_rename)(int folder);
  // What `name` in `folder` holds, through a link when `follow`.
  EntryKind (*look_at_entry)(int folder, const char* name, bool follow);
  // Whether `name` in `folder` and the file at `path`, each followed
  // through links, are one file (under two names, or by two paths).
  bool (*same_file_as)(int folder, const char* name, const char* path);
  // The permission bits of the file at `path`, followed (on Windows 0444
  // for a read-only file, else 0666). False when it cannot be looked at.
  bool (*mode_of)(const char* path, unsigned& mode);

  // Creates `name` in `folder` as a new file, never one that exists and
  // never through a link, readable and writable by its owner alone (on
  // Windows with the folder's access, as every new file there), and sets
  // `file` to its descriptor, open for reading and writing.
  MakeResult (*make_private_file)(int folder, const char* name, int& file);
  // Creates `name` in `folder` as a new folder, owner-only from the call
  // that makes it (on Windows with the folder's access).
  MakeResult (*make_private_folder)(int folder, const char* name);
  // Opens `name` in `folder` as the private folder just made: not through
  // a link, a folder of this user's, owner-only and empty. -1 when it is
  // anything else.
  int (*open_private_folder)(int folder, const char* name);
  // A stream for binary reading and writing over the descriptor `file`,
  // which it then owns: closing the stream closes it. Null on failure,
  // `file` then still open.
  std::FILE* (*open_stream)(int file);
  // Writes `size` bytes to the descriptor `file`, all of them or fails.
  bool (*write_bytes)(int file, const void* bytes, std::size_t size);
  // Opens `name` in `folder` for binary reading, not through a link. Null
  // on failure.
  std::FILE* (*open_file_in)(int folder, const char* name);

  // Gives the file or folder open in `opened` the permission bits `mode`
  // (on Windows a file without 0200 becomes read-only; nothing else).
  bool (*set_mode)(int opened, unsigned mode);
  // Puts what `opened` holds (a file's bytes, a folder's entries) on stable
  // storage; true also where it cannot be synced by its nature (Windows's
  // folders among them).
  bool (*sync)(int opened);

  // Whether `name` in `parent`, not followed through a link, is what
  // `opened` has open, which was made in `parent`: of the same kind (file
  // or folder), device and inode (on Windows volume serial number and file
  // index; the volume is the parent's, which a rename cannot change and
  // which Windows may no longer tell through a renamed file's handle).
  bool (*names)(int parent, const char* name, int opened);
  // The same for the path `path` as any program resolves it, its last
  // part not followed.
  bool (*path_names)(const char* path, int parent, int opened);
  // Renames `from` to `to`, both in `parent`; a file called `to` is
  // replaced, and so, on POSIX, is an empty folder when `from` is a folder.
  bool (*rename_in)(int parent, const char* from, const char* to);
  // Removes the file `name` from `folder`, or the empty folder `name`.
  bool (*remove_file_in)(int folder, const char* name);
  bool (*remove_folder_in)(int folder, const char* name);
  // Closes a descriptor of a folder or of a file that no stream owns.
  void (*close)(int opened);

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
const OutputPort& system_output_port();

// Splits `path` into the folder that holds what it names, as a path ("."
// for a bare name, the root for a name at the root), and its last part.
// False, with both empty, when that last part is no name: the path is
// empty, ends in a separator, or ends in "." or "..". Separators are '/'
// (and on Windows '\\', after a drive such as "C:" too).
bool split_path(const std::string& path, std::string& folder, std::string& name);

// `mode` less the bits the process's umask takes away: the permission bits
// a file (0666) or a folder (0777) made as usual would get; on Windows
// `mode` itself.
unsigned usual_mode(unsigned mode);

}  // namespace tobrevin
