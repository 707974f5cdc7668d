// The typed name and what it opens: every way of typing it, names that are
// refused, a line that cannot be read, inputs that are not files, and a
// console that cannot be written.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/end_to_end.h"

namespace tobrevin {
namespace {

namespace fs = std::filesystem;

TEST_F(EndToEnd, DoneForEveryWayOfTypingTheName) {
  const std::string long_name = std::string(77, 'n') + ".dat";
  struct Row {
    const char* name;
    std::string input;
    std::string file;
  };
  const Row rows[] = {
      {"a space in the name", "my data.dat\n", "my data.dat"},
      {"81 characters", long_name + "\n", long_name},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    write_pair(row.file);
    expect_done(run(row.input), row.file);
    fs::remove(path(row.file));
  }
  if (tool_is_windows()) {
    SCOPED_TRACE("a folder written with a backslash");
    fs::create_directory(path("saves"));
    write_pair("saves/tobrevin.dat");
    expect_done(run("saves\\tobrevin.dat\r\n"), "saves/tobrevin.dat");
  }
}

TEST_F(FailuresLeaveEverything, OpenFailures) {
  const std::string longest(81, 'n');
  const FailureCase rows[] = {
      {"82 characters are refused, not cut to a name that exists",
       [&] { fs::rename(path("tobrevin.dat"), path(longest)); }, longest + "x\n",
       "Cannot open data file!"},
      {"a NUL byte is refused, not cut to a name that exists",
       [&] { fs::rename(path("tobrevin.dat"), path("tob")); },
       std::string("tob\0revin.dat\n", 14), "Cannot open data file!"},
  };
  for (const FailureCase& row : rows) check(row);
}

TEST_F(FailuresLeaveEverything, PassFailures) {
  const bool windows = tool_is_windows();
  const FailureCase rows[] = {
      // Only a regular file is opened as the data file.
      {"data file is a directory", [] {}, ".\n", "Cannot open data file!"},
      {"conversion file is a directory", [&] { replace_with_directory("tobrevin.cnv"); },
       "tobrevin.dat\n", windows ? "Cannot open tobrevin.cnv!" : "Error reading tobrevin.cnv!"},
  };
  for (const FailureCase& row : rows) check(row);
}

// A typed name that is a FIFO, nobody writing to it, is refused at once
// rather than waited on.
TEST_F(FailuresLeaveEverything, DataFileThatIsAFifo) {
  if (tool_is_windows()) GTEST_SKIP() << NO_FIFO_UNDER_WINE;
  RunOptions limited;
  limited.prefix = {"timeout", "20"};
  check({"a FIFO", [&] { ASSERT_EQ(::mkfifo(path("fifo.dat").c_str(), 0666), 0); },
         "fifo.dat\n", "Cannot open data file!"},
        limited);
}

// Standard input that fails to read gives no name, not the part of one that
// came before the failure.
TEST_F(FailuresLeaveEverything, TypedLineCannotBeRead) {
  const std::string line = "Cannot open data file!";
  RunOptions from_folder;
  from_folder.input_path = ".";
  check({"a folder as standard input", [] {}, "", line}, from_folder);

  if (const std::string why = strace_problem(); !why.empty()) GTEST_SKIP() << why;
  // "tob" arrives through a FIFO whose writer stays, then the next read
  // fails; a cut name would update the data file named "tob".
  const std::string fifo = other_folder("/tmp") + "/typed";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "tob", 3), 3);
  RunOptions cut_short;
  cut_short.input_path = fifo;
  // A bound on the run, which would otherwise wait for ever on the writer.
  cut_short.prefix = {"timeout", "20"};
  for (const std::string& part :
       strace_command({.files = {fifo}, .injections = {"read:error=EIO:when=2"}})) {
    cut_short.prefix.push_back(part);
  }
  check({"a failure after the first characters",
         [&] { fs::rename(path("tobrevin.dat"), path("tob")); }, "", line},
        cut_short);
  ::close(writer);
}

// Lines that cannot be shown do not change what the run does: not on a
// full device, and not on a pipe that nobody reads.
TEST_F(EndToEnd, OutputFailuresAreIgnored) {
  RunOptions full;
  full.output_path = "/dev/full";
  RunOptions closed;
  closed.output_closed = true;
  for (const RunOptions& options : {full, closed}) {
    SCOPED_TRACE(options.output_closed ? "closed pipe" : "full device");
    write_pair();
    const ToolRun result = run("tobrevin.dat\n", options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(path("tobrevin.dat")), new_file_);
    EXPECT_FALSE(fs::exists(path("tobrevin.tmp")));
  }
}

}  // namespace
}  // namespace tobrevin
