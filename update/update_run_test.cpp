// The update run over the port's test double: reading the typed name, and
// the orders of steps that keep the temporary file one run's own, put to the
// test by stopping one run at a chosen call while another runs.
#include "update/update_run.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "fixtures/console.h"
#include "fixtures/fixtures.h"
#include "platform/port_double.h"

namespace tobrevin {
namespace {

namespace fs = std::filesystem;

struct NameCase {
  const char* name;
  std::string input;
  NameResult expected;
  std::string typed;  // the buffer's content afterwards, when Ok
};

NameResult read_typed(const std::string& input, bool then_fails, char (&name)[NAME_BUFFER_SIZE]) {
  RunScript script;
  script.input = input;
  script.input_fails = then_fails;
  DoubleRun run(script);
  return run.within([&] { return read_name(double_port(), name); });
}

TEST(ReadName, LinesAsTyped) {
  const std::string longest(81, 'n');
  const NameCase rows[] = {
      {"plain line", "tobrevin.dat\n", NameResult::Ok, "tobrevin.dat"},
      {"only the first line", "first.dat\nsecond.dat\n", NameResult::Ok, "first.dat"},
      {"no line feed at the end", "tobrevin.dat", NameResult::Ok, "tobrevin.dat"},
      {"Enter alone", "\n", NameResult::Ok, ""},
      {"end of input at once", "", NameResult::Ok, ""},
      {"CR LF line end", "tobrevin.dat\r\n", NameResult::Ok, "tobrevin.dat"},
      {"carriage returns inside", "\rtob\rrevin.dat\r\r\n", NameResult::Ok, "tobrevin.dat"},
      {"Ctrl+Z ends the name", "tobre\x1avin.dat\n", NameResult::Ok, "tobre"},
      {"spaces are kept", "  my data.dat \n", NameResult::Ok, "  my data.dat "},
      {"case is kept", "ToBrevin.DAT\n", NameResult::Ok, "ToBrevin.DAT"},
      {"a folder", "saves/tobrevin.dat\n", NameResult::Ok, "saves/tobrevin.dat"},
      {"81 characters", longest + "\n", NameResult::Ok, longest},
      {"81 characters and carriage returns", "\r" + longest + "\r\n", NameResult::Ok, longest},
      {"82 characters", longest + "x\n", NameResult::Refused, ""},
      {"a NUL byte", std::string("tob\0revin.dat\n", 14), NameResult::Refused, ""},
      {"bytes above 127", "donn\xe9""es.dat\n", NameResult::Ok, "donn\xe9""es.dat"},
  };
  for (const NameCase& row : rows) {
    SCOPED_TRACE(row.name);
    char name[NAME_BUFFER_SIZE] = {};
    EXPECT_EQ(read_typed(row.input, false, name), row.expected);
    if (row.expected == NameResult::Ok) {
      EXPECT_EQ(std::string(name), row.typed);
    }
  }
}

// A refused line is read to its end, so that nothing after the run (the
// wait for Enter in a console window of the tool's own) takes its rest.
TEST(ReadName, RefusedLineIsReadToItsEnd) {
  const std::string rows[] = {std::string(82, 'n'), std::string("tob\0revin.dat", 13)};
  for (const std::string& line : rows) {
    SCOPED_TRACE(line.size());
    RunScript script;
    script.input = line + "\r\nnext\n";
    DoubleRun run(script);
    char name[NAME_BUFFER_SIZE] = {};
    EXPECT_EQ(run.within([&] { return read_name(double_port(), name); }), NameResult::Refused);
    std::string rest;
    run.within([&] {
      for (int c = double_port().read_input_byte(); c >= 0; c = double_port().read_input_byte()) {
        rest += static_cast<char>(c);
      }
      return 0;
    });
    EXPECT_EQ(rest, "next\n");
  }
}

TEST(ReadName, NothingTypedKeepsTheBuffer) {
  for (const char* input : {"", "\n", "\r\n", "\x1a"}) {
    SCOPED_TRACE(input);
    char name[NAME_BUFFER_SIZE] = "before";
    EXPECT_EQ(read_typed(input, false, name), NameResult::Ok);
    EXPECT_STREQ(name, "before");
  }
}

// A failure to read is not the end of the line: what came before it may be
// a cut name. Only a line already ended stands.
TEST(ReadName, ReadFailures) {
  const NameCase rows[] = {
      {"at once", "", NameResult::Unreadable, ""},
      {"after the first characters", "tob", NameResult::Unreadable, ""},
      {"after a carriage return", "tobrevin.dat\r", NameResult::Unreadable, ""},
      {"after the line feed", "tobrevin.dat\nmore", NameResult::Ok, "tobrevin.dat"},
      {"after Ctrl+Z", "tob\x1arevin", NameResult::Ok, "tob"},
  };
  for (const NameCase& row : rows) {
    SCOPED_TRACE(row.name);
    char name[NAME_BUFFER_SIZE] = "before";
    EXPECT_EQ(read_typed(row.input, true, name), row.expected);
    EXPECT_EQ(std::string(name), row.expected == NameResult::Ok ? row.typed : "before");
  }
}

// Runs of the update in a scratch folder that is the working folder, with
// two release-21 data files that one conversion file updates.
class UpdateRun : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::current_path();
    folder_ = fs::temp_directory_path() / ("tobrevin-run-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directory(folder_);
    fs::current_path(folder_);
    write_file("a.dat", old_file_);
    write_file("b.dat", old_file_);
    write_file("tobrevin.cnv", conversion_);
  }
  void TearDown() override {
    fs::current_path(home_);
    fs::remove_all(folder_);
  }

