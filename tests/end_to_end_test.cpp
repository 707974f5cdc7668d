// The cases that mean the same on Linux, Windows and DOS (the table in
// fixtures/shared_cases.cpp), run by the built tool in scratch folders: the
// whole console, the exit status and every file left behind.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "fixtures/shared_cases.h"
#include "tests/end_to_end.h"

namespace tobrevin {
namespace {

// The cases that mean the same on every system (fixtures/shared_cases.h),
// each in a fresh folder: the whole console, the status and every file.
TEST_F(EndToEnd, SharedCases) {
  for (const SharedCase& row : shared_cases()) {
    SCOPED_TRACE(row.name);
    CaseFolder folder;
    folder.path = folder_;
    row.setup(folder);
    const Snapshot before = snapshot(folder_);
    const ToolRun result = run(typed_line(row, "\n"));
    EXPECT_EQ(result.output, transcript(row.line));
    EXPECT_EQ(result.status, row.status);
    Snapshot expected = before;
    const std::string new_data(folder.new_file.begin(), folder.new_file.end());
    switch (row.afterwards) {
      case Afterwards::Unchanged:
        break;
      case Afterwards::Replaced:
        expected.erase("tobrevin.tmp");
        expected[row.file] = new_data;
        break;
      case Afterwards::NewInTemporary:
        expected["tobrevin.tmp"] = new_data;
        break;
    }
    EXPECT_EQ(snapshot(folder_), expected);
    remove_tree(folder_);
    folder_ = make_scratch_folder();
  }
}

// The bytes of the shared case "line end and Ctrl+Z bytes as data" are
// there: many of each in the data file, the new file and the conversion.
TEST(SharedCases, LineEndBytesAreInEveryFile) {
  Bytes old_file = make_data_file(1024, 21, 1);
  Bytes new_file = make_data_file(1280, 26, 2);
  put_line_end_bytes(old_file, new_file);
  const Bytes conversion = make_conversion(old_file, new_file);
  const Bytes* const files[] = {&old_file, &new_file, &conversion};
  for (const std::uint8_t byte : {10, 13, 26}) {
    SCOPED_TRACE(static_cast<int>(byte));
    for (const Bytes* file : files) {
      EXPECT_GT(std::count(file->begin(), file->end(), byte), 10);
    }
  }
  EXPECT_EQ(judge_soundness(old_file), Soundness::Sound);
  EXPECT_EQ(judge_soundness(new_file), Soundness::Sound);
}

}  // namespace
}  // namespace tobrevin
