// Entry point of tobrevin-mkcnv: makes a conversion file from the pair of
// data files named on the command line.
#include <string>
#include <vector>

#include "mkcnv/mkcnv.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return tobrevin::run_mkcnv(args, stdout, stderr);
}
