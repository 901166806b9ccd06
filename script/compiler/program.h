#pragma once
// The records every stage of the script compiler and both code generators
// share: the compiled program, the function, the value record, the user
// structure type, the scanned statement and the operation-tree node, with
// the statement and node numberings the stages exchange. Plain structures
// with public fields and no virtual operations.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/jobs.h"
#include "script/compiler/fault.h"
#include "script/compiler/generic.h"
#include "script/compiler/line_map.h"
#include "script/compiler/prototypes.h"
#include "script/compiler/rsscript.h"

struct Program;
struct Fonction;
struct ParallelStartWait;
struct ScriptFunctionCode;
namespace script_run {
struct CountedLoop;
}
struct ScriptRegistryInfo;  // what preparation works out once per registry
struct OpNode;
struct OperationScaned;
struct ByteCodeBlock;  // compiled code of one statement group (script/codegen)

// ---- limits ----
enum {
  SCRIPT_MAX_GLOBALS = 128,
  SCRIPT_MAX_LOCALS = 128,
  SCRIPT_MAX_PARAMS = 16,
  SCRIPT_MAX_STATEMENTS = 8192,
  SCRIPT_MAX_FUNCTIONS = 4096,
  SCRIPT_MAX_STRUCTURES = 128,
  SCRIPT_PREDEFINED_STRUCTURES = 4,
  SCRIPT_MAX_MEMBERS = 256,          // members one structure text may declare
  SCRIPT_MEMBER_ENTRIES = 1024,      // member table of a structure type
  SCRIPT_MAX_DEFINES = 4096,
  SCRIPT_DEFINE_TEXT = 256,          // pattern and replacement, each
  SCRIPT_MAX_NESTING = 31,
  SCRIPT_MAX_FRAMES = 256,
  SCRIPT_PARAM_TEXT = 256,
  SCRIPT_SUGGESTION_TEXT = 516,
  SCRIPT_TEMPORARIES = 128,
  SCRIPT_PARALLEL_SLOTS = 4,
  SCRIPT_MAX_ELEMENTS = 1 << 24,      // elements of one array or structure block
};
// Bytes the saved call frames of one program may hold: the call whose frame
// would pass it is refused with "Too many nested calls.".
constexpr int64_t SCRIPT_FRAME_BYTES_MAX = 64ll << 20;

// ---- value record ----
enum VariableType {
  VAR_UNSET = 0,
  VAR_INT = 1,
  VAR_FLOAT = 2,
  VAR_TEXT = 3,
  VAR_INT_ARRAY = 4,
  VAR_FLOAT_ARRAY = 6,
  VAR_STRUCT = 7,
  VAR_HASH = 8,
};

// One script value: locals, globals, parameters, frames and the arguments
// built-ins receive as consecutive records.
struct Variable {
  int32_t type = VAR_UNSET;
  int32_t structure = -1;         // type 7: index in the structure table
  char* name = nullptr;           // owned
  int32_t value_int = 0;
  float value_float = 0;
  char* text = nullptr;           // type 3
  int32_t init_int = 0;           // hash: -1; pixel used as texture: its slot
  float init_float = 0;
  int32_t* data_int = nullptr;    // type 4; type 7: the structure storage
  float* data_float = nullptr;    // type 6; type 7: the same storage
  void* init_data = nullptr;      // copy of the declared contents (owned)
  int32_t count = 0;              // type 7: elements; arrays: bytes of init_data
  int32_t length = -1;            // text: buffer bytes (owned when > 0); arrays: dim 1; type 7: bytes
  int32_t dim2 = 0;               // arrays: second dimension (1 when one-dimensional)
  int32_t line = 0;               // declaration line
  uint8_t owned = 1;              // data_int / data_float freed on release
  uint8_t shared_text = 0;        // text parameter sharing the caller's text (SCRIPT_TEXT_LITERAL: a literal)
  int16_t has_init = 0;           // the declaration gave initial contents
};

// The shared_text mark of a text parameter bound to a quoted literal of
// the compiled program: built-ins read it and never write into it.
constexpr uint8_t SCRIPT_TEXT_LITERAL = 2;

// ---- structure type ----
enum MemberType {
  MEMBER_INT = 1,
  MEMBER_FLOAT = 2,
  MEMBER_CHARS = 3,
  MEMBER_INT_ARRAY = 4,
  MEMBER_FLOAT_ARRAY = 6,
  MEMBER_STRUCT = 128,  // plus the index of a predefined structure
};

struct VirtualTextFile;

// One entry of a structure type's member table.
struct UDMember {
  char* name = nullptr;  // owned
  int32_t offset = 0;    // in 4-byte words
  int32_t count = 0;     // elements
  uint8_t type = 0;      // MemberType
};

struct UDStructure {
  // The name, the two counts and the owner share the record's first page:
  // a release that finds them empty reads nothing else, so the unused
  // records of a program's table stay untouched zero pages. The entries
  // follow, each whole, so a small structure's table fills part of a page.
  char* name = nullptr;                          // owned
  int32_t nfields = 0;
  int32_t size = 0;                              // bytes
  Program* owner = nullptr;
  UDMember members[SCRIPT_MEMBER_ENTRIES] = {};

  // Reads a body "{ members }" from the file's position; false after a
  // reported error.
  bool ReadStructureFromFile(const char* name, VirtualTextFile* file, Program* program);
  int GetType(const char* member) const;  // type code, -1 when absent
  int GetPtr(const char* member) const;   // entry index, -1 when absent
  // Append an entry (the name is copied); false when the table is full.
  bool NewData(const char* member, int type, int count);
  bool NewDataStruct(const char* member, int structure, int count);
};

// ---- statements ----
enum StatementKind {
  ST_ASSIGN = 1,
  ST_IF = 2,
  ST_RETURN = 3,
  ST_CALL = 4,
  ST_END_IF = 5,
  ST_FOR = 6,
  ST_END_FOR = 7,
  ST_SWITCH = 8,
  ST_BREAK = 9,
  ST_CASE = 10,
  ST_END_SWITCH = 11,
  ST_ELSE = 12,
  ST_WHILE = 13,
  ST_END_WHILE = 14,
  ST_END_FOR_INT = 15,
  ST_GROUP = 16,
  ST_IF_INT = 17,
  ST_IF_FLOAT = 18,
  ST_END_WHILE_INT = 19,
  ST_END_WHILE_FLOAT = 20,
  ST_WHILE_INT = 21,
  ST_WHILE_FLOAT = 22,
  ST_FOR_INT = 23,
  ST_GROUP_MEMBER = 24,
  ST_IF_COMPILED = 25,
  ST_SELF_CALL = 26,
  ST_CALL_COMPILED = 27,
  ST_CALL_NOARGS = 28,
  ST_COMPILED = 29,
  ST_OLD = 30,
  ST_FOR_CONST = 31,
  ST_END_FOR_CONST = 32,
  ST_CALL_PARALLEL = 33,
  ST_VECTOR_METHOD = 34,
  ST_ASSIGN_CHARS_MEMBER = 35,
  ST_ASSIGN_ARRAY_MEMBER = 36,
  ST_DEFAULT = 37,  // a switch's default label
};

