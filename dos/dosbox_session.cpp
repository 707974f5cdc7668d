// The batch lines, settings and names that the DOSBox test programs share
// (dosbox_session.h).
#include "dos/dosbox_session.h"

#include <cctype>

namespace tobrevin {

std::string dos_upper(std::string text) {
  // The cast keeps toupper defined for bytes above 127, which a signed char would pass as negative
  // numbers.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string batch_case_lines(const std::string& id, const std::string& command) {
  const std::string status = "\\OUT\\" + id + ".ERR\r\n";
  // `if errorlevel N` holds for N and above, so 2 is tested before 1: a status of 3 jumps to the X
  // label and is recorded as 2. The id in each label keeps the jumps of many cases apart in one
  // batch file.
  return "cd \\" + id + "\r\n" + command + "\r\n" +
         "if errorlevel 2 goto " + id + "X\r\n" +
         "if errorlevel 1 goto " + id + "F\r\n" +
         "echo 0 > " + status +
         "goto " + id + "E\r\n" +
         ":" + id + "F\r\n" +
         "echo 1 > " + status +
         "goto " + id + "E\r\n" +
         ":" + id + "X\r\n" +
         "echo 2 > " + status +
         ":" + id + "E\r\n" +
         "cd \\\r\n";
}

std::string quiet_dosbox_settings() {
  // The text ends inside [midi], so what the caller appends must open with a section header.
  return "[sdl]\nfullscreen=false\n[dosbox]\nmemsize=4\n[cpu]\ncore=normal\ncycles=max\n"
         "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
         "[sblaster]\nsbtype=none\n[gus]\ngus=false\n[midi]\nmpu401=none\n";
}

std::string case_test_name(const std::string& id, const std::string& name) {
  std::string test_name = id + "_";
  // Different names can become equal here, as "a b" and "a.b" both give a_b; the id in front keeps
  // them apart.
  for (const char c : name) test_name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return test_name;
}

}  // namespace tobrevin
