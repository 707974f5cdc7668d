// What tobrevin-mkcnv and tobrevin-revert write, and where: --force
// replaces only a plain file or a link to one, an OUTPUT name as long as
// the file system allows is written, and the scratch files of a check
// leave no name behind where the system has no unnamed files.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include "in_memory/record.h"
#include "fixtures/fixtures.h"
#include "tests/scratch_folder.h"
#include "tests/skip_reasons.h"
#include "tests/snapshot.h"
#include "tests/strace.h"
#include "tests/tool_runner.h"

namespace tobrevin {
namespace {

namespace fs = std::filesystem;

class Outputs : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = make_scratch_folder();
    write_file(path("old.dat"), pairs_.old1024);
    write_file(path("new.dat"), pairs_.new1280);
    write_file(path("tobrevin.cnv"), pairs_.grow);
  }
  void TearDown() override { remove_tree(folder_); }

  std::string path(const std::string& name) const { return folder_ + "/" + name; }

  ToolRun run(const char* variable, const char* program, const std::vector<std::string>& args,
              const RunOptions& options = {}) {
    std::vector<std::string> command = command_from(variable, program);
    command.insert(command.end(), args.begin(), args.end());
    return run_program(command, folder_, "", options);
  }

  // The two companions that write an OUTPUT, each with the arguments that
  // write `output` from the sample pair, and what it must then hold.
  struct Writer {
    const char* name;
    const char* variable;
    const char* program;
    std::vector<std::string> args;
    const Bytes& written;
  };
  std::vector<Writer> writers(const std::string& output) const {
    return {
        {"tobrevin-mkcnv", "TOBREVIN_MKCNV_COMMAND", "tobrevin-mkcnv",
         {"--force", "old.dat", "new.dat", output}, grow_recorded_},
        {"tobrevin-revert", "TOBREVIN_REVERT_COMMAND", "tobrevin-revert",
         {"--force", "new.dat", output}, pairs_.old1024},
    };
  }

  const SamplePairs pairs_ = {};
  // What tobrevin-mkcnv writes by default: the masks and the record.
  const Bytes grow_recorded_ = with_record(pairs_.grow, pairs_.old1024, pairs_.new1280);
  std::string folder_;
};

// A socket file at `at`, left behind by a server that has gone.
bool make_socket(const std::string& at) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (fd < 0 || at.size() >= sizeof address.sun_path) return false;
  at.copy(address.sun_path, at.size());
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

// A device, a FIFO, a socket or a folder, or a link to one, is no file to
// replace: refused with status 2 and left as it was, whatever --force says.
// A plain file and a link to one are replaced.
TEST_F(Outputs, ForceReplacesOnlyAPlainFileOrALinkToOne) {
  if (tool_is_windows()) GTEST_SKIP() << "Wine shows Windows programs no devices, FIFOs or sockets";
  struct Kind {
    const char* name;
    std::function<bool(const std::string&)> make;  // false: cannot be made here
    const char* refusal;                           // null: replaced
  };
  const char* const not_a_file = "is not a plain file (a device, a FIFO or a socket)";
  const Kind kinds[] = {
      {"a device",
       [](const std::string& at) { return ::mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
       not_a_file},
      {"a FIFO", [](const std::string& at) { return ::mkfifo(at.c_str(), 0666) == 0; }, not_a_file},
      {"a socket", make_socket, not_a_file},
      {"a folder", [](const std::string& at) { return fs::create_directory(at); }, "is a folder"},
      {"a plain file",
       [](const std::string& at) {
         write_file(at, Bytes{9});
         return true;
       },
       nullptr},
  };
  for (const Writer& writer : writers("out")) {
    for (const Kind& kind : kinds) {
      for (const bool linked : {false, true}) {
        SCOPED_TRACE(std::string(writer.name) + ", " + kind.name + (linked ? ", through a link" : ""));
        const std::string target = path(linked ? "target" : "out");
        if (!kind.make(target)) {
          std::printf("%s cannot be made here (mknod needs root); not tried\n", kind.name);
          continue;
        }
        if (linked) fs::create_symlink("target", path("out"));
        const Snapshot before = snapshot(folder_);
        const ToolRun result = run(writer.variable, writer.program, writer.args);
        if (kind.refusal != nullptr) {
          EXPECT_EQ(result.status, 2);
          EXPECT_NE(result.errors.find(std::string("out: ") + kind.refusal), std::string::npos)
              << result.errors;
          EXPECT_EQ(snapshot(folder_), before);
        } else {
          EXPECT_EQ(result.status, 0) << result.errors;
          EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path("out"))));
          EXPECT_EQ(read_file(path("out")), writer.written);
          if (linked) {
            EXPECT_EQ(read_file(target), Bytes{9});
          }
        }
        fs::remove_all(path("out"));
        fs::remove_all(path("target"));
      }
    }
  }
}

// The file written first needs no longer name than OUTPUT: a name of 250
// characters, which OUTPUT.part0 would take past the file system's 255.
TEST_F(Outputs, ALongOutputNameIsWritten) {
  if (tool_is_windows()) GTEST_SKIP() << "a Windows path is limited to 260 characters in all";
  const std::string output(250, 'o');
  for (const Writer& writer : writers(output)) {
    SCOPED_TRACE(writer.name);
    const ToolRun result = run(writer.variable, writer.program, writer.args);
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(read_file(path(output)), writer.written);
    EXPECT_EQ(list_folder(folder_),
              (std::vector<std::string>{"new.dat", "old.dat", output, "tobrevin.cnv"}));
    fs::remove(path(output));
  }
}

// Where the temporary folder cannot hold unnamed files (O_TMPFILE fails,
// as strace makes it), each scratch file's name goes the moment it is
// made: the dry run leaves nothing in TMPDIR.
TEST_F(Outputs, ScratchFilesWithoutUnnamedFilesLeaveNoName) {
  if (const std::string why = strace_reach_problem(); !why.empty()) GTEST_SKIP() << why;
  const std::string temporary = make_scratch_folder();
  const std::string log = temporary + ".log";
  RunOptions options;
  options.prefix = {"env", "TMPDIR=" + temporary};
  for (const std::string& part :
       strace_command({.files = {temporary},
                       .injections = {"openat:error=EOPNOTSUPP"},
                       .traced = "openat",
                       .log = log})) {
    options.prefix.push_back(part);
  }
  const ToolRun result = run("TOBREVIN_CHECK_COMMAND", "tobrevin-check",
                             {"--conversion", "tobrevin.cnv", "old.dat"}, options);
  const std::string traced = take_log(log);
  const std::vector<std::string> left = list_folder(temporary);
  remove_tree(temporary);
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_NE(result.output.find("  update    Done!"), std::string::npos) << result.output;
  EXPECT_NE(traced.find("O_TMPFILE"), std::string::npos)
      << "the unnamed file was never asked for";
  EXPECT_EQ(left, std::vector<std::string>{});
}

}  // namespace
}  // namespace tobrevin