// The heads and ends of the for and while loops, in all their kinds.
constexpr bool ScriptForHead(uint8_t k) { return k == ST_FOR || k == ST_FOR_INT || k == ST_FOR_CONST; }
constexpr bool ScriptForEnd(uint8_t k) { return k == ST_END_FOR || k == ST_END_FOR_INT || k == ST_END_FOR_CONST; }
constexpr bool ScriptWhileHead(uint8_t k) { return k == ST_WHILE || k == ST_WHILE_INT || k == ST_WHILE_FLOAT; }
constexpr bool ScriptWhileEnd(uint8_t k) {
  return k == ST_END_WHILE || k == ST_END_WHILE_INT || k == ST_END_WHILE_FLOAT;
}

using StatementOp = void (*)(OperationScaned*, OperationScaned*);
using NativeValueCode = void (*)();
using NativeIndexCode = int32_t (*)();

struct OperationScaned {
  uint8_t kind = 0;
  char* text1 = nullptr;  // owned texts; their use depends on the kind
  char* text2 = nullptr;
  char* text3 = nullptr;
  char* text4 = nullptr;
  int32_t jump = 0;       // where to go when a condition fails or a loop ends
  int32_t jump_else = -1; // if: just after the matching else, -1 for none
  OpNode* tree1 = nullptr;
  OpNode* tree2 = nullptr;
  OpNode* tree3 = nullptr;
  int32_t step = 0;       // for: the constant step (0 for none)
  // for: the value a step of another form assigns each round ('+' adds
  // it, '-' subtracts it, '=' stores it); null for a constant step.
  OpNode* step_value = nullptr;
  char step_op = 0;
  uint8_t depth = 0;      // nesting depth of the construct the record closes
  uint8_t braceless = 0;  // the closed construct had one statement, no braces
  uint8_t op_code = 0;
  uint8_t struct_assign = 0;
  // The reader reported a syntax fault in this statement: its compile
  // reports nothing more of it (one fault, one message).
  uint8_t reported = 0;
  // An int if whose condition compares two ints read where they live: the
  // comparison's node kind, set when compiled (ScriptMarkCallForms); 0 else.
  uint8_t int_test = 0;
  // A return of an int function whose value is a float expression: the
  // value is computed on its tree and cut toward zero, as C converts it.
  uint8_t cut_to_int = 0;
  // Its two operands' locations, read without walking the tree.
  const int32_t* test_left = nullptr;
  const int32_t* test_right = nullptr;
  int32_t aux = 0;        // structure assignment: length of text 3; element stride
  Fonction* owner = nullptr;
  // Native back end: the value code leaves the statement's value in the
  // owner's temp_float[0]; the index code answers the target's element.
  NativeValueCode code = nullptr;
  NativeIndexCode code_store = nullptr;
  int16_t code_size = 0;
  int16_t code_store_size = 0;
  void* element_base = nullptr;
  StatementOp op = nullptr;
  int32_t line = 0;
  ByteCodeBlock* block = nullptr;
  ByteCodeBlock* block2 = nullptr;
};

// ---- operation trees ----
enum NodeKind {
  NK_UNKNOWN = 0,
  NK_ADD = 1,
  NK_SUB = 2,
  NK_MUL = 3,
  NK_DIV = 4,
  NK_MOD = 5,
  NK_LOCAL_INT = 6,
  NK_GLOBAL_INT = 7,
  NK_REGISTRY_INT = 8,
  NK_PARAM_INT = 9,
  NK_CLASS_INT = 10,
  NK_CALL = 11,
  NK_CONST_INT = 12,
  NK_CONST_FLOAT = 13,
  NK_MATH = 14,
  NK_LOCAL_FLOAT = 15,
  NK_GLOBAL_FLOAT = 16,
  NK_REGISTRY_FLOAT = 17,
  NK_PARAM_FLOAT = 18,
  NK_CLASS_FLOAT = 19,
  NK_LOCAL_INT_ELEM = 20,
  NK_GLOBAL_INT_ELEM = 21,
  NK_REGISTRY_INT_ELEM = 22,
  NK_PARAM_INT_ELEM = 23,
  NK_LOCAL_CHAR = 25,
  NK_GLOBAL_CHAR = 26,
  NK_PARAM_CHAR = 28,
  NK_AND = 30,
  NK_OR = 31,
  NK_EQ = 32,
  NK_GE = 33,
  NK_LE = 34,
  NK_GT = 35,
  NK_LT = 36,
  NK_NE = 37,
  NK_LOCAL_FLOAT_ELEM = 38,
  NK_GLOBAL_FLOAT_ELEM = 39,
  NK_REGISTRY_FLOAT_ELEM = 40,
  NK_PARAM_FLOAT_ELEM = 41,
  NK_SHL = 42,
  NK_SHR = 43,
  NK_GLOBAL_MEMBER_INT = 44,
  NK_GLOBAL_MEMBER_FLOAT = 45,
  NK_GLOBAL_MEMBER_INT_ARRAY = 46,
  NK_GLOBAL_MEMBER_FLOAT_ARRAY = 47,
  NK_LOCAL_MEMBER_INT = 48,
  NK_LOCAL_MEMBER_FLOAT = 49,
  NK_LOCAL_MEMBER_INT_ARRAY = 50,
  NK_LOCAL_MEMBER_FLOAT_ARRAY = 51,
  NK_PARAM_MEMBER_INT = 52,
  NK_PARAM_MEMBER_FLOAT = 53,
  NK_PARAM_MEMBER_INT_ARRAY = 54,
  NK_PARAM_MEMBER_FLOAT_ARRAY = 55,
  NK_SELF_CALL = 56,
  NK_BUILTIN_CALL = 57,
  NK_GLOBAL_MEMBER_CHARS = 58,
  NK_LOCAL_MEMBER_CHARS = 59,
  NK_PARAM_MEMBER_CHARS = 60,
  NK_FRESH = 255,
};

enum { OPNODE_POSITION_UNSET = 100000 };

struct OpNode {
  char* text = nullptr;  // owned: math letter, hash access text, call arguments
  uint8_t kind = NK_FRESH;
  OpNode* first = nullptr;
  OpNode* second = nullptr;
  OpNode* index = nullptr;      // element index, argument (list), chain link
  OpNode* member_index = nullptr;
  int32_t member = 0;
  int32_t number = 0;           // variable, row, class or function index; int value
  float constant = 0;
  int32_t* loc_int = nullptr;
  float* loc_float = nullptr;
  float (*function)(float) = nullptr;
  Variable* saved_args = nullptr;  // owned array
  int32_t position = OPNODE_POSITION_UNSET;
};

// Whether ok holds for every operand of the subtraction chain rooted at n
// (a - b - c ..., links of kind NK_SUB, the last one may be NK_ADD),
// taken from the left; a chain of any other shape answers false.
template <class Ok>
bool OpSubChainAll(const OpNode* n, Ok ok) {
  if (!ok(n->first)) return false;
  const OpNode* link = n;
  while (link->index) {
    link = link->index;
    if (link->kind != NK_SUB && link->kind != NK_ADD) return false;
    if (link->kind == NK_ADD && link->index) return false;
    if (!ok(link->first)) return false;
  }
  return ok(link->second);
}

// ---- registry rows (filled by script/runtime) ----
using IntCallback = int32_t (*)(Variable*, ...);
using FloatCallback = float (*)(Variable*, ...);
using ProgramCallback = int32_t (*)(Variable*, Program*);

