// TOBREVIN.COM run in DOSBox: every case in a folder of its own on the
// mounted drive, its typed line redirected from a file, its console and
// ERRORLEVEL caught in files, all in one DOSBox session (each start costs
// about a second). Each test then compares one case's console, status and
// folder; one more checks the critical-error handler, through a program of
// its own in the same session. The cases that mean the same on every
// system come from fixtures/shared_cases.h; DOS's own follow them. Skipped
// when dosbox is not installed.
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dos/dosbox_session.h"
#include "fixtures/console.h"
#include "fixtures/fixtures.h"
#include "fixtures/shared_cases.h"

namespace tobrevin {
namespace {

namespace fs = std::filesystem;

// The whole console of a run that ends with `line`, each line with CR LF.
// An interrupted run has no outcome line (`line` empty).
std::string transcript(const std::string& line) { return expected_console(line, "\r\n"); }

// Every file and folder below `folder`, by its name as DOS shows it (upper
// case), with its content or "<dir>".
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const fs::path& folder) {
  Snapshot files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = dos_upper(fs::relative(entry.path(), folder).string());
    if (entry.is_directory()) {
      files[name] = "<dir>";
    } else {
      const Bytes bytes = read_file(entry.path().string());
      files[name] = std::string(bytes.begin(), bytes.end());
    }
  }
  return files;
}

std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The files of one case, and the drive D: folder it may use.
struct DosFolder : CaseFolder {
  fs::path drive_d;
};

struct DosCase {
  std::string name;
  std::string typed;                              // standard input, byte for byte
  std::function<void(DosFolder&)> setup;          // null: the plain pair
  std::string line;
  int status;
  Afterwards afterwards;
  std::string file = "TOBREVIN.DAT";              // the data file, for Replaced
  // A setup that needs a host feature sets this when it is missing.
  std::string skipped = "";
  // The program run: the update, or a test build of it that raises a
  // Ctrl+C at one point (BRKSYN.COM before the commit's sync, BRKREM.COM
  // before the delete).
  std::string program = "TOBREVIN.COM";
};

// The line typed in the case: `name`, then CR LF.
std::string typed(const std::string& name) { return name + "\r\n"; }

