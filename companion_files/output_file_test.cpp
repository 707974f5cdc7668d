// The companions' output rules and new files in a scratch folder: each
// refusal, exclusive creation beside OUTPUT, and the rename into place.
#include "companion_files/output_file.h"

#include <filesystem>
#include <functional>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixtures/fixtures.h"
#include "platform/file_services.h"

namespace tobrevin {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder whose one input, in.dat, has known bytes, so a test can tell
// whether a write reached it through a link.
class OutputFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    folder_ = fs::temp_directory_path() / ("tobrevin-output-" + std::to_string(random()));
    fs::create_directories(folder_);
    write_file(path("in.dat"), Bytes{1, 2, 3});
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  fs::path folder_;
};

TEST_F(OutputFile, CheckOutput) {
  struct Row {
    const char* name;
    std::function<void()> setup;
    std::string output;
    bool force;
    OutputRefusal expected;
  };
  const auto nothing = [] {};
  // Rows that set `force` and still expect IsInput, IsFolder or NotAFile show that it lifts only
  // Exists. The setups call path() when they run, so they work in their own row's folder.
  const Row rows[] = {
      {"a new name", nothing, "out", false, OutputRefusal::None},
      {"the input", nothing, "in.dat", true, OutputRefusal::IsInput},
      {"the input by another path", nothing, "./in.dat", true, OutputRefusal::IsInput},
      {"a hard link to the input", [&] { fs::create_hard_link(path("in.dat"), path("out")); },
       "out", true, OutputRefusal::IsInput},
      {"a symbolic link to the input", [&] { fs::create_symlink("in.dat", path("out")); }, "out",
       true, OutputRefusal::IsInput},
      {"a folder", [&] { fs::create_directory(path("out")); }, "out", true,
       OutputRefusal::IsFolder},
      {"a symbolic link to a folder",
       [&] {
         fs::create_directory(path("dir"));
         fs::create_symlink("dir", path("out"));
       },
       "out", true, OutputRefusal::IsFolder},
      {"an existing file", [&] { write_file(path("out"), Bytes{9}); }, "out", false,
       OutputRefusal::Exists},
      {"a dangling symbolic link", [&] { fs::create_symlink("nowhere", path("out")); }, "out",
       false, OutputRefusal::Exists},
      {"an existing file, forced", [&] { write_file(path("out"), Bytes{9}); }, "out", true,
       OutputRefusal::None},
      {"a dangling symbolic link, forced", [&] { fs::create_symlink("nowhere", path("out")); },
       "out", true, OutputRefusal::None},
      {"a FIFO, forced", [&] { ASSERT_EQ(::mkfifo(path("out").c_str(), 0600), 0); }, "out", true,
       OutputRefusal::NotAFile},
      {"a symbolic link to a FIFO, not forced",
       [&] {
         // check_output looks at the type before `force`, so a FIFO gives NotAFile here where a
         // plain file would give Exists.
         ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
         fs::create_symlink("fifo", path("out"));
       },
       "out", false, OutputRefusal::NotAFile},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Rebuilds the folder for each row, since an "out" left by the row before would change the
    // verdict or make the setup fail. The framework's own TearDown removes the last one.
    TearDown();
    SetUp();
    row.setup();
    EXPECT_EQ(check_output(path(row.output), {path("in.dat")}, row.force), row.expected);
  }
}

TEST_F(OutputFile, PartFilesNeverOpenWhatExists) {
  write_file(path("out.part0"), Bytes{9});
  // With numbers 0 and 1 taken, create_first_free passes over both and stops at i = 2. Opening
  // part1 through its link would let "new" overwrite in.dat.
  fs::create_symlink("in.dat", path("out.part1"));
  NewFile part;
  ASSERT_TRUE(create_part_file(path("out"), part));
  EXPECT_EQ(part.path, path("out.part2"));
  ASSERT_GE(std::fputs("new", part.file), 0);
  EXPECT_TRUE(sync_new_file(part));
  EXPECT_TRUE(put_in_place(part, path("out")));
  EXPECT_EQ(read_file(path("out")), (Bytes{'n', 'e', 'w'}));
  EXPECT_EQ(read_file(path("out.part0")), Bytes{9});
  EXPECT_EQ(read_file(path("in.dat")), (Bytes{1, 2, 3}));
  EXPECT_FALSE(fs::exists(path("out.part2")));
}

TEST_F(OutputFile, FailuresRemoveTheNewFile) {
  NewFile part;
  ASSERT_TRUE(create_part_file(path("out"), part));
  discard_new_file(part);
  // discard_new_file clears the stream but keeps the path, so the name can still be looked up.
  EXPECT_FALSE(fs::exists(part.path));

  // A rename onto a folder fails, and the new file goes.
  fs::create_directory(path("out"));
  write_file(path("out/inside"), Bytes{1});
  ASSERT_TRUE(create_part_file(path("out"), part));
  // The stream is closed before the rename is tried, so discard_new_file then finds it null and
  // only removes the name.
  EXPECT_FALSE(put_in_place(part, path("out")));
  EXPECT_FALSE(fs::exists(part.path));
  EXPECT_EQ(read_file(path("out/inside")), Bytes{1});

  // A missing folder is neither EEXIST, which would try the next number, nor ENAMETOOLONG, which
  // would try the shorter name, so the first failure ends it.
  EXPECT_FALSE(create_part_file(path("no/such/folder/out"), part));
}

// The part file is its owner's alone while it is written.
TEST_F(OutputFile, PartFilesAreOwnerOnly) {
  NewFile part;
  ASSERT_TRUE(create_part_file(path("out"), part));
  // Read before discard_new_file removes the name.
  const fs::perms bits = fs::status(part.path).permissions() & fs::perms::mask;
  discard_new_file(part);
#ifndef _WIN32
  EXPECT_EQ(bits, fs::perms::owner_read | fs::perms::owner_write);
#else
  (void)bits;
#endif
}

// A scratch file works as a file but leaves no name in the temporary folder.
TEST_F(OutputFile, ScratchFilesHaveNoName) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows names a scratch file until it is closed";
#else
  const char* before = std::getenv("TMPDIR");
  // Copied because setenv may invalidate what getenv returned; `before` is later only compared
  // with null, to tell an unset TMPDIR from an empty one.
  const std::string saved = before == nullptr ? "" : before;
  ::setenv("TMPDIR", folder_.c_str(), 1);
  std::FILE* scratch = open_scratch_file();
  if (before == nullptr) {
    ::unsetenv("TMPDIR");
  } else {
    ::setenv("TMPDIR", saved.c_str(), 1);
  }
  // Checked only after TMPDIR is restored, because a failed ASSERT leaves the test at once.
  ASSERT_NE(scratch, nullptr);
  ASSERT_GE(std::fputs("held", scratch), 0);
  // A stream open for update needs a positioning call between writing and reading.
  std::rewind(scratch);
  char text[5] = {};
  EXPECT_EQ(std::fread(text, 1, 4, scratch), 4u);
  EXPECT_STREQ(text, "held");
  std::vector<std::string> names;
  // Listed while the scratch file is still open, as a file that vanished only on closing would go
  // unnoticed afterwards.
  for (const auto& entry : fs::directory_iterator(folder_)) {
    names.push_back(entry.path().filename().string());
  }
  std::fclose(scratch);
  EXPECT_EQ(names, std::vector<std::string>{"in.dat"});
#endif
}

}  // namespace
}  // namespace tobrevin
