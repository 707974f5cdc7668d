// The verdict on a data file and the block that reports it.
#include "check/check.h"

#include <gtest/gtest.h>

#include "fixtures/fixtures.h"

namespace tobrevin {
namespace {

// Checks the verdict and the report on small data files built in memory. The verdict test passes
// bytes straight to judge_verdict. The report tests go through report_of, which sends the bytes
// through a stream and read_data_file, because write_report prints from the first look taken while
// reading. Most bad files start as a good one with a field or byte changed afterwards, so the
// order of those edits decides which fault a file has.
TEST(JudgeVerdict, FourVerdicts) {
  Bytes ready_longer = make_data_file(1024, 21, 1);
  ready_longer.insert(ready_longer.end(), 128, 0xEE);
  // Release 26 with a declared length of 60, four bytes less than the 64-byte header: a known
  // release does not save it from Damaged.
  Bytes below_header = make_data_file(1024, 26, 2);
  set_declared_length(below_header, 60);
  set_declared_checksum(below_header, 0);
  Bytes bad_checksum = make_data_file(1024, 21, 3);
  // The cast keeps the sum within 16 bits: a computed 0xFFFF wraps to 0, which still differs from
  // the right value.
  set_declared_checksum(bad_checksum,
                        static_cast<std::uint16_t>(computed_checksum(bad_checksum) + 1));
  Bytes other_bad = make_data_file(1024, 20, 4);
  // One flipped bit with the checksum left alone. The row expects Unknown, not Damaged: an unknown
  // release outranks a failed checksum.
  other_bad[500] ^= 1;

  struct Row {
    const char* name;
    Bytes file;
    Verdict expected;
  };
  // Several rows sit just past a limit: releases 20 and 27 around the known 21 and 26, 2,047 bytes
  // of a declared 2,048, and 63 bytes where a header needs 64.
  const Row rows[] = {
      {"release 21", make_data_file(1024, 21, 1), Verdict::Ready},
      {"release 21 shorter than 1,024 bytes", make_data_file(256, 21, 1), Verdict::Ready},
      {"release 21 physically longer", ready_longer, Verdict::Ready},
      {"release 26", make_data_file(MAX_DECLARED_LENGTH, 26, 5), Verdict::Updated},
      {"release 21 checksum off by one", bad_checksum, Verdict::Damaged},
      {"release 26 cut short", cut(make_data_file(2048, 26, 6), 2047), Verdict::Damaged},
      {"declared length below the header", below_header, Verdict::Damaged},
      {"release 20", make_data_file(1024, 20, 7), Verdict::Unknown},
      {"release 20 and not sound either", other_bad, Verdict::Unknown},
      {"release 27", make_data_file(1024, 27, 8), Verdict::Unknown},
      {"63 bytes", cut(make_data_file(1024, 21, 9), 63), Verdict::Unknown},
      {"empty", Bytes{}, Verdict::Unknown},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(judge_verdict(row.file), row.expected);
  }
}

// What `write_report` writes for a file holding `content`, as read from a
// stream.
std::string report_of(const Bytes& content) {
  std::FILE* in = stream_of(content);
  DataFile file;
  EXPECT_TRUE(read_data_file(in, file));
  std::fclose(in);
  std::FILE* out = std::tmpfile();
  // `names` keeps its default of 1, so the expected blocks have no line for the number of names.
  write_report(out, "saves/tobrevin.dat", file.look);
  // A stream just written must be repositioned before it is read.
  std::rewind(out);
  std::string text;
  // `c` is an int so that EOF stays distinct from a byte of 0xFF.
  for (int c = std::getc(out); c != EOF; c = std::getc(out)) text.push_back(static_cast<char>(c));
  std::fclose(out);
  return text;
}

TEST(WriteReport, ShowsTheFieldsBesideWhatTheFileHolds) {
  Bytes file = make_data_file(1024, 21, 1);
  set_declared_checksum(file, 0x0102);
  // Taken while the file holds just its 1,024 declared bytes. The same value is expected after it
  // grows to 5,000 and 300,000, so the padding must not count towards the checksum.
  const unsigned computed = computed_checksum(file);
  file.resize(5000, 0x77);  // longer than declared
  // The longer text below takes 195 characters and a terminator; a much longer line would be cut
  // by snprintf and fail the comparison.
  char expected[200];
  std::snprintf(expected, sizeof expected,
                "saves/tobrevin.dat\n"
                "  release   21\n"
                "  length    1024 declared, 5000 in the file\n"
                "  checksum  0x0102 declared, 0x%04x computed\n"
                "  verdict   damaged\n"
                "  reason    its checksum does not match\n",
                computed);
  EXPECT_EQ(report_of(file), expected);

  // Longer than any data file: never a count of the bytes that were read.
  file.resize(300000, 0x77);
  std::snprintf(expected, sizeof expected,
                "saves/tobrevin.dat\n"
                "  release   21\n"
                "  length    1024 declared, more than 262140 in the file\n"
                "  checksum  0x0102 declared, 0x%04x computed\n"
                "  verdict   damaged\n"
                "  reason    its checksum does not match\n",
                computed);
  EXPECT_EQ(report_of(file), expected);

  // With 40 bytes there is no whole header, so no release, length or checksum line appears, and
  // Unknown brings no reason.
  EXPECT_EQ(report_of(cut(file, 40)),
            "saves/tobrevin.dat\n"
            "  header    only 40 of 64 bytes\n"
            "  verdict   unknown\n");
}

// A damaged file's block says why, in the companions' words for each way a
// file is not sound; the other verdicts need no reason.
TEST(WriteReport, SaysWhyAFileIsDamaged) {
  Bytes below_header = make_data_file(1024, 26, 2);
  set_declared_length(below_header, 60);
  set_declared_checksum(below_header, 0);
  Bytes bad_checksum = make_data_file(1024, 21, 3);
  bad_checksum[700] ^= 1;
  struct Row {
    const char* name;
    Bytes file;
    const char* reason;  // null: no reason line
  };
  const Row rows[] = {
      {"declared length below the header", below_header,
       "its declared length does not cover the 64-byte header"},
      {"cut short", cut(make_data_file(2048, 26, 6), 2047), "it is shorter than its declared length"},
      {"checksum", bad_checksum, "its checksum does not match"},
      {"ready", make_data_file(1024, 21, 1), nullptr},
      {"unknown release", make_data_file(1024, 20, 7), nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string report = report_of(row.file);
    const std::size_t at = report.find("  reason    ");
    if (row.reason == nullptr) {
      EXPECT_EQ(at, std::string::npos) << report;
    } else {
      // Searching for both lines as one string also checks that the reason comes directly after
      // the verdict.
      EXPECT_NE(report.find(std::string("  verdict   damaged\n  reason    ") + row.reason + "\n"),
                std::string::npos)
          << report;
    }
  }
}

}  // namespace
}  // namespace tobrevin
