// The built tobrevin-kit in scratch folders, over templates made there (the
// build's static tobrevin, a small plain page, stand-ins for the Windows
// and DOS programs): the folder it makes, unpacked and run, checked as a
// player checks a download, its archives against zip's and gzip's best;
// the same bytes whoever, wherever and whenever it runs; every refusal,
// failure and interrupt, after which nothing is left; leftovers passed
// over; and its progress lines. Its texts: both files' record in each, the
// players' language, the publisher's words in the texts and on the page,
// and the words it refuses. And the static tobrevin, which carries no zlib.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/console.h"
#include "fixtures/fixtures.h"
#include "in_memory/page_slot.h"
#include "in_memory/record.h"
#include "tests/scratch_folder.h"
#include "tests/snapshot.h"
#include "tests/strace.h"
#include "tests/syscalls.h"
#include "tests/tool_runner.h"

namespace tobrevin {
namespace {

namespace fs = std::filesystem;

const std::string VERSION = TOBREVIN_VERSION;
const std::string EMPTY_SLOT = EMPTY_CONVERSION_SLOT;
const std::string EMPTY_WORDS_SLOT = EMPTY_PUBLISHER_SLOT;
// The page's languages, which --language takes for the players' texts.
const std::vector<std::string> LANGUAGES = {"en", "de", "fr", "es", "pt-BR",
                                            "it", "pl", "ru", "ja", "zh-Hans"};
// What every run starts under: no SOURCE_DATE_EPOCH from the test's own
// environment.
const std::vector<std::string> PLAIN = {"env", "-u", "SOURCE_DATE_EPOCH"};
// The same, ended after a minute: a kit that waits on a FIFO or reads an
// endless device fails with timeout's status instead of hanging the test.
const std::vector<std::string> WITHIN_A_MINUTE = {"timeout", "60", "env", "-u",
                                                  "SOURCE_DATE_EPOCH"};

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The names in the kit's folder, sorted.
std::vector<std::string> kit_names() {
  return {"README.txt",
          "SHA256SUMS",
          "tobrevin-" + VERSION + "-dos.zip",
          "tobrevin-" + VERSION + "-linux.tar.gz",
          "tobrevin-" + VERSION + "-windows.zip",
          "tobrevin.cnv",
          "tobrevin.html"};
}

class KitProgram : public ::testing::Test {
 public:
  void SetUp() override {
    // Run with the Windows programs, these tests would only run the Linux
    // kit again.
    if (tool_is_windows()) GTEST_SKIP() << "tobrevin-kit is a Linux program";
    folder_ = make_scratch_folder();
    // Where no other user may rename what it holds, as the kit asks of the
    // folder that holds DIR.
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    write_file(path("old.dat"), old_file_);
    write_file(path("new.dat"), new_file_);
    // The templates: the build's own program for Linux, stand-ins for the
    // rest, and a page with both empty slots.
    const fs::path build_templates = TOBREVIN_BUILD_TEMPLATES;
    fs::create_directories(path("templates/linux"));
    fs::create_directories(path("templates/windows"));
    fs::create_directories(path("templates/dos"));
    fs::copy_file(build_templates / "linux/tobrevin", path("templates/linux/tobrevin"));
    write_file(path("templates/tobrevin.html"),
               bytes_of("<!doctype html><title>page</title>" + EMPTY_SLOT + EMPTY_WORDS_SLOT +
                        "\n"));
    write_file(path("templates/windows/tobrevin.exe"), bytes_of("MZ stand-in"));
    write_file(path("templates/dos/TOBREVIN.COM"), bytes_of("stand-in"));
  }
  void TearDown() override {
    if (!folder_.empty()) remove_tree(folder_);
  }

  std::string path(const std::string& name) const { return folder_ + "/" + name; }

  // Runs tobrevin-kit in the scratch folder, under `prefix`, with the
  // scratch templates.
  ToolRun kit(const std::vector<std::string>& args, std::vector<std::string> prefix = PLAIN) {
    std::vector<std::string> command = command_from("TOBREVIN_KIT_COMMAND", "tobrevin-kit");
    command.insert(command.end(), {"--templates", path("templates")});
    command.insert(command.end(), args.begin(), args.end());
    RunOptions options;
    options.prefix = prefix;
    return run_program(command, folder_, "", options);
  }

  // Runs the kit, which must refuse with status 2 (see
  // tobrevin::expect_refused), on one line of standard error.
  void expect_refused(const std::vector<std::string>& args, const std::string& message,
                      std::vector<std::string> prefix = PLAIN) {
    const ToolRun run =
        tobrevin::expect_refused(folder_, [&] { return kit(args, prefix); }, 2, message);
    // One line, and the usage after it for a usage error.
    std::string line = run.errors;
    const std::string::size_type usage = line.find("\nusage: ");
    if (usage != std::string::npos && message.rfind("usage: ", 0) != 0) line.erase(usage + 1);
    EXPECT_EQ(line.find('\n'), line.size() - 1) << run.errors;
  }

  // Every file below `kit`, with its bytes.
  Snapshot kit_files(const std::string& kit) const { return snapshot(path(kit)); }

