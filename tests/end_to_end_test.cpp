// The built tool run in scratch folders: the whole console transcript, the
// exit status and every file left behind, for every outcome line.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "tests/fixtures.h"
#include "tests/shared_cases.h"
#include "tests/syscalls.h"
#include "tests/tool_runner.h"

namespace tobrevin {
namespace {

namespace fs = std::filesystem;

// Why a test of a Linux fault cannot run against the Windows build.
constexpr const char* UNDER_WINE_NO_STRACE =
    "under Wine the files are deleted and renamed by wineserver, a process "
    "that strace does not follow";

bool running_as_root() { return ::geteuid() == 0; }

// Runs the tool as an ordinary user, so that permission bits apply. Wine
// runs only in a prefix of its own user's, which the test setup made.
RunOptions as_unprivileged_user() {
  RunOptions options;
  options.prefix = unprivileged_prefix();
  if (running_as_root()) {
    const char* wine_prefix = std::getenv("TOBREVIN_UNPRIVILEGED_WINEPREFIX");
    if (tool_is_windows() && wine_prefix != nullptr) {
      const std::string home = fs::path(wine_prefix).parent_path().string();
      options.prefix.insert(options.prefix.end(),
                            {"env", "HOME=" + home, std::string("WINEPREFIX=") + wine_prefix});
    }
  }
  return options;
}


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
    RunOptions options;
    options.prefix = {"strace", "-f", "-o", "/dev/null", "-P", file, "-P", path(file),
                      "-e", "inject=" + injection};
    return options;
  }

  // The run replaced `name` with the new data and left nothing else.
  void expect_done(const ToolRun& result, const std::string& name) {
    EXPECT_EQ(result.output, transcript("Done!"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(path(name)), new_file_);
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("tobrevin.tmp"))));
  }

  std::string folder_;
  std::vector<std::string> other_folders_;
  Bytes old_file_ = make_data_file(1024, 21, 1);
  Bytes new_file_ = make_data_file(1280, 26, 2);
  Bytes conversion_ = make_conversion(old_file_, new_file_);
};

// The cases that mean the same on every system (tests/shared_cases.h),
// each in a fresh folder: the whole console, the status and every file.
TEST_F(EndToEnd, SharedCases) {
  for (const SharedCase& row : shared_cases()) {
    SCOPED_TRACE(row.name);
    CaseFolder folder;
    folder.path = folder_;
    row.setup(folder);
    const Snapshot before = snapshot(folder_);
    const ToolRun result = run(typed_line(row, "\n"));
    EXPECT_EQ(result.output, transcript(row.line));
    EXPECT_EQ(result.status, row.status);
    Snapshot expected = before;
    const std::string new_data(folder.new_file.begin(), folder.new_file.end());
    switch (row.afterwards) {
      case Afterwards::Unchanged:
        break;
      case Afterwards::Replaced:
        expected.erase("tobrevin.tmp");
        expected[row.file] = new_data;
        break;
      case Afterwards::NewInTemporary:
        expected["tobrevin.tmp"] = new_data;
        break;
    }
    EXPECT_EQ(snapshot(folder_), expected);
    remove_tree(folder_);
    folder_ = make_scratch_folder();
  }
}

TEST_F(EndToEnd, DoneForEveryWayOfTypingTheName) {
  const std::string long_name = std::string(77, 'n') + ".dat";
  struct Row {
    const char* name;
    std::string input;
    std::string file;
  };
  const Row rows[] = {
      {"a space in the name", "my data.dat\n", "my data.dat"},
      {"81 characters", long_name + "\n", long_name},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    write_pair(row.file);
    expect_done(run(row.input), row.file);
    fs::remove(path(row.file));
  }
  if (tool_is_windows()) {
    SCOPED_TRACE("a folder written with a backslash");
    fs::create_directory(path("saves"));
    write_pair("saves/tobrevin.dat");
    expect_done(run("saves\\tobrevin.dat\r\n"), "saves/tobrevin.dat");
  }
}

