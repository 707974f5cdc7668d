// Reads each named data file, writes one block about it, and sums up the
// verdicts, or the dry run's outcomes, in the exit status.
#include "check/check.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "companion_files/arguments.h"
#include "companion_files/reasons.h"
#include "in_memory/record.h"
#include "patch/outcome.h"
#include "platform/file_services.h"

namespace tobrevin {
namespace {

// The messages further down spell this name out in their own format strings, so a change of the
// name has to be made there as well.
const char* const PROGRAM = "tobrevin-check";

const char* const USAGE = "usage: tobrevin-check [--conversion FILE] DATA...\n";

// The exit statuses promised at the end are worked out in run_check, so the two must change
// together.
const char* const HELP =
    "usage: tobrevin-check [--conversion FILE] DATA...\n"
    "\n"
    "Reads each Tobrevin data file DATA and tells whether it is the release-21\n"
    "file that the update wants, or the release-26 file the update makes. It\n"
    "changes nothing. The verdict line of each file's block is one of:\n"
    "  ready     release 21, sound and complete: the update can take it\n"
    "  updated   release 26, sound and complete\n"
    "  damaged   its declared length or checksum does not hold (a reason line\n"
    "            says which)\n"
    "  unknown   another release, or too short to hold a header\n"
    "A file with more than one name (hard links) gets a names line: the update\n"
    "gives the new data to the name it is given; the others keep what they hold.\n"
    "\n"
    "With --conversion FILE, each block also gets the line that the update's\n"
    "conversion would end with for that data file and that conversion file\n"
    "(\"Done!\", \"Wrong version!\", \"Checksum error!\" and so on), and, for a\n"
    "file the update would reject that is not a ready release-21 file, whether\n"
    "tobrevin-revert could rebuild release 21 from it instead. When FILE ends\n"
    "with the publisher's record, the block shows the file's SHA-256 beside the\n"
    "two files the record names, which of them it is, and what the update's\n"
    "result would be; the update checks its result against the record.\n"
    "Nothing is written beside the data files and no tobrevin.tmp is made. A\n"
    "real run may still meet what this cannot foresee: a file that cannot be\n"
    "opened, a full disk, a tobrevin.tmp that is refused, a delete or rename\n"
    "that fails.\n"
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
  // A false return from write_rebuild_reason puts "cannot tell" after the colon, so that the line
  // still says something.
  if (!write_rebuild_reason(out, rebuild)) std::fputs("cannot tell", out);
  std::fputc('\n', out);
}

// The messages about a file, each written in this one place.
void say_cannot_open(std::FILE* err, const std::string& name, int error) {
  std::fprintf(err, "tobrevin-check: %s: cannot open: %s\n", name.c_str(), std::strerror(error));
}

// `error` is an errno value that the caller saved right after the failed read. This function does
// not look at errno itself, since the stream has been closed by then.
void say_cannot_read(std::FILE* err, const std::string& name, int error) {
  std::fprintf(err, "tobrevin-check: %s: cannot read: %s\n", name.c_str(), std::strerror(error));
}

// Gives no cause, unlike say_cannot_read: a dry run learns of the failure from ferror, which is a
// flag and holds no errno value.
void say_unreadable_in_dry_run(std::FILE* err, const std::string& name) {
  std::fprintf(err, "tobrevin-check: %s: cannot read\n", name.c_str());
}

// `name` is the data file when a dry run lacks its scratch file, and the conversion file when
// load_conversion cannot make its copies.
void say_no_scratch(std::FILE* err, const std::string& name) {
  std::fprintf(err,
               "tobrevin-check: %s: cannot run the dry run: no scratch file can be made in the"
               " temporary folder\n",
               name.c_str());
}

// What a named input is read as.
enum class InputKind { Data, Conversion };

// A named input as it was read once: a data file with its first look and
// its count of names, or a conversion file whole.
struct NamedInput {
  // Only the member that fits the InputKind is filled. For a conversion file `data` stays as
  // constructed and `names` stays 1, the value for which write_report prints no names line.
  DataFile data;
  Bytes conversion;
  long names = 1;
};

// Opens `name` (a FIFO is waited on for its writer), reads it once as
// `kind` and closes it. False, with the one message that says why, when it
// cannot be opened or read.
bool read_named_input(const std::string& name, InputKind kind, NamedInput& input,
                      std::FILE* err) {
  std::FILE* stream = open_input_file(name.c_str());
  if (stream == nullptr) {
    say_cannot_open(err, name, errno);
    return false;
  }
  bool read = false;
  if (kind == InputKind::Data) {
    // The names are counted on the open stream, so the count belongs to the very file whose bytes
    // are read next.
    input.names = name_count(stream);
    read = read_data_file(stream, input.data);
  } else {
    read = read_conversion_file(stream, input.conversion);
  }
  // fclose may change errno, so the value left by the read is saved before the stream is closed
  // and the message is written.
  const int read_errno = errno;
  std::fclose(stream);
  if (!read) say_cannot_read(err, name, read_errno);
  return read;
}

// Reads the conversion file once, so that a file that cannot be read stops
// the program before any block, into scratch copies that every dry run
// rewinds: the whole file, and the file without the publisher's record
// for the way back. False, with a message, on failure.
bool load_conversion(const std::string& name, DryRunConversion& conversion, std::FILE* err) {
  NamedInput input;
  if (!read_named_input(name, InputKind::Conversion, input, err)) return false;
  // A damaged or unknown record does not fail the load. Its status is kept, dry_run then works
  // without a record, and write_dry_run tells the user that it was ignored.
  conversion.record = find_record(input.conversion);
  conversion.whole = scratch_copy(input.conversion);
  conversion.without_record = scratch_copy(without_record(input.conversion));
  if (conversion.whole == nullptr || conversion.without_record == nullptr) {
    say_no_scratch(err, name);
    // One of the two copies may have been made, and close_conversion closes just that one. The
    // caller therefore has nothing to close after a false return.
    close_conversion(conversion);
    return false;
  }
  return true;
}

// The offsets in `offsets` as "byte 40" or "bytes 0, 40 and 41".
std::string bytes_text(const std::vector<int>& offsets) {
  // The list must not be empty, or the text would be "bytes " with nothing after it;
  // write_record_lines checks this before it calls.
  std::string text = offsets.size() == 1 ? "byte " : "bytes ";
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    // The last offset gets " and ", the ones between get a comma. With offsets 0, 40 and 41, i = 1
    // gives ", " because 2 is not 3, and i = 2 gives " and " because 3 is the size.
    if (i > 0) text += i + 1 == offsets.size() ? " and " : ", ";
    text += std::to_string(offsets[i]);
  }
  return text;
}

