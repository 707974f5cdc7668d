// How the companions write a file: the refusals that keep an OUTPUT from
// destroying data, and a new file that is filled, synced and only then
// renamed to OUTPUT, or removed, so that OUTPUT is never half written.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tobrevin {

// Whether OUTPUT may be written, or why not.
enum class OutputRefusal {
  None,
  IsInput,   // OUTPUT is one of the inputs, under any name or link
  IsFolder,  // OUTPUT is a folder, or a link to one
  NotAFile,  // OUTPUT is a device, a FIFO or a socket, or a link to one
  Exists,    // OUTPUT exists (a dangling link too) and replacing it was not asked for
};

// Judges `output` against the files the program reads; `force` allows an
// existing OUTPUT to be replaced when it is a plain file, a link to one or
// a dangling link.
OutputRefusal check_output(const std::string& output, const std::vector<std::string>& inputs,
                           bool force);

// A file this run created and no one else has: its name, and the stream,
// open for reading and writing, while it is open.
struct NewFile {
  std::string path;
  std::FILE* file = nullptr;
};

// Creates a new file beside `output`, named OUTPUT.part0 or the next free
// number (for a name too long to take that suffix, .tobrevin-0.part or the
// next free number in OUTPUT's folder), never opening one that exists,
// readable and writable by its owner alone while it is written. False when
// none can be created.
bool create_part_file(const std::string& output, NewFile& part);

// Hands what was written to the file and puts it on stable storage; the
// file stays open. False if either fails.
bool sync_new_file(NewFile& file);

// Gives the new file the permission bits of the file at `from`. False when
// they cannot be read or set.
bool copy_permissions(const std::string& from, const NewFile& file);

// Closes the file if it is open and removes it.
void discard_new_file(NewFile& file);

// Closes the file, renames it to `output`, replacing what was there, and
// then syncs the folder so that the new name is durable. False when the
// close or the rename fails; the file is then removed and `output` is as it
// was.
bool put_in_place(NewFile& file, const std::string& output);

}  // namespace tobrevin
