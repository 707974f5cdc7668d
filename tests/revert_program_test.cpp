// The built tobrevin-revert in scratch folders: round trips with the real
// update and tobrevin-mkcnv, every refusal with the folder left as it was,
// and write failures that leave OUTPUT untouched.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

// Fixture that gives a test its own scratch folder holding old.dat (release 21), new.dat (release
// 26) and a conversion file for the pair. The byte members mirror what SetUp() wrote, so tests
// compare files read back from disk with them. The programs get folder_ along with bare names such
// as new.dat, and path() gives the full path when the test touches a file itself.
class RevertProgram : public ::testing::Test {
 protected:
  // Writes whatever pair the members hold at that moment, so start_over() must set them first. The
  // conversion file is built inside the test rather than by tobrevin-mkcnv; a test that wants the
  // tool's own file has to replace this one.
  void SetUp() override {
    folder_ = make_scratch_folder();
    write_file(path("old.dat"), old_file_);
    write_file(path("new.dat"), new_file_);
    write_file(path("tobrevin.cnv"), make_reversible_conversion(old_file_, new_file_));
  }
  void TearDown() override { remove_tree(folder_); }

  // Starts over in a fresh folder with the pair and its conversion file.
  void start_over(std::int32_t old_length = 1024, std::int32_t new_length = 1280) {
    // The order matters: SetUp() overwrites folder_, so the old folder has to go while its name is
    // still known, and the new pair must be in the members before SetUp() writes it. GoogleTest
    // calls TearDown() once more at the end, which removes the last folder.
    TearDown();
    // The release numbers and last arguments are those of the member initialisers, so a call with
    // the default lengths brings back the pair a test began with.
    old_file_ = make_data_file(old_length, 21, 3);
    new_file_ = make_data_file(new_length, 26, 4);
    SetUp();
  }

  std::string path(const std::string& name) const { return folder_ + "/" + name; }

  ToolRun run(const char* variable, const char* fallback, const std::vector<std::string>& args,
              const RunOptions& options = {}) {
    // The command may consist of several words, so the arguments are appended to the list rather
    // than joined into one string.
    std::vector<std::string> command = command_from(variable, fallback);
    command.insert(command.end(), args.begin(), args.end());
    return run_program(command, folder_, "", options);
  }
  ToolRun revert(const std::vector<std::string>& args, const RunOptions& options = {}) {
    return run("TOBREVIN_REVERT_COMMAND", "tobrevin-revert", args, options);
  }
  ToolRun mkcnv(const std::vector<std::string>& args) {
    return run("TOBREVIN_MKCNV_COMMAND", "tobrevin-mkcnv", args);
  }
  ToolRun check(const std::string& file) {
    return run("TOBREVIN_CHECK_COMMAND", "tobrevin-check", {file});
  }

  // Runs tobrevin-revert, which must refuse (see tobrevin::expect_refused).
  void expect_refused(const std::vector<std::string>& args, int status,
                      const std::string& message, const RunOptions& options = {}) {
    // The qualification is needed: inside this method the plain name would find the method itself
    // and not the shared helper. The run is handed over as a lambda so that the helper starts it;
    // changes to the folder must be finished before this call.
    tobrevin::expect_refused(folder_, [&] { return revert(args, options); }, status, message);
  }

  std::string folder_;
  // A growing pair by default: bytes 1024 to 1279 exist only in the new file. Tests that need a
  // shrinking or equal pair pass other lengths to start_over().
  Bytes old_file_ = make_data_file(1024, 21, 3);
  Bytes new_file_ = make_data_file(1280, 26, 4);
};

