// Rebuilding the old data file: judge NEW, refuse what would lose data, run
// the pass back into a file beside OUTPUT, check it, rename it into place.
#include "revert/revert.h"

#include "companion_files/arguments.h"
#include "companion_files/output.h"
#include "companion_files/passes.h"
#include "companion_files/reasons.h"
#include "in_memory/record.h"

namespace tobrevin {
namespace {

// run_revert turns the arguments into a RevertRequest, write_reverted_file does the work, and
// report turns the RevertResult into one message and an exit status. write_reverted_file prints
// nothing itself: each ending is recorded as a refusal, a replaced name or the rebuild's outcome.
// OUTPUT passes through open_output, judge_output, make_output and place_output in that order,
// each only after the one before it succeeded. Once open_output has been called, every path ends
// in close_output.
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

// Writes the line that explains `result` and returns the exit status.
int report(const RevertRequest& request, const RevertResult& result, std::FILE* out,
           std::FILE* err) {
  const char* new_path = request.new_path.c_str();
  const char* conversion = request.conversion_path.c_str();
  const char* output = request.output_path.c_str();
  // The refusal and the replaced name are tested before the outcome because end_with leaves the
  // outcome alone in those cases. A file replaced during the final renaming still has the outcome
  // Rebuilt, and the switch alone would report success.
  if (result.refusal != OutputRefusal::None) {
    std::fprintf(err, "tobrevin-revert: %s: %s\n", output, refusal_text(result.refusal));
    return STATUS_TROUBLE;
  }
  if (!result.replaced.empty()) {
    write_replaced_line(err, PROGRAM, request.output_path, result.replaced);
    return STATUS_TROUBLE;
  }
  const Rebuild& rebuild = result.rebuild;
  switch (rebuild.outcome) {
    case RebuildOutcome::Rebuilt:
      // This is the only message that goes to `out`. The cast makes the argument match %ld
      // whatever integer type old_length has.
      std::fprintf(out,
                   "wrote %s (%ld bytes), verified: release 21, and updating it with %s gives"
                   " %s\n",
                   output, static_cast<long>(rebuild.old_length), conversion, new_path);
      return STATUS_OK;
    case RebuildOutcome::NewUnreadable:
      std::fprintf(err, "tobrevin-revert: %s: cannot be read\n", new_path);
      return STATUS_TROUBLE;
    case RebuildOutcome::ConversionUnreadable:
      std::fprintf(err, "tobrevin-revert: %s: cannot be read\n", conversion);
      return STATUS_TROUBLE;
    case RebuildOutcome::WriteFailed:
      std::fprintf(err, "tobrevin-revert: %s: cannot be written; nothing was changed\n", output);
      return STATUS_TROUBLE;
    // In these cases the files could be read but do not fit, so they leave the switch to share one
    // message and end in STATUS_UNFIT instead of STATUS_TROUBLE.
    case RebuildOutcome::NewNotSound:
    case RebuildOutcome::ConversionTooShort:
    case RebuildOutcome::WrongConversion:
    case RebuildOutcome::NotRelease21:
    case RebuildOutcome::NotVerified:
    case RebuildOutcome::NotPublishers:
      break;
  }
  // One line is written in three calls: this opening, the reason, then the ending that brings the
  // newline.
  std::fprintf(err, "tobrevin-revert: cannot rebuild release 21 from %s with %s: ", new_path,
               conversion);
  write_rebuild_reason(err, rebuild);
  std::fputs("; nothing was written\n", err);
  return STATUS_UNFIT;
}

// Notes in `result` how writing OUTPUT ended at `step`, when that was not
// Done: a refusal, a file someone else replaced, or a write that failed.
// Nothing here asks for a private parent or watches interrupts: an
// interrupt ends the program at once.
void end_with(OutputStep step, const Output& output, RevertResult& result) {
  switch (step) {
    // The result stays untouched, so a Rebuilt outcome survives and the caller can pass on the
    // step of place_output without testing it first.
    case OutputStep::Done:
      return;
    case OutputStep::Refused:
      result.refusal = output.refusal;
      return;
    case OutputStep::Replaced:
      result.replaced = output.part;
      return;
    case OutputStep::OthersMayRename:
    case OutputStep::Unwritable:
    case OutputStep::Interrupted:
      // This may overwrite Rebuilt: when a good rebuild cannot be put in place, report must say
      // that writing failed.
      result.rebuild.outcome = RebuildOutcome::WriteFailed;
      return;
  }
}

}  // namespace

RevertResult write_reverted_file(const RevertRequest& request) {
  RevertResult result;
  // A reference into `result`, so the assignment from rebuild_old_release below fills the value
  // that is returned.
  Rebuild& rebuild = result.rebuild;
  DataFile new_file;
  if (!load_input(request.new_path, new_file)) {
    rebuild.outcome = RebuildOutcome::NewUnreadable;
    return result;
  }
  if (new_file.look.soundness != Soundness::Sound) {
    rebuild.outcome = RebuildOutcome::NewNotSound;
    // Kept beside the outcome because write_rebuild_reason is given only the Rebuild.
    rebuild.soundness = new_file.look.soundness;
    return result;
  }
  Bytes conversion;
  if (!load_conversion_input(request.conversion_path, conversion)) {
    rebuild.outcome = RebuildOutcome::ConversionUnreadable;
    return result;
  }
  const OutputPort& port = system_output_port();
  Output output;
  // Both inputs are loaded before this point, so the returns above have no output to close.
  OutputStep step =
      open_output(port, {.kind = OutputKind::File,
                         .path = request.output_path,
                         .inputs = {request.new_path, request.conversion_path},
                         .force = request.force},
                  output);
  // `step` keeps the first failure: if judge_output returns Refused, make_output is skipped and
  // end_with sees Refused.
  if (step == OutputStep::Done) step = judge_output(port, output);
  if (step == OutputStep::Done) step = make_output(port, output);
  if (step != OutputStep::Done) {
    end_with(step, output, result);
    close_output(port, output);
    return result;
  }
  // Each input was read once; the pass runs over copies of those bytes,
  // the conversion file's without the publisher's record, against which
  // the result is checked instead.
  const FoundRecord found = find_record(conversion);
  std::FILE* new_copy = scratch_copy(new_file.bytes);
  std::FILE* conversion_copy = scratch_copy(without_record(conversion));
  // Either copy may be null on its own, so the one that was made must still be closed below.
  if (new_copy == nullptr || conversion_copy == nullptr) {
    rebuild.outcome = RebuildOutcome::WriteFailed;
  } else {
    rebuild = rebuild_old_release(new_copy, new_file, conversion_copy, output.file,
                                  found.status == RecordStatus::Valid ? &found.record : nullptr);
  }
  // The test is needed because fclose on a null pointer is undefined.
  if (new_copy != nullptr) std::fclose(new_copy);
  if (conversion_copy != nullptr) std::fclose(conversion_copy);

  // OUTPUT takes NEW's permission bits, as the update gives the new data
  // file the old one's.
  unsigned mode = 0;
  if (rebuild.outcome == RebuildOutcome::Rebuilt) {
    // If NEW's mode cannot be read, place_output is not called and the step becomes Unwritable,
    // which end_with turns into WriteFailed. OUTPUT is thus never put in place with a mode that
    // was not read from NEW.
    step = port.mode_of(request.new_path.c_str(), mode) ? place_output(port, output, mode)
                                                         : OutputStep::Unwritable;
    end_with(step, output, result);
  }
  close_output(port, output);
  return result;
}

int run_revert(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  const Arguments arguments =
      parse_arguments(args, {{"--force", false}, {"--conversion", true}});
  const int answered = answer_arguments(arguments, PROGRAM, USAGE, HELP, out, err);
  // Zero is an answer too, an exit status of success, so only a negative value lets the run go on.
  if (answered >= 0) return answered;
  if (arguments.names.size() != 2) {
    std::fputs(USAGE, err);
    return STATUS_TROUBLE;
  }
  RevertRequest request;
  request.force = has_option(arguments, "--force");
  // Without the option the request keeps its default, CONVERSION_FILE_NAME. The test also guards
  // at(), which throws for a missing key.
  if (has_option(arguments, "--conversion")) {
    request.conversion_path = arguments.options.at("--conversion");
  }
  request.new_path = arguments.names[0];
  request.output_path = arguments.names[1];
  return report(request, write_reverted_file(request), out, err);
}

}  // namespace tobrevin
