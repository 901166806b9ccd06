#pragma once
// Native code of assignment statements, when the back-end switch is 0: each
// assignment whose value the walkers compile gets a routine that computes
// the value (into the target when the target is an int or float location
// and the operator is "=", else into float temporary 0 for the statement's
// callback), and the routines of a function are placed into its one code
// region when its compilation ends.
#include "script/compiler/program.h"

// The value routine of statement j in its main code buffer; false (nothing
// kept) when the statement stays with its interpreted callback.
bool NativeGenAssign(Fonction* f, int j, OperationScaned* s);
// The condition routine of an "if" statement in its store code buffer,
// answering the condition in eax; false when it stays interpreted.
bool NativeGenCondition(Fonction* f, int j, OperationScaned* s);
// The code of one whole statement of a group (assign.cpp).
struct NativeGroup;
struct NativeWalker;
bool NativeGenStatement(Fonction* f, NativeGroup& g, NativeWalker& w, OperationScaned* s);
// The routines of a return statement (its float and int values) or of a call
// statement (its arguments, and a built-in's call); false when the
// statement stays as it was.
bool NativeGenOther(Fonction* f, int j, OperationScaned* s);
// A call statement the executor runs as its trees' call (a self-call, a
// call without arguments, arguments that call functions): a routine of its
// own making that call, its arguments computed in code as the trees bind
// them; false when it stays with the executor.
bool NativeGenTreeCall(Fonction* f, int j, OperationScaned* s);
// Whether s is such a call statement of f's compilation under way: a loop
// routine does not build it again (its arguments bind as the trees bind
// them).
bool NativeIsTreeCall(const Fonction* f, const OperationScaned* s);
// Counted loops whose bodies are all native become one routine each, held
// by the loop's first statement (loops.cpp).
void NativeFuseLoops(Fonction* f);
// Moves the function's routines into its region; when no region can be
// had, the statements lose their routines and run interpreted.
void NativeFinish(Fonction* f);
// Calls of script functions (calls.cpp): whether a value tree calls one,
// and whether a statement calling one has only nodes its routine handles.
bool NativeHasScriptCall(Fonction* f, const OpNode* n);
bool NativeScriptCallTree(Fonction* f, const OpNode* n);
// Whether a call's arguments can be handed to the callee as words: a script
// function or a built-in with its function (with a variable argument list,
// once its records are built), whose bound parameters are all ints, floats
// and (of a script function or a variable list) texts and structures,
// which the call binds as the trees do (calls.cpp).
bool NativeWordCallee(const Fonction* callee, const OpNode* call);
bool NativeReferenceParam(const Fonction* callee, const OpNode* call, int k);
// The records a call binds (16 for a variable argument list) and the type
// of record k: a variable list's from the records built for the call.
int NativeParamCount(const Fonction* callee);
uint8_t NativeParamType(const Fonction* callee, const OpNode* call, int k);
// A call of a built-in with a variable argument list runs as the trees run
// it: its records are built when its statement is compiled, and it counts
// as a script call (calls.cpp).
bool NativeVariadicCall(Fonction* f, const OpNode* n);
void NativeBuildVariadicRecords(Fonction* f, OpNode* n);
