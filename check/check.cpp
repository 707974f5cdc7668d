// Reads each named data file, writes one block about it, and sums up the
// verdicts, or the dry run's outcomes, in the exit status.
#include "check/check.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "companion/arguments.h"
#include "companion/output_file.h"
#include "companion/reasons.h"
#include "patch/outcome.h"

namespace tobrevin {
namespace {

const char* const PROGRAM = "tobrevin-check";

const char* const USAGE = "usage: tobrevin-check [--conversion FILE] FILE...\n";

const char* const HELP =
    "usage: tobrevin-check [--conversion FILE] FILE...\n"
    "\n"
    "Reads each Tobrevin data file and tells whether it is the release-21 file\n"
    "that the update wants, or the release-26 file the update makes. It changes\n"
    "nothing. The verdict line of each file's block is one of:\n"
    "  ready     release 21, sound and complete: the update can take it\n"
    "  updated   release 26, sound and complete\n"
    "  damaged   its declared length or checksum does not hold\n"
    "  unknown   another release, or too short to hold a header\n"
    "\n"
    "With --conversion FILE, each block also gets the line that the update's\n"
    "conversion would end with for that data file and that conversion file\n"
    "(\"Done!\", \"Wrong version!\", \"Checksum error!\" and so on), and, for a\n"
    "file the update would reject, whether tobrevin-revert could rebuild\n"
    "release 21 from it instead. Nothing is written beside the data files and\n"
    "no tobrevin.tmp is made. A real run may still meet what this cannot\n"
    "foresee: a file that cannot be opened, a full disk, a tobrevin.tmp that\n"
    "is refused, a delete or rename that fails.\n"
    "\n"
    "  --conversion FILE   add the dry run of the update with FILE\n"
    "  --help              show this text\n"
    "  --version           show the program's version\n"
    "\n"
    "Exit status: 0 when every file is ready or updated, 1 when one is damaged\n"
    "or unknown, 2 for a usage error or a file that cannot be read. With\n"
    "--conversion: 0 when the update would take every file, 1 when it would\n"
    "reject one, 2 for a usage error or a file that cannot be read.\n";

// The reason tobrevin-revert would give up on a file, for the revert line.
void write_revert_reason(std::FILE* out, const Rebuild& rebuild) {
  switch (rebuild.outcome) {
    case RebuildOutcome::Rebuilt:
      std::fputs("  revert    tobrevin-revert can rebuild release 21 from it\n", out);
      return;
    case RebuildOutcome::NewNotSound:
      std::fprintf(out, "  revert    not possible: %s\n", soundness_text(rebuild.soundness));
      return;
    case RebuildOutcome::ConversionTooShort:
      if (rebuild.old_length >= 0) {
        std::fprintf(out,
                     "  revert    not possible: the conversion file is too short (%lld bytes,"
                     " the old release declares %ld)\n",
                     static_cast<long long>(rebuild.conversion_length),
                     static_cast<long>(rebuild.old_length));
      } else {
        std::fprintf(out,
                     "  revert    not possible: the conversion file is too short (%lld bytes)\n",
                     static_cast<long long>(rebuild.conversion_length));
      }
      return;
    case RebuildOutcome::WrongConversion:
      std::fputs("  revert    not possible: the conversion file does not belong to it\n", out);
      return;
    case RebuildOutcome::NotRelease21:
      std::fprintf(out, "  revert    not possible: the rebuilt file would be release %d\n",
                   rebuild.release);
      return;
    case RebuildOutcome::NotVerified:
      std::fputs("  revert    not possible: updating the rebuilt file would not give it back\n",
                 out);
      return;
    case RebuildOutcome::NewUnreadable:
    case RebuildOutcome::ConversionUnreadable:
    case RebuildOutcome::WriteFailed:
      std::fputs("  revert    cannot tell\n", out);
      return;
  }
}

// Opens and reads the conversion file once, so that a file that cannot be
// read stops the program before any block. Null, with a message, on failure.
std::FILE* open_conversion(const std::string& name, std::FILE* err) {
  std::FILE* stream = std::fopen(name.c_str(), "rb");
  if (stream == nullptr) {
    std::fprintf(err, "tobrevin-check: %s: cannot open: %s\n", name.c_str(), std::strerror(errno));
    return nullptr;
  }
  DataFile ignored;
  if (!read_data_file(stream, ignored)) {
    std::fprintf(err, "tobrevin-check: %s: cannot read: %s\n", name.c_str(), std::strerror(errno));
    std::fclose(stream);
    return nullptr;
  }
  return stream;
}

}  // namespace

void write_report(std::FILE* out, const std::string& name, const DataFile& file) {
  std::fprintf(out, "%s\n", name.c_str());
  if (!has_header(file.bytes)) {
    std::fprintf(out, "  header    only %llu of %d bytes\n",
                 static_cast<unsigned long long>(file.physical_size), HEADER_SIZE);
  } else {
    const DataHeader header = read_header(file.bytes);
    std::fprintf(out, "  release   %d\n", header.release);
    if (file.physical_size > static_cast<std::uint64_t>(MAX_DECLARED_LENGTH)) {
      std::fprintf(out, "  length    %ld declared, more than %ld in the file\n",
                   static_cast<long>(header.declared_length),
                   static_cast<long>(MAX_DECLARED_LENGTH));
    } else {
      std::fprintf(out, "  length    %ld declared, %llu in the file\n",
                   static_cast<long>(header.declared_length),
                   static_cast<unsigned long long>(file.physical_size));
    }
    std::fprintf(out, "  checksum  0x%04x declared, 0x%04x computed\n",
                 static_cast<unsigned>(header.declared_checksum),
                 static_cast<unsigned>(computed_checksum(file.bytes)));
  }
  std::fprintf(out, "  verdict   %s\n", verdict_word(judge_verdict(file.bytes)));
}

DryRun dry_run(std::FILE* data, const DataFile& file, std::FILE* conversion) {
  DryRun run;
  NewFile scratch;
  if (!create_scratch_file(scratch)) {
    run.status = DryRunStatus::NoScratch;
    return run;
  }
  run.update = run_pass(data, conversion, scratch.file, ReleaseCheck::Required);
  discard_new_file(scratch);
  if (run.update == PatchResult::TempWriteError) {
    run.status = DryRunStatus::NoScratch;
  } else if (run.update == PatchResult::DataReadError && std::ferror(data)) {
    run.status = DryRunStatus::DataUnreadable;
  } else if (run.update == PatchResult::ConversionReadError && std::ferror(conversion)) {
    run.status = DryRunStatus::ConversionUnreadable;
  }
  if (run.status != DryRunStatus::Ran || run.update == PatchResult::Ok) return run;

  run.revert_asked = true;
  if (!create_scratch_file(scratch)) {
    run.status = DryRunStatus::NoScratch;
    return run;
  }
  run.revert = rebuild_old_release(data, file, conversion, scratch.file);
  discard_new_file(scratch);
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
  if (run.revert_asked) write_revert_reason(out, run.revert);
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
    conversion = open_conversion(conversion_name, err);
    if (conversion == nullptr) return STATUS_TROUBLE;
  }

  int status = STATUS_OK;
  bool first = true;
  for (const std::string& name : arguments.names) {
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
    if (!read) {
      std::fclose(stream);
      std::fprintf(err, "tobrevin-check: %s: cannot read: %s\n", name.c_str(),
                   std::strerror(read_errno));
      status = STATUS_TROUBLE;
      continue;
    }
    DryRun run;
    if (with_conversion) run = dry_run(stream, file, conversion);
    std::fclose(stream);

    if (!first) std::fputc('\n', out);
    first = false;
    write_report(out, name, file);
    if (!with_conversion) {
      const Verdict verdict = judge_verdict(file.bytes);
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
