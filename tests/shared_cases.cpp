// The end-to-end cases shared by the harnesses of Linux, Windows and DOS.
#include "tests/shared_cases.h"

#include <cstdint>
#include <filesystem>

namespace tobrevin {

namespace fs = std::filesystem;

// Joins `name` to the folder as a relative path: an absolute name would replace folder.path in the
// join. Several rows below write a name a second time, to spoil one file after write_pair has set
// up both.
void write_in(const CaseFolder& folder, const std::string& name, const Bytes& bytes) {
  const fs::path path = fs::path(folder.path) / name;
  // A plain name has the case's folder itself as its parent, and create_directories leaves a
  // folder that exists as it is.
  fs::create_directories(path.parent_path());
  write_file(path.string(), bytes);
}

void make_folder_in(const CaseFolder& folder, const std::string& name) {
  fs::create_directories(fs::path(folder.path) / name);
}

// Works from the pair as it stands at the call, so a setup must change old_file or new_file before
// it asks for the conversion, or the files on disk will not belong together.
Bytes conversion_of(const CaseFolder& folder) {
  return make_conversion(folder.old_file, folder.new_file);
}

// The conversion goes to the top of the case's folder even when the data file sits lower, as with
// "saves/tobrevin.dat".
void write_pair(const CaseFolder& folder, const std::string& name) {
  write_in(folder, name, folder.old_file);
  write_in(folder, "tobrevin.cnv", conversion_of(folder));
}

// Walks the length of the new file with strides of 3, 5 and 7, so that old bytes, new bytes and
// masks each take the three values in turn. The fixed positions at the end need an old file of at
// least 102 bytes and a new one of at least 202.
void put_line_end_bytes(Bytes& old_file, Bytes& new_file) {
  const std::uint8_t awkward[] = {10, 13, 26};
  const auto is_checked_field = [](std::size_t i) { return i == 3 || (i >= 26 && i < 30); };
  for (std::size_t i = 0; i < new_file.size(); ++i) {
    if (is_checked_field(i)) continue;
    if (i < old_file.size() && i % 3 == 0) old_file[i] = awkward[i / 3 % 3];
    // Read after the old byte may have changed, so that the mask below comes out exact. Past the
    // end of the old file it counts as 0, which makes the mask the new byte itself.
    const std::uint8_t old_byte = i < old_file.size() ? old_file[i] : 0;
    // The mask's stride wins where both apply: at 105 the old byte is 26, the new one becomes 10
    // here and then 26 ^ 10 = 16, which gives the mask 10.
    if (i % 5 == 0) new_file[i] = awkward[i / 5 % 3];
    // A mask that is itself one of the three bytes.
    if (i % 7 == 0) new_file[i] = static_cast<std::uint8_t>(old_byte ^ awkward[i / 7 % 3]);
  }
  // "\r\n" pairs, and Ctrl+Z as the last byte of the data file and the new file.
  old_file[100] = 13, old_file[101] = 10, old_file.back() = 26;
  // In a pair of 1024 and 1280 bytes, no position set here or on the line above is a multiple of
  // 7, so the masks made in the loop stay.
  new_file[200] = 13, new_file[201] = 10, new_file.back() = 26;
  fix_checksum(old_file);
  fix_checksum(new_file);
}

std::string typed_line(const SharedCase& row, const std::string& own_line_end) {
  switch (row.line_end) {
    case LineEnd::Own:
      return row.typed + own_line_end;
    case LineEnd::Lf:
      return row.typed + "\n";
    case LineEnd::CrLf:
      return row.typed + "\r\n";
    case LineEnd::None:
      return row.typed;
  }
  // Reached only if line_end holds none of the four values; without it the function could end with
  // no return value.
  return row.typed;
}

// The setups capture nothing, so the rows stay valid after this function returns. A row that
// leaves out its last field gets tobrevin.dat from SharedCase.
std::vector<SharedCase> shared_cases() {
  // Wrapped in a lambda because a std::function taking only the folder cannot use the default name
  // of write_pair.
  const auto pair = [](CaseFolder& f) { write_pair(f); };
  const std::string open_data = "Cannot open data file!";
  const std::string open_temporary = "Cannot open tobrevin.tmp!";
  const std::string name = "tobrevin.dat";
  const LineEnd own = LineEnd::Own;
  std::vector<SharedCase> cases = {
      // The ways of typing the name.
      {"line feed line end", name, LineEnd::Lf, pair, "Done!", 0, Afterwards::Replaced},
      {"CR LF line end", name, LineEnd::CrLf, pair, "Done!", 0, Afterwards::Replaced},
      {"no line end", name, LineEnd::None, pair, "Done!", 0, Afterwards::Replaced},
      {"carriage returns inside", "to\rbrevin.d\rat", own, pair, "Done!", 0,
       Afterwards::Replaced},
      {"Ctrl+Z ends the name", "tobrevin.dat\x1a.old", own, pair, "Done!", 0,
       Afterwards::Replaced},
      {"a folder in the name", "saves/tobrevin.dat", own,
       [](CaseFolder& f) { write_pair(f, "saves/tobrevin.dat"); }, "Done!", 0,
       Afterwards::Replaced, "saves/tobrevin.dat"},
      {"Enter alone", "", own, pair, open_data, 1, Afterwards::Unchanged},
      {"end of input at once", "", LineEnd::None, pair, open_data, 1, Afterwards::Unchanged},
      {"no such data file", "missing.dat", own, pair, open_data, 1, Afterwards::Unchanged},

      // Every outcome of the pass.
      {"a growing pair", name, own, pair, "Done!", 0, Afterwards::Replaced},
      {"no conversion file", name, own, [](CaseFolder& f) { write_in(f, "tobrevin.dat", f.old_file); },
       "Cannot open tobrevin.cnv!", 1, Afterwards::Unchanged},
      {"release 20", name, own,
       [](CaseFolder& f) {
         // Changed before write_pair, so the conversion is made from this same file and still
         // matches it.
         f.old_file = make_data_file(1024, 20, 1);
         write_pair(f);
       },
       "Wrong version!", 1, Afterwards::Unchanged},
      {"a data byte changed", name, own,
       [](CaseFolder& f) {
         write_pair(f);
         Bytes data = f.old_file;
         // An exclusive or with a nonzero value changes the byte whatever it held. The conversion
         // still belongs to the unchanged file.
         data[500] ^= 0x10;
         write_in(f, "tobrevin.dat", data);
       },
       "Checksum error!", 1, Afterwards::Unchanged},
      {"new checksum off by one", name, own,
       [](CaseFolder& f) {
         write_pair(f);
         Bytes conversion = conversion_of(f);
         // Flipping the lowest bit of the mask moves the resulting byte by exactly one, while the
         // data file keeps its own correct sum.
         conversion[29] ^= 1;
         write_in(f, "tobrevin.cnv", conversion);
       },
       "Checksum error!", 1, Afterwards::Unchanged},
      {"data file shorter than it declares", name, own,
       [](CaseFolder& f) {
         write_pair(f);
         write_in(f, "tobrevin.dat", cut(f.old_file, 500));
       },
       "Error reading data file!", 1, Afterwards::Unchanged},
      {"conversion file too short", name, own,
       [](CaseFolder& f) {
         write_pair(f);
         // One byte less than the 1280 of the new file, the smallest shortfall there can be.
         write_in(f, "tobrevin.cnv", cut(conversion_of(f), 1279));
       },
       "Error reading tobrevin.cnv!", 1, Afterwards::Unchanged},
      {"line end and Ctrl+Z bytes as data", name, own,
       [](CaseFolder& f) {
         put_line_end_bytes(f.old_file, f.new_file);
         write_pair(f);
       },
       "Done!", 0, Afterwards::Replaced},
      {"the largest pair", name, own,
       [](CaseFolder& f) {
         f.old_file = make_data_file(MAX_DECLARED_LENGTH, 21, 3);
         f.new_file = make_data_file(MAX_DECLARED_LENGTH, 26, 4);
         write_pair(f);
       },
       "Done!", 0, Afterwards::Replaced},

      // A tobrevin.tmp that is a sound data file may be the only copy of
      // some update's new data, left after a failed rename or a crash: it
      // is kept. An unsound one, such as the part written by a run that was
      // killed, is replaced. A folder is nobody's temporary file and stays.
      {"sound leftover of release 26", name, own,
       [](CaseFolder& f) {
         write_pair(f);
         write_in(f, "tobrevin.tmp", f.new_file);
       },
       open_temporary, 1, Afterwards::Unchanged},
      {"sound leftover of release 21", name, own,
       [](CaseFolder& f) {
         write_pair(f);
         // Differs from this case's new data in length and release: being sound is enough for a
         // leftover to be kept.
         write_in(f, "tobrevin.tmp", make_data_file(2048, 21, 9));
       },
       open_temporary, 1, Afterwards::Unchanged},
      {"sound leftover longer than it declares", name, own,
       [](CaseFolder& f) {
         write_pair(f);
         Bytes longer = f.new_file;
         // Makes 1380 bytes, the last 100 of them past the end of the sound data.
         longer.insert(longer.end(), 100, 7);
         write_in(f, "tobrevin.tmp", longer);
       },
       open_temporary, 1, Afterwards::Unchanged},
      {"leftover: the first part of new data", name, own,
       [](CaseFolder& f) {
         write_pair(f);
         write_in(f, "tobrevin.tmp", cut(f.new_file, 700));
       },
       "Done!", 0, Afterwards::Replaced},
      {"leftover with a checksum that does not match", name, own,
       [](CaseFolder& f) {
         write_pair(f);
         Bytes wrong_sum = f.new_file;
         // The length stays right and the checksum is not fixed afterwards, so only the sum tells
         // this leftover from a sound one.
         wrong_sum[700] ^= 1;
         write_in(f, "tobrevin.tmp", wrong_sum);
       },
       "Done!", 0, Afterwards::Replaced},
      {"leftover of a few other bytes", name, own,
       [](CaseFolder& f) {
         write_pair(f);
         write_in(f, "tobrevin.tmp", Bytes{1, 2, 3});
       },
       "Done!", 0, Afterwards::Replaced},
      {"empty leftover", name, own,
       [](CaseFolder& f) {
         write_pair(f);
         write_in(f, "tobrevin.tmp", Bytes{});
       },
       "Done!", 0, Afterwards::Replaced},
      {"leftover folder", name, own,
       [](CaseFolder& f) {
         write_pair(f);
         make_folder_in(f, "tobrevin.tmp");
       },
       open_temporary, 1, Afterwards::Unchanged},
  };
  return cases;
}

}  // namespace tobrevin
