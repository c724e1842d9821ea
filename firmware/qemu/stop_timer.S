/* SPDX-License-Identifier: Apache-2.0 */
// The stop images' timer interrupt: saves the interrupted registers, lets the harness look at
// them (HarnessTimerTick gets a pointer to the pushal block, then EIP, CS and EFLAGS) and
// returns to where the interrupt came.
        .text
        .globl _TimerStub
        .p2align 4
_TimerStub:
        pushal
        movl %esp, %eax
        pushl %eax
        cld
        call _HarnessTimerTick
        addl $4, %esp
        popal
        iretl
