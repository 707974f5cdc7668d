// What the end-to-end tests of the tool share: a scratch folder with the
// sound pair, runs of the tool in it, and the table of runs that fail and
// leave the folder exactly as it was.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "fixtures/fixtures.h"
#include "tests/scratch_folder.h"
#include "tests/skip_reasons.h"
#include "tests/snapshot.h"
#include "tests/strace.h"
#include "tests/tool_runner.h"

namespace tobrevin {

inline bool running_as_root() { return ::geteuid() == 0; }

// Runs the tool as an ordinary user, so that permission bits apply. Wine
// runs only in a prefix of its own user's, which the test setup made.
inline RunOptions as_unprivileged_user() {
  RunOptions options;
  options.prefix = unprivileged_prefix();
  if (running_as_root()) {
    const char* wine_prefix = std::getenv("TOBREVIN_UNPRIVILEGED_WINEPREFIX");
    if (tool_is_windows() && wine_prefix != nullptr) {
      const std::string home = std::filesystem::path(wine_prefix).parent_path().string();
      options.prefix.insert(options.prefix.end(),
                            {"env", "HOME=" + home, std::string("WINEPREFIX=") + wine_prefix});
    }
  }
  return options;
}

// A scratch folder of its own for each test, the sound pair it starts
// from, and runs of the tool in it.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = make_scratch_folder(); }
  void TearDown() override {
    remove_tree(folder_);
    for (const std::string& other : other_folders_) remove_tree(other);
  }

  std::string path(const std::string& name) const { return folder_ + "/" + name; }

  // The data file under `name` and the conversion file beside the tool.
  void write_pair(const std::string& name = "tobrevin.dat") {
    write_file(path(name), old_file_);
    write_file(path("tobrevin.cnv"), conversion_);
  }

  std::string other_folder(const std::string& parent) {
    other_folders_.push_back(make_scratch_folder(parent));
    return other_folders_.back();
  }

  ToolRun run(const std::string& input, const RunOptions& options = {}) {
    return run_tool(folder_, input, options);
  }

  // Runs the tool under strace, with the given fault injected only into the
  // calls on `file` in the scratch folder.
  RunOptions with_fault_on(const std::string& file, const std::string& injection) const {
    return tobrevin::with_fault_on(folder_, file, injection);
  }

  // The run replaced `name` with the new data and left nothing else.
  void expect_done(const ToolRun& result, const std::string& name) {
    EXPECT_EQ(result.output, transcript("Done!"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(path(name)), new_file_);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path("tobrevin.tmp"))));
  }

  std::string folder_;
  std::vector<std::string> other_folders_;
  Bytes old_file_ = make_data_file(1024, 21, 1);
  Bytes new_file_ = make_data_file(1280, 26, 2);
  Bytes conversion_ = make_conversion(old_file_, new_file_);
};

// Runs that end with status 1 and leave the folder exactly as it was.
struct FailureCase {
  const char* name;
  std::function<void()> setup;  // changes to the sound pair
  std::string input;
  std::string line;
};

// Runs each FailureCase on the sound pair in a fresh folder.
class FailuresLeaveEverything : public EndToEnd {
 protected:
  void check(const FailureCase& row, const RunOptions& options = {}) {
    SCOPED_TRACE(row.name);
    write_pair();
    row.setup();
    const Snapshot before = snapshot(folder_);
    const ToolRun result = run(row.input, options);
    EXPECT_EQ(result.output, transcript(row.line));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(snapshot(folder_), before);
    remove_tree(folder_);
    folder_ = make_scratch_folder();
  }

  void replace_with_directory(const std::string& name) {
    std::filesystem::remove(path(name));
    std::filesystem::create_directory(path(name));
  }
};

}  // namespace tobrevin
