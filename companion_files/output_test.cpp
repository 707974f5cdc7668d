// The output's rules in a scratch folder: each refusal of a file's and of
// a folder's name, the private name beside it, the rename into place and
// what a failure takes back; and, through the output port's double, a
// second user who swaps OUTPUT.part0 for a link at any step, and an
// interrupt at any step.
#include "companion_files/output.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixtures/fixtures.h"
#include "platform/file_services.h"
#include "platform/output_port_double.h"

namespace tobrevin {
namespace {

namespace fs = std::filesystem;

const Bytes WRITTEN = {'n', 'e', 'w'};

class Outputs : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    folder_ = fs::temp_directory_path() / ("tobrevin-output-" + std::to_string(random()));
    fs::create_directories(folder_);
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read |
                                 fs::perms::others_exec);
    write_file(path("in.dat"), Bytes{1, 2, 3});
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  // The names in the scratch folder, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  // The file `out` with in.dat as its input, forced or not.
  OutputRequest file_request(bool force = false) const {
    return {.kind = OutputKind::File, .path = path("out"), .inputs = {path("in.dat")}, .force = force};
  }

  // Every step of writing WRITTEN as the file `out` with mode 0644,
  // through `port`; the first step that was not Done, or Done. `output`
  // is closed.
  OutputStep write_out(const OutputPort& port, Output& output) {
    OutputStep step = open_output(port, file_request(true), output);
    if (step == OutputStep::Done) step = judge_output(port, output);
    if (step == OutputStep::Done) step = make_output(port, output);
    if (step == OutputStep::Done &&
        std::fwrite(WRITTEN.data(), 1, WRITTEN.size(), output.file) != WRITTEN.size()) {
      step = OutputStep::Unwritable;
    }
    if (step == OutputStep::Done) step = sync_output(port, output);
    if (step == OutputStep::Done) step = place_output(port, output, 0644);
    close_output(port, output);
    return step;
  }

  fs::path folder_;
};

// What each kind of output makes of what its name holds.
TEST_F(Outputs, JudgeTheNameByTheRulesOfTheirKind) {
  struct Row {
    const char* name;
    std::function<void()> setup;
    OutputKind kind;
    std::string output;
    bool force;
    OutputRefusal expected;
  };
  const auto nothing = [] {};
  const auto file = OutputKind::File;
  const auto folder = OutputKind::Folder;
  const Row rows[] = {
      {"a new name", nothing, file, "out", false, OutputRefusal::None},
      {"the input", nothing, file, "in.dat", true, OutputRefusal::IsInput},
      {"the input by another path", nothing, file, "./in.dat", true, OutputRefusal::IsInput},
      {"a hard link to the input", [&] { fs::create_hard_link(path("in.dat"), path("out")); },
       file, "out", true, OutputRefusal::IsInput},
      {"a symbolic link to the input", [&] { fs::create_symlink("in.dat", path("out")); }, file,
       "out", true, OutputRefusal::IsInput},
      {"a folder", [&] { fs::create_directory(path("out")); }, file, "out", true,
       OutputRefusal::IsFolder},
      {"a symbolic link to a folder",
       [&] {
         fs::create_directory(path("dir"));
         fs::create_symlink("dir", path("out"));
       },
       file, "out", true, OutputRefusal::IsFolder},
      {"an existing file", [&] { write_file(path("out"), Bytes{9}); }, file, "out", false,
       OutputRefusal::Exists},
      {"a dangling symbolic link", [&] { fs::create_symlink("nowhere", path("out")); }, file,
       "out", false, OutputRefusal::Exists},
      {"an existing file, forced", [&] { write_file(path("out"), Bytes{9}); }, file, "out", true,
       OutputRefusal::None},
      {"a dangling symbolic link, forced", [&] { fs::create_symlink("nowhere", path("out")); },
       file, "out", true, OutputRefusal::None},
      {"a FIFO, forced", [&] { ASSERT_EQ(::mkfifo(path("out").c_str(), 0600), 0); }, file, "out",
       true, OutputRefusal::NotAFile},
      {"a symbolic link to a FIFO, not forced",
       [&] {
         ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
         fs::create_symlink("fifo", path("out"));
       },
       file, "out", false, OutputRefusal::NotAFile},
      {"a folder for a folder's name, new", nothing, folder, "out", false, OutputRefusal::None},
      {"an empty folder for a folder's name", [&] { fs::create_directory(path("out")); }, folder,
       "out", false, OutputRefusal::None},
      {"a folder that holds a file, for a folder's name",
       [&] {
         fs::create_directory(path("out"));
         write_file(path("out/inside"), Bytes{1});
       },
       folder, "out", false, OutputRefusal::Exists},
      {"a link to an empty folder, for a folder's name",
       [&] {
         fs::create_directory(path("dir"));
         fs::create_symlink("dir", path("out"));
       },
       folder, "out", false, OutputRefusal::Exists},
      {"a file for a folder's name", [&] { write_file(path("out"), Bytes{9}); }, folder, "out",
       false, OutputRefusal::Exists},
  };
  const OutputPort& port = system_output_port();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    row.setup();
    Output output;
    ASSERT_EQ(open_output(port,
                          {.kind = row.kind,
                           .path = path(row.output),
                           .inputs = {path("in.dat")},
                           .force = row.force},
                          output),
              OutputStep::Done);
    const OutputStep judged = judge_output(port, output);
    EXPECT_EQ(output.refusal, row.expected);
    EXPECT_EQ(judged, row.expected == OutputRefusal::None ? OutputStep::Done : OutputStep::Refused);
    close_output(port, output);
  }
}

