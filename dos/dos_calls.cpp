// The INT 21h calls of the DOS build, each a register setup around one
// `int $0x21`, the one BIOS call (INT 10h, a character on the screen), and
// the INT 23h and INT 24h handlers. Assumes a .COM program (CS = DS = ES =
// SS) on a 386 or later, and DOS 3.3 or later for AH=68h.
#include "dos/dos_calls.h"

// Set by the INT 23h handler, which runs with the DS and SS of whoever DOS
// interrupted, so it reaches them through CS.
extern "C" {
volatile unsigned char tobrevin_break_seen = 0;
volatile unsigned char tobrevin_breaks_ignored = 0;
void tobrevin_break_handler();
void tobrevin_critical_handler();
void tobrevin_ending_break_handler();
}

// INT 23h: note the Ctrl+C unless breaks are ignored, and let the call that
// was interrupted go on; or, at the prompt, end the program with status 1
// (AH=4Ch, which DOS allows from this handler). INT 24h: answer "Fail"
// (AL = 3).
asm(R"(
    .text
    .globl tobrevin_break_handler
tobrevin_break_handler:
    cmpb $0, %cs:tobrevin_breaks_ignored
    jne 1f
    movb $1, %cs:tobrevin_break_seen
1:  iretw
    .globl tobrevin_ending_break_handler
tobrevin_ending_break_handler:
    movw $0x4C01, %ax
    int $0x21
    .globl tobrevin_critical_handler
tobrevin_critical_handler:
    movb $3, %al
    iretw
)");

namespace tobrevin {
namespace dos {
namespace {

// The registers one call sets and reads back. Pointers fit 16 bits: the
// whole program lives in one 64 KiB segment.
struct Registers {
  unsigned ax = 0;
  unsigned bx = 0;
  unsigned cx = 0;
  unsigned dx = 0;
  unsigned si = 0;
  unsigned di = 0;
};

// Calls INT 21h; 0, or the error code in AX when DOS sets the carry flag.
unsigned call_dos(Registers& r) {
  bool carry = false;
  asm volatile("int $0x21"
               : "=@ccc"(carry), "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si),
                 "+D"(r.di)
               :
               : "memory");
  return carry ? (r.ax & 0xFFFF) : 0;
}

unsigned address(const void* pointer) { return reinterpret_cast<unsigned>(pointer); }

unsigned open_with(unsigned ax, const char* name, Handle& handle) {
  Registers r;
  r.ax = ax;
  r.dx = address(name);
  const unsigned error = call_dos(r);
  if (error == 0) handle = static_cast<Handle>(r.ax);
  return error;
}

unsigned move_bytes(unsigned function, Handle handle, const void* bytes, unsigned count,
                    unsigned& done) {
  Registers r;
  r.ax = function << 8;
  r.bx = handle;
  r.cx = count;
  r.dx = address(bytes);
  const unsigned error = call_dos(r);
  done = error == 0 ? (r.ax & 0xFFFF) : 0;
  return error;
}

unsigned call_with_handle(unsigned ax, Handle handle) {
  Registers r;
  r.ax = ax;
  r.bx = handle;
  return call_dos(r);
}

void set_vector(unsigned number, void (*handler)()) {
  Registers r;
  r.ax = 0x2500 | number;
  r.dx = address(reinterpret_cast<const void*>(handler));
  call_dos(r);
}

}  // namespace

unsigned open_for_reading(const char* name, Handle& handle) {
  return open_with(0x3D00, name, handle);
}

unsigned create_new(const char* name, Handle& handle) {
  Registers r;
  r.ax = 0x5B00;
  r.cx = 0;  // a plain file: no attribute bits
  r.dx = address(name);
  const unsigned error = call_dos(r);
  if (error == 0) handle = static_cast<Handle>(r.ax);
  return error;
}

unsigned read_handle(Handle handle, void* bytes, unsigned count, unsigned& done) {
  return move_bytes(0x3F, handle, bytes, count, done);
}

unsigned write_handle(Handle handle, const void* bytes, unsigned count, unsigned& done) {
  return move_bytes(0x40, handle, bytes, count, done);
}

unsigned commit_handle(Handle handle) { return call_with_handle(0x6800, handle); }

unsigned close_handle(Handle handle) { return call_with_handle(0x3E00, handle); }

unsigned device_info(Handle handle, unsigned& info) {
  Registers r;
  r.ax = 0x4400;
  r.bx = handle;
  const unsigned error = call_dos(r);
  info = error == 0 ? (r.dx & 0xFFFF) : 0;
  return error;
}

unsigned get_attributes(const char* name, unsigned& attributes) {
  Registers r;
  r.ax = 0x4300;
  r.dx = address(name);
  const unsigned error = call_dos(r);
  attributes = error == 0 ? (r.cx & 0xFFFF) : 0;
  return error;
}

unsigned delete_file(const char* name) {
  Registers r;
  r.ax = 0x4100;
  r.dx = address(name);
  return call_dos(r);
}

unsigned rename_file(const char* from, const char* to) {
  Registers r;
  r.ax = 0x5600;
  r.dx = address(from);
  r.di = address(to);  // ES:DI, and ES is DS in a .COM program
  return call_dos(r);
}

unsigned canonical_name(const char* name, char (&canonical)[CANONICAL_SIZE]) {
  Registers r;
  r.ax = 0x6000;
  r.si = address(name);
  r.di = address(canonical);
  return call_dos(r);
}

void show_on_screen(char c) {
  unsigned ax = 0x0E00 | static_cast<unsigned char>(c);
  unsigned bx = 0x0007;  // page 0, grey on black in graphics modes
  // Some BIOSes change BP, SI and DI when the screen scrolls.
  asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
               : "+a"(ax), "+b"(bx)
               :
               : "cx", "dx", "si", "di", "memory");
}

void end_on_break() { set_vector(0x23, tobrevin_ending_break_handler); }

void raise_break() { asm volatile("int $0x23" ::: "memory"); }

void install_handlers() {
  set_vector(0x23, tobrevin_break_handler);
  set_vector(0x24, tobrevin_critical_handler);
}

bool break_pressed() {
  Registers r;
  r.ax = 0x0B00;
  call_dos(r);
  return tobrevin_break_seen != 0;
}

void ignore_breaks() { tobrevin_breaks_ignored = 1; }

}  // namespace dos
}  // namespace tobrevin