// The bytes of the shared case "line end and Ctrl+Z bytes as data" are
// there: many of each in the data file, the new file and the conversion.
TEST(SharedCases, LineEndBytesAreInEveryFile) {
  Bytes old_file = make_data_file(1024, 21, 1);
  Bytes new_file = make_data_file(1280, 26, 2);
  put_line_end_bytes(old_file, new_file);
  const Bytes conversion = make_conversion(old_file, new_file);
  const Bytes* const files[] = {&old_file, &new_file, &conversion};
  for (const std::uint8_t byte : {10, 13, 26}) {
    SCOPED_TRACE(static_cast<int>(byte));
    for (const Bytes* file : files) {
      EXPECT_GT(std::count(file->begin(), file->end(), byte), 10);
    }
  }
  EXPECT_EQ(judge_soundness(old_file), Soundness::Sound);
  EXPECT_EQ(judge_soundness(new_file), Soundness::Sound);
}

// Runs that end with status 1 and leave the folder exactly as it was.
struct FailureCase {
  const char* name;
  std::function<void()> setup;  // changes to the sound pair
  std::string input;
  std::string line;
};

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
    fs::remove(path(name));
    fs::create_directory(path(name));
  }
};

TEST_F(FailuresLeaveEverything, OpenFailures) {
  const std::string longest(81, 'n');
  const FailureCase rows[] = {
      {"82 characters are refused, not cut to a name that exists",
       [&] { fs::rename(path("tobrevin.dat"), path(longest)); }, longest + "x\n",
       "Cannot open data file!"},
      {"a NUL byte is refused, not cut to a name that exists",
       [&] { fs::rename(path("tobrevin.dat"), path("tob")); },
       std::string("tob\0revin.dat\n", 14), "Cannot open data file!"},
  };
  for (const FailureCase& row : rows) check(row);
}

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
  if (!have_program("strace")) GTEST_SKIP() << "strace is not installed";
  if (tool_is_windows()) GTEST_SKIP() << UNDER_WINE_NO_STRACE;
  check({"a read error", [&] { write_file(path("tobrevin.tmp"), cut(new_file_, 700)); },
         "tobrevin.dat\n", "Cannot open tobrevin.tmp!"},
        with_fault_on("tobrevin.tmp", "read:error=EIO:when=1"));
}

