/* TOBREVIN.COM: one flat image loaded at offset 0x100 of a 64 KiB segment,
   the start-up code first. The bss and the stack follow the image in the
   same segment; the build fails when they do not fit below 64 KiB, when
   the file reaches 16 KiB, or when anything would need constructors
   run, since nothing runs them. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The pass keeps two blocks of 16 KiB on the stack. */
STACK_SIZE = 0xA000;
MOST_FILE_SIZE = 16 * 1024;

SECTIONS
{
  . = 0x100;
  .text : { *(.text.start) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
  __image_end = .;
  .bss (NOLOAD) : {
    . = ALIGN(4);
    __bss_start = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(4);
    __bss_end = .;
  }
  . = ALIGN(16);
  .stack (NOLOAD) : {
    . += STACK_SIZE;
    __stack_top = .;
  }
  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.gnu.*) }
}

ASSERT(SIZEOF(.init_array) == 0, "a global needs a constructor, which nothing would run")
ASSERT(__stack_top <= 0xFFFE, "code, data, bss and stack do not fit in 64 KiB")
ASSERT(__image_end - 0x100 < MOST_FILE_SIZE, "TOBREVIN.COM is not under 16 KiB")
