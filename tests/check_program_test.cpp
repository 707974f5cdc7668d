// The built tobrevin-check over files in a scratch folder: the reports, the
// verdict a script can match, and the exit status.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fixtures.h"
#include "tests/tool_runner.h"

namespace tobrevin {
namespace {

namespace fs = std::filesystem;

class CheckProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = make_scratch_folder();
    Bytes damaged = make_data_file(1024, 21, 3);
    damaged[600] ^= 1;
    write_file(path("ready.dat"), make_data_file(1024, 21, 1));
    write_file(path("updated.dat"), make_data_file(1280, 26, 2));
    write_file(path("damaged.dat"), damaged);
    write_file(path("cut.dat"), cut(make_data_file(1280, 26, 4), 1000));
    write_file(path("release20.dat"), make_data_file(1024, 20, 5));
    write_file(path("short.dat"), cut(make_data_file(1024, 21, 6), 40));
    fs::create_directory(path("folder"));
  }
  void TearDown() override { remove_tree(folder_); }

  std::string path(const std::string& name) const { return folder_ + "/" + name; }

  ToolRun check(std::vector<std::string> args) {
    args.insert(args.begin(), TOBREVIN_CHECK_PROGRAM);
    return run_program(args, folder_, "");
  }

  std::string folder_;
};

// The verdict lines of a report, in order.
std::vector<std::string> verdicts(const std::string& output) {
  std::vector<std::string> words;
  const std::string mark = "  verdict   ";
  for (auto at = output.find(mark); at != std::string::npos; at = output.find(mark, at + 1)) {
    const auto start = at + mark.size();
    words.push_back(output.substr(start, output.find('\n', start) - start));
  }
  return words;
}

TEST_F(CheckProgram, VerdictsAndExitStatuses) {
  using Words = std::vector<std::string>;
  struct Row {
    const char* name;
    std::vector<std::string> files;
    Words verdicts;
    int status;
    bool errors;  // something is said on standard error
  };
  const Row rows[] = {
      {"ready", {"ready.dat"}, Words{"ready"}, 0, false},
      {"updated", {"updated.dat"}, Words{"updated"}, 0, false},
      {"ready and updated", {"ready.dat", "updated.dat"}, Words{"ready", "updated"}, 0, false},
      {"checksum wrong", {"damaged.dat"}, Words{"damaged"}, 1, false},
      {"shorter than declared", {"cut.dat"}, Words{"damaged"}, 1, false},
      {"another release", {"release20.dat"}, Words{"unknown"}, 1, false},
      {"no whole header", {"short.dat"}, Words{"unknown"}, 1, false},
      {"one bad among good ones", {"ready.dat", "damaged.dat", "updated.dat"},
       Words{"ready", "damaged", "updated"}, 1, false},
      {"a missing file, the others still reported", {"ready.dat", "missing.dat", "damaged.dat"},
       Words{"ready", "damaged"}, 2, true},
      {"a folder cannot be read", {"folder"}, Words{}, 2, true},
      {"a name after -- that looks like an option", {"--", "-x"}, Words{}, 2, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ToolRun result = check(row.files);
    EXPECT_EQ(verdicts(result.output), row.verdicts) << result.output;
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(!result.errors.empty(), row.errors) << result.errors;
  }
}

TEST_F(CheckProgram, WholeReport) {
  const Bytes updated = make_data_file(1280, 26, 2);
  const ToolRun result = check({"ready.dat", "short.dat", "updated.dat"});
  char third[200];
  std::snprintf(third, sizeof third,
                "updated.dat\n"
                "  release   26\n"
                "  length    1280 declared, 1280 in the file\n"
                "  checksum  0x%04x declared, 0x%04x computed\n"
                "  verdict   updated\n",
                static_cast<unsigned>(read_header(updated).declared_checksum),
                static_cast<unsigned>(computed_checksum(updated)));
  const std::string second =
      "short.dat\n"
      "  header    only 40 of 64 bytes\n"
      "  verdict   unknown\n";
  const auto first_end = result.output.find("\n\n");
  ASSERT_NE(first_end, std::string::npos) << result.output;
  EXPECT_EQ(result.output.substr(first_end + 2), second + "\n" + third);
  EXPECT_EQ(result.errors, "");
}

TEST_F(CheckProgram, UsageErrorsAndHelp) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int status;
    bool help;  // the help text on standard output
  };
  const Row rows[] = {
      {"no file", {}, 2, false},
      {"unknown option", {"-v", "ready.dat"}, 2, false},
      {"help", {"--help"}, 0, true},
      {"help among files", {"ready.dat", "--help"}, 0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ToolRun result = check(row.args);
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.output.rfind("usage: tobrevin-check FILE...\n", 0) == 0, row.help)
        << result.output;
    EXPECT_EQ(result.errors.find("usage: tobrevin-check") != std::string::npos, !row.help)
        << result.errors;
  }
}

}  // namespace
}  // namespace tobrevin