enum TranslationKind {
  TR_END = -1,
  TR_INT = 1,
  TR_FLOAT = 2,
  TR_INT_ARRAY = 4,  // int storage read by element; unindexed, through its float target
  TR_BUILTIN = 5,
};

struct TranslationVars {
  int32_t kind;
  const char* name;  // plain name or built-in prototype text
  int32_t* target_int;
  float* target_float;
  IntCallback fn_int;
  FloatCallback fn_float;
  ProgramCallback fn_program;
  // Elements of the storage target_int or target_float points at: an
  // indexed read or store outside 0..count-1 faults.
  int32_t count = 1;
};

// Whether element e of a registry row's storage exists.
inline bool RegistryElementInRange(const TranslationVars* row, long long e) {
  return row && e >= 0 && e < row->count;
}

struct TranslationClass {
  int32_t kind;  // -1 ends the table
  int32_t pad;
  const char* name;
};

// ---- functions ----
enum CallType {
  CALL_SCRIPT = 0,
  CALL_INT = 1,
  CALL_FLOAT = 2,
  CALL_PROGRAM = 3,
};

enum ReturnType {
  RET_VOID = 0,
  RET_INT = 1,
  RET_FLOAT = 2,
};

using ProgressCallback = void (*)(float fraction, int count);

// Cells the native code of one function writes while it runs: a float
// result of a built-in on its way to the x87 stack, the work cells of the
// sine series and the conversion cell of the element stores. Each function
// has its own, so functions running on two threads never share them.
struct NativeScratch {
  float return_float = 0;
  int32_t val_int = 0;
  float val_round = 0;
  float val_abs = 0;
  int32_t temp_value[4] = {};
};

// The scratch of a function that runs code of its own: the temporaries
// its compiled code writes, the text of its parameter list as read and the
// diagnostics' near-name suggestion. A binding of a built-in runs none of
// it, so a program's thousands of bindings are made without it.
struct FonctionWork {
  uint8_t conditions[SCRIPT_TEMPORARIES] = {};
  int32_t temp_int[SCRIPT_TEMPORARIES] = {};
  float temp_float[SCRIPT_TEMPORARIES] = {};
  char param_text[SCRIPT_PARAM_TEXT] = {};
  char suggestion[SCRIPT_SUGGESTION_TEXT] = {};
};

struct Fonction : RSScript {
  TranslationVars* registry = nullptr;
  TranslationClass* classes = nullptr;
  char* name = nullptr;  // owned
  int32_t returns_value = 0;
  int32_t nlocals = 0;
  int32_t nstatements = 0;
  OperationScaned* statements = nullptr;  // new[] nstatements
  Variable* locals = nullptr;             // new[] the program's local capacity
  Variable params[SCRIPT_MAX_PARAMS];
  int32_t nparams = 0;
  UDStructure* structures = nullptr;
  int32_t* nstructures = nullptr;
  Variable* globals = nullptr;
  int32_t nglobals = 0;
  Fonction* binding_head = nullptr;
  IntCallback fn_int = nullptr;
  FloatCallback fn_float = nullptr;
  ProgramCallback fn_program = nullptr;
  int32_t call_type = CALL_SCRIPT;
  int32_t* class_ints = nullptr;
  float* class_floats = nullptr;
  char* class_source = nullptr;
  Fonction* next = nullptr;
  Fonction* head = nullptr;
  OpNode* reserved_tree = nullptr;
  Fonction** ftable = nullptr;
  Program* program = nullptr;
  ProgressCallback progress = nullptr;
  uint8_t int_target = 0;
  uint8_t copy_back = 0;
  char* param_names = nullptr;  // one allocation holding the parameter names
  int32_t param_names_used = 0;
  uint8_t recursive = 0;
  Variable* frames_locals = nullptr;   // SCRIPT_MAX_FRAMES copies of the locals
  Variable* frames_params = nullptr;   // SCRIPT_MAX_FRAMES copies of the parameters
  int32_t frame_depth = 0;
  uint8_t x_call = 0;
  int32_t return_type = RET_VOID;
  int16_t nclasses = 0;
  uint8_t struct_compile = 0;
  // Into work; null in a binding.
  uint8_t* conditions = nullptr;
  int32_t* temp_int = nullptr;
  float* temp_float = nullptr;
  char* param_text = nullptr;
  char* suggestion = nullptr;
  int16_t ncond = 0, ntemp_int = 0, ntemp_float = 0;
  int16_t code_class = 0;
  int16_t valid = 0;
  int16_t user_calls = 0;
  void* code_region = nullptr;
  int32_t code_used = 0;
  int32_t code_size = 0;
  int16_t group_end = -666;
  int16_t group_head = -666;
  uint8_t register_stack = 0;
  uint8_t parallel = 0;
  uint8_t variadic = 0;
  uint64_t reserved = 0;
  int32_t patch_cursor = 0;
  NativeScratch native;
  uint8_t text_member = 0;
  uint8_t array_member = 0;
  // Set once the parameters are known to hold no text (and the list is not
  // variadic): a call then has no text to hand back.
  uint8_t no_text_params = 0;
  int32_t user_call_limit = 1;
  std::unique_ptr<FonctionWork> work;
  // Number of activations of this function now running (all threads): a
  // call that finds it above 0 saves and restores the locals and
  // parameters around itself, and a parallel call finds it busy.
  std::atomic<int32_t> running{0};

  Fonction();
  // A binding of a built-in: no work block.
  struct BindingForm {};
  explicit Fonction(BindingForm);
  ~Fonction();
  Fonction(const Fonction&) = delete;
  Fonction& operator=(const Fonction&) = delete;

  void Init();
  void InitName(const char* text);
  // Uses the program's text buffers from now on.
  void CloneRSS(Program* p);

  // Local creators (names are copied). Each refuses the 129th local with
  // "Maximum number of variables." and returns null.
  Variable* NewVar(const char* vname, int type);
  Variable* NewVar1(const char* vname, int type, int dim1, int dim2);
  Variable* NewVar2(const char* vname, int type, float f, int i, const char* text);
  Variable* NewStruct(const char* vname, const char* structure, int count);
  Variable* NewStruct1(const char* vname, const char* structure, int count, int dim2);
  Variable* NewVecteur(const char* vname);
  Variable* NewMatrice(const char* vname);
  // The next free local record, or null (reported) at the limit.
  Variable* NextLocal(const char* vname);
  // Appends a scanned statement (texts copied); refused past 8,192.
  bool AddOperation(unsigned char kind, const char* t1, const char* t2, const char* t3);
  bool AddOperation2(unsigned char kind, const char* t1, const char* t2, const char* t3,
                     const char* t4);
  char* NewStringP(const char* text);

