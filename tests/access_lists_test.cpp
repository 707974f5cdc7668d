// Who may read the new data: it takes the data file's permission bits with
// their set-ID and sticky bits, its access list and its other extended
// attributes, and no access list that the folder would give a new file.
// Where a restriction cannot be carried, nothing is deleted. On Windows,
// the data file's DACL, and the sharing mode that keeps the temporary file the
// run's own.
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "fixtures/fixtures.h"
#include "tests/folder_watch.h"
#include "tests/held_runs.h"
#include "tests/scratch_folder.h"
#include "tests/skip_reasons.h"
#include "tests/snapshot.h"
#include "tests/tool_runner.h"

namespace tobrevin {
namespace {

namespace fs = std::filesystem;

constexpr const char* ACCESS_ACL = "system.posix_acl_access";

// The value of extended attribute `name` of `path`, or "(none)".
std::string attribute(const std::string& path, const char* name) {
  char value[4096];
  const ssize_t size = ::lgetxattr(path.c_str(), name, value, sizeof value);
  if (size < 0) return "(none)";
  return std::string(value, static_cast<std::size_t>(size));
}

class Access : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = make_scratch_folder();
    write_file(path("tobrevin.dat"), old_file_);
    write_file(path("tobrevin.cnv"), make_conversion(old_file_, new_file_));
  }
  void TearDown() override {
    if (!folder_.empty()) remove_tree(folder_);
  }

  std::string path(const std::string& name) const { return folder_ + "/" + name; }

  // The update, which must end in "Done!" with the new data in place.
  void expect_done(const RunOptions& options = {}) {
    const ToolRun result = run_tool(folder_, "tobrevin.dat\n", options);
    EXPECT_EQ(result.output, transcript("Done!")) << result.errors;
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(path("tobrevin.dat")), new_file_);
  }

  // Whether the user `uid`, a member of group 100 alone, can read the data
  // file (through setpriv, as root).
  bool readable_by(int uid) {
    const std::string id = std::to_string(uid);
    const ToolRun read = run_program({"setpriv", "--reuid=" + id, "--regid=" + id,
                                      "--groups=100", "cat", path("tobrevin.dat")},
                                     "/", "");
    return read.status == 0;
  }

  // Why a test that needs root and setfacl cannot run, or "".
  std::string access_list_problem() {
    if (tool_is_windows()) return "Windows files have no POSIX access lists";
    if (::geteuid() != 0) return "only root can try the access as another user";
    if (!have_program("setfacl")) return "setfacl is not installed (Debian: apt-get install acl)";
    if (!have_program("setpriv")) return "setpriv is not installed";
    return "";
  }

  std::string folder_;
  Bytes old_file_ = make_data_file(1024, 21, 1);
  Bytes new_file_ = make_data_file(1280, 26, 2);
};

// The owner's change, which the kernel makes clear the set-group-ID bit,
// comes before the mode, and the mode is set whole.
TEST_F(Access, SetIdAndStickyBitsAreKept) {
  if (tool_is_windows()) GTEST_SKIP() << NO_PERMISSION_BITS_ON_WINDOWS;
  for (const mode_t mode : {02750, 01640, 04755, 0640}) {
    SCOPED_TRACE(std::to_string(mode));
    write_file(path("tobrevin.dat"), old_file_);
    ASSERT_EQ(::chmod(path("tobrevin.dat").c_str(), mode), 0);
    expect_done();
    struct stat updated = {};
    ASSERT_EQ(::stat(path("tobrevin.dat").c_str(), &updated), 0);
    EXPECT_EQ(updated.st_mode & 07777, mode);
  }
}

