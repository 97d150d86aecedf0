// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tests/windows/misaligned_call.h"

// Written whole in assembly, so that the compiler's own frame cannot realign
// it. Below its frame: room for the arguments, aligned to 16 and then moved
// down by 4; the arguments are copied there before the call.
asm(R"(
        .text
        .globl _callMisaligned
_callMisaligned:
        push %ebp
        mov %esp, %ebp
        push %esi
        push %edi
        mov 8(%ebp), %edx
        mov 12(%ebp), %esi
        mov 16(%ebp), %ecx
        lea (,%ecx,4), %eax
        sub %eax, %esp
        and $-16, %esp
        sub $4, %esp
        mov %esp, %edi
        cld
        rep movsl
        call *%edx
        lea -8(%ebp), %esp
        pop %edi
        pop %esi
        pop %ebp
        ret
)");
