// tobrevin.tmp before the run: the data file under its name, links, devices
// and FIFOs, leftovers sound, unsound and unreadable, and another user's.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "tests/end_to_end.h"

namespace tobrevin {
namespace {

namespace fs = std::filesystem;

// Typing the temporary file's own name, by any path, must not empty it.
TEST_F(FailuresLeaveEverything, DataFileIsTheTemporaryFile) {
  const auto data_as_temporary = [&] { fs::rename(path("tobrevin.dat"), path("tobrevin.tmp")); };
  const FailureCase rows[] = {
      {"its own name", data_as_temporary, "tobrevin.tmp\n", "Cannot open tobrevin.tmp!"},
      {"through the current folder", data_as_temporary, "./tobrevin.tmp\n",
       "Cannot open tobrevin.tmp!"},
      {"through a symbolic link",
       [&] {
         data_as_temporary();
         fs::create_symlink("tobrevin.tmp", path("link.dat"));
       },
       "link.dat\n", "Cannot open tobrevin.tmp!"},
      {"through a hard link",
       [&] { fs::create_hard_link(path("tobrevin.dat"), path("tobrevin.tmp")); },
       "tobrevin.dat\n", "Cannot open tobrevin.tmp!"},
      {"temporary file is a symbolic link to the data file",
       [&] { fs::create_symlink("tobrevin.dat", path("tobrevin.tmp")); }, "tobrevin.dat\n",
       "Cannot open tobrevin.tmp!"},
  };
  for (const FailureCase& row : rows) check(row);
}

// tobrevin.tmp is written only when it is a file of its own: what it links
// to, and the link itself, stay as they were.
TEST_F(FailuresLeaveEverything, TemporaryFileOfAnotherKind) {
  const std::string line = "Cannot open tobrevin.tmp!";
  const Bytes other = {'o', 't', 'h', 'e', 'r'};
  std::vector<FailureCase> rows;
  if (tool_is_windows()) {
    std::printf("links to existing files not tried: Wine shows a Linux symbolic link to "
                "Windows programs as the file it points to, not as a reparse point\n");
  } else {
    rows = {
        {"a symbolic link to an unrelated file",
         [&] {
           write_file(path("notes.txt"), other);
           fs::create_symlink("notes.txt", path("tobrevin.tmp"));
         },
         "tobrevin.dat\n", line},
        {"a symbolic link to another data file",
         [&] {
           write_file(path("x.dat"), old_file_);
           fs::create_symlink("x.dat", path("tobrevin.tmp"));
         },
         "tobrevin.dat\n", line},
    };
  }
  const FailureCase others[] = {
      {"a dangling symbolic link", [&] { fs::create_symlink("gone.tmp", path("tobrevin.tmp")); },
       "tobrevin.dat\n", line},
      {"a second hard link of a file",
       [&] {
         write_file(path("notes.txt"), other);
         fs::create_hard_link(path("notes.txt"), path("tobrevin.tmp"));
       },
       "tobrevin.dat\n", line},
      {"a hard link to the conversion file",
       [&] { fs::create_hard_link(path("tobrevin.cnv"), path("tobrevin.tmp")); },
       "tobrevin.dat\n", line},
  };
  rows.insert(rows.end(), std::begin(others), std::end(others));
  if (running_as_root()) {
    rows.push_back({"a device (the null device)",
                    [&] {
                      ASSERT_EQ(::mknod(path("tobrevin.tmp").c_str(), S_IFCHR | 0666,
                                        makedev(1, 3)),
                                0);
                    },
                    "tobrevin.dat\n", line});
  }
  for (const FailureCase& row : rows) check(row);
  // A FIFO that nobody writes would block an open for reading, and one that
  // nobody reads an open for writing: the run must not wait.
  RunOptions limited;
  limited.prefix = {"timeout", "20"};
  check({"a FIFO", [&] { ASSERT_EQ(::mkfifo(path("tobrevin.tmp").c_str(), 0666), 0); },
         "tobrevin.dat\n", line},
        limited);
  if (!running_as_root()) std::printf("device row not run: only root can make a device node\n");
}

// A tobrevin.tmp that holds no sound data file, such as the part written by
// a run that was killed, is removed and made anew: whoever had the old one
// open still reads the old bytes there, never the new data.
TEST_F(EndToEnd, UnsoundLeftoverIsReplaced) {
  Bytes wrong_sum = new_file_;
  wrong_sum[700] ^= 1;
  const std::pair<const char*, Bytes> rows[] = {
      {"the first part of new data", cut(new_file_, 700)},
      {"a checksum that does not match", wrong_sum},
      {"a few other bytes", Bytes{1, 2, 3}},
      {"empty", Bytes{}},
  };
  for (const auto& [name, leftover] : rows) {
    SCOPED_TRACE(name);
    write_pair();
    write_file(path("tobrevin.tmp"), leftover);
    std::FILE* earlier = std::fopen(path("tobrevin.tmp").c_str(), "rb");
    ASSERT_NE(earlier, nullptr);
    expect_done(run("tobrevin.dat\n"), "tobrevin.dat");
    EXPECT_EQ(contents_of(earlier), leftover);
    std::fclose(earlier);
  }
}

// A leftover that cannot be read may be somebody's data: it is kept.
TEST_F(FailuresLeaveEverything, UnreadableLeftoverIsKept) {
  if (const std::string why = strace_reach_problem(); !why.empty()) GTEST_SKIP() << why;
  check({"a read error", [&] { write_file(path("tobrevin.tmp"), cut(new_file_, 700)); },
         "tobrevin.dat\n", "Cannot open tobrevin.tmp!"},
        with_fault_on("tobrevin.tmp", "read:error=EIO:when=1"));
}

// A read-only temporary file, opened by an ordinary user.
TEST_F(FailuresLeaveEverything, TemporaryFileReadOnly) {
  if (const std::string why = unprivileged_tool_problem(); !why.empty()) GTEST_SKIP() << why;
  const auto read_only_temporary = [&] {
    write_file(path("tobrevin.tmp"), Bytes{1, 2, 3});
    fs::permissions(path("tobrevin.tmp"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  };
  check({"read-only temporary file", read_only_temporary, "tobrevin.dat\n",
         "Cannot open tobrevin.tmp!"},
        as_unprivileged_user());
}

// In a folder that others may write to, a tobrevin.tmp of another user's
// is never taken, even by root and even when it holds no sound data: that
// user may keep it open, read what goes into it and change it later.
TEST_F(FailuresLeaveEverything, AnotherUsersTemporaryFileIsRefused) {
  if (tool_is_windows()) GTEST_SKIP() << "Windows files have no owner the tool compares";
  if (!running_as_root()) GTEST_SKIP() << ONLY_ROOT_GIVES_FILES_AWAY;
  write_pair();
  write_file(path("tobrevin.tmp"), Bytes{1, 2, 3});
  ASSERT_EQ(::chown(path("tobrevin.tmp").c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(path("tobrevin.tmp").c_str(), 0666), 0);
  ASSERT_EQ(::chmod(folder_.c_str(), 01777), 0);
  const Snapshot before = snapshot(folder_);
  const ToolRun result = run("tobrevin.dat\n");
  EXPECT_EQ(result.output, transcript("Cannot open tobrevin.tmp!"));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(snapshot(folder_), before);
  struct stat left = {};
  ASSERT_EQ(::lstat(path("tobrevin.tmp").c_str(), &left), 0);
  EXPECT_EQ(left.st_uid, 65534u);
  EXPECT_EQ(left.st_mode & 07777, 0666u);
}

}  // namespace
}  // namespace tobrevin