// A data file in group 100, mode 0640, whose access list shuts out one
// member of that group: he cannot read it before the update, nor after.
TEST_F(Access, AnAccessListKeepsOutWhomItKeptOut) {
  const std::string problem = access_list_problem();
  if (!problem.empty()) GTEST_SKIP() << problem;
  constexpr int SHUT_OUT = 65534;
  constexpr int MEMBER = 65533;
  ASSERT_EQ(::chown(path("tobrevin.dat").c_str(), 0, 100), 0);
  ASSERT_EQ(::chmod(path("tobrevin.dat").c_str(), 0640), 0);
  const ToolRun set = run_program({"setfacl", "-m", "u:" + std::to_string(SHUT_OUT) + ":---",
                                   path("tobrevin.dat")},
                                  "/", "");
  if (set.status != 0) GTEST_SKIP() << NO_ACCESS_LISTS_HERE << ": " << set.errors;
  const std::string list = attribute(path("tobrevin.dat"), ACCESS_ACL);
  ASSERT_FALSE(readable_by(SHUT_OUT));
  ASSERT_TRUE(readable_by(MEMBER));

  expect_done();
  EXPECT_EQ(attribute(path("tobrevin.dat"), ACCESS_ACL), list);
  EXPECT_FALSE(readable_by(SHUT_OUT)) << "the update opened the data to the user it shut out";
  EXPECT_TRUE(readable_by(MEMBER));
}

// A folder's default access list gives every new file in it an access list
// of its own; the new data takes the data file's, which here is none.
TEST_F(Access, AFoldersDefaultListGivesTheNewDataNothing) {
  const std::string problem = access_list_problem();
  if (!problem.empty()) GTEST_SKIP() << problem;
  constexpr int OUTSIDER = 65534;
  ASSERT_EQ(::chmod(path("tobrevin.dat").c_str(), 0640), 0);
  const ToolRun set = run_program(
      {"setfacl", "-d", "-m", "u:" + std::to_string(OUTSIDER) + ":r", folder_}, "/", "");
  if (set.status != 0) GTEST_SKIP() << NO_ACCESS_LISTS_HERE << ": " << set.errors;
  ASSERT_FALSE(readable_by(OUTSIDER));

  expect_done();
  EXPECT_EQ(attribute(path("tobrevin.dat"), ACCESS_ACL), "(none)");
  EXPECT_FALSE(readable_by(OUTSIDER)) << "the folder's default list let another user read it";
}

// A user.* attribute, and as root a file capability (security.capability),
// which a change of owner clears: both are on the new data.
TEST_F(Access, ExtendedAttributesAreKept) {
  if (tool_is_windows()) GTEST_SKIP() << NO_EXTENDED_ATTRIBUTES_ON_WINDOWS;
  const std::string note = "saved at the lake";
  if (::setxattr(path("tobrevin.dat").c_str(), "user.note", note.data(), note.size(), 0) != 0) {
    GTEST_SKIP() << "this file system takes no user.* attributes: " << std::strerror(errno);
  }
  // Revision 2 of the capability record: CAP_NET_BIND_SERVICE permitted.
  const unsigned char capability[20] = {0, 0, 0, 2, 0, 4, 0, 0};
  const bool as_root = ::geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(::setxattr(path("tobrevin.dat").c_str(), "security.capability", capability,
                         sizeof capability, 0),
              0)
        << std::strerror(errno);
  }
  expect_done();
  EXPECT_EQ(attribute(path("tobrevin.dat"), "user.note"), note);
  if (as_root) {
    EXPECT_EQ(attribute(path("tobrevin.dat"), "security.capability"),
              std::string(reinterpret_cast<const char*>(capability), sizeof capability));
  } else {
    std::printf("not root: the file capability is not tried\n");
  }
}

