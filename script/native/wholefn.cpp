// A slim function's whole-function code (the bytecode's run-time entries of
// all its statements, see script/codegen/function_code.h) turned into one
// x86-64 routine, so a call of the function runs without a dispatch loop
// and its calls of itself are machine calls of the routine's own entry.
//
// Every entry becomes the code of what the interpreter's handler does, in
// the same order and on the same memory: a statement's budget and line
// record, the int and float arithmetic on the function's temporaries and
// variables, the tests and jumps, the returns, and the self-call's steps
// (the depth and frame limits, the one-value or small frame kept on the
// machine stack, the caller's live temporaries, the parameter, the thread's
// list of active functions and its depth). The rare paths call the
// functions the interpreter calls there (the budget's refill, the
// executor's way of a call past the limits, a return left to the trees), so
// every observable (budget, depth limit and its error, frames, the line of
// a fault, progress calls) is the bytecode's. An entry of any other kind
// keeps the whole function on its statement routines.
//
// The routine gives its value as the entry point's type: a float in xmm0
// (float entry point) or an int in eax (int entry point), which is what
// every value of a function's code is before the interpreter widens it to
// a double; the trampoline widens it for the caller.
// The routine's frame: `sub rsp, FRAME` at its entry; the values a
// self-call keeps (the function's frame words, then its live int and float
// temporaries) at fixed offsets in it. r12d mirrors the thread's call
// depth, r15d the function's frame count and ebp its int parameter (when
// its first is one); r13d holds the depth the run's self-calls stop at (the
// interpreter's frames and the thread's depth limit), all set by the run's
// trampoline. The mirrors spare the loads (each was a wait on the store
// just made); the memory they mirror is still written at every change, so
// a call out, a fault and the frames see what the bytecode leaves.

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "script/codegen/function_code.h"
#include "script/compiler/activation.h"
#include "script/native/emit.h"
#include "script/native/region.h"
#include "script/native/wholefn_asm.h"

namespace {

using namespace script_run;

using native_whole::NativeWholeAsm;

constexpr uint8_t JE = 0x84, JNE = 0x85, JS = 0x88, JL = 0x8C, JGE = 0x8D, JLE = 0x8E, JG = 0x8F, JAE = 0x83;

// The jump taken when an int test is false.
uint8_t false_jump(uint16_t test) {
  switch (test) {
    case R_FIFLT: return JGE;
    case R_FIFGT: return JLE;
    case R_FIFLE: return JG;
    case R_FIFGE: return JL;
    case R_FIFEQ: return JNE;
    default: return JE;  // FIFNE
  }
}


// The interpreter's helpers for the rare paths.
void whole_progress(Fonction* f, int k) {
  if (f->progress) f->progress(static_cast<float>(k) / f->nstatements, f->nstatements);
}
void whole_call_script(const ByteCodeInstruction* in, int as_float) {
  Fonction* const caller = static_cast<Fonction*>(in->src2);
  OpNode* const call = static_cast<OpNode*>(in->src1);
  if (as_float)
    *static_cast<float*>(in->dst) = static_cast<float>(ScriptBlockCallFloat(caller, call, in->offset, in->stride, in->record));
  else
    *static_cast<int32_t*>(in->dst) = static_cast<int32_t>(ScriptBlockCallInt(caller, call, in->offset, in->stride, in->record));
}
int whole_statement(Fonction* f, int pc) { return ScriptSlimStatement(f, pc); }
bool whole_group_runs(Fonction* f, int pc) { return ScriptGroupRuns(f, pc); }
bool whole_budget_refill() { return budget_refill(); }
double whole_slim_return(Fonction* f, int pc, int as_float) { return ScriptSlimReturn(f, pc, as_float != 0); }

// The frame's layout.
constexpr int32_t FRAME_WORDS_AT = 0;                                      // STACK_FRAME_WORDS x 8
constexpr int32_t LIVE_INTS_AT = FRAME_WORDS_AT + STACK_FRAME_WORDS * 8;   // BLOCK_CALL_LIVE x 4
constexpr int32_t LIVE_FLOATS_AT = LIVE_INTS_AT + BLOCK_CALL_LIVE * 4;     // BLOCK_CALL_LIVE x 4
constexpr int32_t FRAME = LIVE_FLOATS_AT + BLOCK_CALL_LIVE * 4 + 8;         // 8 mod 16
static_assert(FRAME % 16 == 8);

struct WholeTranslator {
  WholeTranslator(Fonction* fn, const ScriptFunctionCode& code) : f(fn), fc(code) {}
  Fonction* f;
  const ScriptFunctionCode& fc;
  NativeWholeAsm a;
  std::vector<size_t> label;                        // code offset of each entry
  std::vector<std::pair<size_t, int32_t>> fixups;   // rel32 at, entry index
  std::vector<size_t> to_return;                    // jumps to the epilogue
  std::vector<size_t> tables;                       // rel32 of FSTATEMENT's table
  size_t entry = 0;
  int64_t off_ticks = 0, off_line = 0, off_fie = 0, off_depth = 0, off_active = 0, off_view = 0;

  const ByteCodeOp* code() const { return fc.code.data(); }
  int32_t n() const { return static_cast<int32_t>(fc.code.size()); }

  void jump_to(uint8_t cc, int32_t target) {
    if (target < 0 || target >= n()) {
      a.ok = false;
      return;
    }
    fixups.emplace_back(cc ? a.jcc(cc) : a.jmp(), target);
  }
  void leave() { to_return.push_back(a.jmp()); }

  // The routine's value: a float in xmm0 from the float entry point, an
  // int in eax from the int one (every value a function's code gives is
  // one of these, widened to a double by the interpreter), made a double
  // by the trampoline.
  void return_zero() {
    if (fc.as_float) a.zero_sd();
    else a.bytes({0x31, 0xC0}), a.eax_is = nullptr;  // xor eax, eax
    leave();
  }
  // A double in xmm0 (the executor's value) as the routine's value: exact,
  // being a float's or an int's.
  void from_double() {
    if (fc.as_float) a.sd_to_ss();
    else a.bytes({0xF2, 0x0F, 0x2C, 0xC0}), a.eax_is = nullptr;  // cvttsd2si eax, xmm0
  }

