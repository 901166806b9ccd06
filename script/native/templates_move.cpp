// Calls of built-ins, constant stores, copies and conversions, and the reads
// of one member of one element of a structure array.
#include "script/native/templates.h"
#include "script/native/x86.h"

namespace {

// movabs rax, S; <load> [rax]; movabs rax, D; <store> [rax]
#define COPY_TEMPLATE(load, store) {MOVABS_RAX, load, MOVABS_RAX, store, END}
const uint8_t floatintptr_t[] = COPY_TEMPLATE(FILD_RAX, FSTP_RAX);
const uint8_t intfloatptr_t[] = COPY_TEMPLATE(FLD_RAX, FISTTP_RAX);
const uint8_t floatfloatptr_t[] = COPY_TEMPLATE(FLD_RAX, FSTP_RAX);
// push rbx; movabs rbx, S; mov eax, [rbx]; movabs rbx, D; mov [rbx], eax; pop rbx
const uint8_t intintptr_t[] = {PUSH_RBX, MOVABS_RBX, 0x8B, 0x03, MOVABS_RBX, 0x89, 0x03, POP_RBX, END};
// movabs rax, D; mov dword [rax], V
const uint8_t static_t[] = {MOVABS_RAX, 0xC7, 0x00, QN_P4, END};

int copy(Fonction* f, uint8_t* out, const uint8_t* t, const void* d, const void* s) {
  return code_emit(f, out, t, {fill8(s), fill8(d)});
}

const uint8_t* base_plus(const void* b, int fo) {
  // The member's byte offset: the 32-bit product 4f, sign-extended.
  return static_cast<const uint8_t*>(b) + static_cast<int64_t>(static_cast<int32_t>(4u * static_cast<uint32_t>(fo)));
}
int32_t times4(int s) { return static_cast<int32_t>(4u * static_cast<uint32_t>(s)); }

// Member reads with an element index. Direct forms: push rdx; movabs rax, I;
// mov edx, [rax]; xor rax, rax; mov eax, 4s; imul eax, edx; movabs rdx, B+4f;
// <load> [rdx + rax]; movabs rdx, D; fstp [rdx]; pop rdx.
#define FSV(load) {PUSH_RDX, MOVABS_RAX, 0x8B, 0x10, XOR_RAX, MOV_EAX_IMM, 0x0F, 0xAF, 0xC2, MOVABS_RDX, load, 0x04, 0x02, MOVABS_RDX, 0xD9, 0x1A, POP_RDX, END}
const uint8_t fsvint_t[] = FSV(0xDB);
const uint8_t fsvfloat_t[] = FSV(0xD9);
// _p forms: push rdx; push rbx; movabs rax, I; mov edx, [rax]; xor rax, rax;
// mov eax, s; imul eax, edx; movabs rdx, B; add eax, f; mov rbx, [rdx];
// movabs rdx, D; <load> [rbx + rax*4]; fstp [rdx]; pop rbx; pop rdx.
#define FSVP(load) {PUSH_RDX, PUSH_RBX, MOVABS_RAX, 0x8B, 0x10, XOR_RAX, MOV_EAX_IMM, 0x0F, 0xAF, 0xC2, MOVABS_RDX, ADD_EAX_IMM, 0x48, 0x8B, 0x1A, MOVABS_RDX, load, 0x04, 0x83, 0xD9, 0x1A, POP_RBX, POP_RDX, END}
const uint8_t fsvintp_t[] = FSVP(0xDB);
const uint8_t fsvfloatp_t[] = FSVP(0xD9);
// _pzero: push rbx; movabs rax, B; mov rbx, [rax]; xor rax, rax; mov eax, f;
// <load> [rbx + rax*4]; movabs rax, D; <store> [rax]; pop rbx.
#define SVPZ(load, store) {PUSH_RBX, MOVABS_RAX, 0x48, 0x8B, 0x18, XOR_RAX, MOV_EAX_IMM, load, 0x04, 0x83, MOVABS_RAX, store, POP_RBX, END}
const uint8_t fsvintpz_t[] = SVPZ(0xDB, FSTP_RAX);
const uint8_t fsvfloatpz_t[] = SVPZ(0xD9, FSTP_RAX);
const uint8_t isvfloatpz_t[] = {PUSH_RBX, MOVABS_RAX, 0x48, 0x8B, 0x18, XOR_RAX, MOV_EAX_IMM, 0xD9, 0x04, 0x83, MOVABS_RBX, 0xDB, 0x0B, POP_RBX, END};
// push rbx; movabs rax, B; mov rbx, [rax]; xor rax, rax; mov eax, f;
// mov eax, [rbx + rax*4]; movabs rbx, D; mov [rbx], eax; pop rbx.
const uint8_t isvintpz_t[] = {PUSH_RBX, MOVABS_RAX, 0x48, 0x8B, 0x18, XOR_RAX, MOV_EAX_IMM, 0x8B, 0x04, 0x83, MOVABS_RBX, 0x89, 0x03, POP_RBX, END};
// Int destinations with an index: push rbx; movabs rax, I; xor rbx, rbx;
// mov ebx, [rax]; xor rax, rax; mov eax, 4s; imul eax, ebx (0F AF C3) ...
#define ISV_HEAD PUSH_RBX, MOVABS_RAX, XOR_RBX, 0x8B, 0x18, XOR_RAX, MOV_EAX_IMM, 0x0F, 0xAF, 0xC3
// ... movabs rbx, B+4f; mov eax, [rbx + rax]; mov [D], eax; pop rbx
const uint8_t isvint_t[] = {ISV_HEAD, MOVABS_RBX, 0x8B, 0x04, 0x03, STORE_EAX_MOFFS, POP_RBX, END};
// ... movabs rbx, B+4f; fld [rbx + rax]; movabs rax, D; fisttp [rax]; pop rbx
const uint8_t isvfloat_t[] = {ISV_HEAD, MOVABS_RBX, 0xD9, 0x04, 0x03, MOVABS_RAX, FISTTP_RAX, POP_RBX, END};
// ... movabs rbx, B; mov rbx, [rbx]; add eax, f; then the element
#define ISVP_HEAD ISV_HEAD, MOVABS_RBX, 0x48, 0x8B, 0x1B, ADD_EAX_IMM
const uint8_t isvintp_t[] = {ISVP_HEAD, 0x8B, 0x04, 0x83, STORE_EAX_MOFFS, POP_RBX, END};
const uint8_t isvfloatp_t[] = {ISVP_HEAD, 0xD9, 0x04, 0x83, MOVABS_RAX, FISTTP_RAX, POP_RBX, END};

}  // namespace

