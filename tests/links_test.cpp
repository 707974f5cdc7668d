// Data files reached through links: a symbolic link into another file
// system, or out of one, is judged by the folder that holds the name; a
// data file with a second name keeps its old data under that name, which
// tobrevin-check says.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixtures/fixtures.h"
#include "tests/scratch_folder.h"
#include "tests/skip_reasons.h"
#include "tests/tool_runner.h"

namespace tobrevin {
namespace {

namespace fs = std::filesystem;

class Links : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = new_folder("/tmp");
    write_file(path("tobrevin.cnv"), conversion_);
  }
  void TearDown() override {
    for (const std::string& folder : folders_) remove_tree(folder);
  }

  std::string new_folder(const std::string& parent) {
    folders_.push_back(make_scratch_folder(parent));
    return folders_.back();
  }

  std::string path(const std::string& name) const { return folder_ + "/" + name; }

  ToolRun check(const std::string& file) {
    std::vector<std::string> command = command_from("TOBREVIN_CHECK_COMMAND", "tobrevin-check");
    command.push_back(file);
    return run_program(command, folder_, "");
  }

  std::string folder_;
  std::vector<std::string> folders_;
  Bytes old_file_ = make_data_file(1024, 21, 1);
  Bytes new_file_ = make_data_file(1280, 26, 2);
  Bytes conversion_ = make_conversion(old_file_, new_file_);
};

// The rename replaces the link in the folder that holds it: the place that
// counts is that folder's, wherever the link points.
TEST_F(Links, ASymbolicLinkIsJudgedByItsOwnFolder) {
  if (tool_is_windows()) GTEST_SKIP() << "Wine shows a Linux link to Windows programs as its file";
  struct stat here = {}, there = {};
  if (::stat("/dev/shm", &there) != 0 || ::stat(folder_.c_str(), &here) != 0 ||
      here.st_dev == there.st_dev) {
    GTEST_SKIP() << NO_SECOND_FILE_SYSTEM;
  }
  const std::string shm = new_folder("/dev/shm");

  {
    SCOPED_TRACE("a link here into /dev/shm");
    write_file(shm + "/target.dat", old_file_);
    fs::create_symlink(shm + "/target.dat", path("link.dat"));
    const ToolRun result = run_tool(folder_, "link.dat\n");
    EXPECT_EQ(result.output, transcript("Done!"));
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path("link.dat"))));
    EXPECT_EQ(read_file(path("link.dat")), new_file_);
    EXPECT_EQ(read_file(shm + "/target.dat"), old_file_);
    EXPECT_FALSE(fs::exists(path("tobrevin.tmp")));
  }
  {
    SCOPED_TRACE("a link in /dev/shm back to a file here");
    write_file(path("target.dat"), old_file_);
    fs::create_symlink(path("target.dat"), shm + "/back.dat");
    const ToolRun result = run_tool(folder_, shm + "/back.dat\n");
    EXPECT_EQ(result.output,
              transcript("Cannot rename tobrevin.tmp! (new data file is tobrevin.tmp)"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(fs::read_symlink(shm + "/back.dat"), path("target.dat"));
    EXPECT_EQ(read_file(path("target.dat")), old_file_);
    EXPECT_EQ(read_file(path("tobrevin.tmp")), new_file_);
  }
}

// The update gives the new data to the name it is given; another name of
// the same file keeps the old data. tobrevin-check says so beforehand.
TEST_F(Links, ASecondNameKeepsTheOldData) {
  write_file(path("tobrevin.dat"), old_file_);
  fs::create_hard_link(path("tobrevin.dat"), path("other.dat"));
  const std::string names_line =
      "  names     2: the update gives the new data to the name it is given, and the other names"
      " keep this data";
  const ToolRun before = check("tobrevin.dat");
  EXPECT_NE(before.output.find(with_line_ends(names_line + "\n  verdict   ready\n")),
            std::string::npos)
      << before.output;
  EXPECT_EQ(before.status, 0);

  const ToolRun result = run_tool(folder_, "tobrevin.dat\n");
  EXPECT_EQ(result.output, transcript("Done!"));
  EXPECT_EQ(read_file(path("tobrevin.dat")), new_file_);
  EXPECT_EQ(read_file(path("other.dat")), old_file_);
  for (const char* name : {"tobrevin.dat", "other.dat"}) {
    SCOPED_TRACE(name);
    const ToolRun after = check(name);
    EXPECT_EQ(after.output.find("  names"), std::string::npos) << after.output;
  }
}

}  // namespace
}  // namespace tobrevin
