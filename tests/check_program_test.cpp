// The built tobrevin-check over files in a scratch folder: the reports, the
// verdict a script can match, the exit status, and the dry run of the update
// against the real tool.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "in_memory/record.h"
#include "fixtures/fixtures.h"
#include "tests/folder_watch.h"
#include "tests/scratch_folder.h"
#include "tests/skip_reasons.h"
#include "tests/snapshot.h"
#include "tests/strace.h"
#include "tests/tool_runner.h"

namespace tobrevin {
namespace {

namespace fs = std::filesystem;

class CheckProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = make_scratch_folder();
    Bytes damaged = make_data_file(1024, 21, 3);
    damaged[600] ^= 1;
    write_file(path("ready.dat"), make_data_file(1024, 21, 1));
    write_file(path("updated.dat"), make_data_file(1280, 26, 2));
    write_file(path("damaged.dat"), damaged);
    write_file(path("cut.dat"), cut(make_data_file(1280, 26, 4), 1000));
    write_file(path("release20.dat"), make_data_file(1024, 20, 5));
    write_file(path("short.dat"), cut(make_data_file(1024, 21, 6), 40));
    fs::create_directory(path("folder"));
  }
  void TearDown() override { remove_tree(folder_); }

  std::string path(const std::string& name) const { return folder_ + "/" + name; }

  ToolRun check(const std::vector<std::string>& args, const RunOptions& options = {}) {
    std::vector<std::string> command = command_from("TOBREVIN_CHECK_COMMAND", "tobrevin-check");
    command.insert(command.end(), args.begin(), args.end());
    return run_program(command, folder_, "", options);
  }

  std::string folder_;
};

