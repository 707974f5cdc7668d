// The kit's checksums and archives, read back by other programs: SHA-256
// against sha256sum, the zip by unzip's own listing and test, the tar by
// GNU tar, the gzip by gzip. Each names, modes, times, owners and order;
// the times no archive can hold refused; and each archive's size against
// what zip -9 -X and gzip -9 -n make of the same entries. A test whose
// reader is missing skips, naming it.
#include "kit/archives.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/checksums.h"
#include "fixtures/fixtures.h"

namespace tobrevin {
namespace {

namespace fs = std::filesystem;

// Everything `command` writes to standard output; its exit status in
// `status`.
std::string output_of(const std::string& command, int& status) {
  std::string text;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    status = -1;
    return text;
  }
  char block[4096];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, pipe)) > 0) text.append(block, got);
  status = ::pclose(pipe);
  return text;
}

bool have(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// Bytes of every value, in an order that is no simple pattern.
Bytes varied(std::size_t size, std::uint32_t seed) {
  Bytes bytes(size);
  for (std::uint8_t& byte : bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(seed >> 16);
  }
  return bytes;
}

class Archives : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = (fs::temp_directory_path() / ("tobrevin-archives-" + std::to_string(::getpid())))
                  .string();
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string path(const std::string& name) const { return folder_ + "/" + name; }

  // The same four entries in an order that is not sorted: a program, a
  // text, a file with no content and the folder that holds them.
  std::vector<ArchiveEntry> entries() const {
    return {{"kit/tobrevin", 0755, varied(70000, 1)},
            {"kit/README.txt", 0644, bytes_of("read me\r\n")},
            {"kit/empty", 0600, {}},
            {"kit/", 0755, {}}};
  }
  static Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

  std::string folder_;
};