// An ordinary user may not set a file capability: the new data cannot take
// the data file's, so the data file stays as it was and the run says the
// new data could not be written.
TEST_F(Access, AnAttributeThatCannotBeCarriedKeepsTheOldFile) {
  if (tool_is_windows()) GTEST_SKIP() << NO_EXTENDED_ATTRIBUTES_ON_WINDOWS;
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file a capability";
  const std::string problem = unprivileged_tool_problem();
  if (!problem.empty()) GTEST_SKIP() << problem;
  ASSERT_EQ(::chown(folder_.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown(path("tobrevin.dat").c_str(), 65534, 65534), 0);
  const unsigned char capability[20] = {0, 0, 0, 2, 0, 4, 0, 0};
  ASSERT_EQ(::setxattr(path("tobrevin.dat").c_str(), "security.capability", capability,
                       sizeof capability, 0),
            0)
      << std::strerror(errno);
  const Snapshot before = snapshot(folder_);
  RunOptions ordinary;
  ordinary.prefix = unprivileged_prefix();
  const ToolRun result = run_tool(folder_, "tobrevin.dat\n", ordinary);
  EXPECT_EQ(result.output, transcript("Error writing tobrevin.tmp!"));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(snapshot(folder_), before);
  EXPECT_EQ(attribute(path("tobrevin.dat"), "security.capability"),
            std::string(reinterpret_cast<const char*>(capability), sizeof capability));
}

// The Windows probe (tobrevin_windows_probe.exe under Wine) with `args`.
ToolRun probe(const std::vector<std::string>& args, const std::string& folder) {
  std::vector<std::string> command = command_from("TOBREVIN_WINDOWS_PROBE_COMMAND", "");
  command.insert(command.end(), args.begin(), args.end());
  return run_program(command, folder, "");
}

// Wine keeps no DACL of its own: it shows one made from the permission
// bits, and turns a DACL that is set into bits that also depend on the
// folder's, so the folder here is the user's own (0700). Whom the data
// file's DACL lets in, the new data's does, and no more.
TEST_F(Access, TheNewDataTakesTheDataFilesDacl) {
  if (!tool_is_windows()) GTEST_SKIP() << "a DACL is Windows's";
  ASSERT_EQ(::chmod(folder_.c_str(), 0700), 0);
  for (const mode_t mode : {0600, 0604}) {
    SCOPED_TRACE(std::to_string(mode));
    write_file(path("tobrevin.dat"), old_file_);
    ASSERT_EQ(::chmod(path("tobrevin.dat").c_str(), mode), 0);
    const ToolRun before = probe({"dacl", "tobrevin.dat"}, folder_);
    ASSERT_EQ(before.status, 0) << "Wine shows no DACL here: " << before.errors;
    expect_done();
    EXPECT_EQ(probe({"dacl", "tobrevin.dat"}, folder_).output, before.output);
  }
}

// While a run holds tobrevin.tmp, no other program may open it for
// writing. The run is held by tobrevin.cnv, a FIFO whose writer the test
// opens before the run and holds until it has tried the second open: the
// run's reads then wait for bytes rather than meet the end of an empty
// FIFO, which under Wine they would, were no writer there yet. No clock
// decides anything: the wait ends on tobrevin.tmp's appearing.
TEST_F(Access, NoOtherProgramMayWriteTheTemporaryFile) {
  if (!tool_is_windows()) GTEST_SKIP() << "the sharing mode is Windows's; flock is tried elsewhere";
  const std::string fifo = path("tobrevin.cnv");
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A reader of the test's own lets the writer open at once.
  const int keeper = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(keeper, 0);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::fcntl(writer, F_SETFL, 0), 0);

  FolderWatch watch(folder_);
  ToolRun result;
  std::atomic<bool> ended = false;
  std::thread running([&] {
    result = run_tool(folder_, "tobrevin.dat\n");
    ended = true;
    watch.wake();
  });
  const bool held = watch.wait_until([&] { return fs::exists(path("tobrevin.tmp")); },
                                     [&] { return ended.load(); });
  if (held) {
    const ToolRun second = probe({"open-for-writing", "tobrevin.tmp"}, folder_);
    EXPECT_EQ(second.status, 3) << "tobrevin.tmp was not refused by its sharing mode";
  }
  // The keeper reads nothing: every byte goes to the run.
  EXPECT_TRUE(write_and_close(writer, make_conversion(old_file_, new_file_)));
  running.join();
  ::close(keeper);
  ASSERT_TRUE(held) << "the run never made tobrevin.tmp: " << result.output << result.errors;
  EXPECT_EQ(result.output, transcript("Done!"));
  EXPECT_EQ(read_file(path("tobrevin.dat")), new_file_);
}

}  // namespace
}  // namespace tobrevin