  int QuelleVariable(const char* vname) const;
  int QuelleVariableGlobale(const char* vname) const;
  int QuelParametre(const char* vname) const;
  // Name resolution (names.cpp); -1 or null when absent.
  int QuelleTranslation(const char* vname) const;
  int QuelleTranslationClass(const char* vname) const;
  int QuelleFonctionUtilisateur(const char* fname) const;
  int QuelleFonctionFromPtr(const Fonction* f) const;
  static int QuelleCharPtrFonction(const char* fname);
  int QuelleVarIndex(const char* vname) const;
  Variable* QuelleVar(const char* vname);
  Variable* QuelleVarLocale(const char* vname);
  // Expression encoding (encoder.cpp): source text to encoded text, in a
  // scratch string of this function (empty after a reported error).
  char* RecursCompileSymbolicExpression(const char* source);
  char* RecursCompileSymbolicExpressionStruct(const char* source);
  char* RecursCompileBooleanExpression(const char* source);
  // Encoded argument lists; callee -1 checks no count.
  char* CompileParametres(int callee, const char* list);
  char* CompileParametresX(int callee, const char* list);
  char* CompileParametresArgs(int callee, const char* list);
  Fonction* FonctionAt(int position);
  // Operation trees from encoded text (builder.cpp); null after a reported
  // invalid literal.
  OpNode* NodeRecursEvalueSymbolicExpression(const char* text, int start, int len);
  // The condition tree of a slice of encoded boolean text (condtree.cpp),
  // null unless every comparison has both sides.
  OpNode* CompileConditionTree(const char* text, int start, int len);
  void TestValidNodeRecursEvalueSymbolicExpression(int depth, OpNode* tree);
  // Tree evaluation and stores (evaluator.cpp). Indices are checked: out
  // of range reads 0 and writes nothing, with SEGFAULT; a missing data
  // block gives PTRFAULT.
  int32_t IntNodeRecursEvalueSymbolicExpression(OpNode* tree);
  float FloatNodeRecursEvalueSymbolicExpression(OpNode* tree);
  bool EvalueOpTreeBoolean(OpNode* tree);
  bool EvalueOpTreeBooleanQuickF(OpNode* tree);
  bool EvalueOpTreeBooleanQuick(OpNode* tree);
  void AffectationIntN2(int32_t a, OpNode* target);
  void AffectationFloatN2(float x, OpNode* target);
  void AffectationAddIntN2(float x, OpNode* target);

  // Direct evaluation of encoded text slices (textexpr.cpp): walked every
  // time, nothing cached. Element, text, member and registry indexes are
  // checked: out of range reads 0 with SEGFAULT.
  int32_t IntRecursEvalueSymbolicExpression(const char* text, int start, int len);
  float FloatRecursEvalueSymbolicExpression(const char* text, int start, int len);
  int32_t IntEvalueSymbolicExpression(const char* text);
  float FloatEvalueSymbolicExpression(const char* text);
  // "malloc" + size: a new zeroed block the caller frees, its size in
  // *size; null for any other text and for a refused size.
  char* CharPtrEvalueSymbolicExpression(const char* text, int start, int len, int32_t* size);
  int EvalueBooleanExpression(const char* text);
  int EvalueBooleanExpressionPosLen(const char* text, int start, int len);
  // Stores and block copies through an encoded target text (assign.cpp).
  void AffectationInt(const char* target, int32_t value);
  void AffectationFloat(const char* target, float value);
  void VariableFloatsRead(const char* target, float* out, int count);
  void AffectationFloats(const char* target, const float* in, int count);
  Variable* Translate(const char* text);
  // Gives the variable the block; the block it owned before is freed.
  void AffectationCharPtr(const char* target, char* block, int32_t size);
  char* CharPtr(const char* text);
  // The eighteen memory and text pseudo-functions (xfunctions.cpp).
  int32_t DoXFunction(int code, const char* args);
  // Vector, matrix and pixel values of generic trees (vecexpr.cpp).
  ScGeneric GenericNodeRecursEvalueSymbolicExpression(OpNode* tree);
  void NodeAffectationVecteur(OpNode* target, ScGeneric value);

  // Statement execution (executor.cpp) on trees; bytecode through the
  // back-end table. data: optional block of class-constant ints.
  int32_t intExecute(void* data, char* unused);
  float floatExecute(void* data, char* unused);
  int32_t Execute(void* data, char* unused) { return intExecute(data, unused); }
  // Starts a parallel function on a thread in a free slot; 0.
  int32_t Run();
  // Chooses the run-time callback of an assignment (callbacks.cpp).
  void SetCodePointer(OperationScaned* s);
  // Rewrites a two-index access a[i][j] into one index; false when the text
  // is left unchanged.
  bool IndexageTableauDim2(std::string& text);
  // The message with a near-name suggestion, in the suggestion buffer.
  char* FunctionSeeming(const char* message, const char* typed);
  char* VariableSeeming(const char* message, const char* typed);
  char* VariableStructureSeeming(const char* message, const char* typed);

  // Reads the body of the function (fnreader.cpp); 1 when read, 0 on error.
  int ReadFonctionFromFile(VirtualTextFile* file, const char* params);

  // Statement compilation (driver.cpp): trees, jumps, fast kinds and code.
  void Compile();
  // Replaces sizeof(name) outside strings by the byte size, in place (the
  // text block is reallocated when the result is longer).
  void ReplaceSizeof(char*& text);

  // Call frames (frames.cpp). PUSH saves the locals and parameters into
  // the next frame and answers false, saving nothing, when all
  // SCRIPT_MAX_FRAMES are in use; POP restores the last saved frame.
  bool PUSH();
  void POP();
  void VARSCOPY(Variable* dst, const Variable* src);
  void DUPLICATEVARS(Variable* dst, const Variable* src);

  // Release and reset (release.cpp).
  void Release();
  bool HOTRelease();
  void CleanupVars();
  void FreeOperationTrees();
  // The listing of the function, one line per call of sink.
  using ListingSink = void (*)(void* user, const char* line);
  void Log_Operations_et_Variables(bool readable, ListingSink sink, void* user);

  // A deleted function keeps its slot so positions stay valid; calling it
  // runs nothing and answers 0.
  uint8_t tombstone = 0;
  // Set when compiled if a frame of it holds values only (int and float
  // parameters of a fixed list, no local of array or structure type):
  // re-entering calls then save and restore values and nothing else.
  uint8_t values_frame = 0;
  // Set when compiled (ScriptMarkCallForms), both for script functions only:
  // slim_run when every statement is an if, else, end of if, return or
  // compiled statement, which a statement loop without loop state runs;
  // short_call when a frame holds values only and fits the few words a
  // call from a value saves on the machine stack.
  uint8_t slim_run = 0;
  uint8_t short_call = 0;
  // A short call's frame is one parameter and no local: saved and given
  // back as one value.
  uint8_t one_value_frame = 0;
  // A slim function's statements as one run of bytecode, for the int
  // entry point (0) and the float one (1), made when it is compiled by a
  // back end that has the form; null where it has not.
  ScriptFunctionCode* function_code[2] = {nullptr, nullptr};
  // The same for counted loops whose bodies hold simple statements only,
  // chained (any function compiled by that back end).
  ScriptFunctionCode* loop_code = nullptr;
};

// The quick int comparison: both sides read where they live; true when
// the tree is no such comparison.
inline bool Fonction::EvalueOpTreeBooleanQuick(OpNode* t) {
  if (!t || !t->first || !t->second || !t->first->loc_int || !t->second->loc_int) return true;
  int32_t a = *t->first->loc_int, b = *t->second->loc_int;
  switch (t->kind) {
    case NK_EQ: return a == b;
    case NK_NE: return a != b;
    case NK_GE: return a >= b;
    case NK_LE: return a <= b;
    case NK_GT: return a > b;
    case NK_LT: return a < b;
  }
  return true;
}

