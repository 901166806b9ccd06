#pragma once
// The effect translator: `CVertexProgram` reads an effect text written in the
// engine's shader description language and, once the translation succeeded,
// is the translated effect (passes, declared parameters, render states).
//
// The object is one large record of fixed tables, allocated with new; only
// the texts it keeps (names, value texts, code lines) are allocated. Effect
// texts come from scene files and scripts: every table append is checked and
// an overflow fails the translation with an error record, never a wild write.
#include <cstddef>
#include <cstdint>

#include "foundation/list.h"
#include "foundation/renderstate.h"
#include "render/shader/backend.h"  // statement compiler types (shader2)

// The output families of a translation (`target_family`).
constexpr int32_t TARGET_D3D = 0;        // Direct3D family: Metal and HLSL text
constexpr int32_t TARGET_GL = 1;         // OpenGL family: GLSL text
constexpr int32_t TARGET_EMULATION = 2;  // recorded for the CPU emulator

struct ShaderParameter;         // binding record of the owning vertex buffer
class CEmulatedVertexProgram;   // per-pass record of the CPU emulation output

// --- capacities ---------------------------------------------------------------
constexpr int VP_CONSTANT_SLOTS = 2048;   // vertex constant register slots
constexpr int VP_PS_CONSTANTS = 2048;     // pixel constants
constexpr int VP_PS_VECTORS = 2048;       // pixel vectors
constexpr int VP_TEXTURES = 16;           // textures of each stage
constexpr int VP_REGISTERS = 32;          // temporaries r0 to r31
// A register held by a function parameter for the whole function body
// (busy_registers), and the answer of isdefined/isbasicdefined for an operand
// that is known (a literal, parameter, constant, input or output) but names
// no declared variable. The two share the value the translator always used.
constexpr int32_t VP_REGISTER_HELD = 666;
constexpr int32_t VP_KNOWN_OPERAND = 666;
constexpr int VP_STAGE_PAIRS = 32;        // entries of each stage table
constexpr int VP_TECHNIQUES = 4;
constexpr int VP_PASSES = 4;              // passes of a technique
constexpr int VP_PASS_LISTS = 8;          // per-pass code lists
constexpr int VP_FUNCTIONS = 24;          // shader functions per stage
constexpr int VP_FUNCTION_PARAMETERS = 4;
constexpr int VP_LOCAL_NAMES = 2048;      // entries of each declared-name table
constexpr int VP_LOCAL_NAME_SIZE = 32;    // 31 characters usable
constexpr int VP_LINE_SIZE = 256;         // a code line holds 255 characters
constexpr int VP_STATEMENT_MAX = 256;     // longest statement of a section
constexpr int VP_MATRIX_ARRAY_MAX = 192;  // MATRIX name[N]: N is clamped to this

// Type codes of declared parameters (low 16 bits of a type word; an array
// adds its element count times 65,536).
enum { VP_TYPE_NONE = 0, VP_TYPE_MATRIX = 1, VP_TYPE_VECTOR = 2, VP_TYPE_DWORD = 3 };
// Registers each type code takes.
extern const int32_t LENGTH_VAR[4];

// Vertex format bits of [VERTEXFORMAT].
enum : int32_t {
  VF_XYZ = 0x4, VF_NORMAL = 0x8, VF_DIFFUSE = 0x10, VF_SPECULAR = 0x20,
  VF_TEX0 = 0x40, VF_TEX1 = 0x80, VF_TEX2 = 0x100, VF_TEX3 = 0x200,
  VF_BLEND = 0x8000, VF_MORPH = 0x20000,
};

// Statement sections kept per technique and pass.
enum VPSection {
  SECTION_POSITION = 0,
  SECTION_DIFFUSE = 1,
  SECTION_SPECULAR = 2,
  SECTION_MAPPING0 = 3,  // MAPPING0 to MAPPING7 are 3 to 10
  SECTION_SHADER = 11,
  SECTION_FUNCTIONS = 12,
  SECTION_PSFUNCTIONS = 13,
  SECTION_COUNT = 14,
};

// One output line: at most 255 characters and the NUL.
struct Code {
  char text[VP_LINE_SIZE];
};
typedef CList<Code> CodeList;

// One name of the variable table (the register or text it translates to).
struct ShaderSymbol {
  int32_t kind;        // 1 constant, 2 register, 3 stage input, 4 stage output
  char translated[64];
  char scope[256];     // the function or section compiled when it was made
  uint8_t writable;    // kinds 2, 3 and 4
  int32_t use_count;
  char source[512];    // the name as the effect text writes it
  char statement[256]; // the statement compiled when it was made
  int32_t reserved;
};
typedef CList<ShaderSymbol> SymbolList;

