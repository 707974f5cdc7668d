// Entry point of tobrevin-revert: rebuilds the release-21 data file from the
// updated one named on the command line.
#include <string>
#include <vector>

#include "companion_files/arguments.h"
#include "platform/port.h"
#include "revert/revert.h"

int main(int argc, char** argv) {
  // Before any file is opened, which would otherwise take the number of a
  // closed standard stream and receive the lines meant for it.
  if (!tobrevin::open_missing_standard_streams()) return tobrevin::STATUS_TROUBLE;
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  // Last, whether every line reached standard output.
  const int status = tobrevin::run_revert(args, stdout, stderr);
  return tobrevin::end_output("tobrevin-revert", status, stdout, stderr);
}
