// Snapshots of folder trees, and the check of a refused run.
#include "tests/snapshot.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "fixtures/fixtures.h"

namespace tobrevin {

Snapshot snapshot(const std::string& folder) {
  Snapshot result;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = std::filesystem::relative(entry.path(), folder).string();
    if (entry.is_symlink()) {
      result[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      result[name] = "<dir>";
    } else if (!entry.is_regular_file()) {
      result[name] = "<special>";
    } else {
      const Bytes bytes = read_file(entry.path().string());
      result[name] = std::string(bytes.begin(), bytes.end());
    }
  }
  return result;
}

ToolRun expect_refused(const std::string& folder, const std::function<ToolRun()>& run,
                       int status, const std::string& message) {
  const Snapshot before = snapshot(folder);
  const ToolRun result = run();
  EXPECT_EQ(result.status, status);
  EXPECT_EQ(result.output, "");
  EXPECT_NE(result.errors.find(message), std::string::npos) << result.errors;
  EXPECT_EQ(snapshot(folder), before);
  return result;
}

}  // namespace tobrevin
