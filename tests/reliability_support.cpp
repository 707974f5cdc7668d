// Shared pieces of the tests that run the built tool against damaged input,
// failing system calls and a killed process.
#include "tests/reliability_support.h"

#include <cstdio>
#include <filesystem>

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

RunOptions with_injection(const std::string& folder, const std::string& file,
                          const std::string& injection) {
  // A relative name matches calls that pass it by name; the absolute one
  // matches calls on a descriptor, even for a file that does not exist yet.
  RunOptions options;
  options.prefix = {"strace", "-f",
                    "-o",     "/dev/null",
                    "-P",     file,
                    "-P",     folder + "/" + file,
                    "-e",     "inject=" + injection};
  return options;
}

int count_calls(const std::string& folder, const std::string& file, const std::string& syscall) {
  const std::string log = folder + ".count";
  RunOptions options;
  options.prefix = {"strace",          "-o", log, "-P", file, "-P", folder + "/" + file, "-e",
                    "trace=" + syscall};
  run_tool(folder, "tobrevin.dat\n", options);
  const Bytes text = read_file(log);
  std::remove(log.c_str());
  int count = 0;
  const std::string lines(text.begin(), text.end());
  for (std::string::size_type at = lines.find(syscall + "("); at != std::string::npos;
       at = lines.find(syscall + "(", at + 1)) {
    if (at == 0 || lines[at - 1] == '\n') ++count;
  }
  return count;
}

}  // namespace tobrevin
