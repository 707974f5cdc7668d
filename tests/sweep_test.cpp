// The built tool on every cut of both inputs and every flipped header byte:
// each run ends as the plainly written rules predict, and a failed run
// leaves the folder exactly as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "in_memory/record.h"
#include "fixtures/reference_pass.h"
#include "tests/reliability_support.h"
#include "tests/scratch_folder.h"

namespace tobrevin {
namespace {

class Sweep : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    folder_ = make_scratch_folder();
    const bool grows = std::string(GetParam()) == "grows";
    old_file_ = make_data_file(grows ? 1024 : 1280, 21, 1);
    new_file_ = make_data_file(grows ? 1280 : 1024, 26, 2);
    conversion_ = make_conversion(old_file_, new_file_);
  }
  void TearDown() override { remove_tree(folder_); }

  // One run on the given inputs; returns what the rules predict for it.
  PatchResult check(const Bytes& data, const Bytes& conversion) {
    write_file(folder_ + "/tobrevin.dat", data);
    write_file(folder_ + "/tobrevin.cnv", conversion);
    std::remove((folder_ + "/tobrevin.tmp").c_str());
    const ReferenceRun expected = reference_pass(data, conversion);
    const ToolRun run = run_tool(folder_, "tobrevin.dat\n");
    EXPECT_EQ(run.output, transcript(expected_line(expected.result)));
    const std::vector<std::string> names = list_folder(folder_);
    EXPECT_EQ(names, (std::vector<std::string>{"tobrevin.cnv", "tobrevin.dat"}));
    EXPECT_EQ(read_file(folder_ + "/tobrevin.cnv"), conversion);
    if (expected.result == PatchResult::Ok) {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(read_file(folder_ + "/tobrevin.dat"), expected.written);
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(read_file(folder_ + "/tobrevin.dat"), data);
    }
    ++runs_;
    return expected.result;
  }

  std::string folder_;
  Bytes old_file_, new_file_, conversion_;
  int runs_ = 0;
};

TEST_P(Sweep, DataFileCutAtEveryLength) {
  for (std::size_t length = 0; length <= old_file_.size(); ++length) {
    SCOPED_TRACE("data file cut to " + std::to_string(length) + " bytes");
    const PatchResult result = check(cut(old_file_, length), conversion_);
    EXPECT_EQ(result == PatchResult::Ok, length == old_file_.size());
  }
  RecordProperty("runs", runs_);
}

TEST_P(Sweep, ConversionFileCutAtEveryLength) {
  for (std::size_t length = 0; length <= conversion_.size(); ++length) {
    SCOPED_TRACE("conversion file cut to " + std::to_string(length) + " bytes");
    const PatchResult result = check(old_file_, cut(conversion_, length));
    EXPECT_EQ(result == PatchResult::Ok, length == conversion_.size());
  }
  RecordProperty("runs", runs_);
}

// The publisher's record after masks whose result keeps both checksums but
// is not the publisher's file (one body byte up by 1, another down by 1):
// the record refuses it, and the record cut at any length or with any byte
// flipped is ignored, so the same masks are taken.
TEST_P(Sweep, RecordCutAtEveryLengthAndEveryByteFlipped) {
  Bytes masks = conversion_;
  std::size_t up = 64, down = 65;
  while (new_file_[up] == 255) ++up;
  while (down == up || new_file_[down] == 0) ++down;
  masks[up] ^= static_cast<std::uint8_t>(new_file_[up] ^ (new_file_[up] + 1));
  masks[down] ^= static_cast<std::uint8_t>(new_file_[down] ^ (new_file_[down] - 1));
  const Bytes recorded = with_record(masks, old_file_, new_file_);
  EXPECT_EQ(check(old_file_, recorded), PatchResult::ChecksumMismatch);
  EXPECT_EQ(check(old_file_, with_record(conversion_, old_file_, new_file_)), PatchResult::Ok);
  for (std::size_t length = masks.size(); length < recorded.size(); ++length) {
    SCOPED_TRACE("record cut to " + std::to_string(length - masks.size()) + " bytes");
    EXPECT_EQ(check(old_file_, cut(recorded, length)), PatchResult::Ok);
  }
  for (std::size_t at = masks.size(); at < recorded.size(); ++at) {
    SCOPED_TRACE("record byte " + std::to_string(at - masks.size()) + " flipped");
    Bytes flipped = recorded;
    flipped[at] ^= 0x01;
    EXPECT_EQ(check(old_file_, flipped), PatchResult::Ok);
  }
}

// Where both inputs end at once, the data file is the one named.
TEST_P(Sweep, BothFilesCutAtEveryCommonLength) {
  const std::size_t shorter = std::min(old_file_.size(), conversion_.size());
  for (std::size_t length = 0; length < shorter; ++length) {
    SCOPED_TRACE("both files cut to " + std::to_string(length) + " bytes");
    EXPECT_EQ(check(cut(old_file_, length), cut(conversion_, length)), PatchResult::DataReadError);
  }
  RecordProperty("runs", runs_);
}

// Outside the release byte and the length and checksum fields, a header
// byte takes part in nothing but the XOR; the new release byte is not checked.
TEST_P(Sweep, EveryHeaderByteFlipped) {
  for (std::int32_t offset = 0; offset < CHECKSUM_START; ++offset) {
    SCOPED_TRACE("header byte " + std::to_string(offset) + " flipped");
    const bool in_fields = offset >= LENGTH_OFFSET && offset < CHECKSUM_OFFSET + 2;
    const std::size_t at = static_cast<std::size_t>(offset);
    Bytes data = old_file_;
    data[at] ^= 0xFF;
    EXPECT_EQ(check(data, conversion_) == PatchResult::Ok, !in_fields && offset != RELEASE_OFFSET);
    Bytes conversion = conversion_;
    conversion[at] ^= 0xFF;
    EXPECT_EQ(check(old_file_, conversion) == PatchResult::Ok, !in_fields);
  }
  RecordProperty("runs", runs_);
}

INSTANTIATE_TEST_SUITE_P(Pairs, Sweep, ::testing::Values("grows", "shrinks"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace tobrevin