// One macro or shader function of an effect.
struct Macro {
  char name[1024];
  char parameters[1024];   // parameter names joined by ","
  char body[8320];         // statements, each ended by a line feed
  int32_t parameter_types[VP_FUNCTION_PARAMETERS];
  int32_t return_type;
  char header[1024];       // the function header as read, blanks removed
  int32_t param_register[VP_FUNCTION_PARAMETERS + 1];  // assembly-mode call registers (shader2)
};

// A translation's work tables (CVertexProgram::work).
struct TranslatorWork {
  Macro vs_functions[VP_FUNCTIONS];
  Macro ps_functions[VP_FUNCTIONS];
  char vector_variables[VP_LOCAL_NAMES][VP_LOCAL_NAME_SIZE];
  char float_variables[VP_LOCAL_NAMES][VP_LOCAL_NAME_SIZE];
  char defined_names[VP_LOCAL_NAMES][VP_LOCAL_NAME_SIZE];
};

// (source name, target text) of a stage table.
struct StagePair {
  char* name;
  char* translation;
};

// Flags of the built-in constants a pass reads.
struct ConstantUse {
  int32_t trigo_mod, trigo_cst, trigo_cst2, trigo_cst3, trigo_cst4, zerocinq;
};

// The owning vertex buffer's parameter bindings; the records and their links
// belong to the vertex buffer, the object only holds the list ends.
// `index` is an open-addressing table of the records by name (at most half
// full, its size a power of two), so that the binders find a name without
// walking the list.
struct ShaderParameterList {
  ShaderParameter* first;
  ShaderParameter* last;
  ShaderParameter* cursor;
  int32_t count;
  int32_t cached_index;
  ShaderParameter** index = nullptr;
  int32_t index_size = 0;
};

// The section scan's state during one translation.
struct ScanState {
  const char* text = nullptr;  // the comment-free working copy
  int pos = 0;
  int technique_count = 0;
  int technique = 0;           // the last [TECHNIQUE] read, 0 before the first
  int pass = 0;                // the last [PASSn] read
  int32_t marks[VP_TECHNIQUES] = {};   // technique marks (MULTITEXTURE 2, DOT3 1, ...)
  int32_t passes[VP_TECHNIQUES] = {};  // pass count of each technique
  bool format_done = false;    // a [VERTEXFORMAT] section ended at a tag
};

class CVertexProgram {
 public:
  // --- translation options ---------------------------------------------------
  int32_t target_family;     // TARGET_D3D, TARGET_GL or TARGET_EMULATION
  int32_t metal_output;
  uint8_t force_model3;
  uint8_t extended_registers;
  uint8_t model3;
  int32_t flow_control;
  int32_t depth_output;
  int32_t version300;
  int32_t point_size_output;
  int32_t tiled;
  uint8_t fsr;
  int32_t fsr_level0, fsr_level1;
  int32_t fsr_mode;          // 1 EASU used, 2 RCAS used (set by the sampling intrinsics)
  char discard_statement[32];
  int32_t mesh_kind;         // -1 unspecified, 0 normal, 1 morph, 2 skinned, 55 quads
  uint32_t translation_flags;  // the flags given to read_shader
  int32_t header_option;     // 0x10000 or 0, for the stage headers
  int32_t vertex_format;
  uint8_t skinning, morphing;
  uint8_t translated;        // the last read_shader succeeded

  // --- technique and pass results --------------------------------------------
  int32_t selected_technique;
  uint8_t shaders_technique;
  int32_t pass_count;
  vpRenderState pass_render_states[VP_TECHNIQUES][VP_PASSES];
  // Prepared section texts of each technique and pass (malloc'ed, null when
  // absent), kept while the passes compile.
  char* section_texts[VP_TECHNIQUES][VP_PASSES][SECTION_COUNT];

  // --- declared parameters ---------------------------------------------------
  char* vs_constant_names[VP_CONSTANT_SLOTS];
  int32_t vs_constant_types[VP_CONSTANT_SLOTS];
  char* vs_constant_values[VP_CONSTANT_SLOTS];
  float vs_constant_floats[VP_CONSTANT_SLOTS][4];
  int32_t vs_constant_slots;
  int32_t vs_constant_end;

  char* ps_constant_names[VP_PS_CONSTANTS];
  uint8_t ps_constant_kinds[VP_PS_CONSTANTS];  // 1 constant or vector, 4 matrix
  char* ps_constant_values[VP_PS_CONSTANTS];
  float ps_matrix_floats[VP_PS_CONSTANTS][16];
  int32_t ps_constant_count;
  int32_t ps_constant_end;

  char* ps_vector_names[VP_PS_VECTORS];
  int32_t ps_vector_count;