  std::string folder_;
  Bytes old_file_ = make_data_file(1280, 21, 1);
  Bytes new_file_ = make_data_file(1024, 26, 2);
};

TEST_F(KitProgram, MakesTheFolderWhoseTarballUpdatesOldToNew) {
  const ToolRun run = kit({"old.dat", "new.dat", "kit"});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.output, "made kit (7 files), verified: it updates old.dat to new.dat\n");
  // No progress lines: standard error is no terminal here.
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(list_folder(path("kit")), kit_names());
  EXPECT_EQ(list_folder(folder_),
            (std::vector<std::string>{"kit", "new.dat", "old.dat", "templates"}));
  EXPECT_EQ(read_file(path("kit/tobrevin.cnv")),
            with_record(make_reversible_conversion(old_file_, new_file_), old_file_, new_file_));
  struct stat info {};
  ASSERT_EQ(::stat(path("kit").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u) << "not the usual access of a new folder";

  const ToolRun sums = run_program({"sha256sum", "-c", "--strict", "SHA256SUMS"}, path("kit"), "");
  EXPECT_EQ(sums.status, 0) << sums.output << sums.errors;

  // A player on Linux: unpack, change to the folder, type the data file's path.
  fs::create_directory(path("player"));
  write_file(path("player/tobrevin.dat"), old_file_);
  ASSERT_EQ(run_program({"tar", "-xzf", path("kit/tobrevin-" + VERSION + "-linux.tar.gz")},
                        path("player"), "")
                .status,
            0);
  const std::string unpacked = path("player/tobrevin-" + VERSION + "-linux");
  EXPECT_EQ(list_folder(unpacked), (std::vector<std::string>{"README.txt", "tobrevin", "tobrevin.cnv"}));
  const ToolRun update = run_program({"./tobrevin"}, unpacked, path("player/tobrevin.dat") + "\n");
  EXPECT_EQ(update.status, 0);
  EXPECT_EQ(update.output, transcript("Done!"));
  EXPECT_EQ(read_file(path("player/tobrevin.dat")), new_file_);
}

TEST_F(KitProgram, ArchivesHoldTheirEntriesSortedWithFixedModesOwnersAndTime) {
  if (!have_program("zipinfo")) GTEST_SKIP() << "zipinfo is not installed (Debian: unzip)";
  ASSERT_EQ(kit({"old.dat", "new.dat", "kit"}).status, 0);
  // Mode, time and name of each entry, in the archive's order: zipinfo's
  // columns 1, 8 and 9, tar's 1, 2, 4, 5 and 6. The time is the release's
  // date in UTC, shown under a time zone far from it.
  const auto columns = [&](const std::vector<std::string>& command, const char* fields) {
    std::string pipeline = "TZ=Pacific/Kiritimati";
    for (const std::string& part : command) pipeline += " '" + part + "'";
    pipeline += std::string(" | awk '$1 ~ /^[-d]r/ { print ") + fields + " }'";
    return run_program({"sh", "-c", pipeline}, path("kit"), "").output;
  };
  const std::string windows = "tobrevin-" + VERSION + "-windows/";
  EXPECT_EQ(columns({"zipinfo", "-l", "-T", "tobrevin-" + VERSION + "-windows.zip"}, "$1, $8, $9"),
            "drwxr-xr-x 20261224.120000 " + windows + "\n"
            "-rw-r--r-- 20261224.120000 " + windows + "README.txt\n"
            "-rw-r--r-- 20261224.120000 " + windows + "tobrevin.cnv\n"
            "-rwxr-xr-x 20261224.120000 " + windows + "tobrevin.exe\n");
  EXPECT_EQ(columns({"zipinfo", "-l", "-T", "tobrevin-" + VERSION + "-dos.zip"}, "$1, $8, $9"),
            "-rw-r--r-- 20261224.120000 README.TXT\n"
            "-rw-r--r-- 20261224.120000 TOBREVIN.CNV\n"
            "-rwxr-xr-x 20261224.120000 TOBREVIN.COM\n");
  const std::string linux_folder = "tobrevin-" + VERSION + "-linux/";
  EXPECT_EQ(columns({"tar", "-tvzf", "tobrevin-" + VERSION + "-linux.tar.gz", "--full-time",
                     "--numeric-owner", "--utc"},
                    "$1, $2, $4, $5, $6"),
            "drwxr-xr-x 0/0 2026-12-24 12:00:00 " + linux_folder + "\n"
            "-rw-r--r-- 0/0 2026-12-24 12:00:00 " + linux_folder + "README.txt\n"
            "-rwxr-xr-x 0/0 2026-12-24 12:00:00 " + linux_folder + "tobrevin\n"
            "-rw-r--r-- 0/0 2026-12-24 12:00:00 " + linux_folder + "tobrevin.cnv\n");
  // Each entry holds what went in.
  ASSERT_EQ(run_program({"unzip", "-q", "tobrevin-" + VERSION + "-dos.zip", "-d", "dos"},
                        path("kit"), "")
                .status,
            0);
  EXPECT_EQ(read_file(path("kit/dos/TOBREVIN.CNV")), read_file(path("kit/tobrevin.cnv")));
  EXPECT_EQ(read_file(path("kit/dos/TOBREVIN.COM")), read_file(path("templates/dos/TOBREVIN.COM")));
  EXPECT_EQ(text_of(read_file(path("kit/dos/README.TXT"))).rfind("Tobrevin update for DOS\r\n", 0),
            0u);
}

TEST_F(KitProgram, TheConversionFileIsTobrevinMkcnvs) {
  for (const bool minimal : {false, true}) {
    SCOPED_TRACE(minimal ? "--minimal" : "whole");
    const std::string name = minimal ? "minimal" : "whole";
    std::vector<std::string> args = {"old.dat", "new.dat", name};
    std::vector<std::string> mkcnv = command_from("TOBREVIN_MKCNV_COMMAND", "tobrevin-mkcnv");
    mkcnv.insert(mkcnv.end(), {"old.dat", "new.dat", name + ".cnv"});
    if (minimal) {
      args.insert(args.begin(), "--minimal");
      mkcnv.insert(mkcnv.end() - 3, "--minimal");
    }
    ASSERT_EQ(kit(args).status, 0);
    ASSERT_EQ(run_program(mkcnv, folder_, "").status, 0);
    EXPECT_EQ(read_file(path(name + "/tobrevin.cnv")), read_file(path(name + ".cnv")));
  }
  EXPECT_NE(read_file(path("minimal.cnv")), read_file(path("whole.cnv")));
}

TEST_F(KitProgram, GivesTheSameBytesWhoeverWhereverAndWhenever) {
  ASSERT_EQ(kit({"old.dat", "new.dat", "first"}).status, 0);
  const Snapshot first = kit_files("first");

  // Another folder and name, absolute paths, a tight umask, another time
  // zone and locale, and a clock 400 days ahead where faketime is there.
  fs::create_directories(path("elsewhere/deeper"));
  std::vector<std::string> prefix = PLAIN;
  if (have_program("faketime")) {
    prefix.insert(prefix.begin(), {"faketime", "-f", "+400d"});
    // Under AddressSanitizer, libfaketime is loaded before its runtime.
    const char* options = std::getenv("ASAN_OPTIONS");
    prefix.push_back(std::string("ASAN_OPTIONS=") + (options != nullptr ? options : "") +
                     ":verify_asan_link_order=0");
  }
  prefix.insert(prefix.end(), {"TZ=Pacific/Kiritimati", "LC_ALL=C.UTF-8", "LANG=C.UTF-8", "sh",
                               "-c", "umask 077 && exec \"$0\" \"$@\""});
  const ToolRun second =
      kit({path("old.dat"), path("new.dat"), path("elsewhere/deeper/second")}, prefix);
  ASSERT_EQ(second.status, 0) << second.errors;
  EXPECT_EQ(snapshot(path("elsewhere/deeper/second")), first);

  // SOURCE_DATE_EPOCH moves the archives' time, and nothing else.
  ASSERT_EQ(kit({"old.dat", "new.dat", "dated"}, {"env", "SOURCE_DATE_EPOCH=1900000000"}).status,
            0);
  const Snapshot dated = kit_files("dated");
  for (const auto& [name, bytes] : first) {
    SCOPED_TRACE(name);
    const bool timed = name.find(".zip") != std::string::npos ||
                       name.find(".tar") != std::string::npos || name == "SHA256SUMS";
    EXPECT_EQ(dated.at(name) != bytes, timed);
  }
  const ToolRun listing = run_program(
      {"env", "TZ=UTC", "tar", "-tvzf", "tobrevin-" + VERSION + "-linux.tar.gz", "--full-time"},
      path("dated"), "");
  EXPECT_NE(listing.output.find(" 2030-03-17 17:46:40 "), std::string::npos) << listing.output;
}

TEST_F(KitProgram, RefusalsMakeNothing) {
  struct Row {
    std::string name;
    std::function<void(KitProgram&)> setup;
    std::vector<std::string> args;
    std::string message;
    std::vector<std::string> prefix = PLAIN;
  };
  const auto flip = [](const std::string& file) {
    return [file](KitProgram& t) {
      Bytes bytes = read_file(t.path(file));
      bytes[700] ^= 0x40;
      write_file(t.path(file), bytes);
    };
  };
  const auto release = [](const std::string& file, int value) {
    return [file, value](KitProgram& t) {
      write_file(t.path(file), make_data_file(1024, value, 9));
    };
  };
  const auto without = [](const std::string& name) {
    return [name](KitProgram& t) { fs::remove(t.path("templates/" + name)); };
  };
  const std::vector<std::string> pair = {"old.dat", "new.dat", "kit"};
  std::vector<Row> rows = {
      {"OLD is not sound", flip("old.dat"), pair, "tobrevin-kit: old.dat: not a sound data file"},
      {"OLD is release 26", release("old.dat", 26), pair,
       "tobrevin-kit: old.dat: not a release-21 data file: its release byte is 26"},
      {"OLD is missing", nullptr, {"gone.dat", "new.dat", "kit"},
       "tobrevin-kit: gone.dat: cannot be read"},
      {"OLD is a folder", nullptr, {"templates", "new.dat", "kit"},
       "tobrevin-kit: templates: not a regular file; nothing was made"},
      {"OLD is a FIFO, not waited on",
       [](KitProgram& t) { ::mkfifo(t.path("fifo").c_str(), 0600); },
       {"fifo", "new.dat", "kit"}, "tobrevin-kit: fifo: not a regular file; nothing was made",
       WITHIN_A_MINUTE},
      {"OLD is an endless device", nullptr, {"/dev/zero", "new.dat", "kit"},
       "tobrevin-kit: /dev/zero: not a regular file; nothing was made", WITHIN_A_MINUTE},
      {"OLD is larger than any data file may be",
       [](KitProgram& t) {
         Bytes long_file = t.old_file_;
         long_file.resize(4 * 1024 * 1024 + 1, 0);
         write_file(t.path("old.dat"), long_file);
       },
       pair,
       "tobrevin-kit: old.dat: larger than 4194304 bytes, the most a data file may be; nothing "
       "was made"},
      {"NEW is a FIFO", [](KitProgram& t) { ::mkfifo(t.path("fifo").c_str(), 0600); },
       {"old.dat", "fifo", "kit"}, "tobrevin-kit: fifo: not a regular file", WITHIN_A_MINUTE},
      {"NEW is not sound", flip("new.dat"), pair, "tobrevin-kit: new.dat: not a sound data file"},
      {"NEW is cut short", [](KitProgram& t) { write_file(t.path("new.dat"), cut(t.new_file_, 900)); },
       pair, "tobrevin-kit: new.dat: not a sound data file"},
      {"NEW is release 25", release("new.dat", 25), pair,
       "tobrevin-kit: new.dat: not a release-26 data file: its release byte is 25; nothing was "
       "made"},
      {"DIR holds a file",
       [](KitProgram& t) {
         fs::create_directory(t.path("kit"));
         write_file(t.path("kit/notes.txt"), {});
       },
       pair,
       "tobrevin-kit: kit: exists and is not an empty folder; nothing was made"},
      {"DIR holds an empty folder", [](KitProgram& t) { fs::create_directories(t.path("kit/a")); },
       pair, "tobrevin-kit: kit: exists and is not an empty folder"},
      {"DIR is a file", [](KitProgram& t) { write_file(t.path("kit"), {}); }, pair,
       "tobrevin-kit: kit: exists and is not an empty folder"},
      {"DIR is a link to an empty folder",
       [](KitProgram& t) {
         fs::create_directory(t.path("empty"));
         fs::create_directory_symlink("empty", t.path("kit"));
       },
       pair, "tobrevin-kit: kit: exists and is not an empty folder"},
      {"the page has no empty slot",
       [](KitProgram& t) { write_file(t.path("templates/tobrevin.html"), bytes_of("<p>built</p>")); },
       pair, "/templates/tobrevin.html: not the plain page"},
      {"the page has two", [](KitProgram& t) {
         write_file(t.path("templates/tobrevin.html"), bytes_of(EMPTY_SLOT + EMPTY_SLOT));
       },
       pair, "/templates/tobrevin.html: not the plain page"},
      {"SOURCE_DATE_EPOCH is no number", nullptr, pair,
       "tobrevin-kit: SOURCE_DATE_EPOCH is not a number of seconds: 'yesterday'",
       {"env", "SOURCE_DATE_EPOCH=yesterday"}},
      {"too few names", nullptr, {"old.dat", "new.dat"}, "usage: tobrevin-kit"},
      {"DIR is empty", nullptr, {"old.dat", "new.dat", ""},
       "tobrevin-kit: DIR must end in the name of the folder to make: ''"},
      {"DIR is an empty folder named through .", [](KitProgram& t) {
         fs::create_directory(t.path("e"));
       },
       {"old.dat", "new.dat", "e/."},
       "tobrevin-kit: DIR must end in the name of the folder to make: 'e/.'"},
      {"DIR ends in ..", nullptr, {"old.dat", "new.dat", "templates/.."},
       "tobrevin-kit: DIR must end in the name of the folder to make: 'templates/..'"},
      {"DIR is the root", nullptr, {"old.dat", "new.dat", "/"},
       "tobrevin-kit: DIR must end in the name of the folder to make: '/'"},
      {"DIR's folder is writable by others", [](KitProgram& t) {
         fs::create_directory(t.path("open"));
         fs::permissions(t.path("open"), fs::perms::all);
       },
       {"old.dat", "new.dat", "open/kit"},
       "tobrevin-kit: open/kit: another user may rename or replace what the folder 'open' holds"},
      {"DIR's folder is writable by a group of other users", [](KitProgram& t) {
         fs::create_directory(t.path("shared"));
         fs::permissions(t.path("shared"), fs::perms::owner_all | fs::perms::group_all |
                                               fs::perms::others_read | fs::perms::others_exec);
         // nogroup, the own group of nobody. A user who may not give a
         // folder that group gives it to others too, which is refused
         // alike.
         if (::chown(t.path("shared").c_str(), static_cast<uid_t>(-1), 65534) != 0) {
           fs::permissions(t.path("shared"), fs::perms::others_write, fs::perm_options::add);
         }
       },
       {"old.dat", "new.dat", "shared/kit"},
       "tobrevin-kit: shared/kit: another user may rename or replace what the folder 'shared'"
       " holds"},
  };
  // A time that some archive cannot hold is refused for all of them, at
  // either end of the zip's range and past the ustar's octal digits.
  for (const char* time : {"0", "315532799", "4354819200", "8589934592", "10000000000"}) {
    rows.push_back({std::string("SOURCE_DATE_EPOCH ") + time, nullptr, pair,
                    "tobrevin-kit: SOURCE_DATE_EPOCH is outside the times both a zip and a tar"
                    " can hold (315532800 to 4354819199, 1980 to 2107): '" + std::string(time) +
                        "'",
                    {"env", std::string("SOURCE_DATE_EPOCH=") + time}});
  }
  // Templates are read only as regular files of their own, each within
  // the size of its role: a link, even to a file the kit's user may read,
  // or a folder of them that is a link, is refused, and so are a FIFO,
  // which is not waited on, and a program too large for DOS.
  const auto linked = [](const std::string& name, const std::string& target) {
    return [name, target](KitProgram& t) {
      fs::remove_all(t.path("templates/" + name));
      fs::create_symlink(target, t.path("templates/" + name));
    };
  };
  rows.push_back({"the DOS program is a link to a private file",
                  [&](KitProgram& t) {
                    write_file(t.path("secret"), bytes_of("not for players\r\n"));
                    fs::permissions(t.path("secret"), fs::perms::owner_read);
                    linked("dos/TOBREVIN.COM", t.path("secret"))(t);
                  },
                  pair,
                  "/templates/dos/TOBREVIN.COM: a symbolic link, which a template may not be;"
                  " nothing was made"});
  rows.push_back({"the page is a link to the plain page", [&](KitProgram& t) {
                    fs::rename(t.path("templates/tobrevin.html"), t.path("page.html"));
                    linked("tobrevin.html", "../page.html")(t);
                  },
                  pair, "/templates/tobrevin.html: a symbolic link, which a template may not be"});
  rows.push_back({"the Linux folder is a link", [&](KitProgram& t) {
                    fs::rename(t.path("templates/linux"), t.path("linux"));
                    linked("linux", "../linux")(t);
                  },
                  pair, "/templates/linux/tobrevin: a symbolic link, which a template may not be"});
  rows.push_back({"the Windows program is a FIFO",
                  [](KitProgram& t) {
                    fs::remove(t.path("templates/windows/tobrevin.exe"));
                    ::mkfifo(t.path("templates/windows/tobrevin.exe").c_str(), 0600);
                  },
                  pair, "/templates/windows/tobrevin.exe: not a regular file; nothing was made",
                  WITHIN_A_MINUTE});
  rows.push_back({"the DOS program is larger than a .COM can be",
                  [](KitProgram& t) {
                    write_file(t.path("templates/dos/TOBREVIN.COM"), Bytes(65281, 0x90));
                  },
                  pair,
                  "/templates/dos/TOBREVIN.COM: larger than 65280 bytes, the most a DOS program"
                  " may be; nothing was made"});
  for (const char* name :
       {"tobrevin.html", "windows/tobrevin.exe", "dos/TOBREVIN.COM", "linux/tobrevin"}) {
    rows.push_back({std::string("the template ") + name + " is missing", without(name), pair,
                    "/templates/" + std::string(name) +
                        ": the template cannot be read; nothing was made"});
  }
  rows.push_back({"--templates names no folder", nullptr,
                  {"--templates", "nowhere", "old.dat", "new.dat", "kit"},
                  "tobrevin-kit: nowhere/tobrevin.html: the template cannot be read"});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    if (row.setup) row.setup(*this);
    expect_refused(row.args, row.message, row.prefix);
  }
}

TEST_F(KitProgram, FailuresOnTheWayLeaveNothing) {
  if (const std::string why = strace_problem(); !why.empty()) GTEST_SKIP() << why;
  struct Row {
    const char* name;
    std::string injection;
  };
  // The syncs, in order: the conversion file, the six other files, the
  // folder; then the rename to DIR. The writes: the conversion file, five
  // of its check's scratch files, then the other files (the DOS zip
  // ninth).
  const Row rows[] = {
      {"the first file's sync", "fsync:error=EIO:when=1"},
      {"a later file's sync", "fsync:error=EIO:when=5"},
      {"the folder's last sync", "fsync:error=EIO:when=8"},
      {"the conversion file's write", "write:error=ENOSPC:when=1"},
      {"the DOS zip's write", "write:error=ENOSPC:when=9"},
      {"the rename to DIR", std::string(RENAME_CALLS) + ":error=EXDEV:when=1"},
      {"the private folder's creation", "?mkdir,?mkdirat:error=EACCES"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    std::vector<std::string> prefix = with_fault(row.injection).prefix;
    prefix.insert(prefix.end(), PLAIN.begin(), PLAIN.end());
    expect_refused({"old.dat", "new.dat", "kit"}, "tobrevin-kit: kit: cannot be written; nothing was made",
                   prefix);
  }
}

TEST_F(KitProgram, AnEmptyFolderIsReplacedAndAFolderOfAnotherUserRefused) {
  fs::create_directory(path("kit"));
  ASSERT_EQ(kit({"old.dat", "new.dat", "kit/"}).status, 0);
  EXPECT_EQ(list_folder(path("kit")), kit_names());

  const std::string problem = unprivileged_run_problem(command_from("TOBREVIN_KIT_COMMAND", "").back());
  if (!problem.empty()) GTEST_SKIP() << problem;
  // An ordinary user who may not write in the folder that would hold DIR.
  fs::create_directory(path("closed"));
  fs::permissions(path("closed"), fs::perms::owner_all | fs::perms::others_exec |
                                      fs::perms::others_read);
  std::vector<std::string> prefix = unprivileged_prefix();
  prefix.insert(prefix.end(), PLAIN.begin(), PLAIN.end());
  expect_refused({"old.dat", "new.dat", "closed/kit"},
                 "tobrevin-kit: closed/kit: cannot be written; nothing was made", prefix);
}

TEST_F(KitProgram, WritesAProgressLineForEachFileOnlyToATerminal) {
  if (!have_program("script")) GTEST_SKIP() << "script is not installed (Debian: util-linux)";
  // script(1) gives the kit a terminal for both its streams.
  std::string command = "env -u SOURCE_DATE_EPOCH";
  for (const std::string& part : command_from("TOBREVIN_KIT_COMMAND", "tobrevin-kit")) {
    command += " '" + part + "'";
  }
  command += " --templates templates old.dat new.dat kit";
  const ToolRun run = run_program({"script", "-qec", command, "/dev/null"}, folder_, "");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  std::string expected;
  for (const char* name :
       {"tobrevin.cnv", "tobrevin.html", "tobrevin-" TOBREVIN_VERSION "-windows.zip",
        "tobrevin-" TOBREVIN_VERSION "-dos.zip", "tobrevin-" TOBREVIN_VERSION "-linux.tar.gz",
        "README.txt", "SHA256SUMS"}) {
    expected += "tobrevin-kit: wrote " + std::string(name) + " (" +
                std::to_string(fs::file_size(path("kit/" + std::string(name)))) + " bytes)\r\n";
  }
  expected += "made kit (7 files), verified: it updates old.dat to new.dat\r\n";
  EXPECT_EQ(run.output, expected);
}

// A player who has one download and SHA256SUMS checks it with the command
// the publisher's README gives; the publisher, with every file to upload
// and no README.txt beside them, checks all of them, strictly.
TEST_F(KitProgram, APlayerChecksOneDownloadAgainstSha256sums) {
  ASSERT_EQ(kit({"old.dat", "new.dat", "kit"}).status, 0);
  const std::string readme = text_of(read_file(path("kit/README.txt")));
  EXPECT_NE(readme.find("\n      sha256sum -c --ignore-missing SHA256SUMS\n"), std::string::npos)
      << readme;
  for (const std::string& download : std::vector<std::string>{
           "tobrevin.html", "tobrevin-" + VERSION + "-windows.zip",
           "tobrevin-" + VERSION + "-dos.zip", "tobrevin-" + VERSION + "-linux.tar.gz",
           "tobrevin.cnv"}) {
    SCOPED_TRACE(download);
    const std::string player = path("player-" + download);
    fs::create_directory(player);
    fs::copy_file(path("kit/SHA256SUMS"), player + "/SHA256SUMS");
    fs::copy_file(path("kit/" + download), player + "/" + download);
    const ToolRun check =
        run_program({"sha256sum", "-c", "--ignore-missing", "SHA256SUMS"}, player, "");
    EXPECT_EQ(check.status, 0) << check.output << check.errors;
    EXPECT_EQ(check.output, download + ": OK\n");
  }
  fs::remove(path("kit/README.txt"));
  const ToolRun all = run_program({"sha256sum", "-c", "--strict", "SHA256SUMS"}, path("kit"), "");
  EXPECT_EQ(all.status, 0) << all.output << all.errors;
}

// The README's sizes and sums are those a player's sha256sum gives: of OLD
// whole, tail and all, even past the largest declared length, and of the
// file the update writes.
TEST_F(KitProgram, TheReadmesSumsAreThoseOfTheFilesAsAPlayerHasThem) {
  old_file_ = make_data_file(MAX_DECLARED_LENGTH, 21, 3);
  old_file_.resize(old_file_.size() + 40000, 0x21);
  write_file(path("old.dat"), old_file_);
  ASSERT_EQ(kit({"old.dat", "new.dat", "kit"}).status, 0);
  const std::string readme = text_of(read_file(path("kit/README.txt")));
  const auto sum_of = [&](const std::string& name) {
    const ToolRun run = run_program({"sha256sum", name}, folder_, "");
    return run.output.substr(0, 64);
  };
  EXPECT_NE(readme.find("the file it takes: " + std::to_string(old_file_.size()) +
                        " bytes, SHA-256\n    " + sum_of("old.dat") + "\n"),
            std::string::npos)
      << readme;
  EXPECT_NE(readme.find("the file it gives: " + std::to_string(new_file_.size()) +
                        " bytes, SHA-256\n    " + sum_of("new.dat") + "\n"),
            std::string::npos)
      << readme;
}

// Each archive of a real kit, with the build's static tobrevin in it, is at
// most 1.02 times what zip -9 -X makes of its unpacked entries, or gzip -9
// -n of its tar.
TEST_F(KitProgram, EachArchiveIsAtMostAFiftiethLargerThanZipsOrGzipsBest) {
  for (const char* program : {"zip", "unzip", "gzip"}) {
    if (!have_program(program)) GTEST_SKIP() << program << " is not installed (Debian: zip, unzip)";
  }
  ASSERT_EQ(kit({"old.dat", "new.dat", "kit"}).status, 0);
  for (const std::string system : {"windows", "dos"}) {
    SCOPED_TRACE(system);
    const std::string zip = "tobrevin-" + VERSION + "-" + system + ".zip";
    const std::string unpacked = path("unpacked-" + system);
    fs::create_directory(unpacked);
    ASSERT_EQ(run_program({"unzip", "-q", path("kit/" + zip)}, unpacked, "").status, 0);
    // The same entries, the folder among them, in the same order.
    const ToolRun names = run_program({"zipinfo", "-1", path("kit/" + zip)}, folder_, "");
    std::vector<std::string> command = {"zip", "-q", "-9", "-X", path("best-" + zip)};
    for (std::string::size_type at = 0, end; at < names.output.size(); at = end + 1) {
      end = names.output.find('\n', at);
      command.push_back(names.output.substr(at, end - at));
    }
    ASSERT_EQ(run_program(command, unpacked, "").status, 0);
    const double best = static_cast<double>(fs::file_size(path("best-" + zip)));
    EXPECT_LE(static_cast<double>(fs::file_size(path("kit/" + zip))), 1.02 * best);
  }
  const std::string tarball = path("kit/tobrevin-" + VERSION + "-linux.tar.gz");
  const ToolRun best = run_program(
      {"sh", "-c", "gzip -dc \"$0\" | gzip -9 -n -c | wc -c", tarball}, folder_, "");
  ASSERT_EQ(best.status, 0);
  EXPECT_LE(static_cast<double>(fs::file_size(tarball)), 1.02 * std::stod(best.output));
}

// A DIR.partN that is there already, whatever made it (a killed run's
// folder, another user's folder, a file, a link to nowhere), is passed
// over for the next number, and left as it is.
TEST_F(KitProgram, LeftoversArePassedOverAndLeftAlone) {
  fs::create_directory(path("kit.part0"));
  write_file(path("kit.part0/tobrevin.cnv"), bytes_of("a killed run's"));
  fs::create_directory(path("kit.part1"));
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(path("kit.part1").c_str(), 65534, 65534), 0);
  }
  write_file(path("kit.part2"), bytes_of("a file"));
  fs::create_symlink("nowhere", path("kit.part3"));
  const Snapshot before = snapshot(folder_);
  const ToolRun run = kit({"old.dat", "new.dat", "kit"});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(list_folder(path("kit")), kit_names());
  Snapshot after = snapshot(folder_);
  for (auto at = after.begin(); at != after.end();) {
    at = at->first == "kit" || at->first.rfind("kit/", 0) == 0 ? after.erase(at) : std::next(at);
  }
  EXPECT_EQ(after, before);
}

