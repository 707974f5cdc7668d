// Each system call beneath the tool's file operations made to fail once, by
// strace: the outcome line, the exit status and exactly what is left on disk.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/reliability_support.h"
#include "tests/scratch_folder.h"
#include "tests/skip_reasons.h"
#include "tests/snapshot.h"
#include "tests/syscalls.h"

namespace tobrevin {
namespace {

// Where the user's data is after the run.
enum class Left {
  Unchanged,        // the folder is exactly as before, no tobrevin.tmp
  Replaced,         // the data file holds the new data, no tobrevin.tmp
  NewInTemporary,   // the data file is as before, tobrevin.tmp holds the new data
  OnlyInTemporary,  // the data file is gone, tobrevin.tmp holds the new data
};

struct FaultCase {
  const char* name;
  std::int32_t length;  // of both data files
  const char* file;     // the file whose calls are tampered with
  std::string syscall;  // the call that fails
  std::string error;    // with this errno
  int when;             // the N-th such call on the file; MIDDLE: halfway through a sound run
  std::string line;
  int status;
  Left left;
};

const char* const DATA = "tobrevin.dat";
const char* const CONVERSION = "tobrevin.cnv";
const char* const TEMPORARY = "tobrevin.tmp";
constexpr std::int32_t SMALL = 1024;
constexpr int MIDDLE = 0;

const std::string WRITE_FAILED = "Error writing tobrevin.tmp!";

std::vector<FaultCase> fault_cases() {
  return {
      {"open of the data file", SMALL, DATA, "openat", "EACCES", 1, "Cannot open data file!", 1,
       Left::Unchanged},
      {"open of the conversion file", SMALL, CONVERSION, "openat", "EMFILE", 1,
       "Cannot open tobrevin.cnv!", 1, Left::Unchanged},
      {"open of the temporary file", SMALL, TEMPORARY, "openat", "ENOSPC", 1,
       "Cannot open tobrevin.tmp!", 1, Left::Unchanged},
      {"first read of the data file", MAX_DECLARED_LENGTH, DATA, "read", "EIO", 1,
       "Error reading data file!", 1, Left::Unchanged},
      {"a later read of the data file", MAX_DECLARED_LENGTH, DATA, "read", "EIO", MIDDLE,
       "Error reading data file!", 1, Left::Unchanged},
      {"first read of the conversion file", MAX_DECLARED_LENGTH, CONVERSION, "read", "EIO", 1,
       "Error reading tobrevin.cnv!", 1, Left::Unchanged},
      {"a later read of the conversion file", MAX_DECLARED_LENGTH, CONVERSION, "read", "EIO",
       MIDDLE, "Error reading tobrevin.cnv!", 1, Left::Unchanged},
      {"first write of the temporary file", MAX_DECLARED_LENGTH, TEMPORARY, "write", "ENOSPC", 1,
       WRITE_FAILED, 1, Left::Unchanged},
      {"a later write of the temporary file", MAX_DECLARED_LENGTH, TEMPORARY, "write", "ENOSPC",
       MIDDLE, WRITE_FAILED, 1, Left::Unchanged},
      {"the only write of a small temporary file, when it is closed", SMALL, TEMPORARY, "write",
       "EDQUOT", 1, WRITE_FAILED, 1, Left::Unchanged},
      {"sync of the temporary file", SMALL, TEMPORARY, "fsync", "EIO", 1, WRITE_FAILED, 1,
       Left::Unchanged},
      // A data file whose restrictions cannot be listed may have some that
      // the new data would lack.
      {"listing the data file's extended attributes", SMALL, DATA, "flistxattr", "EIO", 1,
       WRITE_FAILED, 1, Left::Unchanged},
      {"close of the temporary file", SMALL, TEMPORARY, "close", "EIO", 1, WRITE_FAILED, 1,
       Left::Unchanged},
      {"sync of the temporary file's folder", SMALL, ".", "fsync", "EIO", 1, WRITE_FAILED, 1,
       Left::Unchanged},
      {"the temporary file's folder cannot be synced by its nature", SMALL, ".", "fsync",
       "EINVAL", 1, "Done!", 0, Left::Replaced},
      {"giving the temporary file the data file's owner is best effort", SMALL, TEMPORARY,
       "fchown", "EPERM", 1, "Done!", 0, Left::Replaced},
      {"giving the temporary file the data file's permissions is best effort", SMALL, TEMPORARY,
       "fchmod", "EPERM", 1, "Done!", 0, Left::Replaced},
      {"close of the data file is ignored", SMALL, DATA, "close", "EIO", 1, "Done!", 0,
       Left::Replaced},
      {"close of the conversion file is ignored", SMALL, CONVERSION, "close", "EIO", 1, "Done!", 0,
       Left::Replaced},
      {"delete of the data file", SMALL, DATA, DELETE_CALLS, "EACCES", 1,
       "Cannot delete data file! (new data file is tobrevin.tmp)", 0, Left::NewInTemporary},
      {"rename of the temporary file", SMALL, TEMPORARY, RENAME_CALLS, "EXDEV", 1,
       "Cannot rename tobrevin.tmp! (new data file is tobrevin.tmp)", 0, Left::OnlyInTemporary},
  };
}

class FaultInjection : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = strace_problem(); !why.empty()) GTEST_SKIP() << why;
  }
  void TearDown() override {
    if (!folder_.empty()) remove_tree(folder_);
  }

  // Runs the tool on a sound pair with the row's fault, its console either
  // captured or on a full device, and checks everything it leaves;
  // `prepare` is given the data file's path once it is written.
  void check(const FaultCase& row, bool console_full,
             const std::function<void(const std::string&)>& prepare = {}) {
    const Bytes old_file = make_data_file(row.length, 21, 1);
    const Bytes new_file = make_data_file(row.length, 26, 2);
    const Bytes conversion = make_conversion(old_file, new_file);
    if (!folder_.empty()) remove_tree(folder_);
    folder_ = make_scratch_folder();
    write_file(folder_ + "/" + DATA, old_file);
    write_file(folder_ + "/" + CONVERSION, conversion);
    if (prepare) prepare(folder_ + "/" + DATA);
    int when = row.when;
    if (when == MIDDLE) {
      when = (count_calls(folder_, row.file, row.syscall) + 1) / 2;
      write_file(folder_ + "/" + DATA, old_file);
    }
    const auto before = snapshot(folder_);

    RunOptions options = with_fault_on(
        folder_, row.file, row.syscall + ":error=" + row.error + ":when=" + std::to_string(when));
    if (console_full) options.output_path = "/dev/full";
    const ToolRun run = run_tool(folder_, "tobrevin.dat\n", options);

    if (!console_full) {
      EXPECT_EQ(run.output, transcript(row.line));
    }
    EXPECT_EQ(run.status, row.status) << "signal " << run.signal << "; " << run.errors;
    const std::vector<std::string> both = {CONVERSION, DATA};
    switch (row.left) {
      case Left::Unchanged:
        EXPECT_EQ(snapshot(folder_), before);
        break;
      case Left::Replaced:
        EXPECT_EQ(list_folder(folder_), both);
        EXPECT_EQ(read_file(folder_ + "/" + DATA), new_file);
        break;
      case Left::NewInTemporary:
        EXPECT_EQ(list_folder(folder_), (std::vector<std::string>{CONVERSION, DATA, TEMPORARY}));
        EXPECT_EQ(read_file(folder_ + "/" + DATA), old_file);
        EXPECT_EQ(read_file(folder_ + "/" + TEMPORARY), new_file);
        break;
      case Left::OnlyInTemporary:
        EXPECT_EQ(list_folder(folder_), (std::vector<std::string>{CONVERSION, TEMPORARY}));
        EXPECT_EQ(read_file(folder_ + "/" + TEMPORARY), new_file);
        break;
    }
  }

  std::string folder_;
};