TEST_F(FailuresLeaveEverything, PassFailures) {
  const bool windows = tool_is_windows();
  const FailureCase rows[] = {
      // Only a regular file is opened as the data file.
      {"data file is a directory", [] {}, ".\n", "Cannot open data file!"},
      {"conversion file is a directory", [&] { replace_with_directory("tobrevin.cnv"); },
       "tobrevin.dat\n", windows ? "Cannot open tobrevin.cnv!" : "Error reading tobrevin.cnv!"},
  };
  for (const FailureCase& row : rows) check(row);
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

// Writing the new data fails: the temporary file goes, the data file stays.
TEST_F(EndToEnd, WriteFailuresRemoveTheTemporaryFile) {
  if (!have_program("strace")) GTEST_SKIP() << "strace is not installed";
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
  if (!have_program("strace")) GTEST_SKIP() << "strace is not installed";
  write_pair();
  const ToolRun result = run("tobrevin.dat\n", with_fault("fsync:error=EIO:when=1"));
  EXPECT_EQ(result.output, transcript("Error writing tobrevin.tmp!"));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(read_file(path("tobrevin.dat")), old_file_);
  EXPECT_EQ(list_folder(folder_), (std::vector<std::string>{"tobrevin.cnv", "tobrevin.dat"}));
}

TEST_F(EndToEnd, SyncNotSupportedIsNoFailure) {
  if (!have_program("strace")) GTEST_SKIP() << "strace is not installed";
  write_pair();
  expect_done(run("tobrevin.dat\n", with_fault("fsync:error=EINVAL")), "tobrevin.dat");
}

// The new data and its name are on stable storage before the old data is
// deleted, and the folder is synced again once the new data has its name.
TEST_F(EndToEnd, NewDataIsSyncedBeforeTheOldIsDeleted) {
  if (!have_program("strace")) GTEST_SKIP() << "strace is not installed";
  if (tool_is_windows()) GTEST_SKIP() << UNDER_WINE_NO_STRACE;
  write_pair();
  const std::string log = path("../") + fs::path(folder_).filename().string() + ".strace";
  RunOptions options;
  // -y names the file behind each descriptor.
  options.prefix = {"strace", "-y", "-o", log, "-e",
                    std::string("trace=fsync,fdatasync,") + DELETE_CALLS + "," + RENAME_CALLS};
  expect_done(run("tobrevin.dat\n", options), "tobrevin.dat");
  const Bytes text = read_file(log);
  const std::string calls(text.begin(), text.end());
  fs::remove(log);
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
  const auto unlink = find("unlink(at)?\\((AT_FDCWD, )?\"tobrevin\\.dat\"", 0);
  const auto rename =
      find("rename(at2?)?\\((AT_FDCWD, )?\"tobrevin\\.tmp\", (AT_FDCWD, )?\"tobrevin\\.dat\"", 0);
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
    GTEST_SKIP() << "Windows has no read-only folders, and " << UNDER_WINE_NO_STRACE
                 << "; ReadOnlyDataFile shows how Windows refuses a delete";
  }
  const std::string line = "Cannot delete data file! (new data file is tobrevin.tmp)";
  {
    SCOPED_TRACE("delete fails in the system call");
    if (!have_program("strace")) GTEST_SKIP() << "strace is not installed";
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
    GTEST_SKIP() << "no second file system at " << elsewhere;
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

// The new data keeps the data file's access: its permission bits and, where
// the run may set them (as root), its owner and group.
TEST_F(EndToEnd, AccessIsKept) {
  if (tool_is_windows()) {
    GTEST_SKIP() << "Windows files take their access from the folder, not from mode bits";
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
  if (!running_as_root()) GTEST_SKIP() << "only root can give a file to another user";
  write_pair();
  ASSERT_EQ(::chown(path("tobrevin.dat").c_str(), 65534, 65534), 0);
  expect_done(run("tobrevin.dat\n"), "tobrevin.dat");
  struct stat info;
  ASSERT_EQ(::stat(path("tobrevin.dat").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
}

// From the delete on, every signal from outside that would end the run
// waits: the run finishes the replacement and says so.
TEST_F(EndToEnd, SignalsFromTheDeleteOnWait) {
  if (!have_program("strace")) GTEST_SKIP() << "strace is not installed";
  if (tool_is_windows()) GTEST_SKIP() << UNDER_WINE_NO_STRACE;
  for (const char* signal :
       {"INT", "TERM", "HUP", "QUIT", "USR1", "USR2", "ALRM", "VTALRM", "PROF", "XCPU", "TSTP"}) {
    SCOPED_TRACE(signal);
    write_pair();
    const std::string injection = std::string(DELETE_CALLS) + ":signal=" + signal + ":when=1";
    expect_done(run("tobrevin.dat\n", with_fault_on("tobrevin.dat", injection)), "tobrevin.dat");
  }
}

// Ctrl+C, termination, hang-up or quit after the name is read and before
// the delete roll the run back: no outcome line, tobrevin.tmp removed, the
// data file untouched, and the run ends by that same signal.
TEST_F(EndToEnd, InterruptsBeforeTheDeleteRollBack) {
  if (!have_program("strace")) GTEST_SKIP() << "strace is not installed";
  if (tool_is_windows()) GTEST_SKIP() << UNDER_WINE_NO_STRACE;
  std::string no_outcome = transcript("x");
  no_outcome.resize(no_outcome.size() - with_line_ends("x\n").size());
  const std::pair<const char*, int> signals[] = {
      {"INT", SIGINT}, {"TERM", SIGTERM}, {"HUP", SIGHUP}, {"QUIT", SIGQUIT}};
  const std::pair<const char*, const char*> steps[] = {
      {"tobrevin.cnv", "openat"},  // while the inputs open
      {"tobrevin.tmp", "write"},   // during the pass
      {"tobrevin.tmp", "fsync"},   // while the new data goes to the disk
  };
  for (const auto& [name, number] : signals) {
    for (const auto& [file, call] : steps) {
      SCOPED_TRACE(std::string(name) + " at " + call + " of " + file);
      write_pair();
      const ToolRun result = run(
          "tobrevin.dat\n", with_fault_on(file, std::string(call) + ":signal=" + name + ":when=1"));
      EXPECT_EQ(result.signal, number);
      EXPECT_EQ(result.output, no_outcome);
      EXPECT_EQ(read_file(path("tobrevin.dat")), old_file_);
      EXPECT_EQ(list_folder(folder_), (std::vector<std::string>{"tobrevin.cnv", "tobrevin.dat"}));
    }
  }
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

// In a folder that others may write to, a tobrevin.tmp of another user's
// is never taken, even by root and even when it holds no sound data: that
// user may keep it open, read what goes into it and change it later.
TEST_F(FailuresLeaveEverything, AnotherUsersTemporaryFileIsRefused) {
  if (tool_is_windows()) GTEST_SKIP() << "Windows files have no owner the tool compares";
  if (!running_as_root()) GTEST_SKIP() << "only root can make a file of another user's";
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

// A member of the data file's group who is not its owner updates it: the
// owner cannot be given away, but the group is kept.
TEST_F(EndToEnd, GroupIsKeptWhenTheOwnerCannotBe) {
  if (tool_is_windows()) GTEST_SKIP() << "Windows files take their access from the folder";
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

// A typed name that is a FIFO, nobody writing to it, is refused at once
// rather than waited on.
TEST_F(FailuresLeaveEverything, DataFileThatIsAFifo) {
  if (tool_is_windows()) GTEST_SKIP() << "Wine shows no FIFO to Windows programs";
  RunOptions limited;
  limited.prefix = {"timeout", "20"};
  check({"a FIFO", [&] { ASSERT_EQ(::mkfifo(path("fifo.dat").c_str(), 0666), 0); },
         "fifo.dat\n", "Cannot open data file!"},
        limited);
}

// Standard input that fails to read gives no name, not the part of one that
// came before the failure.
TEST_F(FailuresLeaveEverything, TypedLineCannotBeRead) {
  const std::string line = "Cannot open data file!";
  RunOptions from_folder;
  from_folder.input_path = ".";
  check({"a folder as standard input", [] {}, "", line}, from_folder);

  if (!have_program("strace")) GTEST_SKIP() << "strace is not installed";
  // "tob" arrives through a FIFO whose writer stays, then the next read
  // fails; a cut name would update the data file named "tob".
  const std::string fifo = other_folder("/tmp") + "/typed";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "tob", 3), 3);
  RunOptions cut_short;
  cut_short.input_path = fifo;
  cut_short.prefix = {"timeout", "20",       "strace", "-f", "-o", "/dev/null", "-P",
                      fifo,      "-e",       "inject=read:error=EIO:when=2"};
  check({"a failure after the first characters",
         [&] { fs::rename(path("tobrevin.dat"), path("tob")); }, "", line},
        cut_short);
  ::close(writer);
}

// A second run started while the first is writing tobrevin.tmp changes
// nothing, and the first finishes as if it were alone.
TEST_F(EndToEnd, SecondRunWhileTheFirstHoldsTheTemporaryFile) {
  if (!have_program("strace")) GTEST_SKIP() << "strace is not installed";
  old_file_ = make_data_file(MAX_DECLARED_LENGTH, 21, 12);
  new_file_ = make_data_file(MAX_DECLARED_LENGTH, 26, 13);
  conversion_ = make_conversion(old_file_, new_file_);
  write_pair("first.dat");
  write_file(path("second.dat"), old_file_);
  // The first run pauses for three seconds before its second write, long
  // enough for the second to start and end, even under Wine.
  ToolRun first;
  std::thread first_run([&] {
    first = run("first.dat\n", with_fault_on("tobrevin.tmp", "write:delay_enter=3000000:when=2"));
  });
  const auto first_has_written = [&] {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path("tobrevin.tmp"), error);
    return !error && size > 0;
  };
  for (int wait = 0; wait < 6000 && !first_has_written(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const ToolRun second = run("second.dat\n");
  first_run.join();
  EXPECT_EQ(second.output, transcript("Cannot open tobrevin.tmp!"));
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(read_file(path("second.dat")), old_file_);
  expect_done(first, "first.dat");
}

// Runs started together in one folder, each on a data file of its own: one
// run at a time holds tobrevin.tmp, and every other one says it cannot open
// it and changes nothing. Some runs are slowed down at the moments where
// another could get in the way: between opening tobrevin.tmp and taking it,
// while writing it, and between the delete and the rename.
TEST_F(EndToEnd, RunsAtOnceInOneFolder) {
  constexpr int RUNS = 8;
  constexpr int ROUNDS = 20;
  // Under Wine, strace cannot reach the delete and the rename.
  const bool slowed = have_program("strace") && !tool_is_windows();
  // The conversion changes every byte past the header the same way, so it
  // updates every data file whose bytes past the header are a rotation of
  // another's: the sums stay the same.
  old_file_ = make_data_file(65536, 21, 11);
  new_file_ = old_file_;
  for (std::size_t i = CHECKSUM_START; i < new_file_.size(); ++i) new_file_[i] ^= 0x5A;
  new_file_[RELEASE_OFFSET] = 26;
  fix_checksum(new_file_);
  conversion_ = make_conversion(old_file_, new_file_);
  std::vector<std::string> names;
  std::vector<Bytes> olds, news;
  for (int i = 0; i < RUNS; ++i) {
    names.push_back("save" + std::to_string(i) + ".dat");
    Bytes old_file = old_file_;
    std::rotate(old_file.begin() + CHECKSUM_START, old_file.begin() + CHECKSUM_START + 37 * i,
                old_file.end());
    Bytes new_file = old_file;
    for (std::size_t at = 0; at < new_file.size(); ++at) new_file[at] ^= conversion_[at];
    ASSERT_EQ(judge_soundness(new_file), Soundness::Sound);
    olds.push_back(old_file);
    news.push_back(new_file);
  }
  const auto slow_down = [&](int run_number) {
    RunOptions options;
    if (!slowed || run_number % 4 == 0) return options;
    options.prefix = {"strace", "-f", "-o", "/dev/null", "-P", "tobrevin.tmp",
                      "-P", path("tobrevin.tmp"), "-P", names[run_number],
                      "-P", path(names[run_number])};
    const std::string delay = ":delay_enter=30000";
    switch (run_number % 4) {
      case 1:
        options.prefix.insert(options.prefix.end(), {"-e", "inject=flock" + delay});
        break;
      case 2:
        options.prefix.insert(options.prefix.end(), {"-e", "inject=write:delay_enter=3000"});
        break;
      case 3:
        options.prefix.insert(options.prefix.end(),
                              {"-e", std::string("inject=") + DELETE_CALLS + delay, "-e",
                               std::string("inject=") + RENAME_CALLS + delay});
        break;
    }
    return options;
  };

  int done_count = 0;
  for (int round = 0; round < ROUNDS; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    write_file(path("tobrevin.cnv"), conversion_);
    for (int i = 0; i < RUNS; ++i) write_file(path(names[i]), olds[i]);
    std::vector<ToolRun> results(RUNS);
    std::vector<std::thread> runs;
    for (int i = 0; i < RUNS; ++i) {
      runs.emplace_back([&, i] { results[i] = run(names[i] + "\n", slow_down(i)); });
    }
    for (std::thread& thread : runs) thread.join();
    int updated = 0;
    int said_done = 0;
    for (int i = 0; i < RUNS; ++i) {
      SCOPED_TRACE(names[i]);
      const Bytes left = read_file(path(names[i]));
      const bool done = results[i].output == transcript("Done!");
      said_done += done;
      updated += left == news[i];
      EXPECT_EQ(left, done ? news[i] : olds[i]);
      EXPECT_EQ(results[i].status, done ? 0 : 1);
      if (!done) {
        EXPECT_EQ(results[i].output, transcript("Cannot open tobrevin.tmp!")) << results[i].errors;
      }
    }
    EXPECT_EQ(said_done, updated);
    EXPECT_GE(said_done, 1);
    std::vector<std::string> expected_names = names;
    expected_names.push_back("tobrevin.cnv");
    std::sort(expected_names.begin(), expected_names.end());
    EXPECT_EQ(list_folder(folder_), expected_names);
    done_count += said_done;
  }
  std::printf("%d rounds of %d runs at once: %d updated, %d refused\n", ROUNDS, RUNS,
              done_count, ROUNDS * RUNS - done_count);
}

// Lines that cannot be shown do not change what the run does: not on a
// full device, and not on a pipe that nobody reads.
TEST_F(EndToEnd, OutputFailuresAreIgnored) {
  RunOptions full;
  full.output_path = "/dev/full";
  RunOptions closed;
  closed.output_closed = true;
  for (const RunOptions& options : {full, closed}) {
    SCOPED_TRACE(options.output_closed ? "closed pipe" : "full device");
    write_pair();
    const ToolRun result = run("tobrevin.dat\n", options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(path("tobrevin.dat")), new_file_);
    EXPECT_FALSE(fs::exists(path("tobrevin.tmp")));
  }
}

}  // namespace
}  // namespace tobrevin
