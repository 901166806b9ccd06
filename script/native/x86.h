#pragma once
// Byte groups the templates are written with. Each macro is one x86-64
// instruction; P8 and P4 are the placeholders of emit.h.
#include "script/native/emit.h"

#define MOVABS_RAX 0x48, 0xB8, QN_P8
#define MOVABS_RBX 0x48, 0xBB, QN_P8
#define MOVABS_RCX 0x48, 0xB9, QN_P8
#define MOVABS_RDX 0x48, 0xBA, QN_P8
#define MOVABS_RDI 0x48, 0xBF, QN_P8
#define LOAD_EAX_MOFFS 0xA1, QN_P8   // mov eax, [moffs64]
#define STORE_EAX_MOFFS 0xA3, QN_P8  // mov [moffs64], eax
#define MOV_EAX_IMM 0xB8, QN_P4
#define MOV_EDX_IMM 0xBA, QN_P4
#define ADD_EAX_IMM 0x05, QN_P4
#define XOR_RAX 0x48, 0x31, 0xC0
#define XOR_RBX 0x48, 0x31, 0xDB
#define XOR_RDX 0x48, 0x31, 0xD2
#define PUSH_RBX 0x53
#define POP_RBX 0x5B
#define PUSH_RCX 0x51
#define POP_RCX 0x59
#define PUSH_RDX 0x52
#define POP_RDX 0x5A
#define PUSH_RDI 0x57
#define POP_RDI 0x5F
// x87 on dword [rax]
#define FLD_RAX 0xD9, 0x00
#define FILD_RAX 0xDB, 0x00
#define FSTP_RAX 0xD9, 0x18
#define FISTTP_RAX 0xDB, 0x08
#define END 0xC3
