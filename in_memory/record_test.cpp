// The record over whole files: found only where the format puts it, taken
// off for the way back, and the header bytes a player's file does not share
// with the publisher's.
#include "in_memory/record.h"

#include <gtest/gtest.h>

#include "fixtures/fixtures.h"

namespace tobrevin {
namespace {

// The old file is the longer one, so the reversible conversion has old bytes to carry after the
// masks. Each row also checks that without_record cuts only where find_record says Valid and
// otherwise returns its input whole.
TEST(RecordFiles, FoundOnlyBeyondTheMasks) {
  const Bytes old_file = make_data_file(1280, 21, 1);
  const Bytes new_file = make_data_file(1024, 26, 2);
  const Bytes masks = make_conversion(old_file, new_file);
  const Bytes tail = make_reversible_conversion(old_file, new_file);
  const Bytes record = record_bytes(record_of(old_file, new_file));
  // Dropping four mask bytes makes the record begin before the new declared length of 1,024,
  // though its own bytes are intact.
  Bytes overlapping = cut(masks, masks.size() - 4);
  overlapping.insert(overlapping.end(), record.begin(), record.end());
  struct Row {
    const char* name;
    Bytes conversion;
    RecordStatus expected;
    Bytes without;
  };
  const Row rows[] = {
      {"masks alone", masks, RecordStatus::Absent, masks},
      {"masks and record", with_record(masks, old_file, new_file), RecordStatus::Valid, masks},
      {"masks, the old file's rest and record", with_record(tail, old_file, new_file),
       RecordStatus::Valid, tail},
      {"a record over the last masks", overlapping, RecordStatus::Absent, overlapping},
      {"the record alone", record, RecordStatus::Absent, record},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(find_record(row.conversion).status, row.expected);
    EXPECT_EQ(without_record(row.conversion), row.without);
  }
}

TEST(RecordFiles, HeaderDifferencesLeaveOutTheFieldsTheUpdateReads) {
  const Bytes old_file = make_data_file(1024, 21, 1);
  const PublisherRecord record = record_of(old_file, make_data_file(1024, 26, 2));
  // Starts as the publisher's old file, so each difference is one made here. Offsets 3, 27 and 29
  // fall in the fields the update reads and must not be reported; 40 is changed before 0 but is
  // listed after it.
  Bytes player = old_file;
  player[40] ^= 1;
  player[0] ^= 1;
  player[3] = 26;
  player[27] ^= 4;
  player[29] ^= 1;
  EXPECT_EQ(header_differences(player, record.old_header), (std::vector<int>{0, 40}));
  // The unchanged file is the counter-check: no offset may be reported without a change.
  EXPECT_TRUE(header_differences(old_file, record.old_header).empty());
  EXPECT_EQ(hex_of_digest(record.old_sha256), hex_of(sha256_of(old_file)));
}

}  // namespace
}  // namespace tobrevin
