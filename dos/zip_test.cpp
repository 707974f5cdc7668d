// The players' zip: TOBREVIN.COM as built and README.TXT, both under 8.3
// names, the README with CR LF line ends and every line the program can
// end with, and the DOS player's text as packaging/check_player_text.sh
// wants it: whole, plain ASCII, and nothing of another system.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "fixtures/console.h"
#include "fixtures/fixtures.h"

namespace tobrevin {
namespace {

namespace fs = std::filesystem;

class DosZip : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("tobrevin-dos-zip-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    const std::string command = "cd '" + folder_.string() + "' && '" CMAKE_COMMAND "' -E tar xf '" +
                                std::string(TOBREVIN_DOS_ZIP) + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_F(DosZip, HoldsTheProgramAndItsReadme) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"README.TXT", "TOBREVIN.COM"}));
  EXPECT_EQ(read_file((folder_ / "TOBREVIN.COM").string()), read_file(TOBREVIN_DOS_COM));
}

TEST_F(DosZip, TheReadmeHasCrLfLineEndsAndEveryOutcomeLine) {
  const Bytes bytes = read_file((folder_ / "README.TXT").string());
  const std::string text(bytes.begin(), bytes.end());
  ASSERT_FALSE(text.empty());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "a bare line feed at " << i;
    }
  }
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  const std::vector<std::string> lines = every_outcome_line();
  for (const std::string& line : lines) {
    EXPECT_NE(text.find("\r\n" + line + "\r\n"), std::string::npos) << line;
  }
}

TEST_F(DosZip, TheReadmeIsTheDosPlayersText) {
  const std::string command = "bash '" TOBREVIN_CHECK_PLAYER_TEXT "' dos-zip '" +
                              (folder_ / "README.TXT").string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace
}  // namespace tobrevin