// The lines that set the file beside the publisher's record: its own size
// and SHA-256, the two files the record names, which of them it is and,
// where it is neither, whether only header bytes of its own set it apart.
void write_record_lines(std::FILE* out, const DataFile& file, const DryRun& run,
                        const PublisherRecord& record) {
  const Sha256 digest = sha256_of(file.bytes);
  std::fprintf(out, "  sha-256   %s\n", hex_of(digest).c_str());
  std::fprintf(out, "  takes     release %d, %lu bytes, SHA-256 %s\n", EXPECTED_RELEASE,
               static_cast<unsigned long>(record.old_size), hex_of_digest(record.old_sha256).c_str());
  std::fprintf(out, "  makes     release %d, %lu bytes, SHA-256 %s\n", UPDATED_RELEASE,
               static_cast<unsigned long>(record.new_size), hex_of_digest(record.new_sha256).c_str());
  // A file longer than any data file can match neither digest below. Its bytes are not taken for
  // the whole file, whatever they hash to.
  const bool whole = !file.look.longer_than_any;
  const std::vector<int> own_bytes = header_differences(file.bytes, record.old_header);
  // The order of the tests matters: an exact match with either recorded file is settled first, so
  // the header test sees only files that equal neither. The sizes are compared before the digests.
  if (whole && file.bytes.size() == record.old_size && same_sha256(record.old_sha256, digest)) {
    std::fputs("  matches   the release-21 file this update was made for\n", out);
  } else if (whole && file.bytes.size() == record.new_size &&
             same_sha256(record.new_sha256, digest)) {
    // Needs no dry run that ended Ok: the digest alone shows that this is the file the update
    // makes, even though the update would reject it.
    std::fputs("  matches   the release-26 file this update makes: it is updated already\n", out);
  } else if (run.update == PatchResult::Ok && !own_bytes.empty()) {
    // Differing header bytes alone are not enough, since a file of another origin may have them
    // too. The dry run must also have ended Ok; if not, the last branch answers.
    std::fprintf(out,
                 "  matches   the release-21 file this update was made for, but for header %s,"
                 " which the update keeps\n",
                 bytes_text(own_bytes).c_str());
  } else {
    std::fputs("  matches   no: this is not the release-21 file this update was made for;"
               " the publisher's README names it\n",
               out);
  }
}

// What "Done!" will mean for this file: the line after the update's.
void write_result_line(std::FILE* out, const DryRun& run, const PublisherRecord& record) {
  // Without Ok there is no finished result to describe, and dry_run has left run.result empty.
  if (run.update != PatchResult::Ok) return;
  if (run.result.size() == record.new_size && same_sha256(record.new_sha256, sha256_of(run.result))) {
    std::fputs("  result    the publisher's release-26 file, byte for byte\n", out);
    return;
  }
  // The body is not compared again here. The wording rests on the pass having ended with Ok, so it
  // must change if Ok ever stops meaning that the body agrees with the record.
  std::fputs("  result    the publisher's release-26 file from offset 64 on; its header keeps"
             " this file's own bytes\n",
             out);
}

}  // namespace

