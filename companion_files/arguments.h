// The command line of a companion program: its options, the names it was
// given, and the answers to --help and --version, shared by all of them.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace tobrevin {

// The exit statuses every companion uses: all went well; an input is not
// fit; a usage error, or a file that cannot be read or written.
constexpr int STATUS_OK = 0;
constexpr int STATUS_UNFIT = 1;
constexpr int STATUS_TROUBLE = 2;

// An option a program takes besides --help and --version.
struct OptionSpec {
  const char* name;  // with its dashes, such as "--force"
  bool takes_value;  // given as "--name VALUE" or "--name=VALUE"
};

// What the command line asks for.
enum class ArgumentsOutcome {
  Run,            // options and names are in the result
  Help,           // --help was given
  Version,        // --version was given
  UnknownOption,  // an argument starting with "-" that no option matches
  MissingValue,   // an option that takes a value came last
};

// A command line taken apart. After "--" every argument is a name.
struct Arguments {
  ArgumentsOutcome outcome = ArgumentsOutcome::Run;
  std::map<std::string, std::string> options;  // each option given, with its value or ""
  std::vector<std::string> names;              // the other arguments, in order
  std::string problem;                         // the option that is unknown or lacks a value
};

// Takes `args` (without the program's name) apart. --help and --version win
// over everything else on the line, wherever they stand.
Arguments parse_arguments(const std::vector<std::string>& args,
                          const std::vector<OptionSpec>& accepted);

// Whether the option `name` was given.
bool has_option(const Arguments& arguments, const std::string& name);

// For every outcome but Run: writes the help, the version line
// "<program> <version>", or the problem and `usage`, and returns the exit
// status (0, or 2 for a usage error). Returns -1 for Run and writes nothing.
int answer_arguments(const Arguments& arguments, const char* program, const char* usage,
                     const char* help, std::FILE* out, std::FILE* err);

// The last word on a program's exit status: `status` when everything
// written to `out` (standard output) reached it, else STATUS_TROUBLE, with
// a line on `err` saying so, so that a full disk or a closed pipe is never
// taken for a complete answer. Called by every companion's entry last.
int end_output(const char* program, int status, std::FILE* out, std::FILE* err);

}  // namespace tobrevin
