// Reading the typed name: line ends, carriage returns, Ctrl+Z and the
// names that are refused rather than cut, and failures to read.
#include "update/update_run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <sys/types.h>

namespace tobrevin {
namespace {

struct NameCase {
  const char* name;
  std::string input;
  NameResult expected;
  std::string typed;  // the buffer's content afterwards, when Ok
};

TEST(ReadName, LinesAsTyped) {
  const std::string longest(81, 'n');
  const NameCase rows[] = {
      {"plain line", "tobrevin.dat\n", NameResult::Ok, "tobrevin.dat"},
      {"only the first line", "first.dat\nsecond.dat\n", NameResult::Ok, "first.dat"},
      {"no line feed at the end", "tobrevin.dat", NameResult::Ok, "tobrevin.dat"},
      {"Enter alone", "\n", NameResult::Ok, ""},
      {"end of input at once", "", NameResult::Ok, ""},
      {"CR LF line end", "tobrevin.dat\r\n", NameResult::Ok, "tobrevin.dat"},
      {"carriage returns inside", "\rtob\rrevin.dat\r\r\n", NameResult::Ok, "tobrevin.dat"},
      {"Ctrl+Z ends the name", "tobre\x1avin.dat\n", NameResult::Ok, "tobre"},
      {"spaces are kept", "  my data.dat \n", NameResult::Ok, "  my data.dat "},
      {"case is kept", "ToBrevin.DAT\n", NameResult::Ok, "ToBrevin.DAT"},
      {"a folder", "saves/tobrevin.dat\n", NameResult::Ok, "saves/tobrevin.dat"},
      {"81 characters", longest + "\n", NameResult::Ok, longest},
      {"81 characters and carriage returns", "\r" + longest + "\r\n", NameResult::Ok, longest},
      {"82 characters", longest + "x\n", NameResult::Refused, ""},
      {"a NUL byte", std::string("tob\0revin.dat\n", 14), NameResult::Refused, ""},
  };
  for (const NameCase& row : rows) {
    SCOPED_TRACE(row.name);
    std::FILE* input = std::tmpfile();
    std::fwrite(row.input.data(), 1, row.input.size(), input);
    std::rewind(input);
    char name[NAME_BUFFER_SIZE] = {};
    EXPECT_EQ(read_name(input, name), row.expected);
    if (row.expected == NameResult::Ok) {
      EXPECT_EQ(std::string(name), row.typed);
    }
    std::fclose(input);
  }
}

// A refused line is read to its end, so that nothing after the run (the
// wait for Enter in a console window of the tool's own) takes its rest.
TEST(ReadName, RefusedLineIsReadToItsEnd) {
  const std::string rows[] = {std::string(82, 'n'), std::string("tob\0revin.dat", 13)};
  for (const std::string& line : rows) {
    SCOPED_TRACE(line.size());
    std::FILE* input = std::tmpfile();
    const std::string text = line + "\r\nnext\n";
    std::fwrite(text.data(), 1, text.size(), input);
    std::rewind(input);
    char name[NAME_BUFFER_SIZE] = {};
    EXPECT_EQ(read_name(input, name), NameResult::Refused);
    char rest[16] = {};
    EXPECT_STREQ(std::fgets(rest, sizeof rest, input), "next\n");
    std::fclose(input);
  }
}

TEST(ReadName, NothingTypedKeepsTheBuffer) {
  for (const char* input : {"", "\n", "\r\n", "\x1a"}) {
    SCOPED_TRACE(input);
    std::FILE* stream = std::tmpfile();
    std::fputs(input, stream);
    std::rewind(stream);
    char name[NAME_BUFFER_SIZE] = "before";
    EXPECT_EQ(read_name(stream, name), NameResult::Ok);
    EXPECT_STREQ(name, "before");
    std::fclose(stream);
  }
}

// Standard input that gives `text` and then fails to read.
struct FailingInput {
  std::string text;
  std::size_t at = 0;
};

ssize_t read_then_fail(void* cookie, char* buffer, std::size_t size) {
  FailingInput& input = *static_cast<FailingInput*>(cookie);
  if (input.at == input.text.size()) {
    errno = EIO;
    return -1;
  }
  const std::size_t count = std::min(size, input.text.size() - input.at);
  std::memcpy(buffer, input.text.data() + input.at, count);
  input.at += count;
  return static_cast<ssize_t>(count);
}

// A failure to read is not the end of the line: what came before it may be
// a cut name. Only a line already ended stands.
TEST(ReadName, ReadFailures) {
  const NameCase rows[] = {
      {"at once", "", NameResult::Unreadable, ""},
      {"after the first characters", "tob", NameResult::Unreadable, ""},
      {"after a carriage return", "tobrevin.dat\r", NameResult::Unreadable, ""},
      {"after the line feed", "tobrevin.dat\nmore", NameResult::Ok, "tobrevin.dat"},
      {"after Ctrl+Z", "tob\x1arevin", NameResult::Ok, "tob"},
  };
  for (const NameCase& row : rows) {
    SCOPED_TRACE(row.name);
    FailingInput failing{row.input};
    std::FILE* input = fopencookie(&failing, "r", {read_then_fail, nullptr, nullptr, nullptr});
    ASSERT_NE(input, nullptr);
    char name[NAME_BUFFER_SIZE] = "before";
    EXPECT_EQ(read_name(input, name), row.expected);
    EXPECT_EQ(std::string(name), row.expected == NameResult::Ok ? row.typed : "before");
    std::fclose(input);
  }
  SCOPED_TRACE("a folder");
  std::FILE* folder = std::fopen(".", "r");
  ASSERT_NE(folder, nullptr);
  char name[NAME_BUFFER_SIZE] = {};
  EXPECT_EQ(read_name(folder, name), NameResult::Unreadable);
  std::fclose(folder);
}

}  // namespace
}  // namespace tobrevin
