// The DOS streams and console on Linux, over the stand-in for INT 21h:
// every byte arrives once and in order across buffer ends, whatever DOS
// hands over per call; failures and a full disk are reported and stay.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "dos/console.h"
#include "dos/dos_calls_stand_in.h"
#include "dos/dos_stream.h"
#include "platform/port.h"
#include "update/update_run.h"

namespace tobrevin {
namespace dos {
namespace {

constexpr Handle FILE_HANDLE = 5;

// `count` bytes that hold every value, the line ends and Ctrl+Z among them.
std::vector<std::uint8_t> varied_bytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  return bytes;
}

class DosStream : public ::testing::Test {
 protected:
  void SetUp() override { reset_stand_in(); }
  StandInFile& file() { return stand_in_file(FILE_HANDLE); }
  DosFile stream_{};
};

TEST_F(DosStream, ReadsEveryByteInOrderAcrossBuffers) {
  struct Row {
    const char* name;
    std::size_t size;
    unsigned most_per_read;
    std::vector<unsigned> chunks;  // 1 is a getc, more an fread, in turn
  };
  const Row rows[] = {
      {"byte by byte", 1500, 0xFFFF, {1}},
      {"the header, then blocks", 20000, 0xFFFF, {1, 1, 1, 4032, 4096}},
      {"blocks that straddle buffers", 5000, 0xFFFF, {511, 513, 1, 700}},
      {"DOS hands over few bytes per call", 3000, 100, {1, 1000, 7, 512}},
      {"a file of exactly one buffer", STREAM_BUFFER_SIZE, 0xFFFF, {1, 600}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    reset_stand_in();
    file().bytes = varied_bytes(row.size);
    file().most_per_read = row.most_per_read;
    start_stream(stream_, FILE_HANDLE, false);

    std::vector<std::uint8_t> read;
    std::vector<std::uint8_t> block(8192);
    for (std::size_t turn = 0; read.size() < row.size; ++turn) {
      const unsigned chunk = row.chunks[turn % row.chunks.size()];
      if (chunk == 1) {
        const int byte = get_byte(stream_);
        ASSERT_GE(byte, 0);
        read.push_back(static_cast<std::uint8_t>(byte));
      } else {
        const unsigned got = read_bytes(stream_, block.data(), chunk);
        ASSERT_EQ(got, std::min<std::size_t>(chunk, row.size - read.size()));
        read.insert(read.end(), block.begin(), block.begin() + got);
      }
    }
    EXPECT_EQ(read, file().bytes);
    EXPECT_EQ(get_byte(stream_), -1);
    EXPECT_EQ(read_bytes(stream_, block.data(), 100), 0u);
    EXPECT_FALSE(stream_.failed);
  }
}

TEST_F(DosStream, AFailedReadEndsTheStreamForGood) {
  file().bytes = varied_bytes(3000);
  file().failing_read = 2;
  start_stream(stream_, FILE_HANDLE, false);
  for (unsigned i = 0; i < STREAM_BUFFER_SIZE; ++i) ASSERT_EQ(get_byte(stream_), file().bytes[i]);
  EXPECT_EQ(get_byte(stream_), -1);
  EXPECT_TRUE(stream_.failed);
  // Nothing more is read, though the file goes on.
  std::uint8_t block[1024];
  EXPECT_EQ(read_bytes(stream_, block, sizeof block), 0u);
  EXPECT_EQ(get_byte(stream_), -1);
  EXPECT_EQ(file().reads, 2);
}

TEST_F(DosStream, ABlockReadThatFailsGivesWhatCameBefore) {
  file().bytes = varied_bytes(10000);
  file().most_per_read = 1000;
  file().failing_read = 3;
  start_stream(stream_, FILE_HANDLE, false);
  std::vector<std::uint8_t> block(4096);
  EXPECT_EQ(read_bytes(stream_, block.data(), 4096), 2000u);
  EXPECT_TRUE(stream_.failed);
  EXPECT_TRUE(std::equal(block.begin(), block.begin() + 2000, file().bytes.begin()));
}

TEST_F(DosStream, WritesEveryByteInOrderAndNeverAskForNoBytes) {
  const std::vector<std::uint8_t> bytes = varied_bytes(30000);
  const unsigned chunks[] = {1, 1, 63, 1, 4032, 4096, 700, 511, 512, 513, 1};
  start_stream(stream_, FILE_HANDLE, true);
  std::size_t written = 0;
  for (std::size_t turn = 0; written < bytes.size(); ++turn) {
    const unsigned chunk = static_cast<unsigned>(
        std::min<std::size_t>(chunks[turn % std::size(chunks)], bytes.size() - written));
    if (chunk == 1) {
      ASSERT_EQ(put_byte(stream_, bytes[written]), bytes[written]);
    } else {
      ASSERT_EQ(write_bytes(stream_, bytes.data() + written, chunk), chunk);
    }
    written += chunk;
  }
  EXPECT_TRUE(flush_stream(stream_));
  EXPECT_TRUE(flush_stream(stream_));
  EXPECT_EQ(file().bytes, bytes);
  for (const unsigned count : file().writes) EXPECT_GT(count, 0u);
  EXPECT_FALSE(stream_.failed);
}

// A full disk: DOS writes fewer bytes than asked and reports no error.
TEST_F(DosStream, AFullDiskIsAWriteFailure) {
  struct Row {
    const char* name;
    std::size_t room;
    unsigned block;  // 0: bytes one at a time
  };
  const Row rows[] = {
      {"a block", 1000, 4096},
      {"buffered bytes", 100, 0},
      {"the last buffered bytes, at the flush", 4096 + 10, 4096},
  };
  const std::vector<std::uint8_t> bytes = varied_bytes(8192 + 300);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    reset_stand_in();
    file().disk_room = row.room;
    start_stream(stream_, FILE_HANDLE, true);
    bool refused = false;
    for (std::size_t i = 0; i < bytes.size() && !refused;) {
      if (row.block == 0) {
        refused = put_byte(stream_, bytes[i]) != bytes[i];
        i += 1;
      } else {
        const unsigned count =
            static_cast<unsigned>(std::min<std::size_t>(row.block, bytes.size() - i));
        refused = write_bytes(stream_, bytes.data() + i, count) != count;
        i += count;
      }
    }
    EXPECT_FALSE(flush_stream(stream_));
    EXPECT_TRUE(stream_.failed);
    EXPECT_LE(file().bytes.size(), row.room);
  }
}

// The update's sync on DOS: the buffered bytes reach DOS, then the commit
// (AH=68h) puts the file on the disk. A commit that DOS refuses fails the
// sync, so that the run rolls back; only a DOS without the call passes.
TEST_F(DosStream, TheSyncWritesTheBufferThenCommitsAndTellsAFailedCommit) {
  constexpr unsigned WRITE_FAULT = 0x1D;
  constexpr unsigned ACCESS_DENIED = 0x05;
  struct Row {
    const char* name;
    unsigned commit_error;
    std::size_t disk_room;
    bool synced;
  };
  const std::size_t unlimited = ~std::size_t{0};
  const Row rows[] = {
      {"the commit succeeds", 0, unlimited, true},
      {"the commit meets a write fault", WRITE_FAULT, unlimited, false},
      {"the commit is refused", ACCESS_DENIED, unlimited, false},
      {"a DOS older than the call", ERROR_INVALID_FUNCTION, unlimited, true},
      {"the buffered bytes do not fit on the disk", 0, 100, false},
  };
  const std::vector<std::uint8_t> bytes = varied_bytes(300);  // less than a buffer
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    reset_stand_in();
    file().commit_error = row.commit_error;
    file().disk_room = row.disk_room;
    start_stream(stream_, FILE_HANDLE, true);
    ASSERT_EQ(write_bytes(stream_, bytes.data(), 300), 300u);
    EXPECT_EQ(commit_stream(stream_), row.synced);
    if (row.disk_room == unlimited) {
      EXPECT_EQ(file().bytes, bytes);
      // One commit, with every byte written before it.
      EXPECT_EQ(file().commits, std::vector<std::size_t>{300});
    }
  }
}

class DosConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_stand_in();
    start_console();
  }
  StandInFile& input() { return stand_in_file(STANDARD_INPUT); }
  StandInFile& output() { return stand_in_file(STANDARD_OUTPUT); }
  std::string printed() { return std::string(output().bytes.begin(), output().bytes.end()); }
};