  // The budget of one statement, then its line (and function) record.
  // The rare ways out of line, after the routine's end: the straight way
  // takes no branch. Each starts knowing nothing of the registers and
  // jumps back (or leaves the routine).
  std::vector<std::function<void()>> cold;
  void out_of_line(std::vector<size_t> from, std::function<void()> body) {
    cold.push_back([this, from = std::move(from), body = std::move(body)] {
      for (const size_t at : from) a.here(at);
      a.forget();
      body();
    });
  }
  void back_to(size_t resume) { a.patch(a.jmp(), resume); }

  // The statement budget's run (ticks) lives in r14d for the routine's
  // whole run: a statement's decrement would otherwise wait on the last
  // one's store. It is written back before every call of a C++ function
  // (which may count statements or refill the run) and read again after.
  // The mirrors of the thread's depth (r12d), the function's frames
  // (r15d) and the parameter (ebp) are read again after it: the executor
  // may have changed any of them.
  void call_out(const void* fn) {
    a.bytes({0x64, 0x44, 0x89, 0x34, 0x25}), a.fs_disp(off_ticks);  // mov fs:[ticks], r14d
    a.call(fn);
    a.bytes({0x64, 0x44, 0x8B, 0x34, 0x25}), a.fs_disp(off_ticks);  // mov r14d, fs:[ticks]
    load_mirrors();
  }
  void load_mirrors() {
    a.bytes({0x64, 0x44, 0x8B, 0x24, 0x25}), a.fs_disp(off_depth);  // mov r12d, fs:[depth]
    a.mem({0x44, 0x8B}, 7, &f->frame_depth);                          // mov r15d, [frame_depth]
    a.reload_mirror();
  }

  void statement_entry(bool int_entry, bool full, int32_t line, int32_t k = -1) {
    if (k >= 0 && prepaid[static_cast<size_t>(k)]) return statement_record(full, line);
    a.bytes({0x41, 0x83, 0xEE, 0x01});  // sub r14d, 1
    const size_t slow1 = a.jcc(JS);
    a.cmp_byte0(&requests);
    const size_t slow2 = a.jcc(JNE);
    const size_t resume = a.pos();
    out_of_line({slow1, slow2}, [this, int_entry, resume] {
      call_out(reinterpret_cast<const void*>(&whole_budget_refill));
      a.bytes({0x84, 0xC0});  // test al, al
      a.patch(a.jcc(JNE), resume);
      if (int_entry) clear_progress();
      return_zero();
    });
    a.forget();  // the refill's call on one way
    statement_record(full, line);
  }
  // A group's budget for its statements after the first (FGROUP): taken
  // at once from the run in r14d where it holds them and no request
  // waits; else out of line as the interpreter takes it, which may run
  // the statements on their trees (the group's code is then skipped).
  void group_units(const ByteCodeOp& o) {
    const int32_t members = static_cast<int32_t>(reinterpret_cast<intptr_t>(o.dst));
    a.bytes({0x41, 0x81, 0xEE}), a.u32(static_cast<uint32_t>(members));  // sub r14d, members
    const size_t slow1 = a.jcc(JS);
    a.cmp_byte0(&requests);
    const size_t slow2 = a.jcc(JNE);
    const size_t resume = a.pos();
    out_of_line({slow1, slow2}, [this, members, resume, pc = o.unused, skip = o.aux.i] {
      a.bytes({0x41, 0x81, 0xC6}), a.u32(static_cast<uint32_t>(members));  // add r14d, members
      a.rdi_f();
      a.esi(pc);
      call_out(reinterpret_cast<const void*>(&whole_group_runs));
      a.bytes({0x84, 0xC0});  // test al, al
      a.patch(a.jcc(JNE), resume);
      jump_to(0, skip);
    });
    a.forget();  // the out-of-line call on one way
  }
  // An if statement's entry and test with the budget of the statement
  // each way leads to taken with its own: two units at once where both
  // are there, and nothing else can run between the two checks (the test
  // reads two ints), so the request flag read once serves both. Short of
  // two units, a rare path takes them one by one, each statement's
  // budget where the bytecode takes it, and goes on in the successors
  // past their checks.
  void batched_if(int k, bool full, uint16_t test, const void* x, const void* y, int32_t target) {
    const ByteCodeOp& o = code()[k];
    a.bytes({0x41, 0x83, 0xEE, 0x02});  // sub r14d, 2
    const size_t slow1 = a.jcc(JS);
    a.cmp_byte0(&requests);
    const size_t slow2 = a.jcc(JNE);
    out_of_line({slow1, slow2}, [this, k, full, test, x, y, target, line = o.aux.i] {
      a.bytes({0x41, 0x83, 0xC6, 0x02});  // add r14d, 2
      // The if's own unit, its records and its test.
      for (const size_t at : unit_in_line()) a.here(at);
      a.forget();
      statement_record(full, line, true);
      a.load_eax(x);
      a.cmp_eax(y);
      const size_t to_false = a.jcc(false_jump(test));
      // Each successor's unit, then its code past its check.
      for (const size_t at : unit_in_line()) fixups.emplace_back(at, k + 1);
      a.here(to_false);
      a.forget();
      for (const size_t at : unit_in_line()) fixups.emplace_back(at, target);
    });
    a.forget();
    // Its line record is left out: either way's own is made before
    // anything can read it (the test reads two ints).
    statement_record(full, o.aux.i, false, false);
    int_test(test, x, y, target);
  }
  // One statement's unit of budget inside a rare path (nothing more put
  // out of line): gives the jumps (rel32 positions) taken once the unit is
  // there; the budget's end leaves the routine (the float entry point's
  // way: no progress call to forget).
  std::vector<size_t> unit_in_line() {
    a.bytes({0x41, 0x83, 0xEE, 0x01});  // sub r14d, 1
    const size_t s1 = a.jcc(JS);
    a.cmp_byte0(&requests);
    const size_t s2 = a.jcc(JNE);
    const size_t ok = a.jmp();
    a.here(s1), a.here(s2);
    call_out(reinterpret_cast<const void*>(&whole_budget_refill));
    a.bytes({0x84, 0xC0});  // test al, al
    const size_t refilled = a.jcc(JNE);
    return_zero();
    return {ok, refilled};
  }
  // A statement's line record, and its function's (full): the program's
  // running function is written where it differs, out of line unless the
  // record is itself on a rare path.
  void statement_record(bool full, int32_t line, bool in_line = false, bool with_line = true) {
    if (with_line) a.fs_store_imm(off_line, line);
    if (!full) return;
    a.fs_store_f(off_fie);
    Program* prog = f->program;
    if (!prog) return;
    a.mem({0x48, 0x39}, 3, &prog->executing);  // cmp [executing], rbx
    if (in_line) {
      const size_t same = a.jcc(JE);
      a.mem({0x48, 0x89}, 3, &prog->executing);  // mov [executing], rbx
      a.here(same);
      return;
    }
    const size_t other = a.jcc(JNE);
    const size_t back = a.pos();
    out_of_line({other}, [this, prog, back] {
      a.mem({0x48, 0x89}, 3, &prog->executing);  // mov [executing], rbx
      back_to(back);
    });
  }
  // The int entry point's clearing of the progress callback; code without
  // progress calls runs a function no callback is ever set on.
  void clear_progress() {
    if (fc.progress) a.store_qword0(&f->progress);
  }
  void store_depth() { a.bytes({0x64, 0x44, 0x89, 0x24, 0x25}), a.fs_disp(off_depth); }  // mov fs:[depth], r12d
  void progress_call(int k) {
    a.cmp_qword0(&f->progress);
    const size_t set = a.jcc(JNE);
    const size_t back = a.pos();
    out_of_line({set}, [this, k, back] {
      a.rdi_f();
      a.esi(k);
      call_out(reinterpret_cast<const void*>(&whole_progress));
      back_to(back);
    });
    a.forget();
  }
  // ZF clear when a fault is pending where this thread looks (its view).
  void fault_pending() {
    a.bytes({0x64, 0x48, 0x8B, 0x0C, 0x25}), a.fs_disp(off_view);  // mov rcx, fs:[view]
    a.bytes({0x48, 0x83, 0x39, 0x00});                              // cmp qword [rcx], 0
  }
  void slim_return(int pc, bool as_float) {
    a.rdi_f();
    a.esi(pc);
    a.edx(as_float ? 1 : 0);
    call_out(reinterpret_cast<const void*>(&whole_slim_return));
    from_double();
    leave();
  }
  void int_test(uint16_t test, const void* x, const void* y, int32_t target) {
    a.load_eax(x);
    a.cmp_eax(y);
    jump_to(false_jump(test), target);
  }
  // The return statement's first step: a pending fault leaves the value
  // to the trees, else the value's temporary starts at 0.
  void return_begin(int pc, bool as_float) {
    fault_pending();
    const size_t pending = a.jcc(JNE);
    out_of_line({pending}, [this, pc, as_float] { slim_return(pc, as_float); });
    a.store_imm(as_float ? static_cast<void*>(&f->temp_float[0]) : static_cast<void*>(&f->temp_int[0]), 0);
  }
  void return_local_int(const void* p) {
    a.load_eax(p);
    a.eax_to_ss();  // the int as a float
    leave();
  }

