// Making a conversion file in a scratch folder: what is written, and that
// every refusal leaves the folder exactly as it was.
#include "mkcnv/mkcnv.h"

#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "in_memory/record.h"
#include "fixtures/fixtures.h"

namespace tobrevin {
namespace {

namespace fs = std::filesystem;

// Every entry below a folder: a file's content, a symbolic link's target,
// nothing for a folder (whose name ends in "/").
std::map<std::string, Bytes> snapshot(const fs::path& folder) {
  std::map<std::string, Bytes> result;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    // Links are sorted out first because is_directory() follows them: a link to a folder would
    // pass for that folder, and a dangling one would be read as a file.
    if (entry.is_symlink()) {
      const std::string target = fs::read_symlink(entry.path()).string();
      // The "@" keeps a link apart from a plain file of the same name, so replacing one with the
      // other shows as a difference.
      result[name + "@"] = Bytes(target.begin(), target.end());
    } else if (entry.is_directory()) {
      result[name + "/"] = Bytes{};
    } else {
      result[name] = read_file(entry.path().string());
    }
  }
  return result;
}

class WriteConversionFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    folder_ = fs::temp_directory_path() / ("tobrevin-mkcnv-" + std::to_string(random()));
    fs::create_directories(folder_);
    // Written from the members, not made here, so a test can assign another pair and run SetUp
    // again to get it on disk.
    write_file(path("old.dat"), old_file_);
    write_file(path("new.dat"), new_file_);
    // Clears what an earlier row set, above all `force`, which would otherwise let the next row's
    // refusal pass.
    request_ = ConversionRequest{};
    request_.old_path = path("old.dat");
    request_.new_path = path("new.dat");
    request_.output_path = path("out.cnv");
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  fs::path folder_;
  // The default pair grows from 1024 to 1280 bytes, so OLD has no tail past NEW to carry.
  Bytes old_file_ = make_data_file(1024, 21, 1);
  Bytes new_file_ = make_data_file(1280, 26, 2);
  ConversionRequest request_;

  // The file mkcnv writes by default: the masks, then the record of both.
  Bytes recorded(const Bytes& masks) const { return with_record(masks, old_file_, new_file_); }
};

TEST_F(WriteConversionFile, WritesTheConversionAndNothingElse) {
  const ConversionResult result = write_conversion_file(request_);
  EXPECT_EQ(result.outcome, ConversionOutcome::Written);
  EXPECT_EQ(result.length, 1280u + RECORD_SIZE);
  EXPECT_EQ(read_file(path("out.cnv")), recorded(make_conversion(old_file_, new_file_)));
  EXPECT_EQ(snapshot(folder_).size(), 3u);
}

// Without the record the file is the masks alone, byte for byte, for a
// growing pair and, with the old file's rest or without it, a shrinking one.
TEST_F(WriteConversionFile, NoRecordWritesTheMasksAlone) {
  request_.record = false;
  ConversionResult result = write_conversion_file(request_);
  EXPECT_EQ(result.outcome, ConversionOutcome::Written);
  EXPECT_EQ(result.length, 1280u);
  EXPECT_EQ(read_file(path("out.cnv")), make_conversion(old_file_, new_file_));

  old_file_ = make_data_file(1280, 21, 3);
  new_file_ = make_data_file(1024, 26, 4);
  TearDown();
  SetUp();
  request_.record = false;
  EXPECT_EQ(write_conversion_file(request_).outcome, ConversionOutcome::Written);
  EXPECT_EQ(read_file(path("out.cnv")), make_reversible_conversion(old_file_, new_file_));
  request_.force = true;
  request_.minimal = true;
  EXPECT_EQ(write_conversion_file(request_).outcome, ConversionOutcome::Written);
  EXPECT_EQ(read_file(path("out.cnv")), make_conversion(old_file_, new_file_));
}

// The record holds whole files, which are read no further than the
// largest data file: a longer one is refused unless the record is left out.
TEST_F(WriteConversionFile, AFileLongerThanAnyDataFileNeedsNoRecord) {
  new_file_.resize(static_cast<std::size_t>(MAX_DECLARED_LENGTH) + 1, 0);
  TearDown();
  SetUp();
  const auto before = snapshot(folder_);
  const ConversionResult refused = write_conversion_file(request_);
  EXPECT_EQ(refused.outcome, ConversionOutcome::TooLongForRecord);
  EXPECT_FALSE(refused.too_long_is_old);
  EXPECT_EQ(snapshot(folder_), before);
  request_.record = false;
  EXPECT_EQ(write_conversion_file(request_).outcome, ConversionOutcome::Written);
}

