// Runs of the tool at the same time in one folder: one at a time holds
// tobrevin.tmp, every other one changes nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/end_to_end.h"
#include "tests/syscalls.h"

namespace tobrevin {
namespace {

namespace fs = std::filesystem;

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

}  // namespace
}  // namespace tobrevin
