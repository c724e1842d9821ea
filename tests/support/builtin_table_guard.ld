/* SPDX-License-Identifier: Apache-2.0 */
/* Test link only: the built-in segment table (BuiltinSegmentTable, in a section of its own as
   the module's host library is compiled with -fdata-sections) followed at once by the tests'
   guard entry, so that a read past the table's eight entries finds a non-zero base
   (segment_base_test.cpp). */
SECTIONS
{
  .data.builtin_segment_table :
  {
    KEEP(*(.data.BuiltinSegmentTable))
    KEEP(*(.builtin_segment_table_guard))
  }
}
INSERT AFTER .data;