  // The words push_stack_frame keeps: the one value, or every parameter's
  // and local's.
  std::vector<const void*> frame_words() const {
    std::vector<const void*> w;
    if (f->one_value_frame) {
      w.push_back(&f->params[0].value_int);
    } else {
      for (int k = 0; k < f->nparams; k++) w.push_back(&f->params[k].value_int);
      for (int k = 0; k < f->nlocals; k++) w.push_back(&f->locals[k].value_int);
    }
    return w;
  }

  void start_locals() {
    for (int i = 0; i < f->nlocals; i++) {
      a.load_eax(&f->locals[i].init_int);
      a.store_eax(&f->locals[i].value_int);
      a.load_eax(&f->locals[i].init_float);
      a.store_eax(&f->locals[i].value_float);
    }
  }

  // Whether the 4 bytes at t may be read after the self-call at k before
  // they are written: the code after it is followed while it is straight
  // and of the kinds whose operands are known (anything else: read). A
  // live temporary that is not read before it is written again needs no
  // keeping across the call: nothing outside the routine reads the
  // temporaries, and the executor's way keeps its own.
  bool read_after(int k, const void* t) const {
    for (int j = k + 1; j < n(); j++) {
      const ByteCodeOp& o = code()[j];
      switch (o.op) {
        case R_NOP: case R_LINE: continue;
        case R_MOVII: case R_MOVFF: case R_ADDLITI: case R_SUBLITI: case R_MULLITI:
          if (o.src1 == t) return true;
          break;
        case R_MOVLITII: case R_MOVLITFF: case R_MOVLITFI: break;
        case R_ADDIII: case R_SUBIII: case R_MULIII: case R_ADDFFF: case R_SUBFFF: case R_MULFFF: case R_DIVFFF:
          if (o.src1 == t || o.src2 == t) return true;
          break;
        case R_FSELFCALLF: case R_FSELFCALLI:
          // Its parameters from src1, or from the temporaries (all read).
          if (!o.src2 || o.src1 == t) return true;
          break;
        case R_FRETF: return t == &f->temp_float[0];
        case R_FRETI: return t == &f->temp_int[0];
        default: return true;
      }
      if (o.dst == t) return false;
    }
    return true;
  }

