// A double of the output port (output_port.h) for tests: it passes every
// call on to this system's, keeps each call's name in order, and just
// before the call its script names runs the script's action (another user
// changing the folder, say) and may let an interrupt arrive. Its
// interrupts are the script's alone, so that the test's own signals stay
// as they are. One script at a time in each thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/output_port.h"

namespace tobrevin {

// What the double does, and what it saw: before its `act_at`-th call (from
// 1; the interrupts' own calls are not counted) it runs `action` and, with
// `interrupt`, lets an interrupt arrive. `ended` tells that the program
// ended itself as an interrupt would.
struct OutputScript {
  int act_at = 0;
  std::function<void()> action;
  bool interrupt = false;
  std::vector<std::string> steps;  // the entries' names ("rename_in"), in order
  bool acted = false;
  bool interrupted = false;
  bool ended = false;
};

// The double's table, driven by `script` from now on in this thread;
// `script` must outlive every call. end_interrupted returns 130.
const OutputPort& output_port_double(OutputScript& script);

// The position (from 1) of the first call `name` among `steps`, or 0.
int first_step(const std::vector<std::string>& steps, const std::string& name);

}  // namespace tobrevin
