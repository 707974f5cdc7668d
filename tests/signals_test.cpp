// Signals from outside during a run: before the delete they roll the run
// back, from the delete on they wait for its end.
#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/end_to_end.h"
#include "tests/syscalls.h"

namespace tobrevin {
namespace {

// From the delete on, every signal from outside that would end the run
// waits: the run finishes the replacement and says so.
TEST_F(EndToEnd, SignalsFromTheDeleteOnWait) {
  if (const std::string why = strace_reach_problem(); !why.empty()) GTEST_SKIP() << why;
  for (const char* signal :
       {"INT", "TERM", "HUP", "QUIT", "USR1", "USR2", "ALRM", "VTALRM", "PROF", "XCPU", "TSTP"}) {
    SCOPED_TRACE(signal);
    write_pair();
    const std::string injection = std::string(DELETE_CALLS) + ":signal=" + signal + ":when=1";
    expect_done(run("tobrevin.dat\n", with_fault_on("tobrevin.dat", injection)), "tobrevin.dat");
  }
}

// Ctrl+C, termination, hang-up or quit after the name is read and before
// the delete roll the run back: no outcome line, tobrevin.tmp removed, the
// data file untouched, and the run ends by that same signal.
TEST_F(EndToEnd, InterruptsBeforeTheDeleteRollBack) {
  if (const std::string why = strace_reach_problem(); !why.empty()) GTEST_SKIP() << why;
  const std::string no_outcome = transcript("");
  const std::pair<const char*, int> signals[] = {
      {"INT", SIGINT}, {"TERM", SIGTERM}, {"HUP", SIGHUP}, {"QUIT", SIGQUIT}};
  const std::pair<const char*, const char*> steps[] = {
      {"tobrevin.cnv", "openat"},  // while the inputs open
      {"tobrevin.tmp", "write"},   // during the pass
      {"tobrevin.tmp", "fsync"},   // while the new data goes to the disk
  };
  for (const auto& [name, number] : signals) {
    for (const auto& [file, call] : steps) {
      SCOPED_TRACE(std::string(name) + " at " + call + " of " + file);
      write_pair();
      const ToolRun result = run(
          "tobrevin.dat\n", with_fault_on(file, std::string(call) + ":signal=" + name + ":when=1"));
      EXPECT_EQ(result.signal, number);
      EXPECT_EQ(result.output, no_outcome);
      EXPECT_EQ(read_file(path("tobrevin.dat")), old_file_);
      EXPECT_EQ(list_folder(folder_), (std::vector<std::string>{"tobrevin.cnv", "tobrevin.dat"}));
    }
  }
}

}  // namespace
}  // namespace tobrevin
