// The kit's folder against a second user and against interrupts, step by
// step: the output port's double (platform/output_port_double.h) runs,
// just before any one of its calls, what the test asks (another user, through setpriv, swapping
// DIR.part0 for a link to a private folder; an interrupt), and the kit
// must then never write, open up or rename anything but its own folder,
// and say "made" only of DIR as its own folder. Also who may rename in the
// folder that holds DIR, judged from its owner and mode.
#include "kit/kit.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "in_memory/page_slot.h"
#include "fixtures/fixtures.h"
#include "platform/output_port_double.h"

namespace tobrevin {
namespace {

namespace fs = std::filesystem;

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The names in `folder`, sorted.
std::vector<std::string> list(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A scratch folder owned by the test's user, closed to others' writes,
// holding small templates, a pair, the folder `p` that is to hold DIR and
// a private folder `victim` that nothing may touch.
class KitFolderSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tobrevin-kit-folder-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    fs::permissions(scratch_, fs::perms::owner_all | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read |
                                  fs::perms::others_exec);
    const std::string templates = path("templates");
    for (const char* folder : {"windows", "dos", "linux"}) {
      fs::create_directories(templates + "/" + folder);
    }
    write_file(templates + "/tobrevin.html",
               bytes_of("<!doctype html>" + std::string(EMPTY_CONVERSION_SLOT) + "\n"));
    write_file(templates + "/windows/tobrevin.exe", bytes_of("MZ stand-in"));
    write_file(templates + "/windows/README.txt", bytes_of("windows\r\n"));
    write_file(templates + "/dos/TOBREVIN.COM", bytes_of("stand-in"));
    write_file(templates + "/dos/README.TXT", bytes_of("DOS\r\n"));
    write_file(templates + "/linux/tobrevin", bytes_of("\x7f" "ELF stand-in"));
    write_file(templates + "/linux/README.txt", bytes_of("linux\n"));
    write_file(path("old.dat"), make_data_file(1280, 21, 1));
    write_file(path("new.dat"), make_data_file(1024, 26, 2));
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
  }

  std::string path(const std::string& name) const { return scratch_ + "/" + name; }

  // A fresh `p` (0755) and `victim` (0700, empty), both the test user's.
  void lay_out() {
    for (const char* name : {"p", "victim"}) {
      fs::remove_all(path(name));
      fs::create_directory(path(name));
    }
    fs::permissions(path("p"), fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
    fs::permissions(path("victim"), fs::perms::owner_all);
  }

  KitRequest request() const {
    KitRequest made;
    made.old_path = path("old.dat");
    made.new_path = path("new.dat");
    made.folder = path("p/kit");
    made.templates = path("templates");
    made.time = KIT_FIXED_TIME;
    return made;
  }

  // Runs the kit through the double with `run`'s script.
  KitResult make(OutputScript& run) {
    return make_kit(request(), output_port_double(run), nullptr);
  }

  // The victim as it was: a folder of the test user's, 0700, empty.
  void expect_victim_untouched() {
    struct stat seen {};
    ASSERT_EQ(::lstat(path("victim").c_str(), &seen), 0);
    EXPECT_TRUE(S_ISDIR(seen.st_mode));
    EXPECT_EQ(seen.st_mode & 07777, 0700u);
    EXPECT_EQ(seen.st_uid, ::geteuid());
    EXPECT_TRUE(fs::is_empty(path("victim")));
  }

  // DIR as the kit's folder: a real folder of the test user's holding the
  // seven files.
  void expect_kit_made() {
    struct stat seen {};
    ASSERT_EQ(::lstat(path("p/kit").c_str(), &seen), 0);
    ASSERT_TRUE(S_ISDIR(seen.st_mode));
    EXPECT_EQ(seen.st_uid, ::geteuid());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path("p/kit"))) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names.size(), 7u);
  }

  std::string scratch_;
};

