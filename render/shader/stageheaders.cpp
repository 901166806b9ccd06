// The stage headers: the declarations ahead of the vertex code (includes,
// constant blocks, fixed-value constants, the vertex input records), those
// ahead of the pixel code (pixel constants, output record, interpolator
// record of each pass), and the alpha-test lines.
//
// The vertex input records are packed: v0 12 bytes, v1 16, v3 12, v5 16,
// v6 16, v7 to v10 8 each, present components only, in that order. The GPU
// back end uploads its vertex blocks in exactly this layout.
#include <cstdio>
#include <cstring>

#include "foundation/textbuf.h"
#include "render/shader/stages.h"

namespace {

struct Component {
  int32_t bit;
  const char* word;   // the format comment
  const char* field;  // the Metal field of VS_INPUT
};

const Component kComponents[] = {
    {VF_XYZ, "XYZ", "packed_float3 v0;"},       {VF_BLEND, "BLEND", "packed_float4 v1;"},
    {VF_NORMAL, "NORMAL", "packed_float3 v3;"}, {VF_DIFFUSE, "DIFFUSE", "packed_float4 v5;"},
    {VF_SPECULAR, "SPECULAR", "packed_float4 v6;"}, {VF_TEX0, "TEX0", "packed_float2 v7;"},
    {VF_TEX1, "TEX1", "packed_float2 v8;"},     {VF_TEX2, "TEX2", "packed_float2 v9;"},
    {VF_TEX3, "TEX3", "packed_float2 v10;"},
};

const char* const kMorphRecords[] = {
    "typedef struct", "{", "packed_float3 v0;", "packed_float3 v3;", "packed_float2 v7;", "} VS_INPUT1;", "",
    "typedef struct", "{", "packed_float3 v1;", "packed_float3 v4;", "packed_float2 v8;", "} VS_INPUT2;",
};

struct InputRead {
  const char* name;
  const char* read;
};

const InputRead kMorphReads[] = {
    {"iPos", "float4(float3(indexed.v0),1.0)"}, {"iPos2", "float4(float3(indexed2.v1),1.0)"},
    {"iNorm", "float3(indexed.v3)"},            {"iNorm2", "float3(indexed2.v4)"},
    {"iTexture0", "float2(indexed.v7)"},
};
const InputRead kReads[] = {
    {"iNorm", "float3(indexed.v3)"},       {"iDiffuse", "float4(indexed.v5)"},
    {"iSpecular", "float4(indexed.v6)"},   {"iTexture0", "float2(indexed.v7)"},
    {"iTexture1", "float2(indexed.v8)"},   {"iTexture2", "float2(indexed.v9)"},
    {"iTexture3", "float2(indexed.v10)"},
};

// Interpolated fields by vertex output bit, in record order.
struct Interpolator {
  int32_t bit;
  const char* field;
};
const Interpolator kInterpolators[] = {
    {0x10, "float4 v0;"},  {0x20, "float4 v1;"},  {0x40, "float4 t0;"},       {0x80, "float4 t1;"},
    {0x100, "float4 t2;"}, {0x200, "float4 t3;"}, {0x400, "float4 t4;"},      {0x100000, "float4 t5;"},
    {0x200000, "float4 t6;"}, {0x400000, "float4 t7;"},
};

}  // namespace

// True for the five built-in trigonometric constants: the assembly writes
// them once, for the passes that read them.
bool is_trigo_constant(const char* name) {
  return strncmp(name, "trigo_", 6) == 0 &&
         (!strcmp(name + 6, "mod") || !strcmp(name + 6, "cst") || !strcmp(name + 6, "cst2") ||
          !strcmp(name + 6, "cst3") || !strcmp(name + 6, "cst4"));
}

void CVertexProgram::empty_stage_inputs() { stage_input_count = 0; }

