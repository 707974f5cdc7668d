// Entry point of tobrevin-check: reports on each data file named on the
// command line.
#include <string>
#include <vector>

#include "check/check.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return tobrevin::run_check(args, stdout, stderr);
}