TEST_F(WriteConversionFile, ReplacesOnlyWhenForced) {
  struct Row {
    const char* name;
    std::function<void()> setup;
  };
  const Row rows[] = {
      {"a file", [&] { write_file(path("out.cnv"), Bytes{1, 2, 3}); }},
      {"a symbolic link to nowhere", [&] { fs::create_symlink("nowhere", path("out.cnv")); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    row.setup();
    const auto before = snapshot(folder_);
    const ConversionResult refused = write_conversion_file(request_);
    EXPECT_EQ(refused.outcome, ConversionOutcome::OutputRefused);
    EXPECT_EQ(refused.refusal, OutputRefusal::Exists);
    EXPECT_EQ(snapshot(folder_), before);
    request_.force = true;
    EXPECT_EQ(write_conversion_file(request_).outcome, ConversionOutcome::Written);
    EXPECT_EQ(read_file(path("out.cnv")), recorded(make_conversion(old_file_, new_file_)));
  }
}

// When OLD is longer than NEW its tail is carried, unless left out.
TEST_F(WriteConversionFile, CarriesTheOldTailUnlessMinimal) {
  old_file_ = make_data_file(1280, 21, 3);
  new_file_ = make_data_file(1024, 27, 4);
  TearDown();
  SetUp();
  ConversionResult result = write_conversion_file(request_);
  EXPECT_EQ(result.outcome, ConversionOutcome::Written);
  EXPECT_EQ(result.length, 1280u + RECORD_SIZE);
  EXPECT_EQ(result.left_out, 0);
  EXPECT_EQ(result.new_release, 27);
  EXPECT_EQ(read_file(path("out.cnv")), recorded(make_reversible_conversion(old_file_, new_file_)));

  request_.force = true;
  request_.minimal = true;
  result = write_conversion_file(request_);
  EXPECT_EQ(result.outcome, ConversionOutcome::Written);
  EXPECT_EQ(result.length, 1024u + RECORD_SIZE);
  EXPECT_EQ(result.left_out, 256);
  EXPECT_EQ(read_file(path("out.cnv")), recorded(make_conversion(old_file_, new_file_)));
}

// What an interrupted earlier run left beside OUTPUT is neither in the way
// nor written over.
TEST_F(WriteConversionFile, LeavesAnEarlierPartFileAlone) {
  write_file(path("out.cnv.part0"), Bytes{9});
  EXPECT_EQ(write_conversion_file(request_).outcome, ConversionOutcome::Written);
  EXPECT_EQ(read_file(path("out.cnv.part0")), (Bytes{9}));
  EXPECT_EQ(read_file(path("out.cnv")), recorded(make_conversion(old_file_, new_file_)));
}

// Each row spoils one thing in an otherwise sound setup and expects its own outcome, with the
// folder unchanged.
TEST_F(WriteConversionFile, RefusalsWriteNothing) {
  Bytes old_damaged = old_file_;
  // Offset 700 lies in the checksummed range, 64 to 1023, and flipping its lowest bit moves the
  // sum by exactly one, so the checksum cannot still match.
  old_damaged[700] ^= 1;
  Bytes new_tiny = new_file_;
  // A declared length of 60 leaves no byte to sum, so the checksum 0 set next matches, and only
  // the length is wrong.
  set_declared_length(new_tiny, 60);
  set_declared_checksum(new_tiny, 0);
  struct Row {
    const char* name;
    std::function<void()> setup;  // changes to the sound pair and request
    ConversionOutcome expected;
    OutputRefusal refusal = OutputRefusal::None;
  };
  // The 63-byte old file still holds 21 at offset 3, but without a full header it counts as not
  // release 21. The link rows reach an input under another name, which comparing path strings
  // would miss.
  const Row rows[] = {
      {"old file missing", [&] { request_.old_path = path("missing.dat"); },
       ConversionOutcome::OldUnreadable},
      {"new file is a folder", [&] { request_.new_path = folder_.string(); },
       ConversionOutcome::NewUnreadable},
      {"old file is release 26", [&] { request_.old_path = path("new.dat"); },
       ConversionOutcome::OldNotRelease21},
      {"old file has no header", [&] { write_file(path("old.dat"), cut(old_file_, 63)); },
       ConversionOutcome::OldNotRelease21},
      {"old file damaged", [&] { write_file(path("old.dat"), old_damaged); },
       ConversionOutcome::OldNotSound},
      {"old file cut short", [&] { write_file(path("old.dat"), cut(old_file_, 1020)); },
       ConversionOutcome::OldNotSound},
      {"new file declares less than a header", [&] { write_file(path("new.dat"), new_tiny); },
       ConversionOutcome::NewNotSound},
      {"new file cut short", [&] { write_file(path("new.dat"), cut(new_file_, 1000)); },
       ConversionOutcome::NewNotSound},
      {"output is the old file", [&] { request_.output_path = path("old.dat"); },
       ConversionOutcome::OutputRefused, OutputRefusal::IsInput},
      {"output is the new file by another path",
       [&] { request_.output_path = (folder_ / "." / "new.dat").string(); },
       ConversionOutcome::OutputRefused, OutputRefusal::IsInput},
      {"output is a hard link to the old file",
       [&] { fs::create_hard_link(path("old.dat"), path("out.cnv")); },
       ConversionOutcome::OutputRefused, OutputRefusal::IsInput},
      {"output is a symbolic link to the new file",
       [&] { fs::create_symlink(path("new.dat"), path("out.cnv")); },
       ConversionOutcome::OutputRefused, OutputRefusal::IsInput},
      {"output is a folder", [&] { fs::create_directory(path("out.cnv")); },
       ConversionOutcome::OutputRefused, OutputRefusal::IsFolder},
      {"output's folder does not exist", [&] { request_.output_path = path("none/out.cnv"); },
       ConversionOutcome::WriteFailed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    request_.force = true;  // so that only the refusal named can stop it
    // Must follow SetUp, which would undo the row's changes to the files and the request.
    row.setup();
    // Taken after the row's own changes, so that only what the call does can make a difference.
    const auto before = snapshot(folder_);
    const ConversionResult result = write_conversion_file(request_);
    EXPECT_EQ(result.outcome, row.expected);
    EXPECT_EQ(result.refusal, row.refusal);
    // This also covers the failed write: neither the folder "none" nor a part file may appear.
    EXPECT_EQ(snapshot(folder_), before);
  }
}

}  // namespace
}  // namespace tobrevin
