// The reasons a data file is not sound, why an OUTPUT is refused or was
// replaced, and why the old release cannot be rebuilt, in the words the
// companions' messages use: written once here for tobrevin-check,
// tobrevin-mkcnv and tobrevin-revert alike.
#pragma once

#include <cstdio>
#include <string>

#include "companion_files/output.h"
#include "companion_files/passes.h"
#include "patch/header.h"

namespace tobrevin {

// "it is sound", "its checksum does not match" and so on.
const char* soundness_text(Soundness soundness);

// "is one of the input files; refusing to write over it" and so on: what
// follows OUTPUT's name in the message.
const char* refusal_text(OutputRefusal refusal);

// Writes the whole line, "<program>: OUTPUT: the file being written
// (PART) was moved or replaced by someone else; ...", for an OUTPUT whose
// private name PART, or whose own name after the rename, stopped naming
// the file that was written.
void write_replaced_line(std::FILE* err, const char* program, const std::string& output,
                         const std::string& part);

// Writes why the old release cannot be rebuilt, such as "the conversion
// file does not belong to it", without a line end, and returns true; for a
// rebuild that worked, or one that could not be tried to its end (a file
// that cannot be read or written), writes nothing and returns false.
bool write_rebuild_reason(std::FILE* out, const Rebuild& rebuild);

}  // namespace tobrevin
