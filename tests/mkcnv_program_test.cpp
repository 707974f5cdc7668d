// The built tobrevin-mkcnv in scratch folders: round trips through the real
// update and tobrevin-check, every refusal with nothing written, the warning
// about NEW's release, and write failures, failures of its own check and
// interruptions that leave OUTPUT as it was.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "in_memory/record.h"
#include "fixtures/fixtures.h"
#include "tests/scratch_folder.h"
#include "tests/skip_reasons.h"
#include "tests/snapshot.h"
#include "tests/strace.h"
#include "tests/syscalls.h"
#include "tests/tool_runner.h"

namespace tobrevin {
namespace {

namespace fs = std::filesystem;

class MkcnvProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = make_scratch_folder();
    write_file(path("old.dat"), old_file_);
    write_file(path("new.dat"), new_file_);
  }
  void TearDown() override { remove_tree(folder_); }

  // Starts over in a fresh folder holding only the sound pair.
  void start_over() {
    TearDown();
    SetUp();
  }

  std::string path(const std::string& name) const { return folder_ + "/" + name; }

  ToolRun mkcnv(const std::vector<std::string>& args, const RunOptions& options = {},
                const std::string& input = "") {
    std::vector<std::string> command = command_from("TOBREVIN_MKCNV_COMMAND", "tobrevin-mkcnv");
    command.insert(command.end(), args.begin(), args.end());
    return run_program(command, folder_, input, options);
  }

  ToolRun check(const std::string& file) {
    std::vector<std::string> command = command_from("TOBREVIN_CHECK_COMMAND", "tobrevin-check");
    command.push_back(file);
    return run_program(command, folder_, "");
  }

  // Runs mkcnv, which must refuse (see tobrevin::expect_refused).
  void expect_refused(const std::vector<std::string>& args, int status,
                      const std::string& message, const RunOptions& options = {},
                      const std::string& input = "") {
    tobrevin::expect_refused(folder_, [&] { return mkcnv(args, options, input); }, status,
                             message);
  }

  std::string folder_;
  Bytes old_file_ = make_data_file(1024, 21, 1);
  Bytes new_file_ = make_data_file(1280, 26, 2);
};