  static RunScript typing(const std::string& name) {
    RunScript script;
    script.input = name + "\n";
    return script;
  }

  // The whole console of a run that ends with `outcome` (none when empty).
  static std::string transcript(const std::string& outcome) {
    return expected_console(outcome, "\n");
  }

  // A second run, on b.dat, while the first holds the temporary file: it can
  // neither lock it nor take it over, and changes nothing.
  void expect_second_run_refused() {
    DoubleRun b(typing("b.dat"));
    EXPECT_EQ(b.run(), 1);
    EXPECT_EQ(b.console(), transcript("Cannot open tobrevin.tmp!"));
    EXPECT_GT(b.count(Call::LockTemporaryFile, Answer::No), 0);
    EXPECT_EQ(read_file("b.dat"), old_file_);
  }

  static ino_t inode_of(const char* name) {
    struct stat seen = {};
    return ::lstat(name, &seen) == 0 ? seen.st_ino : 0;
  }

  fs::path home_;
  fs::path folder_;
  Bytes old_file_ = make_data_file(1024, 21, 1);
  Bytes new_file_ = make_data_file(1280, 26, 2);
  Bytes conversion_ = make_conversion(old_file_, new_file_);
};

TEST_F(UpdateRun, DoneThroughTheDouble) {
  DoubleRun run(typing("a.dat"));
  EXPECT_EQ(run.run(), 0);
  EXPECT_EQ(run.console(), transcript("Done!"));
  EXPECT_EQ(read_file("a.dat"), new_file_);
  EXPECT_FALSE(fs::exists("tobrevin.tmp"));
}

// A run that gives up removes its temporary file before it closes it:
// while the first run stands at that removal, a second run can neither
// lock the file nor take it over, and nothing of the second run's is
// removed. Both ways of giving up: a roll-back after the pass refused the
// data file, and a commit whose temporary file did not reach the disk.
TEST_F(UpdateRun, GivingUpRemovesTheTemporaryFileWhileItHoldsIt) {
  Bytes wrong_release = old_file_;
  wrong_release[3] = 20;
  struct Row {
    const char* name;
    Bytes data;
    std::vector<Step> failures;
    const char* outcome;
  };
  const std::vector<Row> rows = {
      {"roll-back", wrong_release, {}, "Wrong version!"},
      {"failed commit", old_file_, {{Call::SyncFolderOf, 1}}, "Error writing tobrevin.tmp!"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    write_file("a.dat", row.data);
    RunScript first = typing("a.dat");
    first.failures = row.failures;
    first.pauses = {{Call::RemoveFile, 1}};
    PausedRun a(first);
    ASSERT_TRUE(a.paused());

    expect_second_run_refused();

    EXPECT_EQ(a.finish(), 1);
    EXPECT_EQ(a->console(), transcript(row.outcome));
    EXPECT_FALSE(fs::exists("tobrevin.tmp"));
    EXPECT_EQ(read_file("a.dat"), row.data);
  }
}

// A run that opened a leftover and waits for its lock, while another run
// removes that leftover and makes a new temporary file: once it has the lock,
// the name no longer names its file, and it stops without touching the
// other run's.
TEST_F(UpdateRun, ClaimChecksTheNameAgainOnceLocked) {
  write_file("tobrevin.tmp", Bytes(100, 7));
  RunScript first = typing("a.dat");
  first.pauses = {{Call::LockTemporaryFile, 1}};
  PausedRun a(first);
  ASSERT_TRUE(a.paused());

  RunScript second = typing("b.dat");
  second.pauses = {{Call::LockTemporaryFile, 2}};  // on its own new file
  PausedRun b(second);
  ASSERT_TRUE(b.paused());
  const ino_t b_file = inode_of("tobrevin.tmp");
  ASSERT_NE(b_file, 0u);

  EXPECT_EQ(a.finish(), 1);
  EXPECT_EQ(a->console(), transcript("Cannot open tobrevin.tmp!"));
  EXPECT_FALSE(a->called(Call::RemoveFile));
  EXPECT_EQ(inode_of("tobrevin.tmp"), b_file);
  EXPECT_EQ(read_file("a.dat"), old_file_);

  EXPECT_EQ(b.finish(), 0);
  EXPECT_EQ(b->console(), transcript("Done!"));
  EXPECT_EQ(read_file("b.dat"), new_file_);
}

// Two runs meet a leftover that may go. The one that removes it stands
// before making its own; meanwhile the other makes the temporary file. The
// first then finds the name taken and stops at once, opening nothing.
TEST_F(UpdateRun, NameTakenAfterTheLeftoverWentIsAnotherRuns) {
  write_file("tobrevin.tmp", Bytes(100, 7));
  RunScript first = typing("a.dat");
  first.pauses = {{Call::CreateTemporaryFile, 2}};
  PausedRun a(first);
  ASSERT_TRUE(a.paused());
  EXPECT_FALSE(fs::exists("tobrevin.tmp"));

  RunScript second = typing("b.dat");
  second.pauses = {{Call::SyncFile, 1}};
  PausedRun b(second);
  ASSERT_TRUE(b.paused());
  const ino_t b_file = inode_of("tobrevin.tmp");
  ASSERT_NE(b_file, 0u);

  EXPECT_EQ(a.finish(), 1);
  EXPECT_EQ(a->console(), transcript("Cannot open tobrevin.tmp!"));
  EXPECT_EQ(a->count(Call::OpenLeftover, Answer::Yes, "tobrevin.tmp"), 1);
  EXPECT_EQ(a->count(Call::RemoveFile, Answer::Yes, "tobrevin.tmp"), 1);
  EXPECT_EQ(inode_of("tobrevin.tmp"), b_file);

  EXPECT_EQ(b.finish(), 0);
  EXPECT_EQ(read_file("b.dat"), new_file_);
  EXPECT_EQ(read_file("a.dat"), old_file_);
}

// Leftovers: a sound one is somebody's data and stays; one that is not
// sound is removed and the temporary file made anew, so that nobody who had
// the old one open sees a byte of the new data.
TEST_F(UpdateRun, LeftoversAreKeptOrReplacedNeverReused) {
  SCOPED_TRACE("sound");
  write_file("tobrevin.tmp", new_file_);
  DoubleRun keeps(typing("a.dat"));
  EXPECT_EQ(keeps.run(), 1);
  EXPECT_EQ(keeps.console(), transcript("Cannot open tobrevin.tmp!"));
  EXPECT_EQ(read_file("tobrevin.tmp"), new_file_);
  EXPECT_FALSE(keeps.called(Call::RemoveFile));

  SCOPED_TRACE("not sound");
  write_file("tobrevin.tmp", cut(new_file_, 700));
  std::FILE* earlier = std::fopen("tobrevin.tmp", "rb");
  ASSERT_NE(earlier, nullptr);
  DoubleRun replaces(typing("a.dat"));
  EXPECT_EQ(replaces.run(), 0);
  EXPECT_EQ(replaces.console(), transcript("Done!"));
  EXPECT_EQ(read_file("a.dat"), new_file_);
  EXPECT_EQ(contents_of(earlier), cut(new_file_, 700));
  std::fclose(earlier);
}

// An interrupt before the delete rolls the run back, with no outcome line;
// from the delete on, the run finishes.
TEST_F(UpdateRun, InterruptsBeforeTheDeleteRollBack) {
  struct Row {
    const char* name;
    Step at;
    bool rolled_back;
  };
  const Row rows[] = {
      {"while the inputs open", {Call::OpenConversionFile, 1}, true},
      {"during the pass", {Call::CopyAccess, 1}, true},
      {"while the temporary file goes to the disk", {Call::SyncFile, 1}, true},
      {"at the folder's sync", {Call::SyncFolderOf, 1}, true},
      {"as the access is read again", {Call::RenewAccess, 1}, false},
      {"at the delete", {Call::RemoveFile, 1}, false},
      {"at the rename", {Call::RenameFile, 1}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    write_file("a.dat", old_file_);
    RunScript script = typing("a.dat");
    script.interrupts = {row.at};
    DoubleRun run(script);
    const int status = run.run();
    EXPECT_FALSE(fs::exists("tobrevin.tmp"));
    if (row.rolled_back) {
      EXPECT_EQ(status, INTERRUPTED_STATUS);
      EXPECT_EQ(run.console(), transcript(""));
      EXPECT_EQ(read_file("a.dat"), old_file_);
      EXPECT_TRUE(run.called(Call::EndInterrupted));
    } else {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(run.console(), transcript("Done!"));
      EXPECT_EQ(read_file("a.dat"), new_file_);
    }
  }
}

// Where the rename could not replace the data file, the data file is not
// deleted: the old data stays under its name, the new in tobrevin.tmp.
TEST_F(UpdateRun, NoDeleteWhereTheRenameCannotFollow) {
  RunScript script = typing("a.dat");
  script.failures = {{Call::CanRenameOver, 1}};
  DoubleRun run(script);
  EXPECT_EQ(run.run(), 0);
  EXPECT_EQ(run.console(), transcript("Cannot rename tobrevin.tmp! (new data file is tobrevin.tmp)"));
  EXPECT_EQ(read_file("a.dat"), old_file_);
  EXPECT_EQ(read_file("tobrevin.tmp"), new_file_);
  EXPECT_FALSE(run.called(Call::RemoveFile));
}

// The run's own files fail under it: a read of either input, a write or
// the flush of the temporary file, or the copy of the data file's access
// (which a file system may refuse). Each is that file's failure line; the
// data file stays and tobrevin.tmp goes.
TEST_F(UpdateRun, FailuresOfTheFilesThemselves) {
  struct Row {
    const char* name;
    Step fails;
    const char* line;
  };
  const Row rows[] = {
      {"reading the data file", {Call::Read, 1, "a.dat"}, "Error reading data file!"},
      {"reading the conversion file", {Call::Read, 1, "tobrevin.cnv"},
       "Error reading tobrevin.cnv!"},
      {"writing the temporary file", {Call::Write, 1, "tobrevin.tmp"},
       "Error writing tobrevin.tmp!"},
      {"flushing the temporary file", {Call::FlushFile, 1}, "Error writing tobrevin.tmp!"},
      {"the access cannot be carried over", {Call::CopyAccess, 1},
       "Error writing tobrevin.tmp!"},
      {"closing the temporary file", {Call::CloseFile, 1, "tobrevin.tmp"},
       "Error writing tobrevin.tmp!"},
      {"the access read again just before the delete cannot be carried over",
       {Call::RenewAccess, 1}, "Error writing tobrevin.tmp!"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RunScript script = typing("a.dat");
    script.failures = {row.fails};
    DoubleRun run(script);
    EXPECT_EQ(run.run(), 1);
    EXPECT_EQ(run.console(), transcript(row.line));
    EXPECT_EQ(read_file("a.dat"), old_file_);
    EXPECT_FALSE(fs::exists("tobrevin.tmp"));
  }
}

// The data file's owner narrows its access while the new data goes to the
// disk, at the last step before the delete: a narrower mode, and an access
// list that shuts one user out. The new data takes that later access, not
// the one copied after the pass.
TEST_F(UpdateRun, TheNewDataTakesTheAccessNarrowedJustBeforeTheDelete) {
  struct Row {
    const char* name;
    const char* command;  // what the owner runs on a.dat, or null
    mode_t mode;
  };
  const Row rows[] = {
      {"a narrower mode", nullptr, 0600},
      {"an access list that shuts a user out, the mode as it was", "setfacl -m u:65534:--- a.dat",
       0644},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    write_file("a.dat", old_file_);
    ::chmod("a.dat", 0644);
    RunScript script = typing("a.dat");
    script.pauses = {{Call::RenewAccess, 1}};
    PausedRun a(script);
    ASSERT_TRUE(a.paused());
    ASSERT_EQ(a->count(Call::CopyAccess, Answer::Yes), 1);
    ::chmod("a.dat", row.mode);
    if (row.command != nullptr &&
        std::system((std::string(row.command) + " 2>/dev/null").c_str()) != 0) {
      a.finish();
      GTEST_SKIP() << "no access list can be set here (Debian: acl; a file system with them)";
    }
    struct stat narrowed = {};
    ASSERT_EQ(::stat("a.dat", &narrowed), 0);
    char list[256];
    const ssize_t listed = ::getxattr("a.dat", "system.posix_acl_access", list, sizeof list);

    EXPECT_EQ(a.finish(), 0);
    EXPECT_EQ(a->console(), transcript("Done!"));
    EXPECT_EQ(read_file("a.dat"), new_file_);
    struct stat updated = {};
    ASSERT_EQ(::stat("a.dat", &updated), 0);
    EXPECT_NE(updated.st_ino, narrowed.st_ino);
    EXPECT_EQ(updated.st_mode & 07777, narrowed.st_mode & 07777);
    char held[256];
    const ssize_t got = ::getxattr("a.dat", "system.posix_acl_access", held, sizeof held);
    EXPECT_EQ(got, listed);
    if (listed > 0 && got == listed) {
      EXPECT_EQ(std::string(held, static_cast<std::size_t>(got)),
                std::string(list, static_cast<std::size_t>(listed)));
    }
  }
}

// An interrupt during the roll-back of a failed run ends the run as that
// interrupt would, like one that came before the failure.
TEST_F(UpdateRun, InterruptDuringTheRollBackEndsTheRunByIt) {
  Bytes wrong_release = old_file_;
  wrong_release[3] = 20;
  write_file("a.dat", wrong_release);
  RunScript script = typing("a.dat");
  script.interrupts = {{Call::RemoveFile, 1, "tobrevin.tmp"}};
  DoubleRun run(script);
  EXPECT_EQ(run.run(), INTERRUPTED_STATUS);
  EXPECT_EQ(run.console(), transcript("Wrong version!"));
  EXPECT_FALSE(fs::exists("tobrevin.tmp"));
  EXPECT_EQ(read_file("a.dat"), wrong_release);
}

// A leftover that was opened, and then renamed away while the run waited
// for its lock, with somebody's sound data file put under its name: the
// name no longer names the locked file, so neither file is touched.
TEST_F(UpdateRun, LeftoverRenamedAwayWhileTheRunWaitsIsNotRemoved) {
  write_file("tobrevin.tmp", Bytes(100, 7));
  RunScript script = typing("a.dat");
  script.pauses = {{Call::LockTemporaryFile, 1}};
  PausedRun a(script);
  ASSERT_TRUE(a.paused());
  fs::rename("tobrevin.tmp", "elsewhere.tmp");
  write_file("tobrevin.tmp", new_file_);
  const ino_t sound = inode_of("tobrevin.tmp");

  EXPECT_EQ(a.finish(), 1);
  EXPECT_EQ(a->console(), transcript("Cannot open tobrevin.tmp!"));
  EXPECT_EQ(read_file("tobrevin.tmp"), new_file_);
  EXPECT_EQ(inode_of("tobrevin.tmp"), sound);
  EXPECT_EQ(read_file("elsewhere.tmp"), Bytes(100, 7));
  EXPECT_EQ(read_file("a.dat"), old_file_);
}

// A plain file, which no run holds, that takes the name between the
// removal of a leftover and the run's new temporary file is never opened:
// its bytes and its inode stay.
TEST_F(UpdateRun, FileThatRetakesTheNameIsNeverOpened) {
  write_file("tobrevin.tmp", Bytes(100, 7));
  RunScript script = typing("a.dat");
  script.pauses = {{Call::CreateTemporaryFile, 2}};
  PausedRun a(script);
  ASSERT_TRUE(a.paused());
  ASSERT_FALSE(fs::exists("tobrevin.tmp"));
  write_file("tobrevin.tmp", Bytes(300, 9));
  const ino_t plain = inode_of("tobrevin.tmp");

  EXPECT_EQ(a.finish(), 1);
  EXPECT_EQ(a->console(), transcript("Cannot open tobrevin.tmp!"));
  EXPECT_EQ(read_file("tobrevin.tmp"), Bytes(300, 9));
  EXPECT_EQ(inode_of("tobrevin.tmp"), plain);
  EXPECT_EQ(read_file("a.dat"), old_file_);
}

// A run whose script fails a rename that a run on a missing file never
// reaches.
void run_with_an_unreached_step() {
  RunScript script;
  script.input = "missing.dat\n";
  script.failures = {{Call::RenameFile, 1}};
  DoubleRun run(script);
  run.run();
}

// The double checks its script: a step the run never reaches fails the
// test that wrote it.
TEST(PortDouble, StepTheRunNeverReachesFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(run_with_an_unreached_step(), "never reached rename_file #1");
}

}  // namespace
}  // namespace tobrevin