// push rdi; sub rsp, 16; movabs rax, F; movabs rdi, A; call rax; ...
#define CALL_HEAD PUSH_RDI, 0x48, 0x83, 0xEC, 0x10, MOVABS_RAX, MOVABS_RDI, 0xFF, 0xD0
#define CALL_TAIL 0x48, 0x83, 0xC4, 0x10, POP_RDI

int code_addcall(Fonction* f, uint8_t* out, NativeFn fn, Variable* args) {
  static const uint8_t incode[] = {CALL_HEAD, CALL_TAIL, END};
  return code_emit(f, out, incode, {fill8(fn), fill8(args)});
}

int code_addcallfloat(Fonction* f, uint8_t* out, NativeFn fn, Variable* args) {
  // ... movabs rdi, cell; movss [rdi], xmm0; fld dword [rdi]; ...
  static const uint8_t incode[] = {CALL_HEAD, MOVABS_RDI, 0xF3, 0x0F, 0x11, 0x07, 0xD9, 0x07, CALL_TAIL, END};
  return code_emit(f, out, incode, {fill8(fn), fill8(args), fill8(&f->native.return_float)});
}

// push rdi; push rsi; push rdx; movabs rax, F; movabs rdi, C; movabs rsi, N;
// mov edx, L; (movabs rcx, W;) call rax; movabs rcx, D; mov [rcx], eax
// (movss [rcx], xmm0); pop rdx; pop rsi; pop rdi. Three pushes keep the
// call 16-byte aligned.
int code_scriptcall(Fonction* f, uint8_t* out, NativeFn fn, Fonction* caller, const OpNode* node, int32_t live,
                    const int32_t* words, void* d, bool int_answer) {
#define SCRIPT_CALL_HEAD PUSH_RDI, 0x56, PUSH_RDX, MOVABS_RAX, MOVABS_RDI, 0x48, 0xBE, QN_P8, MOV_EDX_IMM
#define SCRIPT_CALL_INT 0xFF, 0xD0, MOVABS_RCX, 0x89, 0x01, POP_RDX, 0x5E, POP_RDI, END
#define SCRIPT_CALL_FLOAT 0xFF, 0xD0, MOVABS_RCX, 0xF3, 0x0F, 0x11, 0x01, POP_RDX, 0x5E, POP_RDI, END
  static const uint8_t codes[4][80] = {{SCRIPT_CALL_HEAD, SCRIPT_CALL_FLOAT},
                                       {SCRIPT_CALL_HEAD, SCRIPT_CALL_INT},
                                       {SCRIPT_CALL_HEAD, MOVABS_RCX, SCRIPT_CALL_FLOAT},
                                       {SCRIPT_CALL_HEAD, MOVABS_RCX, SCRIPT_CALL_INT}};
#undef SCRIPT_CALL_HEAD
#undef SCRIPT_CALL_INT
#undef SCRIPT_CALL_FLOAT
  const uint8_t* code = codes[(words ? 2 : 0) + (int_answer ? 1 : 0)];
  if (words) return code_emit(f, out, code, {fill8(fn), fill8(caller), fill8(node), fill4(live), fill8(words), fill8(d)});
  return code_emit(f, out, code, {fill8(fn), fill8(caller), fill8(node), fill4(live), fill8(d)});
}