std::string repeat(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

// Makes `path` immutable (chattr +i), so that not even DOSBox running as
// root can delete it. False when the file system cannot.
bool make_immutable(const fs::path& path) {
  return std::system(("chattr +i '" + path.string() + "' 2>/dev/null").c_str()) == 0;
}
void make_mutable(const fs::path& path) {
  [[maybe_unused]] const int status =
      std::system(("chattr -i '" + path.string() + "' 2>/dev/null").c_str());
}

// Folders that a case mounted a small file system on, to unmount at the end.
std::vector<fs::path>& mounted_folders() {
  static std::vector<fs::path> folders;
  return folders;
}

// Mounts a file system of `kibibytes` on `folder` (a tmpfs; needs root).
// False when it cannot.
bool mount_small_file_system(const fs::path& folder, int kibibytes) {
  const std::string options = "size=" + std::to_string(kibibytes) + "k";
  if (::mount("tobrevin-dos-test", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
  mounted_folders().push_back(folder);
  return true;
}

std::vector<DosCase> dos_cases() {
  std::vector<DosCase> cases;
  const auto add = [&cases](DosCase row) { cases.push_back(std::move(row)); };
  const std::string open_data = "Cannot open data file!";
  const std::string open_temporary = "Cannot open tobrevin.tmp!";

  // The cases of every system, each name typed with CR LF; DOS shows the
  // names of files in upper case.
  for (const SharedCase& shared : shared_cases()) {
    add({shared.name, typed_line(shared, "\r\n"),
         [setup = shared.setup](DosFolder& f) { setup(f); }, shared.line, shared.status,
         shared.afterwards, dos_upper(shared.file)});
  }

  // Names in upper case, with DOS's own separator, at DOS's length limit.
  add({"upper case name", typed("TOBREVIN.DAT"), nullptr, "Done!", 0, Afterwards::Replaced});
  add({"in a folder, with a backslash", typed("saves\\tobrevin.dat"),
       [](DosFolder& f) { write_pair(f, "SAVES/tobrevin.dat"); }, "Done!", 0,
       Afterwards::Replaced, "SAVES/TOBREVIN.DAT"});
  // DOS itself takes names of up to 79 characters; the tool's own limit of
  // 81 is tested over the DOS console in the unit tests.
  add({"79 characters, the most DOS takes", typed(repeat(".\\", 29) + "SAVES\\..\\tobrevin.dat"),
       [](DosFolder& f) {
         write_pair(f);
         make_folder_in(f, "SAVES");
       },
       "Done!", 0, Afterwards::Replaced});
  add({"82 characters", typed(repeat(".\\", 30) + "SAVES\\..\\tobrevinx.dat"),
       [](DosFolder& f) {
         write_pair(f);
         make_folder_in(f, "SAVES");
       },
       open_data, 1, Afterwards::Unchanged});

  // A full disk: DOS writes fewer bytes than asked, and no INT 24h comes.
  // The folder holds the two inputs and room for one page of the new data.
  add({"full disk", typed("tobrevin.dat"),
       [](DosFolder& f) {
         if (!mount_small_file_system(f.path, 40)) {
           f.path.clear();
           return;
         }
         f.new_file = make_data_file(32768, 26, 5);
         write_pair(f);
       },
       "Error writing tobrevin.tmp!", 1, Afterwards::Unchanged, "TOBREVIN.DAT",
       "mounting a small file system (root)"});

  // The data file is never the temporary file, by any spelling. The one there
  // is damaged, so a run that took it for a leftover would remove it.
  const auto damaged_temporary = [](DosFolder& f) {
    write_pair(f);
    make_folder_in(f, "SAVES");
    Bytes damaged = f.old_file;
    damaged[600] ^= 0x40;
    write_in(f, "TOBREVIN.TMP", damaged);
  };
  for (const char* spelling : {"tobrevin.tmp", "TOBREVIN.TMP", ".\\tobrevin.tmp",
                               "saves\\..\\tobrevin.tmp", "c:tobrevin.tmp", "tobrevinx.tmp",
                               "tobrevin.tmpx"}) {
    add({std::string("the temporary file typed as ") + spelling, typed(spelling), damaged_temporary,
         open_temporary, 1, Afterwards::Unchanged});
  }

  // A damaged leftover that cannot be removed stays.
  add({"damaged leftover that cannot be removed", typed("tobrevin.dat"),
       [](DosFolder& f) {
         write_pair(f);
         write_in(f, "TOBREVIN.TMP", cut(f.new_file, 900));
         if (!make_immutable(fs::path(f.path) / "TOBREVIN.TMP")) f.path.clear();
       },
       open_temporary, 1, Afterwards::Unchanged, "TOBREVIN.DAT", "chattr +i"});

  // After a verified pass: the data file cannot be deleted, or lies on
  // another drive, where DOS cannot rename to; the new data stays in
  // TOBREVIN.TMP.
  add({"data file that cannot be deleted", typed("tobrevin.dat"),
       [](DosFolder& f) {
         write_pair(f);
         if (!make_immutable(fs::path(f.path) / "tobrevin.dat")) f.path.clear();
       },
       "Cannot delete data file! (new data file is tobrevin.tmp)", 0,
       Afterwards::NewInTemporary, "TOBREVIN.DAT", "chattr +i"});
  add({"data file on another drive", typed("d:\\tobrevin.dat"),
       [](DosFolder& f) {
         write_in(f, "tobrevin.cnv", conversion_of(f));
         write_file((f.drive_d / "tobrevin.dat").string(), f.old_file);
       },
       "Cannot rename tobrevin.tmp! (new data file is tobrevin.tmp)", 0,
       Afterwards::NewInTemporary});
  // Ctrl+C, raised as DOS raises it (INT 23h): before the delete the run
  // rolls back, with no outcome line; from the delete on it finishes.
  {
    DosCase row{"Ctrl+C before the delete", typed("tobrevin.dat"), nullptr, "", 1,
                Afterwards::Unchanged};
    row.program = "BRKSYN.COM";
    add(row);
    row = {"Ctrl+C at the delete", typed("tobrevin.dat"), nullptr, "Done!", 0,
           Afterwards::Replaced};
    row.program = "BRKREM.COM";
    add(row);
  }

  // Devices are refused and never read. These come last, and CON at the
  // very end: a run that read CON would wait for the keyboard until the
  // session is stopped, and the cases after it would not run.
  for (const char* device : {"nul", "AUX", "PRN", "COM1", "LPT1", "NUL.TXT", "c:\\nul",
                             "saves\\con", "con.dat", "CON"}) {
    add({std::string("device ") + device, typed(device),
         [](DosFolder& f) {
           write_pair(f);
           make_folder_in(f, "SAVES");
         },
         open_data, 1, Afterwards::Unchanged});
  }

  return cases;
}

// One DOSBox session over every case, run once for the whole suite.
class DosBoxSession {
 public:
  static DosBoxSession& get() {
    static DosBoxSession session;
    return session;
  }
  std::string skip_reason;
  fs::path root;
  std::vector<DosCase> cases = dos_cases();
  std::vector<Snapshot> before;
  std::vector<Bytes> new_files;
  Snapshot drive_d_before;

  fs::path folder(std::size_t i) const { return root / "C" / case_id(i); }
  // Drive D:, which only one case uses.
  fs::path drive_d() const { return root / "D"; }
  static std::string case_id(std::size_t i) { return "T" + std::to_string(100 + i); }

 private:
  DosBoxSession() {
    if (std::system("command -v dosbox >/dev/null 2>&1") != 0) {
      skip_reason = "dosbox is not installed";
      return;
    }
    root = fs::temp_directory_path() / ("tobrevin-dos-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "C" / "IN");
    fs::create_directories(root / "C" / "OUT");
    fs::copy_file(TOBREVIN_DOS_COM, root / "C" / "TOBREVIN.COM");
    for (const char* program : {"BRKSYN.COM", "BRKREM.COM", "CRITERR.COM"}) {
      fs::copy_file(fs::path(TOBREVIN_DOS_TEST_PROGRAMS) / program, root / "C" / program);
    }
    std::ostringstream batch;
    batch << "@echo off\r\n";
    // First the critical-error handler's own check, its line and status
    // caught as a case's.
    batch << "\\CRITERR.COM > \\OUT\\CRITERR.TXT\r\n"
          << "if errorlevel 1 goto CRITERRF\r\n"
          << "echo 0 > \\OUT\\CRITERR.ERR\r\n"
          << "goto CRITERRE\r\n"
          << ":CRITERRF\r\n"
          << "echo 1 > \\OUT\\CRITERR.ERR\r\n"
          << ":CRITERRE\r\n";
    before.resize(cases.size());
    new_files.resize(cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
      DosFolder f;
      f.path = folder(i).string();
      f.drive_d = drive_d();
      fs::create_directories(f.path);
      fs::create_directories(f.drive_d);
      if (cases[i].setup) {
        cases[i].setup(f);
      } else {
        write_pair(f);
      }
      if (f.path.empty()) continue;  // the setup could not make its fault
      cases[i].skipped.clear();
      before[i] = snapshot(folder(i));
      new_files[i] = f.new_file;
      const std::string id = case_id(i);
      write_file((root / "C" / "IN" / (id + ".TXT")).string(),
                 Bytes(cases[i].typed.begin(), cases[i].typed.end()));
      batch << batch_case_lines(id, "\\" + cases[i].program + " < \\IN\\" + id +
                                        ".TXT > \\OUT\\" + id + ".TXT");
    }
    drive_d_before = snapshot(drive_d());
    const std::string text = batch.str();
    write_file((root / "C" / "RUN.BAT").string(), Bytes(text.begin(), text.end()));
    // COM1, and AUX, its other name, are devices only where the port
    // exists, here a dummy port that never sends a byte. With the port
    // disabled they would be plain missing files, refused with or without
    // the device check.
    std::ofstream config(root / "dosbox.conf");
    config << quiet_dosbox_settings() << "[serial]\nserial1=dummy\nserial2=disabled\n"
              "[autoexec]\n"
           << "mount c \"" << (root / "C").string() << "\"\n"
           << "mount d \"" << (root / "D").string() << "\"\n"
           << "c:\ncall RUN.BAT\nexit\n";
    config.close();
    // A run that waits for the keyboard would hold DOSBox forever.
    const std::string command = "cd '" + root.string() +
                                "' && SDL_VIDEODRIVER=dummy timeout 60 dosbox -conf dosbox.conf "
                                "-noconsole >dosbox.log 2>&1";
    dosbox_status = std::system(command.c_str());
  }
  ~DosBoxSession() {
    if (root.empty()) return;
    for (const fs::path& folder : mounted_folders()) ::umount(folder.c_str());
    for (const auto& entry : fs::recursive_directory_iterator(root)) make_mutable(entry.path());
    fs::remove_all(root);
  }

 public:
  int dosbox_status = -1;
};

class InDosBox : public ::testing::TestWithParam<std::size_t> {
 protected:
  static void SetUpTestSuite() { DosBoxSession::get(); }
};

TEST_P(InDosBox, ConsoleStatusAndFolder) {
  DosBoxSession& session = DosBoxSession::get();
  if (!session.skip_reason.empty()) GTEST_SKIP() << session.skip_reason;
  const std::size_t i = GetParam();
  const DosCase& row = session.cases[i];
  if (!row.skipped.empty()) GTEST_SKIP() << "needs " << row.skipped;
  SCOPED_TRACE(row.name);
  const std::string id = DosBoxSession::case_id(i);
  const fs::path out = session.root / "C" / "OUT";
  const std::string status = text_of(read_file((out / (id + ".ERR")).string()));
  ASSERT_FALSE(status.empty()) << "the run did not end (DOSBox ended with status "
                               << session.dosbox_status << ")";
  EXPECT_EQ(status[0], static_cast<char>('0' + row.status));
  EXPECT_EQ(text_of(read_file((out / (id + ".TXT")).string())), transcript(row.line));

  Snapshot expected = session.before[i];
  const std::string new_data = text_of(session.new_files[i]);
  switch (row.afterwards) {
    case Afterwards::Unchanged:
      break;
    case Afterwards::Replaced:
      expected.erase("TOBREVIN.TMP");
      expected[row.file] = new_data;
      break;
    case Afterwards::NewInTemporary:
      expected["TOBREVIN.TMP"] = new_data;
      break;
  }
  EXPECT_EQ(snapshot(session.folder(i)), expected);
  // A data file on drive D: is never touched.
  EXPECT_EQ(snapshot(session.drive_d()), session.drive_d_before);
}

// INT 24h, which DOS raises on a critical error such as a disk that fails
// mid-write, must be answered with Fail, so that the failing call returns
// its error and the run rolls back; Abort would end the program on the
// spot. CRITERR.COM (dos/critical_error_check.cpp) installs the handlers
// as TOBREVIN.COM does, raises INT 24h and prints the answer.
TEST(DosBoxHandlers, ACriticalErrorIsAnsweredWithFail) {
  DosBoxSession& session = DosBoxSession::get();
  if (!session.skip_reason.empty()) GTEST_SKIP() << session.skip_reason;
  const fs::path out = session.root / "C" / "OUT";
  const std::string status = text_of(read_file((out / "CRITERR.ERR").string()));
  ASSERT_FALSE(status.empty()) << "CRITERR.COM did not end (DOSBox ended with status "
                               << session.dosbox_status << ")";
  EXPECT_EQ(text_of(read_file((out / "CRITERR.TXT").string())), "INT 24h answered AL=3\r\n");
  EXPECT_EQ(status[0], '0');
}

// The cases as listed, without running anything.
const std::vector<DosCase>& listed_cases() {
  static const std::vector<DosCase> cases = dos_cases();
  return cases;
}

std::string case_name(const ::testing::TestParamInfo<std::size_t>& info) {
  return case_test_name(DosBoxSession::case_id(info.param), listed_cases()[info.param].name);
}

INSTANTIATE_TEST_SUITE_P(Cases, InDosBox,
                         ::testing::Range<std::size_t>(0, listed_cases().size()), case_name);

}  // namespace
}  // namespace tobrevin
