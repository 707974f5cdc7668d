// Entry point of tobrevin-kit: makes the publisher's folder from the pair
// of data files named on the command line. Progress lines go to standard
// error only when it is a terminal: a script or a log gets none.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "companion_files/arguments.h"
#include "kit/kit.h"
#include "platform/output_port.h"
#include "platform/port.h"

int main(int argc, char** argv) {
  // Before any file is opened, as in every program of the project.
  if (!tobrevin::open_missing_standard_streams()) return tobrevin::STATUS_TROUBLE;
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::FILE* progress = ::isatty(::fileno(stderr)) ? stderr : nullptr;
  const int status = tobrevin::run_kit(args, std::getenv("SOURCE_DATE_EPOCH"),
                                       tobrevin::system_output_port(), stdout, stderr, progress);
  // Last, whether every line reached standard output.
  return tobrevin::end_output("tobrevin-kit", status, stdout, stderr);
}