int code_setzero(Fonction* f, uint8_t* out, int32_t* d) { return code_ptrptrstatic(f, out, d, 0); }

int code_ptrptrstatic(Fonction* f, uint8_t* out, void* d, uint32_t v) {
  return code_emit(f, out, static_t, {fill8(d), fill4(static_cast<int32_t>(v))});
}

int code_ptrptrstatic64(Fonction* f, uint8_t* out, void* d, const void* v) {
  // push rbx; movabs rax, D; movabs rbx, V; mov [rax], rbx; pop rbx
  static const uint8_t incode[] = {PUSH_RBX, MOVABS_RAX, MOVABS_RBX, 0x48, 0x89, 0x18, POP_RBX, END};
  return code_emit(f, out, incode, {fill8(d), fill8(v)});
}

int code_intintptrstatic(Fonction* f, uint8_t* out, int32_t* d, const int32_t* s) {
  return code_emit(f, out, static_t, {fill8(d), fill4(*s)});
}
int code_floatfloatptrstatic(Fonction* f, uint8_t* out, float* d, const float* s) {
  return code_emit(f, out, static_t, {fill8(d), fill4f(*s)});
}
int code_floatintptrstatic(Fonction* f, uint8_t* out, float* d, const int32_t* s) {
  return code_emit(f, out, static_t, {fill8(d), fill4f(static_cast<float>(*s))});
}
int code_intfloatptrstatic(Fonction* f, uint8_t* out, int32_t* d, const float* s) {
  return code_emit(f, out, static_t, {fill8(d), fill4(script_float_to_int(*s))});
}

int code_intintptr(Fonction* f, uint8_t* out, int32_t* d, const int32_t* s) { return copy(f, out, intintptr_t, d, s); }
int code_floatintptr(Fonction* f, uint8_t* out, float* d, const int32_t* s) { return copy(f, out, floatintptr_t, d, s); }
int code_intfloatptr(Fonction* f, uint8_t* out, int32_t* d, const float* s) { return copy(f, out, intfloatptr_t, d, s); }
int code_floatfloatptr(Fonction* f, uint8_t* out, float* d, const float* s) { return copy(f, out, floatfloatptr_t, d, s); }

