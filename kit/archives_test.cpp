// The kit's checksums and archives, read back by other programs: SHA-256
// against sha256sum, the zip by unzip's own listing and test, the tar by
// GNU tar, the gzip by gzip. Each names, modes, times, owners and order.
// A test whose reader is missing skips, naming it.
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
      {"before 1980, held at its start", 0, "19800101.000000"},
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
  EXPECT_FALSE(make_zip({{std::string(70000, 'n'), 0644, {}}}, 0, zip));
  EXPECT_EQ(zip, (Bytes{1, 2, 3}));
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

  EXPECT_FALSE(make_tar({{std::string(101, 'n'), 0644, {}}}, 0, tar));
}

TEST_F(Archives, GzipUnpacksToItsInputWithNoNameOrTime) {
  if (!have("gzip")) GTEST_SKIP() << "gzip is not installed (Debian: gzip)";
  // Around the stored block's limit of 65,535 bytes.
  for (const std::size_t size : {0, 1, 65534, 65535, 65536, 200000}) {
    SCOPED_TRACE(size);
    const Bytes bytes = varied(size, 7);
    const Bytes gzip = make_gzip(bytes);
    // Flags, then the four bytes of the time: all zero.
    ASSERT_GE(gzip.size(), 10u);
    EXPECT_EQ(Bytes(gzip.begin() + 3, gzip.begin() + 8), Bytes(5, 0));
    write_file(path("a.gz"), gzip);
    EXPECT_EQ(std::system(("gzip -t '" + path("a.gz") + "'").c_str()), 0);
    ASSERT_EQ(std::system(("gzip -dc '" + path("a.gz") + "' >'" + path("out") + "'").c_str()), 0);
    EXPECT_EQ(read_file(path("out")), bytes);
  }
}

}  // namespace
}  // namespace tobrevin