// Takes a half-filled or empty conversion, and sets the pointers to null so that a second call
// does nothing. load_conversion relies on the first when only one copy could be made.
void close_conversion(DryRunConversion& conversion) {
  if (conversion.whole != nullptr) std::fclose(conversion.whole);
  if (conversion.without_record != nullptr) std::fclose(conversion.without_record);
  conversion.whole = nullptr;
  conversion.without_record = nullptr;
}

// Writes what the first look found, with or without a dry run. Lines of the dry run come after it,
// so this part must stay first in the block.
void write_report(std::FILE* out, const std::string& name, const FirstLook& look, long names) {
  std::fprintf(out, "%s\n", name.c_str());
  // A file too short for a header has no release, declared length or checksum to show, so those
  // three lines are left out and only the count of bytes is given.
  if (!look.has_header) {
    std::fprintf(out, "  header    only %ld of %d bytes\n", static_cast<long>(look.actual_length),
                 HEADER_SIZE);
  } else {
    std::fprintf(out, "  release   %d\n", look.release);
    // Here the real length is not known exactly, so the line gives the greatest allowed length as
    // a bound in its place.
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
  // Only a damaged file gets a reason. For an unknown one, the release line or the short header
  // line above already shows why.
  if (look.verdict == Verdict::Damaged) {
    std::fprintf(out, "  reason    %s\n", soundness_text(look.soundness));
  }
}

// Runs the update on scratch copies and, if it rejects the file, tries the way back too. `update`
// and `revert` hold what was found out about the files, while `status` tells whether the run
// itself worked; the caller must look at `status` first.
DryRun dry_run(const DataFile& file, const DryRunConversion& conversion) {
  DryRun run;
  // Null for an absent, damaged or unknown record alike, so the steps below have one test for "no
  // record to use". It points into `conversion`, which has to outlive the call.
  const PublisherRecord* record =
      conversion.record.status == RecordStatus::Valid ? &conversion.record.record : nullptr;
  std::FILE* data = scratch_copy(file.bytes);
  std::FILE* scratch = open_scratch_file();
  if (data == nullptr || scratch == nullptr) {
    if (data != nullptr) std::fclose(data);
    if (scratch != nullptr) std::fclose(scratch);
    run.status = DryRunStatus::NoScratch;
    return run;
  }
  run.update = convert_from_start(data, conversion.whole, scratch, ReleaseCheck::Required);
  // The new file is read back only when there is a record to compare it with. Otherwise run.result
  // stays empty, and write_dry_run does not ask for it.
  if (run.update == PatchResult::Ok && record != nullptr) {
    DataFile result;
    std::rewind(scratch);
    if (std::fflush(scratch) != 0 || !read_data_file(scratch, result)) {
      run.status = DryRunStatus::NoScratch;
    }
    run.result = result.bytes;
  }
  std::fclose(scratch);
  // A failed write concerns the scratch file and not the data file, so it becomes a status and is
  // not reported as the update's answer.
  if (run.update == PatchResult::TempWriteError) {
    // The outcome alone does not decide. Only a set error flag on the stream makes this trouble
    // with reading; without it the status stays Ran and the outcome is shown as the update's own
    // line. The streams must still be open for this test.
    run.status = DryRunStatus::NoScratch;
  } else if (run.update == PatchResult::DataReadError && std::ferror(data)) {
    run.status = DryRunStatus::DataUnreadable;
  } else if (run.update == PatchResult::ConversionReadError && std::ferror(conversion.whole)) {
    run.status = DryRunStatus::ConversionUnreadable;
  }
  // Rebuilding release 21 from a ready release-21 file says nothing.
  if (run.status != DryRunStatus::Ran || run.update == PatchResult::Ok ||
      file.look.verdict == Verdict::Ready) {
    // `data` stays open until here because the rebuild would read it again. Leaving now keeps
    // revert_asked false, so no revert line is written.
    std::fclose(data);
    return run;
  }

  run.revert_asked = true;
  // A new scratch file, since the first may hold part of the rejected update's output.
  scratch = open_scratch_file();
  if (scratch == nullptr) {
    std::fclose(data);
    run.status = DryRunStatus::NoScratch;
    return run;
  }
  run.revert = rebuild_old_release(data, file, conversion.without_record, scratch, record);
  std::fclose(scratch);
  std::fclose(data);
  // Only failures of reading or writing change the status. run.update keeps the outcome of the
  // forward pass in each case.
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
    // These are answers about the files, so the status stays Ran and the revert line explains
    // them. With each value named and no default, a compiler that warns about unhandled
    // enumerators will point here when one is added.
    case RebuildOutcome::Rebuilt:
    case RebuildOutcome::NewNotSound:
    case RebuildOutcome::ConversionTooShort:
    case RebuildOutcome::WrongConversion:
    case RebuildOutcome::NotRelease21:
    case RebuildOutcome::NotVerified:
    case RebuildOutcome::NotPublishers:
      break;
  }
  return run;
}