// What follows `mark` on each line of a report that starts with it, in
// order, without the line ends of either system.
std::vector<std::string> lines_after(const std::string& mark, const std::string& output) {
  std::vector<std::string> found;
  for (auto at = output.find(mark); at != std::string::npos; at = output.find(mark, at + 1)) {
    const auto start = at + mark.size();
    std::string line = output.substr(start, output.find('\n', start) - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    found.push_back(line);
  }
  return found;
}

std::vector<std::string> verdicts(const std::string& output) {
  return lines_after("  verdict   ", output);
}

TEST_F(CheckProgram, VerdictsAndExitStatuses) {
  using Words = std::vector<std::string>;
  struct Row {
    const char* name;
    std::vector<std::string> files;
    Words verdicts;
    int status;
    bool errors;  // something is said on standard error
  };
  const Row rows[] = {
      {"ready", {"ready.dat"}, Words{"ready"}, 0, false},
      {"updated", {"updated.dat"}, Words{"updated"}, 0, false},
      {"ready and updated", {"ready.dat", "updated.dat"}, Words{"ready", "updated"}, 0, false},
      {"checksum wrong", {"damaged.dat"}, Words{"damaged"}, 1, false},
      {"shorter than declared", {"cut.dat"}, Words{"damaged"}, 1, false},
      {"another release", {"release20.dat"}, Words{"unknown"}, 1, false},
      {"no whole header", {"short.dat"}, Words{"unknown"}, 1, false},
      {"one bad among good ones", {"ready.dat", "damaged.dat", "updated.dat"},
       Words{"ready", "damaged", "updated"}, 1, false},
      {"a missing file, the others still reported", {"ready.dat", "missing.dat", "damaged.dat"},
       Words{"ready", "damaged"}, 2, true},
      {"a folder cannot be read", {"folder"}, Words{}, 2, true},
      {"a name after -- that looks like an option", {"--", "-x"}, Words{}, 2, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ToolRun result = check(row.files);
    EXPECT_EQ(verdicts(result.output), row.verdicts) << result.output;
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(!result.errors.empty(), row.errors) << result.errors;
  }
}

TEST_F(CheckProgram, WholeReport) {
  const Bytes updated = make_data_file(1280, 26, 2);
  const ToolRun result = check({"ready.dat", "short.dat", "updated.dat"});
  char third[200];
  std::snprintf(third, sizeof third,
                "updated.dat\n"
                "  release   26\n"
                "  length    1280 declared, 1280 in the file\n"
                "  checksum  0x%04x declared, 0x%04x computed\n"
                "  verdict   updated\n",
                static_cast<unsigned>(read_header(updated).declared_checksum),
                static_cast<unsigned>(computed_checksum(updated)));
  const std::string second =
      "short.dat\n"
      "  header    only 40 of 64 bytes\n"
      "  verdict   unknown\n";
  const std::string blank = with_line_ends("\n\n");
  const auto first_end = result.output.find(blank);
  ASSERT_NE(first_end, std::string::npos) << result.output;
  EXPECT_EQ(result.output.substr(first_end + blank.size()), with_line_ends(second + "\n" + third));
  EXPECT_EQ(result.errors, "");
}

// A file longer than any data file, or an endless device, is read only to
// one byte past the largest, and its length line says so.
TEST_F(CheckProgram, LongerThanAnyDataFile) {
  Bytes longer = make_data_file(1024, 21, 7);
  longer.resize(MAX_DECLARED_LENGTH + 10, 0x5A);
  write_file(path("longer.dat"), longer);
  write_file(path("largest.dat"), make_data_file(MAX_DECLARED_LENGTH, 26, 8));
  struct Row {
    const char* name;
    std::string file;
    std::string length;
    int status;
  };
  const Row rows[] = {
      {"the largest data file", "largest.dat", "262140 declared, 262140 in the file", 0},
      {"longer than the largest", "longer.dat", "1024 declared, more than 262140 in the file", 0},
      {"an endless device", "/dev/zero", "0 declared, more than 262140 in the file", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (tool_is_windows() && row.file[0] == '/') continue;  // no such device under Wine
    RunOptions options;
    options.prefix = {"timeout", "60"};  // a program that reads on for ever fails
    const ToolRun result = check({row.file}, options);
    EXPECT_EQ(lines_after("  length    ", result.output), std::vector<std::string>{row.length})
        << result.output;
    EXPECT_EQ(result.status, row.status);
  }
}

TEST_F(CheckProgram, Version) {
  const ToolRun result = check({"--version"});
  EXPECT_EQ(result.output, with_line_ends("tobrevin-check " TOBREVIN_VERSION "\n"));
  EXPECT_EQ(result.status, 0);
}

// The last line the tool printed, without the line end of either system.
std::string last_line(std::string output) {
  output.erase(std::remove(output.begin(), output.end(), '\r'), output.end());
  if (!output.empty() && output.back() == '\n') output.pop_back();
  return output.substr(output.rfind('\n') + 1);
}

// For every outcome that the two files decide, the dry run's line is the
// line the tool itself ends with on the same files, and the dry run leaves
// the folder as it was.
TEST_F(CheckProgram, DryRunGivesTheToolsLine) {
  const SamplePairs pairs;
  Bytes damaged = pairs.old1024;
  damaged[600] ^= 1;
  const Bytes other_pair = make_conversion(make_data_file(1024, 21, 9), pairs.new1280);
  struct Row {
    const char* name;
    Bytes data;
    Bytes conversion;
    std::string line;
    // The revert line, for a file the update rejects that is not a ready
    // release-21 file: rebuilding release 21 from one would say nothing.
    std::vector<std::string> revert;
  };
  const Row rows[] = {
      {"grows", pairs.old1024, pairs.grow, "Done!", {}},
      {"shrinks", pairs.old1280, make_reversible_conversion(pairs.old1280, pairs.new1024),
       "Done!", {}},
      {"data file shorter than it declares", cut(pairs.old1024, 1000), pairs.grow,
       "Error reading data file!", {"not possible: it is shorter than its declared length"}},
      {"conversion file cut short", pairs.old1024, cut(pairs.grow, 1279),
       "Error reading tobrevin.cnv!", {}},
      {"already updated", pairs.new1280, pairs.grow, "Wrong version!",
       {"tobrevin-revert can rebuild release 21 from it"}},
      {"already updated, shrunk without the old tail", pairs.new1024, pairs.shrink,
       "Wrong version!",
       {"not possible: the conversion file is too short (1024 bytes, the old release declares "
        "1280)"}},
      {"damaged data file", damaged, pairs.grow, "Checksum error!",
       {"not possible: its checksum does not match"}},
      {"conversion file of another pair", pairs.old1024, other_pair, "Checksum error!", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    folder_ = make_scratch_folder();
    write_file(path("tobrevin.dat"), row.data);
    write_file(path("tobrevin.cnv"), row.conversion);
    const Snapshot before = snapshot(folder_);

    const ToolRun dry = check({"--conversion", "tobrevin.cnv", "tobrevin.dat"});
    EXPECT_EQ(snapshot(folder_), before);
    EXPECT_EQ(lines_after("  update    ", dry.output), std::vector<std::string>{row.line})
        << dry.output;
    EXPECT_EQ(lines_after("  revert    ", dry.output), row.revert) << dry.output;
    EXPECT_EQ(dry.status, row.line == "Done!" ? 0 : 1) << dry.errors;

    const ToolRun real = run_tool(folder_, "tobrevin.dat\n");
    EXPECT_EQ(last_line(real.output), row.line) << real.output;
  }
}

// With the publisher's record in the conversion file, the dry run sets the
// file beside the two files the record names, says which it is, and what
// the update would make of it; the real tool ends with the same line.
TEST_F(CheckProgram, DryRunBesideThePublishersRecord) {
  Bytes old_file = make_data_file(1024, 21, 1);
  Bytes new_file = make_data_file(1280, 26, 2);
  // Bytes that the masks leave alone, so that +1 and -1 there keep both checksums.
  old_file[65] = 100, old_file[73] = 100;
  fix_checksum(old_file);
  new_file[65] = 100, new_file[73] = 100;
  fix_checksum(new_file);
  const Bytes masks = make_conversion(old_file, new_file);
  const Bytes recorded = with_record(masks, old_file, new_file);
  Bytes compensated = old_file;
  ++compensated[65];
  --compensated[73];
  Bytes header_40 = old_file;
  header_40[40] ^= 0x5A;
  Bytes damaged_record = recorded;
  damaged_record[damaged_record.size() - 100] ^= 1;
  const std::string takes = "release 21, 1024 bytes, SHA-256 " + hex_of(sha256_of(old_file));
  const std::string makes = "release 26, 1280 bytes, SHA-256 " + hex_of(sha256_of(new_file));
  using Lines = std::vector<std::string>;
  struct Row {
    const char* name;
    Bytes data;
    Bytes conversion;
    Lines matches;
    std::string line;
    Lines result;
    Lines record;  // the record line, for a record that is ignored
  };
  const Row rows[] = {
      {"the publisher's release-21 file", old_file, recorded,
       {"the release-21 file this update was made for"}, "Done!",
       {"the publisher's release-26 file, byte for byte"}, {}},
      {"the publisher's release-26 file", new_file, recorded,
       {"the release-26 file this update makes: it is updated already"}, "Wrong version!", {}, {}},
      {"a header byte of the player's own", header_40, recorded,
       {"the release-21 file this update was made for, but for header byte 40, which the update"
        " keeps"},
       "Done!",
       {"the publisher's release-26 file from offset 64 on; its header keeps this file's own"
        " bytes"},
       {}},
      {"body bytes +1 and -1", compensated, recorded,
       {"no: this is not the release-21 file this update was made for; the publisher's README"
        " names it"},
       "Checksum error!", {}, {}},
      {"body bytes +1 and -1, without a record", compensated, masks, {}, "Done!", {}, {}},
      {"body bytes +1 and -1, a damaged record", compensated, damaged_record, {}, "Done!", {},
       {"damaged, so ignored: the update checks by the checksums alone"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    folder_ = make_scratch_folder();
    write_file(path("tobrevin.dat"), row.data);
    write_file(path("tobrevin.cnv"), row.conversion);
    const ToolRun dry = check({"--conversion", "tobrevin.cnv", "tobrevin.dat"});
    EXPECT_EQ(lines_after("  matches   ", dry.output), row.matches) << dry.output;
    const bool recorded_row = !row.matches.empty();
    EXPECT_EQ(lines_after("  takes     ", dry.output), recorded_row ? Lines{takes} : Lines{});
    EXPECT_EQ(lines_after("  makes     ", dry.output), recorded_row ? Lines{makes} : Lines{});
    EXPECT_EQ(lines_after("  sha-256   ", dry.output),
              recorded_row ? Lines{hex_of(sha256_of(row.data))} : Lines{});
    EXPECT_EQ(lines_after("  update    ", dry.output), Lines{row.line});
    EXPECT_EQ(lines_after("  result    ", dry.output), row.result);
    EXPECT_EQ(lines_after("  record    ", dry.output), row.record);
    EXPECT_EQ(dry.status, row.line == "Done!" ? 0 : 1) << dry.errors;

    const ToolRun real = run_tool(folder_, "tobrevin.dat\n");
    EXPECT_EQ(last_line(real.output), row.line) << real.output;
  }
}

TEST_F(CheckProgram, DryRunTroubleIsStatusTwo) {
  const SamplePairs pairs;
  write_file(path("tobrevin.cnv"), pairs.grow);
  write_file(path("old.dat"), pairs.old1024);
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> updates;
    std::string message;
  };
  const Row rows[] = {
      {"no conversion file", {"--conversion", "missing.cnv", "old.dat"}, {},
       "missing.cnv: cannot open"},
      {"the conversion file is a folder", {"--conversion", "folder", "old.dat"}, {}, "folder: "},
      {"a data file is missing, the others still reported",
       {"--conversion=tobrevin.cnv", "missing.dat", "old.dat"}, {"Done!"}, "missing.dat: cannot"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Snapshot before = snapshot(folder_);
    const ToolRun result = check(row.args);
    EXPECT_EQ(lines_after("  update    ", result.output), row.updates) << result.output;
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.errors.find(row.message), std::string::npos) << result.errors;
    EXPECT_EQ(snapshot(folder_), before);
  }
}

// The dry run's scratch files have no name that another user could find:
// while one is held open, the temporary folder shows nothing, and a run
// killed there leaves nothing behind. The run is held by its second data
// file, a FIFO that the test writes only once it has looked: the copy of
// the conversion file is open then, and the first data file's dry run is
// over.
TEST_F(CheckProgram, ScratchFilesAreNamelessAndGoWithTheRun) {
  if (tool_is_windows()) GTEST_SKIP() << NO_FIFO_UNDER_WINE;
  const SamplePairs pairs;
  write_file(path("tobrevin.cnv"), pairs.grow);
  write_file(path("old.dat"), pairs.old1024);
  const std::string temporary = make_scratch_folder();
  RunOptions in_temporary;
  in_temporary.prefix = {"env", "TMPDIR=" + temporary};

  const std::string fifo = path("pipe.dat");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A reader of the test's own lets the writer open at once.
  const int keeper = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(keeper, 0);
  ASSERT_GE(writer, 0);
  FolderWatch watch(folder_);
  ToolRun held;
  std::atomic<bool> ended = false;
  std::thread run([&] {
    held = check({"--conversion", "tobrevin.cnv", "old.dat", "pipe.dat"}, in_temporary);
    ended = true;
    watch.wake();
  });
  const bool reached =
      watch.wait_until([&] { return watch.opened("pipe.dat"); }, [&] { return ended.load(); });
  ::close(keeper);
  const std::vector<std::string> seen = list_folder(temporary);
  // Another user tries to read whatever the folder holds; as root only.
  const std::string why = unprivileged_run_problem("/bin/sh");
  std::string read_by_other;
  if (reached && why.empty() && !unprivileged_prefix().empty()) {
    std::vector<std::string> reader = unprivileged_prefix();
    reader.insert(reader.end(), {"sh", "-c", "cat " + temporary + "/* " + temporary + "/.[!.]*"});
    read_by_other = run_program(reader, "/", "").output;
  }
  EXPECT_EQ(::write(writer, pairs.old1024.data(), pairs.old1024.size()),
            static_cast<ssize_t>(pairs.old1024.size()));
  ::close(writer);
  run.join();
  ASSERT_TRUE(reached) << "the run never opened pipe.dat: " << held.errors;
  EXPECT_EQ(held.status, 0) << held.errors;
  EXPECT_EQ(seen, std::vector<std::string>{});
  EXPECT_EQ(read_by_other.size(), 0u) << "another user read bytes of a scratch file";
  if (!why.empty()) std::cout << "not tried as another user: " << why << "\n";
  fs::remove(fifo);

  if (const std::string no_strace = strace_reach_problem(); !no_strace.empty()) {
    remove_tree(temporary);
    GTEST_SKIP() << "the killed run: " << no_strace;
  }
  // The third write goes to the update's scratch file, after the copies of
  // both inputs.
  const Snapshot before = snapshot(folder_);
  RunOptions killed = in_temporary;
  for (const std::string& part : strace_command({.injections = {"write:signal=KILL:when=3"}})) {
    killed.prefix.push_back(part);
  }
  const ToolRun cut_short = check({"--conversion", "tobrevin.cnv", "old.dat"}, killed);
  EXPECT_NE(cut_short.status, 0);
  EXPECT_EQ(list_folder(temporary), std::vector<std::string>{});
  EXPECT_EQ(snapshot(folder_), before);
  remove_tree(temporary);
}

TEST_F(CheckProgram, UsageErrorsAndHelp) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int status;
    bool help;  // the help text on standard output
  };
  const Row rows[] = {
      {"no file", {}, 2, false},
      {"unknown option", {"-v", "ready.dat"}, 2, false},
      {"a conversion file named, but no data file", {"--conversion", "x.cnv"}, 2, false},
      {"--conversion without its file", {"ready.dat", "--conversion"}, 2, false},
      {"help", {"--help"}, 0, true},
      {"help among files", {"ready.dat", "--help"}, 0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ToolRun result = check(row.args);
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.output.rfind("usage: tobrevin-check [--conversion FILE] DATA...", 0) == 0,
              row.help)
        << result.output;
    EXPECT_EQ(result.errors.find("usage: tobrevin-check") != std::string::npos, !row.help)
        << result.errors;
  }
}

}  // namespace
}  // namespace tobrevin
