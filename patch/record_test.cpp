// The publisher's record: its reader against cut, flipped and foreign
// bytes, the body check's promises, and the pass that judges a result by
// it, with and without a record.
#include "patch/record.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "in_memory/record.h"
#include "fixtures/fixtures.h"
#include "patch/patch_pass.h"

namespace tobrevin {
namespace {

// The pass over `data` and `conversion` in the update's direction, and how
// far it read the conversion file.
struct PassRun {
  PatchResult result;
  Bytes written;
  long conversion_read;
};

PassRun run_pass(const Bytes& data, const Bytes& conversion,
                 ReleaseCheck release_check = ReleaseCheck::Required) {
  std::FILE* data_stream = stream_of(data);
  std::FILE* conversion_stream = stream_of(conversion);
  std::FILE* output = std::tmpfile();
  PassRun run;
  run.result = convert_streams(data_stream, conversion_stream, output, release_check);
  run.conversion_read = std::ftell(conversion_stream);
  run.written = contents_of(output);
  std::fclose(data_stream);
  std::fclose(conversion_stream);
  std::fclose(output);
  return run;
}

// A pair whose new file has the same bytes as the old one at 65 and 73,
// and from 200 to 207, so that a data file changed there by +1 and -1, or
// with those two words swapped, gives a new file that matches its
// checksum too.
struct Pair {
  Bytes old_file = make_data_file(1024, 21, 1);
  Bytes new_file = make_data_file(1280, 26, 2);
  Pair() {
    old_file[65] = 100, old_file[73] = 100;
    fix_checksum(old_file);
    new_file[65] = old_file[65], new_file[73] = old_file[73];
    for (std::size_t i = 200; i < 208; ++i) new_file[i] = old_file[i];
    fix_checksum(new_file);
  }
  Bytes masks() const { return make_conversion(old_file, new_file); }
  Bytes recorded() const { return with_record(masks(), old_file, new_file); }
};

// The data file with its body bytes at 65 and 73 moved by +1 and -1: its
// checksum still holds, and so does that of what it updates to.
Bytes compensated(Bytes file) {
  ++file[65];
  --file[73];
  return file;
}

// The data file with two words of its body swapped where old and new agree
// (the masks are 0), so that both checksums still hold.
Bytes reordered(const Pair& pair) {
  Bytes file = pair.old_file;
  std::swap_ranges(file.begin() + 200, file.begin() + 204, file.begin() + 204);
  return file;
}

Bytes joined(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

PublisherRecord record_in(const Bytes& conversion) {
  PublisherRecord record;
  EXPECT_EQ(read_record(conversion.data() + conversion.size() - RECORD_SIZE,
                        static_cast<std::size_t>(RECORD_SIZE),
                        static_cast<std::int32_t>(conversion.size()), record),
            RecordStatus::Valid);
  return record;
}

TEST(Record, WhatIsWrittenIsReadBack) {
  const Pair pair;
  const PublisherRecord written = record_of(pair.old_file, pair.new_file);
  Bytes bytes = record_bytes(written);
  ASSERT_EQ(bytes.size(), static_cast<std::size_t>(RECORD_SIZE));
  const PublisherRecord read = record_in(bytes);
  EXPECT_EQ(read.old_size, 1024u);
  EXPECT_EQ(read.new_size, 1280u);
  EXPECT_EQ(read.new_declared_length, 1280);
  EXPECT_TRUE(same_sha256(read.old_sha256, sha256_of(pair.old_file)));
  EXPECT_TRUE(same_sha256(read.new_sha256, sha256_of(pair.new_file)));
  EXPECT_TRUE(body_matches_record(read, 1280, body_check_of(pair.new_file)));
  EXPECT_EQ(Bytes(read.old_header, read.old_header + HEADER_SIZE), cut(pair.old_file, 64));
  // The fixed fields, where the table puts them.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 12),
            (Bytes{0x89, 'T', 'B', 'R', 'V', 0x0D, 0x0A, 0x1A, 1, 0, 220, 0}));
  EXPECT_EQ(Bytes(bytes.begin() + 12, bytes.begin() + 16), (Bytes{0x00, 0x04, 0, 0}));
}

// A record cut short, at any length, is no record: the last bytes of the
// file are then masks and the record's first part.
TEST(Record, CutAtEveryLengthIsNoRecord) {
  const Pair pair;
  const Bytes conversion = pair.recorded();
  const std::size_t masks = pair.masks().size();
  for (std::size_t length = masks; length < conversion.size(); ++length) {
    SCOPED_TRACE(length);
    const Bytes cut_file = cut(conversion, length);
    EXPECT_NE(find_record(cut_file).status, RecordStatus::Valid);
    const std::size_t surplus = length - masks;
    const std::size_t kept = surplus < static_cast<std::size_t>(RECORD_SIZE)
                                 ? surplus
                                 : static_cast<std::size_t>(RECORD_SIZE);
    PublisherRecord record;
    EXPECT_NE(read_record(cut_file.data() + length - kept, surplus,
                          static_cast<std::int32_t>(length), record),
              RecordStatus::Valid);
    // The update is as without a record: a result that the record would
    // refuse is taken.
    EXPECT_EQ(run_pass(compensated(pair.old_file), cut_file).result, PatchResult::Ok);
  }
}

// Any one byte of the record changed: never a record that counts, and one
// whose magic holds is called damaged.
TEST(Record, AFlippedByteIsDamagedOrAbsent) {
  const Pair pair;
  const Bytes conversion = pair.recorded();
  for (std::size_t at = 0; at < static_cast<std::size_t>(RECORD_SIZE); ++at) {
    SCOPED_TRACE(at);
    Bytes flipped = conversion;
    flipped[conversion.size() - RECORD_SIZE + at] ^= 0x01;
    const RecordStatus status = find_record(flipped).status;
    EXPECT_EQ(status, at < RECORD_MAGIC_SIZE ? RecordStatus::Absent : RecordStatus::Damaged);
    EXPECT_EQ(run_pass(compensated(pair.old_file), flipped).result, PatchResult::Ok);
  }
}

TEST(Record, ForeignBytesAreNoRecord) {
  const Pair pair;
  Bytes bytes = record_bytes(record_of(pair.old_file, pair.new_file));
  struct Row {
    std::string name;
    Bytes file;
    RecordStatus expected;
  };
  Bytes wrong_magic = bytes;
  wrong_magic[1] = 't';
  seal_record(wrong_magic.data());
  Bytes version_2 = bytes;
  version_2[8] = 2;
  seal_record(version_2.data());
  Bytes other_size = bytes;
  other_size[10] = 200;
  seal_record(other_size.data());
  Bytes zeros(static_cast<std::size_t>(RECORD_SIZE), 0);
  Bytes too_long = joined(Bytes(static_cast<std::size_t>(MAX_DECLARED_LENGTH) + 1, 0), bytes);
  const Row rows[] = {
      {"the record itself", bytes, RecordStatus::Valid},
      {"wrong magic", wrong_magic, RecordStatus::Absent},
      {"version 2", version_2, RecordStatus::UnknownVersion},
      {"another record size", other_size, RecordStatus::UnknownVersion},
      {"zeros", zeros, RecordStatus::Absent},
      {"after more bytes than any record may follow", too_long, RecordStatus::Absent},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PublisherRecord record;
    EXPECT_EQ(read_record(row.file.data() + row.file.size() - RECORD_SIZE, row.file.size(),
                          static_cast<std::int32_t>(row.file.size()), record),
              row.expected);
  }
}

// Every change of one byte of the body, and of two bytes that keep the
// checksum (one up, one down), changes the body check; so does swapping
// any two bytes that differ.
TEST(BodyCheck, OneOrTwoChangedBytesAlwaysShow) {
  const Bytes file = make_data_file(1024, 26, 3);
  const BodyCheck sound = body_check_of(file);
  PublisherRecord record;
  record.new_declared_length = 1024;
  record.new_body = sound;
  for (std::size_t at = 64; at < file.size(); ++at) {
    Bytes one = file;
    one[at] ^= 0x80;
    ASSERT_FALSE(body_matches_record(record, 1024, body_check_of(one))) << at;
    for (std::size_t other = at + 1; other < file.size(); other += 7) {
      Bytes pair = file;
      pair[at] = static_cast<std::uint8_t>(pair[at] + 1);
      pair[other] = static_cast<std::uint8_t>(pair[other] - 1);
      ASSERT_FALSE(body_matches_record(record, 1024, body_check_of(pair))) << at << " " << other;
      Bytes swapped = file;
      std::swap(swapped[at], swapped[other]);
      if (swapped == file) continue;
      ASSERT_FALSE(body_matches_record(record, 1024, body_check_of(swapped))) << at << " " << other;
    }
  }
  EXPECT_FALSE(body_matches_record(record, 1020, sound));
  EXPECT_TRUE(body_matches_record(record, 1024, sound));
}

// The sums never wrap: bytes of 255 throughout the largest file give the
// exact figures.
TEST(BodyCheck, SumsOfTheLargestFileAreExact) {
  Bytes file = make_data_file(MAX_DECLARED_LENGTH, 26, 4);
  std::fill(file.begin() + 64, file.end(), 0xFF);
  const BodyCheck check = body_check_of(file);
  const std::uint64_t words = (MAX_DECLARED_LENGTH - 64) / 4;  // 65,519
  for (std::uint64_t lane = 0; lane < 4; ++lane) {
    SCOPED_TRACE(lane);
    const std::uint64_t n = words / 4 + (lane < words % 4 ? 1 : 0);
    EXPECT_EQ(check.sums[lane], n * 0xFFFFFFFFull);
    EXPECT_EQ(check.weighted[lane], n * (n + 1) / 2 * 0xFFFFFFFFull);
  }
}

// However the body is handed in, in parts of whole words, the check is
// the same as over all of it at once.
TEST(BodyCheck, PartsGiveTheWholesCheck) {
  const Bytes file = make_data_file(4096, 26, 5);
  const BodyCheck whole = body_check_of(file);
  for (const std::size_t part : {4u, 8u, 12u, 20u, 64u, 1000u, 4032u}) {
    SCOPED_TRACE(part);
    BodyCheck parts;
    for (std::size_t at = 64; at < file.size(); at += part) {
      const std::size_t count = std::min(part, file.size() - at);
      add_to_body_check(parts, file.data() + at, count);
    }
    for (int lane = 0; lane < 4; ++lane) {
      EXPECT_EQ(parts.sums[lane], whole.sums[lane]);
      EXPECT_EQ(parts.weighted[lane], whole.weighted[lane]);
    }
  }
}

// What the pass makes of the record: the changes that keep both checksums
// are refused with it and taken without it; the header outside the fields
// the update reads is not judged; a record of other files refuses even a
// sound pair's result.
TEST(PassWithRecord, RefusesWhatTheChecksumsMiss) {
  const Pair pair;
  Bytes header_40 = pair.old_file;
  header_40[40] ^= 0x20;
  const Bytes other_new = make_data_file(1280, 26, 77);
  const Bytes foreign = with_record(pair.masks(), pair.old_file, other_new);
  struct Row {
    std::string name;
    Bytes data;
    Bytes conversion;
    PatchResult expected;
  };
  const Row rows[] = {
      {"sound, with a record", pair.old_file, pair.recorded(), PatchResult::Ok},
      {"sound, without", pair.old_file, pair.masks(), PatchResult::Ok},
      {"compensating pair, with a record", compensated(pair.old_file), pair.recorded(),
       PatchResult::ChecksumMismatch},
      {"compensating pair, without", compensated(pair.old_file), pair.masks(), PatchResult::Ok},
      {"reordered body, with a record", reordered(pair), pair.recorded(),
       PatchResult::ChecksumMismatch},
      {"header byte 40, with a record", header_40, pair.recorded(), PatchResult::Ok},
      {"a record of another new file", pair.old_file, foreign, PatchResult::ChecksumMismatch},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const PassRun run = run_pass(row.data, row.conversion);
    EXPECT_EQ(run.result, row.expected);
    // The whole result is written before it is judged, as for a checksum.
    EXPECT_EQ(run.written.size(), 1280u);
    EXPECT_EQ(run.conversion_read, static_cast<long>(row.conversion.size()));
  }
}

// The record found where the surplus is read in more than one block: after
// a long tail of the old file, the record's bytes come in two reads.
TEST(PassWithRecord, FoundAcrossTheSurplusBlocks) {
  const std::int32_t B = BLOCK_SIZE;
  const Bytes old_file = make_data_file(3 * B - 88, 21, 40);
  const Bytes new_file = make_data_file(B + 20, 26, 41);
  const Bytes tail = make_reversible_conversion(old_file, new_file);
  ASSERT_EQ(tail.size() - new_file.size() + RECORD_SIZE, 2u * B + 112u);
  EXPECT_EQ(run_pass(old_file, with_record(tail, old_file, new_file)).result, PatchResult::Ok);
  const Bytes foreign = with_record(tail, old_file, make_data_file(B + 20, 26, 42));
  EXPECT_EQ(run_pass(old_file, foreign).result, PatchResult::ChecksumMismatch);
}

// A stream over `bytes` whose reads fail, rather than end, from `fail_at`
// on: a real read error, as a failing disk gives.
struct FailingBytes {
  Bytes bytes;
  std::size_t fail_at;
  std::size_t at = 0;
};

std::FILE* failing_stream(FailingBytes& source) {
  cookie_io_functions_t functions = {};
  functions.read = [](void* cookie, char* buffer, std::size_t size) -> ssize_t {
    FailingBytes& from = *static_cast<FailingBytes*>(cookie);
    if (from.at >= from.fail_at) return -1;
    const std::size_t count = std::min(size, std::min(from.bytes.size(), from.fail_at) - from.at);
    std::copy(from.bytes.begin() + static_cast<std::ptrdiff_t>(from.at),
              from.bytes.begin() + static_cast<std::ptrdiff_t>(from.at + count), buffer);
    from.at += count;
    return static_cast<ssize_t>(count);
  };
  return fopencookie(&source, "rb", functions);
}

// A surplus that fails to read is the conversion file's read error; it is
// read only once both checksums hold, so a result they refuse is refused
// as before, whatever the surplus.
TEST(PassWithRecord, ASurplusThatFailsToReadIsAReadError) {
  const Pair pair;
  Bytes damaged = pair.old_file;
  damaged[500] ^= 1;
  struct Row {
    const char* name;
    Bytes data;
    std::size_t fail_at;
    PatchResult expected;
  };
  const std::size_t masks = pair.masks().size();
  const Row rows[] = {
      {"in the record", pair.old_file, masks + 100, PatchResult::ConversionReadError},
      {"at the record's start", pair.old_file, masks, PatchResult::ConversionReadError},
      {"never", pair.old_file, masks + RECORD_SIZE + 1, PatchResult::Ok},
      {"in the record, the data file damaged", damaged, masks + 100,
       PatchResult::ChecksumMismatch},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FailingBytes source{pair.recorded(), row.fail_at};
    std::FILE* conversion = failing_stream(source);
    ASSERT_NE(conversion, nullptr);
    std::FILE* data = stream_of(row.data);
    std::FILE* output = std::tmpfile();
    EXPECT_EQ(convert_streams(data, conversion, output, ReleaseCheck::Required), row.expected);
    std::fclose(conversion);
    std::fclose(data);
    std::fclose(output);
  }
}

// The reordered data file of the table above passes both checksums.
TEST(PassWithRecord, TheReorderedFileKeepsBothChecksums) {
  const Pair pair;
  const Bytes data = reordered(pair);
  ASSERT_NE(data, pair.old_file);
  EXPECT_EQ(run_pass(data, pair.masks()).result, PatchResult::Ok);
}

// Going back to the old release reads nothing past what it makes: the
// record is not touched, and it judges nothing.
TEST(PassWithRecord, TheWayBackReadsNoSurplus) {
  const Bytes old_file = make_data_file(1280, 21, 1);
  const Bytes new_file = make_data_file(1024, 26, 2);
  const Bytes conversion =
      with_record(make_reversible_conversion(old_file, new_file), old_file, new_file);
  const PassRun run = run_pass(new_file, conversion, ReleaseCheck::Skipped);
  EXPECT_EQ(run.result, PatchResult::Ok);
  EXPECT_EQ(run.written, old_file);
  EXPECT_EQ(run.conversion_read, 1280);
}

// A conversion file longer than any that can hold a record is read no
// further than one byte past that length, and an endless one ends.
TEST(PassWithRecord, ReadsNoFurtherThanTheLongestRecordedFile) {
  const Pair pair;
  Bytes longer = pair.masks();
  longer.resize(static_cast<std::size_t>(MAX_CONVERSION_LENGTH) + 5000, 0x33);
  const PassRun run = run_pass(pair.old_file, longer);
  EXPECT_EQ(run.result, PatchResult::Ok);
  EXPECT_EQ(run.conversion_read, MAX_CONVERSION_LENGTH + 1);

  std::FILE* zeros = std::fopen("/dev/zero", "rb");
  ASSERT_NE(zeros, nullptr);
  // Masks of 0 turn the data file into itself, a sound file.
  std::FILE* data = stream_of(pair.old_file);
  std::FILE* output = std::tmpfile();
  EXPECT_EQ(convert_streams(data, zeros, output, ReleaseCheck::Required), PatchResult::Ok);
  std::fclose(zeros);
  std::fclose(data);
  std::fclose(output);
}

}  // namespace
}  // namespace tobrevin