TEST_F(DosConsole, ReadsEachByteAsItIsThenTheEnd) {
  const std::string typed = "a\r\n\x1a" "b";
  input().bytes.assign(typed.begin(), typed.end());
  for (const char c : typed) EXPECT_EQ(read_console_byte(), static_cast<unsigned char>(c));
  EXPECT_EQ(read_console_byte(), INPUT_END);
  EXPECT_EQ(input().reads, static_cast<int>(typed.size()) + 1);
}

TEST_F(DosConsole, AFailedReadIsTold) {
  input().bytes = {'a', 'b'};
  input().failing_read = 2;
  EXPECT_EQ(read_console_byte(), 'a');
  EXPECT_EQ(read_console_byte(), INPUT_FAILED);
}

TEST_F(DosConsole, EveryLineEndsInCarriageReturnAndLineFeed) {
  const std::string long_line(300, 'x');
  write_console_line("");
  write_console_line("\tThis program");
  write_console_line(long_line.c_str());
  EXPECT_EQ(printed(), "\r\n\tThis program\r\n" + long_line + "\r\n");
  for (const unsigned count : output().writes) EXPECT_GT(count, 0u);
  // A short line goes out in one call, whole.
  EXPECT_EQ(output().writes[1], 15u);
}

// The update's own line reading over the DOS console: carriage returns
// dropped, Ctrl+Z the end, 81 characters taken and 82 refused.
TEST_F(DosConsole, TheTypedNameAsTheUpdateReadsIt) {
  struct Row {
    const char* name;
    std::string typed;
    NameResult result;
    std::string name_read;
    std::size_t bytes_read;  // the line is read to its end, and no further
  };
  const std::string longest(81, 'n');
  const Row rows[] = {
      {"CR LF", "tobrevin.dat\r\nnext", NameResult::Ok, "tobrevin.dat", 14},
      {"a line feed alone", "tobrevin.dat\nnext", NameResult::Ok, "tobrevin.dat", 13},
      {"a backspace is a byte of the name", "a\bb\r\n", NameResult::Ok, "a\bb", 5},
      {"carriage returns inside", "to\rbrevin.dat\r\n", NameResult::Ok, "tobrevin.dat", 15},
      {"Ctrl+Z ends the name", "saves\\tobrevin.dat\x1a.old\r\n", NameResult::Ok,
       "saves\\tobrevin.dat", 19},
      {"81 characters", longest + "\r\n", NameResult::Ok, longest, 83},
      {"82 characters", longest + "x\r\nnext", NameResult::Refused, "", 84},
      {"no input", "", NameResult::Ok, "", 0},
  };
  Port port{};
  port.read_input_byte = read_console_byte;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    reset_stand_in();
    start_console();
    input().bytes.assign(row.typed.begin(), row.typed.end());
    char name[NAME_BUFFER_SIZE] = {};
    ASSERT_EQ(read_name(port, name), row.result);
    EXPECT_EQ(std::string(name), row.name_read);
    EXPECT_EQ(input().position, row.bytes_read);
    EXPECT_EQ(stand_in_console().screen, "");
  }
}

