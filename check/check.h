// tobrevin-check: tells a player whether a data file is the one the update
// wants, or whether the update has already made it. Changes nothing.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "patch/header.h"
#include "patch/verdict.h"

namespace tobrevin {

// Writes the block that describes one file: its name, release byte, declared
// length against physical size, declared checksum against computed, verdict.
void write_report(std::FILE* out, const std::string& name, const DataFile& file);

// The whole program over its arguments (without the program's name). Reports
// go to `out`, errors to `err`. Returns 0 when every file is ready or
// updated, 1 when one is damaged or unknown, 2 for a usage error or a file
// that cannot be read.
int run_check(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace tobrevin
