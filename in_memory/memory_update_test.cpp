// The update into a memory stream, as the page runs it: the line after the
// pass and the close, with a pass that fails after writing part of a
// result, and a close that cannot write the last bytes.
#include "in_memory/memory_update.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "fixtures/fixtures.h"
#include "patch/outcome.h"

namespace tobrevin {
namespace {

TEST(UpdateInto, DoneOnlyWhenThePassAndTheCloseWork) {
  const SamplePairs pairs;
  Bytes tampered = pairs.grow;
  tampered[100] ^= 1;
  struct Row {
    const char* name;
    Bytes data;
    Bytes conversion;
    std::string line;
    Bytes held;  // what the memory holds after the close
  };
  const Row rows[] = {
      {"a sound pair", pairs.old1024, pairs.grow, DONE_LINE, pairs.new1280},
      // The pass wrote part of the new file before the data ran short: the
      // page must not offer it.
      {"the data file runs short", cut(pairs.old1024, 900), pairs.grow,
       "Error reading data file!", cut(pairs.new1280, 900)},
      {"a changed conversion file", pairs.old1024, tampered, "Checksum error!", Bytes{}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::FILE* data = stream_of(row.data);
    std::FILE* conversion = stream_of(row.conversion);
    char* bytes = nullptr;
    std::size_t size = 0;
    std::FILE* temporary = open_memstream(&bytes, &size);
    ASSERT_NE(temporary, nullptr);
    EXPECT_EQ(update_into(data, conversion, temporary), row.line);
    if (!row.held.empty()) {
      EXPECT_EQ(Bytes(bytes, bytes + size), row.held);
    }
    std::free(bytes);
    std::fclose(data);
    std::fclose(conversion);
  }
}

// /dev/full takes every byte into the stream's buffer and fails when the
// close writes them: the close is part of writing. A pass that fails keeps
// its own line even when the close fails too.
TEST(UpdateInto, AFailedCloseIsAWriteErrorAfterAPassThatWorked) {
  const SamplePairs pairs;
  const struct {
    const char* name;
    const Bytes& data;
    const char* line;
  } rows[] = {
      {"the pass worked", pairs.old1024, "Error writing tobrevin.tmp!"},
      {"the pass failed first", pairs.new1024, "Wrong version!"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::FILE* temporary = std::fopen("/dev/full", "wb");
    if (temporary == nullptr) GTEST_SKIP() << "this system has no /dev/full";
    std::FILE* data = stream_of(row.data);
    std::FILE* conversion = stream_of(pairs.grow);
    EXPECT_STREQ(update_into(data, conversion, temporary), row.line);
    std::fclose(data);
    std::fclose(conversion);
  }
}

}  // namespace
}  // namespace tobrevin