  void self_call(int k, bool as_float) {
    const ByteCodeOp& o = code()[k];
    const int ni = o.unused & 0xff, nf = o.unused >> 8;
    if (ni > BLOCK_CALL_LIVE || nf > BLOCK_CALL_LIVE) {
      a.ok = false;
      return;
    }
    const std::vector<const void*> words = frame_words();
    if (static_cast<int>(words.size()) > STACK_FRAME_WORDS) {
      a.ok = false;
      return;
    }
    // Past the run's frames or the thread's depth, past the function's
    // frames, or in a halted program: the executor's way. r12d mirrors the
    // thread's depth and r13d holds the depth the run's frames end at;
    // r15d mirrors the function's frame count (read as unsigned, as the
    // bytecode does).
    a.bytes({0x45, 0x39, 0xEC});  // cmp r12d, r13d
    const size_t slow1 = a.jcc(JGE);
    a.bytes({0x41, 0x81, 0xFF}), a.u32(static_cast<uint32_t>(SCRIPT_MAX_FRAMES));  // cmp r15d, MAX
    const size_t slow2 = a.jcc(JAE);
    // The program is the one the routine was built for (its statement
    // entries name it too): its flag is read where it lives.
    a.cmp_byte0(&f->program->halted);
    const size_t slow3 = a.jcc(JNE);
    // The frame.
    // Through edx (eax may hold the argument just computed), each word as
    // its two halves: the value was just stored as an int or a float, and
    // a wider load of it would wait for the store to retire.
    for (size_t w = 0; w < words.size(); w++)
      for (int half = 0; half < 2; half++) {
        const void* from = static_cast<const char*>(words[w]) + 4 * half;
        const uint32_t to = static_cast<uint32_t>(FRAME_WORDS_AT + static_cast<int32_t>(w) * 8 + 4 * half);
        if (from == a.mirror) {
          a.bytes({0x89, 0xAC, 0x24}), a.u32(to);  // mov [rsp + to], ebp
          continue;
        }
        a.mem({0x8B}, 2, from);  // mov edx, [word]
        a.bytes({0x89, 0x94, 0x24}), a.u32(to);
      }
    a.bytes({0x41, 0xFF, 0xC7});                // inc r15d
    a.mem({0x44, 0x89}, 7, &f->frame_depth);    // mov [frame_depth], r15d
    a.stored(&f->frame_depth, 4);
    // The live temporaries, from the register holding one where it does
    // (it was just stored), else through edx so that eax keeps the
    // argument.
    auto keep = [&](const void* t, int32_t at) {
      if (a.xmm0_is == t) {
        a.bytes({0xF3, 0x0F, 0x11, 0x84, 0x24}), a.u32(static_cast<uint32_t>(at));  // movss [rsp + at], xmm0
      } else if (a.xmm1_is == t) {
        a.bytes({0xF3, 0x0F, 0x11, 0x8C, 0x24}), a.u32(static_cast<uint32_t>(at));  // movss [rsp + at], xmm1
      } else if (a.imm_is == t) {
        a.bytes({0xC7, 0x84, 0x24}), a.u32(static_cast<uint32_t>(at)), a.u32(static_cast<uint32_t>(a.imm));  // mov dword [rsp + at], imm
      } else if (a.eax_is == t) {
        a.rsp_store_eax(at);
      } else if (a.r8d_is == t) {
        a.bytes({0x44, 0x89, 0x84, 0x24}), a.u32(static_cast<uint32_t>(at));  // mov [rsp + at], r8d
      } else {
        a.mem({0x8B}, 2, t);                                          // mov edx, [t]
        a.bytes({0x89, 0x94, 0x24}), a.u32(static_cast<uint32_t>(at));  // mov [rsp + at], edx
      }
    };
    for (int t = 0; t < ni; t++)
      if (read_after(k, &f->temp_int[t])) keep(&f->temp_int[t], LIVE_INTS_AT + 4 * t);
    for (int t = 0; t < nf; t++)
      if (read_after(k, &f->temp_float[t])) keep(&f->temp_float[t], LIVE_FLOATS_AT + 4 * t);
    // The parameters.
    if (o.src2) {
      a.load_eax(o.src1);
      a.store_eax(o.src2);
    } else {
      int ii = ni, ff = nf;
      for (int p = 0; p < f->nparams; p++) {
        Variable& v = f->params[p];
        if (v.type == VAR_INT) {
          if (ii >= SCRIPT_TEMPORARIES) return void(a.ok = false);
          a.load_eax(&f->temp_int[ii++]);
          a.store_eax(&v.value_int);
        } else {
          if (ff >= SCRIPT_TEMPORARIES) return void(a.ok = false);
          a.load_eax(&f->temp_float[ff++]);
          a.store_eax(&v.value_float);
        }
      }
    }
    // active[call_depth] = f; call_depth++ (from the depth's mirror)
    a.bytes({0x64, 0x4A, 0x89, 0x1C, 0xE5}), a.fs_disp(off_active);  // mov fs:[r12*8+active], rbx
    a.bytes({0x41, 0xFF, 0xC4});                                      // inc r12d
    store_depth();
    start_locals();
    if (!as_float) clear_progress();
    a.u8(0xE8);                   // call entry
    a.i32(static_cast<int64_t>(entry) - static_cast<int64_t>(a.pos() + 4));
    a.forget();
    // Back: the depth, the frame, the running function, the live
    // temporaries, the value. The callee ran at one depth more and left
    // the mirrors there (it does not keep ebp): each steps back, ebp with
    // the frame's restore.
    a.bytes({0x41, 0xFF, 0xCC});  // dec r12d
    store_depth();
    a.bytes({0x41, 0xFF, 0xCF});                // dec r15d
    a.mem({0x44, 0x89}, 7, &f->frame_depth);    // mov [frame_depth], r15d
    a.stored(&f->frame_depth, 4);
    // Through edx: the value is in eax or xmm0.
    auto restore = [&](int32_t from, const void* to) {
      a.bytes({0x8B, 0x94, 0x24}), a.u32(static_cast<uint32_t>(from));  // mov edx, [rsp + from]
      a.mem({0x89}, 2, to);                                            // mov [to], edx
      a.stored(to, 4, 2);
    };
    for (size_t w = 0; w < words.size(); w++)
      for (int half = 0; half < 2; half++)
        restore(FRAME_WORDS_AT + static_cast<int32_t>(w) * 8 + 4 * half, static_cast<const char*>(words[w]) + 4 * half);
    if (a.mirror && std::find(words.begin(), words.end(), a.mirror) == words.end()) a.reload_mirror();
    a.fs_store_f(off_fie);
    // The ints through edx, which keeps the last for the next op (an int
    // sum of the call's value and an earlier one).
    const void* last_int = nullptr;
    for (int t = 0; t < ni; t++)
      if (read_after(k, &f->temp_int[t])) restore(LIVE_INTS_AT + 4 * t, &f->temp_int[t]), last_int = &f->temp_int[t];
    // The floats through xmm1, which keeps the last: an operation on the
    // call's value and an earlier one reads it from there.
    const void* last_float = nullptr;
    for (int t = 0; t < nf; t++) {
      if (!read_after(k, &f->temp_float[t])) continue;
      last_float = &f->temp_float[t];
      a.bytes({0xF3, 0x0F, 0x10, 0x8C, 0x24}), a.u32(static_cast<uint32_t>(LIVE_FLOATS_AT + 4 * t));  // movss xmm1, [rsp + d]
      a.mem({0xF3, 0x0F, 0x11}, 1, &f->temp_float[t]);                                              // movss [temp], xmm1
      a.stored(&f->temp_float[t], 4);
      a.xmm1_is = &f->temp_float[t];
    }
    // An int value stays in r8d too: the next self-call's arguments take
    // eax, and its saving of the live temporaries reads it there.
    if (as_float) a.store_ss(o.dst);
    else a.store_eax(o.dst), a.bytes({0x41, 0x89, 0xC0});  // mov r8d, eax
    const size_t done = a.pos();
    const ByteCodeInstruction* full = &fc.full[static_cast<size_t>(k)];
    void* dst = o.dst;
    out_of_line({slow1, slow2, slow3}, [this, full, as_float, dst, done, last_float, last_int] {
      a.rdi(full);
      a.esi(as_float ? 1 : 0);
      call_out(reinterpret_cast<const void*>(&whole_call_script));
      // Both ways leave the value in its register.
      if (as_float) a.load_ss(dst);
      else a.load_eax(dst);
      // The straight way left the last live float in xmm1.
      if (last_float) a.mem({0xF3, 0x0F, 0x10}, 1, last_float);  // movss xmm1, [temp]
      if (last_int) a.mem({0x8B}, 2, last_int);                   // mov edx, [temp]
      if (!as_float) a.bytes({0x41, 0x89, 0xC0});                 // mov r8d, eax
      back_to(done);
    });
    last_live_int = last_int;
    a.eax_is = as_float ? nullptr : o.dst;
    a.xmm0_is = as_float ? o.dst : nullptr;
    a.r8d_is = as_float ? nullptr : o.dst;
  }

