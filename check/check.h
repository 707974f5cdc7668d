// tobrevin-check: tells a player whether a data file is the one the update
// wants, or whether the update has already made it, and with a conversion
// file, what the update and tobrevin-revert would make of it. Changes
// nothing beside the data files.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "companion_files/passes.h"
#include "in_memory/data_file.h"
#include "in_memory/record.h"
#include "patch/first_look.h"
#include "patch/patch_pass.h"

namespace tobrevin {

// Writes the block that describes one file from its first look: its name,
// release byte, declared length against the bytes it holds ("more than
// 262140" for a file longer than any), declared checksum against computed,
// for a file of more than one name how many it has, verdict, and for a
// damaged file the reason.
void write_report(std::FILE* out, const std::string& name, const FirstLook& look,
                  long names = 1);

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
  bool revert_asked = false;  // set when `update` is not Ok and the file is not ready
  Rebuild revert;
  Bytes result;  // what the update would make, kept when it is Ok and there is a record
};

// The conversion file as every dry run reads it: scratch copies of the whole
// file and of the file without its record, and what its end holds.
struct DryRunConversion {
  std::FILE* whole = nullptr;
  std::FILE* without_record = nullptr;
  FoundRecord record;
};

// Closes both copies.
void close_conversion(DryRunConversion& conversion);

// Runs both passes over `file` (as read once) and `conversion`, whose
// streams are rewound and not closed, into nameless scratch files; nothing
// is written anywhere else. The update's pass reads the whole conversion
// file, so that a publisher's record judges its result; the way back reads
// it without the record and, given a record, checks the rebuilt file's
// SHA-256 against it. A rebuild is tried only where the update would reject
// a file that is not a ready release-21 file.
DryRun dry_run(const DataFile& file, const DryRunConversion& conversion);

// Writes the dry run's lines of a file's block: with a publisher's record,
// the file's SHA-256, the two files the record names and which of them the
// file is (or which header bytes of its own it keeps); for a record that is
// ignored, why; the update's outcome line and, with a record, what the
// result will be; where the rebuild was tried, whether tobrevin-revert
// could rebuild release 21 from it.
void write_dry_run(std::FILE* out, const DataFile& file, const DryRun& run,
                   const FoundRecord& record);

// The whole program over its arguments (without the program's name). Reports
// go to `out`, errors to `err`. Returns 0 when every file is ready or
// updated, 1 when one is damaged or unknown, 2 for a usage error or a file
// that cannot be read. With --conversion: 0 when the update would take
// every file, 1 when it would reject one, 2 as before.
int run_check(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace tobrevin
