// Shared pieces of the tests that run the built tool against damaged input,
// failing system calls and a killed process.
#include "tests/reliability_support.h"

#include <sstream>

namespace tobrevin {

std::string expected_line(PatchResult result) {
  switch (result) {
    case PatchResult::Ok:
      return "Done!";
    case PatchResult::DataReadError:
      return "Error reading data file!";
    case PatchResult::ConversionReadError:
      return "Error reading tobrevin.cnv!";
    case PatchResult::WrongVersion:
      return "Wrong version!";
    case PatchResult::TempWriteError:
      return "Error writing tobrevin.tmp!";
    case PatchResult::ChecksumMismatch:
      return "Checksum error!";
  }
  return "";
}

int count_calls(const std::string& folder, const std::string& file, const std::string& syscall) {
  const std::string log = folder + ".count";
  RunOptions options;
  options.prefix =
      strace_command({.files = {file}, .folder = folder, .traced = syscall, .log = log});
  run_tool(folder, "tobrevin.dat\n", options);
  // Each line is one call, after the number of the process that made it.
  std::istringstream lines(take_log(log));
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    const std::string::size_type call = line.find_first_not_of("0123456789 ");
    if (call != std::string::npos && line.compare(call, syscall.size() + 1, syscall + "(") == 0) {
      ++count;
    }
  }
  return count;
}

}  // namespace tobrevin
