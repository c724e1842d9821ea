/* SPDX-License-Identifier: Apache-2.0 */
// Multiboot entry of the test image, the exception stubs behind the harness's IDT, and the
// stack-measuring call into the module. The image is a PE32 file whose file layout equals its
// memory layout, so the multiboot header's address fields load the whole file at its base.
#include "memory_map.h"

#define MULTIBOOT_MAGIC 0x1BADB002
#define MULTIBOOT_ADDRESS_FIELDS 0x00010000

        .text
        .p2align 2
MultibootHeader:
        .long MULTIBOOT_MAGIC
        .long MULTIBOOT_ADDRESS_FIELDS
        .long -(MULTIBOOT_MAGIC + MULTIBOOT_ADDRESS_FIELDS)
        .long MultibootHeader        // header_addr
        .long ___ImageBase           // load_addr: the file from its first byte
        .long 0                      // load_end_addr: to the end of the file
        .long 0                      // bss_end_addr: the harness clears its own
        .long _HarnessStart          // entry_addr

        .globl _HarnessStart
_HarnessStart:
        cli
        movl $HARNESS_STACK_TOP, %esp
        pushl %ebx                   // multiboot information
        pushl %eax                   // multiboot magic
        call _HarnessMain
1:      hlt
        jmp 1b

// One 16-byte stub per vector: push the vector number and report. Nothing returns from an
// exception here; the harness stops the machine.
        .globl _ExceptionStubs
        .p2align 4
_ExceptionStubs:
        .set vector, 0
        .rept 256
        .p2align 4
        pushl $vector
        jmp ExceptionCommon
        .set vector, vector + 1
        .endr
ExceptionCommon:
        movl %esp, %eax
        pushl %eax
        call _HarnessException
2:      hlt
        jmp 2b

// uint32_t MeasuredCall(uint32_t function, const uint32_t* arguments, uint32_t count,
//                       uint32_t* depth)
// Pushes the arguments (cdecl), paints HARNESS_PAINT_BYTES below them, calls, and stores in
// *depth how many bytes below the arguments the call wrote (its return address included).
        .globl _MeasuredCall
_MeasuredCall:
        pushl %ebp
        movl %esp, %ebp
        pushl %ebx
        pushl %esi
        pushl %edi
        movl 12(%ebp), %esi
        movl 16(%ebp), %ecx
3:      testl %ecx, %ecx
        jz 4f
        pushl -4(%esi,%ecx,4)
        decl %ecx
        jmp 3b
4:      movl %esp, %ebx
        leal -HARNESS_PAINT_BYTES(%ebx), %edi
        movl $(HARNESS_PAINT_BYTES / 4), %ecx
        movl $HARNESS_PAINT_PATTERN, %eax
        cld
        rep stosl
        call *8(%ebp)
        movl %eax, %esi
        leal -HARNESS_PAINT_BYTES(%ebx), %edi
5:      cmpl %ebx, %edi
        jae 6f
        cmpl $HARNESS_PAINT_PATTERN, (%edi)
        jne 6f
        addl $4, %edi
        jmp 5b
6:      movl %ebx, %eax
        subl %edi, %eax
        movl 20(%ebp), %ecx
        movl %eax, (%ecx)
        movl %esi, %eax
        leal -12(%ebp), %esp
        popl %edi
        popl %esi
        popl %ebx
        popl %ebp
        ret
