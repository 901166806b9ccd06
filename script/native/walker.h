#pragma once
// The memory walkers of the native back end: a value tree computed by
// memory-to-memory templates into the function's float and int
// temporaries, operands used in place where they have locations. They
// follow the bytecode generator's forms and conversions, so both give the
// same values. Literals are built into the code (the trees go away once a
// function is compiled); variables are read in place. Element and member reads get guards as the bytecode checks
// them (pointer, then index).
//
// A walker gives up (ok() false) on a node it has no rule for, a call of
// a script function (unless allowed) or with a structure argument, a
// temporary past the 128 of the function, a data pointer missing when the
// code is generated, or a group out of room: the statement then keeps the
// bytecode.
#include <cstdint>

#include "script/native/group.h"

// Whether a float tree is computed in SSE registers (sse.cpp): it then
// reads every operand before its one store.
bool NativeSseTree(const OpNode* n);

struct NativeWalker {
  NativeWalker(Fonction* owner, NativeGroup& group, int line) : f(owner), g(group), line_(line) {}

  // Code leaving n's value at dest, or in the next float temporary when
  // dest is null; the address of the value (null after giving up).
  float* float_value(OpNode* n, float* dest = nullptr);
  // Code leaving n's int value in the next int temporary.
  int32_t* int_value(OpNode* n);
  // The root of "=" into an int location when it adds or multiplies, or
  // subtracts two int leaves: two int leaves combine as ints straight into
  // the target, anything else in floats truncated into it.
  bool int_root(int32_t* target, OpNode* n);
  // Code leaving n's value in the next int temporary as the trees' int
  // evaluator computes it (treeint.cpp): each operand's own int value (a
  // float truncated), +, - and * wrapping, quotient and remainder as ints,
  // shifts by the count node's number, calls through the int entry point.
  int32_t* tree_int_value(OpNode* n);
  // Code of a condition tree writing its flag at the function's flag
  // counter (condition.cpp).
  bool condition(OpNode* n);
  // The same as the executor tests a while loop's condition on its tree:
  // every comparison in floats, all six false on NaN, == and != on the
  // values truncated toward zero, both sides of && and || computed
  // (condition.cpp).
  bool tree_condition(OpNode* n);
  // Code of an element store (text byte, int or float array element) of
  // "=" (op 0), "+=" (1) or "-=" (2), as the bytecode stores (elemstore.cpp).
  bool element_store(OpNode* target, OpNode* value, int op);
  // The same for an int or float member of one record of a local or
  // global structure array (elemstore.cpp).
  bool member_store(OpNode* target, OpNode* value, int op);
  // Code storing a call's arguments into the callee's int and float
  // parameter records, as the bytecode stores them.
  void store_arguments(Fonction* callee, OpNode* args) { arguments(callee, args); }
  bool ok() const { return ok_ && !g.failed(); }
  // Lets the walker call script functions (calls.cpp): their calls run as
  // the trees run them, and every operand is read into a temporary in the
  // trees' order, since a callee may change a variable read in place.
  void allow_script_calls() { script_calls_ = true; }

 private:
  Fonction* f;
  NativeGroup& g;
  int line_;
  bool ok_ = true;
  bool script_calls_ = false;

  float* take_float();
  int32_t* take_int();
  template <class E>
  void put(E&& emit) {
    if (!g.put(emit)) ok_ = false;
  }
  void fail() { ok_ = false; }
  const float* float_operand(OpNode* n);
  const float* int_as_float(OpNode* n);
  const int32_t* int_operand(OpNode* n);
  bool sse_float(float* r, OpNode* n);
  bool sse_value(OpNode* n, void* r, bool to_int);
  bool int_registers(int32_t* r, OpNode* n);
  void arith_f(float* r, OpNode* n);
  void chain_f(float* r, OpNode* n);
  void int_op_f(float* r, OpNode* n);
  void math_f(float* r, OpNode* n);
  void arith_i(int32_t* r, OpNode* n);
  void chain_i(int32_t* r, OpNode* n);
  void int_op_i(int32_t* r, OpNode* n);
  const int32_t* index_of(OpNode* index);
  const int32_t* store_index(OpNode* index);
  struct ElementAccess {
    const void* data;     // fixed storage, or null
    void* const* field;   // else the field holding the data pointer
    NativeBound bound;
    bool chars, ints;
  };
  bool element_access(OpNode* n, ElementAccess* a);
  bool guard(const ElementAccess& a, const int32_t* index);
  void element(void* r, OpNode* n, bool to_int);
  void member(void* r, OpNode* n, bool to_int);
  void arguments(Fonction* callee, OpNode* args);
  void call(void* r, OpNode* n, bool to_int);
  void script_call(void* r, OpNode* n, bool to_int);
  bool valued_script_call(void* r, OpNode* n, bool to_int);
  bool entered_call(void* r, OpNode* n, bool to_int);
  void argument_word(int32_t* w, OpNode* e, uint8_t type, bool self, bool plain);
  void tree_sum_i(int32_t* r, OpNode* n);
  void tree_chain_i(int32_t* r, OpNode* n);
};
