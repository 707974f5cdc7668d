// Reads each named data file, writes one block about it, and sums up the
// verdicts, or the dry run's outcomes, in the exit status.
#include "check/check.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "companion_files/arguments.h"
#include "companion_files/reasons.h"
#include "patch/outcome.h"
#include "platform/file_services.h"

namespace tobrevin {
namespace {

const char* const PROGRAM = "tobrevin-check";

const char* const USAGE = "usage: tobrevin-check [--conversion FILE] DATA...\n";

const char* const HELP =
    "usage: tobrevin-check [--conversion FILE] DATA...\n"
    "\n"
    "Reads each Tobrevin data file DATA and tells whether it is the release-21\n"
    "file that the update wants, or the release-26 file the update makes. It\n"
    "changes nothing. The verdict line of each file's block is one of:\n"
    "  ready     release 21, sound and complete: the update can take it\n"
    "  updated   release 26, sound and complete\n"
    "  damaged   its declared length or checksum does not hold\n"
    "  unknown   another release, or too short to hold a header\n"
    "A file with more than one name (hard links) gets a names line: the update\n"
    "gives the new data to the name it is given; the others keep what they hold.\n"
    "\n"
    "With --conversion FILE, each block also gets the line that the update's\n"
    "conversion would end with for that data file and that conversion file\n"
    "(\"Done!\", \"Wrong version!\", \"Checksum error!\" and so on), and, for a\n"
    "file the update would reject that is not a ready release-21 file, whether\n"
    "tobrevin-revert could rebuild release 21 from it instead. Nothing is\n"
    "written beside the data files and no tobrevin.tmp is made. A real run may\n"
    "still meet what this cannot foresee: a file that cannot be opened, a full\n"
    "disk, a tobrevin.tmp that is refused, a delete or rename that fails.\n"
    "\n"
    "  --conversion FILE   add the dry run of the update with FILE\n"
    "  --help              show this text\n"
    "  --version           show the program's version\n"
    "\n"
    "Exit status: 0 when every file is ready or updated, 1 when one is damaged\n"
    "or unknown, 2 for a usage error or a file that cannot be read. With\n"
    "--conversion: 0 when the update would take every file, 1 when it would\n"
    "reject one, 2 for a usage error or a file that cannot be read.\n";

// The revert line: whether tobrevin-revert could rebuild release 21, and
// if not, why.
void write_revert_line(std::FILE* out, const Rebuild& rebuild) {
  if (rebuild.outcome == RebuildOutcome::Rebuilt) {
    std::fputs("  revert    tobrevin-revert can rebuild release 21 from it\n", out);
    return;
  }
  std::fputs("  revert    not possible: ", out);
  if (!write_rebuild_reason(out, rebuild)) std::fputs("cannot tell", out);
  std::fputc('\n', out);
}

// Reads the conversion file once, so that a file that cannot be read stops
// the program before any block, into a scratch copy that every dry run
// rewinds. Null, with a message, on failure.
std::FILE* load_conversion(const std::string& name, std::FILE* err) {
  std::FILE* stream = open_input_file(name.c_str());
  if (stream == nullptr) {
    std::fprintf(err, "tobrevin-check: %s: cannot open: %s\n", name.c_str(), std::strerror(errno));
    return nullptr;
  }
  DataFile conversion;
  const bool read = read_data_file(stream, conversion);
  const int read_errno = errno;
  std::fclose(stream);
  if (!read) {
    std::fprintf(err, "tobrevin-check: %s: cannot read: %s\n", name.c_str(),
                 std::strerror(read_errno));
    return nullptr;
  }
  std::FILE* copy = scratch_copy(conversion.bytes);
  if (copy == nullptr) {
    std::fprintf(err,
                 "tobrevin-check: %s: cannot run the dry run: no scratch file can be made in"
                 " the temporary folder\n",
                 name.c_str());
  }
  return copy;
}

}  // namespace

void write_report(std::FILE* out, const std::string& name, const FirstLook& look, long names) {
  std::fprintf(out, "%s\n", name.c_str());
  if (!look.has_header) {
    std::fprintf(out, "  header    only %ld of %d bytes\n", static_cast<long>(look.actual_length),
                 HEADER_SIZE);
  } else {
    std::fprintf(out, "  release   %d\n", look.release);
    if (look.longer_than_any) {
      std::fprintf(out, "  length    %ld declared, more than %ld in the file\n",
                   static_cast<long>(look.declared_length),
                   static_cast<long>(MAX_DECLARED_LENGTH));
    } else {
      std::fprintf(out, "  length    %ld declared, %ld in the file\n",
                   static_cast<long>(look.declared_length),
                   static_cast<long>(look.actual_length));
    }
    std::fprintf(out, "  checksum  0x%04x declared, 0x%04x computed\n",
                 static_cast<unsigned>(look.declared_checksum),
                 static_cast<unsigned>(look.computed_checksum));
  }
  if (names > 1) {
    std::fprintf(out,
                 "  names     %ld: the update gives the new data to the name it is given, and"
                 " the other names keep this data\n",
                 names);
  }
  std::fprintf(out, "  verdict   %s\n", verdict_word(look.verdict));
}

DryRun dry_run(const DataFile& file, std::FILE* conversion) {
  DryRun run;
  std::FILE* data = scratch_copy(file.bytes);
  std::FILE* scratch = open_scratch_file();
  if (data == nullptr || scratch == nullptr) {
    if (data != nullptr) std::fclose(data);
    if (scratch != nullptr) std::fclose(scratch);
    run.status = DryRunStatus::NoScratch;
    return run;
  }
  run.update = convert_from_start(data, conversion, scratch, ReleaseCheck::Required);
  std::fclose(scratch);
  if (run.update == PatchResult::TempWriteError) {
    run.status = DryRunStatus::NoScratch;
  } else if (run.update == PatchResult::DataReadError && std::ferror(data)) {
    run.status = DryRunStatus::DataUnreadable;
  } else if (run.update == PatchResult::ConversionReadError && std::ferror(conversion)) {
    run.status = DryRunStatus::ConversionUnreadable;
  }
  // Rebuilding release 21 from a ready release-21 file says nothing.
  if (run.status != DryRunStatus::Ran || run.update == PatchResult::Ok ||
      file.look.verdict == Verdict::Ready) {
    std::fclose(data);
    return run;
  }

  run.revert_asked = true;
  scratch = open_scratch_file();
  if (scratch == nullptr) {
    std::fclose(data);
    run.status = DryRunStatus::NoScratch;
    return run;
  }
  run.revert = rebuild_old_release(data, file, conversion, scratch);
  std::fclose(scratch);
  std::fclose(data);
  switch (run.revert.outcome) {
    case RebuildOutcome::NewUnreadable:
      run.status = DryRunStatus::DataUnreadable;
      break;
    case RebuildOutcome::ConversionUnreadable:
      run.status = DryRunStatus::ConversionUnreadable;
      break;
    case RebuildOutcome::WriteFailed:
      run.status = DryRunStatus::NoScratch;
      break;
    case RebuildOutcome::Rebuilt:
    case RebuildOutcome::NewNotSound:
    case RebuildOutcome::ConversionTooShort:
    case RebuildOutcome::WrongConversion:
    case RebuildOutcome::NotRelease21:
    case RebuildOutcome::NotVerified:
      break;
  }
  return run;
}

void write_dry_run(std::FILE* out, const DryRun& run) {
  std::fprintf(out, "  update    %s\n", outcome_line(run.update));
  if (run.revert_asked) write_revert_line(out, run.revert);
}

int run_check(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  const Arguments arguments = parse_arguments(args, {{"--conversion", true}});
  const int answered = answer_arguments(arguments, PROGRAM, USAGE, HELP, out, err);
  if (answered >= 0) return answered;
  if (arguments.names.empty()) {
    std::fputs(USAGE, err);
    return STATUS_TROUBLE;
  }
  const bool with_conversion = has_option(arguments, "--conversion");
  std::FILE* conversion = nullptr;
  if (with_conversion) {
    const std::string& conversion_name = arguments.options.at("--conversion");
    conversion = load_conversion(conversion_name, err);
    if (conversion == nullptr) return STATUS_TROUBLE;
  }

  int status = STATUS_OK;
  bool first = true;
  for (const std::string& name : arguments.names) {
    std::FILE* stream = open_input_file(name.c_str());
    if (stream == nullptr) {
      std::fprintf(err, "tobrevin-check: %s: cannot open: %s\n", name.c_str(),
                   std::strerror(errno));
      status = STATUS_TROUBLE;
      continue;
    }
    const long names = name_count(stream);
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
    DryRun run;
    if (with_conversion) run = dry_run(file, conversion);

    if (!first) std::fputc('\n', out);
    first = false;
    write_report(out, name, file.look, names);
    if (!with_conversion) {
      const Verdict verdict = file.look.verdict;
      if (verdict == Verdict::Damaged || verdict == Verdict::Unknown) {
        status = std::max(status, STATUS_UNFIT);
      }
      continue;
    }
    switch (run.status) {
      case DryRunStatus::Ran:
        write_dry_run(out, run);
        if (run.update != PatchResult::Ok) status = std::max(status, STATUS_UNFIT);
        break;
      case DryRunStatus::DataUnreadable:
        std::fprintf(err, "tobrevin-check: %s: cannot read\n", name.c_str());
        status = STATUS_TROUBLE;
        break;
      case DryRunStatus::ConversionUnreadable:
        std::fprintf(err, "tobrevin-check: %s: cannot read\n",
                     arguments.options.at("--conversion").c_str());
        status = STATUS_TROUBLE;
        break;
      case DryRunStatus::NoScratch:
        std::fprintf(err,
                     "tobrevin-check: %s: cannot run the dry run: no scratch file can be made in"
                     " the temporary folder\n",
                     name.c_str());
        status = STATUS_TROUBLE;
        break;
    }
  }
  if (conversion != nullptr) std::fclose(conversion);
  return status;
}

}  // namespace tobrevin
