// Snapshots of a folder tree, so that a test can tell that a run left a
// folder exactly as it was, and the one check of a refused run.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "tests/tool_runner.h"

namespace tobrevin {

// Everything in a folder tree: each path with its content, "<dir>" for a
// folder, "-> target" for a symbolic link, or "<special>" for a FIFO, a
// device or a socket, which are not read.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::string& folder);

// Runs `run`, which must refuse: exit `status`, nothing on standard
// output, `message` within standard error, and `folder` left exactly as it
// was. Returns the run, for a caller's own further checks.
ToolRun expect_refused(const std::string& folder, const std::function<ToolRun()>& run,
                       int status, const std::string& message);

}  // namespace tobrevin