  // Slots [0, extent) of the vertex constant tables (names, types, values),
  // of the pixel constant tables (names, kinds, values) and of the pixel
  // vectors hold a text or null; the slots past an extent were never used
  // and nothing reads them. A table is cleared as far as it is used: each
  // holds 2,048 slots, an effect uses a few, and a scene keeps a hundred
  // programs. The counts above never pass their extents.
  int32_t vs_constant_extent;
  int32_t ps_constant_extent;
  int32_t ps_vector_extent;
  void extend_vs_constants(int32_t end);
  void extend_ps_constants(int32_t end);
  void extend_ps_vectors(int32_t end);

  char* texture_names[VP_TEXTURES];
  int32_t texture_count;
  char* vs_texture_names[VP_TEXTURES];
  int32_t vs_texture_count;

  // Read by the owning vertex buffer: RS_UNKNOWN when "REFALPHA" is a parameter;
  // non-zero when "SIZEDESTZ", "SIZEDEST0", "SIZEDEST1" are declared; the
  // textures of stages 0 and 1 of technique 0, pass 0 that they measure.
  int32_t refalpha;
  int32_t size_dest_z, size_dest0, size_dest1;
  char* fsr_source0;
  char* fsr_source1;

  // --- compiler state --------------------------------------------------------
  char* register_names[VP_REGISTERS];
  int32_t reserved_registers[VP_REGISTERS];
  int32_t busy_registers[VP_REGISTERS];  // 0 free, 1 temporary, VP_REGISTER_HELD
  int32_t used_registers[VP_REGISTERS];
  int32_t named_register_count;
  int32_t temporary_mark;
  SymbolList variables;
  SymbolList macro_variables;
  ShaderSymbol* blank_symbol;
  // The declared-name tables (VP_LOCAL_NAMES names each) live in `work`.
  char (*vector_variables)[VP_LOCAL_NAME_SIZE] = nullptr;
  int32_t vector_variable_count;
  char (*float_variables)[VP_LOCAL_NAME_SIZE] = nullptr;
  int32_t float_variable_count;
  char (*defined_names)[VP_LOCAL_NAME_SIZE] = nullptr;
  int32_t defined_count;
  char function_parameters[VP_FUNCTION_PARAMETERS][64];
  ConstantUse constant_use[VP_PASS_LISTS];
  StagePair stage_inputs[VP_STAGE_PAIRS];
  int32_t stage_input_count;
  StagePair stage_outputs[VP_STAGE_PAIRS];
  int32_t stage_output_count;
  StagePair pixel_outputs[VP_STAGE_PAIRS];
  int32_t pixel_output_count;
  int32_t found_slot;
  int32_t found_length;
  int32_t current_pass;
  CodeList* current_code;
  uint8_t statement_mode;   // lines are statements closed with ";"
  uint8_t check_names;
  uint8_t in_macro;
  uint8_t in_function;      // a shader function body is compiled
  uint8_t function_done;
  uint8_t pixel_stage;
  int32_t pixel_alu_count;
  int32_t pixel_output_written;
  char scope_name[256];
  char function_header[2048];
  Code scratch_line;
  int32_t inner_function_flags[97];  // work flags of the library-call scan

  // --- macros and shader functions -------------------------------------------
  CList<Macro> macros;
  Macro* vs_functions = nullptr;  // VP_FUNCTIONS records each, in `work`
  int32_t vs_function_count;
  Macro* ps_functions = nullptr;
  int32_t ps_function_count;
  // The shader function and declared-name tables of a translation (some
  // 700 KB, a few hundred written by an effect). The constructor and
  // reset() make them; release_work() gives them back once the text is
  // produced: the draw reads a program only through what it produced, and
  // a scene keeps a hundred programs.
  TranslatorWork* work = nullptr;
  void make_work();
  void release_work();
  // The names of the effect's shader functions, vertex stage 0 and pixel
  // stage 1, from the work tables or, once they are released, from the
  // copies release_work() keeps for mapping output lines back to the text.
  int32_t function_count(int stage) const;
  const char* function_name(int stage, int k) const;
  char* kept_function_names[2][VP_FUNCTIONS] = {};
  int32_t kept_function_count[2] = {0, 0};
  void forget_function_names();

