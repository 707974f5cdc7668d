// The core's pass, run by the companions over files held in memory or on
// disk: to check that a conversion file turns one data file into another,
// and to rebuild the release-21 file from the new one with the same
// conversion (in_memory/rebuild.h), with the port's scratch files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "in_memory/data_file.h"
#include "in_memory/rebuild.h"
#include "patch/patch_pass.h"
#include "patch/record.h"

namespace tobrevin {

// Opens the input at `path` (see open_input_file: a FIFO is waited on for
// its writer) and reads it once into `file`; false if either fails, with
// errno telling why.
bool load_input(const std::string& path, DataFile& file);

// The same for a conversion file, read whole into `bytes` (see
// read_conversion_file).
bool load_conversion_input(const std::string& path, Bytes& bytes);

// A scratch file (see open_scratch_file) holding `bytes`, at its start, so
// that an input read once can be given to the pass again and again. Null
// when none can be made or written.
std::FILE* scratch_copy(const Bytes& bytes);

// pass_gives_in with a scratch file of its own (see open_scratch_file):
// CannotRun too when none can be made.
PassCheck pass_gives(std::FILE* data, std::FILE* conversion, ReleaseCheck release_check,
                     const Bytes& expected);

// rebuild_old_file (in_memory/rebuild.h) with a scratch file of its own
// for the check: WriteFailed too when none can be made.
Rebuild rebuild_old_release(std::FILE* new_stream, const DataFile& new_file,
                            std::FILE* conversion, std::FILE* out,
                            const PublisherRecord* record = nullptr);

}  // namespace tobrevin