// In a folder that all may write but that is sticky, as /tmp is, no other
// user may rename the kit's entries: the kit is made there.
TEST_F(KitProgram, IsMadeInAStickyFolderThatAllMayWrite) {
  fs::create_directory(path("sticky"));
  fs::permissions(path("sticky"), fs::perms::all | fs::perms::sticky_bit);
  const ToolRun run = kit({"old.dat", "new.dat", "sticky/kit"});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(list_folder(path("sticky/kit")), kit_names());
}

// Ctrl+C, termination and hang-up while the files are written, or just
// before the rename: the kit removes its private folder and ends by that
// same signal, leaving the folder as it was.
TEST_F(KitProgram, InterruptsRemoveThePrivateFolderAndEndTheKit) {
  if (const std::string why = strace_problem(); !why.empty()) GTEST_SKIP() << why;
  const std::pair<const char*, int> signals[] = {
      {"INT", SIGINT}, {"TERM", SIGTERM}, {"HUP", SIGHUP}};
  const std::pair<const char*, const char*> steps[] = {
      {"the conversion file's write", "write:signal=%s:when=1"},
      {"the DOS zip's sync", "fsync:signal=%s:when=4"},
      {"the folder's sync, before the rename", "fsync:signal=%s:when=8"},
  };
  for (const auto& [name, number] : signals) {
    for (const auto& [step, pattern] : steps) {
      SCOPED_TRACE(std::string(name) + " at " + step);
      const Snapshot before = snapshot(folder_);
      char injection[64];
      std::snprintf(injection, sizeof injection, pattern, name);
      std::vector<std::string> prefix = with_fault(injection).prefix;
      prefix.insert(prefix.end(), PLAIN.begin(), PLAIN.end());
      const ToolRun run = kit({"old.dat", "new.dat", "kit"}, prefix);
      EXPECT_EQ(run.signal, number) << run.errors;
      EXPECT_EQ(run.output, "");
      EXPECT_EQ(snapshot(folder_), before);
    }
  }
}