// A path that ends in no name is a folder's, or cannot be written; one
// whose folder cannot be opened cannot be written.
TEST_F(Outputs, PathsWithoutANameAndFoldersThatCannotBeOpened) {
  const OutputPort& port = system_output_port();
  Output output;
  EXPECT_EQ(open_output(port, {.kind = OutputKind::File, .path = folder_.string() + "/", .inputs = {}}, output),
            OutputStep::Refused);
  EXPECT_EQ(output.refusal, OutputRefusal::IsFolder);
  close_output(port, output);
  EXPECT_EQ(open_output(port, {.kind = OutputKind::File, .path = path("no/such/folder/out"), .inputs = {}},
                        output),
            OutputStep::Unwritable);
  close_output(port, output);
  write_file(path("plain"), Bytes{1});
  EXPECT_EQ(open_output(port, {.kind = OutputKind::File, .path = path("plain") + "/", .inputs = {}}, output),
            OutputStep::Unwritable);
  close_output(port, output);
  EXPECT_EQ(names(), (std::vector<std::string>{"in.dat", "plain"}));
}

// The private name passes over whatever holds OUTPUT.part0 and .part1
// (a file, a link to the input) and leaves both as they were.
TEST_F(Outputs, ThePrivateNameNeverOpensWhatExists) {
  write_file(path("out.part0"), Bytes{9});
  fs::create_symlink("in.dat", path("out.part1"));
  const OutputPort& port = system_output_port();
  Output output;
  ASSERT_EQ(open_output(port, file_request(), output), OutputStep::Done);
  ASSERT_EQ(make_output(port, output), OutputStep::Done);
  EXPECT_EQ(output.part, "out.part2");
  ASSERT_EQ(std::fwrite(WRITTEN.data(), 1, WRITTEN.size(), output.file), WRITTEN.size());
  EXPECT_EQ(place_output(port, output, 0640), OutputStep::Done);
  close_output(port, output);
  EXPECT_EQ(read_file(path("out")), WRITTEN);
  EXPECT_EQ(fs::status(path("out")).permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(read_file(path("out.part0")), Bytes{9});
  EXPECT_EQ(read_file(path("in.dat")), (Bytes{1, 2, 3}));
  EXPECT_EQ(names(), (std::vector<std::string>{"in.dat", "out", "out.part0", "out.part1"}));
}

// Owner-only while it is written, whatever the umask.
TEST_F(Outputs, TheFileIsItsOwnersAloneWhileItIsWritten) {
  const mode_t mask = ::umask(0);
  const OutputPort& port = system_output_port();
  Output output;
  ASSERT_EQ(open_output(port, file_request(), output), OutputStep::Done);
  ASSERT_EQ(make_output(port, output), OutputStep::Done);
  ::umask(mask);
  EXPECT_EQ(fs::status(path(output.part)).permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write);
  close_output(port, output);
  EXPECT_EQ(names(), std::vector<std::string>{"in.dat"});
}

// What was made goes with every failure: when the name turned into a
// folder while the file was written, the rename is not even tried, and
// what the folder holds stays.
TEST_F(Outputs, AFailureTakesBackWhatWasMadeAndNothingElse) {
  const OutputPort& port = system_output_port();
  Output output;
  ASSERT_EQ(open_output(port, file_request(true), output), OutputStep::Done);
  ASSERT_EQ(judge_output(port, output), OutputStep::Done);
  ASSERT_EQ(make_output(port, output), OutputStep::Done);
  fs::create_directory(path("out"));
  write_file(path("out/inside"), Bytes{1});
  EXPECT_EQ(place_output(port, output, 0644), OutputStep::Refused);
  EXPECT_EQ(output.refusal, OutputRefusal::IsFolder);
  close_output(port, output);
  EXPECT_EQ(names(), (std::vector<std::string>{"in.dat", "out"}));
  EXPECT_EQ(read_file(path("out/inside")), Bytes{1});

  ASSERT_EQ(open_output(port, file_request(), output), OutputStep::Done);
  ASSERT_EQ(make_output(port, output), OutputStep::Done);
  close_output(port, output);
  EXPECT_EQ(names(), (std::vector<std::string>{"in.dat", "out"}));
}

// Another user who may write the folder that holds OUTPUT moves
// OUTPUT.part0 away and puts there a link to a victim, a private file of
// the writer's. Until the file is made, the link is a name like any other,
// which the rules pass over; from then until the rename they must end
// "replaced", leaving the link where it was put (or, when it came between
// the last look and the rename, as OUTPUT) and the file that was written
// where it was moved; after the rename the link is nothing to them. At no
// step may the victim be written or opened up, and OUTPUT, when written,
// holds what was written.
TEST_F(Outputs, ASwapForALinkAtAnyStepIsCaughtAndWritesNothingElsewhere) {
  if (::geteuid() != 0) GTEST_SKIP() << "a second user needs root's setpriv";
  if (std::system("command -v setpriv >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "setpriv is not installed (Debian: util-linux)";
  }
  const auto lay_out = [&] {
    TearDown();
    SetUp();
    write_file(path("victim"), Bytes{'v'});
    fs::permissions(path("victim"), fs::perms::owner_read | fs::perms::owner_write);
  };
  lay_out();
  OutputScript whole;
  Output output;
  ASSERT_EQ(write_out(output_port_double(whole), output), OutputStep::Done);
  const int made_at = first_step(whole.steps, "make_private_file");
  const int renamed_at = first_step(whole.steps, "rename_in");
  ASSERT_GT(made_at, 0);
  ASSERT_GT(renamed_at, made_at);

  // The folder is new for each step.
  const auto swap = [&] {
    return "setpriv --reuid=65534 --regid=65534 --clear-groups sh -c 'cd \"" + folder_.string() +
           "\" && { mv out.part0 moved 2>/dev/null; ln -s \"" + path("victim") + "\" out.part0; }'";
  };
  for (int at = 1; at <= static_cast<int>(whole.steps.size()); ++at) {
    SCOPED_TRACE("the swap before step " + std::to_string(at) + ", " + whole.steps[at - 1]);
    lay_out();
    OutputScript run;
    run.act_at = at;
    run.action = [&] {
      fs::permissions(folder_, fs::perms::all);
      ASSERT_EQ(std::system(swap().c_str()), 0);
    };
    const OutputStep step = write_out(output_port_double(run), output);
    EXPECT_TRUE(run.acted);
    EXPECT_EQ(read_file(path("victim")), Bytes{'v'});
    EXPECT_EQ(fs::status(path("victim")).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);
    if (at <= made_at || at > renamed_at) {
      EXPECT_EQ(step, OutputStep::Done);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path("out"))));
      EXPECT_EQ(read_file(path("out")), WRITTEN);
    } else {
      EXPECT_EQ(step, OutputStep::Replaced);
      EXPECT_EQ(output.part, "out.part0");
      EXPECT_EQ(names(), at < renamed_at
                             ? (std::vector<std::string>{"in.dat", "moved", "out.part0", "victim"})
                             : (std::vector<std::string>{"in.dat", "moved", "out", "victim"}));
      EXPECT_TRUE(fs::is_symlink(path(at < renamed_at ? "out.part0" : "out")));
    }
    if (HasFailure()) return;
  }
}

