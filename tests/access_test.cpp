// The new data file keeps the old one's access: permission bits, owner and
// group.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/end_to_end.h"

namespace tobrevin {
namespace {

namespace fs = std::filesystem;

// The new data keeps the data file's access: its permission bits and, where
// the run may set them (as root), its owner and group.
TEST_F(EndToEnd, AccessIsKept) {
  if (tool_is_windows()) {
    GTEST_SKIP() << NO_PERMISSION_BITS_ON_WINDOWS;
  }
  for (const fs::perms mode :
       {fs::perms::owner_read | fs::perms::owner_write,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read}) {
    SCOPED_TRACE(static_cast<int>(mode));
    write_pair();
    fs::permissions(path("tobrevin.dat"), mode);
    expect_done(run("tobrevin.dat\n"), "tobrevin.dat");
    EXPECT_EQ(fs::status(path("tobrevin.dat")).permissions(), mode);
  }
  if (!running_as_root()) GTEST_SKIP() << ONLY_ROOT_GIVES_FILES_AWAY;
  write_pair();
  ASSERT_EQ(::chown(path("tobrevin.dat").c_str(), 65534, 65534), 0);
  expect_done(run("tobrevin.dat\n"), "tobrevin.dat");
  struct stat info;
  ASSERT_EQ(::stat(path("tobrevin.dat").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
}

// A member of the data file's group who is not its owner updates it: the
// owner cannot be given away, but the group is kept.
TEST_F(EndToEnd, GroupIsKeptWhenTheOwnerCannotBe) {
  if (tool_is_windows()) GTEST_SKIP() << NO_PERMISSION_BITS_ON_WINDOWS;
  if (!running_as_root()) GTEST_SKIP() << "only root can start a run as a member of a group";
  const std::string problem = unprivileged_tool_problem();
  if (!problem.empty()) GTEST_SKIP() << problem;
  constexpr gid_t GROUP = 100;
  write_pair();
  ASSERT_EQ(::chown(path("tobrevin.dat").c_str(), 0, GROUP), 0);
  ASSERT_EQ(::chmod(path("tobrevin.dat").c_str(), 0664), 0);
  RunOptions member;
  member.prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--groups=" + std::to_string(GROUP)};
  expect_done(run("tobrevin.dat\n", member), "tobrevin.dat");
  struct stat updated = {};
  ASSERT_EQ(::stat(path("tobrevin.dat").c_str(), &updated), 0);
  EXPECT_EQ(updated.st_gid, GROUP);
  EXPECT_EQ(updated.st_uid, 65534u);
  EXPECT_EQ(updated.st_mode & 07777, 0664u);
}

}  // namespace
}  // namespace tobrevin