// The static tobrevin that the kit hands out links nothing the update
// does not call: no zlib, which only the kit and tobrevin_pack take. Its
// copyright text, which any linked part of zlib carries, is the needle.
TEST(KitTemplates, TheStaticTobrevinCarriesNoZlib) {
  const std::string needle = "Jean-loup Gailly";
  const auto holds = [&](const Bytes& bytes) {
    return std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) != bytes.end();
  };
  const ToolRun libraries =
      run_program({"ldd", command_from("TOBREVIN_KIT_COMMAND", "tobrevin-kit").back()}, ".", "");
  const std::string::size_type at = libraries.output.find("libz.so");
  if (at == std::string::npos) GTEST_SKIP() << "the kit does not load zlib as a shared library";
  const std::string::size_type from = libraries.output.find("=> ", at) + 3;
  const std::string zlib = libraries.output.substr(from, libraries.output.find(' ', from) - from);
  ASSERT_TRUE(holds(read_file(fs::canonical(zlib).string()))) << zlib;
  EXPECT_FALSE(holds(read_file(std::string(TOBREVIN_BUILD_TEMPLATES) + "/linux/tobrevin")));
}

// The three players' texts of the kit in `folder`, as the archives hold
// them: the Windows, the DOS and the Linux one.
struct KitTexts {
  std::string windows;
  std::string dos;
  std::string linux_text;
};
KitTexts texts_of(const std::string& folder) {
  const auto entry = [&](const std::vector<std::string>& command) {
    const ToolRun run = run_program(command, folder, "");
    EXPECT_EQ(run.status, 0) << run.errors;
    return run.output;
  };
  return {entry({"unzip", "-p", "tobrevin-" + VERSION + "-windows.zip",
                 "tobrevin-" + VERSION + "-windows/README.txt"}),
          entry({"unzip", "-p", "tobrevin-" + VERSION + "-dos.zip", "README.TXT"}),
          entry({"tar", "-xzOf", "tobrevin-" + VERSION + "-linux.tar.gz",
                 "tobrevin-" + VERSION + "-linux/README.txt"})};
}

