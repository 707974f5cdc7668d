// Whole data files read from a stream: what is kept in memory, and the look
// over all the stream held, a longer file included.
#include "in_memory/data_file.h"

#include <gtest/gtest.h>

#include "fixtures/fixtures.h"

namespace tobrevin {
namespace {

// Each row checks two sizes: the bytes kept, which stop at MAX_DECLARED_LENGTH, and the length
// counted, which stops one byte later.
TEST(ReadDataFile, KeepsWhatADeclaredLengthCanCoverAndCountsTheRest) {
  struct Row {
    const char* name;
    Bytes content;
    std::size_t kept;
    std::int32_t counted;
  };
  const Bytes largest = make_data_file(MAX_DECLARED_LENGTH, 21, 3);
  Bytes larger = largest;
  larger.insert(larger.end(), 100000, 0x5A);
  const Row rows[] = {
      {"empty", Bytes{}, 0, 0},
      {"small", make_data_file(1024, 21, 1), 1024, 1024},
      {"largest", largest, largest.size(), MAX_DECLARED_LENGTH},
      {"one byte larger", cut(larger, largest.size() + 1), largest.size(),
       MAX_DECLARED_LENGTH + 1},
      {"larger: counted only to one byte past the largest", larger, largest.size(),
       MAX_DECLARED_LENGTH + 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::FILE* stream = stream_of(row.content);
    DataFile file;
    EXPECT_TRUE(read_data_file(stream, file));
    std::fclose(stream);
    EXPECT_EQ(file.look.actual_length, row.counted);
    EXPECT_EQ(file.look.longer_than_any, row.counted > MAX_DECLARED_LENGTH);
    // The look is taken before the extra byte is dropped, so in the last two rows the count is one
    // more than the bytes held.
    EXPECT_EQ(file.bytes, cut(row.content, row.kept));
  }
}

TEST(ReadDataFile, AFolderCannotBeRead) {
  std::FILE* stream = std::fopen(".", "rb");
  if (stream == nullptr) GTEST_SKIP() << "this system does not open folders as files";
  DataFile file;
  // Where a folder does open, reading it gives no bytes, just as an empty file would. The stream's
  // error flag tells the two apart, so the result here is false while the empty row above gives
  // true.
  EXPECT_FALSE(read_data_file(stream, file));
  std::fclose(stream);
}

}  // namespace
}  // namespace tobrevin
