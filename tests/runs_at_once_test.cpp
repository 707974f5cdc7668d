// Runs of the tool at the same time in one folder: one at a time holds
// tobrevin.tmp, every other one changes nothing.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/end_to_end.h"
#include "tests/folder_watch.h"
#include "tests/syscalls.h"

namespace tobrevin {
namespace {

namespace fs = std::filesystem;

// A second run started while the first is writing tobrevin.tmp changes
// nothing, and the first finishes as if it were alone. The first is held
// there by its conversion file, a FIFO that the test fills: the first part
// of the conversion, then, once the first run holds tobrevin.tmp and has
// written to it, and the second has ended, the rest. No clock decides
// anything: each wait ends on a change in the folder.
TEST_F(EndToEnd, SecondRunWhileTheFirstHoldsTheTemporaryFile) {
  old_file_ = make_data_file(MAX_DECLARED_LENGTH, 21, 12);
  new_file_ = make_data_file(MAX_DECLARED_LENGTH, 26, 13);
  conversion_ = make_conversion(old_file_, new_file_);
  write_file(path("first.dat"), old_file_);
  write_file(path("second.dat"), old_file_);
  const std::string fifo = path("tobrevin.cnv");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A reader of the test's own lets the writer open at once and keeps what
  // it writes until the first run reads it.
  const int keeper = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(keeper, 0);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::fcntl(writer, F_SETFL, 0), 0);
  std::signal(SIGPIPE, SIG_IGN);  // a write after the first run ended fails instead
  constexpr std::size_t FIRST_PART = 32768;  // two of the pass's blocks
  ASSERT_EQ(::write(writer, conversion_.data(), FIRST_PART), static_cast<ssize_t>(FIRST_PART));

  FolderWatch watch(folder_);
  ToolRun first;
  std::atomic<bool> first_ended = false;
  std::thread first_run([&] {
    first = run("first.dat\n");
    first_ended = true;
    watch.wake();
  });
  const auto holds_and_writes = [&] {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path("tobrevin.tmp"), error);
    return !error && size > 0;
  };
  const bool held = watch.wait_until(holds_and_writes, [&] { return first_ended.load(); });
  ::close(keeper);
  if (held) {
    // On Windows the sharing mode of its open is the run's lock.
    if (!tool_is_windows()) {
      EXPECT_TRUE(flock_held(path("tobrevin.tmp")));
    }
    // The second run may not take tobrevin.tmp; one that did would then
    // wait on the FIFO too, so the wait ends when it has taken it.
    struct stat held_file = {};
    EXPECT_EQ(::stat(path("tobrevin.tmp").c_str(), &held_file), 0);
    const auto first_holds = [&] {
      struct stat now = {};
      return ::stat(path("tobrevin.tmp").c_str(), &now) == 0 && now.st_ino == held_file.st_ino;
    };
    ToolRun second;
    std::atomic<bool> second_ended = false;
    std::thread second_run([&] {
      second = run("second.dat\n");
      second_ended = true;
      watch.wake();
    });
    EXPECT_TRUE(watch.wait_until([&] { return second_ended.load(); },
                                 [&] { return !first_holds(); }))
        << "the second run took tobrevin.tmp, or hung";
    const std::size_t rest = conversion_.size() - FIRST_PART;
    EXPECT_EQ(::write(writer, conversion_.data() + FIRST_PART, rest), static_cast<ssize_t>(rest));
    ::close(writer);
    second_run.join();
    EXPECT_EQ(second.output, transcript("Cannot open tobrevin.tmp!"));
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(read_file(path("second.dat")), old_file_);
  } else {
    ::close(writer);
  }
  first_run.join();
  ASSERT_TRUE(held) << "the first run never wrote to tobrevin.tmp: " << first.output
                    << first.errors;
  expect_done(first, "first.dat");
}

// Runs started together in one folder, each on a data file of its own: one
// run at a time holds tobrevin.tmp, and every other one says it cannot open
// it and changes nothing. Some runs are slowed down at the moments where
// another could get in the way: between opening tobrevin.tmp and taking it,
// while writing it, and between the delete and the rename. The delays only
// make those meetings likelier: what is checked holds whatever the order.
TEST_F(EndToEnd, RunsAtOnceInOneFolder) {
  constexpr int RUNS = 8;
  constexpr int ROUNDS = 20;
  // Under Wine, strace cannot reach the delete and the rename.
  const bool slowed = strace_reach_problem().empty();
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
    Strace strace = {.files = {"tobrevin.tmp", names[run_number]}, .folder = folder_};
    const std::string delay = ":delay_enter=30000";
    switch (run_number % 4) {
      case 1:
        strace.injections = {"flock" + delay};
        break;
      case 2:
        strace.injections = {"write:delay_enter=3000"};
        break;
      case 3:
        strace.injections = {DELETE_CALLS + delay, RENAME_CALLS + delay};
        break;
    }
    options.prefix = strace_command(strace);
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
