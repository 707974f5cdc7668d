// Rebuilding the old file in a scratch folder: what is written and what a
// result reports, and that every refusal leaves the folder as it was.
#include "revert/revert.h"

#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "fixtures/fixtures.h"

namespace tobrevin {
namespace {

namespace fs = std::filesystem;

// Every file below a folder with its content.
std::map<std::string, Bytes> contents(const fs::path& folder) {
  std::map<std::string, Bytes> result;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Keys are relative to the folder, so the maps of two calls on it compare directly. A
    // subfolder is entered with empty content, so a stray one also shows as a difference.
    result[fs::relative(entry.path(), folder).string()] =
        entry.is_regular_file() ? read_file(entry.path().string()) : Bytes{};
  }
  return result;
}

// Each test starts with new.dat and pair.cnv in a folder of its own, without old.dat, and with a
// request that names all three.
class WriteRevertedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    folder_ = fs::temp_directory_path() / ("tobrevin-revert-" + std::to_string(random()));
    fs::create_directories(folder_);
    write_file(path("new.dat"), new_file_);
    write_file(path("pair.cnv"), make_reversible_conversion(old_file_, new_file_));
    // The table test calls SetUp again for each row, and some rows change output_path, so the
    // request starts afresh here.
    request_ = RevertRequest{};
    request_.new_path = path("new.dat");
    request_.conversion_path = path("pair.cnv");
    request_.output_path = path("old.dat");
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  fs::path folder_;
  // The old file is 256 bytes longer than the new one. A conversion file of only 1024 bytes
  // therefore lacks the old tail, which the first refusal row relies on.
  Bytes old_file_ = make_data_file(1280, 21, 1);
  Bytes new_file_ = make_data_file(1024, 26, 2);
  RevertRequest request_;
};

TEST_F(WriteRevertedFile, WritesTheOldFileAndNothingElse) {
  const RevertResult result = write_reverted_file(request_);
  EXPECT_EQ(result.refusal, OutputRefusal::None);
  EXPECT_EQ(result.rebuild.outcome, RebuildOutcome::Rebuilt);
  EXPECT_EQ(result.rebuild.old_length, 1280);
  EXPECT_EQ(read_file(path("old.dat")), old_file_);
  // The two inputs and old.dat make three; a temporary file left behind would make four.
  EXPECT_EQ(contents(folder_).size(), 3u);
}

TEST_F(WriteRevertedFile, RefusalsWriteNothing) {
  struct Row {
    const char* name;
    // Runs after SetUp, so that its change to the files or the request is not overwritten.
    std::function<void()> setup;
    RebuildOutcome expected;
    OutputRefusal refusal;
    std::int64_t conversion_length;  // reported, or -1
    std::int32_t old_length;         // reported, or -1
  };
  const Row rows[] = {
      {"the conversion file stops before the old length",
       [&] { write_file(path("pair.cnv"), make_conversion(old_file_, new_file_)); },
       RebuildOutcome::ConversionTooShort, OutputRefusal::None, 1024, 1280},
      {"the conversion file stops before the length field",
       [&] { write_file(path("pair.cnv"), Bytes(27, 0)); }, RebuildOutcome::ConversionTooShort,
       OutputRefusal::None, 27, -1},
      {"the conversion file of another pair",
       [&] {
         // Both lengths are as in the matching pair, so only the content gives the mismatch away.
         write_file(path("pair.cnv"),
                    make_reversible_conversion(old_file_, make_data_file(1024, 26, 3)));
       },
       RebuildOutcome::WrongConversion, OutputRefusal::None, 1280, 1280},
      {"a result of release 20",
       [&] {
         write_file(path("pair.cnv"),
                    make_reversible_conversion(make_data_file(1280, 20, 1), new_file_));
       },
       RebuildOutcome::NotRelease21, OutputRefusal::None, 1280, 1280},
      {"NEW not sound", [&] { write_file(path("new.dat"), cut(new_file_, 1000)); },
       RebuildOutcome::NewNotSound, OutputRefusal::None, -1, -1},
      {"OUTPUT is the conversion file", [&] { request_.output_path = path("pair.cnv"); },
       RebuildOutcome::Rebuilt, OutputRefusal::IsInput, -1, -1},
      {"OUTPUT exists", [&] { write_file(path("old.dat"), Bytes{5}); },
       RebuildOutcome::Rebuilt, OutputRefusal::Exists, -1, -1},
      {"OUTPUT's folder does not exist", [&] { request_.output_path = path("no/old.dat"); },
       RebuildOutcome::WriteFailed, OutputRefusal::None, -1, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Removes the previous folder first, because SetUp puts a new random name in folder_ and the
    // old folder would stay on disk.
    TearDown();
    SetUp();
    row.setup();
    // Taken after the row's setup, so the one-byte old.dat of the "OUTPUT exists" row must survive
    // too.
    const auto before = contents(folder_);
    const RevertResult result = write_reverted_file(request_);
    // The rows with a refusal also expect Rebuilt here, so the outcome alone does not tell that a
    // file was written.
    EXPECT_EQ(result.rebuild.outcome, row.expected);
    EXPECT_EQ(result.refusal, row.refusal);
    EXPECT_EQ(result.rebuild.conversion_length, row.conversion_length);
    EXPECT_EQ(result.rebuild.old_length, row.old_length);
    EXPECT_EQ(contents(folder_), before);
  }
}

}  // namespace
}  // namespace tobrevin