TEST_F(Archives, Sha256IsSha256sumsAtEveryBlockBoundary) {
  if (!have("sha256sum")) GTEST_SKIP() << "sha256sum is not installed (Debian: coreutils)";
  for (const std::size_t size : {0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 262140}) {
    SCOPED_TRACE(size);
    const Bytes bytes = varied(size, static_cast<std::uint32_t>(size));
    write_file(path("input"), bytes);
    int status = 0;
    const std::string printed = output_of("sha256sum '" + path("input") + "'", status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(hex_of(sha256_of(bytes)) + "  " + path("input") + "\n", printed);
  }
}

TEST_F(Archives, Crc32OfTheStandardCheckString) {
  const std::string check = "123456789";
  EXPECT_EQ(crc32_of(Bytes(check.begin(), check.end())), 0xCBF43926u);
  EXPECT_EQ(crc32_of({}), 0u);
}

TEST_F(Archives, ZipListsSortedEntriesWithTheirModesAndOneUtcTime) {
  if (!have("unzip")) GTEST_SKIP() << "unzip is not installed (Debian: unzip)";
  struct Row {
    const char* name;
    std::int64_t time;
    const char* shown;  // as zipinfo -T shows it
  };
  const Row rows[] = {
      {"a release's date", 1798113600, "20261224.120000"},
      {"an odd second, which DOS rounds down", 1798113601, "20261224.120000"},
      {"a leap day, late at night", 1709251199, "20240229.235958"},
      {"the first time every archive holds", ARCHIVE_FIRST_TIME, "19800101.000000"},
      {"the last, whose odd second DOS rounds down", ARCHIVE_LAST_TIME, "21071231.235958"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes zip;
    ASSERT_TRUE(make_zip(entries(), row.time, zip));
    write_file(path("a.zip"), zip);
    int status = 0;
    // zipinfo's long listing, with sortable times, under a time zone far
    // from UTC: a time written as local time would show.
    const std::string listing =
        output_of("TZ=Pacific/Kiritimati zipinfo -l -T '" + path("a.zip") + "' 2>&1", status);
    EXPECT_EQ(status, 0) << listing;
    const std::string time = row.shown;
    const std::string expected =
        "drwxr-xr-x  3.0 unx        0 b-        0 stor " + time + " kit/\n"
        "-rw-r--r--  3.0 unx        9 b-        9 stor " + time + " kit/README.txt\n"
        "-rw-------  3.0 unx        0 b-        0 stor " + time + " kit/empty\n"
        "-rwxr-xr-x  3.0 unx    70000 b-    70000 stor " + time + " kit/tobrevin\n";
    EXPECT_NE(listing.find(expected), std::string::npos) << listing;
    EXPECT_NE(listing.find("4 files, 70009 bytes uncompressed, 70009 bytes compressed"),
              std::string::npos)
        << listing;
    // unzip checks every CRC, and unpacks the bytes as they went in.
    EXPECT_EQ(std::system(("unzip -tq '" + path("a.zip") + "' >/dev/null").c_str()), 0);
  }
  ASSERT_EQ(std::system(("cd '" + folder_ + "' && unzip -q a.zip").c_str()), 0);
  EXPECT_EQ(read_file(path("kit/tobrevin")), varied(70000, 1));
  EXPECT_EQ(read_file(path("kit/README.txt")), bytes_of("read me\r\n"));
}

TEST_F(Archives, ZipRefusesWhatDoesNotFit) {
  Bytes zip = {1, 2, 3};
  EXPECT_FALSE(make_zip({{std::string(70000, 'n'), 0644, {}}}, 1798113600, zip));
  EXPECT_EQ(zip, (Bytes{1, 2, 3}));
}

// Outside 1980 to 2107 a zip's date would be held at an end and a tar's
// octal time wrap or lose its digits: both refuse the same times, and
// take the same.
TEST_F(Archives, ZipAndTarRefuseTheSameTimes) {
  struct Row {
    const char* name;
    std::int64_t time;
    bool fits;
  };
  const Row rows[] = {
      {"1970", 0, false},
      {"before 1970", -1, false},
      {"a second before 1980", ARCHIVE_FIRST_TIME - 1, false},
      {"1980", ARCHIVE_FIRST_TIME, true},
      {"the end of 2107", ARCHIVE_LAST_TIME, true},
      {"2108", ARCHIVE_LAST_TIME + 1, false},
      {"past eleven octal digits", 8589934592, false},
      {"the year 2286", 10000000000, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(archive_time_fits(row.time), row.fits);
    Bytes zip = {1};
    Bytes tar = {2};
    EXPECT_EQ(make_zip(entries(), row.time, zip), row.fits);
    EXPECT_EQ(make_tar(entries(), row.time, tar), row.fits);
    if (!row.fits) {
      EXPECT_EQ(zip, Bytes{1});
      EXPECT_EQ(tar, Bytes{2});
    }
  }
}

// The zip's own word on each entry: version needed, flags, method and
// sizes from its local header, which the central record repeats.
struct LocalHeader {
  std::string name;
  unsigned needed;
  unsigned flags;
  unsigned method;
  std::uint32_t packed;
  std::uint32_t size;
};

std::uint32_t little(const Bytes& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

std::vector<LocalHeader> local_headers(const Bytes& zip) {
  std::vector<LocalHeader> headers;
  std::size_t at = 0;
  while (at + 30 <= zip.size() && little(zip, at, 4) == 0x04034b50) {
    LocalHeader header;
    header.needed = little(zip, at + 4, 2);
    header.flags = little(zip, at + 6, 2);
    header.method = little(zip, at + 8, 2);
    header.packed = little(zip, at + 18, 4);
    header.size = little(zip, at + 22, 4);
    const std::size_t name_size = little(zip, at + 26, 2);
    const std::size_t extra_size = little(zip, at + 28, 2);
    header.name.assign(zip.begin() + static_cast<std::ptrdiff_t>(at + 30),
                       zip.begin() + static_cast<std::ptrdiff_t>(at + 30 + name_size));
    headers.push_back(header);
    at += 30 + name_size + extra_size + header.packed;
  }
  return headers;
}

// A folder and deflated data need version 2.0 to be read, a stored file
// 1.0; a file is deflated only when that makes it smaller.
TEST_F(Archives, ZipEntriesSayWhatTheyNeed) {
  std::vector<ArchiveEntry> all = entries();
  all.push_back({"kit/zeros", 0644, Bytes(50000, 0)});
  Bytes zip;
  ASSERT_TRUE(make_zip(all, 1798113600, zip));
  struct Expected {
    const char* name;
    unsigned needed;
    unsigned method;
  };
  const Expected expected[] = {
      {"kit/", 20, 0},           {"kit/README.txt", 10, 0}, {"kit/empty", 10, 0},
      {"kit/tobrevin", 10, 0},   {"kit/zeros", 20, 8},
  };
  const std::vector<LocalHeader> headers = local_headers(zip);
  ASSERT_EQ(headers.size(), std::size(expected));
  for (std::size_t i = 0; i < headers.size(); ++i) {
    SCOPED_TRACE(headers[i].name);
    EXPECT_EQ(headers[i].name, expected[i].name);
    EXPECT_EQ(headers[i].needed, expected[i].needed);
    EXPECT_EQ(headers[i].method, expected[i].method);
    // Deflated at its best, as zip -9 marks it; stored as it is.
    EXPECT_EQ(headers[i].flags, headers[i].method == 8 ? 2u : 0u);
    if (headers[i].method == 0) {
      EXPECT_EQ(headers[i].packed, headers[i].size);
    } else {
      EXPECT_LT(headers[i].packed, headers[i].size / 100);
    }
  }
  if (!have("unzip")) GTEST_SKIP() << "unzip is not installed (Debian: unzip)";
  write_file(path("a.zip"), zip);
  ASSERT_EQ(std::system(("cd '" + folder_ + "' && unzip -q a.zip").c_str()), 0);
  EXPECT_EQ(read_file(path("kit/zeros")), Bytes(50000, 0));
}

TEST_F(Archives, TarListsSortedEntriesOwnedByRootWithTheirModesAndTime) {
  if (!have("tar")) GTEST_SKIP() << "tar is not installed (Debian: tar)";
  Bytes tar;
  ASSERT_TRUE(make_tar(entries(), 1798113600, tar));
  EXPECT_EQ(tar.size() % 512, 0u);
  write_file(path("a.tar"), tar);
  int status = 0;
  const std::string listing = output_of(
      "TZ=UTC tar --list --verbose --full-time --numeric-owner -f '" + path("a.tar") + "' 2>&1",
      status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(listing,
            "drwxr-xr-x 0/0               0 2026-12-24 12:00:00 kit/\n"
            "-rw-r--r-- 0/0               9 2026-12-24 12:00:00 kit/README.txt\n"
            "-rw------- 0/0               0 2026-12-24 12:00:00 kit/empty\n"
            "-rwxr-xr-x 0/0           70000 2026-12-24 12:00:00 kit/tobrevin\n");
  // Unpacked, with nothing said: no checksum or end-of-archive complaint.
  const std::string said =
      output_of("cd '" + folder_ + "' && tar -xf a.tar 2>&1", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(said, "");
  EXPECT_EQ(read_file(path("kit/tobrevin")), varied(70000, 1));
  struct stat info {};
  ASSERT_EQ(::stat(path("kit/tobrevin").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtime, 1798113600);

  EXPECT_FALSE(make_tar({{std::string(101, 'n'), 0644, {}}}, 1798113600, tar));
}

TEST_F(Archives, GzipUnpacksToItsInputWithNoNameOrTime) {
  if (!have("gzip")) GTEST_SKIP() << "gzip is not installed (Debian: gzip)";
  // Around a stored block's limit of 65,535 bytes, and past the pieces of
  // a megabyte that zlib is fed.
  for (const std::size_t size : {0, 1, 65534, 65535, 65536, 200000, 3000000}) {
    SCOPED_TRACE(size);
    const Bytes bytes = varied(size, 7);
    Bytes gzip;
    ASSERT_TRUE(make_gzip(bytes, gzip));
    // Flags, then the four bytes of the time: all zero.
    ASSERT_GE(gzip.size(), 10u);
    EXPECT_EQ(Bytes(gzip.begin() + 3, gzip.begin() + 8), Bytes(5, 0));
    write_file(path("a.gz"), gzip);
    EXPECT_EQ(std::system(("gzip -t '" + path("a.gz") + "'").c_str()), 0);
    ASSERT_EQ(std::system(("gzip -dc '" + path("a.gz") + "' >'" + path("out") + "'").c_str()), 0);
    EXPECT_EQ(read_file(path("out")), bytes);
  }
}

// Words in an order that is no simple pattern, as a player's text is.
Bytes text_like(std::size_t size, std::uint32_t seed) {
  const char* const words[] = {"the ", "data ", "file ", "update ", "tobrevin ", "release ",
                               "conversion ", "folder ", "players ", "run ", "and ", "a ",
                               "of ", "to ", "is ", "Windows ", "DOS ", "Linux ", "page ",
                               "checksum ", "error!", "\r\n", "Done!", ". ", ", "};
  Bytes text;
  while (text.size() < size) {
    seed = seed * 1103515245u + 12345u;
    const std::string word = words[(seed >> 16) % std::size(words)];
    text.insert(text.end(), word.begin(), word.end());
  }
  text.resize(size);
  return text;
}

// A conversion file between two releases that differ in a few hundred
// bytes: zeros but for the header's fields and the edits.
Bytes few_edits(std::size_t size, int edits) {
  Bytes conversion(size, 0);
  std::uint32_t seed = 9;
  for (int i = 0; i < edits; ++i) {
    seed = seed * 1103515245u + 12345u;
    conversion[64 + (seed >> 8) % (size - 64)] = static_cast<std::uint8_t>(seed >> 24 | 1);
  }
  conversion[3] = 21 ^ 26;
  conversion[28] = 0x5a;
  conversion[29] = 0xa5;
  return conversion;
}

// Each archive at most 1.02 times what zip -9 -X, or gzip -9 -n of the same
// tar, makes of the same entries: a player's text, a conversion file of a
// few edits, machine code (this test program's own), bytes no compressor
// shrinks, and none at all.
TEST_F(Archives, EachArchiveIsAtMostAFiftiethLargerThanZipsOrGzipsBest) {
  if (!have("zip") || !have("unzip")) {
    GTEST_SKIP() << "zip and unzip are not installed (Debian: zip, unzip)";
  }
  if (!have("gzip")) GTEST_SKIP() << "gzip is not installed (Debian: gzip)";
  const Bytes program = cut(read_file("/proc/self/exe"), 600000);
  struct Row {
    const char* name;
    std::vector<ArchiveEntry> entries;
  };
  const std::vector<Row> rows = {
      {"a folder of a text, a conversion file and a program",
       {{"kit/", 0755, {}},
        {"kit/README.txt", 0644, text_like(9000, 1)},
        {"kit/tobrevin.cnv", 0644, few_edits(262140, 300)},
        {"kit/tobrevin", 0755, program}}},
      {"no folder, a small program", {{"README.TXT", 0644, text_like(6000, 2)},
                                      {"TOBREVIN.CNV", 0644, few_edits(262140, 3000)},
                                      {"TOBREVIN.COM", 0755, cut(program, 20000)}}},
      {"bytes no compressor shrinks", {{"random", 0644, varied(300000, 3)}}},
      {"an empty file", {{"empty", 0644, {}}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string unpacked = path("unpacked");
    fs::remove_all(unpacked);
    fs::create_directories(unpacked);
    std::string names;
    for (const ArchiveEntry& entry : row.entries) {
      names += " '" + entry.name + "'";
      if (entry.name.back() == '/') {
        fs::create_directories(unpacked + "/" + entry.name);
      } else {
        fs::create_directories(fs::path(unpacked + "/" + entry.name).parent_path());
        write_file(unpacked + "/" + entry.name, entry.bytes);
      }
    }
    Bytes zip;
    ASSERT_TRUE(make_zip(row.entries, 1798113600, zip));
    fs::remove(path("best.zip"));
    const std::string zip_best = "cd '" + unpacked + "' && zip -q -9 -X ../best.zip" + names;
    ASSERT_EQ(std::system(zip_best.c_str()), 0);
    const double best_zip = static_cast<double>(fs::file_size(path("best.zip")));
    EXPECT_LE(static_cast<double>(zip.size()), 1.02 * best_zip)
        << zip.size() << " against zip -9 -X's " << best_zip;

    Bytes tar;
    Bytes gzip;
    ASSERT_TRUE(make_tar(row.entries, 1798113600, tar));
    ASSERT_TRUE(make_tar_gzip(row.entries, 1798113600, gzip));
    write_file(path("a.tar"), tar);
    ASSERT_EQ(std::system(("gzip -9 -n -c '" + path("a.tar") + "' >'" + path("best.tar.gz") + "'")
                              .c_str()),
              0);
    const double best_gzip = static_cast<double>(fs::file_size(path("best.tar.gz")));
    EXPECT_LE(static_cast<double>(gzip.size()), 1.02 * best_gzip)
        << gzip.size() << " against gzip -9 -n's " << best_gzip;
    // The blocks that end at each entry take nothing from the tar.
    write_file(path("a.tar.gz"), gzip);
    ASSERT_EQ(std::system(("gzip -dc '" + path("a.tar.gz") + "' >'" + path("back.tar") + "'")
                              .c_str()),
              0);
    EXPECT_EQ(read_file(path("back.tar")), tar);
  }
}

}  // namespace
}  // namespace tobrevin