// Meant for a run whose status is Ran, as run_check makes sure; otherwise `update` may hold an
// outcome caused by a scratch file.
void write_dry_run(std::FILE* out, const DataFile& file, const DryRun& run,
                   const FoundRecord& record) {
  switch (record.status) {
    case RecordStatus::Valid:
      write_record_lines(out, file, run, record.record);
      break;
    case RecordStatus::Damaged:
      std::fputs("  record    damaged, so ignored: the update checks by the checksums alone\n", out);
      break;
    case RecordStatus::UnknownVersion:
      std::fputs("  record    of a version this program does not know, so ignored: the update"
                 " checks by the checksums alone\n",
                 out);
      break;
    case RecordStatus::Absent:
      break;
  }
  std::fprintf(out, "  update    %s\n", outcome_line(run.update));
  // The same condition under which dry_run fills run.result after an Ok, so the line never judges
  // a result that was not read back.
  if (record.status == RecordStatus::Valid) write_result_line(out, run, record.record);
  if (run.revert_asked) write_revert_line(out, run.revert);
}

int run_check(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  const Arguments arguments = parse_arguments(args, {{"--conversion", true}});
  const int answered = answer_arguments(arguments, PROGRAM, USAGE, HELP, out, err);
  // A status of 0 or more means that the arguments have been dealt with and the program ends; a
  // negative one means carry on.
  if (answered >= 0) return answered;
  if (arguments.names.empty()) {
    std::fputs(USAGE, err);
    return STATUS_TROUBLE;
  }
  const bool with_conversion = has_option(arguments, "--conversion");
  const std::string conversion_name =
      with_conversion ? arguments.options.at("--conversion") : std::string();
  DryRunConversion conversion;
  if (with_conversion && !load_conversion(conversion_name, conversion, err)) {
    return STATUS_TROUBLE;
  }

  // The worst status wins, which needs OK, UNFIT and TROUBLE to rise as 0, 1 and 2. An unreadable
  // file followed by a damaged one gives max(2, 1) = 2. TROUBLE is assigned directly because
  // nothing exceeds it.
  int status = STATUS_OK;
  bool first = true;
  for (const std::string& name : arguments.names) {
    NamedInput input;
    if (!read_named_input(name, InputKind::Data, input, err)) {
      status = STATUS_TROUBLE;
      // One unreadable file does not stop the others. `first` is left alone, so the next block
      // does not begin with a stray blank line.
      continue;
    }
    const DataFile& file = input.data;
    DryRun run;
    if (with_conversion) run = dry_run(file, conversion);

    if (!first) std::fputc('\n', out);
    first = false;
    // Written before the dry run's status is looked at, so a file whose dry run failed still gets
    // its verdict.
    write_report(out, name, file.look, input.names);
    if (!with_conversion) {
      const Verdict verdict = file.look.verdict;
      if (verdict == Verdict::Damaged || verdict == Verdict::Unknown) {
        status = std::max(status, STATUS_UNFIT);
      }
      continue;
    }
    switch (run.status) {
      case DryRunStatus::Ran:
        write_dry_run(out, file, run, conversion.record);
        // With a conversion file only the update's answer counts, not the verdict: a file that is
        // already updated gives 0 in a plain check but 1 here if the update would reject it.
        if (run.update != PatchResult::Ok) status = std::max(status, STATUS_UNFIT);
        break;
      case DryRunStatus::DataUnreadable:
        say_unreadable_in_dry_run(err, name);
        status = STATUS_TROUBLE;
        break;
      case DryRunStatus::ConversionUnreadable:
        // Names the conversion file, the one that failed. The loop still goes on, and the other
        // files get their blocks.
        say_unreadable_in_dry_run(err, conversion_name);
        status = STATUS_TROUBLE;
        break;
      case DryRunStatus::NoScratch:
        say_no_scratch(err, name);
        status = STATUS_TROUBLE;
        break;
    }
  }
  // Also reached without --conversion, where it relies on both pointers of a fresh
  // DryRunConversion being null.
  close_conversion(conversion);
  return status;
}

}  // namespace tobrevin