// A parameter record into or out of a frame of values: its value, or the
// whole record when the two differ in type.
inline void ScriptCopyValueParam(Variable& dst, const Variable& src) {
  if (dst.type == src.type) {
    dst.value_int = src.value_int;
    dst.value_float = src.value_float;
  } else {
    dst = src;
  }
}

// Makes f's frame tables (frames.cpp); false when memory ran out.
bool ScriptFrameTables(Fonction* f);

// PUSH and POP of a function whose frame holds values only
// (ScriptFrameHoldsValuesOnly): the same records written, without the
// storage passes.
inline bool ScriptPushValues(Fonction* f) {
  if (f->frame_depth < 0) f->frame_depth = 0;
  if (f->frame_depth >= SCRIPT_MAX_FRAMES) return false;
  if ((!f->frames_locals || !f->frames_params) && !ScriptFrameTables(f)) return false;
  Variable* saved = f->frames_locals + static_cast<size_t>(f->frame_depth) * f->nlocals;
  for (int i = 0; i < f->nlocals; i++) {
    saved[i].value_int = f->locals[i].value_int;
    saved[i].value_float = f->locals[i].value_float;
  }
  Variable* params = f->frames_params + static_cast<size_t>(f->frame_depth) * f->nparams;
  for (int j = 0; j < f->nparams; j++) ScriptCopyValueParam(params[j], f->params[j]);
  f->frame_depth++;
  return true;
}

inline void ScriptPopValues(Fonction* f) {
  if (f->frame_depth <= 0 || !f->frames_locals || !f->frames_params) return;
  f->frame_depth--;
  const Variable* saved = f->frames_locals + static_cast<size_t>(f->frame_depth) * f->nlocals;
  for (int i = 0; i < f->nlocals; i++) {
    f->locals[i].value_int = saved[i].value_int;
    f->locals[i].value_float = saved[i].value_float;
  }
  const Variable* params = f->frames_params + static_cast<size_t>(f->frame_depth) * f->nparams;
  for (int j = 0; j < f->nparams; j++) ScriptCopyValueParam(f->params[j], params[j]);
}

// ---- program ----
// The preprocessor of the program text being read, for a #define or an
// #include line inside a function body: it reads the line as it reads one
// at the top level (the define made from the next line on, the included
// text put in the line's place), the file standing at the line's end.
// False when reading must stop.
struct ScriptDirectives {
  virtual bool Directive(const char* line) = 0;

 protected:
  ~ScriptDirectives() = default;
};

struct Program : RSScript {
  Fonction* fn_loop = nullptr;
  Fonction* fn_open = nullptr;
  Fonction* fn_close = nullptr;
  Fonction* functions = nullptr;  // user functions in reading order, then bindings
  TranslationVars* registry = nullptr;
  TranslationClass* classes = nullptr;
  // Up to SCRIPT_MAX_DEFINES entries, each a pattern (256) and its
  // replacement (256).
  std::vector<char*> defines;
  // The names `char c;` declared, which declare nothing: a use of one is
  // told so.
  std::vector<std::string> char_scalars;
  // The names of defines refused for their arguments (#define SQR(x) ...)
  // and the first #include that could not be read: an unknown function
  // is told as theirs, not given a near name.
  std::vector<std::string> refused_defines;
  std::string failed_include;
  Variable* globals = nullptr;  // SCRIPT_MAX_GLOBALS records
  int32_t nglobals = 0;
  // SCRIPT_MAX_STRUCTURES records from zeroed pages: a record's zero bytes
  // are its empty state, so the 3 MB of member tables cost nothing until a
  // structure type fills them.
  UDStructure* structures = nullptr;
  int32_t nstructures = 0;
  // Records that may hold anything: the counted ones and the next, which a
  // definition that failed half-way leaves filled. The rest were never
  // written, so a release reads none of their pages.
  int32_t StructuresWritten() const {
    return nstructures < SCRIPT_MAX_STRUCTURES ? nstructures + 1 : SCRIPT_MAX_STRUCTURES;
  }
  // SCRIPT_MAX_FUNCTIONS entries on zero pages of their own: a program
  // pays for the pages its positions reach. Entries from nfunctions on
  // are null.
  Fonction** ftable = nullptr;
  int32_t nuser_functions = 0;
  // The reader's statements, grown as a function needs them up to
  // SCRIPT_MAX_STATEMENTS; records from first to count are valid after
  // the call.
  OperationScaned* scratch_statements = nullptr;
  int32_t scratch_capacity = 0;
  int32_t scratch_used = 0;  // scratch records written since they were last freed
  OperationScaned* ScratchStatements(int32_t count);
  std::atomic<int32_t> bg_compile{1};  // 0 while a compile thread runs, -1 when done
  int32_t net_slot = 0;
  // The function the engine last entered; parallel jobs set it too.
  std::atomic<Fonction*> executing{nullptr};
  int32_t* class_ints = nullptr;  // one block, two views
  float* class_floats = nullptr;
  int32_t nclasses = 0;
  // Busy flags of the four parallel slots, and the jobs that run them: the
  // program waits for its own parallel functions only.
  std::atomic<int32_t> parallel_slots[SCRIPT_PARALLEL_SLOTS] = {};
  qor::JobGroup parallels;
  // The starts of parallel functions now waiting for their turn, read and
  // changed only under the lock of `parallels` (parallel.cpp).
  std::vector<ParallelStartWait*> parallel_waits;
  // The fault of the earliest started run that faulted since the last wait
  // for all runs, told to the record when that wait returns; runs are
  // numbered as they start. Both under the lock of `parallels`.
  ScriptHeldFault held_fault;
  uint64_t parallel_starts = 0;
  uint8_t log = 0;
  int32_t local_capacity = SCRIPT_MAX_LOCALS;
  int32_t reserved = SCRIPT_MAX_LOCALS;
  int32_t statement_capacity = SCRIPT_MAX_STATEMENTS;
  // Statements one call from the engine (a hook, a parallel function) may
  // run with every call nested in it; -1 for no limit. Set where the
  // program starts.
  int64_t statement_budget = -1;
  // Set once a call ran out of budget or was interrupted: the program runs
  // no further call until it is started again.
  std::atomic<bool> halted{false};
  // Bytes of saved call frames held by the program's functions.
  std::atomic<int64_t> frame_bytes{0};

  Program();
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  void InitRSS();
  void FreeRSS();

  // Global creators (names are copied); the 129th global is refused with
  // "Maximum number of variables." and null.
  Variable* NewVarGlobale(const char* vname, int type);
  Variable* NewVarGlobale1(const char* vname, int type, int dim1, int dim2);
  Variable* NewVarGlobale2(const char* vname, int type, float f, int i, const char* text);
  Variable* NewStruct(const char* vname, const char* structure, int count);
  Variable* NewStruct1(const char* vname, const char* structure, int count, int dim2);
  Variable* NewVecteur(const char* vname);
  Variable* NewMatrice(const char* vname);
  Variable* NextGlobal(const char* vname);
  int QuelleVariableGlobale(const char* vname) const;
  int FindStructure(const char* sname) const;

