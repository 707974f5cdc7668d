// TIMER.COM, the clock of bench/dos.sh inside DOSBox: prints the emulated
// time as two numbers on one line, the BIOS tick count (0040:006C, one tick
// every 65,536 counts of the timer chip) and the count of the timer chip's
// channel 0 (1,193,182 a second, counting down), so that two readings
// around a run give its time to the microsecond, whatever the host does.
// With an argument that starts with / (the bench gives /M) it first sets
// channel 0 to mode 2, in which the count falls by one at each step (the
// BIOS's mode 3 falls by two, twice a tick); the rate of the ticks stays.
#include "dos/dos_calls.h"

namespace {

// The command line's first character, from the program's PSP (offset 80h
// holds its length, 81h on the text, which starts with a space).
char first_argument_character() {
  // The address comes through the assembler, so that the compiler does not
  // take a pointer this close to 0 for a null one.
  const unsigned char* tail = nullptr;
  asm("movl $0x80, %0" : "=r"(tail));
  for (unsigned i = 1; i <= tail[0]; ++i) {
    if (tail[i] != ' ') return static_cast<char>(tail[i]);
  }
  return '\0';
}

void set_mode_2() {
  asm volatile(
      "cli\n\t"
      "movb $0x34, %%al\n\t"  // channel 0, low byte then high byte, mode 2
      "outb %%al, $0x43\n\t"
      "xorb %%al, %%al\n\t"   // a count of 0 is 65,536
      "outb %%al, $0x40\n\t"
      "outb %%al, $0x40\n\t"
      "sti"
      :
      :
      : "eax", "memory");
}

// One reading, taken with interrupts held: the tick count, the latched
// count of channel 0, and whether the tick that the count has just passed
// is still waiting to be counted (IRQ 0 requested at the PIC, read back
// through OCW3), in which case it is counted here. A count of 0 is the
// reload itself, the instant the tick ends, when the emulator may not yet
// have requested IRQ 0: read_clock takes such a reading again.
void read_clock_once(unsigned long& ticks, unsigned& count) {
  unsigned long bios_ticks = 0;
  unsigned low = 0;
  unsigned high = 0;
  unsigned requested = 0;
  asm volatile(
      "cli\n\t"
      "movw $0x40, %%ax\n\t"
      "movw %%ax, %%fs\n\t"
      "movl %%fs:0x6C, %0\n\t"
      "xorb %%al, %%al\n\t"   // latch channel 0
      "outb %%al, $0x43\n\t"
      "inb $0x40, %%al\n\t"
      "movzbl %%al, %1\n\t"
      "inb $0x40, %%al\n\t"
      "movzbl %%al, %2\n\t"
      "movb $0x0A, %%al\n\t"  // OCW3: read the interrupt request register
      "outb %%al, $0x20\n\t"
      "inb $0x20, %%al\n\t"
      "movzbl %%al, %3\n\t"
      "sti"
      : "=r"(bios_ticks), "=r"(low), "=r"(high), "=r"(requested)
      :
      : "eax", "memory");
  count = low | (high << 8);
  // A count still high right after the reload: the tick has not been
  // taken by the BIOS yet.
  if ((requested & 1) != 0 && count > 0x8000) ++bios_ticks;
  ticks = bios_ticks;
}

void read_clock(unsigned long& ticks, unsigned& count) {
  do {
    read_clock_once(ticks, count);
  } while (count == 0);
}

// Writes `value` in decimal at `text`; returns the end.
char* decimal(char* text, unsigned long value) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *text++ = digits[--n];
  return text;
}

}  // namespace

extern "C" int tobrevin_run() {
  if (first_argument_character() == '/') set_mode_2();
  unsigned long ticks = 0;
  unsigned count = 0;
  read_clock(ticks, count);
  char line[32];
  char* end = decimal(line, ticks);
  *end++ = ' ';
  end = decimal(end, count);
  *end++ = '\r';
  *end++ = '\n';
  unsigned done = 0;
  tobrevin::dos::write_handle(tobrevin::dos::STANDARD_OUTPUT, line,
                              static_cast<unsigned>(end - line), done);
  return 0;
}