int code_floatstructvalueint(Fonction* f, uint8_t* out, float* d, const void* b, int fo, const int32_t* i, int s) {
  return code_emit(f, out, fsvint_t, {fill8(i), fill4(times4(s)), fill8(base_plus(b, fo)), fill8(d)});
}
int code_floatstructvaluefloat(Fonction* f, uint8_t* out, float* d, const void* b, int fo, const int32_t* i, int s) {
  return code_emit(f, out, fsvfloat_t, {fill8(i), fill4(times4(s)), fill8(base_plus(b, fo)), fill8(d)});
}
int code_floatstructvalueint_p(Fonction* f, uint8_t* out, float* d, const void* b, int fo, const int32_t* i, int s) {
  return code_emit(f, out, fsvintp_t, {fill8(i), fill4(s), fill8(b), fill4(fo), fill8(d)});
}
int code_floatstructvaluefloat_p(Fonction* f, uint8_t* out, float* d, const void* b, int fo, const int32_t* i, int s) {
  return code_emit(f, out, fsvfloatp_t, {fill8(i), fill4(s), fill8(b), fill4(fo), fill8(d)});
}
int code_floatstructvalueintzero(Fonction* f, uint8_t* out, float* d, const void* b, int fo) {
  return copy(f, out, floatintptr_t, d, base_plus(b, fo));
}
int code_floatstructvaluefloatzero(Fonction* f, uint8_t* out, float* d, const void* b, int fo) {
  return copy(f, out, floatfloatptr_t, d, base_plus(b, fo));
}
int code_floatstructvalueint_pzero(Fonction* f, uint8_t* out, float* d, const void* b, int fo) {
  return code_emit(f, out, fsvintpz_t, {fill8(b), fill4(fo), fill8(d)});
}
int code_floatstructvaluefloat_pzero(Fonction* f, uint8_t* out, float* d, const void* b, int fo) {
  return code_emit(f, out, fsvfloatpz_t, {fill8(b), fill4(fo), fill8(d)});
}
int code_intstructvalueint(Fonction* f, uint8_t* out, int32_t* d, const void* b, int fo, const int32_t* i, int s) {
  return code_emit(f, out, isvint_t, {fill8(i), fill4(times4(s)), fill8(base_plus(b, fo)), fill8(d)}, true);
}
int code_intstructvaluefloat(Fonction* f, uint8_t* out, int32_t* d, const void* b, int fo, const int32_t* i, int s) {
  return code_emit(f, out, isvfloat_t, {fill8(i), fill4(times4(s)), fill8(base_plus(b, fo)), fill8(d)}, true);
}
int code_intstructvalueint_p(Fonction* f, uint8_t* out, int32_t* d, const void* b, int fo, const int32_t* i, int s) {
  return code_emit(f, out, isvintp_t, {fill8(i), fill4(s), fill8(b), fill4(fo), fill8(d)}, true);
}
int code_intstructvaluefloat_p(Fonction* f, uint8_t* out, int32_t* d, const void* b, int fo, const int32_t* i, int s) {
  return code_emit(f, out, isvfloatp_t, {fill8(i), fill4(s), fill8(b), fill4(fo), fill8(d)}, true);
}
int code_intstructvalueintzero(Fonction* f, uint8_t* out, int32_t* d, const void* b, int fo) {
  return copy(f, out, intintptr_t, d, base_plus(b, fo));
}
int code_intstructvaluefloatzero(Fonction* f, uint8_t* out, int32_t* d, const void* b, int fo) {
  return copy(f, out, intfloatptr_t, d, base_plus(b, fo));
}
int code_intstructvalueint_pzero(Fonction* f, uint8_t* out, int32_t* d, const void* b, int fo) {
  return code_emit(f, out, isvintpz_t, {fill8(b), fill4(fo), fill8(d)});
}
int code_intstructvaluefloat_pzero(Fonction* f, uint8_t* out, int32_t* d, const void* b, int fo) {
  return code_emit(f, out, isvfloatpz_t, {fill8(b), fill4(fo), fill8(d)});
}