// `text` with its line breaks and runs of spaces as single spaces, for a
// phrase a line break may cut.
std::string words_of(const std::string& text) {
  std::string words;
  for (const char c : text) {
    if (c == '\r') continue;
    if (c == '\n' || c == ' ') {
      if (!words.empty() && words.back() != ' ') words += ' ';
    } else {
      words += c;
    }
  }
  return words;
}

// Each language's texts as a player gets them, as
// packaging/check_player_text.sh checks them: every outcome line in
// English on a line of its own, each system's line ends, the Windows text
// one that Notepad reads rightly, the DOS text plain English whatever the
// language, and the page the same bytes in every language, since it opens
// in the player's own.
TEST_F(KitProgram, TheWindowsAndLinuxTextsAreInTheLanguageAsked) {
  if (!have_program("unzip")) GTEST_SKIP() << "unzip is not installed (Debian: unzip)";
  const std::vector<std::string> lines = every_outcome_line();
  ASSERT_EQ(kit({"old.dat", "new.dat", "en"}).status, 0);
  const KitTexts english = texts_of(path("en"));
  const Bytes english_page = read_file(path("en/tobrevin.html"));
  for (const std::string& language : LANGUAGES) {
    SCOPED_TRACE(language);
    const std::string name = "kit-" + language;
    const ToolRun run = kit({"--language", language, "old.dat", "new.dat", name});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    const KitTexts texts = texts_of(path(name));
    const struct {
      const char* text;
      const std::string& bytes;
      const char* file;
      bool crlf;
      std::string language;
    } rows[] = {{"windows-kit", texts.windows, "windows.txt", true, language},
                {"dos-kit", texts.dos, "dos.txt", true, "en"},
                {"linux-kit", texts.linux_text, "linux.txt", false, language}};
    for (const auto& row : rows) {
      SCOPED_TRACE(row.text);
      ASSERT_FALSE(row.bytes.empty());
      std::size_t bare = 0, crlf = 0;
      for (std::size_t i = 0; i < row.bytes.size(); ++i) {
        if (row.bytes[i] != '\n') continue;
        (i > 0 && row.bytes[i - 1] == '\r' ? crlf : bare) += 1;
      }
      EXPECT_EQ(row.crlf ? bare : crlf, 0u);
      const std::string end = row.crlf ? "\r\n" : "\n";
      for (const std::string& line : lines) {
        EXPECT_NE(row.bytes.find(end + line + end), std::string::npos) << line;
      }
      write_file(path(row.file), bytes_of(row.bytes));
      const ToolRun check = run_program(
          {"bash", TOBREVIN_CHECK_PLAYER_TEXT, row.text, path(row.file), row.language}, ".", "");
      EXPECT_EQ(check.status, 0) << check.output << check.errors;
    }
    // UTF-8 with its byte-order mark on Windows, which Notepad reads by it.
    EXPECT_EQ(texts.windows.rfind("\xEF\xBB\xBF", 0) == 0, language != "en");
    EXPECT_EQ(texts.linux_text.rfind("\xEF\xBB\xBF", 0), std::string::npos);
    EXPECT_EQ(texts.dos, english.dos);
    EXPECT_EQ(language == "en", texts.windows == english.windows);
    EXPECT_EQ(read_file(path(name + "/tobrevin.html")), english_page);
  }
  // German, and the same bytes every time.
  const KitTexts german = texts_of(path("kit-de"));
  EXPECT_EQ(german.windows.rfind("\xEF\xBB\xBFTobrevin-Update f\xC3\xBCr Windows\r\n", 0), 0u);
  EXPECT_NE(words_of(german.linux_text).find("Mach vorher eine Sicherungskopie deiner Spieldatei"),
            std::string::npos);
  ASSERT_EQ(kit({"--language", "de", "old.dat", "new.dat", "again-de"}).status, 0);
  EXPECT_EQ(kit_files("again-de"), kit_files("kit-de"));
  EXPECT_NE(words_of(text_of(read_file(path("kit-de/README.txt"))))
                .find("The Windows and Linux players' texts are in German (tobrevin-kit --language de)"),
            std::string::npos);
}

