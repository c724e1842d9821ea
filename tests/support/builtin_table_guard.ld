/* Test link only: the built-in segment table's data (the only data of segment_table.cpp) in a
   section of its own, followed at once by the tests' guard entry, so that a read past the
   table's eight entries finds a non-zero base (segment_base_test.cpp). */
SECTIONS
{
  .data.builtin_segment_table :
  {
    *:segment_table.cpp.o(.data .data.*)
    *segment_table.cpp.o(.data .data.*)
    KEEP(*(.builtin_segment_table_guard))
  }
}
INSERT AFTER .data;
