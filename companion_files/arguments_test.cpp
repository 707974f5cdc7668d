// Taking a companion's command line apart: options with and without
// values, names, "--", and the outcomes that end the program at once.
#include "companion_files/arguments.h"

#include <gtest/gtest.h>

namespace tobrevin {
namespace {

// Runs two tables of command lines through the parser and the answers. The first compares every
// field of the parsed result, including those an early return leaves partly filled. The second
// goes on from parse_arguments to answer_arguments, with temporary files in place of standard
// output and standard error, and compares the status and both texts.
TEST(ParseArguments, OptionsNamesAndOutcomes) {
  using Names = std::vector<std::string>;
  using Options = std::map<std::string, std::string>;
  // One flag and one option with a value, enough to reach both ways parse_arguments treats a known
  // option.
  const std::vector<OptionSpec> accepted = {{"--force", false}, {"--conversion", true}};
  struct Row {
    // Labels the row in a failure message; `names` below is the expected result.
    const char* name;
    Names args;
    ArgumentsOutcome outcome;
    Options options;
    Names names;
    std::string problem;
  };
  // The rows also fix what is left over when parsing stops early. For "a -x --help" the outcome is
  // Help, yet `problem` still holds "-x" from before. For "--version a" parsing returns before it
  // reaches "a", so no names are expected. After the unknown "-f", "a" is still collected.
  const Row rows[] = {
      {"names only", {"a", "b"}, ArgumentsOutcome::Run, {}, {"a", "b"}, ""},
      {"a flag among names", {"a", "--force", "b"}, ArgumentsOutcome::Run, {{"--force", ""}},
       {"a", "b"}, ""},
      {"a value as the next argument", {"--conversion", "x.cnv", "a"}, ArgumentsOutcome::Run,
       {{"--conversion", "x.cnv"}}, {"a"}, ""},
      {"a value after =", {"--conversion=x.cnv", "a"}, ArgumentsOutcome::Run,
       {{"--conversion", "x.cnv"}}, {"a"}, ""},
      {"a value that looks like an option", {"--conversion", "--force"}, ArgumentsOutcome::Run,
       {{"--conversion", "--force"}}, {}, ""},
      {"a lone dash is a name", {"-"}, ArgumentsOutcome::Run, {}, {"-"}, ""},
      {"after -- everything is a name", {"--", "--force", "-x"}, ArgumentsOutcome::Run, {},
       {"--force", "-x"}, ""},
      {"help wins wherever it stands", {"a", "-x", "--help"}, ArgumentsOutcome::Help, {}, {"a"},
       "-x"},
      {"version", {"--version", "a"}, ArgumentsOutcome::Version, {}, {}, ""},
      {"help after -- is a name", {"--", "--help"}, ArgumentsOutcome::Run, {}, {"--help"}, ""},
      {"unknown option", {"-f", "a"}, ArgumentsOutcome::UnknownOption, {}, {"a"}, "-f"},
      {"a value given to a flag", {"--force=yes"}, ArgumentsOutcome::UnknownOption, {}, {},
       "--force=yes"},
      {"a value missing at the end", {"a", "--conversion"}, ArgumentsOutcome::MissingValue, {},
       {"a"}, "--conversion"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Arguments arguments = parse_arguments(row.args, accepted);
    EXPECT_EQ(arguments.outcome, row.outcome);
    EXPECT_EQ(arguments.options, row.options);
    EXPECT_EQ(arguments.names, row.names);
    // Rows that run expect an empty `problem`, so a stray error text fails them too.
    EXPECT_EQ(arguments.problem, row.problem);
  }
}

// What `answer_arguments` writes to each stream, and the status it returns.
struct Answer {
  int status;
  std::string out;
  std::string err;
};

// Also closes the stream, so each one can be read only once and must not be used afterwards.
std::string text_of(std::FILE* stream) {
  // Moves back to the start, which is also what allows reading after writing on the same stream.
  std::rewind(stream);
  std::string text;
  for (int c = std::getc(stream); c != EOF; c = std::getc(stream)) {
    text.push_back(static_cast<char>(c));
  }
  std::fclose(stream);
  return text;
}

Answer answer(const std::vector<std::string>& args) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  // Only --conversion is accepted here, which makes "-q" an unknown option. The short program
  // name, usage and help texts reappear word for word in the expected output.
  const int status = answer_arguments(parse_arguments(args, {{"--conversion", true}}), "prog",
                                      "usage: prog FILE\n", "help text\n", out, err);
  // The status was taken before this line, so everything has been written by the time the streams
  // are read and closed.
  return {status, text_of(out), text_of(err)};
}

TEST(AnswerArguments, WritesOnlyWhatEndsTheProgram) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  // Each row checks both streams, so help sent to the error stream, or an error sent to the
  // output, would fail. A run must leave both empty and return -1.
  const Row rows[] = {
      {"run", {"a"}, -1, "", ""},
      {"help", {"--help"}, 0, "help text\n", ""},
      {"version", {"--version"}, 0, std::string("prog ") + TOBREVIN_VERSION + "\n", ""},
      {"unknown option", {"-q"}, 2, "", "prog: unknown option -q\nusage: prog FILE\n"},
      {"missing value", {"--conversion"}, 2, "",
       "prog: option --conversion needs a value\nusage: prog FILE\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Answer result = answer(row.args);
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.err, row.err);
  }
}

}  // namespace
}  // namespace tobrevin