  // --- code lists ------------------------------------------------------------
  CodeList output_lines;
  CodeList entry_lines[VP_PASS_LISTS];
  CodeList vertex_lines[VP_PASS_LISTS];
  CodeList vertex_function_lines[VP_PASS_LISTS];
  CodeList pixel_lines[VP_PASS_LISTS];
  CodeList pixel_entry_lines[VP_PASS_LISTS];
  CodeList pixel_function_lines[VP_PASS_LISTS];
  CodeList render_state_lines[VP_PASS_LISTS];
  CodeList gl_vertex_lines[VP_PASS_LISTS];
  CodeList gl_pixel_lines[VP_PASS_LISTS];
  CodeList gl_pass_declaration_lines[VP_PASS_LISTS];
  CodeList gl_register_lines[VP_PASS_LISTS];
  CodeList vertex_header_lines;
  // Line of vertex_header_lines where the assembly writes the constants_ps
  // block: pixel vectors that a pass reads may be added after the header.
  int32_t ps_block_mark;
  CodeList function_scratch_lines;
  CodeList pixel_header_lines;
  CodeList input_struct_lines;
  CodeList gl_declaration_lines;
  CodeList gl_pixel_declaration_lines;
  // Per pass: each pass's program carries the functions compiled for it once.
  CodeList gl_function_lines[VP_PASS_LISTS];
  CodeList gl_pixel_function_lines[VP_PASS_LISTS];

  ShaderParameterList parameter_bindings;
  CEmulatedVertexProgram* emulators[VP_PASS_LISTS];

  // --- error record ----------------------------------------------------------
  char error_text[256];
  char error_render_state[256];
  char error_parameters_text[512];
  char error_obsolete_text[256];
  char error_loop_text[256];
  char error_unknown_name[256];
  int32_t error_line;
  uint8_t error_syntax;
  uint8_t error_render_states;
  uint8_t error_semicolon;
  uint8_t error_modifiers;
  uint8_t error_unknown;
  uint8_t error_obsolete;
  uint8_t error_condition;
  uint8_t error_parameters;
  uint8_t error_loop;

  // --- lifecycle (translator object) -----------------------------------------
  // The destructor releases what Free leaves (blank_symbol included): owners
  // call Free and delete the object, nothing more.
  CVertexProgram();
  ~CVertexProgram();
  CVertexProgram(const CVertexProgram&) = delete;
  CVertexProgram& operator=(const CVertexProgram&) = delete;

  void reset(int32_t mode = -1);
  bool read_shader(const char* text, unsigned int flags);
  int32_t get_pass_count() const { return pass_count; }
  uint8_t isValueCoef() const;
  void Free();
  void cleanbuffs();
  void clear_registers();

  // Fails the translation with a syntax error: `at` (the statement, word or
  // tag at fault; null keeps error_text) goes to error_text, `why` to
  // error_unknown_name. The first error is the one the record keeps.
  void syntax_error(const char* at, const char* why);

  // --- declarations ----------------------------------------------------------
  // Reads a [DEFINES] section from *pos up to the next tag; false (with the
  // error record set) when the translation must stop.
  bool read_defines(const char* text, int* pos);
  void add_builtin_pixel_vectors();       // REFALPHA, size vectors, sampling helpers
  void add_builtin_constants();           // the trigonometric constants
  void write_effect_declarations();       // Direct3D-family lines of output_lines
  void write_technique_declarations();    // zerocinq and the OpenGL-family lines

  // --- text preparation ------------------------------------------------------
  char* str_get_script(const char* text, int* pos);
  char* str_get_scriptm(const char* text, int* pos);
  char* str_if_else_virg_treatment(const char* text);
  char* str_parse_addsub(const char* text);
  void Translate_Macros(const char* text);
  void parse_script_vs_functions(const char* text);
  void parse_script_ps_functions(const char* text);
  bool IsRegisterIn(int n, CodeList* list);

  // --- render states ---------------------------------------------------------
  void compile_render_state(int technique, int pass, CodeList* list);
  bool compile_render_state_pixelshader(int technique, int pass, CodeList* list);

  // --- registers, constants and declared names -------------------------------
  // Append operations return -1 (or 0 registers) and fail the translation when
  // a table is full.
  int32_t new_constant(const char* name, int32_t type);
  int32_t new_constant(const char* name, int32_t type, int32_t count);
  char* is_constant(const char* name);
  int32_t set_translate_constant(const char* name, char* value);
  int32_t new_constant_register();
  int32_t new_ps_constant(const char* name);
  int32_t new_ps_matrix(const char* name);
  char* is_ps_constant(const char* name);
  char* is_ps_matrix(const char* name);
  int32_t set_translate_ps_constant(const char* name, char* value);
  int32_t set_translate_ps_matrix(const char* name, char* value);
  int32_t new_ps_constant_register();
  int32_t new_psvector(const char* name);
  // Declares a pixel vector that generated code reads, unless the effect did.
  void use_psvector(const char* name);
  int32_t is_psvector(const char* name) const;
  int32_t new_input_register(const char* name, const char* translation);
  int32_t new_output_register(const char* name, const char* translation);
  int32_t new_output2_register(const char* name, const char* translation);
  const char* is_output(const char* name);
  bool register_writeonly(const char* operand);
  // Lowest free temporary; -1 with the translation failed when none is left.
  int32_t new_temp_register();
  ShaderSymbol* Translate(const char* text);