  // A float operation dst = x op y (op: the SSE opcode), operands' types
  // by letter.
  void float_arith(uint8_t op, const ByteCodeOp& o, char d, char x, char y) {
    if (x == 'F' && y == 'F' && a.xmm0_is == o.src2 && o.src1 != o.src2) {
      // The second operand is in xmm0 already (a call's value): the
      // first into xmm1, the operation in the same order.
      // (xmm1 may hold it already: a live temporary just restored.)
      if (a.xmm1_is != o.src1) a.mem({0xF3, 0x0F, 0x10}, 1, o.src1);  // movss xmm1, [src1]
      a.bytes({0xF3, 0x0F, op, 0xC8});        // op xmm1, xmm0
      a.bytes({0x0F, 0x28, 0xC1});            // movaps xmm0, xmm1
      a.xmm0_is = a.xmm1_is = nullptr;
      store_float_result(o.dst, d);
      return;
    }
    if (x == 'I') a.load_eax(o.src1), a.eax_to_ss();
    else a.load_ss(o.src1);
    if (y == 'I') {
      a.bytes({0x0F, 0x28, 0xC8});  // movaps xmm1, xmm0
      a.load_eax(o.src2);
      a.eax_to_ss();
      a.bytes({0xF3, 0x0F, op, 0xC8});  // op xmm1, xmm0
      a.bytes({0x0F, 0x28, 0xC1});      // movaps xmm0, xmm1
      // An int product's or quotient's zero has no sign (-8 * 0 is 0, as
      // in C).
      if ((op == 0x59 || op == 0x5E) && x == 'I') a.bytes({0x0F, 0x57, 0xC9, 0xF3, 0x0F, 0x58, 0xC1});  // xorps xmm1, xmm1; addss xmm0, xmm1
      a.xmm0_is = a.xmm1_is = nullptr;
    } else {
      a.op_ss(op, o.src2);
    }
    store_float_result(o.dst, d);
  }
  void store_float_result(void* dst, char d) {
    if (d == 'F') {
      a.store_ss(dst);
      return;
    }
    (void)dst;
    a.ok = false;  // an int result of float operands truncates: not here
  }

