// The update cut short by a power cut at every step: before each port call
// and each read and write of its files in turn, the machine stops, and only
// what was synced survives. Whatever the step, the data file must then be
// the old release or the new one, or gone with tobrevin.tmp holding the
// whole new file; and once the run has said how it ended, what it said.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "fixtures/fixtures.h"
#include "fixtures/reference_pass.h"
#include "patch/format.h"
#include "patch/outcome.h"
#include "platform/port_double.h"

namespace tobrevin {
namespace {

namespace fs = std::filesystem;

const char* const DATA_NAME = "a.dat";

// One way a run can go, and the line it ends with when no power is cut.
struct PowerCutCase {
  const char* name;
  Bytes data;
  Bytes conversion;
  std::optional<Bytes> leftover;  // a tobrevin.tmp from before the run
  std::vector<Step> failures;
  const char* line;
};

class PowerCut : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::current_path();
    folder_ = fs::temp_directory_path() / ("tobrevin-power-cut-" + std::to_string(::getpid()));
  }
  void TearDown() override {
    fs::current_path(home_);
    fs::remove_all(folder_);
  }

  // A fresh working folder holding the case's files.
  void lay_out(const PowerCutCase& row) {
    fs::current_path(home_);
    fs::remove_all(folder_);
    fs::create_directory(folder_);
    fs::current_path(folder_);
    write_file(DATA_NAME, row.data);
    write_file(CONVERSION_FILE_NAME, row.conversion);
    if (row.leftover) write_file(TEMPORARY_FILE_NAME, *row.leftover);
  }

  static RunScript script_of(const PowerCutCase& row, int power_cut) {
    RunScript script;
    script.input = std::string(DATA_NAME) + "\n";
    script.failures = row.failures;
    script.power_cut = power_cut;
    return script;
  }

  fs::path home_;
  fs::path folder_;
};

// Whether the run had written `line` before the power went.
bool said(const DoubleRun& run, const std::string& line) {
  for (const CallRecord& call : run.calls()) {
    if (call.call == Call::WriteLine && call.answer == Answer::None && call.text == line) {
      return true;
    }
  }
  return false;
}

const Bytes* find(const FolderContents& folder, const std::string& name) {
  const auto found = folder.find(name);
  return found == folder.end() ? nullptr : &found->second;
}

// What may be found after the power went: `updated` is the new data file
// when the pass could verify one, or null. Once the outcome `line` was
// written, it must hold too.
void expect_nothing_lost(const FolderContents& folder, const PowerCutCase& row,
                         const Bytes* updated, bool line_said) {
  const Bytes* data = find(folder, DATA_NAME);
  const Bytes* temporary = find(folder, TEMPORARY_FILE_NAME);
  const bool old_kept = data != nullptr && *data == row.data;
  const bool new_in_place = updated != nullptr && data != nullptr && *data == *updated;
  const bool new_aside = updated != nullptr && temporary != nullptr && *temporary == *updated;

  EXPECT_TRUE(old_kept || new_in_place || (data == nullptr && new_aside))
      << "data file " << (data == nullptr ? "gone" : "holds " + std::to_string(data->size()) +
                                                         " other bytes")
      << ", tobrevin.tmp " << (temporary == nullptr ? "gone" : "there");
  const Bytes* conversion = find(folder, CONVERSION_FILE_NAME);
  EXPECT_TRUE(conversion != nullptr && *conversion == row.conversion);
  // A sound leftover is somebody's data: no run may take it away.
  if (row.leftover && row.line == std::string(CANNOT_OPEN_TEMPORARY_LINE)) {
    EXPECT_TRUE(temporary != nullptr && *temporary == *row.leftover);
  }
  if (!line_said) return;
  const std::string line = row.line;
  if (line == DONE_LINE) {
    EXPECT_TRUE(new_in_place) << "after \"Done!\"";
    EXPECT_EQ(temporary, nullptr) << "after \"Done!\"";
  } else if (line == CANNOT_DELETE_LINE) {
    EXPECT_TRUE(old_kept && new_aside) << "after " << line;
  } else if (line == CANNOT_RENAME_LINE) {
    EXPECT_TRUE(new_aside && (old_kept || data == nullptr)) << "after " << line;
  } else {
    EXPECT_TRUE(old_kept) << "after " << line;
  }
}