  // --- output code lines -----------------------------------------------------
  // A line that does not fit a `Code` fails the translation (nothing stored).
  void AddInst(CodeList* list, const Code& line);
  void AddInst(CodeList* list, const char* line);
  void AddInst2(CodeList* list, const Code& line);
  void AddInst2(CodeList* list, const char* line);
  void AddInst00(CodeList* list, const Code& line);
  void AddInst00(CodeList* list, const char* line);
  // Formats a line straight into a `Code` and appends it with AddInst/AddInst2.
  void AddInstF(CodeList* list, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  void AddInst2F(CodeList* list, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

  // --- stages, built with the stage naming and the stage compilers -----------
  void setIO(int32_t mode);
  void compile_vertex_stage(int pass, int32_t header_mode);
  void compile_pixel_stage(int pass);

  // --- back end: the function-section reader used by the driver ------------
  char* str_get_scriptfns(const char* text, int* pos);

  // --- statement compiler state and back-end operations ----------------------
  // (declared by the back-end files in their own block below)
  // ==== statement compiler state (shader2) ===================================
  uint8_t scalar_context = 0;       // operands are scalars (conditions, floats)
  uint8_t float_declared = 0;       // the statement has just declared a float
  uint8_t to_output = 0;            // the destination is "Out" or "Depth"
  uint8_t dest_guard = 0;           // the destination may not serve as scratch
  uint8_t division_context = 0;
  uint8_t pixel_output_result = 0;  // the statement assigns the pixel output
  bool matrix_redeclared = false;   // the matrix being assigned is declared already
  int32_t dest_components = 0;
  int32_t loop_depth = 0, open_loops = 0, open_ifs = 0;
  int32_t function_temp_mark = 0;
  int32_t phase_used = 0;
  int32_t vs_function_mode = 1;     // 0 while a pixel-stage function compiles
  int32_t index_pending = 0;
  int32_t macro_depth = 0;          // nested macro expansions in progress
  int32_t macro_work = 0;           // expansions and their statements this translation
  char open_if_statement[VP_STATEMENT_MAX + 1] = {};  // the last "#if(" opened
  int32_t param_types[VP_FUNCTION_PARAMETERS] = {};
  CEmulatedVertexProgram* emulator = nullptr;  // record of the pass (emulation)
  char current_statement[VP_STATEMENT_MAX + 1] = {};
  char condition_text[1024] = {};
  Code line_buffer = {};
  // Argument texts longer than a 64-byte pool slot, reset with the pool.
  static constexpr int kLongScratch = 64;
  char long_scratch_texts[kLongScratch][VP_STATEMENT_MAX + 1] = {};
  int32_t long_scratch_used = 0;
  static constexpr int kNameTableSize = VP_LOCAL_NAMES;

  // operands.cpp
  char* var(const char* operand);
  char* var(const char* operand, int create);
  char* signedvar(const char* text, int kind);
  char* signedvarf(const char* text, int kind);
  bool isfloat(const char* text);
  bool nametype(const char* text);
  int nummodifiers(const char* operand);
  int isdefined(const char* operand);
  char* pool_text(const char* text);
  char* pool_format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void shader_statement_error();
  void mark_constant_use(int index);
  char* literal_text(const char* text);
  char* explicit_register(const char* name, int sign);
  bool translate_index(const char* name, char* base, size_t cap, char* suffix, size_t suffix_cap,
                       bool& relative);
  void release_index_temporaries(const uint8_t* busy_before, int index_register, const char* result);
  ShaderSymbol* find_symbol(SymbolList& list, const char* source);
  ShaderSymbol* add_symbol(SymbolList& list, int kind, const char* translated, const char* source);
  char* lookup_operand(const char* base, const char* suffix, bool relative, int create);
  char* register_exhausted();
  ShaderSymbol* first_symbol(SymbolList& list);
  ShaderSymbol* next_symbol(SymbolList& list);
  ShaderSymbol* append_symbol(SymbolList& list);
  void clear_symbols(SymbolList& list);

  // registers.cpp
  int new_register();
  void close_temp_register();
  void close_temp_register(int first);
  const char* set_register(int index, const char* name);
  const char* is_input(const char* name);
  int isbasicdefined(const char* name);
  void unused_variables();
  int numberswz(const char* operand);
  void swizzle(const char* destination, char* source, size_t cap);
  void resfield(const char* source, char* destination, size_t cap);
  void outputfield(char* out, size_t cap, const char* destination, const char* const* sources, int n,
                   int member_source);
  void outputfield1(char* out, size_t cap, const char* destination, const char* s1);
  void outputfield2(char* out, size_t cap, const char* destination, const char* s1, const char* s2);
  void outputfield3(char* out, size_t cap, const char* destination, const char* s1, const char* s2,
                    const char* s3);

  // statements.cpp
  char* compile(const char* expression, char* result, CodeList* list);
  char* component_text(const char* operand, int i);
  char* fit_operand(const char* operand, int n);
  char* broadcast_operand(const char* operand, int n);
  char* xyz_operand(const char* operand);
  const char* vector_type(int n) const;
  void emit(CodeList* list, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  void emit_block(CodeList* list, const char* text);
  void emit_raw(CodeList* list, const char* text);
  void append_lines(CodeList* to, CodeList& from);
  void free_lines(CodeList& list);
  char* prepare_operand(const char* text, TempShape shape, const char* result,
                        CodeList* list);
  char* temp_expression(const char* text);
  char* long_scratch(const char* text);
  char* missing_comma();
  char* parameters_error(const char* expression);
  void component_check(const char* operand, const char* result);
  char* compile_operand(const char* expression, char* first, const char* result);
  BinaryOperands binary_operands(const char* left, const char* right, const char* result,
                                        CodeList* list);
  void fit_binary(char* result, BinaryOperands& ops);
  char* compile_additive(const char* expression, char* result, CodeList* list);
  char* compile_binary(const char* expression, char* result, CodeList* list);
  char* compile_multiply(const char* left, const char* right, char* result, CodeList* list);
  char* compile_divide(const char* left, const char* right, char* result, CodeList* list);
  char* compile_dot(const char* left, const char* right, char* result, CodeList* list);
  char* compile_cross(const char* left, const char* right, char* result, CodeList* list);
  char* compile_matrix_product(int size, const char* left, const char* right, char* result,
                               CodeList* list);
  char* compile_call(const char* expression, char* result, CodeList* list);
  Macro* find_macro(const char* name);
  char* constructor_argument(const char* text, CodeList* list);
  int split_arguments(const char* text, char** out, int max);
  char* compile_constructor(const char* expression, char* result, CodeList* list);
  char* compile_vector(int size, const char* expression, char* result, CodeList* list);
  char* compile_matrix(const char* expression, char* result, CodeList* list);
  char* compile_float(const char* expression, char* result, CodeList* list);

  // intrinsics.cpp
  char* compile_intrinsic(const char* expression, char* result, CodeList* list);
  char* intrinsic_argument_text(const char* expression);
  char* one_operand(const char* expression, TempShape shape, const char* result,
                    CodeList* list);
  bool two_operands(const char* expression, TempShape shape, const char* result,
                    CodeList* list, char** a, char** b);
  bool three_operands(const char* expression, TempShape shape, const char* result,
                      CodeList* list, char** a, char** b, char** c);
  bool fixed_operands(const char* expression, int count, char** out);
  char* written_field(const char* result, const char* operand);
  char* per_component(CodeList* list, const char* result, const char* fmt, const char* a,
                      const char* b, const char* c);

  // sections.cpp
  void compile_script(const char* text, CodeList* list);
  void compile_init_variables(const char* statement, CodeList* list);
  void compile_code(char* statement, CodeList* list, int last);
  const char* result_parse_condition(const char* condition, CodeList* list = nullptr);
  bool translate_condition(const char* condition, int from, int to, CodeList* list);
  const char* condition_operand(const char* text, CodeList* list);
  int floating(const char* text);
  void registerdefine(const char* name);
  const char* test_force_register(const char* text);
  unsigned nb_modifiers(const char* operand);
  int nb_modifiers_syntax(const char* operand);
  bool add_name(char (*table)[VP_LOCAL_NAME_SIZE], int32_t& count, const char* name);
  bool has_name(const char (*table)[VP_LOCAL_NAME_SIZE], int32_t count, const char* name) const;
  void begin_statement();
  void compile_section_statement(const char* statement, CodeList* list, int last);
  bool split_comparison(const char* condition, const char* const formats[4], const char* extra,
                        char* out, size_t cap, CodeList* list = nullptr);
  bool compile_control(const char* s, int length, CodeList* list);
  void compile_if_block(const char* s, CodeList* list);
  void compile_conditional_jump(const char* s, int length, CodeList* list);
  void remember_loop(const char* s);
  void open_counted_loop(const char* s, CodeList* list);
  void open_while_loop(const char* s, CodeList* list);
  void close_loop(const char* s, const char* word, CodeList* list);
  bool loop_head_alone(const char* s, const char* word);
  void compile_assignment(char* statement, CodeList* list, int last);
  void compile_matrix_assignment(char* d, char* e, CodeList* list);
  void compile_float_assignment(char* d, char* e, CodeList* list);
  void compile_plain_assignment(char* d, char* e, CodeList* list, int last);
  void write_move(const char* dest, const char* value, CodeList* list);

  // userfunctions.cpp
  const char* compile_function(Macro* function, CodeList* list);
  const char* compile_psfunction(Macro* function, CodeList* list);
  char* compile_macro(Macro* macro, const char* arguments, CodeList* list);
  char* expand_macro(Macro* macro, const char* arguments, CodeList* list);
  // Counts one unit of macro work; false (the translation failed) past the budget.
  bool take_macro_work(const Macro* macro);
  void modifiersfn(Macro* function, char* arguments, size_t cap, CodeList* list);
  char* fit_argument(char* argument, int n);
  void affectparameters(const char* call, Macro* function, CodeList* list);
  int vsfnnum(const char* call);
  int psfnnum(const char* call);
  int getsmp(const char* name);
  unsigned char correct_modifier_texture2d(const char* operand);
  const char* parameter_type_word(int code) const;
  int split_parameters(const char* list, char names[][256], int max);
  void write_function_header(Macro* function, bool high);
  void compile_function_result(const char* expression, CodeList* list, bool high, int32_t return_type);

  // library.cpp
  void parse_inner_func(const char* text, char*& functions);
  void parse_inner_func_position(char*& text);
  // ==== end of statement compiler state (shader2) ============================

  // ==== stages, headers and pass assembly (shader3) ===========================
  int32_t vertex_output_flags[VP_PASS_LISTS] = {};  // outputs each pass writes
  uint32_t vertex_header_flags = 0;   // header flags of the last vertex header
  int32_t register_high_mark = 0;     // temporaries a stage declares at least
  int32_t entry_line_marks[VP_PASS_LISTS][2] = {};  // lines of RenderPassVS / PS
  int32_t pass_vs_function_count[VP_PASS_LISTS] = {};
  int32_t pass_ps_function_count[VP_PASS_LISTS] = {};
  // First line of each function in its pass list: [0] vertex, [1] pixel.
  int32_t function_line_marks[2][VP_FUNCTIONS + 1][VP_PASS_LISTS] = {};
  uint8_t render_state_route[VP_PASS_LISTS] = {};  // pixel code from the render states

  // stages.cpp: the per-pass stage compilers
  void reset_stage_state();
  void clear_statement_state();
  int32_t pass_output_flags(int pass) const;
  void skinning_block(int pass, CodeList* list);
  void declare_temporaries(CodeList* list, int highest, bool consult_used);
  void compile_functions(Macro* table, int32_t count, int pass, CodeList* out, int stage);
  void compile_alpha_test(int pass, bool render_state_route_taken);
  // stageheaders.cpp: stage headers, interpolator records, alpha test
  void header_open_vsh(int pass, uint32_t header_flags, uint32_t output_flags);
  void header_open_psh(int pass, uint32_t header_flags, uint32_t output_flags);
  void header_open_pass(int n);
  void header_close();
  void header_close_psh();
  void header_end();
  void write_interpolator_record(int pass, uint32_t output_flags);
  void write_alpha_test(CodeList* list, const char* tested, bool parameter_form);
  void empty_stage_inputs();
  // metalfunctions.cpp: the Metal vertex and fragment functions
  void assemble_vertex_function(int pass);
  void assemble_fragment_class(int pass);
  void assemble_fragment_flat(int pass);
  void assemble_fragment_render_state(int pass);
  void write_constant_defines(CodeList* list, const char* instance);
  void write_undefines(CodeList* list, int pass);
  void append_fsr_texts(CodeList* list, int32_t mode);
  // gl_stages.cpp, gl_pixel.cpp: the OpenGL family and the CPU emulation.
  // Per technique and pass, the line of gl_vertex_lines where each of the
  // eleven vertex sections begins; the same lines counted in the joined
  // program and the character offsets at which they start (diagnostics).
  int32_t section_line_marks[VP_TECHNIQUES][VP_PASSES][11] = {};
  int32_t watched_section_lines[11] = {};
  int32_t watched_section_offsets[11] = {};
  void compile_gl_vertex_stage(int pass);
  void compile_emulation_vertex_stage(int pass);
  void compile_gl_pixel_stage(int pass);
  void watch_section_lines(int pass);
  // Rebuilds output_lines with the GLSL fragment program of a pass.
  void get_ps(int pass);
  // The fragment program of a pass (malloc'ed, the caller frees it); null
  // for the Direct3D family without SHADERS technique, or when get_ps made
  // fewer than 3 lines.
  char* get_string_psh(int pass);
  // output_lines joined, two blanks per brace level, with the offsets of the
  // watched lines; null when the text cannot be allocated.
  char* join_output_lines();
  // hlsl_output.cpp: the HLSL pixel main function of a pass (statics,
  // copies of the interpolated values, signature) and the stand-alone HLSL
  // programs of a pass (malloc'ed, the caller frees them; null when a line
  // made from a declared name does not fit, with the translation failed).
  // Per pass: its shader functions named an interpolated value, so its
  // pixel main function copies them into the statics.
  uint8_t hlsl_pixel_copies[VP_PASS_LISTS] = {};
  int32_t gl_pass_fsr_mode[VP_PASS_LISTS] = {};  // the FSR sample each GL pass reads (fsr_mode)
  void write_hlsl_pixel_statics(int pass);
  void compile_hlsl_pixel_main(int pass, bool render_state_route_taken);
  char* get_string_mega_vs(int pass);
  char* get_string_mega_ps(int pass);
  void write_mega_interpolators(int pass);
  void hlsl_input_names(uint32_t header_flags);
  // The HLSL effect file's vertex header (textures, constants, VS_INPUT) and
  // pixel header (constants, vectors, PS_OUTPUT, samplers) of pass 0.
  void write_hlsl_vertex_header(uint32_t header_flags);
  void write_hlsl_pixel_header(int pass);
  // assembly.cpp: the whole text of the effect (malloc'ed, the caller frees it)
  char* get_string_vsh(int pass);
  void get_vp(int pass);
  void write_used_builtin_constants(CodeList* list);
  void write_pixel_vector_block(CodeList* list);
  int pass_forms(int pass) const;
  // ==== end of stages, headers and pass assembly (shader3) ====================

  // --- helpers of the front end ----------------------------------------------
  bool translate(const char* work, unsigned int flags);
  bool scan_sections(ScanState& st);
  bool read_declaration(const char* keyword, const char* text, int* pos);
  bool read_technique_words(const char* text, int* pos, int32_t* marks);
  void read_vertex_format(const char* text, int* pos);
  bool store_section(int technique, int pass, int kind, char* prepared);
  void add_sampling_function(const char* fn);
  // The value text of four numbers: "%3.8f" each, with "f" when `suffix`.
  static char* float4_text(const float* v, bool suffix);
  void parse_functions(const char* text, Macro* table, int32_t* count);
  void clear_error_record();
  void free_emulators();
  void release_texts();
  void release_sections();
  bool store_line(CodeList* list, const char* text, bool terminate);
};

// --- text preparation (free functions) ----------------------------------------
// Comment removal and expansion of the built-in position and normal calls by
// mesh kind; null when a call is malformed or the text is too large.
char* DeleteCommentsAndWarps(const char* text, int32_t mesh_kind);
char* str_extend_c(const char* text);
const char* getfnname(const char* text, int pos);

// --- shader functions ----------------------------------------------------------
void CVP_CnvRet(Macro* record, char* text);
bool CVP_CnvDef(Macro* record, char* text);
int startname(const char* text);

// --- render-state lines -----------------------------------------------------------
extern constinit thread_local char s_tmp_error[1024];
bool str_get_RS(const char* text, int* pos, CVertexProgram* vp);

// --- sharpening and bump constants ---------------------------------------------
extern char valueFSRRCASSample[32];
extern char value_bumpy_str[32];
void FSRCASSampleSharp(float x);
void SampleBumpy(float x);

// --- process-wide translator switches and register names -----------------------
extern int STRICTSHADER;   // an obsolete variable fails the translation
extern char RIF[8], RIFTMP[8], RIFTMP2[8];

// --- FSR 1 helper texts of the pixel source -------------------------------------
extern const char* shader_functions_FSR_header;
extern const char* shader_functions_FSR_EASU;
extern const char* shader_functions_FSR_RCAS;
extern const char* shader_functions_FSR_header_01;
extern const char* shader_functions_FSR_RCAS_0;
extern const char* shader_functions_FSR_RCAS_0_warp_samplebump;  // one "%s": the sharpness
extern const char* shader_functions_FSR_RCAS_1;

// The seven texts of one language, in the order above.
struct FsrTextSet {
  const char* header;
  const char* easu;
  const char* rcas;
  const char* header_01;
  const char* rcas_0;
  const char* rcas_0_warp_samplebump;
  const char* rcas_1;
};
FsrTextSet shader_functions_FSR_metal();           // the texts above as they stand
extern const FsrTextSet shader_functions_FSR_glsl;  // GLSL 1.20 forms for the OpenGL family
extern const FsrTextSet shader_functions_FSR_hlsl;  // shader-model-4 HLSL forms