// Another user who may write the folder that holds DIR moves DIR.part0
// away and puts there a link to the victim, a private folder of the kit's
// user. Such a folder is refused at the start, so here it becomes writable
// by all only at the step itself: up to the kit's judgement of it, the
// kit refuses; until the private folder is made, the link is a name like
// any other, which the kit passes over; from then until the rename the
// kit must end "replaced", its files gone; after it the link is nothing to
// the kit. At no step may the victim be written or opened up, and DIR,
// when "made", is the kit's own folder.
TEST_F(KitFolderSteps, ASwapForALinkAtAnyStepIsCaughtAndWritesNothingElsewhere) {
  if (::geteuid() != 0) GTEST_SKIP() << "a second user needs root's setpriv";
  if (std::system("command -v setpriv >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "setpriv is not installed (Debian: util-linux)";
  }
  lay_out();
  OutputScript whole;
  ASSERT_EQ(make(whole).outcome, KitOutcome::Made);
  const int judged_at = first_step(whole.steps, "others_may_rename");
  const int made_at = first_step(whole.steps, "make_private_folder");
  const int renamed_at = first_step(whole.steps, "rename_in");
  ASSERT_GT(judged_at, 0);
  ASSERT_GT(made_at, judged_at);
  ASSERT_GT(renamed_at, made_at);

  const std::string swap = "setpriv --reuid=65534 --regid=65534 --clear-groups sh -c 'cd \"" +
                           path("p") + "\" && { mv kit.part0 moved 2>/dev/null; ln -s \"" +
                           path("victim") + "\" kit.part0; }'";
  for (int at = 1; at <= static_cast<int>(whole.steps.size()); ++at) {
    SCOPED_TRACE("the swap before step " + std::to_string(at) + ", " + whole.steps[at - 1]);
    lay_out();
    OutputScript run;
    run.act_at = at;
    run.action = [&] {
      fs::permissions(path("p"), fs::perms::all);
      ASSERT_EQ(std::system(swap.c_str()), 0);
    };
    const KitResult result = make(run);
    EXPECT_TRUE(run.acted);
    expect_victim_untouched();
    if (at <= judged_at) {
      // Open to all before the kit judged the folder: refused at once.
      EXPECT_EQ(result.outcome, KitOutcome::OthersMayRename);
      EXPECT_EQ(list(path("p")), (std::vector<std::string>{"kit.part0"}));
    } else if (at <= made_at || at > renamed_at) {
      EXPECT_EQ(result.outcome, KitOutcome::Made);
      expect_kit_made();
    } else {
      EXPECT_EQ(result.outcome, KitOutcome::Replaced);
      EXPECT_EQ(result.path, "kit.part0");
      // The kit's own folder, moved, holds nothing of it; the link stays
      // where it was put, unless it came between the last look and the
      // rename, which then renamed the link and nothing else.
      EXPECT_TRUE(fs::is_empty(path("p/moved")));
      EXPECT_EQ(list(path("p")), at < renamed_at
                                     ? (std::vector<std::string>{"kit.part0", "moved"})
                                     : (std::vector<std::string>{"kit", "moved"}));
      EXPECT_TRUE(fs::is_symlink(path(at < renamed_at ? "p/kit.part0" : "p/kit")));
    }
    if (HasFailure()) return;
  }
}

// An interrupt that comes before any step short of the rename: the kit
// removes its files and its folder, and ends as the interrupt would. One
// that comes as the rename is made is too late: DIR is made and stays.
TEST_F(KitFolderSteps, AnInterruptAtAnyStepBeforeTheNameLeavesNothing) {
  lay_out();
  OutputScript whole;
  ASSERT_EQ(make(whole).outcome, KitOutcome::Made);
  const int renamed_at = first_step(whole.steps, "rename_in");
  for (int at = 1; at <= static_cast<int>(whole.steps.size()); ++at) {
    SCOPED_TRACE("an interrupt before step " + std::to_string(at) + ", " + whole.steps[at - 1]);
    lay_out();
    OutputScript run;
    run.act_at = at;
    run.interrupt = true;
    const std::vector<std::string> args = {"--templates", path("templates"), path("old.dat"),
                                           path("new.dat"), path("p/kit")};
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = run_kit(args, nullptr, output_port_double(run), out, err, nullptr);
    std::fclose(out);
    std::fclose(err);
    if (at < renamed_at) {
      EXPECT_EQ(status, 130);
      EXPECT_TRUE(run.ended);
      EXPECT_TRUE(fs::is_empty(path("p")));
    } else {
      EXPECT_EQ(status, 0);
      EXPECT_FALSE(run.ended);
      expect_kit_made();
    }
    if (HasFailure()) return;
  }
}

// Who may rename what a folder holds: besides its owner, when that is the
// kit's user or root, anyone who may write it, unless it is sticky: others,
// a group that holds another user, or a user an access list lets write;
// and its owner, when that is anyone else. Root's group, which no other
// account has as its own, stands for a user's private group; nogroup
// (65534) is the own group of nobody.
TEST_F(KitFolderSteps, WhoMayRenameInTheFolderThatHoldsDir) {
  if (::geteuid() != 0) GTEST_SKIP() << "another owner needs root's chown";
  struct Row {
    const char* name;
    fs::perms mode;
    uid_t owner;
    gid_t group;
    bool others;
  };
  const fs::perms rx = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                       fs::perms::others_read | fs::perms::others_exec;
  const fs::perms group_write = rx | fs::perms::group_write;
  const Row rows[] = {
      {"the user's own, 0755", rx, 0, 0, false},
      {"writable by the user's private group", group_write, 0, 0, false},
      {"writable by a group of other users", group_write, 0, 65534, true},
      {"writable by others", rx | fs::perms::others_write, 0, 0, true},
      {"writable by all and sticky", fs::perms::all | fs::perms::sticky_bit, 0, 0, false},
      {"writable by all, not sticky", fs::perms::all, 0, 0, true},
      {"another user's, 0755", rx, 65534, 0, true},
      {"another user's, sticky", fs::perms::all | fs::perms::sticky_bit, 65534, 0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    lay_out();
    fs::permissions(path("p"), row.mode);
    ASSERT_EQ(::chown(path("p").c_str(), row.owner, row.group), 0);
    const OutputPort& real = system_output_port();
    const int folder = real.open_folder(path("p").c_str());
    ASSERT_GE(folder, 0);
    EXPECT_EQ(real.others_may_rename(folder), row.others);
    real.close(folder);
  }
}

// A folder of the user's own private group that an access list lets
// another user write: its group bits are the list's mask, and the list,
// not the group, decides.
TEST_F(KitFolderSteps, AnAccessListThatLetsAnotherUserWriteIsSeen) {
  if (::geteuid() != 0) GTEST_SKIP() << "root's group stands for a private group here";
  lay_out();
  fs::permissions(path("p"), fs::perms::owner_all | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read |
                                 fs::perms::others_exec);
  ASSERT_EQ(::chown(path("p").c_str(), 0, 0), 0);
  // The list as the kernel keeps it: its version, then tag, permissions and
  // id of each entry, in the order of their tags: the owner rwx, user 65534
  // rwx, the group r-x, the mask rwx, others r-x.
  struct Entry {
    std::uint16_t tag, permissions;
    std::uint32_t id;
  };
  const std::uint32_t version = 2;
  const std::uint32_t none = 0xFFFFFFFFu;
  const Entry entries[] = {{0x01, 7, none}, {0x02, 7, 65534}, {0x04, 5, none},
                           {0x10, 7, none}, {0x20, 5, none}};
  std::string value(reinterpret_cast<const char*>(&version), sizeof version);
  value.append(reinterpret_cast<const char*>(entries), sizeof entries);
  if (::setxattr(path("p").c_str(), "system.posix_acl_access", value.data(), value.size(), 0) !=
      0) {
    GTEST_SKIP() << "this file system keeps no access lists";
  }
  const OutputPort& real = system_output_port();
  const int folder = real.open_folder(path("p").c_str());
  ASSERT_GE(folder, 0);
  EXPECT_TRUE(real.others_may_rename(folder));
  real.close(folder);
}

}  // namespace
}  // namespace tobrevin
