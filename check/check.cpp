// Reads each named data file, writes one block about it, and sums up the
// verdicts in the exit status.
#include "check/check.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tobrevin {
namespace {

constexpr int STATUS_ALL_GOOD = 0;
constexpr int STATUS_SOME_BAD = 1;
constexpr int STATUS_TROUBLE = 2;

const char* const USAGE = "usage: tobrevin-check FILE...\n";

const char* const HELP =
    "usage: tobrevin-check FILE...\n"
    "\n"
    "Reads each Tobrevin data file and tells whether it is the release-21 file\n"
    "that the update wants, or the release-26 file the update makes. It changes\n"
    "nothing. The last line of each file's block is its verdict:\n"
    "  ready     release 21, sound and complete: the update can take it\n"
    "  updated   release 26, sound and complete\n"
    "  damaged   its declared length or checksum does not hold\n"
    "  unknown   another release, or too short to hold a header\n"
    "\n"
    "Exit status: 0 when every file is ready or updated, 1 when one is damaged\n"
    "or unknown, 2 for a usage error or a file that cannot be read.\n";

}  // namespace

void write_report(std::FILE* out, const std::string& name, const DataFile& file) {
  std::fprintf(out, "%s\n", name.c_str());
  if (!has_header(file.bytes)) {
    std::fprintf(out, "  header    only %llu of %d bytes\n",
                 static_cast<unsigned long long>(file.physical_size), HEADER_SIZE);
  } else {
    const DataHeader header = read_header(file.bytes);
    std::fprintf(out, "  release   %d\n", header.release);
    std::fprintf(out, "  length    %ld declared, %llu in the file\n",
                 static_cast<long>(header.declared_length),
                 static_cast<unsigned long long>(file.physical_size));
    std::fprintf(out, "  checksum  0x%04x declared, 0x%04x computed\n",
                 static_cast<unsigned>(header.declared_checksum),
                 static_cast<unsigned>(computed_checksum(file.bytes)));
  }
  std::fprintf(out, "  verdict   %s\n", verdict_word(judge_verdict(file.bytes)));
}

int run_check(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  std::vector<std::string> names;
  bool options_end = false;
  for (const std::string& arg : args) {
    if (!options_end && arg == "--help") {
      std::fputs(HELP, out);
      return STATUS_ALL_GOOD;
    }
    if (!options_end && arg == "--") {
      options_end = true;
    } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
      std::fprintf(err, "tobrevin-check: unknown option %s\n%s", arg.c_str(), USAGE);
      return STATUS_TROUBLE;
    } else {
      names.push_back(arg);
    }
  }
  if (names.empty()) {
    std::fputs(USAGE, err);
    return STATUS_TROUBLE;
  }

  int status = STATUS_ALL_GOOD;
  bool first = true;
  for (const std::string& name : names) {
    std::FILE* stream = std::fopen(name.c_str(), "rb");
    if (stream == nullptr) {
      std::fprintf(err, "tobrevin-check: %s: cannot open: %s\n", name.c_str(),
                   std::strerror(errno));
      status = STATUS_TROUBLE;
      continue;
    }
    DataFile file;
    const bool read = read_data_file(stream, file);
    const int read_errno = errno;
    std::fclose(stream);
    if (!read) {
      std::fprintf(err, "tobrevin-check: %s: cannot read: %s\n", name.c_str(),
                   std::strerror(read_errno));
      status = STATUS_TROUBLE;
      continue;
    }
    if (!first) std::fputc('\n', out);
    first = false;
    write_report(out, name, file);
    const Verdict verdict = judge_verdict(file.bytes);
    if (verdict == Verdict::Damaged || verdict == Verdict::Unknown) {
      status = std::max(status, STATUS_SOME_BAD);
    }
  }
  return status;
}

}  // namespace tobrevin
