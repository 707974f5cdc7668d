// CRITERR.COM, a test program for DOSBox, where no disk fails on demand:
// installs the update's handlers as TOBREVIN.COM does, then raises INT 24h
// as DOS does on a critical error (a write error on drive A: that allows
// Fail, Retry and Ignore) and prints what came back. The answer must be
// AL = 3, Fail, which turns the error into the failing call's error code;
// Abort (AL = 2) would end the program there, with no roll-back. Ends with
// status 0 when INT 24h is the program's own handler and it answered 3,
// otherwise 1.
#include "dos/dos_calls.h"

extern "C" void tobrevin_critical_handler();

namespace {

void write_text(const char* text) {
  unsigned length = 0;
  while (text[length] != '\0') ++length;
  unsigned done = 0;
  tobrevin::dos::write_handle(tobrevin::dos::STANDARD_OUTPUT, text, length, done);
}

}  // namespace

extern "C" int tobrevin_run() {
  tobrevin::dos::install_handlers();

  // AH=35h: the vector, in ES:BX; ES is put back, since the program's code
  // takes it to be DS.
  unsigned offset = 0;
  unsigned segment = 0;
  unsigned code_segment = 0;
  asm volatile(
      "pushw %%es\n\t"
      "movw $0x3524, %%ax\n\t"
      "int $0x21\n\t"
      "movw %%es, %%dx\n\t"
      "popw %%es\n\t"
      "movw %%cs, %%cx"
      : "=b"(offset), "=d"(segment), "=c"(code_segment)
      :
      : "eax", "memory");
  const unsigned handler =
      reinterpret_cast<unsigned>(reinterpret_cast<const void*>(tobrevin_critical_handler));
  const bool own_handler =
      (offset & 0xFFFF) == handler && (segment & 0xFFFF) == (code_segment & 0xFFFF);

  // AH: a write error in the data area that allows Fail, Retry and Ignore;
  // AL: drive A:; DI: error 0, the disk is write-protected.
  unsigned answer = 0;
  asm volatile(
      "movw $0x3900, %%ax\n\t"
      "xorw %%di, %%di\n\t"
      "int $0x24"
      : "=a"(answer)
      :
      : "edi", "memory");
  answer &= 0xFF;

  char line[] = "INT 24h answered AL=?\r\n";
  line[20] = static_cast<char>('0' + (answer < 10 ? answer : 9));
  if (!own_handler) write_text("INT 24h is not the program's handler\r\n");
  write_text(line);
  return own_handler && answer == 3 ? 0 : 1;
}
