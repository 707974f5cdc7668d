// Parsing a companion's command line, its answers that need no file, and
// the check of its standard output at the end.
#include "companion_files/arguments.h"

#include <cerrno>
#include <cstring>

namespace tobrevin {
namespace {

// Takes a companion's command line from raw arguments to exit status. parse_arguments touches no
// stream and records what it found in an Arguments; answer_arguments then writes the help, version
// or error, or lets the program run. end_output comes last, since it can still turn the program's
// status into trouble.
const OptionSpec* find_option(const std::vector<OptionSpec>& accepted, const std::string& name) {
  for (const OptionSpec& option : accepted) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

}  // namespace

Arguments parse_arguments(const std::vector<std::string>& args,
                          const std::vector<OptionSpec>& accepted) {
  Arguments result;
  bool options_end = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and an empty argument are too short to be options and count as names.
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      result.names.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    if (arg == "--help") {
      // Replaces an error recorded earlier but leaves `problem` as it was. Returning at once means
      // that the first of --help and --version decides.
      result.outcome = ArgumentsOutcome::Help;
      return result;
    }
    if (arg == "--version") {
      result.outcome = ArgumentsOutcome::Version;
      return result;
    }
    // Keeps `problem` at the first bad option; names are still collected.
    if (result.outcome != ArgumentsOutcome::Run) continue;  // look on for --help
    const std::string::size_type equals = arg.find('=');
    // Cut at the first "=", so "--conversion=a=b" has the value "a=b". Without one, `equals` is
    // npos and the whole argument is the name.
    const std::string name = arg.substr(0, equals);
    const OptionSpec* option = find_option(accepted, name);
    if (option == nullptr || (!option->takes_value && equals != std::string::npos)) {
      result.outcome = ArgumentsOutcome::UnknownOption;
      result.problem = arg;
    } else if (!option->takes_value) {
      result.options[name] = "";
    } else if (equals != std::string::npos) {
      result.options[name] = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // Takes the next argument whatever it looks like, even "--force", and steps over it so that
      // it is not read again. An option given twice keeps its last value.
      result.options[name] = args[++i];
    } else {
      result.outcome = ArgumentsOutcome::MissingValue;
      result.problem = arg;
    }
  }
  return result;
}

bool has_option(const Arguments& arguments, const std::string& name) {
  // Asks for the key, not the value, because a flag is stored with an empty value.
  return arguments.options.count(name) > 0;
}

int answer_arguments(const Arguments& arguments, const char* program, const char* usage,
                     const char* help, std::FILE* out, std::FILE* err) {
  switch (arguments.outcome) {
    case ArgumentsOutcome::Run:
      // Cannot be mistaken for an exit status, which runs from 0 to 2.
      return -1;
    case ArgumentsOutcome::Help:
      std::fputs(help, out);
      return STATUS_OK;
    case ArgumentsOutcome::Version:
      std::fprintf(out, "%s %s\n", program, TOBREVIN_VERSION);
      return STATUS_OK;
    case ArgumentsOutcome::UnknownOption:
      std::fprintf(err, "%s: unknown option %s\n%s", program, arguments.problem.c_str(), usage);
      return STATUS_TROUBLE;
    case ArgumentsOutcome::MissingValue:
      std::fprintf(err, "%s: option %s needs a value\n%s", program, arguments.problem.c_str(),
                   usage);
      return STATUS_TROUBLE;
  }
  return STATUS_TROUBLE;
}

int end_output(const char* program, int status, std::FILE* out, std::FILE* err) {
  const bool flushed = std::fflush(out) == 0;
  // Saved at once, before another library call can change errno.
  const int error = errno;
  // A write that failed earlier leaves the error flag set even if this last flush succeeds, so
  // both are checked.
  if (flushed && std::ferror(out) == 0) return status;
  // Here the flush succeeded and the failure is an older one, so errno no longer tells its cause
  // and none is printed.
  if (flushed) {
    std::fprintf(err, "%s: standard output: cannot be written\n", program);
  } else {
    std::fprintf(err, "%s: standard output: cannot be written: %s\n", program,
                 std::strerror(error));
  }
  return STATUS_TROUBLE;
}

}  // namespace tobrevin
