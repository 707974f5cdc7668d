// Scratch folders for the tests that run built programs: made fresh and
// open to every user, listed, and removed with everything in them.
#pragma once

#include <string>
#include <vector>

namespace tobrevin {

// A fresh empty folder under `parent`, writable by every user.
std::string make_scratch_folder(const std::string& parent = "/tmp");

// Removes `path` and everything below it.
void remove_tree(const std::string& path);

// The names in `folder`, sorted.
std::vector<std::string> list_folder(const std::string& folder);

}  // namespace tobrevin