// Update then revert, and revert then update, each with the conversion
// file that tobrevin-mkcnv makes: every one ends where it began.
TEST_F(RevertProgram, RoundTrips) {
  struct Row {
    const char* name;
    std::int32_t old_length;
    std::int32_t new_length;
    std::size_t surplus;  // bytes both files hold past their declared length
  };
  const Row rows[] = {
      {"growing", 1024, 1280, 0},
      {"equal", 2048, 2048, 0},
      {"shrinking, with the old tail", 1280, 1024, 0},
      {"shorter than 1,024 bytes, growing", 256, 512, 0},
      {"shorter than 1,024 bytes, shrinking", 512, 256, 0},
      {"largest", MAX_DECLARED_LENGTH, MAX_DECLARED_LENGTH, 0},
      // The format allows bytes past the declared length; none is read.
      {"growing, both longer than declared", 1024, 1280, 300},
      {"shrinking, both longer than declared", 1280, 1024, 300},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    start_over(row.old_length, row.new_length);
    // With a surplus of 300, a 1024-byte old file takes 1324 bytes on disk, while the expected
    // results below stay old_file_ and new_file_ at their declared lengths. The two fill bytes
    // differ, and a surplus byte copied into a result would make it too long.
    Bytes old_longer = old_file_;
    old_longer.insert(old_longer.end(), row.surplus, 0xEE);
    Bytes new_longer = new_file_;
    new_longer.insert(new_longer.end(), row.surplus, 0x77);
    write_file(path("old.dat"), old_longer);
    write_file(path("new.dat"), new_longer);
    // Removes the file SetUp() wrote, so that the steps below can only use the one tobrevin-mkcnv
    // makes. It gets no third name here and has to write to tobrevin.cnv by default.
    fs::remove(path("tobrevin.cnv"));
    const ToolRun made = mkcnv({"old.dat", "new.dat"});
    ASSERT_EQ(made.status, 0) << made.errors;

    // Update, then revert the result.
    fs::copy_file(path("old.dat"), path("tobrevin.dat"));
    // The update replaces tobrevin.dat itself, which is why it works on a copy of old.dat. The
    // result is compared with new_file_, without the surplus.
    const ToolRun update = run_tool(folder_, "tobrevin.dat\n");
    EXPECT_EQ(update.output, transcript("Done!"));
    EXPECT_EQ(read_file(path("tobrevin.dat")), new_file_);
    const ToolRun back = revert({"tobrevin.dat", "back.dat"});
    EXPECT_EQ(back.status, 0) << back.errors;
    EXPECT_EQ(back.output, with_line_ends("wrote back.dat (" + std::to_string(row.old_length) +
                                          " bytes), verified: release 21, and updating it with "
                                          "tobrevin.cnv gives tobrevin.dat\n"));
    EXPECT_EQ(back.errors, "");
    EXPECT_EQ(read_file(path("back.dat")), old_file_);
    const ToolRun checked = check("back.dat");
    EXPECT_NE(checked.output.find("  verdict   ready"), std::string::npos) << checked.output;

    // Revert NEW, then update the result.
    const ToolRun rebuilt = revert({"new.dat", "again.dat"});
    // This NEW still carries its surplus, unlike tobrevin.dat above, which the update wrote at its
    // declared length. So this half also covers reverting a file that is longer than it declares.
    EXPECT_EQ(rebuilt.status, 0) << rebuilt.errors;
    EXPECT_EQ(read_file(path("again.dat")), old_file_);
    const ToolRun again = run_tool(folder_, "again.dat\n");
    EXPECT_EQ(again.output, transcript("Done!"));
    EXPECT_EQ(read_file(path("again.dat")), new_file_);
  }
}