TEST_F(MkcnvProgram, RoundTripsThroughTheUpdate) {
  struct Row {
    const char* name;
    std::int32_t old_length;
    std::int32_t new_length;
    std::string output;  // given on the command line; empty for the default
    bool minimal;
    bool no_record = false;
  };
  const Row rows[] = {
      {"growing", 1024, 1280, "", false},
      {"growing, no record", 1024, 1280, "", false, true},
      {"shrinking, no record", 1280, 1024, "", false, true},
      {"equal", 2048, 2048, "", false},
      {"shrinking", 1280, 1024, "", false},
      {"shrinking, minimal", 1280, 1024, "", true},
      {"growing, minimal", 1024, 1280, "", true},
      {"shorter than 1,024 bytes", 256, 512, "", false},
      {"largest", MAX_DECLARED_LENGTH, MAX_DECLARED_LENGTH, "", false},
      {"into another folder", 1024, 1280, "dist/tobrevin.cnv", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    start_over();
    old_file_ = make_data_file(row.old_length, 21, 3);
    new_file_ = make_data_file(row.new_length, 26, 4);
    write_file(path("old.dat"), old_file_);
    write_file(path("new.dat"), new_file_);
    std::vector<std::string> args = {"old.dat", "new.dat"};
    if (row.minimal) args.insert(args.begin(), "--minimal");
    if (row.no_record) args.insert(args.begin(), "--no-record");
    const std::string output = row.output.empty() ? "tobrevin.cnv" : row.output;
    if (!row.output.empty()) {
      args.push_back(row.output);
      fs::create_directory(path("dist"));
    }

    // OLD's tail is carried unless left out, and only then can it not go back.
    const bool tail_left_out = row.minimal && row.old_length > row.new_length;
    const std::int32_t length =
        (tail_left_out ? row.new_length : std::max(row.old_length, row.new_length)) +
        (row.no_record ? 0 : RECORD_SIZE);
    const std::string verified =
        tail_left_out ? " (it cannot rebuild old.dat: --minimal left out its last " +
                            std::to_string(row.old_length - row.new_length) + " bytes)"
                      : " and back";
    const ToolRun made = mkcnv(args);
    EXPECT_EQ(made.status, 0) << made.errors;
    EXPECT_EQ(made.output, with_line_ends("wrote " + output + " (" + std::to_string(length) +
                                          " bytes), verified: it updates old.dat to new.dat" +
                                          verified + "\n"));
    EXPECT_EQ(made.errors, "");
    const Bytes made_file = read_file(path(output));
    const Bytes masks = tail_left_out ? make_conversion(old_file_, new_file_)
                                      : make_reversible_conversion(old_file_, new_file_);
    EXPECT_EQ(made_file, row.no_record ? masks : with_record(masks, old_file_, new_file_));
    if (!row.output.empty()) fs::copy_file(path(output), path("tobrevin.cnv"));

    fs::copy_file(path("old.dat"), path("tobrevin.dat"));
    const ToolRun before = check("tobrevin.dat");
    EXPECT_NE(before.output.find(with_line_ends("  verdict   ready\n")), std::string::npos)
        << before.output;
    EXPECT_EQ(before.status, 0);

    const ToolRun update = run_tool(folder_, "tobrevin.dat\n");
    EXPECT_EQ(update.status, 0);
    EXPECT_EQ(update.output, transcript("Done!"));
    EXPECT_EQ(read_file(path("tobrevin.dat")), new_file_);

    const ToolRun after = check("tobrevin.dat");
    EXPECT_NE(after.output.find(with_line_ends("  verdict   updated\n")), std::string::npos)
        << after.output;
    EXPECT_EQ(after.status, 0);
  }
}

TEST_F(MkcnvProgram, ForceReplacesAnExistingOutput) {
  write_file(path("tobrevin.cnv"), Bytes{1, 2, 3});
  const ToolRun result = mkcnv({"--force", "old.dat", "new.dat"});
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(read_file(path("tobrevin.cnv")),
            with_record(make_reversible_conversion(old_file_, new_file_), old_file_, new_file_));
  EXPECT_EQ(list_folder(folder_), (std::vector<std::string>{"new.dat", "old.dat", "tobrevin.cnv"}));
}

TEST_F(MkcnvProgram, RefusalsWriteNothing) {
  Bytes damaged = old_file_;
  damaged[700] ^= 1;
  struct Row {
    const char* name;
    std::function<void()> setup;  // changes to the folder
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const auto nothing = [] {};
  const Row rows[] = {
      {"old file is release 26", nothing, {"new.dat", "new.dat"}, 1,
       "new.dat: not a release-21 data file: its release byte is 26"},
      {"old file too short for a header", [&] { write_file(path("old.dat"), cut(old_file_, 50)); },
       {"old.dat", "new.dat"}, 1, "old.dat: not a release-21 data file: it is too short"},
      {"old file damaged", [&] { write_file(path("old.dat"), damaged); }, {"old.dat", "new.dat"},
       1, "old.dat: not a sound data file: its checksum does not match"},
      {"new file cut short", [&] { write_file(path("new.dat"), cut(new_file_, 1276)); },
       {"old.dat", "new.dat"}, 1, "new.dat: not a sound data file: it is shorter than"},
      {"old file missing", nothing, {"missing.dat", "new.dat"}, 2, "missing.dat: cannot be read"},
      {"new file is a folder", [&] { fs::create_directory(path("dir")); }, {"old.dat", "dir"}, 2,
       "dir: cannot be read"},
      {"output is the old file", nothing, {"--force", "old.dat", "new.dat", "old.dat"}, 2,
       "old.dat: is one of the input files"},
      {"output is the new file by another path", nothing,
       {"--force", "old.dat", "new.dat", "./new.dat"}, 2, "is one of the input files"},
      {"output is a hard link to the old file",
       [&] { fs::create_hard_link(path("old.dat"), path("tobrevin.cnv")); },
       {"--force", "old.dat", "new.dat"}, 2, "tobrevin.cnv: is one of the input files"},
      {"output is a symbolic link to the new file",
       [&] { fs::create_symlink("new.dat", path("tobrevin.cnv")); },
       {"--force", "old.dat", "new.dat"}, 2, "tobrevin.cnv: is one of the input files"},
      {"output exists", [&] { write_file(path("tobrevin.cnv"), Bytes{7}); }, {"old.dat", "new.dat"},
       2, "tobrevin.cnv: exists; give --force to replace it"},
      {"output is a folder", [&] { fs::create_directory(path("tobrevin.cnv")); },
       {"--force", "old.dat", "new.dat"}, 2, "tobrevin.cnv: is a folder"},
      {"one name only", nothing, {"old.dat"}, 2, "usage: tobrevin-mkcnv"},
      {"four names", nothing, {"old.dat", "new.dat", "a.cnv", "b.cnv"}, 2, "usage: tobrevin-mkcnv"},
      {"unknown option", nothing, {"-f", "old.dat", "new.dat"}, 2, "unknown option -f"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    start_over();
    row.setup();
    expect_refused(row.args, row.status, row.message);
  }
}

// Each input is read once and the check runs over those bytes, so OLD may
// come from a pipe: the file is written, verified both ways.
TEST_F(MkcnvProgram, OldFromAPipeIsReadOnce) {
  if (tool_is_windows()) GTEST_SKIP() << "Wine has no /dev/stdin";
  RunOptions options;
  const ToolRun run = mkcnv({"/dev/stdin", "new.dat"}, options,
                            std::string(old_file_.begin(), old_file_.end()));
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(read_file(path("tobrevin.cnv")),
            with_record(make_reversible_conversion(old_file_, new_file_), old_file_, new_file_));
}

TEST_F(MkcnvProgram, HelpAndVersion) {
  const ToolRun help = mkcnv({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind(with_line_ends(
                "usage: tobrevin-mkcnv [--force] [--minimal] [--no-record] OLD NEW [OUTPUT]\n"), 0),
            0u)
      << help.output;
  EXPECT_EQ(help.errors, "");
  const ToolRun version = mkcnv({"old.dat", "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, with_line_ends("tobrevin-mkcnv " TOBREVIN_VERSION "\n"));
  EXPECT_EQ(version.errors, "");
}

// A NEW of another release than 26 is still made, with a warning that
// names the release.
TEST_F(MkcnvProgram, WarnsWhenNewIsNotRelease26) {
  struct Row {
    const char* name;
    int release;
    std::string warning;  // empty: none
  };
  const Row rows[] = {
      {"release 26", 26, ""},
      {"release 21", 21,
       "tobrevin-mkcnv: warning: new.dat: its release byte is 21, not 26; the update will make"
       " this release all the same\n"},
      {"release 27", 27,
       "tobrevin-mkcnv: warning: new.dat: its release byte is 27, not 26; the update will make"
       " this release all the same\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    start_over();
    new_file_ = make_data_file(1280, row.release, 4);
    write_file(path("new.dat"), new_file_);
    const ToolRun made = mkcnv({"old.dat", "new.dat"});
    EXPECT_EQ(made.status, 0);
    EXPECT_EQ(made.errors, with_line_ends(row.warning));
    EXPECT_EQ(made.output,
              with_line_ends("wrote tobrevin.cnv (1500 bytes), verified: it updates old.dat to "
                             "new.dat and back\n"));
    EXPECT_EQ(read_file(path("tobrevin.cnv")),
              with_record(make_conversion(old_file_, new_file_), old_file_, new_file_));
  }
}

// The file beside OUTPUT is created only where nothing is: neither an
// earlier leftover nor an input by that name is written over.
TEST_F(MkcnvProgram, NeverWritesOverAnExistingPartFile) {
  fs::rename(path("old.dat"), path("tobrevin.cnv.part0"));
  write_file(path("tobrevin.cnv.part1"), Bytes{9});
  const ToolRun made = mkcnv({"tobrevin.cnv.part0", "new.dat"});
  EXPECT_EQ(made.status, 0) << made.errors;
  EXPECT_EQ(read_file(path("tobrevin.cnv.part0")), old_file_);
  EXPECT_EQ(read_file(path("tobrevin.cnv.part1")), Bytes{9});
  EXPECT_EQ(read_file(path("tobrevin.cnv")),
            with_record(make_reversible_conversion(old_file_, new_file_), old_file_, new_file_));
  EXPECT_EQ(list_folder(folder_), (std::vector<std::string>{"new.dat", "tobrevin.cnv",
                                                            "tobrevin.cnv.part0",
                                                            "tobrevin.cnv.part1"}));
}

TEST_F(MkcnvProgram, WriteFailuresLeaveNothingBehind) {
  if (const std::string why = strace_reach_problem(); !why.empty()) GTEST_SKIP() << why;
  struct Row {
    const char* name;
    std::string injection;
  };
  const Row rows[] = {
      {"the write fails", "write:error=ENOSPC:when=1"},
      {"the sync fails", "fsync:error=EIO:when=1"},
      {"the rename fails", std::string(RENAME_CALLS) + ":error=EXDEV:when=1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    start_over();
    write_file(path("tobrevin.cnv"), Bytes{7});
    expect_refused({"--force", "old.dat", "new.dat"}, 2,
                   "tobrevin.cnv: cannot be written; nothing was changed",
                   with_fault(row.injection));
  }
}

// The program's own check failing is a failure to write, not a verdict on
// the inputs: status 2, and nothing changed.
TEST_F(MkcnvProgram, FailuresOfItsOwnCheckAreWriteFailures) {
  if (tool_is_windows()) GTEST_SKIP() << STRACE_UNDER_WINE << ", and Wine keeps TMPDIR out";
  if (const std::string why = strace_problem(); !why.empty()) GTEST_SKIP() << why;
  struct Row {
    const char* name;
    std::vector<std::string> prefix;
  };
  const Row rows[] = {
      // The first write is the conversion file's; the second is the check's.
      {"the check's scratch file cannot be written",
       with_fault("write:error=ENOSPC:when=2").prefix},
      {"no scratch file can be made", {"env", "TMPDIR=" + path("old.dat")}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    start_over();
    RunOptions options;
    options.prefix = row.prefix;
    expect_refused({"old.dat", "new.dat"}, 2,
                   "tobrevin-mkcnv: the check of the new conversion file cannot run", options);
  }
}

TEST_F(MkcnvProgram, ReadOnlyFolderLeavesNothingBehind) {
  if (tool_is_windows()) GTEST_SKIP() << NO_READ_ONLY_FOLDERS_ON_WINDOWS;
  const std::string why =
      unprivileged_run_problem(command_from("TOBREVIN_MKCNV_COMMAND", "tobrevin-mkcnv").back());
  if (!why.empty()) GTEST_SKIP() << why;
  RunOptions options;
  options.prefix = unprivileged_prefix();
  fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read |
                               fs::perms::others_exec);
  expect_refused({"old.dat", "new.dat"}, 2, "tobrevin.cnv: cannot be written", options);
}

// Killed while it writes, it leaves OUTPUT as it was: the new content only
// ever goes to OUTPUT whole, by a rename.
TEST_F(MkcnvProgram, InterruptedRunLeavesTheOutputAsItWas) {
  if (const std::string why = strace_reach_problem(); !why.empty()) GTEST_SKIP() << why;
  write_file(path("tobrevin.cnv"), Bytes{7});
  const ToolRun result =
      mkcnv({"--force", "old.dat", "new.dat"}, with_fault("write:signal=KILL:when=1"));
  EXPECT_NE(result.status, 0);
  EXPECT_EQ(read_file(path("tobrevin.cnv")), Bytes{7});
}

}  // namespace
}  // namespace tobrevin
