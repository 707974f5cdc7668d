// The start-up of TOBREVIN.COM. DOS loads the program at offset 0x100 of
// one segment with CS = DS = ES = SS and jumps there; this code sets the
// stack (the top halves of ESP and EBP zero, as 32-bit code in real mode
// needs), zeroes the bss (four bytes a store; the linker script aligns its
// ends to 4), which DOS leaves as it finds it, runs the program,
// and ends through INT 21h AH=4Ch with the status that tobrevin_run
// returns, as ERRORLEVEL. __bss_start, __bss_end and __stack_top come from
// the linker script; tobrevin_run from the program's entry (main.cpp).
asm(R"(
    .section .text.start, "ax"
    .globl _start
_start:
    cli
    movl $__stack_top, %esp
    sti
    xorl %ebp, %ebp
    cld
    movl $__bss_start, %edi
    movl $__bss_end, %ecx
    subl %edi, %ecx
    shrl $2, %ecx
    xorl %eax, %eax
    rep stosl
    calll tobrevin_run
    movb $0x4C, %ah
    int $0x21
)");