  bool op(int k) {
    const ByteCodeOp& o = code()[k];
    const bool fl = fc.as_float;
    // The last live int a self-call gave back, in edx for this op only.
    const void* const edx_is = last_live_int;
    last_live_int = nullptr;
    switch (o.op) {
      case R_NOP: return true;
      case R_LINE: a.fs_store_imm(off_line, o.aux.i); return true;
      case R_MEMBER:
        // A group's statement after one that may fault: a pending fault
        // goes past the block.
        fault_pending(), jump_to(JNE, member_end(o));
        a.fs_store_imm(off_line, o.aux.i);
        return true;
      case R_MOVII: a.load_eax(o.src1), a.store_eax(o.dst); return true;
      case R_MOVLITII: case R_MOVLITII_MOVLITII: case R_MOVLITII_ADDIII:
        a.store_imm(o.dst, o.aux.i);
        return true;  // a fused pair's second keeps its own entry
      case R_ADDIII:
        // Wrapping sums commute: the operand already in eax first, one in
        // edx read there.
        if (a.eax_is == o.src2 && edx_is == o.src1) a.bytes({0x01, 0xD0}), a.eax_is = nullptr;  // add eax, edx
        else if (a.eax_is == o.src1 && edx_is == o.src2) a.bytes({0x01, 0xD0}), a.eax_is = nullptr;
        else if (a.eax_is == o.src2) a.add_eax(o.src1);
        else a.load_eax(o.src1), a.add_eax(o.src2);
        a.store_eax(o.dst);
        return true;
      case R_SUBIII: a.load_eax(o.src1), a.sub_eax(o.src2), a.store_eax(o.dst); return true;
      case R_MULIII: a.load_eax(o.src1), a.imul_eax(o.src2), a.store_eax(o.dst); return true;
      case R_ADDLITI:
        a.load_eax(o.src1), a.eax_imm(0x05, o.aux.i), a.store_eax(o.dst);
        return true;
      case R_SUBLITI:
        a.load_eax(o.src1), a.eax_imm(0x2D, o.aux.i), a.store_eax(o.dst);
        return true;
      case R_MULLITI:
        a.load_eax(o.src1), a.imul_eax_imm(o.aux.i), a.store_eax(o.dst);
        return true;
      case R_MOVFF: a.load_eax(o.src1), a.store_eax(o.dst); return true;
      case R_MOVFI: a.load_eax(o.src1), a.eax_to_ss(), a.store_ss(o.dst); return true;
      case R_MOVLITFF: case R_MOVLITFI: {
        const float v = o.op == R_MOVLITFF ? o.aux.f : static_cast<float>(o.aux.i);
        int32_t bits;
        std::memcpy(&bits, &v, 4);
        a.store_imm(o.dst, bits);
        return true;
      }
      case R_ADDFFF: case R_ADDFFF_MOVFF: case R_ADDFFF_STOREINTDIF:
        float_arith(0x58, o, 'F', 'F', 'F');
        return true;
      case R_SUBFFF: case R_SUBFFF_MOVFF: float_arith(0x5C, o, 'F', 'F', 'F'); return true;
      case R_MULFFF: float_arith(0x59, o, 'F', 'F', 'F'); return true;
      case R_DIVFFF: float_arith(0x5E, o, 'F', 'F', 'F'); return true;
      case R_ADDFII: float_arith(0x58, o, 'F', 'I', 'I'); return true;
      case R_SUBFII: float_arith(0x5C, o, 'F', 'I', 'I'); return true;
      case R_MULFII: case R_MULFII_MOVFI: float_arith(0x59, o, 'F', 'I', 'I'); return true;

      case R_FSTMT: statement_entry(false, true, o.aux.i, k); return true;
      case R_FSTMTL: statement_entry(false, false, o.aux.i, k); return true;
      case R_FSTMTI: statement_entry(true, true, o.aux.i); return true;
      case R_FSTMTP: progress_call(o.unused), statement_entry(true, true, o.aux.i); return true;
      case R_FPROG: progress_call(o.unused); return true;
      case R_FENDF: return_zero(); return true;
      case R_FENDI:
        progress_call(f->nstatements);
        clear_progress();
        return_zero();
        return true;
      case R_FJUMP: jump_to(0, o.aux.i); return true;
      case R_FSKIP: fault_pending(), jump_to(JNE, o.aux.i); return true;
      case R_FGROUP: group_units(o); return true;
      case R_FIFCOND:
        a.cmp_byte0(o.src1);
        jump_to(JE, o.aux.i);
        return true;
      case R_FIFLT: case R_FIFGT: case R_FIFLE: case R_FIFGE: case R_FIFEQ: case R_FIFNE:
        int_test(o.op, o.src1, o.src2, o.aux.i);
        return true;
      case R_FSIFLT: case R_FSIFGT: case R_FSIFLE: case R_FSIFGE: case R_FSIFEQ: case R_FSIFNE:
      case R_FSIFLTL: case R_FSIFGTL: case R_FSIFLEL: case R_FSIFGEL: case R_FSIFEQL: case R_FSIFNEL: {
        const bool full = o.op <= R_FSIFNE && o.op >= R_FSIFLT;
        const uint16_t test = static_cast<uint16_t>(o.op - (full ? R_FSIFLT : R_FSIFLTL) + R_FIFLT);
        const int32_t target = static_cast<int32_t>(reinterpret_cast<intptr_t>(o.dst));
        if (batched[static_cast<size_t>(k)]) return batched_if(k, full, test, o.src1, o.src2, target), true;
        statement_entry(false, full, o.aux.i, k);
        int_test(test, o.src1, o.src2, target);
        return true;
      }
      case R_FSRETBEGINF: case R_FSRETBEGINFL:
        if (!fl) return false;
        statement_entry(false, o.op == R_FSRETBEGINF, o.aux.i, k);
        return_begin(o.unused, true);
        return true;
      case R_FSRETLOCI: case R_FSRETLOCIL:
        if (!fl) return false;
        statement_entry(false, o.op == R_FSRETLOCI, o.aux.i, k);
        return_local_int(o.src1);
        return true;
      // The value of the entry point's own type only.
      case R_FRETBEGINF:
        if (!fl) return false;
        return_begin(o.aux.i, true);
        return true;
      case R_FRETBEGINI:
        if (fl) return false;
        clear_progress(), return_begin(o.aux.i, false);
        return true;
      case R_FRETF:
        if (!fl) return false;
        a.load_ss(&f->temp_float[0]), leave();
        return true;
      case R_FRETI:
        if (fl) return false;
        a.load_eax(&f->temp_int[0]), leave();
        return true;
      case R_FRETLOCI:
        if (fl) return return_local_int(o.src1), true;
        clear_progress(), a.load_eax(o.src1), leave();
        return true;
      case R_FRETCALLF:
        if (!fl) return false;
        slim_return(o.aux.i, true);
        return true;
      case R_FRETCALLI:
        if (fl) return false;
        clear_progress(), slim_return(o.aux.i, false);
        return true;
      case R_CALLF: case R_CALLI: case R_FCALLF: case R_FCALLI:
        // A call of another function: the executor's short call, which
        // the interpreter's own call entries stand for.
        a.rdi(&fc.full[static_cast<size_t>(k)]);
        a.esi(o.op == R_CALLF || o.op == R_FCALLF ? 1 : 0);
        call_out(reinterpret_cast<const void*>(&whole_call_script));
        return true;
      case R_FSTATEMENT:
        // A statement left to the executor, then the entry of the one it
        // gives (the end past the last).
        a.rdi_f();
        a.esi(o.aux.i);
        call_out(reinterpret_cast<const void*>(&whole_statement));
        a.u8(0x3D), a.u32(static_cast<uint32_t>(fc.at.size() - 1));  // cmp eax, n
        {
          const size_t inside = a.jcc(0x82);                          // jb
          a.u8(0xB8), a.u32(static_cast<uint32_t>(fc.at.size() - 1));  // mov eax, n
          a.here(inside);
        }
        a.bytes({0x48, 0x8D, 0x0D});  // lea rcx, [rip + table]
        tables.push_back(a.pos());
        a.u32(0);
        a.bytes({0x48, 0x63, 0x04, 0x81});  // movsxd rax, dword [rcx + rax*4]
        a.bytes({0x48, 0x01, 0xC8});        // add rax, rcx
        a.bytes({0xFF, 0xE0});              // jmp rax
        return true;
      case R_FSELFCALLF: case R_FSELFCALLI:
        if ((o.op == R_FSELFCALLF) != fl) return false;
        self_call(k, fl);
        return true;
      default: return false;
    }
  }

