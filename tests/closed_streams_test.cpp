// Programs started with standard output closed, or standard output and
// standard error, as a shell's >&- leaves them. No file a program opens may
// take a closed stream's place: the lines meant for the console go nowhere,
// and every file holds exactly its own bytes. And the companions with
// standard output on a full device: a program whose answer was lost says
// so and fails.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixtures/fixtures.h"
#include "tests/scratch_folder.h"
#include "tests/strace.h"
#include "tests/syscalls.h"
#include "tests/tool_runner.h"

namespace tobrevin {
namespace {

struct Closing {
  const char* name;
  std::vector<int> closed;
};

const Closing CLOSINGS[] = {
    {"standard output closed", {1}},
    {"standard output and standard error closed", {1, 2}},
};

// Where the data is after the run.
enum class Left {
  Replaced,         // the data file holds the new data, no tobrevin.tmp
  NewInTemporary,   // the data file as before, tobrevin.tmp holds exactly the new data
  OnlyInTemporary,  // the data file is gone, tobrevin.tmp holds exactly the new data
  Unchanged,        // the data file as before, no tobrevin.tmp
};

// Whether `path` holds exactly `bytes`, saying how many it holds if not.
::testing::AssertionResult holds(const std::string& path, const Bytes& bytes) {
  const Bytes held = read_file(path);
  if (held == bytes) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << path << " holds " << held.size() << " bytes, not the "
                                       << bytes.size() << " expected";
}

class ClosedStreams : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const std::string& folder : folders_) remove_tree(folder);
  }

  std::string new_folder(const std::string& parent = "/tmp") {
    folders_.push_back(make_scratch_folder(parent));
    return folders_.back();
  }

  std::vector<std::string> folders_;
};

// Every way the update ends, each with the file it holds open when it
// writes its last line: the data file on another file system, the lock
// on the temporary file, or nothing.
TEST_F(ClosedStreams, TheUpdateWritesOnlyTheNewData) {
  const Bytes old_file = make_data_file(24576, 21, 1);
  const Bytes new_file = make_data_file(24576, 26, 2);
  const Bytes conversion = make_conversion(old_file, new_file);
  Bytes wrong = conversion;
  wrong[100] ^= 1;
  const bool windows = tool_is_windows();
  // The rows that need a fault are left out where strace cannot reach the
  // program's own calls (under Wine) or is missing.
  const bool strace_reaches = strace_reach_problem().empty();
  struct stat here = {}, there = {};
  const bool other_file_system = ::stat("/dev/shm", &there) == 0 && ::stat("/tmp", &here) == 0 &&
                                 here.st_dev != there.st_dev;
  struct Row {
    const char* name;
    bool needs_strace;
    bool on_another_file_system;  // the data file is in a folder on /dev/shm
    const char* file;             // the fault's file, for strace
    std::string injection;
    const Bytes& conversion;
    int status;
    Left left;
  };
  const Row rows[] = {
      {"done", false, false, nullptr, "", conversion, 0, Left::Replaced},
      {"the delete fails", true, false, "tobrevin.dat",
       std::string(DELETE_CALLS) + ":error=EACCES:when=1", conversion, 0, Left::NewInTemporary},
      {"the data file is on another file system", false, true, nullptr, "", conversion, 0,
       windows ? Left::Replaced : Left::NewInTemporary},
      {"the rename fails after the delete", true, false, "tobrevin.tmp",
       std::string(RENAME_CALLS) + ":error=EXDEV:when=1", conversion, 0, Left::OnlyInTemporary},
      {"the new data cannot be synced", true, false, "tobrevin.tmp", "fsync:error=EIO:when=1",
       conversion, 1, Left::Unchanged},
      {"a checksum error", false, false, nullptr, "", wrong, 1, Left::Unchanged},
  };
  for (const Closing& closing : CLOSINGS) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(closing.name) + ", " + row.name);
      if (row.needs_strace && !strace_reaches) continue;
      if (row.on_another_file_system && !other_file_system) continue;
      const std::string folder = new_folder();
      const std::string data_folder = row.on_another_file_system ? new_folder("/dev/shm") : folder;
      const std::string data = data_folder + "/tobrevin.dat";
      write_file(data, old_file);
      write_file(folder + "/tobrevin.cnv", row.conversion);
      RunOptions options;
      if (row.file != nullptr) options = with_fault_on(folder, row.file, row.injection);
      options.closed = closing.closed;
      const std::string typed = row.on_another_file_system ? data : "tobrevin.dat";
      const ToolRun result = run_tool(folder, typed + "\n", options);
      EXPECT_EQ(result.status, row.status) << result.errors;
      const std::string temporary = folder + "/tobrevin.tmp";
      switch (row.left) {
        case Left::Replaced:
          EXPECT_TRUE(holds(data, new_file));
          EXPECT_FALSE(std::filesystem::exists(temporary));
          break;
        case Left::NewInTemporary:
          EXPECT_TRUE(holds(data, old_file));
          EXPECT_TRUE(holds(temporary, new_file));
          break;
        case Left::OnlyInTemporary:
          EXPECT_FALSE(std::filesystem::exists(data));
          EXPECT_TRUE(holds(temporary, new_file));
          break;
        case Left::Unchanged:
          EXPECT_TRUE(holds(data, old_file));
          EXPECT_FALSE(std::filesystem::exists(temporary));
          break;
      }
    }
  }
}

