// The pass over files built in the test: every outcome, where each input
// stops being read, and exactly which bytes reach the temporary file; and
// the four-bytes-at-a-time loops against the plain reading of the rules.
#include "patch/patch_pass.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/fixtures.h"
#include "fixtures/reference_pass.h"

namespace tobrevin {
namespace {

// What one pass leaves behind, taken before its streams are closed. The two positions show how far
// the pass consumed each input, which the result alone cannot tell.
struct PassRun {
  PatchResult result;
  Bytes written;
  long data_read;
  long conversion_read;
};

// Runs the update's own entry point, so the release check is on. Only the three `file` pointers
// are filled in, as the pass uses nothing else of UpdateFiles.
PassRun run_pass(const Bytes& data, const Bytes& conversion) {
  UpdateFiles files;
  files.data.file = stream_of(data);
  files.conversion.file = stream_of(conversion);
  files.temporary.file = std::tmpfile();
  PassRun run;
  run.result = run_patch_pass(files);
  // `ftell` gives the position the pass has reached, not how far the library has read ahead into
  // its buffer. Meeting the end does not move it: a data file of three bytes reports 3 after the
  // fourth read fails.
  run.data_read = std::ftell(files.data.file);
  run.conversion_read = std::ftell(files.conversion.file);
  run.written = contents_of(files.temporary.file);
  std::fclose(files.data.file);
  std::fclose(files.conversion.file);
  std::fclose(files.temporary.file);
  return run;
}

// A data file whose bytes from offset 64 on are all `body`.
Bytes uniform_file(std::int32_t length, int release, std::uint8_t body) {
  Bytes file = make_data_file(length, release, 7);
  for (std::size_t i = CHECKSUM_START; i < file.size(); ++i) file[i] = body;
  // The declared checksum still belongs to the bytes just overwritten, so it has to be set last.
  // For 1,024 bytes with a body of 255, the sum is 960 * 255 = 244,800, which wraps to 48,192.
  fix_checksum(file);
  return file;
}

// The file is taken by value, so the sample passed in stays as it was. Callers pass a computed
// checksum plus one; at 65,535 that wraps to 0, which still differs from the right one.
Bytes with_checksum(Bytes file, std::uint16_t checksum) {
  set_declared_checksum(file, checksum);
  return file;
}

// Changes the two fields only and leaves the number of bytes alone, so the result may declare less
// than it holds. The checksum is given by the caller because a new length changes which bytes are
// summed.
Bytes with_length(Bytes file, std::int32_t length, std::uint16_t checksum) {
  set_declared_length(file, length);
  set_declared_checksum(file, checksum);
  return file;
}

Bytes with_flipped(Bytes file, std::initializer_list<std::size_t> offsets) {
  // XOR with 0x5A always changes the byte, but an offset listed twice would be restored. Because
  // the pass is an XOR as well, a flip in the data file appears as the same flip in the new file,
  // which is why rows apply it to both.
  for (std::size_t offset : offsets) file.at(offset) ^= 0x5A;
  return file;
}

Bytes joined(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Masks for the first `count` positions, whatever the headers declare.
Bytes masks(const Bytes& old_file, const Bytes& new_file, std::size_t count) {
  // Both files must hold at least `count` bytes, or `at` throws. A row whose new file declares 0
  // bytes still needs masks for the header bytes that are converted before that length is known.
  Bytes conversion(count);
  for (std::size_t i = 0; i < count; ++i) conversion[i] = old_file.at(i) ^ new_file.at(i);
  return conversion;
}

// One row of the table: the two inputs, then what must be seen after the pass. For a run that
// fails, `new_file` is still the whole file it was heading for, and `written_length` says where it
// stopped.
struct PassCase {
  const char* name;
  Bytes data;
  Bytes conversion;
  PatchResult expected;
  Bytes new_file;       // what the written bytes are a prefix of
  long written_length;  // how many bytes of it reach the temporary file
  // How far each input is read. Past the header a block's data bytes are read
  // before its conversion bytes, so when the conversion file runs out first
  // the data file has been read to the end of that block.
  long data_read;
  long conversion_read;
};

std::vector<PassCase> pass_cases() {
  const auto [old1024, old1280, new1024, new1280, grow, shrink] = SamplePairs{};
  const Bytes largest_old = make_data_file(MAX_DECLARED_LENGTH, 21, 5);
  const Bytes largest_new = make_data_file(MAX_DECLARED_LENGTH, 26, 6);
  const Bytes new_off = with_checksum(new1280, computed_checksum(new1280) + 1);
  const Bytes old_off = with_checksum(old1024, computed_checksum(old1024) + 1);
  const Bytes old_release20 = make_data_file(1024, 20, 1);
  const Bytes longer = joined(old1024, make_data_file(128, 0, 9));
  const Bytes longer_changed = joined(old1024, Bytes(128, 0xEE));

  // Bytes from offset 64 on that add up to 65,536 + 5.
  Bytes wrap_old = uniform_file(1024, 21, 0);
  for (std::size_t i = 0; i < 257; ++i) wrap_old[CHECKSUM_START + i] = 0xFF;
  wrap_old[CHECKSUM_START + 257] = 6;
  set_declared_checksum(wrap_old, 5);
  Bytes wrap_new = wrap_old;
  wrap_new[RELEASE_OFFSET] = 26;

  const Bytes ff_old = uniform_file(1024, 21, 0xFF);
  const Bytes ff_new = uniform_file(1024, 26, 0xFF);
  const Bytes zero_old = uniform_file(1024, 21, 0x00);

  const Bytes short_old = make_data_file(512, 21, 10);
  const Bytes short_new = make_data_file(256, 26, 11);
  const Bytes short_new_off = with_checksum(short_new, computed_checksum(short_new) + 1);

  const Bytes tiny_new = with_length(new1024, 60, 0);
  const Bytes zero_new = with_length(new1024, 0, 0);
  const Bytes tiny_old = cut(with_length(old1024, 60, 0), 60);

  // Files over several blocks, and lengths that are not multiples of one.
  const std::int32_t B = BLOCK_SIZE;
  const Bytes old_blocks = make_data_file(4 * B, 21, 12);
  const Bytes new_blocks = make_data_file(4 * B, 26, 13);
  const Bytes across = make_conversion(old_blocks, new_blocks);
  const Bytes old_odd_long = make_data_file(3 * B + 12, 21, 14);
  const Bytes new_odd_short = make_data_file(2 * B + 36, 26, 15);
  const Bytes odd_shrink = make_conversion(old_odd_long, new_odd_short);
  const Bytes old_odd_short = make_data_file(B + 20, 21, 16);
  const Bytes new_odd_long = make_data_file(3 * B + 8, 26, 17);
  const Bytes odd_grow = make_conversion(old_odd_short, new_odd_long);
  const Bytes ff_largest_old = uniform_file(MAX_DECLARED_LENGTH, 21, 0xFF);
  const Bytes ff_largest_new = uniform_file(MAX_DECLARED_LENGTH, 26, 0xFF);

  return {
      {"same length", old1024, make_conversion(old1024, new1024), PatchResult::Ok, new1024, 1024,
       1024, 1024},
      {"grows past the old length", old1024, grow, PatchResult::Ok, new1280, 1280, 1024, 1280},
      {"shrinks: the old file is still read to its end", old1280, shrink, PatchResult::Ok,
       new1024, 1024, 1280, 1024},
      {"shrinks, data file shorter than it declares", cut(old1280, 1100), shrink,
       PatchResult::DataReadError, new1024, 1024, 1100, 1024},
      {"grows, data file shorter than it declares", cut(old1024, 1000), grow,
       PatchResult::DataReadError, new1280, 1000, 1000, 1000},
      {"largest file", largest_old, make_conversion(largest_old, largest_new), PatchResult::Ok,
       largest_new, MAX_DECLARED_LENGTH, MAX_DECLARED_LENGTH, MAX_DECLARED_LENGTH},
      {"release 20 is stopped after three bytes", old_release20, grow, PatchResult::WrongVersion,
       new1280, 3, 4, 4},
      {"data file of three bytes", cut(old1024, 3), grow, PatchResult::DataReadError, new1280, 3,
       3, 3},
      {"empty data file", {}, grow, PatchResult::DataReadError, new1280, 0, 0, 0},
      {"conversion file one byte short", old1024, cut(grow, 1279),
       PatchResult::ConversionReadError, new1280, 1279, 1024, 1279},
      {"empty conversion file", old1024, {}, PatchResult::ConversionReadError, new1280, 0, 1, 0},
      {"both short, data file first", cut(old1024, 500), cut(grow, 600),
       PatchResult::DataReadError, new1280, 500, 500, 500},
      {"both short at the same place: the data file is named", cut(old1024, 500),
       cut(grow, 500), PatchResult::DataReadError, new1280, 500, 500, 500},
      {"both short, conversion file first", cut(old1024, 600), cut(grow, 500),
       PatchResult::ConversionReadError, new1280, 500, 600, 500},
      {"new checksum off by one: whole file written first", old1024,
       make_conversion(old1024, new_off), PatchResult::ChecksumMismatch, new_off, 1280, 1024,
       1280},
      {"old checksum off by one", old_off, make_conversion(old_off, new1280),
       PatchResult::ChecksumMismatch, new1280, 1280, 1024, 1280},
      {"a summed data byte changed", with_flipped(old1024, {700}), grow,
       PatchResult::ChecksumMismatch, with_flipped(new1280, {700}), 1280, 1024, 1280},
      {"header bytes outside the fields changed", with_flipped(old1024, {0, 2, 40, 63}), grow,
       PatchResult::Ok, with_flipped(new1280, {0, 2, 40, 63}), 1280, 1024, 1280},
      {"data file 128 bytes longer than declared", longer, grow, PatchResult::Ok, new1280, 1280,
       1024, 1280},
      {"bytes past the declared length changed", longer_changed, grow, PatchResult::Ok, new1280,
       1280, 1024, 1280},
      // The surplus is read to its end, for a publisher's record, once both
      // checksums hold; bytes that are no record change nothing.
      {"conversion file with surplus", old1024, joined(grow, Bytes(100, 0xAB)), PatchResult::Ok,
       new1280, 1280, 1024, 1380},
      {"sums wrap modulo 65,536", wrap_old, make_conversion(wrap_old, wrap_new), PatchResult::Ok,
       wrap_new, 1024, 1024, 1024},
      {"255 in data and result", ff_old, make_conversion(ff_old, ff_new), PatchResult::Ok, ff_new,
       1024, 1024, 1024},
      {"255 in the conversion file", zero_old, make_conversion(zero_old, ff_new), PatchResult::Ok,
       ff_new, 1024, 1024, 1024},
      {"lengths under 1,024 bytes are verified", short_old,
       make_conversion(short_old, short_new), PatchResult::Ok, short_new, 256, 512, 256},
      {"lengths under 1,024 bytes with a bad checksum", short_old,
       make_conversion(short_old, short_new_off), PatchResult::ChecksumMismatch, short_new_off,
       256, 512, 256},
      {"new length shorter than the header", old1024, make_conversion(old1024, tiny_new),
       PatchResult::ChecksumMismatch, tiny_new, 60, 1024, 60},
      {"new length zero", old1024, masks(old1024, zero_new, 1024),
       PatchResult::ChecksumMismatch, zero_new, 28, 1024, 28},
      {"old length shorter than the header", tiny_old, make_conversion(tiny_old, new1024),
       PatchResult::ChecksumMismatch, new1024, 1024, 60, 1024},
      {"data file ends one byte before a block boundary", cut(old_blocks, B - 1), across,
       PatchResult::DataReadError, new_blocks, B - 1, B - 1, B - 1},
      {"data file ends at a block boundary", cut(old_blocks, B), across,
       PatchResult::DataReadError, new_blocks, B, B, B},
      {"data file ends one byte after a block boundary", cut(old_blocks, B + 1), across,
       PatchResult::DataReadError, new_blocks, B + 1, B + 1, B + 1},
      {"conversion file ends one byte before a block boundary", old_blocks, cut(across, B - 1),
       PatchResult::ConversionReadError, new_blocks, B - 1, B, B - 1},
      {"conversion file ends at a block boundary", old_blocks, cut(across, B),
       PatchResult::ConversionReadError, new_blocks, B, 2 * B, B},
      {"conversion file ends one byte after a block boundary", old_blocks, cut(across, B + 1),
       PatchResult::ConversionReadError, new_blocks, B + 1, 2 * B, B + 1},
      {"data file ends inside the header", cut(old_blocks, 27), across,
       PatchResult::DataReadError, new_blocks, 27, 27, 27},
      {"conversion file ends inside the header", old_blocks, cut(across, 29),
       PatchResult::ConversionReadError, new_blocks, 29, 30, 29},
      {"data file ends with the header", cut(old_blocks, 64), across, PatchResult::DataReadError,
       new_blocks, 64, 64, 64},
      {"conversion file ends with the header", old_blocks, cut(across, 64),
       PatchResult::ConversionReadError, new_blocks, 64, B, 64},
      {"both end in one block, data file first", cut(old_blocks, 2 * B + 50),
       cut(across, 2 * B + 100), PatchResult::DataReadError, new_blocks, 2 * B + 50, 2 * B + 50,
       2 * B + 50},
      {"both end in one block, conversion file first", cut(old_blocks, 2 * B + 100),
       cut(across, 2 * B + 50), PatchResult::ConversionReadError, new_blocks, 2 * B + 50,
       2 * B + 100, 2 * B + 50},
      {"both end at one place in a block: the data file is named", cut(old_blocks, 2 * B + 77),
       cut(across, 2 * B + 77), PatchResult::DataReadError, new_blocks, 2 * B + 77, 2 * B + 77,
       2 * B + 77},
      {"grows, lengths not block multiples", old_odd_short, odd_grow, PatchResult::Ok,
       new_odd_long, 3 * B + 8, B + 20, 3 * B + 8},
      {"grows, conversion file ends past the old length", old_odd_short,
       cut(odd_grow, 2 * B + 3), PatchResult::ConversionReadError, new_odd_long, 2 * B + 3,
       B + 20, 2 * B + 3},
      {"shrinks, lengths not block multiples", old_odd_long, odd_shrink, PatchResult::Ok,
       new_odd_short, 2 * B + 36, 3 * B + 12, 2 * B + 36},
      {"shrinks, a changed byte in the old file's last block",
       with_flipped(old_odd_long, {3 * B + 4}), odd_shrink, PatchResult::ChecksumMismatch,
       new_odd_short, 2 * B + 36, 3 * B + 12, 2 * B + 36},
      {"shrinks, data file ends in a later block", cut(old_odd_long, 3 * B - 1), odd_shrink,
       PatchResult::DataReadError, new_odd_short, 2 * B + 36, 3 * B - 1, 2 * B + 36},
      {"255 throughout the largest file", ff_largest_old,
       make_conversion(ff_largest_old, ff_largest_new), PatchResult::Ok, ff_largest_new,
       MAX_DECLARED_LENGTH, MAX_DECLARED_LENGTH, MAX_DECLARED_LENGTH},
  };
}

TEST(PatchPass, OutcomeBytesWrittenAndBytesRead) {
  for (const PassCase& row : pass_cases()) {
    SCOPED_TRACE(row.name);
    const PassRun run = run_pass(row.data, row.conversion);
    EXPECT_EQ(run.result, row.expected);
    // The comparison is of whole vectors, so a byte written too many fails as surely as a wrong
    // one.
    EXPECT_EQ(run.written, cut(row.new_file, static_cast<std::size_t>(row.written_length)));
    EXPECT_EQ(run.data_read, row.data_read);
    EXPECT_EQ(run.conversion_read, row.conversion_read);
  }
}

// The block loops take four bytes at a time and gather each sum in two
// 16-bit lanes, folded into the sum every 128 words (512 bytes, counted
// from each block's start): bytes of 255 bring a lane closest to its
// limit, and an input that ends anywhere leaves up to three bytes after
// its last whole word. Each row is checked against the plain reading of
// the rules, and against the outcome it was built for.
TEST(PatchPass, FourBytesAtATimeAsThePlainRulesRead) {
  // The names are put together at run time from lengths and offsets, so each row owns its text as
  // a string.
  struct Row {
    std::string name;
    Bytes data;
    Bytes conversion;
    PatchResult expected;
  };
  std::vector<Row> rows;
  const std::int32_t B = BLOCK_SIZE;
  const std::int32_t S = CHECKSUM_START;

  // Sound pairs whose summed bytes are all 255 (or whose new ones are,
  // or are varied), at lengths that fill the lanes' 128 words, pass them
  // by one word, or end a word short, in the first block and later ones.
  const std::int32_t lengths[] = {S + 508, S + 512, S + 516, 1024,   B - 4, B,
                                  B + 4,   B + 512, B + 516, 2 * B,  2 * B + 4,
                                  MAX_DECLARED_LENGTH};
  // A lane gains up to 510 a word, so 128 words bring it to 65,280 and a 129th would take it to
  // 65,790, past 16 bits. S + 508, S + 512 and S + 516 give 127, 128 and 129 words after the
  // header. B + 512 and B + 516 do the same in the second block, where counting starts anew at B.
  for (const std::int32_t length : lengths) {
    const std::string at = std::to_string(length) + " bytes";
    const Bytes ff_old = uniform_file(length, 21, 0xFF);
    const Bytes ff_new = uniform_file(length, 26, 0xFF);
    // With a varied new file the two sums differ, so a mix-up of the old and new lanes cannot go
    // unnoticed as it could with 255 on both sides.
    const Bytes varied_new = make_data_file(length, 26, 30);
    const Bytes zero_old = uniform_file(length, 21, 0x00);
    rows.push_back({"255 old and new, " + at, ff_old, make_conversion(ff_old, ff_new),
                    PatchResult::Ok});
    rows.push_back({"255 old, varied new, " + at, ff_old, make_conversion(ff_old, varied_new),
                    PatchResult::Ok});
    rows.push_back({"0 old, 255 new, " + at, zero_old, make_conversion(zero_old, ff_new),
                    PatchResult::Ok});
    // The last byte falls from 255 to 165, and since the conversion byte there is 0, the new byte
    // falls with it: both sums end 90 too low. The `1u` makes the offset unsigned, as a signed
    // variable inside the braces would be a narrowing conversion and not compile.
    rows.push_back({"255 old, a summed byte changed, " + at, with_flipped(ff_old, {length - 1u}),
                    make_conversion(ff_old, ff_new), PatchResult::ChecksumMismatch});
  }
  // A shorter new release: the old file's rest is summed by words too.
  {
    // The new file ends at B + 20, so the rest is summed in three pieces: 4,091 words up to 2 * B,
    // 4,096 words up to 3 * B, and the last 3 words.
    const Bytes ff_old = uniform_file(3 * B + 12, 21, 0xFF);
    const Bytes ff_new = uniform_file(B + 20, 26, 0xFF);
    rows.push_back({"shrinks, 255 throughout", ff_old, make_conversion(ff_old, ff_new),
                    PatchResult::Ok});
    // This offset lies past the end of the new file, so every written byte is right and the new
    // checksum holds. Only summing the old file to its end can expose the change.
    rows.push_back({"shrinks, 255 throughout, a byte of the rest changed",
                    with_flipped(ff_old, {3 * B + 8u}), make_conversion(ff_old, ff_new),
                    PatchResult::ChecksumMismatch});
  }
  // Inputs that end at every remainder around the ends of the first
  // blocks, and around the header's end: the bytes before the end are
  // written, each the XOR of its two, and the first input to end is named.
  {
    const Bytes ff_old = uniform_file(3 * B, 21, 0xFF);
    // The varied new file makes the expected output differ from place to place, so bytes that are
    // shifted or repeated around a cut show up.
    const Bytes conversion = make_conversion(ff_old, make_data_file(3 * B, 26, 31));
    for (const std::int32_t end : {S, B, 2 * B}) {
      // Nine ends around each place cover every remainder. A file cut at B - 1 has 4,079 whole
      // words and 3 bytes after the header; one cut at B + 3 has 3 bytes and no whole word in its
      // last block. Ends below S stop the byte-by-byte header loop instead.
      for (std::int32_t offset = -4; offset <= 4; ++offset) {
        const std::size_t cut_at = static_cast<std::size_t>(end + offset);
        // A negative number brings its own sign, so only the others need a plus: the names read
        // 64-4, 64+0 and 64+4.
        const std::string at =
            std::to_string(end) + (offset < 0 ? "" : "+") + std::to_string(offset);
        rows.push_back({"data file ends at " + at, cut(ff_old, cut_at), conversion,
                        PatchResult::DataReadError});
        rows.push_back({"conversion file ends at " + at, ff_old, cut(conversion, cut_at),
                        PatchResult::ConversionReadError});
      }
    }
  }

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ReferenceRun reference = reference_pass(row.data, row.conversion);
    // Checks the row before the pass. Without it, a badly built row could make both passes agree
    // on an outcome the row was not meant to reach, and the test would still succeed.
    ASSERT_EQ(reference.result, row.expected);
    const PassRun run = run_pass(row.data, row.conversion);
    EXPECT_EQ(run.result, reference.result);
    EXPECT_EQ(run.written, reference.written);
  }
}

// Past the old length the data bytes count as 0, and XOR with 0 leaves the conversion byte as it
// is. Here that covers offsets 1,024 to 2,047.
TEST(PatchPass, NewBytesPastTheOldLengthAreTheConversionBytes) {
  const Bytes old_file = make_data_file(1024, 21, 1);
  const Bytes conversion = make_conversion(old_file, make_data_file(2048, 26, 2));
  const PassRun run = run_pass(old_file, conversion);
  ASSERT_EQ(run.result, PatchResult::Ok);
  // This has to stop the test when it fails, because stepping 1,024 bytes into a shorter vector
  // would be undefined.
  ASSERT_EQ(run.written.size(), 2048u);
  EXPECT_EQ(Bytes(run.written.begin() + 1024, run.written.end()),
            Bytes(conversion.begin() + 1024, conversion.end()));
}

// Real failures of the operating system rather than an end of file.
TEST(PatchPass, FailuresOfTheStreams) {
  // The size matters for the full device: written bytes first collect in the stream's buffer, and
  // the error shows only when that is flushed. A small file could fit in the buffer and let the
  // pass end without noticing.
  const Bytes old_file = make_data_file(MAX_DECLARED_LENGTH, 21, 1);
  const Bytes conversion = make_conversion(old_file, make_data_file(MAX_DECLARED_LENGTH, 26, 2));

  struct Row {
    const char* name;
    const char* data_path;        // null: the sound data file
    const char* conversion_path;  // null: the sound conversion file
    const char* temporary_path;   // null: a scratch file
    PatchResult expected;
  };
  const Row rows[] = {
      {"data file is a directory", ".", nullptr, nullptr, PatchResult::DataReadError},
      {"conversion file is a directory", nullptr, ".", nullptr, PatchResult::ConversionReadError},
      {"temporary file on a full device", nullptr, nullptr, "/dev/full",
       PatchResult::TempWriteError},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    UpdateFiles files;
    files.data.file = row.data_path ? std::fopen(row.data_path, "rb") : stream_of(old_file);
    files.conversion.file =
        row.conversion_path ? std::fopen(row.conversion_path, "rb") : stream_of(conversion);
    files.temporary.file =
        row.temporary_path ? std::fopen(row.temporary_path, "wb") : std::tmpfile();
    // A path that cannot be opened here ends the test as a failure, before a null stream reaches
    // the pass.
    ASSERT_NE(files.data.file, nullptr);
    ASSERT_NE(files.conversion.file, nullptr);
    ASSERT_NE(files.temporary.file, nullptr);
    // A directory that opens gives no bytes, so the first `getc` on it returns EOF, just as at the
    // end of a file. With the conversion file as the directory, one data byte has been read by
    // then, and the result names the conversion file.
    EXPECT_EQ(run_patch_pass(files), row.expected);
    std::fclose(files.data.file);
    std::fclose(files.conversion.file);
    std::fclose(files.temporary.file);
  }
}

}  // namespace
}  // namespace tobrevin