  // Which if statements take their successors' budget with their own
  // (batched) and which statements' entries then take none (prepaid): an
  // if whose two ways lead to two other statements' entries (the plain
  // forms, those of code without progress calls), each reached from that
  // if alone.
  std::vector<bool> batched, prepaid;
  // What edx holds for the op after a self-call (see op).
  const void* last_live_int = nullptr;
  static bool is_if_entry(uint16_t op) {
    return (op >= R_FSIFLT && op <= R_FSIFNE) || (op >= R_FSIFLTL && op <= R_FSIFNEL);
  }
  static bool is_entry(uint16_t op) {
    return op == R_FSTMT || op == R_FSTMTL || is_if_entry(op) || op == R_FSRETBEGINF || op == R_FSRETBEGINFL ||
           op == R_FSRETLOCI || op == R_FSRETLOCIL;
  }
  // Whether the routine's code goes on from op to the next one.
  static bool falls_through(uint16_t op) {
    switch (op) {
      case R_FJUMP: case R_FSTATEMENT: case R_FENDF: case R_FENDI: case R_FRETF: case R_FRETI: case R_FRETLOCI:
      case R_FRETCALLF: case R_FRETCALLI: case R_FSRETLOCI: case R_FSRETLOCIL:
        return false;
    }
    return true;
  }
  static int32_t member_end(const ByteCodeOp& o) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(o.dst)); }
  int32_t jump_of(const ByteCodeOp& o) const {
    if (o.op == R_MEMBER) return member_end(o);
    switch (o.op) {
      case R_FJUMP: case R_FSKIP: case R_FGROUP: case R_FIFCOND: case R_FIFLT: case R_FIFGT: case R_FIFLE:
      case R_FIFGE: case R_FIFEQ: case R_FIFNE:
        return o.aux.i;
    }
    if (is_if_entry(o.op)) return static_cast<int32_t>(reinterpret_cast<intptr_t>(o.dst));
    return -1;
  }
  void plan_batches(int32_t start) {
    const size_t count = fc.code.size();
    batched.assign(count, false);
    prepaid.assign(count, false);
    // The ways into each entry from the entries reached from the start
    // (every statement's entry counts one more where the executor may hand
    // a statement on).
    std::vector<int> ways(count, 0);
    std::vector<bool> reached(count, false);
    std::vector<int32_t> todo = {start};
    ways[static_cast<size_t>(start)]++;
    auto reach = [&](int32_t to) {
      if (to < 0 || to >= n()) return;
      ways[static_cast<size_t>(to)]++;
      todo.push_back(to);
    };
    while (!todo.empty()) {
      const int32_t k = todo.back();
      todo.pop_back();
      if (reached[static_cast<size_t>(k)]) continue;
      reached[static_cast<size_t>(k)] = true;
      const ByteCodeOp& o = code()[k];
      if (o.op == R_FSTATEMENT)
        for (const int32_t at : fc.at) reach(at);
      reach(jump_of(o));
      if (falls_through(o.op)) reach(k + 1);
    }
    if (fc.progress) return;
    for (int32_t k = 0; k < n(); k++) {
      const ByteCodeOp& o = code()[k];
      if (!reached[static_cast<size_t>(k)] || prepaid[static_cast<size_t>(k)] || !is_if_entry(o.op)) continue;
      const int32_t next = k + 1, target = jump_of(o);
      auto alone = [&](int32_t to) {
        return to > k && to < n() && ways[static_cast<size_t>(to)] == 1 && is_entry(code()[to].op) && to != start;
      };
      if (target == next || !alone(next) || !alone(target)) continue;
      batched[static_cast<size_t>(k)] = true;
      prepaid[static_cast<size_t>(next)] = prepaid[static_cast<size_t>(target)] = true;
    }
  }

  // The entries a jump may reach (where what the registers hold is not
  // known): the start, every jump's target, and every statement's entry
  // where the executor may hand a statement on.
  std::vector<bool> jump_targets(int32_t start) const {
    std::vector<bool> t(fc.code.size(), false);
    auto mark = [&](intptr_t k) {
      if (k >= 0 && k < n()) t[static_cast<size_t>(k)] = true;
    };
    mark(start);
    bool statements = false;
    for (int k = 0; k < n(); k++) {
      const ByteCodeOp& o = code()[k];
      switch (o.op) {
        case R_FJUMP: case R_FSKIP: case R_FGROUP: case R_FIFCOND: case R_FIFLT: case R_FIFGT: case R_FIFLE:
        case R_FIFGE: case R_FIFEQ: case R_FIFNE:
          mark(o.aux.i);
          break;
        case R_FSIFLT: case R_FSIFGT: case R_FSIFLE: case R_FSIFGE: case R_FSIFEQ: case R_FSIFNE:
        case R_FSIFLTL: case R_FSIFGTL: case R_FSIFLEL: case R_FSIFGEL: case R_FSIFEQL: case R_FSIFNEL:
          mark(reinterpret_cast<intptr_t>(o.dst));
          break;
        case R_MEMBER: mark(member_end(o)); break;
        case R_FSTATEMENT: statements = true; break;
      }
    }
    if (statements)
      for (const int32_t at : fc.at) mark(at);
    return t;
  }

  bool build() {
    if (!f->program) return false;
    off_ticks = native_thread_offset(&ticks);
    off_line = native_thread_offset(&SCRIPT_RUNTIME_ERROR_LINE);
    off_fie = native_thread_offset(&function_in_execution);
    off_depth = native_thread_offset(&call_depth);
    off_active = native_thread_offset(&active[0]);
    off_view = native_thread_offset(&SCRIPT_FAULT_VIEW);
    const int32_t start = static_cast<int32_t>(fc.start - code());
    if (start < 0 || start >= n()) return false;
    // Trampoline: double run(int limit), rbx, rbp and r12 to r15 kept for
    // its caller; the budget's run in r14d, the depth the run's frames
    // end at (the thread's depth now plus the limit) in r13d, the mirrors
    // (see call_out) loaded.
    if (f->nparams >= 1 && f->params[0].type == VAR_INT) a.mirror = &f->params[0].value_int;
    a.bytes({0x55, 0x53, 0x41, 0x54, 0x41, 0x55, 0x41, 0x56, 0x41, 0x57});  // push rbp, rbx, r12-r15
    a.bytes({0x48, 0x83, 0xEC, 0x08});                    // sub rsp, 8
    a.bytes({0x48, 0xBB}), a.u64(reinterpret_cast<uintptr_t>(f));  // movabs rbx, f
    a.bytes({0x64, 0x44, 0x8B, 0x34, 0x25}), a.fs_disp(off_ticks);  // mov r14d, fs:[ticks]
    load_mirrors();
    a.bytes({0x41, 0x89, 0xFD, 0x45, 0x01, 0xE5});  // mov r13d, edi; add r13d, r12d
    a.u8(0xE8);
    const size_t to_entry = a.pos();
    a.u32(0);
    a.bytes({0x64, 0x44, 0x89, 0x34, 0x25}), a.fs_disp(off_ticks);  // mov fs:[ticks], r14d
    if (fc.as_float) a.ss_to_sd();
    else a.eax_to_sd();
    a.bytes({0x48, 0x83, 0xC4, 0x08});  // add rsp, 8
    a.bytes({0x41, 0x5F, 0x41, 0x5E, 0x41, 0x5D, 0x41, 0x5C, 0x5B, 0x5D, 0xC3});  // pop r15-r12, rbx, rbp; ret
    a.base = reinterpret_cast<uintptr_t>(f);
    entry = a.pos();
    a.patch(to_entry, entry);
    a.bytes({0x48, 0x81, 0xEC}), a.u32(FRAME);  // sub rsp, FRAME
    if (start != 0) jump_to(0, start);
    label.assign(fc.code.size(), 0);
    const std::vector<bool> targets = jump_targets(start);
    plan_batches(start);
    for (int k = 0; k < n() && a.ok; k++) {
      label[static_cast<size_t>(k)] = a.pos();
      // (A prepaid statement is also entered from its if's rare path.)
      if (targets[static_cast<size_t>(k)] || prepaid[static_cast<size_t>(k)]) a.forget(), last_live_int = nullptr;
      if (!op(k)) return false;
    }
    const size_t epilogue = a.pos();
    a.bytes({0x48, 0x81, 0xC4}), a.u32(FRAME);  // add rsp, FRAME
    a.u8(0xC3);
    for (size_t k = 0; k < cold.size(); k++) cold[k]();
    // The statements' entries for FSTATEMENT, relative to the table.
    if (!tables.empty()) {
      while (a.pos() % 4) a.u8(0xCC);
      const size_t table = a.pos();
      for (const int32_t at : fc.at) {
        if (at < 0 || at >= n()) return false;
        a.u32(0);
      }
      for (size_t s = 0; s < fc.at.size(); s++) {
        const int64_t rel = static_cast<int64_t>(label[static_cast<size_t>(fc.at[s])]) - static_cast<int64_t>(table);
        const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(rel));
        std::memcpy(&a.b[table + 4 * s], &v, 4);
      }
      for (const size_t at : tables) a.patch(at, table);
    }
    if (!a.ok) return false;
    for (const auto& [at, target] : fixups) a.patch(at, label[static_cast<size_t>(target)]);
    for (const size_t at : to_return) a.patch(at, epilogue);
    return true;
  }
};

