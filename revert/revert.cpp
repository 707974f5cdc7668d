// Rebuilding the old data file: judge NEW, refuse what would lose data, run
// the pass back into a file beside OUTPUT, check it, rename it into place.
#include "revert/revert.h"

#include "companion/arguments.h"
#include "companion/output_file.h"
#include "companion/passes.h"
#include "companion/reasons.h"

namespace tobrevin {
namespace {

const char* const PROGRAM = "tobrevin-revert";

const char* const USAGE = "usage: tobrevin-revert [--force] [--conversion FILE] NEW OUTPUT\n";

const char* const HELP =
    "usage: tobrevin-revert [--force] [--conversion FILE] NEW OUTPUT\n"
    "\n"
    "Rebuilds the release-21 Tobrevin data file from the updated data file NEW\n"
    "and the conversion file that made it, tobrevin.cnv in the current folder\n"
    "unless given, and writes it to OUTPUT. NEW must match its checksum; its\n"
    "release byte is not checked. The result is kept only when it is a sound\n"
    "release-21 file and updating it with the same conversion file gives NEW\n"
    "back byte for byte. It is written beside OUTPUT, put on disk, and only\n"
    "then renamed to OUTPUT.\n"
    "\n"
    "It refuses, and writes nothing, when NEW is not sound, when the conversion\n"
    "file does not belong to NEW or is too short to rebuild the old release,\n"
    "when the result is not release 21, when OUTPUT is NEW or the conversion\n"
    "file (under any name or link) or a folder, or when OUTPUT exists and\n"
    "--force is not given.\n"
    "\n"
    "  --conversion FILE   the conversion file (default tobrevin.cnv)\n"
    "  --force             replace OUTPUT if it exists\n"
    "  --help              show this text\n"
    "  --version           show the program's version\n"
    "\n"
    "Exit status: 0 when OUTPUT was written and verified, 1 when NEW or the\n"
    "conversion file does not fit, 2 for a usage error, a file that cannot be\n"
    "read or written, or an OUTPUT that is refused.\n";

// Whether the file at `path` can be opened and read.
bool readable(const std::string& path) {
  DataFile ignored;
  return load_data_file(path, ignored);
}

RevertOutcome outcome_of(RebuildOutcome outcome) {
  switch (outcome) {
    case RebuildOutcome::Rebuilt:
      return RevertOutcome::Written;
    case RebuildOutcome::NewNotSound:
      return RevertOutcome::NewNotSound;
    case RebuildOutcome::NewUnreadable:
      return RevertOutcome::NewUnreadable;
    case RebuildOutcome::ConversionUnreadable:
      return RevertOutcome::ConversionUnreadable;
    case RebuildOutcome::ConversionTooShort:
      return RevertOutcome::ConversionTooShort;
    case RebuildOutcome::WrongConversion:
      return RevertOutcome::WrongConversion;
    case RebuildOutcome::NotRelease21:
      return RevertOutcome::NotRelease21;
    case RebuildOutcome::NotVerified:
      return RevertOutcome::NotVerified;
    case RebuildOutcome::WriteFailed:
      return RevertOutcome::WriteFailed;
  }
  return RevertOutcome::WriteFailed;
}

// Writes the line that explains `result` and returns the exit status.
int report(const RevertRequest& request, const RevertResult& result, std::FILE* out,
           std::FILE* err) {
  const char* new_path = request.new_path.c_str();
  const char* conversion = request.conversion_path.c_str();
  const char* output = request.output_path.c_str();
  switch (result.outcome) {
    case RevertOutcome::Written:
      std::fprintf(out,
                   "wrote %s (%ld bytes), verified: release 21, and updating it with %s gives"
                   " %s\n",
                   output, static_cast<long>(result.old_length), conversion, new_path);
      return STATUS_OK;
    case RevertOutcome::NewUnreadable:
      std::fprintf(err, "tobrevin-revert: %s: cannot be read\n", new_path);
      return STATUS_TROUBLE;
    case RevertOutcome::ConversionUnreadable:
      std::fprintf(err, "tobrevin-revert: %s: cannot be read\n", conversion);
      return STATUS_TROUBLE;
    case RevertOutcome::NewNotSound:
      std::fprintf(err, "tobrevin-revert: %s: not a sound data file: %s\n", new_path,
                   soundness_text(result.soundness));
      return STATUS_UNFIT;
    case RevertOutcome::ConversionTooShort:
      if (result.old_length >= 0) {
        std::fprintf(err,
                     "tobrevin-revert: %s: this conversion file is too short to rebuild the old"
                     " release: it holds %lld bytes, the old release declares %ld; nothing was"
                     " written\n",
                     conversion, static_cast<long long>(result.conversion_length),
                     static_cast<long>(result.old_length));
      } else {
        std::fprintf(err,
                     "tobrevin-revert: %s: this conversion file is too short to rebuild the old"
                     " release: it holds %lld bytes, too few to reach the old release's declared"
                     " length; nothing was written\n",
                     conversion, static_cast<long long>(result.conversion_length));
      }
      return STATUS_UNFIT;
    case RevertOutcome::WrongConversion:
      std::fprintf(err,
                   "tobrevin-revert: %s: does not belong to %s: the rebuilt file does not match"
                   " its checksum; nothing was written\n",
                   conversion, new_path);
      return STATUS_UNFIT;
    case RevertOutcome::NotRelease21:
      std::fprintf(err,
                   "tobrevin-revert: the rebuilt file is release %d, not 21; nothing was"
                   " written\n",
                   result.release);
      return STATUS_UNFIT;
    case RevertOutcome::NotVerified:
      std::fprintf(err,
                   "tobrevin-revert: updating the rebuilt file with %s does not give %s;"
                   " nothing was written\n",
                   conversion, new_path);
      return STATUS_UNFIT;
    case RevertOutcome::OutputRefused:
      std::fprintf(err, "tobrevin-revert: %s: %s\n", output, refusal_text(result.refusal));
      return STATUS_TROUBLE;
    case RevertOutcome::WriteFailed:
      std::fprintf(err, "tobrevin-revert: %s: cannot be written; nothing was changed\n", output);
      return STATUS_TROUBLE;
  }
  return STATUS_TROUBLE;
}

}  // namespace

RevertResult write_reverted_file(const RevertRequest& request) {
  RevertResult result;
  DataFile new_file;
  if (!load_data_file(request.new_path, new_file)) {
    result.outcome = RevertOutcome::NewUnreadable;
    return result;
  }
  result.soundness = judge_soundness(new_file.bytes);
  if (result.soundness != Soundness::Sound) {
    result.outcome = RevertOutcome::NewNotSound;
    return result;
  }
  if (!readable(request.conversion_path)) {
    result.outcome = RevertOutcome::ConversionUnreadable;
    return result;
  }
  result.refusal = check_output(request.output_path, {request.new_path, request.conversion_path},
                                request.force);
  if (result.refusal != OutputRefusal::None) {
    result.outcome = RevertOutcome::OutputRefused;
    return result;
  }

  NewFile part;
  if (!create_part_file(request.output_path, part)) {
    result.outcome = RevertOutcome::WriteFailed;
    return result;
  }
  std::FILE* new_stream = std::fopen(request.new_path.c_str(), "rb");
  std::FILE* conversion = std::fopen(request.conversion_path.c_str(), "rb");
  if (new_stream == nullptr) {
    result.outcome = RevertOutcome::NewUnreadable;
  } else if (conversion == nullptr) {
    result.outcome = RevertOutcome::ConversionUnreadable;
  } else {
    const Rebuild rebuild = rebuild_old_release(new_stream, new_file, conversion, part.file);
    result.outcome = outcome_of(rebuild.outcome);
    result.release = rebuild.release;
    result.conversion_length = rebuild.conversion_length;
    result.old_length = rebuild.old_length;
  }
  if (new_stream != nullptr) std::fclose(new_stream);
  if (conversion != nullptr) std::fclose(conversion);

  if (result.outcome == RevertOutcome::Written && !sync_new_file(part)) {
    result.outcome = RevertOutcome::WriteFailed;
  }
  if (result.outcome != RevertOutcome::Written) {
    discard_new_file(part);
    return result;
  }
  if (!rename_new_file(part, request.output_path)) result.outcome = RevertOutcome::WriteFailed;
  return result;
}

int run_revert(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  const Arguments arguments =
      parse_arguments(args, {{"--force", false}, {"--conversion", true}});
  const int answered = answer_arguments(arguments, PROGRAM, USAGE, HELP, out, err);
  if (answered >= 0) return answered;
  if (arguments.names.size() != 2) {
    std::fputs(USAGE, err);
    return STATUS_TROUBLE;
  }
  RevertRequest request;
  request.force = has_option(arguments, "--force");
  if (has_option(arguments, "--conversion")) {
    request.conversion_path = arguments.options.at("--conversion");
  }
  request.new_path = arguments.names[0];
  request.output_path = arguments.names[1];
  return report(request, write_reverted_file(request), out, err);
}

}  // namespace tobrevin
