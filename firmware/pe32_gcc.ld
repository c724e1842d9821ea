/* SPDX-License-Identifier: Apache-2.0 */
/* The GCC image's layout: code, read-only data, data, zeroed data and the base relocations,
   each section on the section alignment, the file laid out as the image runs. No import
   section: the module calls nothing outside itself. */
SECTIONS
{
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .text __image_base__ + (__section_alignment__ < 0x1000 ? . : __section_alignment__) :
  {
    *(.text) *(.text$*) *(.text.*)
  }
  .rdata BLOCK(__section_alignment__) :
  {
    *(.rdata) *(.rdata$*) *(.rodata) *(.rodata.*)
  }
  .data BLOCK(__section_alignment__) :
  {
    *(.data) *(.data$*) *(.data.*)
  }
  .bss BLOCK(__section_alignment__) :
  {
    *(.bss) *(.bss$*) *(.bss.*) *(COMMON)
  }
  .reloc BLOCK(__section_alignment__) :
  {
    *(.reloc)
  }
  /DISCARD/ :
  {
    *(.drectve) *(.note.GNU-stack) *(.gnu.lto_*) *(.comment) *(.eh_frame*) *(.pdata*)
    *(.xdata*) *(.idata*)
  }
}
