// The tool killed at each step of writing and replacing: afterwards the
// user's data is whole in one place, old or new, byte for byte.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "tests/reliability_support.h"
#include "tests/scratch_folder.h"
#include "tests/syscalls.h"

namespace tobrevin {
namespace {

// Where the data must be after the kill.
enum class Survivor {
  OldInDataFile,         // the data file as before; tobrevin.tmp may hold a part
  OldAndNewInTemporary,  // the data file as before; tobrevin.tmp holds all the new data
  NewOnlyInTemporary,    // deleted, not yet renamed: tobrevin.tmp holds all the new data
  NewInDataFile,         // the data file holds the new data, no tobrevin.tmp
};

struct KillCase {
  const char* name;
  const char* file;     // the file whose call is the moment of the kill; null: any call
  std::string syscall;  // the call killed on entry
  int when;             // which such call; 0: the last one a sound run makes
  Survivor survivor;
};

class KilledAtEveryStep : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = strace_problem(); !why.empty()) GTEST_SKIP() << why;
    folder_ = make_scratch_folder();
  }
  void TearDown() override {
    if (!folder_.empty()) remove_tree(folder_);
  }

  void write_pair() {
    write_file(folder_ + "/tobrevin.dat", old_file_);
    write_file(folder_ + "/tobrevin.cnv", conversion_);
    std::remove((folder_ + "/tobrevin.tmp").c_str());
  }

  std::string folder_;
  Bytes old_file_ = make_data_file(MAX_DECLARED_LENGTH, 21, 1);
  Bytes new_file_ = make_data_file(MAX_DECLARED_LENGTH, 26, 2);
  Bytes conversion_ = make_conversion(old_file_, new_file_);
};

TEST_F(KilledAtEveryStep, DataIsWholeInOnePlace) {
  write_pair();
  const int writes = count_calls(folder_, "tobrevin.tmp", "write");
  ASSERT_GE(writes, 2) << "the largest file is written in several pieces";

  const KillCase rows[] = {
      {"first write of tobrevin.tmp", "tobrevin.tmp", "write", 1, Survivor::OldInDataFile},
      {"a middle write of tobrevin.tmp", "tobrevin.tmp", "write", (writes + 1) / 2,
       Survivor::OldInDataFile},
      {"last write of tobrevin.tmp", "tobrevin.tmp", "write", writes, Survivor::OldInDataFile},
      {"sync of tobrevin.tmp", "tobrevin.tmp", "fsync", 1, Survivor::OldInDataFile},
      {"close of tobrevin.tmp", "tobrevin.tmp", "close", 1, Survivor::OldInDataFile},
      {"delete of the data file", "tobrevin.dat", DELETE_CALLS, 1, Survivor::OldAndNewInTemporary},
      {"rename of tobrevin.tmp", "tobrevin.tmp", RENAME_CALLS, 1, Survivor::NewOnlyInTemporary},
      {"exit", nullptr, "exit_group", 1, Survivor::NewInDataFile},
  };
  for (const KillCase& row : rows) {
    SCOPED_TRACE(row.name);
    write_pair();
    const std::string injection = row.syscall + ":signal=KILL:when=" + std::to_string(row.when);
    const RunOptions options =
        row.file != nullptr ? with_fault_on(folder_, row.file, injection) : with_fault(injection);
    const ToolRun run = run_tool(folder_, "tobrevin.dat\n", options);
    EXPECT_EQ(run.signal, SIGKILL) << "the tool was not killed, status " << run.status;
    EXPECT_EQ(run.output.find("Done!") != std::string::npos,
              row.survivor == Survivor::NewInDataFile);

    const std::string data = folder_ + "/tobrevin.dat";
    const std::string temporary = folder_ + "/tobrevin.tmp";
    const std::vector<std::string> names = list_folder(folder_);
    switch (row.survivor) {
      case Survivor::OldInDataFile:
        EXPECT_EQ(read_file(data), old_file_);
        if (row.syscall == "write") {
          // Readable by its owner alone while the new data is incomplete.
          EXPECT_EQ(std::filesystem::status(temporary).permissions() &
                        std::filesystem::perms::mask,
                    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        }
        break;
      case Survivor::OldAndNewInTemporary:
        EXPECT_EQ(read_file(data), old_file_);
        EXPECT_EQ(read_file(temporary), new_file_);
        break;
      case Survivor::NewOnlyInTemporary:
        EXPECT_EQ(names, (std::vector<std::string>{"tobrevin.cnv", "tobrevin.tmp"}));
        EXPECT_EQ(read_file(temporary), new_file_);
        break;
      case Survivor::NewInDataFile:
        EXPECT_EQ(names, (std::vector<std::string>{"tobrevin.cnv", "tobrevin.dat"}));
        EXPECT_EQ(read_file(data), new_file_);
        break;
    }
    // Whatever the moment: old or new data under the data file's name, or
    // all of the new data in tobrevin.tmp when the data file is gone.
    const Bytes left = read_file(data);
    if (left.empty()) {
      EXPECT_EQ(read_file(temporary), new_file_);
    } else {
      EXPECT_TRUE(left == old_file_ || left == new_file_);
    }
  }
  RecordProperty("kill_points", static_cast<int>(std::size(rows)));
}

}  // namespace
}  // namespace tobrevin
