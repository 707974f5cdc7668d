// The companions' output rules and their new files, over std::filesystem
// and the platform's exclusive creation and sync.
#include "companion_files/output_file.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/file_services.h"

namespace tobrevin {
namespace {

namespace fs = std::filesystem;

// How many names are tried for a new file before giving up.
constexpr int NEW_NAME_TRIES = 100;

// Whether `output` exists and is the same file as `input`.
bool same_file(const fs::path& output, const std::string& input) {
  std::error_code error;
  return fs::exists(output, error) && fs::equivalent(output, input, error);
}

// Creates the first of `names(0)`, `names(1)`, ... that does not exist.
template <typename Names>
bool create_first_free(Names names, NewFile& file) {
  for (int i = 0; i < NEW_NAME_TRIES; ++i) {
    file.path = names(i);
    file.file = create_new_file(file.path.c_str());
    if (file.file != nullptr) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace

OutputRefusal check_output(const std::string& output, const std::vector<std::string>& inputs,
                           bool force) {
  for (const std::string& input : inputs) {
    if (same_file(output, input)) return OutputRefusal::IsInput;
  }
  std::error_code error;
  if (fs::is_directory(output, error)) return OutputRefusal::IsFolder;
  if (!fs::exists(fs::symlink_status(output, error))) return OutputRefusal::None;
  // Followed through a link; a dangling one is a name like any other.
  const fs::file_status target = fs::status(output, error);
  if (fs::exists(target) && !fs::is_regular_file(target)) return OutputRefusal::NotAFile;
  return force ? OutputRefusal::None : OutputRefusal::Exists;
}

bool create_part_file(const std::string& output, NewFile& part) {
  if (create_first_free([&](int i) { return output + ".part" + std::to_string(i); }, part)) {
    return true;
  }
  if (errno != ENAMETOOLONG) return false;
  // OUTPUT's own name leaves no room for the suffix.
  const fs::path folder = fs::path(output).parent_path();
  return create_first_free(
      [&](int i) { return (folder / (".tobrevin-" + std::to_string(i) + ".part")).string(); },
      part);
}

bool sync_new_file(NewFile& file) {
  // A positioning call first: the stream may last have been read, and only
  // then may it be flushed.
  return std::fseek(file.file, 0, SEEK_CUR) == 0 && std::fflush(file.file) == 0 &&
         sync_file(file.file);
}

bool copy_permissions(const std::string& from, const NewFile& file) {
  std::error_code error;
  const fs::perms bits = fs::status(from, error).permissions() & fs::perms::mask;
  if (error) return false;
  fs::permissions(file.path, bits, fs::perm_options::replace, error);
  return !error;
}

void discard_new_file(NewFile& file) {
  if (file.file != nullptr) std::fclose(file.file);
  file.file = nullptr;
  std::remove(file.path.c_str());
}

bool put_in_place(NewFile& file, const std::string& output) {
  const bool closed = std::fclose(file.file) == 0;
  file.file = nullptr;
  std::error_code error;
  if (closed) fs::rename(file.path, output, error);
  if (!closed || error) {
    discard_new_file(file);
    return false;
  }
  sync_folder_of(output.c_str());
  return true;
}

}  // namespace tobrevin