void CVertexProgram::header_open_vsh(int pass, uint32_t header_flags, uint32_t output_flags) {
  (void)output_flags;
  register_high_mark = 0;
  vertex_header_flags = header_flags;
  if (!metal_output) {
    // The HLSL programs are written by get_string_mega_vs / _ps from the
    // tables; the header names the vertex inputs they read. GLSL names its
    // inputs with the stage tables of setIO.
    if (header_flags & 0x2) {
      write_hlsl_vertex_header(header_flags);
      hlsl_input_names(header_flags);
    }
    return;
  }
  (void)pass;

  AddInst2(&output_lines, "");
  CodeList* h = &vertex_header_lines;
  AddInst2(h, "#include <metal_stdlib>");
  AddInst2(h, "#include <simd/simd.h>");
  AddInst2(h, "using namespace metal;");
  AddInst2(h, "");

  bool morph = (header_flags & VF_MORPH) != 0;
  char comment[VP_LINE_SIZE];
  qor::str_copy(comment, "// VERTEXBUFFER FORMAT : ");
  if (morph) {
    qor::str_append(comment, " MORPH");
  } else {
    for (const Component& c : kComponents) {
      if (!(header_flags & static_cast<uint32_t>(c.bit))) continue;
      qor::str_append(comment, " ");
      qor::str_append(comment, c.word);
    }
  }
  AddInst2(h, comment);
  AddInst2(h, "");

  AddInst2(h, "struct constants_t");
  AddInst2(h, "{");
  for (int i = 0; i < vs_constant_slots && i < VP_CONSTANT_SLOTS; i++) {
    if (!vs_constant_names[i] || vs_constant_values[i]) continue;
    int code = vs_constant_types[i] & 0xFFFF;
    int count = (vs_constant_types[i] >> 16) & 0xFFFF;
    const char* type = (code >= 0 && code < 4 && LENGTH_VAR[code] == 4) ? "simd::float4x4" : "simd::float4";
    if (count) AddInst2F(h, "%s %s[%d];", type, vs_constant_names[i], count);
    else AddInst2F(h, "%s %s;", type, vs_constant_names[i]);
  }
  AddInst2(h, "};");
  AddInst2(h, "");

  ps_block_mark = h->count;
  AddInst2(h, "");

  for (int i = 0; i < vs_constant_slots && i < VP_CONSTANT_SLOTS; i++) {
    if (!vs_constant_names[i] || !vs_constant_values[i] || is_trigo_constant(vs_constant_names[i])) continue;
    AddInst2F(h, "constant float4 %s = { %s };", vs_constant_names[i], vs_constant_values[i]);
  }

  CodeList* in = &input_struct_lines;
  if (morph) {
    for (const char* line : kMorphRecords) AddInst2(in, line);
  } else {
    AddInst2(in, "typedef struct");
    AddInst2(in, "{");
    for (const Component& c : kComponents)
      if (header_flags & static_cast<uint32_t>(c.bit)) AddInst2(in, c.field);
    AddInst2(in, "} VS_INPUT;");
  }

  empty_stage_inputs();
  if (morph) {
    for (const InputRead& r : kMorphReads) new_input_register(r.name, r.read);
    return;
  }
  new_input_register("iPos", "float4(float3(indexed.v0),1.0)");
  if (header_flags & VF_BLEND) {
    new_input_register("iWeights", force_model3 ? "Weights" : "indexed.v1");
    new_input_register("iWIndices", "WInd");
  }
  for (const InputRead& r : kReads) new_input_register(r.name, r.read);
}

// The pixel constant block, written when the text is assembled: the pixel
// code of a pass may add vectors that it reads (SIZETEX, SIZEDEST).
void CVertexProgram::write_pixel_vector_block(CodeList* list) {
  if (ps_vector_count <= 0) return;
  AddInst2(list, "struct constants_ps");
  AddInst2(list, "{");
  for (int i = 0; i < ps_vector_count && i < VP_PS_VECTORS; i++)
    if (ps_vector_names[i]) AddInst2F(list, "simd::float4 %s;", ps_vector_names[i]);
  AddInst2(list, "};");
  AddInst2(list, "");
}

void CVertexProgram::write_interpolator_record(int pass, uint32_t output_flags) {
  CodeList* h = &pixel_header_lines;
  if (metal_output) {
    AddInst2(h, "typedef struct");
    AddInst2(h, "{");
    AddInst2(h, "float4 p0 [[position]];");
    if (point_size_output) AddInst2(h, "float PSize[[point_size]];");
    for (const Interpolator& f : kInterpolators)
      if (output_flags & static_cast<uint32_t>(f.bit)) AddInst2(h, f.field);
    AddInst2F(h, "} VS_OUTPUT%d;", pass);
    return;
  }
  // HLSL: the same fields with their semantics.
  AddInst2F(h, "struct VS_OUTPUT%d", pass);
  AddInst2(h, "{");
  AddInst2(h, force_model3 ? "float4 p0 : SV_POSITION;" : "float4 p0 : POSITION;");
  static const char* const kSemantics[] = {"COLOR0",    "COLOR1",    "TEXCOORD0", "TEXCOORD1", "TEXCOORD2",
                                           "TEXCOORD3", "TEXCOORD4", "TEXCOORD5", "TEXCOORD6", "TEXCOORD7"};
  for (size_t i = 0; i < sizeof kInterpolators / sizeof kInterpolators[0]; i++) {
    if (!(output_flags & static_cast<uint32_t>(kInterpolators[i].bit))) continue;
    char field[32];
    qor::str_copy(field, kInterpolators[i].field);
    field[strlen(field) - 1] = 0;  // without the ';'
    AddInst2F(h, "%s : %s;", field, kSemantics[i]);
  }
  AddInst2(h, "};");
  AddInst2(h, "");
}

