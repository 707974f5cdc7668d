// tobrevin-check: tells a player whether a data file is the one the update
// wants, or whether the update has already made it. Changes nothing.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "patch/header.h"

namespace tobrevin {

// What a data file is, in one word a script can match.
enum class Verdict {
  Ready,    // release 21 and sound: the update can take it
  Updated,  // release 26 and sound
  Damaged,  // release 21 or 26, but its length or checksum does not hold
  Unknown,  // any other release, or too short to hold a header
};

// Judges a file by its first bytes (see `read_data_file`).
Verdict judge_verdict(const Bytes& file);

// "ready", "updated", "damaged" or "unknown".
const char* verdict_word(Verdict verdict);

// Writes the block that describes one file: its name, release byte, declared
// length against physical size, declared checksum against computed, verdict.
void write_report(std::FILE* out, const std::string& name, const DataFile& file);

// The whole program over its arguments (without the program's name). Reports
// go to `out`, errors to `err`. Returns 0 when every file is ready or
// updated, 1 when one is damaged or unknown, 2 for a usage error or a file
// that cannot be read.
int run_check(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace tobrevin
