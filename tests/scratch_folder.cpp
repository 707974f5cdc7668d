// Scratch folders for the tests (POSIX).
#include "tests/scratch_folder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <stdlib.h>

namespace tobrevin {

std::string make_scratch_folder(const std::string& parent) {
  std::string pattern = parent + "/tobrevin-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  std::filesystem::permissions(pattern, std::filesystem::perms::all);
  return pattern;
}

void remove_tree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::permissions(path, std::filesystem::perms::all, ignored);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ignored)) {
    if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::all, ignored);
    }
  }
  std::filesystem::remove_all(path, ignored);
}

std::vector<std::string> list_folder(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tobrevin