// ---- placing and running ----

void release_whole(ScriptFunctionCode* fc) {
  if (fc->native_code) NativeRegionUnmapRaw(fc->native_code, fc->native_size);
  fc->native_code = nullptr;
  fc->native_size = 0;
  fc->native_run = nullptr;
}

double run_whole(Fonction* f, const ScriptFunctionCode* fc) {
  const bool counted = enter_activation(f, true);
  const int limit = std::clamp(SCRIPT_CALL_DEPTH_MAX - call_depth, 0, SCRIPT_FUNCTION_CALL_FRAMES);
  start_locals(f);
  if (!fc->as_float) f->progress = nullptr;
  const double value = reinterpret_cast<double (*)(int)>(fc->native_code)(limit);
  leave_activation(f, counted);
  return value;
}

bool translate(Fonction* f, ScriptFunctionCode* fc) {
  WholeTranslator t(f, *fc);
  if (!t.build()) return false;
  void* code = NativeRegionMapRaw(t.a.b.data(), t.a.b.size());
  if (!code) return false;
  fc->native_code = code;
  fc->native_size = t.a.b.size();
  fc->native_release = release_whole;
  fc->native_run = run_whole;
  return true;
}

void native_function(Fonction* f) {
  // Loops keep their own machine code.
  while (ScriptFunctionCode* lc = f->loop_code) {
    f->loop_code = lc->next;
    delete lc;
  }
  // An entry point without machine code keeps the statement routines.
  for (ScriptFunctionCode*& fc : f->function_code)
    if (fc && !translate(f, fc)) {
      delete fc;
      fc = nullptr;
    }
}

}  // namespace

bool NativeWholeCode(const Fonction* f, bool as_float) {
  const ScriptFunctionCode* fc = f->function_code[as_float];
  return fc && fc->native_run;
}

void NativeWholeInstall() { script_backend.native_function = native_function; }