// Every player's text and the README give both files of the record: the
// size and SHA-256 of the release-21 file the update takes and of the
// release-26 file it gives, the sums a player's own command shows, with
// that command; and how to go back.
TEST_F(KitProgram, EveryTextGivesTheRecordAndHowToCheckAndGoBack) {
  if (!have_program("unzip")) GTEST_SKIP() << "unzip is not installed (Debian: unzip)";
  for (const bool minimal : {false, true}) {
    SCOPED_TRACE(minimal ? "--minimal" : "whole");
    const std::string name = minimal ? "minimal" : "whole";
    std::vector<std::string> args = {"old.dat", "new.dat", name};
    if (minimal) args.insert(args.begin(), "--minimal");
    ASSERT_EQ(kit(args).status, 0);
    const auto sum_of = [&](const std::string& file) {
      return run_program({"sha256sum", file}, folder_, "").output.substr(0, 64);
    };
    const KitTexts texts = texts_of(path(name));
    const struct {
      const char* name;
      std::string words;
      const char* command;
      const char* back;
      const char* backup;
    } rows[] = {
        {"Windows", words_of(texts.windows), "C:\\Games\\Tobrevin> certutil -hashfile tobrevin.dat SHA256",
         "the publisher's page, tobrevin.html", "Keep the backup copy of your data file"},
        {"DOS", words_of(texts.dos), "on the computer that runs DOSBox",
         "the publisher's page, tobrevin.html", "Keep the backup copy of your data file"},
        {"Linux", words_of(texts.linux_text), "$ sha256sum tobrevin.dat",
         "$ tobrevin-revert /home/you/games/tobrevin/tobrevin.dat tobrevin-21.dat",
         "Keep the backup copy of your data file"},
        {"README", words_of(text_of(read_file(path(name + "/README.txt")))),
         "certutil -hashfile tobrevin.dat SHA256", "tobrevin-revert",
         "says to keep the backup of the data file"},
    };
    for (const auto& row : rows) {
      SCOPED_TRACE(row.name);
      EXPECT_NE(row.words.find(std::to_string(old_file_.size()) + " bytes, SHA-256 " +
                               sum_of("old.dat")),
                std::string::npos)
          << row.words;
      EXPECT_NE(row.words.find(std::to_string(new_file_.size()) + " bytes, SHA-256 " +
                               sum_of("new.dat")),
                std::string::npos);
      EXPECT_NE(row.words.find(row.command), std::string::npos);
      EXPECT_NE(row.words.find(row.backup), std::string::npos);
      // Only a conversion file that goes back offers a way back.
      if (std::string(row.name) != "README") {
        EXPECT_EQ(row.words.find(row.back) != std::string::npos, !minimal);
        EXPECT_EQ(row.words.find("only your backup can") != std::string::npos, minimal);
      }
    }
  }
}