// An interrupt that comes before any step short of the rename undoes it
// all; one that comes as the rename is made is too late, and OUTPUT is
// written.
TEST_F(Outputs, AnInterruptAtAnyStepBeforeTheRenameLeavesNothing) {
  OutputScript whole;
  Output output;
  ASSERT_EQ(write_out(output_port_double(whole), output), OutputStep::Done);
  const int renamed_at = first_step(whole.steps, "rename_in");
  for (int at = 1; at <= static_cast<int>(whole.steps.size()); ++at) {
    SCOPED_TRACE("an interrupt before step " + std::to_string(at) + ", " + whole.steps[at - 1]);
    TearDown();
    SetUp();
    OutputScript run;
    run.act_at = at;
    run.interrupt = true;
    const OutputStep step = write_out(output_port_double(run), output);
    if (at < renamed_at) {
      EXPECT_EQ(step, OutputStep::Interrupted);
      EXPECT_EQ(names(), std::vector<std::string>{"in.dat"});
    } else {
      EXPECT_EQ(step, OutputStep::Done);
      EXPECT_EQ(read_file(path("out")), WRITTEN);
    }
    if (HasFailure()) return;
  }
}

// A scratch file works as a file but leaves no name in the temporary folder.
TEST_F(Outputs, ScratchFilesHaveNoName) {
  const char* before = std::getenv("TMPDIR");
  const std::string saved = before == nullptr ? "" : before;
  ::setenv("TMPDIR", folder_.c_str(), 1);
  std::FILE* scratch = open_scratch_file();
  if (before == nullptr) {
    ::unsetenv("TMPDIR");
  } else {
    ::setenv("TMPDIR", saved.c_str(), 1);
  }
  ASSERT_NE(scratch, nullptr);
  ASSERT_GE(std::fputs("held", scratch), 0);
  std::rewind(scratch);
  char text[5] = {};
  EXPECT_EQ(std::fread(text, 1, 4, scratch), 4u);
  EXPECT_STREQ(text, "held");
  EXPECT_EQ(names(), std::vector<std::string>{"in.dat"});
  std::fclose(scratch);
}

}  // namespace
}  // namespace tobrevin
