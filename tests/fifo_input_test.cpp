// The companions' inputs as FIFOs whose writer comes only once the program
// waits for it: each program waits in the open, as any program reading a
// FIFO does, and then reads the stream to its end, however it arrives.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "in_memory/record.h"
#include "fixtures/fixtures.h"
#include "tests/held_runs.h"
#include "tests/scratch_folder.h"
#include "tests/skip_reasons.h"
#include "tests/tool_runner.h"

namespace tobrevin {
namespace {

class FifoInput : public ::testing::Test {
 protected:
  void SetUp() override {
    if (tool_is_windows()) GTEST_SKIP() << NO_FIFO_UNDER_WINE;
    folder_ = make_scratch_folder();
  }
  void TearDown() override {
    if (!folder_.empty()) remove_tree(folder_);
  }

  std::string path(const std::string& name) const { return folder_ + "/" + name; }

  std::string folder_;
};

TEST_F(FifoInput, EachCompanionWaitsForTheWriterAndReadsToTheEnd) {
  const SamplePairs pairs;
  write_file(path("old.dat"), pairs.old1024);
  write_file(path("new.dat"), pairs.new1280);
  write_file(path("tobrevin.cnv"), pairs.grow);
  struct Row {
    const char* name;
    const char* variable;
    const char* program;
    std::vector<std::string> args;
    const Bytes& fed;   // what the FIFO "pipe" is given, in two parts
    int status;
    std::string text;   // a part of what the program writes
    const char* made;   // the file the program writes, or null
    const Bytes* made_bytes;
  };
  const Bytes grow_recorded = with_record(pairs.grow, pairs.old1024, pairs.new1280);
  const Row rows[] = {
      {"check", "TOBREVIN_CHECK_COMMAND", "tobrevin-check", {"pipe"}, pairs.old1024, 0,
       "  verdict   ready", nullptr, nullptr},
      {"check's conversion file", "TOBREVIN_CHECK_COMMAND", "tobrevin-check",
       {"--conversion", "pipe", "old.dat"}, pairs.grow, 0, "  update    Done!", nullptr, nullptr},
      {"mkcnv's OLD", "TOBREVIN_MKCNV_COMMAND", "tobrevin-mkcnv", {"pipe", "new.dat", "out.cnv"},
       pairs.old1024, 0, "verified", "out.cnv", &grow_recorded},
      {"revert's NEW", "TOBREVIN_REVERT_COMMAND", "tobrevin-revert", {"pipe", "out.dat"},
       pairs.new1280, 0, "wrote out.dat", "out.dat", &pairs.old1024},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    std::vector<std::string> command = command_from(row.variable, row.program);
    command.insert(command.end(), row.args.begin(), row.args.end());
    HeldRun run(command, folder_, "");
    ASSERT_TRUE(run.waits_at_fifo()) << "the program never waited for the FIFO's writer";
    const int writer = open_fifo_writer(path("pipe"));
    ASSERT_GE(writer, 0);
    const std::size_t half = row.fed.size() / 2;
    ASSERT_TRUE(write_and_close(::dup(writer), Bytes(row.fed.begin(), row.fed.begin() + half)));
    ASSERT_TRUE(write_and_close(writer, Bytes(row.fed.begin() + half, row.fed.end())));
    const ToolRun result = run.result();
    EXPECT_EQ(result.status, row.status) << result.output << result.errors;
    EXPECT_NE((result.output + result.errors).find(row.text), std::string::npos)
        << result.output << result.errors;
    if (row.made != nullptr) {
      EXPECT_EQ(read_file(path(row.made)), *row.made_bytes);
      ::unlink(path(row.made).c_str());
    }
    ::unlink(path("pipe").c_str());
  }
}

}  // namespace
}  // namespace tobrevin