// The same over the keyboard, or another device, with its bytes as DOSBox
// hands them over, a key at a time: Enter is a lone CR, and the line is
// edited here. MS-DOS hands over a line it has edited itself, with CR LF.
TEST_F(DosConsole, TheNameTypedAtTheKeyboard) {
  constexpr unsigned KEYBOARD = DEVICE_BIT | CONSOLE_INPUT_BIT | 0x02;
  constexpr unsigned SERIAL_PORT = DEVICE_BIT;
  struct Row {
    const char* name;
    std::string keys;
    NameResult result;
    std::string name_read;
    std::size_t keys_read;  // no key after the line's end is read
    std::string screen;     // what the console put right on the screen
    int breaks = 0;         // INT 23h raised
    unsigned device = KEYBOARD;
  };
  const std::string longest(81, 'n');
  const std::string backspaces(19, '\b');
  const Row rows[] = {
      {"Enter, a CR alone", "tobrevin.dat\rnext", NameResult::Ok, "tobrevin.dat", 13, ""},
      {"a line that DOS edited, CR LF", "tobrevin.dat\r\nnext", NameResult::Ok, "tobrevin.dat",
       13, ""},
      {"a line feed (Ctrl+J)", "tobrevin.dat\nnext", NameResult::Ok, "tobrevin.dat", 13, ""},
      {"Backspace takes back a character", "tobx\brevin.dat\r", NameResult::Ok,
       "tobrevin.dat", 15, " \b"},
      {"Backspace past the line's start", "ab\b\b\bc\r", NameResult::Ok, "c", 7,
       " \b \b"},
      {"an empty line", "\rtobrevin.dat\r", NameResult::Ok, "", 1, ""},
      {"Ctrl+Z at the start ends the input", "\x1atobrevin.dat\r", NameResult::Ok, "", 1,
       "\b^Z"},
      {"Ctrl+Z after a name", "saves\\tobrevin.dat\x1a.old\r", NameResult::Ok,
       "saves\\tobrevin.dat", 19, "\b^Z"},
      {"Ctrl+C raises INT 23h, and the input has ended", "tob\x03revin.dat\r", NameResult::Ok,
       "", 4, "\b^C\r\n", 1},
      {"keys without a character are dropped", std::string("to\0Hb\0;.dat\r", 12),
       NameResult::Ok, "tob.dat", 12, "\b\b  \b\b\b\b  \b\b"},
      {"81 characters", longest + "\r", NameResult::Ok, longest, 82, ""},
      {"82 characters", longest + "x\rnext", NameResult::Refused, "", 83, ""},
      {"200 characters, longer than the line's room", std::string(200, 'n') + "\rnext",
       NameResult::Refused, "", 201, ""},
      {"100 characters taken back to 81", std::string(100, 'n') + backspaces + "\r",
       NameResult::Ok, longest, 120, [&] {
         std::string erased;
         for (int i = 0; i < 19; ++i) erased += " \b";
         return erased;
       }()},
      {"another device: edited, but nothing put on the screen", "ab\bc\r", NameResult::Ok,
       "ac", 5, "", 0, SERIAL_PORT},
      {"a device that gives nothing (NUL)", "", NameResult::Ok, "", 0, "", 0, SERIAL_PORT},
  };
  Port port{};
  port.read_input_byte = read_console_byte;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    reset_stand_in();
    input().device_info = row.device;
    input().most_per_read = 1;
    input().bytes.assign(row.keys.begin(), row.keys.end());
    start_console();
    char name[NAME_BUFFER_SIZE] = {};
    ASSERT_EQ(read_name(port, name), row.result);
    EXPECT_EQ(std::string(name), row.name_read);
    EXPECT_EQ(input().position, row.keys_read);
    EXPECT_EQ(stand_in_console().screen, row.screen);
    EXPECT_EQ(stand_in_console().breaks_raised, row.breaks);
  }
}

// A key that cannot be read ends the line as unreadable, the part typed
// before it not taken for a name.
TEST_F(DosConsole, AKeyThatCannotBeReadAtTheKeyboard) {
  input().device_info = DEVICE_BIT | CONSOLE_INPUT_BIT;
  input().bytes = {'t', 'o', 'b', '\r'};
  input().failing_read = 3;
  start_console();
  Port port{};
  port.read_input_byte = read_console_byte;
  char name[NAME_BUFFER_SIZE] = {};
  EXPECT_EQ(read_name(port, name), NameResult::Unreadable);
  EXPECT_EQ(std::string(name), "");
}

}  // namespace
}  // namespace dos
}  // namespace tobrevin
