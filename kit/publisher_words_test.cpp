// The publisher's words as the kit judges them: titles and links from a
// table of good and bad ones, notes files of every kind a publisher might
// hand over, real files in a scratch folder.
#include "kit/publisher_words.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace tobrevin {
namespace {

// Checks the judges of the publisher's words against tables of input and expected reason, where an
// empty reason means the input is taken. Titles, links and plain ASCII are tested on strings
// alone, while notes go through the NotesFile fixture, which writes each case to a real file in a
// scratch folder. The tables compare only the start of each message, so a row can leave out its
// tail.
TEST(PublisherWords, TitlesThatEveryTextCanShow) {
  // Some literals below are split in two because a hex escape runs on through every hex digit:
  // without the split, the "def" or "b" after the bytes would be read as part of the last escape.
  const struct {
    const char* name;
    std::string title;
    std::string why;  // empty for a title that is taken
  } rows[] = {
      {"plain", "Brave New Maps 1.1", ""},
      {"markup is only characters", "<script>alert(1)</script>", ""},
      {"German and Japanese", "Neue Karten für 北の地", ""},
      {"eighty characters", std::string(80, 'x'), ""},
      {"empty", "", "empty"},
      {"eighty-one characters", std::string(81, 'x'), "longer than 80 characters"},
      {"a line feed", "one\ntwo", "holds a control character (U+000A)"},
      {"a tab", "one\ttwo", "holds a control character (U+0009)"},
      {"an escape", "red\x1b[31m", "holds a control character (U+001B)"},
      {"a C1 control", "x\xC2\x85", "holds a control character (U+0085)"},
      {"a right-to-left override", "abc\xE2\x80\xAE" "def", "holds a control character (U+202E)"},
      {"a line separator", "a\xE2\x80\xA8" "b", "holds a control character (U+2028)"},
      {"not UTF-8", "caf\xE9", "not UTF-8 text"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string why;
    EXPECT_EQ(judge_title(row.title, why), row.why.empty());
    // For a title that is taken this compares two empty strings, so the check above is the one
    // that counts there.
    EXPECT_EQ(why.substr(0, row.why.size()), row.why);
  }
}

TEST(PublisherWords, LinksThatAreAddressesOnTheWeb) {
  const struct {
    const char* name;
    std::string link;
    std::string why;
  } rows[] = {
      {"https", "https://example.org/tobrevin?page=1#top", ""},
      {"http with a port", "http://example.org:8080/", ""},
      {"percent-encoded", "https://example.org/%E5%9C%B0", ""},
      {"javascript", "javascript:alert(1)", "not an http:// or https:// address"},
      {"a file", "file:///etc/passwd", "not an http:// or https:// address"},
      {"upper-case scheme", "HTTPS://example.org/", "not an http:// or https:// address"},
      {"no host", "https:///path", "names no host"},
      {"nothing after the scheme", "https://", "names no host"},
      {"a space", "https://example.org/a b", "holds byte 0x20"},
      {"a quote", "https://example.org/\"x", "holds '\"'"},
      {"an angle bracket", "https://example.org/<x>", "holds '<'"},
      {"a non-ASCII letter", "https://example.org/ü", "holds byte 0xc3"},
      {"a line feed", "https://example.org/\n", "holds byte 0x0a"},
      {"too long", "https://example.org/" + std::string(500, 'a'), "longer than 512 characters"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string why;
    EXPECT_EQ(judge_link(row.link, why), row.why.empty());
    EXPECT_EQ(why.substr(0, row.why.size()), row.why);
  }
}

// Gives each test its own scratch folder, removed afterwards with whatever the test left in it, a
// FIFO included.
class NotesFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp puts the name it chose over the X's in place.
    char folder[] = "/tmp/tobrevin-notes-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    folder_ = folder;
  }
  void TearDown() override {
    std::system(("rm -rf '" + folder_ + "'").c_str());
  }
  // Reuses one file name; opening with "wb" empties the file first, so no row sees bytes of the
  // row before.
  std::string write(const std::string& bytes) {
    const std::string path = folder_ + "/notes.txt";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // Written by length, so the bytes reach the file exactly as the row has them, CRs and invalid
    // UTF-8 included.
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
  }
  std::string folder_;
};

TEST_F(NotesFile, IsReadAsLinesOfText) {
  const struct {
    const char* name;
    std::string bytes;
    std::string notes;  // as kept
    std::string why;    // empty for notes that are taken
  } rows[] = {
      {"lines", "New maps.\nFixed the bridge.\n", "New maps.\nFixed the bridge.", ""},
      {"CR LF, a byte-order mark, spaces and empty lines at the ends",
       "\xEF\xBB\xBF\r\n\r\nNew maps.  \r\n\r\nFixed.\r\n\r\n", "New maps.\n\nFixed.", ""},
      {"Japanese", "新しいマップ\n", "新しいマップ", ""},
      {"markup is only characters", "<script>alert(1)</script>", "<script>alert(1)</script>", ""},
      {"empty", "", "", "holds no text"},
      {"only empty lines", "\n  \n\r\n", "", "holds no text"},
      {"a tab", "one\ttwo\n", "", "holds a control character (U+0009) on line 1"},
      {"a lone CR", "one\rtwo\n", "", "holds a control character (U+000D) on line 1"},
      {"an escape on line 3", "a\nb\n\x1b[2J\n", "", "holds a control character (U+001B) on line 3"},
      {"a right-to-left override", "x\xE2\x80\xAEy\n", "", "holds a control character (U+202E)"},
      {"Latin-1", "caf\xE9\n", "", "not UTF-8 text"},
      {"forty-one lines",
       [] {
         std::string lines;
         // 41 lines of 5 bytes are 205 bytes, far below the size limit, so it is the line limit
         // that refuses them.
         for (int i = 0; i < 41; ++i) lines += "line\n";
         return lines;
       }(),
       "", "more than 40 lines"},
      {"too large", std::string(4097, 'x'), "", "larger than 4096 bytes"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Fresh for each row, so neither notes nor a reason carries over from the last one.
    std::string notes, why;
    EXPECT_EQ(read_notes(write(row.bytes), notes, why), row.why.empty()) << why;
    EXPECT_EQ(why.substr(0, row.why.size()), row.why);
    // Notes are compared only when taken, because read_notes sets them just before it returns
    // true.
    if (row.why.empty()) {
      EXPECT_EQ(notes, row.notes);
    }
  }
}

// Here the whole message must match. Nothing ever opens the FIFO for writing, so a plain blocking
// open for reading would hang the test instead of failing it.
TEST_F(NotesFile, IsARegularFileNeverWaitedOn) {
  std::string notes, why;
  EXPECT_FALSE(read_notes(folder_, notes, why));
  EXPECT_EQ(why, "not a regular file");
  const std::string fifo = folder_ + "/fifo";
  // Asserted, because without the FIFO the next call would meet a missing path and report a
  // different reason.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(read_notes(fifo, notes, why));
  EXPECT_EQ(why, "not a regular file");
  EXPECT_FALSE(read_notes(folder_ + "/missing", notes, why));
  EXPECT_EQ(why, "cannot be read");
}

// Markup passes because its characters are printable, and LF passes as the one control character
// let through; a tab does not.
TEST(PublisherWords, PlainAsciiIsPrintableAsciiAndLineFeeds) {
  EXPECT_TRUE(is_plain_ascii("New maps.\n<b>1.1</b>"));
  EXPECT_FALSE(is_plain_ascii("Karten für"));
  EXPECT_FALSE(is_plain_ascii("tab\there"));
}

}  // namespace
}  // namespace tobrevin