// The publisher's title, notes and link: in every text and on the page,
// where they are text, never markup; the DOS text takes only what is
// plain ASCII and the kit says so; the same options give the same bytes.
TEST_F(KitProgram, ThePublishersWordsAreInEveryTextAndOnThePageAsText) {
  if (!have_program("unzip")) GTEST_SKIP() << "unzip is not installed (Debian: unzip)";
  write_file(path("notes.txt"), bytes_of("New maps for the north.\r\nThe bridge holds again.\r\n"));
  const std::string title = "<script>alert(1)</script>";
  const std::vector<std::string> words = {"--title", title, "--notes", "notes.txt",
                                          "--link", "https://example.org/maps"};
  std::vector<std::string> args = words;
  args.insert(args.end(), {"old.dat", "new.dat", "kit"});
  const ToolRun run = kit(args);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  const std::string page = text_of(read_file(path("kit/tobrevin.html")));
  EXPECT_NE(page.find("<script id=\"tobrevin-publisher\" type=\"application/json\">"
                      "{\"title\":\"\\u003cscript\\u003ealert(1)\\u003c/script\\u003e\","
                      "\"notes\":\"New maps for the north.\\u000aThe bridge holds again.\","
                      "\"link\":\"https://example.org/maps\"}</script>"),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find(title), std::string::npos) << "the title is markup on the page";
  const KitTexts texts = texts_of(path("kit"));
  for (const std::string* text : {&texts.windows, &texts.dos, &texts.linux_text}) {
    const std::string end = text == &texts.linux_text ? "\n" : "\r\n";
    EXPECT_NE(text->find(end + title + end), std::string::npos) << *text;
    EXPECT_NE(text->find(end + "New maps for the north." + end + "The bridge holds again." + end),
              std::string::npos);
    EXPECT_NE(words_of(*text).find("The publisher's page: https://example.org/maps"),
              std::string::npos);
  }
  EXPECT_NE(text_of(read_file(path("kit/README.txt"))).find(title), std::string::npos);

  // The same options again, elsewhere: the same bytes.
  args = words;
  args.insert(args.end(), {"old.dat", "new.dat", "again"});
  ASSERT_EQ(kit(args).status, 0);
  EXPECT_EQ(kit_files("again"), kit_files("kit"));

  // Words that are not plain ASCII stay out of the DOS text, which says
  // nothing of them, and the kit says so on a line of its own.
  write_file(path("notes.txt"), bytes_of("Neue Karten für den Norden.\n"));
  const ToolRun german = kit({"--title", "Karten für den Norden", "--notes", "notes.txt",
                              "--link", "https://example.org/maps", "old.dat", "new.dat", "de"});
  ASSERT_EQ(german.status, 0) << german.errors;
  EXPECT_EQ(german.errors,
            "tobrevin-kit: the DOS text leaves out the title and the notes, which DOS shows only"
            " in plain ASCII; the page and the other texts hold all the words\n");
  const KitTexts with_german = texts_of(path("de"));
  EXPECT_EQ(with_german.dos.find("Karten"), std::string::npos);
  EXPECT_NE(with_german.dos.find("https://example.org/maps"), std::string::npos);
  EXPECT_NE(with_german.windows.find("Karten f\xC3\xBCr den Norden\r\n"), std::string::npos);
  EXPECT_EQ(with_german.windows.rfind("\xEF\xBB\xBF", 0), 0u) << "UTF-8 with no byte-order mark";

  // Without words, nothing of them: the page's slot stays empty.
  ASSERT_EQ(kit({"old.dat", "new.dat", "plain"}).status, 0);
  EXPECT_NE(text_of(read_file(path("plain/tobrevin.html"))).find(EMPTY_WORDS_SLOT),
            std::string::npos);
}