  // Runs join, a script thread's wait for the thread joined, as a wait the
  // parallel starts of the program see: false, and join not run, when the
  // wait could never end (the thread waits to start a parallel function
  // whose run is the caller's, or waits on such a wait).
  bool JoinThread(std::thread::id joined, const std::function<void()>& join);

  // Returns when no parallel function of the program runs any more.
  // Called inside one of the program's parallel runs it would wait for
  // that run too: it records a fault and returns at once.
  void WaitParallels();

  // Appends a user function to the function list; null past the table.
  Fonction* CreateFAnnexes(const char* fname, int returns);

  // Reads a whole program text (progreader.cpp); true without errors.
  // read_stopped tells a reading that had to stop (the rest of the text
  // unread) from one that went to the end with diagnostics.
  bool ReadProgramFromFile(VirtualTextFile* file);
  uint8_t read_stopped = 0;
  // Each file an #include of the reading brought in, once, by the name it
  // was looked up under (below the main script's folder), with its bytes
  // as read: what a package of the script holds for the player to find.
  std::vector<std::pair<std::string, std::string>> included_files;
  // Where each line of the text came from, the included files' lines put
  // in: the reports and faults name the script's own lines.
  ScriptLineMap source_lines;
  // While ReadProgramFromFile reads the text: its preprocessor.
  ScriptDirectives* directives = nullptr;

  // Preparation (prepare.cpp): bindings of the registry's built-ins, the
  // function table, compilation of every function, initial values. True
  // when the program has a LOOP function.
  bool Prepare(TranslationVars* rows, TranslationClass* class_rows);
  static Fonction* LAST_FA(Fonction* first);
  void SetTranslation(TranslationVars* rows, TranslationClass* class_rows);
  void Affecte(TranslationVars* rows, TranslationClass* class_rows, Fonction* first);
  // Position of the first function with that name, -1 when none: by hash
  // once Prepare has indexed the list. User functions come first, then the
  // built-ins, then functions added after preparation.
  int FunctionPosition(const char* fname) const;
  void IndexFunctions();
  // A value no other indexing of any program had, taken each time the
  // name index is rebuilt; 0 while there is none. A position below
  // IndexedUserEnd() that FunctionPosition answered stays its answer for
  // that name while the stamp stays, so callers may keep it.
  uint64_t index_stamp = 0;
  int32_t IndexedUserEnd() const { return nlisted < binding_base ? nlisted : binding_base; }
  // The function at a position of the table, null when none; a built-in's
  // binding is made here the first time it is asked for.
  Fonction* FunctionAt(int position) {
    if (static_cast<unsigned>(position) < static_cast<unsigned>(nfunctions))
      if (Fonction* f = std::atomic_ref<Fonction*>(ftable[position]).load(std::memory_order_acquire)) return f;
    return FunctionAtSlow(position);
  }
  Fonction* FunctionAtSlow(int position);
  // Number of positions handed out: the function table's filled part.
  int32_t nfunctions = 0;
  // The built-ins' bindings hold the positions binding_base ..
  // binding_base + nbindings - 1, in registry order, reserved by Prepare;
  // each is made when first named or called, so a program pays only for
  // the built-ins it uses. Functions of the list after the first
  // binding_base come after that range.
  int32_t binding_base = 0;
  int32_t nbindings = 0;
  // The positions of the bindings made, in the order they were made.
  std::vector<int32_t> bindings_made;
  ScriptRegistryInfo* bindings_info = nullptr;
  std::mutex binding_mutex;
  // Functions of the list IndexFunctions placed in the table.
  int32_t nlisted = 0;
  // The table position of the index-th function of the list.
  int32_t ListPosition(int32_t index) const { return index < binding_base ? index : index + nbindings; }
  // The name of the k-th built-in, null past the last one.
  const char* BindingName(int k) const;
  // The first built-in of that name, -1 when none.
  int BindingIndex(const char* fname) const;
  std::unordered_map<std::string_view, int32_t> function_index;
  // The registry's prototype table, shared by every program prepared with
  // that registry: it finds the rows of the first section by name.
  const ScriptPrototypeTable* registry_table = nullptr;

  // Release, resets and deletion (release.cpp).
  void Release();
  void CleanupFuncs();
  void CleanupMainFuncs();
  void CleanupVariableGlobale(const char* vname);
  void ReInit();
  void DeleteFunc(const char* fname);
  void LogFonctionsAnnexes(Fonction* first, bool readable, Fonction::ListingSink sink, void* user);
};

// Makes f a function of program p as its reader does: the program's
// structures, globals, text utilities, registry and classes.
void ScriptBindFunction(Program* p, Fonction* f, int return_type);

// Registry helpers of preparation, kept for the run-time compilation
// built-ins.
bool TRconstants(const TranslationVars* rows, const char* vname);
bool numbie(const char* text);

// Where #include finds a file, in this order: the scene package's
// embedded files (the scene library installs that lookup), the including
// script's own folder on disk (script_include_folder; empty: none), then
// the script's current folder through the runtime's resolver
// (script_include_disk, the scene folder). A name is confined to the
// folder it is read in: relative, with no ".." component. A reader that
// fails on disk sets *why to "cannot read PATH: REASON".
using IncludeLookup = bool (*)(const char* name, std::string* text, std::string* why);
extern IncludeLookup script_include_lookup;
extern IncludeLookup script_include_disk;
extern std::string script_include_folder;

// Fetches an included text: CR LF, the file's text, '$' outside quotes as
// a double quote. False when the name is refused or found nowhere, with
// the places tried and the system's reasons in *why.
bool methodGetDataInclude(const char* name, std::string* out, std::string* why = nullptr);

// Deletes a program's bindings that were made (release.cpp), released
// first when release is set, and forgets the range.
void ScriptDeleteBindings(Program* p, bool release);

// Release helpers of the records (model.cpp).
void FreeVariable(Variable& v);
void FreeOpNode(OpNode* node);
void FreeStatement(OperationScaned& s);
void FreeStructure(UDStructure& s);
// Frees a function's call frames (frames.cpp).
void FreeFrames(Fonction* f);
// Whether every parameter of f is an int or a float of a fixed list.
inline bool ScriptValueParams(const Fonction* f) {
  if (f->variadic) return false;
  for (int j = 0; j < f->nparams; j++)
    if (f->params[j].type != VAR_INT && f->params[j].type != VAR_FLOAT) return false;
  return true;
}
// Whether a frame of f holds values only: value parameters and no local
// of array or structure type, so none ever has storage to save.
// ScriptPushValues and ScriptPopValues are then PUSH and POP without the
// storage passes.
bool ScriptFrameHoldsValuesOnly(const Fonction* f);
// Sets f's slim_run and short_call marks from its compiled statements and
// frame (values_frame set first).
void ScriptMarkCallForms(Fonction* f);

