// Writing the new data, putting it on the disk and replacing the data file
// with it: write and sync failures, the order of the syncs, and a delete
// or a rename that is refused.
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include "tests/end_to_end.h"
#include "tests/syscalls.h"

namespace tobrevin {
namespace {

namespace fs = std::filesystem;

// Writing the new data fails: the temporary file goes, the data file stays.
TEST_F(EndToEnd, WriteFailuresRemoveTheTemporaryFile) {
  if (const std::string why = strace_problem(); !why.empty()) GTEST_SKIP() << why;
  struct Row {
    const char* name;
    std::int32_t length;
  };
  const Row rows[] = {
      {"small file: the failure comes when it is closed", 1024},
      {"largest file: the failure comes during the pass", MAX_DECLARED_LENGTH},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    old_file_ = make_data_file(row.length, 21, 5);
    new_file_ = make_data_file(row.length, 26, 6);
    conversion_ = make_conversion(old_file_, new_file_);
    write_pair();
    const ToolRun result = run("tobrevin.dat\n", with_fault_on("tobrevin.tmp", "write:error=ENOSPC"));
    EXPECT_EQ(result.output, transcript("Error writing tobrevin.tmp!"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(read_file(path("tobrevin.dat")), old_file_);
    EXPECT_EQ(list_folder(folder_), (std::vector<std::string>{"tobrevin.cnv", "tobrevin.dat"}));
  }
}

TEST_F(EndToEnd, SyncFailureIsAWriteFailure) {
  if (const std::string why = strace_problem(); !why.empty()) GTEST_SKIP() << why;
  write_pair();
  const ToolRun result = run("tobrevin.dat\n", with_fault("fsync:error=EIO:when=1"));
  EXPECT_EQ(result.output, transcript("Error writing tobrevin.tmp!"));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(read_file(path("tobrevin.dat")), old_file_);
  EXPECT_EQ(list_folder(folder_), (std::vector<std::string>{"tobrevin.cnv", "tobrevin.dat"}));
}

TEST_F(EndToEnd, SyncNotSupportedIsNoFailure) {
  if (const std::string why = strace_problem(); !why.empty()) GTEST_SKIP() << why;
  write_pair();
  expect_done(run("tobrevin.dat\n", with_fault("fsync:error=EINVAL")), "tobrevin.dat");
}

// A file size limit makes the write fail, as a full disk does.
TEST_F(EndToEnd, FileSizeLimitIsAWriteFailure) {
  if (tool_is_windows()) GTEST_SKIP() << "Windows has no file size limit of a process";
  write_pair();
  RunOptions limited;
  limited.prefix = {"bash", "-c", "ulimit -f 1 && exec \"$@\"", "limited"};
  const ToolRun result = run("tobrevin.dat\n", limited);
  EXPECT_EQ(result.output, transcript("Error writing tobrevin.tmp!"));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(read_file(path("tobrevin.dat")), old_file_);
  EXPECT_FALSE(fs::exists(path("tobrevin.tmp")));
}

// The new data and its name are on stable storage before the old data is
// deleted, and the folder is synced again once the new data has its name.
TEST_F(EndToEnd, NewDataIsSyncedBeforeTheOldIsDeleted) {
  if (const std::string why = strace_reach_problem(); !why.empty()) GTEST_SKIP() << why;
  write_pair();
  const std::string log = path("../") + fs::path(folder_).filename().string() + ".strace";
  const RunOptions traced =
      with_trace(std::string("fsync,fdatasync,") + DELETE_CALLS + "," + RENAME_CALLS, log);
  expect_done(run("tobrevin.dat\n", traced), "tobrevin.dat");
  const std::string calls = take_log(log);
  const auto find = [&](const std::string& pattern, std::string::size_type from) {
    std::smatch match;
    const auto start = calls.cbegin() + static_cast<std::ptrdiff_t>(from);
    if (!std::regex_search(start, calls.cend(), match, std::regex(pattern))) {
      return std::string::npos;
    }
    return from + static_cast<std::string::size_type>(match.position(0));
  };
  const std::string folder_sync = "fsync\\(\\d+<" + folder_ + ">\\)";
  const auto file_sync = find("fsync\\(\\d+<[^>]*/tobrevin\\.tmp>\\)", 0);
  const auto first_folder_sync = find(folder_sync, 0);
  const auto unlink = find(any_call_of(DELETE_CALLS) + "\\((AT_FDCWD, )?\"tobrevin\\.dat\"", 0);
  const auto rename = find(any_call_of(RENAME_CALLS) +
                               "\\((AT_FDCWD, )?\"tobrevin\\.tmp\", (AT_FDCWD, )?\"tobrevin\\.dat\"",
                           0);
  ASSERT_NE(file_sync, std::string::npos) << calls;
  ASSERT_NE(first_folder_sync, std::string::npos) << calls;
  ASSERT_NE(unlink, std::string::npos) << calls;
  ASSERT_NE(rename, std::string::npos) << calls;
  EXPECT_LT(file_sync, first_folder_sync) << calls;
  EXPECT_LT(first_folder_sync, unlink) << calls;
  EXPECT_LT(unlink, rename) << calls;
  EXPECT_NE(find(folder_sync, rename), std::string::npos) << calls;
}

// The data file cannot be deleted: the new data waits in tobrevin.tmp.
TEST_F(EndToEnd, DeleteRefused) {
  if (tool_is_windows()) {
    GTEST_SKIP() << NO_READ_ONLY_FOLDERS_ON_WINDOWS << ", and " << STRACE_UNDER_WINE
                 << "; ReadOnlyDataFile shows how Windows refuses a delete";
  }
  const std::string line = "Cannot delete data file! (new data file is tobrevin.tmp)";
  {
    SCOPED_TRACE("delete fails in the system call");
    if (const std::string why = strace_problem(); !why.empty()) GTEST_SKIP() << why;
    write_pair();
    const ToolRun result = run("tobrevin.dat\n", with_fault(std::string(DELETE_CALLS) + ":error=EACCES:when=1"));
    EXPECT_EQ(result.output, transcript(line));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(path("tobrevin.dat")), old_file_);
    EXPECT_EQ(read_file(path("tobrevin.tmp")), new_file_);
  }
  {
    SCOPED_TRACE("the data file's folder is read-only for an ordinary user");
    if (const std::string why = unprivileged_tool_problem(); !why.empty()) GTEST_SKIP() << why;
    fs::remove(path("tobrevin.tmp"));
    fs::create_directory(path("locked"));
    write_file(path("locked/tobrevin.dat"), old_file_);
    fs::permissions(path("locked"), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    const ToolRun result = run("locked/tobrevin.dat\n", as_unprivileged_user());
    EXPECT_EQ(result.output, transcript(line));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(path("locked/tobrevin.dat")), old_file_);
    EXPECT_EQ(read_file(path("tobrevin.tmp")), new_file_);
  }
}

// A read-only data file: Windows refuses to delete it, so the new data
// waits in tobrevin.tmp; Linux deletes it from a folder the user may write.
TEST_F(EndToEnd, ReadOnlyDataFile) {
  if (const std::string why = unprivileged_tool_problem(); !why.empty()) GTEST_SKIP() << why;
  write_pair();
  fs::permissions(path("tobrevin.dat"),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const ToolRun result = run("tobrevin.dat\n", as_unprivileged_user());
  if (!tool_is_windows()) {
    expect_done(result, "tobrevin.dat");
    return;
  }
  EXPECT_EQ(result.output, transcript("Cannot delete data file! (new data file is tobrevin.tmp)"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_file(path("tobrevin.dat")), old_file_);
  EXPECT_EQ(read_file(path("tobrevin.tmp")), new_file_);
}

// The data file lives on another file system, so the new data cannot be
// moved there by a rename: the data file is not deleted, and the new data
// waits in tobrevin.tmp. Windows's rename moves a file to another drive by
// copying it, so there the update is done.
TEST_F(EndToEnd, RenameRefused) {
  const std::string elsewhere = "/dev/shm";
  struct stat here_info, there_info;
  if (::stat(elsewhere.c_str(), &there_info) != 0 || ::stat(folder_.c_str(), &here_info) != 0 ||
      here_info.st_dev == there_info.st_dev) {
    GTEST_SKIP() << NO_SECOND_FILE_SYSTEM;
  }
  const std::string data = other_folder(elsewhere) + "/tobrevin.dat";
  write_file(data, old_file_);
  write_file(path("tobrevin.cnv"), conversion_);
  const ToolRun result = run(data + "\n");
  if (tool_is_windows()) {
    EXPECT_EQ(result.output, transcript("Done!"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(data), new_file_);
    EXPECT_EQ(list_folder(folder_), std::vector<std::string>{"tobrevin.cnv"});
    return;
  }
  EXPECT_EQ(result.output, transcript("Cannot rename tobrevin.tmp! (new data file is tobrevin.tmp)"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_file(data), old_file_);
  EXPECT_EQ(read_file(path("tobrevin.tmp")), new_file_);
}

// A bind mount shows one file system in two places; rename cannot cross
// from one to the other, so the data file behind it is not deleted.
TEST_F(EndToEnd, BindMountIsAnotherPlace) {
  if (tool_is_windows()) GTEST_SKIP() << "Windows's rename copies between places";
  fs::create_directory(path("real"));
  fs::create_directory(path("bound"));
  if (!running_as_root() ||
      ::mount(path("real").c_str(), path("bound").c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "no bind mount can be made here (needs root)";
  }
  write_file(path("bound/tobrevin.dat"), old_file_);
  write_file(path("tobrevin.cnv"), conversion_);
  const ToolRun result = run("bound/tobrevin.dat\n");
  ::umount2(path("bound").c_str(), MNT_DETACH);
  EXPECT_EQ(result.output, transcript("Cannot rename tobrevin.tmp! (new data file is tobrevin.tmp)"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(read_file(path("real/tobrevin.dat")), old_file_);
  EXPECT_EQ(read_file(path("tobrevin.tmp")), new_file_);
}

}  // namespace
}  // namespace tobrevin