// Standard output on /dev/full: every companion's help, version and
// normal answer is lost, so each says so on standard error and exits with
// status 2, whatever it would have said otherwise.
TEST_F(ClosedStreams, EveryCompanionFailsWhenItsAnswerCannotBeWritten) {
  const std::string folder = new_folder();
  const Bytes old_file = make_data_file(1280, 21, 1);
  const Bytes new_file = make_data_file(1024, 26, 2);
  write_file(folder + "/old.dat", old_file);
  write_file(folder + "/new.dat", new_file);
  write_file(folder + "/tobrevin.cnv", make_reversible_conversion(old_file, new_file));
  struct Program {
    const char* variable;
    const char* name;
    std::vector<std::string> run;  // a run that writes its answer on standard output
  };
  std::vector<Program> programs = {
      {"TOBREVIN_CHECK_COMMAND", "tobrevin-check", {"old.dat", "damaged.dat"}},
      {"TOBREVIN_MKCNV_COMMAND", "tobrevin-mkcnv", {"old.dat", "new.dat", "made.cnv"}},
      {"TOBREVIN_REVERT_COMMAND", "tobrevin-revert", {"new.dat", "rebuilt.dat"}},
  };
  // The kit is a Linux program: the Windows build's tests leave it out.
  if (!tool_is_windows()) {
    const std::string templates = folder + "/templates";
    for (const char* part : {"windows", "dos", "linux"}) {
      std::filesystem::create_directories(templates + "/" + part);
    }
    const std::string page = std::string("<p>") +
                             "<script id=\"tobrevin-conversion\" type=\"application/octet-stream\" "
                             "data-length=\"0\"></script>\n";
    write_file(templates + "/tobrevin.html", Bytes(page.begin(), page.end()));
    for (const char* file : {"windows/tobrevin.exe", "dos/TOBREVIN.COM", "linux/tobrevin"}) {
      write_file(templates + "/" + file, Bytes(10, 'x'));
    }
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    programs.push_back({"TOBREVIN_KIT_COMMAND",
                        "tobrevin-kit",
                        {"--templates", "templates", "old.dat", "new.dat", "kit"}});
  }
  Bytes damaged = old_file;
  damaged[700] ^= 1;
  write_file(folder + "/damaged.dat", damaged);
  for (const Program& program : programs) {
    const std::vector<std::vector<std::string>> runs = {{"--help"}, {"--version"}, program.run};
    for (const std::vector<std::string>& args : runs) {
      SCOPED_TRACE(std::string(program.name) + " " + args.front());
      std::vector<std::string> command = command_from(program.variable, program.name);
      command.insert(command.end(), args.begin(), args.end());
      RunOptions options;
      options.output_path = "/dev/full";
      const ToolRun result = run_program(command, folder, "", options);
      EXPECT_EQ(result.status, 2);
      EXPECT_NE(result.errors.find(std::string(program.name) +
                                   ": standard output: cannot be written"),
                std::string::npos)
          << result.errors;
    }
  }
}

}  // namespace
}  // namespace tobrevin
