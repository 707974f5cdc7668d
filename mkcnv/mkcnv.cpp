// Making a conversion file: read and judge both inputs, refuse what would
// lose data, write beside OUTPUT, verify with the pass, rename into place.
#include "mkcnv/mkcnv.h"

#include "companion_files/arguments.h"
#include "companion_files/output.h"
#include "companion_files/passes.h"
#include "companion_files/reasons.h"
#include "in_memory/conversion.h"
#include "in_memory/record.h"
#include "platform/file_services.h"

namespace tobrevin {
namespace {

const char* const PROGRAM = "tobrevin-mkcnv";

const char* const USAGE = "usage: tobrevin-mkcnv [--force] [--minimal] [--no-record] OLD NEW [OUTPUT]\n";

const char* const HELP =
    "usage: tobrevin-mkcnv [--force] [--minimal] [--no-record] OLD NEW [OUTPUT]\n"
    "\n"
    "Writes the conversion file that the Tobrevin update needs to turn the\n"
    "release-21 data file OLD into the data file NEW. OUTPUT is tobrevin.cnv in\n"
    "the current folder unless given. When OLD is longer than NEW, the file\n"
    "also carries OLD's last bytes, which the update takes no mask from, so that\n"
    "tobrevin-revert can rebuild OLD from NEW. Last comes the publisher's\n"
    "record: the size and SHA-256 of OLD and of NEW, and a check of NEW's bytes\n"
    "from offset 64 on, against which the update checks its result. Before it\n"
    "reports success it runs the update's own conversion over OLD and the new\n"
    "file and, where the file can go back, the conversion back from NEW, and\n"
    "compares each result with NEW or OLD byte for byte.\n"
    "\n"
    "It refuses, and writes nothing, when OLD is not a sound release-21 data\n"
    "file, when NEW is not sound, when OUTPUT is OLD or NEW (under any name or\n"
    "link), or when OUTPUT exists and --force is not given. A NEW whose release\n"
    "byte is not 26 gets a warning, and the file is written all the same.\n"
    "\n"
    "  --force     replace OUTPUT if it exists\n"
    "  --minimal   leave out OLD's last bytes; the file cannot go back then\n"
    "  --no-record leave out the publisher's record: the masks alone\n"
    "  --help      show this text\n"
    "  --version   show the program's version\n"
    "\n"
    "Exit status: 0 when OUTPUT was written and verified, 1 when OLD or NEW is\n"
    "not fit for it, 2 for a usage error or a file that cannot be read or\n"
    "written, or an OUTPUT that is refused.\n";

// Checks the conversion file in `conversion` with the update's pass, from
// OLD to NEW and, when `back` is set, from NEW to OLD. Both inputs come from
// the bytes read once, so that a pipe or a FIFO is never opened again.
ConversionOutcome verify(const DataFile& old_file, const DataFile& new_file,
                         std::FILE* conversion, bool back) {
  std::FILE* old_stream = scratch_copy(old_file.bytes);
  if (old_stream == nullptr) return ConversionOutcome::CheckFailed;
  const PassCheck forward = pass_gives(old_stream, conversion, ReleaseCheck::Required,
                                       declared_part(new_file.bytes));
  std::fclose(old_stream);
  if (forward == PassCheck::CannotRun) return ConversionOutcome::CheckFailed;
  if (forward == PassCheck::DoesNotGive) return ConversionOutcome::NotVerified;
  if (!back) return ConversionOutcome::Written;

  std::FILE* new_stream = scratch_copy(new_file.bytes);
  std::FILE* rebuilt = open_scratch_file();
  if (new_stream == nullptr || rebuilt == nullptr) {
    if (new_stream != nullptr) std::fclose(new_stream);
    if (rebuilt != nullptr) std::fclose(rebuilt);
    return ConversionOutcome::CheckFailed;
  }
  ConversionOutcome outcome = ConversionOutcome::Written;
  const Rebuild rebuild = rebuild_old_release(new_stream, new_file, conversion, rebuilt);
  DataFile result;
  if (rebuild.outcome == RebuildOutcome::WriteFailed ||
      rebuild.outcome == RebuildOutcome::NewUnreadable) {
    outcome = ConversionOutcome::CheckFailed;
  } else if (rebuild.outcome != RebuildOutcome::Rebuilt) {
    outcome = ConversionOutcome::NotReversible;
  } else {
    std::rewind(rebuilt);
    if (!read_data_file(rebuilt, result)) {
      outcome = ConversionOutcome::CheckFailed;
    } else if (result.bytes != declared_part(old_file.bytes)) {
      outcome = ConversionOutcome::NotReversible;
    }
  }
  std::fclose(new_stream);
  std::fclose(rebuilt);
  return outcome;
}

// What a step of writing OUTPUT that was not taken means for the result.
ConversionOutcome outcome_of(OutputStep step) {
  switch (step) {
    case OutputStep::Done:
      return ConversionOutcome::Written;
    case OutputStep::Refused:
      return ConversionOutcome::OutputRefused;
    case OutputStep::Replaced:
      return ConversionOutcome::Replaced;
    // Nothing here asks for a private parent or watches interrupts: an
    // interrupt ends the program at once.
    case OutputStep::OthersMayRename:
    case OutputStep::Unwritable:
    case OutputStep::Interrupted:
      return ConversionOutcome::WriteFailed;
  }
  return ConversionOutcome::WriteFailed;
}

}  // namespace

bool read_conversion_pair(const ConversionRequest& request, ConversionPair& pair,
                          ConversionResult& result) {
  result = ConversionResult();
  if (!load_input(request.old_path, pair.old_file)) {
    result.outcome = ConversionOutcome::OldUnreadable;
    return false;
  }
  if (!load_input(request.new_path, pair.new_file)) {
    result.outcome = ConversionOutcome::NewUnreadable;
    return false;
  }
  if (!judge_conversion_pair(pair, result)) return false;
  // The record holds the sizes and SHA-256 of whole files, which are read
  // no further than the largest data file.
  if (request.record && (pair.old_file.look.longer_than_any || pair.new_file.look.longer_than_any)) {
    result.outcome = ConversionOutcome::TooLongForRecord;
    result.too_long_is_old = pair.old_file.look.longer_than_any;
    return false;
  }
  return true;
}

bool judge_conversion_pair(const ConversionPair& pair, ConversionResult& result) {
  result = ConversionResult();
  result.soundness = pair.old_file.look.soundness;
  result.release = pair.old_file.look.release;
  if (result.soundness == Soundness::NoHeader || result.release != EXPECTED_RELEASE) {
    result.outcome = ConversionOutcome::OldNotRelease21;
    return false;
  }
  if (result.soundness != Soundness::Sound) {
    result.outcome = ConversionOutcome::OldNotSound;
    return false;
  }
  result.soundness = pair.new_file.look.soundness;
  if (result.soundness != Soundness::Sound) {
    result.outcome = ConversionOutcome::NewNotSound;
    return false;
  }
  result.new_release = pair.new_file.look.release;
  return true;
}

Bytes conversion_of(const ConversionPair& pair, bool minimal) {
  return minimal ? make_conversion(pair.old_file.bytes, pair.new_file.bytes)
                 : make_reversible_conversion(pair.old_file.bytes, pair.new_file.bytes);
}

ConversionOutcome verify_conversion(const ConversionPair& pair, std::FILE* conversion, bool back) {
  return verify(pair.old_file, pair.new_file, conversion, back);
}

ConversionResult write_pair_conversion(const ConversionRequest& request, const ConversionPair& pair,
                                       Bytes& conversion) {
  const OutputPort& port = system_output_port();
  ConversionResult result;
  result.new_release = pair.new_file.look.release;
  Output output;
  OutputStep step =
      open_output(port, {.kind = OutputKind::File,
                         .path = request.output_path,
                         .inputs = {request.old_path, request.new_path},
                         .force = request.force},
                  output);
  if (step == OutputStep::Done) step = judge_output(port, output);
  if (step != OutputStep::Done) {
    result.outcome = outcome_of(step);
    result.refusal = output.refusal;
    close_output(port, output);
    return result;
  }

  Bytes made = conversion_of(pair, request.minimal);
  const std::int32_t old_length = pair.old_file.look.declared_length;
  const std::size_t masks = made.size();
  const bool back = masks >= static_cast<std::size_t>(old_length);
  if (request.record) made = with_record(made, pair.old_file.bytes, pair.new_file.bytes);
  step = make_output(port, output);
  if (step == OutputStep::Done &&
      std::fwrite(made.data(), 1, made.size(), output.file) != made.size()) {
    step = OutputStep::Unwritable;
  }
  if (step == OutputStep::Done) step = sync_output(port, output);
  result.outcome = outcome_of(step);
  if (step == OutputStep::Done) {
    result.outcome = verify(pair.old_file, pair.new_file, output.file, back);
  }
  // The file was private while it was written; OUTPUT is not.
  if (result.outcome == ConversionOutcome::Written) {
    result.outcome = outcome_of(place_output(port, output, usual_mode(0666)));
  }
  result.refusal = output.refusal;
  result.part = output.part;
  close_output(port, output);
  if (result.outcome != ConversionOutcome::Written) return result;
  result.length = made.size();
  if (!back) result.left_out = old_length - static_cast<std::int32_t>(masks);
  conversion = made;
  return result;
}

// Both halves in one call, for a caller that needs only the outcome: the conversion's bytes are
// dropped. When the pair is refused, OUTPUT is not even looked at.
ConversionResult write_conversion_file(const ConversionRequest& request) {
  ConversionPair pair;
  ConversionResult result;
  if (!read_conversion_pair(request, pair, result)) return result;
  Bytes conversion;
  return write_pair_conversion(request, pair, conversion);
}

int report_conversion(const char* program, const ConversionRequest& request,
                      const ConversionResult& result, std::FILE* out, std::FILE* err) {
  const char* old_path = request.old_path.c_str();
  const char* new_path = request.new_path.c_str();
  const char* output = request.output_path.c_str();
  switch (result.outcome) {
    case ConversionOutcome::Written:
      if (result.new_release != UPDATED_RELEASE) {
        std::fprintf(err,
                     "%s: warning: %s: its release byte is %d, not %d; the update"
                     " will make this release all the same\n",
                     program, new_path, result.new_release, UPDATED_RELEASE);
      }
      if (result.left_out > 0) {
        std::fprintf(out,
                     "wrote %s (%zu bytes), verified: it updates %s to %s (it cannot rebuild"
                     " %s: --minimal left out its last %ld bytes)\n",
                     output, result.length, old_path, new_path, old_path,
                     static_cast<long>(result.left_out));
      } else {
        std::fprintf(out, "wrote %s (%zu bytes), verified: it updates %s to %s and back\n", output,
                     result.length, old_path, new_path);
      }
      return STATUS_OK;
    case ConversionOutcome::OldUnreadable:
      std::fprintf(err, "%s: %s: cannot be read\n", program, old_path);
      return STATUS_TROUBLE;
    case ConversionOutcome::NewUnreadable:
      std::fprintf(err, "%s: %s: cannot be read\n", program, new_path);
      return STATUS_TROUBLE;
    case ConversionOutcome::OldNotRelease21:
      if (result.soundness == Soundness::NoHeader) {
        std::fprintf(err, "%s: %s: not a release-21 data file: %s\n", program, old_path,
                     soundness_text(result.soundness));
      } else {
        std::fprintf(err, "%s: %s: not a release-21 data file: its release byte is %d\n", program,
                     old_path, result.release);
      }
      return STATUS_UNFIT;
    case ConversionOutcome::OldNotSound:
      std::fprintf(err, "%s: %s: not a sound data file: %s\n", program, old_path,
                   soundness_text(result.soundness));
      return STATUS_UNFIT;
    case ConversionOutcome::NewNotSound:
      std::fprintf(err, "%s: %s: not a sound data file: %s\n", program, new_path,
                   soundness_text(result.soundness));
      return STATUS_UNFIT;
    case ConversionOutcome::TooLongForRecord:
      std::fprintf(err,
                   "%s: %s: longer than %ld bytes, too long for the publisher's record;"
                   " give --no-record to leave it out\n",
                   program, result.too_long_is_old ? old_path : new_path,
                   static_cast<long>(MAX_DECLARED_LENGTH));
      return STATUS_UNFIT;
    case ConversionOutcome::OutputRefused:
      std::fprintf(err, "%s: %s: %s\n", program, output, refusal_text(result.refusal));
      return STATUS_TROUBLE;
    case ConversionOutcome::WriteFailed:
      std::fprintf(err, "%s: %s: cannot be written; nothing was changed\n", program, output);
      return STATUS_TROUBLE;
    case ConversionOutcome::Replaced:
      write_replaced_line(err, program, request.output_path, result.part);
      return STATUS_TROUBLE;
    case ConversionOutcome::CheckFailed:
      std::fprintf(err,
                   "%s: the check of the new conversion file cannot run (a scratch"
                   " file cannot be made or used); nothing was changed\n",
                   program);
      return STATUS_TROUBLE;
    case ConversionOutcome::NotVerified:
      std::fprintf(err,
                   "%s: updating %s with the new conversion file does not give %s;"
                   " nothing was written\n",
                   program, old_path, new_path);
      return STATUS_UNFIT;
    case ConversionOutcome::NotReversible:
      std::fprintf(err,
                   "%s: rebuilding from %s with the new conversion file does not"
                   " give %s; nothing was written\n",
                   program, new_path, old_path);
      return STATUS_UNFIT;
  }
  return STATUS_TROUBLE;
}

int run_mkcnv(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  const Arguments arguments =
      parse_arguments(args, {{"--force", false}, {"--minimal", false}, {"--no-record", false}});
  const int answered = answer_arguments(arguments, PROGRAM, USAGE, HELP, out, err);
  if (answered >= 0) return answered;
  const std::vector<std::string>& paths = arguments.names;
  if (paths.size() < 2 || paths.size() > 3) {
    std::fputs(USAGE, err);
    return STATUS_TROUBLE;
  }
  ConversionRequest request;
  request.force = has_option(arguments, "--force");
  request.minimal = has_option(arguments, "--minimal");
  request.record = !has_option(arguments, "--no-record");
  request.old_path = paths[0];
  request.new_path = paths[1];
  if (paths.size() == 3) request.output_path = paths[2];
  return report_conversion(PROGRAM, request, write_conversion_file(request), out, err);
}

}  // namespace tobrevin