// The code back end reached through a small table that script/codegen
// installs; null entries mean no compiled code exists.
struct ScriptBackend {
  float (*exec)(ByteCodeBlock*) = nullptr;
  // exec's run alone, for a caller that has just found the fault record
  // clear (a return value's block): the value stays in the temporaries.
  void (*run)(ByteCodeBlock*) = nullptr;
  uint8_t (*exec_bool)(ByteCodeBlock*) = nullptr;
  void (*free_block)(ByteCodeBlock*) = nullptr;
  // Generation, used by the compile driver. Without them every statement
  // stays on the trees.
  ByteCodeBlock* (*new_block)(Fonction* owner) = nullptr;
  // Assignment code (may set the kind to 16 or 24 and move the group).
  bool (*gen_assign)(ByteCodeBlock*, int index, OperationScaned*, int target_class, bool stack) = nullptr;
  void (*gen_condition)(ByteCodeBlock*, OpNode* tree) = nullptr;
  void (*gen_call)(ByteCodeBlock*, Fonction* caller, Fonction* callee, OpNode* args) = nullptr;
  // A value tree that calls script functions, into float temporary 0
  // (as_int false) or int temporary 0, flattened; false when the block
  // has no rule for it (it is then empty).
  bool (*gen_value)(ByteCodeBlock*, OpNode* tree, bool as_int) = nullptr;
  // Instructions in the block's list; whether generation gave up.
  int (*pending)(ByteCodeBlock*) = nullptr;
  bool (*failed)(ByteCodeBlock*) = nullptr;
  // Appends the instructions of a statement on the given line to the run
  // b whose first statement is on head_line; empties a block's list;
  // flattens.
  void (*append)(ByteCodeBlock* b, ByteCodeBlock* other, int32_t line, int32_t head_line) = nullptr;
  void (*clear)(ByteCodeBlock*) = nullptr;
  void (*flatten)(ByteCodeBlock*) = nullptr;
  // Native code (back-end switch 0): an assignment's value routine (false:
  // the statement keeps its interpreted callback), the placing of a
  // function's routines when its compilation ends, and the unmapping of its
  // region (code_region, code_size).
  bool (*native_assign)(Fonction*, int index, OperationScaned*) = nullptr;
  // An "if" condition's routine in code_store, answering in eax (false:
  // the condition stays on its tree).
  bool (*native_condition)(Fonction*, int index, OperationScaned*) = nullptr;
  // A return statement's float value into temp_float[0], or a call
  // statement's argument stores (and a built-in's call), in code (false:
  // the statement stays as it was).
  bool (*native_statement)(Fonction*, int index, OperationScaned*) = nullptr;
  // A call statement that makes its trees' call (a self-call, a call
  // without arguments, arguments the bytecode does not store): a routine
  // making that call in code (false: it stays with the executor).
  bool (*native_tree_call)(Fonction*, int index, OperationScaned*) = nullptr;
  void (*native_finish)(Fonction*) = nullptr;
  void (*free_code)(Fonction*) = nullptr;
  // A slim function's whole-function code (function_code): made after its
  // compilation, freed with its statements, and run as a short call's
  // activation through the float or the int entry point.
  void (*build_function)(Fonction*) = nullptr;
  void (*free_function)(Fonction*) = nullptr;
  double (*run_function)(Fonction*, bool as_float) = nullptr;
  // Native code (switch 0): a slim function's whole-function code, built
  // by build_function, turned into machine code; whatever it cannot turn
  // is freed again (with the loop codes), so the function keeps its
  // statement routines.
  void (*native_function)(Fonction*) = nullptr;
  // A counted loop's code from its first back edge on (the loop's end is
  // statement end_pc of f): the statement to go on with, as the
  // executor's body loop gives it; -1 where the loop has no code.
  int (*run_loop)(Fonction* f, int end_pc, const script_run::CountedLoop& loop) = nullptr;
};
extern ScriptBackend script_backend;

// Assignment callbacks of the bytecode back end: 0-16 on trees, 17-25 with
// the value from the statement's block (callbacks.cpp).
// The native back end's table keeps 0-16 and adds 17-79, which take the
// value from the statement's value code or its right-hand variable and the
// element from its index code or the target's index variable.
enum { FNOPS_BYTECODE = 26, FNOPS_BLOCK_FIRST = 17, FNOPS_CODE = 80 };
extern StatementOp _array_fnops_bytecode[FNOPS_BYTECODE];
extern StatementOp _array_fnops_code[FNOPS_CODE];
extern StatementOp* _array_fnops;

// Element index of an element or member target, checked as a tree store
// checks it: outside its variable every pointer is null and SEGFAULT (or
// PTRFAULT without storage) is recorded (evaluator.cpp).
struct ScriptElementSlot {
  int32_t* i = nullptr;
  float* f = nullptr;
  uint8_t* byte = nullptr;
};
ScriptElementSlot ScriptTargetElement(Fonction* f, OpNode* target, int32_t index);
extern int SCRIPT_PROG_USE_BYTECODE;

// A call node: binds the arguments into the callee's parameters, runs it
// and gives its value (executor.cpp).
float ScriptCallTree(Fonction* caller, OpNode* call);
// The same through the callee's int entry point, all 32 bits kept.
int32_t ScriptCallTreeInt(Fonction* caller, OpNode* call);
// A call of a script function whose int and float parameters take the
// argument words given (computed by compiled code as the trees compute
// them), through the float or int entry point.
double ScriptCallWithValues(Fonction* caller, OpNode* call, const int32_t* words, bool as_float);
// The same in two halves, for arguments computed after the callee is
// entered, as the trees compute them: ScriptCallEnter checks the depth and
// saves a running callee's frame (0: refused, the fault recorded; else the
// value ScriptCallEntered takes), ScriptCallEntered binds the words, runs
// the callee and gives the frame back.
int32_t ScriptCallEnter(Fonction* caller, OpNode* call);
double ScriptCallEntered(Fonction* caller, OpNode* call, const int32_t* words, int32_t entered, bool as_float);
// A call node of a compiled value whose callee takes ints and floats only:
// the caller's temporaries hold the arguments, in order, the ints from
// int slot int_base and the floats from float slot float_base; the slots
// below those stay live and are given back after the call, which may run
// the caller again. made_for: the parameters of the callee the block was
// made for (another function found in its position is called on its
// trees). The value is the float or int entry point's, exactly.
double ScriptBlockCall(Fonction* caller, OpNode* call, int int_base, int float_base, const Variable* made_for,
                       bool as_float);
// ScriptBlockCall through one entry point, for the call instructions of a
// block, whose generation gives a caller and a call and keeps both bases
// within the 16 live temporaries a call gives back.
double ScriptBlockCallFloat(Fonction* caller, OpNode* call, int int_base, int float_base, const Variable* made_for);
double ScriptBlockCallInt(Fonction* caller, OpNode* call, int int_base, int float_base, const Variable* made_for);
// Whether a compiled value may make the call node's call: a script
// function of int and float parameters only, one argument each, none of
// them calling or reading an element (so computing them before the callee
// is entered changes nothing).
bool ScriptBlockCallable(Fonction* caller, const OpNode* call);
// Runs f on the parameters already bound through its float or int entry
// point; the double holds either result exactly.
double ScriptExecuteExact(Fonction* f, bool as_float);
// Nested script calls allowed on one thread before a call is refused
// with a run-time fault.
// Two functions calling each other both reach their frame limit first:
// each takes one activation before its first saved frame, and the callers
// above them (OPEN, a hook, a few helpers) have room of their own.
enum { SCRIPT_CALL_DEPTH_MAX = 2 * (SCRIPT_MAX_FRAMES + 1) + 32 };