void CVertexProgram::header_open_psh(int pass, uint32_t header_flags, uint32_t output_flags) {
  if (!metal_output && !(header_flags & 0x2)) return;
  register_high_mark = 0;
  clear_symbols(variables);
  named_register_count = 0;
  temporary_mark = 0;
  memset(reserved_registers, 0, sizeof reserved_registers);
  memset(busy_registers, 0, sizeof busy_registers);
  used_registers[0] = 1;
  if (!metal_output) {
    // HLSL: "Out" is a named variable on r0, copied to o.Out at the end.
    var("Out", 1);
    used_registers[0] = 1;
    temporary_mark = named_register_count;
    if (depth_output) new_output_register("Depth", "o.Depth");
    write_hlsl_pixel_header(pass);
    return;
  }

  new_output_register("Out", "o.Out");
  if (depth_output) new_output_register("Depth", "o.Depth");
  CodeList* h = &pixel_header_lines;
  if (pass == 0) {
    for (int i = 0; i < ps_constant_count && i < VP_PS_CONSTANTS; i++) {
      if (!ps_constant_names[i] || !ps_constant_values[i]) continue;
      if (ps_constant_kinds[i] == 1) {
        AddInst2F(h, "constant float4  %s = { %s };", ps_constant_names[i], ps_constant_values[i]);
        continue;
      }
      const float* m = ps_matrix_floats[i];
      for (int c = 0; c < 4; c++)
        AddInst2F(h, "constant float4  %s%c = { %3.4f,%3.4f,%3.4f,%3.4f };", ps_constant_names[i], 'A' + c,
                  static_cast<double>(m[4 * c]), static_cast<double>(m[4 * c + 1]),
                  static_cast<double>(m[4 * c + 2]), static_cast<double>(m[4 * c + 3]));
    }
  }
  AddInst2(h, "");
  if (pass == 0) {
    AddInst2(h, "typedef struct");
    AddInst2(h, "{");
    AddInst2(h, "float4 Out[[color(0)]];");
    if (depth_output) AddInst2(h, "float Depth[[depth(less)]];");
    AddInst2(h, "} PS_OUTPUT;");
    AddInst2(h, "");
  }
  write_interpolator_record(pass, output_flags);
  AddInst2(h, "");
  AddInst2(h, "");
}

void CVertexProgram::header_open_pass(int n) {
  AddInst2F(&output_lines, "PASS P%d", n);
  AddInst2(&output_lines, "{");
}

void CVertexProgram::header_close() {
  AddInst2(&output_lines, "};");
  AddInst2(&output_lines, "");
}

void CVertexProgram::header_close_psh() { AddInst2(&output_lines, "};"); }

void CVertexProgram::header_end() {
  AddInst2(&output_lines, "");
  AddInst2(&output_lines, "}");
}

// The condition under which the fragment is discarded is the negation of
// the pass's alpha function; the reference is a literal in 0..1 or the x
// component of the pixel vector REFALPHA.
void CVertexProgram::write_alpha_test(CodeList* list, const char* tested, bool parameter_form) {
  const char* op;
  switch (RS.alpha_func) {
    case 558: op = ">="; break;  // LESS
    case 560: op = ">"; break;   // LEQUAL
    case 561: op = "<="; break;  // GREATER
    default: op = "<"; break;    // GEQUAL and every other function
  }
  if (parameter_form) {
    AddInst2F(list, "if (%s.a%sREFALPHA.x)", tested, op);
  } else {
    float ref = RS.alpha_ref == 500 ? 16.0f / 255.0f : static_cast<float>(RS.alpha_ref) * (1.0f / 255.0f);
    AddInst2F(list, "if (%s.a%s%3.3ff)", tested, op, static_cast<double>(ref));
  }
  AddInst2(list, "{");
  AddInst2F(list, "%s;", discard_statement);
  AddInst2(list, "}");
}
