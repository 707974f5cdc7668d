// The update's signals as a shell hands them over: one that the run was
// started with ignored stays ignored, and an interrupt ends a run that
// waits in a blocking call at once. The run is held at a FIFO named
// tobrevin.cnv, whose writer the test controls.
#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixtures/fixtures.h"
#include "tests/held_runs.h"
#include "tests/scratch_folder.h"
#include "tests/tool_runner.h"

namespace tobrevin {
namespace {

class HeldAtTheConversionFile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (tool_is_windows()) GTEST_SKIP() << "Windows has no such signals";
    folder_ = make_scratch_folder();
    write_file(path("tobrevin.dat"), old_file_);
    ASSERT_EQ(::mkfifo(path("tobrevin.cnv").c_str(), 0600), 0);
  }
  void TearDown() override {
    if (!folder_.empty()) remove_tree(folder_);
  }

  std::string path(const std::string& name) const { return folder_ + "/" + name; }

  std::vector<std::string> tool() const { return command_from("TOBREVIN_TOOL_COMMAND", "tobrevin"); }

  std::string folder_;
  Bytes old_file_ = make_data_file(4096, 21, 1);
  Bytes new_file_ = make_data_file(4096, 26, 2);
};

// nohup, or a shell that starts a job in the background, hands the run a
// signal ignored; sent while the run reads tobrevin.cnv, it changes nothing.
TEST_F(HeldAtTheConversionFile, AnInheritedIgnoreIsKept) {
  struct Row {
    const char* name;
    int signal;
    std::vector<std::string> prefix;
  };
  const auto ignoring = [](const char* signal) {
    return std::vector<std::string>{"sh", "-c", std::string("trap '' ") + signal + "; exec \"$@\"",
                                    "sh"};
  };
  const Row rows[] = {
      {"nohup, then a hang-up", SIGHUP, {"nohup"}},
      {"SIGINT ignored, as for a background job", SIGINT, ignoring("INT")},
      {"SIGQUIT ignored", SIGQUIT, ignoring("QUIT")},
      {"SIGTERM ignored", SIGTERM, ignoring("TERM")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    write_file(path("tobrevin.dat"), old_file_);
    RunOptions options;
    options.prefix = row.prefix;
    HeldRun run(tool(), folder_, "tobrevin.dat\n", options);
    const int writer = open_fifo_writer(path("tobrevin.cnv"));
    ASSERT_GE(writer, 0) << "the run never opened tobrevin.cnv";
    const pid_t pid = run.process();
    ASSERT_NE(pid, 0);
    ASSERT_EQ(::kill(pid, row.signal), 0);
    ASSERT_TRUE(write_and_close(writer, make_conversion(old_file_, new_file_)));
    const ToolRun result = run.result();
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.output, transcript("Done!"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(path("tobrevin.dat")), new_file_);
  }
}

// A run that waits for tobrevin.cnv's writer, which never comes, is ended
// by Ctrl+C at once: the wait is cut short, not taken up again.
TEST_F(HeldAtTheConversionFile, AnInterruptEndsAWaitAtOnce) {
  HeldRun run(tool(), folder_, "tobrevin.dat\n");
  ASSERT_TRUE(run.waits_at_fifo()) << "the run never waited at tobrevin.cnv";
  ASSERT_EQ(::kill(run.process(), SIGINT), 0);
  ASSERT_TRUE(run.ended_within(std::chrono::seconds(1))) << "still waiting a second after SIGINT";
  const ToolRun result = run.result();
  EXPECT_EQ(result.signal, SIGINT);
  EXPECT_EQ(result.output, transcript(""));
  EXPECT_EQ(read_file(path("tobrevin.dat")), old_file_);
  EXPECT_EQ(list_folder(folder_), (std::vector<std::string>{"tobrevin.cnv", "tobrevin.dat"}));
}

}  // namespace
}  // namespace tobrevin
