// tobrevin-check: tells a player whether a data file is the one the update
// wants, or whether the update has already made it, and with a conversion
// file, what the update and tobrevin-revert would make of it. Changes
// nothing beside the data files.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "companion/passes.h"
#include "patch/header.h"
#include "patch/patch_pass.h"
#include "patch/verdict.h"

namespace tobrevin {

// Writes the block that describes one file: its name, release byte, declared
// length against physical size, declared checksum against computed, verdict.
void write_report(std::FILE* out, const std::string& name, const DataFile& file);

// Whether a dry run could give its answers.
enum class DryRunStatus {
  Ran,
  DataUnreadable,        // the data file failed to read
  ConversionUnreadable,  // the conversion file failed to read
  NoScratch,             // no scratch file for the pass's output could be made or used
};

// What the update's pass, and tobrevin-revert where the update would
// reject the file, would make of one data file with one conversion file.
struct DryRun {
  DryRunStatus status = DryRunStatus::Ran;
  PatchResult update = PatchResult::Ok;
  bool revert_asked = false;  // set when `update` is not Ok
  Rebuild revert;
};

// Runs both passes over `data` (the stream `file` was read from) and
// `conversion`, into scratch files in the system's temporary folder; the
// data file's folder is only read. Streams are rewound, not closed.
DryRun dry_run(std::FILE* data, const DataFile& file, std::FILE* conversion);

// Writes the dry run's lines of a file's block: the update's outcome line
// and, for a file it would reject, whether tobrevin-revert could rebuild
// release 21 from it.
void write_dry_run(std::FILE* out, const DryRun& run);

// The whole program over its arguments (without the program's name). Reports
// go to `out`, errors to `err`. Returns 0 when every file is ready or
// updated, 1 when one is damaged or unknown, 2 for a usage error or a file
// that cannot be read. With --conversion: 0 when the update would take
// every file, 1 when it would reject one, 2 as before.
int run_check(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace tobrevin