// The double's own bookkeeping, which every power cut below relies on:
// bytes written to a file are lost at a power cut until the file is
// synced, and a name made or removed stands only once its folder is
// synced. A double that counted writes as synced at once would let a run
// without its fsync pass every power cut.
TEST_F(PowerCut, TheDoubleKeepsOnlyWhatWasSynced) {
  const SamplePairs pairs;
  lay_out({"kept", pairs.old1024, pairs.grow, {}, {}, DONE_LINE});
  const Bytes bytes = pairs.new1024;
  const FolderContents before = {{DATA_NAME, pairs.old1024}, {CONVERSION_FILE_NAME, pairs.grow}};
  FolderContents made = before;
  made[TEMPORARY_FILE_NAME] = {};
  FolderContents written = before;
  written[TEMPORARY_FILE_NAME] = bytes;
  FolderContents replaced = written;
  replaced.erase(DATA_NAME);

  DoubleRun run({});
  {
    SCOPED_TRACE("before the first call");
    EXPECT_EQ(run.states_after_power_cut(), (std::vector<FolderContents>{before}));
  }
  run.within([&] {
    const Port& port = double_port();
    std::FILE* file = nullptr;
    ASSERT_EQ(port.create_temporary_file(TEMPORARY_FILE_NAME, file), CreateResult::Created);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    ASSERT_TRUE(port.flush_file(file));
    EXPECT_EQ(read_file(TEMPORARY_FILE_NAME), bytes) << "the bytes did not reach the system";
    {
      SCOPED_TRACE("written and flushed, neither the file nor its folder synced");
      EXPECT_EQ(run.states_after_power_cut(), (std::vector<FolderContents>{before, made}));
    }
    ASSERT_TRUE(port.sync_file(file));
    {
      SCOPED_TRACE("the file synced, its folder not");
      EXPECT_EQ(run.states_after_power_cut(), (std::vector<FolderContents>{before, written}));
    }
    ASSERT_TRUE(port.close_file(file));
    ASSERT_TRUE(port.sync_folder_of(TEMPORARY_FILE_NAME));
    {
      SCOPED_TRACE("the file and its folder synced");
      EXPECT_EQ(run.states_after_power_cut(), (std::vector<FolderContents>{written}));
    }
    ASSERT_TRUE(port.remove_file(DATA_NAME));
    {
      SCOPED_TRACE("the data file removed, the folder not synced since");
      EXPECT_EQ(run.states_after_power_cut(), (std::vector<FolderContents>{written, replaced}));
    }
  });
}

// Every outcome of the pass, a leftover of each kind, and the late
// failures, each cut at every step of its run and once after its end.
TEST_F(PowerCut, NothingIsLostAtAnyStep) {
  const SamplePairs pairs;
  Bytes wrong_release = pairs.old1024;
  wrong_release[RELEASE_OFFSET] = 20;
  Bytes off_by_one = pairs.grow;
  off_by_one[CHECKSUM_OFFSET + 1] ^= 1;

  const PowerCutCase rows[] = {
      {"updated", pairs.old1024, pairs.grow, {}, {}, DONE_LINE},
      {"shrunk", pairs.old1280, pairs.shrink, {}, {}, DONE_LINE},
      {"wrong release", wrong_release, pairs.grow, {}, {}, "Wrong version!"},
      {"new checksum off by one", pairs.old1024, off_by_one, {}, {}, "Checksum error!"},
      {"data file cut short", cut(pairs.old1024, 700), pairs.grow, {}, {},
       "Error reading data file!"},
      {"conversion file cut short", pairs.old1024, cut(pairs.grow, 900), {}, {},
       "Error reading tobrevin.cnv!"},
      {"a write fails", pairs.old1024, pairs.grow, {}, {{Call::Write, 1}},
       "Error writing tobrevin.tmp!"},
      {"the data file cannot be deleted", pairs.old1024, pairs.grow, {},
       {{Call::RemoveFile, 1, DATA_NAME}}, CANNOT_DELETE_LINE},
      {"the rename fails", pairs.old1024, pairs.grow, {}, {{Call::RenameFile, 1}},
       CANNOT_RENAME_LINE},
      {"a sound leftover", pairs.old1024, pairs.grow, pairs.new1024, {},
       CANNOT_OPEN_TEMPORARY_LINE},
      {"a damaged leftover", pairs.old1024, pairs.grow, cut(pairs.new1024, 500), {}, DONE_LINE},
  };
  for (const PowerCutCase& row : rows) {
    SCOPED_TRACE(row.name);
    const ReferenceRun reference = reference_pass(row.data, row.conversion);
    const bool verified = reference.result == PatchResult::Ok;
    const Bytes* updated = verified ? &reference.written : nullptr;

    lay_out(row);
    DoubleRun whole(script_of(row, 0));
    whole.run();
    ASSERT_TRUE(said(whole, row.line)) << whole.console();
    const int steps = static_cast<int>(whole.calls().size());

    for (int cut_at = 1; cut_at <= steps + 1; ++cut_at) {
      SCOPED_TRACE("power cut before step " + std::to_string(cut_at) + " of " +
                   std::to_string(steps));
      lay_out(row);
      DoubleRun run(script_of(row, cut_at <= steps ? cut_at : 0));
      run.run();
      const std::vector<FolderContents> states = run.states_after_power_cut();
      ASSERT_FALSE(states.empty());
      for (const FolderContents& state : states) {
        expect_nothing_lost(state, row, updated, said(run, row.line));
      }
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace tobrevin