// Without the old tail a shrinking pair updates, but cannot go back; the
// refusal says why, and the update's result is left as it was.
// A companion puts OUTPUT in place by a rename and only then syncs the
// folder, so that the new name survives a power cut.
TEST_F(RevertProgram, EachCompanionSyncsTheFolderAfterItsRename) {
  if (tool_is_windows()) GTEST_SKIP() << "Windows syncs no folders, and " << STRACE_UNDER_WINE;
  if (const std::string why = strace_problem(); !why.empty()) GTEST_SKIP() << why;
  struct Row {
    const char* name;
    const char* variable;
    const char* program;
    std::vector<std::string> args;
    const char* output;
  };
  const Row rows[] = {
      {"tobrevin-mkcnv", "TOBREVIN_MKCNV_COMMAND", "tobrevin-mkcnv",
       {"old.dat", "new.dat", "made.cnv"}, "made.cnv"},
      {"tobrevin-revert", "TOBREVIN_REVERT_COMMAND", "tobrevin-revert", {"new.dat", "back.dat"},
       "back.dat"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    start_over();
    // The log lies beside the scratch folder, not in it, so it does not become part of the
    // folder's content.
    const std::string log = folder_ + ".strace";
    const ToolRun made = run(row.variable, row.program, row.args,
                             with_trace(std::string("fsync,fdatasync,") + RENAME_CALLS, log));
    ASSERT_EQ(made.status, 0) << made.errors;
    const std::string calls = take_log(log);
    std::smatch rename;
    // Finds the rename from a .part0 name to OUTPUT. The dot in the pattern does not match a line
    // end, so both names must stand on the same line of the log. The match keeps iterators into
    // `calls`, which therefore has to be a named string that outlives it.
    ASSERT_TRUE(std::regex_search(
        calls, rename,
        std::regex(any_call_of(RENAME_CALLS) + "\\(.*\\.part0\", .*" + row.output + "\"")))
        << calls;
    // Cutting the log at the rename means that a sync made earlier does not count. The pattern
    // then asks for an fsync whose descriptor the trace shows with the folder's own path, as in
    // fsync(4<folder>); a sync of a file inside it does not match.
    const std::string after = calls.substr(static_cast<std::size_t>(rename.position(0)));
    EXPECT_TRUE(std::regex_search(after, std::regex("fsync\\(\\d+<" + folder_ + ">\\)")))
        << calls;
  }
}

// OUTPUT takes NEW's permission bits, whatever the umask, as the update
// gives the new data file the old one's; tobrevin-mkcnv's OUTPUT has the
// bits any new file gets. Both are owner-only while they are written.
TEST_F(RevertProgram, OutputModes) {
  if (tool_is_windows()) GTEST_SKIP() << NO_PERMISSION_BITS_ON_WINDOWS;
  const fs::perms owner = fs::perms::owner_read | fs::perms::owner_write;
  struct Row {
    const char* name;
    fs::perms new_mode;
    const char* umask;
    fs::perms revert_mode;
    fs::perms mkcnv_mode;
  };
  // In each row the two expected modes differ, so a program using the other's rule would fail. A
  // new file gets 0666 less the umask: 022 gives 0644 against NEW's 0640, 077 gives 0600 against
  // 0644, and 002 gives 0664 against 0600.
  const Row rows[] = {
      {"NEW owner and group, umask 022", owner | fs::perms::group_read, "022",
       owner | fs::perms::group_read, owner | fs::perms::group_read | fs::perms::others_read},
      {"NEW readable by all, umask 077", owner | fs::perms::group_read | fs::perms::others_read,
       "077", owner | fs::perms::group_read | fs::perms::others_read, owner},
      {"NEW owner only, umask 002", owner, "002", owner,
       owner | fs::perms::group_write | fs::perms::group_read | fs::perms::others_read},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    start_over();
    // Has to follow start_over(), which writes new.dat afresh.
    fs::permissions(path("new.dat"), row.new_mode);
    RunOptions options;
    // The shell sets the umask and then becomes the program through exec, so the exit status is
    // the program's own. The last "sh" fills $0; without it the first word of the command would be
    // taken for $0 and be missing from "$@".
    options.prefix = {"sh", "-c", std::string("umask ") + row.umask + "; exec \"$@\"", "sh"};
    ASSERT_EQ(revert({"new.dat", "back.dat"}, options).status, 0);
    EXPECT_EQ(fs::status(path("back.dat")).permissions() & fs::perms::mask, row.revert_mode);
    ASSERT_EQ(run("TOBREVIN_MKCNV_COMMAND", "tobrevin-mkcnv", {"old.dat", "new.dat", "made.cnv"},
                  options)
                  .status,
              0);
    EXPECT_EQ(fs::status(path("made.cnv")).permissions() & fs::perms::mask, row.mkcnv_mode);
  }
}

// The update reads the conversion file only up to the new length, so 1024 bytes are enough for it
// to succeed. Going back needs bytes 1024 to 1279 of the old file, which neither the new file nor
// the minimal conversion file holds. The successful update comes first to show that only the way
// back is closed.
TEST_F(RevertProgram, ShrinkingWithoutTheOldTailCannotGoBack) {
  start_over(1280, 1024);
  fs::remove(path("tobrevin.cnv"));
  ASSERT_EQ(mkcnv({"--minimal", "old.dat", "new.dat"}).status, 0);
  fs::copy_file(path("old.dat"), path("tobrevin.dat"));
  EXPECT_EQ(run_tool(folder_, "tobrevin.dat\n").output, transcript("Done!"));
  EXPECT_EQ(read_file(path("tobrevin.dat")), new_file_);
  expect_refused({"tobrevin.dat", "back.dat"}, 1,
                 "tobrevin-revert: cannot rebuild release 21 from tobrevin.dat with tobrevin.cnv: "
                 "the conversion file is too short (1024 bytes, the old release declares 1280); "
                 "nothing was written");
}

TEST_F(RevertProgram, RefusalsLeaveTheFolderAsItWas) {
  Bytes damaged = new_file_;
  // Byte 700 lies in the summed part, which starts at byte 64. Flipping its lowest bit moves the
  // sum by one and leaves the header alone, so the checksum is what fails.
  damaged[700] ^= 1;
  Bytes grow_tampered = make_conversion(old_file_, new_file_);
  // Byte 1100 lies between the old length 1024 and the new length 1280. The rebuilt old file
  // therefore comes out right, and the fault shows only when it is updated again and byte 1100
  // differs from NEW's.
  grow_tampered[1100] ^= 1;  // past the old length: the way back does not read it
  const Bytes old_release20 = make_data_file(1024, 20, 5);
  struct Row {
    const char* name;
    // Runs after start_over(), so it changes a fresh folder and nothing carries over to the next
    // row.
    std::function<void()> setup;  // changes to the folder
    std::vector<std::string> args;
    // In these rows 1 means that the inputs were read but cannot give release 21, and 2 means
    // wrong arguments or a path that cannot be used.
    int status;
    // May be just a part of the message: some rows give only the words that set their case apart.
    std::string message;
  };
  const auto nothing = [] {};
  // The rows where OUTPUT is an input file, directly or through a link, pass --force. Without it
  // the refusal could come from the simpler rule that an existing OUTPUT is kept.
  const Row rows[] = {
      {"NEW not sound", [&] { write_file(path("new.dat"), damaged); }, {"new.dat", "out.dat"}, 1,
       "tobrevin-revert: cannot rebuild release 21 from new.dat with tobrevin.cnv: its checksum does not match; "
       "nothing was written"},
      {"NEW cut short", [&] { write_file(path("new.dat"), cut(new_file_, 1000)); },
       {"new.dat", "out.dat"}, 1, "from new.dat with tobrevin.cnv: it is shorter than"},
      {"the conversion file of another pair",
       [&] {
         // This file holds old XOR another new file. Applied to new.dat it gives old XOR other XOR
         // new, which is not the old file.
         write_file(path("tobrevin.cnv"),
                    make_conversion(old_file_, make_data_file(1280, 26, 9)));
       },
       {"new.dat", "out.dat"}, 1,
       "tobrevin-revert: cannot rebuild release 21 from new.dat with tobrevin.cnv: the conversion file does "
       "not belong to it; nothing was written"},
      {"a conversion file too short",
       [&] { write_file(path("tobrevin.cnv"), cut(make_conversion(old_file_, new_file_), 1000)); },
       {"new.dat", "out.dat"}, 1,
       "tobrevin-revert: cannot rebuild release 21 from new.dat with tobrevin.cnv: the conversion file is too "
       "short (1000 bytes, the old release declares 1024); nothing was written"},
      {"a conversion file shorter than a header",
       [&] { write_file(path("tobrevin.cnv"), Bytes(20, 0)); }, {"new.dat", "out.dat"}, 1,
       "with tobrevin.cnv: the conversion file is too short (20 bytes); nothing was written"},
      {"a result that is not release 21",
       [&] { write_file(path("tobrevin.cnv"), make_conversion(old_release20, new_file_)); },
       {"new.dat", "out.dat"}, 1,
       "tobrevin-revert: cannot rebuild release 21 from new.dat with tobrevin.cnv: the rebuilt file would be "
       "release 20; nothing was written"},
      {"a record that names another release-21 file",
       [&] {
         // The conversion bytes fit the pair and only the record names a different file. The
         // rebuilt file is thus a sound release 21, and the recorded SHA-256 is the one thing that
         // can refuse it.
         write_file(path("tobrevin.cnv"),
                    with_record(make_conversion(old_file_, new_file_), make_data_file(1024, 21, 8),
                                new_file_));
       },
       {"new.dat", "out.dat"}, 1,
       "tobrevin-revert: cannot rebuild release 21 from new.dat with tobrevin.cnv: the rebuilt file "
       "would not be the publisher's release-21 file: its SHA-256 differs from the one the "
       "conversion file records; nothing was written"},
      {"a result that does not update back to NEW",
       [&] { write_file(path("tobrevin.cnv"), grow_tampered); }, {"new.dat", "out.dat"}, 1,
       "tobrevin-revert: cannot rebuild release 21 from new.dat with tobrevin.cnv: updating the rebuilt file "
       "would not give it back; nothing was written"},
      {"OUTPUT is NEW", nothing, {"--force", "new.dat", "new.dat"}, 2,
       "tobrevin-revert: new.dat: is one of the input files; refusing to write over it"},
      {"OUTPUT is NEW by another path", nothing, {"--force", "new.dat", "./new.dat"}, 2,
       "is one of the input files"},
      {"OUTPUT is the conversion file", nothing, {"--force", "new.dat", "tobrevin.cnv"}, 2,
       "tobrevin.cnv: is one of the input files"},
      {"OUTPUT is a hard link to NEW",
       [&] { fs::create_hard_link(path("new.dat"), path("out.dat")); },
       {"--force", "new.dat", "out.dat"}, 2, "out.dat: is one of the input files"},
      {"OUTPUT is a symbolic link to the conversion file",
       [&] { fs::create_symlink("tobrevin.cnv", path("out.dat")); },
       {"--force", "new.dat", "out.dat"}, 2, "out.dat: is one of the input files"},
      {"OUTPUT is a symbolic link to NEW given by --conversion",
       [&] {
         // With the conversion file under another name, the check has to compare OUTPUT with the
         // path given by --conversion, not with the default tobrevin.cnv. The link's target is
         // relative, so it resolves within the scratch folder.
         fs::rename(path("tobrevin.cnv"), path("pair.cnv"));
         fs::create_symlink("pair.cnv", path("out.dat"));
       },
       {"--force", "--conversion", "pair.cnv", "new.dat", "out.dat"}, 2,
       "out.dat: is one of the input files"},
      {"OUTPUT exists", [&] { write_file(path("out.dat"), Bytes{7}); }, {"new.dat", "out.dat"}, 2,
       "tobrevin-revert: out.dat: exists; give --force to replace it"},
      {"OUTPUT is a folder", [&] { fs::create_directory(path("out.dat")); },
       {"--force", "new.dat", "out.dat"}, 2, "tobrevin-revert: out.dat: is a folder"},
      {"NEW missing", nothing, {"missing.dat", "out.dat"}, 2,
       "tobrevin-revert: missing.dat: cannot be read"},
      {"no conversion file", [&] { fs::remove(path("tobrevin.cnv")); }, {"new.dat", "out.dat"}, 2,
       "tobrevin-revert: tobrevin.cnv: cannot be read"},
      {"the conversion file is a folder",
       [&] {
         // The regular file has to go first, as a folder cannot be created under a name already in
         // use.
         fs::remove(path("tobrevin.cnv"));
         fs::create_directory(path("tobrevin.cnv"));
       },
       {"new.dat", "out.dat"}, 2, "tobrevin-revert: tobrevin.cnv: cannot be read"},
      {"no OUTPUT", nothing, {"new.dat"}, 2, "usage: tobrevin-revert"},
      {"three names", nothing, {"new.dat", "a.dat", "b.dat"}, 2, "usage: tobrevin-revert"},
      {"--conversion without its file", nothing, {"new.dat", "out.dat", "--conversion"}, 2,
       "tobrevin-revert: option --conversion needs a value"},
      {"unknown option", nothing, {"--minimal", "new.dat", "out.dat"}, 2,
       "tobrevin-revert: unknown option --minimal"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    start_over();
    row.setup();
    expect_refused(row.args, row.status, row.message);
  }
}

TEST_F(RevertProgram, ForceReplacesAnExistingOutput) {
  write_file(path("out.dat"), Bytes{1, 2, 3});
  write_file(path("out.dat.part0"), Bytes{9});  // an earlier run's leftover stays as it was
  // With no tobrevin.cnv left, the run can succeed only by using the option, given here in its
  // form with an equals sign.
  fs::rename(path("tobrevin.cnv"), path("pair.cnv"));
  const ToolRun result = revert({"--conversion=pair.cnv", "--force", "new.dat", "out.dat"});
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(read_file(path("out.dat")), old_file_);
  EXPECT_EQ(read_file(path("out.dat.part0")), Bytes{9});
  // The exact list shows that the run left no temporary file of its own, while the older
  // out.dat.part0 is still there.
  EXPECT_EQ(list_folder(folder_), (std::vector<std::string>{"new.dat", "old.dat", "out.dat",
                                                            "out.dat.part0", "pair.cnv"}));
}

TEST_F(RevertProgram, HelpAndVersion) {
  const ToolRun help = revert({"--help"});
  EXPECT_EQ(help.status, 0);
  // Searching backwards from position 0 can only match at the very start, so this checks that the
  // help begins with the usage line and leaves the rest open.
  EXPECT_EQ(help.output.rfind(with_line_ends("usage: tobrevin-revert [--force] [--conversion FILE]"
                                             " NEW OUTPUT\n"),
                              0),
            0u)
      << help.output;
  const ToolRun version = revert({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, with_line_ends("tobrevin-revert " TOBREVIN_VERSION "\n"));
  EXPECT_EQ(version.errors, "");
}


TEST_F(RevertProgram, WriteFailuresLeaveNothingBehind) {
  if (const std::string why = strace_reach_problem(); !why.empty()) GTEST_SKIP() << why;
  struct Row {
    const char* name;
    std::string injection;
  };
  // `when` picks which matching call fails, counted from 1. The last row depends on the check's
  // scratch file being reached by the second write, so a change in how many writes come before it
  // needs a new number there.
  const Row rows[] = {
      {"the write fails", "write:error=ENOSPC:when=1"},
      {"the sync fails", "fsync:error=EIO:when=1"},
      {"the rename fails", std::string(RENAME_CALLS) + ":error=EXDEV:when=1"},
      {"the check's scratch file cannot be written", "write:error=ENOSPC:when=2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    start_over();
    // An existing OUTPUT together with --force takes the run past the check for existing files to
    // the writing itself, and gives it an old content that must survive.
    write_file(path("out.dat"), Bytes{7});
    expect_refused({"--force", "new.dat", "out.dat"}, 2,
                   "tobrevin-revert: out.dat: cannot be written; nothing was changed",
                   with_fault(row.injection));
  }
}

TEST_F(RevertProgram, ReadOnlyFolderLeavesNothingBehind) {
  if (tool_is_windows()) GTEST_SKIP() << NO_READ_ONLY_FOLDERS_ON_WINDOWS;
  const std::string why =
      unprivileged_run_problem(command_from("TOBREVIN_REVERT_COMMAND", "tobrevin-revert").back());
  // The run needs a user without special rights, because root may write to a folder whatever its
  // permission bits say.
  if (!why.empty()) GTEST_SKIP() << why;
  RunOptions options;
  options.prefix = unprivileged_prefix();
  // Mode 0555: the inputs can still be found and opened, but no file can be created in the folder.
  // This comes last, since the test's own files have to be in place before.
  fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read |
                               fs::perms::others_exec);
  expect_refused({"new.dat", "out.dat"}, 2, "tobrevin-revert: out.dat: cannot be written",
                 options);
}

TEST_F(RevertProgram, InterruptedRunLeavesTheOutputAsItWas) {
  if (const std::string why = strace_reach_problem(); !why.empty()) GTEST_SKIP() << why;
  write_file(path("out.dat"), Bytes{7});
  const ToolRun result =
      revert({"--force", "new.dat", "out.dat"}, with_fault("write:signal=KILL:when=1"));
  // A status of -1 stands for a run ended by a signal. A killed process cannot clean up after
  // itself, so only OUTPUT is checked here and not the list of files in the folder.
  EXPECT_EQ(result.status, -1);
  EXPECT_EQ(read_file(path("out.dat")), Bytes{7});
}

}  // namespace
}  // namespace tobrevin