// What cannot be shown safely, or is no language of the texts, is refused
// before anything is made, with a usage-style line and status 2.
TEST_F(KitProgram, RefusesWordsAndLanguagesItCannotShow) {
  const std::vector<std::string> pair = {"old.dat", "new.dat", "kit"};
  struct Row {
    std::string name;
    std::vector<std::string> options;
    std::string message;
    std::string notes = "";  // written to notes.txt first, when not empty
    std::vector<std::string> prefix = PLAIN;
  };
  const std::vector<Row> rows = {
      {"an unknown language", {"--language", "xx"},
       "tobrevin-kit: --language xx: not a language of the players' texts; the known ones are en,"
       " de, fr, es, pt-BR, it, pl, ru, ja, zh-Hans"},
      {"a language in the wrong case", {"--language", "DE"},
       "tobrevin-kit: --language DE: not a language of the players' texts"},
      {"an empty title", {"--title", ""}, "tobrevin-kit: --title: empty"},
      {"a title with an escape", {"--title", "red\x1b[31m"},
       "tobrevin-kit: --title: holds a control character (U+001B), which no text can show"
       " safely"},
      {"a title with a line feed", {"--title", "one\ntwo"},
       "tobrevin-kit: --title: holds a control character (U+000A)"},
      {"a title too long", {"--title", std::string(81, 't')},
       "tobrevin-kit: --title: longer than 80 characters"},
      {"a title not UTF-8", {"--title", "caf\xE9"}, "tobrevin-kit: --title: not UTF-8 text"},
      {"a javascript link", {"--link", "javascript:alert(1)"},
       "tobrevin-kit: --link: not an http:// or https:// address"},
      {"a link with a quote", {"--link", "https://example.org/\"onclick"},
       "tobrevin-kit: --link: holds '\"', which an address may not hold as it is"},
      {"notes that are missing", {"--notes", "gone.txt"}, "tobrevin-kit: --notes gone.txt: cannot be read"},
      {"notes that are a folder", {"--notes", "templates"},
       "tobrevin-kit: --notes templates: not a regular file"},
      {"notes that are a FIFO, not waited on", {"--notes", "fifo"},
       "tobrevin-kit: --notes fifo: not a regular file", "", WITHIN_A_MINUTE},
      {"notes in Latin-1", {"--notes", "notes.txt"}, "tobrevin-kit: --notes notes.txt: not UTF-8 text",
       "caf\xE9\n"},
      {"notes with a tab", {"--notes", "notes.txt"},
       "tobrevin-kit: --notes notes.txt: holds a control character (U+0009) on line 2",
       "one\ntwo\tthree\n"},
      {"notes too large", {"--notes", "notes.txt"},
       "tobrevin-kit: --notes notes.txt: larger than 4096 bytes", std::string(4097, 'n')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    ::mkfifo(path("fifo").c_str(), 0600);
    if (!row.notes.empty()) write_file(path("notes.txt"), bytes_of(row.notes));
    std::vector<std::string> args = row.options;
    args.insert(args.end(), pair.begin(), pair.end());
    expect_refused(args, row.message, row.prefix);
    const ToolRun run = kit(args, row.prefix);
    EXPECT_NE(run.errors.find("\nusage: tobrevin-kit"), std::string::npos) << run.errors;
  }
  // Words given to a page without the publisher's slot.
  write_file(path("templates/tobrevin.html"), bytes_of("<!doctype html>" + EMPTY_SLOT + "\n"));
  expect_refused({"--title", "Maps", "old.dat", "new.dat", "kit"},
                 "/templates/tobrevin.html: not the plain page (it has no single empty publisher's"
                 " slot, which --title, --notes and --link fill); nothing was made");
  EXPECT_EQ(kit({"old.dat", "new.dat", "kit"}).status, 0) << "without words, it needs none";
}

}  // namespace
}  // namespace tobrevin
