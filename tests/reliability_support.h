// Shared pieces of the tests that run the built tool against damaged input,
// failing system calls and a killed process.
#pragma once

#include <string>
#include <vector>

#include "fixtures/fixtures.h"
#include "patch/patch_pass.h"
#include "tests/strace.h"
#include "tests/tool_runner.h"

namespace tobrevin {

// The line a user sees after a pass with `result`, "Done!" for Ok, written
// out here rather than taken from the tool.
std::string expected_line(PatchResult result);

// How many calls of `syscall` a run in `folder` makes on `file`, counted by
// strace. The run goes ahead, so the folder must be set up again afterwards.
int count_calls(const std::string& folder, const std::string& file, const std::string& syscall);

}  // namespace tobrevin
