// Entry point of tobrevin-revert: rebuilds the release-21 data file from the
// updated one named on the command line.
#include <string>
#include <vector>

#include "revert/revert.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return tobrevin::run_revert(args, stdout, stderr);
}