// A call from the engine that runs past its program's statement budget,
// or that sees an interrupt request, ends: every function it entered
// returns as if it had reached its end, the fault record names the hook
// the engine called, and the program is halted.
//
// The interrupt request is for a watchdog on another thread: it stays set
// until cleared, and every running call of every program ends at its next
// statement or compiled block while it is set.
void ScriptRequestInterrupt();
void ScriptClearInterrupt();
// A script's pause of `ms` milliseconds that ends early when the interrupt
// is requested; true when it did.
bool ScriptPauseUnlessInterrupted(int ms);
// A service request, also for a watchdog: the thread that named a service
// with ScriptServeCalls calls it once from its running call, at that
// call's next statement or compiled block, and goes on with the call. A
// thread that runs the engine's hooks keeps its window answering this way
// while a hook runs long. Other threads never see the request; null ends
// the service of the calling thread.
void ScriptRequestService();
void ScriptServeCalls(void (*service)());
// True when the calling thread's call must end now: the request is set,
// or the budget ran out. The first time, it records the fault and halts
// the program. Statement loops and compiled blocks ask it.
bool ScriptCallInterrupted();
// The interrupt request as one byte that native loops read at their back
// edges (non-zero: set).
const void* ScriptInterruptByte();
// Whether the interrupt is requested, on any thread: work a call handed to
// other threads (the pool's jobs of an edit command) gives up on it.
bool ScriptInterruptRequested();
// Whether the calling thread's call counts its statements against a
// budget (native loops then leave the counting to the executor).
bool ScriptBudgetActive();

// The value of an int divided by an int zero on operation trees and in
// compiled blocks.
constexpr int32_t SCRIPT_INT_DIVIDED_BY_ZERO = 999999;

// Whether a tree's value is an int on every path: int leaves, elements,
// bytes and members, and sums, chains, products, remainders and shifts of
// such trees. A quotient is not (two ints divide as floats in a float
// context), nor is a call.
bool ScriptIntTyped(const OpNode* n);

// The same, with the calls f makes of int functions (f itself among them,
// int built-ins, the pseudo-functions) taken as ints: whether C would type
// the value int.
bool ScriptIntValued(Fonction* f, const OpNode* n);

// A quotient in a float context whose two operands are int-typed: the
// divisor taken as an int, SCRIPT_INT_DIVIDED_BY_ZERO over zero, else the
// two int values divided as floats. The trees and the compiled blocks
// both give this.
inline float ScriptIntQuotientAsFloat(int32_t a, int32_t b) {
  // 0 over a negative int is 0, not -0: an int zero has no sign.
  return b == 0 ? static_cast<float>(SCRIPT_INT_DIVIDED_BY_ZERO) : static_cast<float>(a) / static_cast<float>(b) + 0.0f;
}

// Whether n calls a script function declared int. Such a call runs its
// callee's int entry point on every back end, also inside float
// arithmetic, where its int result is then made a float: `5 + f(k)` adds
// the int f returned (exact to 2^24), not a sum the callee made in floats.
bool ScriptCallsIntFunction(Fonction* f, const OpNode* n);

// Whether "=" of value into an int variable keeps all 32 bits on every
// back end: two int leaves joined by +, - or * (wrapping), or a call of a
// script function declared int, taken through its int entry point.
bool ScriptIntStoreKeepsBits(Fonction* f, const OpNode* value);

// The trees' assignment of a value tree to a target tree; sign 0 stores,
// 1 adds, -1 subtracts. The value is computed in floats and truncated into
// int places, as compiled arithmetic is, except that an int leaf (an int
// variable, parameter, registry int, fixed-place member or int literal)
// keeps every bit where the compiled stores keep it: copied into an int
// variable or element, or a text byte (its low 8 bits), and added into an
// element in int arithmetic. A "+=" into a variable and every store into
// a member of a structure record go through the float.
void ScriptTreeAssign(Fonction* f, OpNode* value, OpNode* target, int sign);

// Float to int as the compiled code converts: toward zero, NaN and values
// past the int range give the smallest int.
int32_t script_float_to_int(float x);

// A call of a user function bound from encoded argument text: every
// parameter cleared, each argument evaluated by the text evaluators (text
// parameters get their own copy), the callee run, and text arguments that
// name a caller's variable receive the parameter's final text.
// The value is the callee's float or int result, held exactly.
double ScriptCallFromText(Fonction* caller, Fonction* callee, const char* args, bool as_float);
// Evaluates each argument of an encoded list into out[0..max); returns
// the number of arguments read. Arguments past max are not evaluated.
int MethodesParametresFonction(Fonction* caller, float* out, const char* list, int max);
int MethodesParametresFonction2(Fonction* caller, int32_t* out, const char* list, int max);
// Splits an encoded argument list at the commas at depth 0 outside double
// quotes (a backslash keeps a quote, the byte after 'T' is an operand).
void ScriptSplitArguments(const char* list, std::vector<std::string>* out);

// Pixel access through a pixel variable (ops 1 Peek, 2 Poke, 3 Set, 4 Blt)
// with its seven int parameters: map number, then the six of HashMap.
int32_t ScriptPixelAccess(Variable* v, const int32_t* params, int op);

// A vector, matrix or pixel statement: the scratch pool emptied, the value
// tree evaluated and stored through the target tree; nothing is stored
// when the value needed more temporaries than the pool holds (fault).
void ScriptGenericStatement(Fonction* f, OpNode* value, OpNode* target);

// Method statements (methods.cpp): "H", "L", "N", "M" and "X" texts of
// call statements, and the "Zero"/"Init" vector statement.
void ScriptMethodStatement(Fonction* f, const char* text);
void ScriptVectorInit(Fonction* f, OperationScaned& s);

// Names of the pseudo-function codes, in code order.
extern const char* const XFN[18];

// Arguments of a call node into the callee's parameter records, and after
// the call the text blocks the callee gave its parameters handed to the
// caller's variables that had none (bindcall.cpp).
void ScriptBindArguments(Fonction* caller, Fonction* callee, OpNode* call);
// The value an argument tree gives an int parameter: an int leaf keeps its
// bits; a self-call computes the rest in ints, any other call in floats,
// truncated.
int32_t ScriptIntArgument(Fonction* caller, OpNode* e, bool self);
// Only the text and structure parameters of a call, bound as
// ScriptBindArguments binds them (compiled code stores the int and float
// ones).
void ScriptBindReferences(Fonction* caller, Fonction* callee, OpNode* call);
void ScriptHandBackTexts(Fonction* caller, Fonction* callee, OpNode* call);
// The records of a call's variable argument list (types fixed from its
// arguments, a value tree for each float), built once and kept in the call
// node; the call's argument chain then holds one node per argument.
void ScriptVariadicRecords(Fonction* caller, OpNode* call);
// A variable argument list's types into the callee's records and its
// float words (word k for argument k; an int record takes the float
// truncated) stored, as ScriptBindArguments stores the values it computes;
// ScriptBindReferences then binds its texts and structures.
void ScriptBindVariadicWords(Fonction* callee, OpNode* call, const int32_t* words);
// True when f's parameter list is fixed and holds no text.
bool ScriptNoTextParams(const Fonction* f);
// Checks encoded argument k (n bytes at a) of a call against the callee's
// parameter k and reports a mismatch; false when a value argument must get
// no value tree.
bool ScriptCheckArgument(Fonction* caller, Fonction* callee, int k, const char* a, int n);
