// A stand-in for the DOS calls that the streams and the console make
// (AH=3Fh, AH=40h, AH=68h and IOCTL 4400h, the BIOS's character on the
// screen, INT 23h raised), over files held in memory, for the unit tests on
// Linux. Each handle's file can be made to deliver few bytes per call, to
// fail its n-th read, to run out of disk room like a full disk, to answer
// its commit with an error, or to be a device such as the keyboard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dos/dos_calls.h"

namespace tobrevin {
namespace dos {

struct StandInFile {
  std::vector<std::uint8_t> bytes;  // what the file holds
  std::size_t position = 0;         // where the next read starts
  unsigned most_per_read = 0xFFFF;  // a read call gives at most this many
  int failing_read = 0;             // this read call (1, 2, ...) fails; 0: none
  std::size_t disk_room = ~std::size_t{0};  // bytes a write may still add
  int reads = 0;                    // read calls so far
  std::vector<unsigned> writes;     // the byte count of every write call
  unsigned commit_error = 0;        // what a commit answers; 0: it succeeds
  std::vector<std::size_t> commits; // the file's length at every commit call
  unsigned device_info = 0;         // what IOCTL 4400h answers; 0: a file
};

// What the console put on the screen through the BIOS, and how often it
// raised INT 23h.
struct StandInConsole {
  std::string screen;
  int breaks_raised = 0;
};

// The file behind `handle` (0 to 7), and the console; reset_stand_in
// empties them all.
StandInFile& stand_in_file(Handle handle);
StandInConsole& stand_in_console();
void reset_stand_in();

}  // namespace dos
}  // namespace tobrevin