TEST_F(FaultInjection, EachOperationFailsOnce) {
  for (const FaultCase& row : fault_cases()) {
    SCOPED_TRACE(row.name);
    check(row, false);
  }
  RecordProperty("injected_faults", static_cast<int>(fault_cases().size()));
}

// A console that cannot be written changes neither the status nor the files.
TEST_F(FaultInjection, EachOperationFailsOnceWithTheConsoleOnAFullDevice) {
  for (const FaultCase& row : fault_cases()) {
    SCOPED_TRACE(row.name);
    check(row, true);
  }
  RecordProperty("injected_faults", static_cast<int>(fault_cases().size()));
}

// An access list of the data file that cannot be read cannot be carried:
// the new data would be open to someone the data file keeps out.
TEST_F(FaultInjection, AnAccessListThatCannotBeReadStopsTheUpdate) {
  if (!have_program("setfacl")) GTEST_SKIP() << "setfacl is not installed (Debian: apt-get install acl)";
  const auto restrict_access = [](const std::string& data) {
    const ToolRun set = run_program({"setfacl", "-m", "u:65534:---", data}, "/", "");
    if (set.status != 0) GTEST_SKIP() << NO_ACCESS_LISTS_HERE << ": " << set.errors;
  };
  for (const bool console_full : {false, true}) {
    SCOPED_TRACE(console_full ? "console on a full device" : "console captured");
    check({"reading the data file's access list", SMALL, DATA, "fgetxattr", "EIO", 1,
           WRITE_FAILED, 1, Left::Unchanged},
          console_full, restrict_access);
    if (IsSkipped()) return;
  }
}

// The folder's second sync, after the rename, is best effort.
TEST_F(FaultInjection, FolderSyncAfterTheRenameFailureIsIgnored) {
  check({"sync of the folder after the rename", SMALL, ".", "fsync", "EIO", 2, "Done!", 0,
         Left::Replaced},
        false);
}

}  // namespace
}  // namespace tobrevin
