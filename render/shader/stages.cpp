// The stages of a pass: the naming of stage inputs and outputs, then for each
// pass the vertex stage (sections, temporaries, skinning decoder, vertex
// shader functions) and the pixel stage ([SHADER] code or the code generated
// from the render states, alpha test, pixel shader functions). The Metal
// wrappers around the compiled code are in metalfunctions.cpp.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/textbuf.h"
#include "render/shader/stages.h"

namespace {

struct NamePair {
  const char* name;
  const char* translation;
};

// Stage names of the Metal output.
const NamePair kMetalOutputs[] = {
    {"oPos", "o.p0"},         {"oSize", "o.PSize"},     {"oDiffuse", "o.v0"},     {"oSpecular", "o.v1"},
    {"oTexture0", "o.t0"},    {"oTexture1", "o.t1"},    {"oTexture2", "o.t2"},    {"oTexture3", "o.t3"},
    {"oTexture4", "o.t4"},    {"oTexture5", "o.t5"},    {"oTexture6", "o.t6"},    {"oTexture7", "o.t7"},
    {"Position", "pixel.p0"}, {"Diffuse", "pixel.v0"},  {"Specular", "pixel.v1"}, {"Tex0", "pixel.t0"},
    {"Tex1", "pixel.t1"},     {"Tex2", "pixel.t2"},     {"Tex3", "pixel.t3"},     {"Tex4", "pixel.t4"},
    {"Tex5", "pixel.t5"},     {"Tex6", "pixel.t6"},     {"Tex7", "pixel.t7"},
};
const NamePair kMetalInputs[] = {
    {"iPos", "v0"},      {"iPos2", "v1"},     {"iWeights", "v1"},  {"iWIndices", "v2"},
    {"iNorm", "v3"},     {"iNorm2", "v4"},    {"iDiffuse", "v5"},  {"iSpecular", "v6"},
    {"iTexture0", "v7"}, {"iTexture1", "v8"}, {"iTexture2", "v9"}, {"Address", "a0.x"},
};

// Stage names of the Direct3D family and of the CPU emulation.
const NamePair kD3DOutputs[] = {
    {"oPos", "o.p0"},      {"oDiffuse", "o.v0"},  {"oSpecular", "o.v1"}, {"oTexture0", "o.t0"},
    {"oTexture1", "o.t1"}, {"oTexture2", "o.t2"}, {"oTexture3", "o.t3"}, {"oTexture4", "o.t4"},
    {"oTexture5", "o.t5"}, {"oTexture6", "o.t6"}, {"oTexture7", "o.t7"}, {"Position", "i.p0"},
    {"Diffuse", "i.v0"},   {"Specular", "i.v1"},  {"Tex0", "i.t0"},      {"Tex1", "i.t1"},
    {"Tex2", "i.t2"},      {"Tex3", "i.t3"},      {"Tex4", "i.t4"},      {"Tex5", "i.t5"},
    {"Tex6", "i.t6"},      {"Tex7", "i.t7"},
};
const NamePair kD3DPixel[] = {
    {"Position", "ip0"}, {"Diffuse", "iv0"}, {"Specular", "iv1"}, {"Tex0", "it0"},
    {"Tex1", "it1"},     {"Tex2", "it2"},    {"Tex3", "it3"},     {"Tex4", "it4"},
    {"Tex5", "it5"},     {"Tex6", "it6"},    {"Tex7", "it7"},
};

// Stage names of the CPU emulation: its registers.
const NamePair kEmulatorOutputs[] = {
    {"oPos", "oPos"},      {"oDiffuse", "oD0"},   {"oSpecular", "oD1"},
    {"oTexture0", "oT0"},  {"oTexture1", "oT1"},  {"oTexture2", "oT2"},
};
const NamePair kEmulatorInputs[] = {
    {"iPos", "v0"},      {"iWeights", "v1"},  {"iWIndices", "v2"},  {"iNorm", "v3"},
    {"iNorm2", "v4"},    {"iDiffuse", "v5"},  {"iSpecular", "v6"},  {"iTexture0", "v7"},
    {"iTexture1", "v8"}, {"iTexture2", "v9"}, {"Address", "a0.x"},
};

// Stage names of the OpenGL family.
const NamePair kGLInputs[] = {
    {"iPos", "VertexPosition"},        {"iNorm", "vec3(VertexNormal)"},
    {"iPos2", "VertexPosition2"},      {"iNorm2", "vec3(VertexNormal2)"},
    {"iDiffuse", "VertexColor"},       {"iSpecular", "VertexSecondaryColor"},
    {"iTexture0", "vec2(MultiTexCoord0)"}, {"iTexture1", "vec2(MultiTexCoord1)"},
    {"iTexture2", "vec2(MultiTexCoord2)"}, {"iTexture3", "vec2(MultiTexCoord3)"},
    {"iWeights", "Weights"},           {"iWIndices", "WIndices"},
    {"Address", "A0.x"},
};
const NamePair kGLOutputs[] = {
    {"oPos", "gl_Position"},           {"oDiffuse", "gl_FrontColor"},
    {"oSpecular", "gl_FrontSecondaryColor"},
    {"oTexture0", "gl_TexCoord[0]"},   {"oTexture1", "gl_TexCoord[1]"},
    {"oTexture2", "gl_TexCoord[2]"},   {"oTexture3", "gl_TexCoord[3]"},
    {"oTexture4", "gl_TexCoord[4]"},   {"oTexture5", "gl_TexCoord[5]"},
    {"oTexture6", "gl_TexCoord[6]"},   {"oTexture7", "gl_TexCoord[7]"},
    {"Tex0", "gl_TexCoord[0]"},        {"Tex1", "gl_TexCoord[1]"},
    {"Tex2", "gl_TexCoord[2]"},        {"Tex3", "gl_TexCoord[3]"},
    {"Tex4", "gl_TexCoord[4]"},        {"Tex5", "gl_TexCoord[5]"},
    {"Tex6", "gl_TexCoord[6]"},        {"Tex7", "gl_TexCoord[7]"},
    {"Diffuse", "gl_Color"},           {"Specular", "gl_SecondaryColor"},
    {"Position", "gl_FragCoord"},
};

// Output bits of the vertex sections, in compile order.
const int32_t kSectionOutputBits[11] = {0x4,   0x10,  0x20,     0x40,     0x80,    0x100,
                                        0x200, 0x400, 0x100000, 0x200000, 0x400000};
const char* const kSectionNames[11] = {"POSITION", "DIFFUSE",  "SPECULAR", "MAPPING0",
                                       "MAPPING1", "MAPPING2", "MAPPING3", "MAPPING4",
                                       "MAPPING5", "MAPPING6", "MAPPING7"};

// The float-packed bone decoding, top to bottom (the first line is chosen by
// the target).
const char* const kSkinningDecoder[] = {
    "WInd.w  = int(IWeights.w/2.0);", "Weights.w = IWeights.w - (float(WInd.w)*2.0);",
    "WInd.z  = int(IWeights.z/2.0);", "Weights.z = IWeights.z - (float(WInd.z)*2.0);",
    "WInd.y  = int(IWeights.y/2.0);", "Weights.y = IWeights.y - (float(WInd.y)*2.0);",
    "WInd.x  = int(IWeights.x/2.0);", "Weights.x = IWeights.x - (float(WInd.x)*2.0);",
};
const char* const kByteDecoder[] = {
    "uint twi = i.v2;",
    "WInd.x  = ((twi*16777216)/16777216);",
    "WInd.y  = ((twi*65536)/16777216);",
    "WInd.z  = ((twi*256)/16777216);",
    "WInd.w  = ((twi/16777216));",
};

template <size_t N>
void append_pairs(CVertexProgram* vp, int32_t (CVertexProgram::*add)(const char*, const char*),
                  const NamePair (&pairs)[N]) {
  for (const NamePair& p : pairs) (vp->*add)(p.name, p.translation);
}

void prepend(CodeList* list, const char* text) { prepend_line(list, text); }

// Prepends the lines so that they read top to bottom in the order given.
void prepend_block(CodeList* list, const char* const* lines, int n) {
  for (int i = n - 1; i >= 0; i--) prepend(list, lines[i]);
}

}  // namespace

bool prepend_line(CodeList* list, const char* text) {
  Code line;
  if (!qor::str_copy(line.text, text)) return false;
  list->AddFirst(line);
  return true;
}

void CVertexProgram::setIO(int32_t mode) {
  reset_stage_state();
  if (mode & 0x1000000) {
    append_pairs(this, &CVertexProgram::new_output_register, kMetalOutputs);
    for (size_t i = 12; i < sizeof kMetalOutputs / sizeof kMetalOutputs[0]; i++)
      new_output2_register(kMetalOutputs[i].name, kMetalOutputs[i].translation);
    append_pairs(this, &CVertexProgram::new_input_register, kMetalInputs);
  }
  if (mode & 0x2) {
    append_pairs(this, &CVertexProgram::new_output_register, kD3DOutputs);
    append_pairs(this, &CVertexProgram::new_output2_register, kD3DPixel);
    new_input_register("Address", "a0.x");
  }
  if (mode & 0x4000) {
    // The emulator reads its operands in the vertex assembly syntax; it has
    // no pixel stage.
    append_pairs(this, &CVertexProgram::new_output_register, kEmulatorOutputs);
    append_pairs(this, &CVertexProgram::new_input_register, kEmulatorInputs);
  }
  if (mode & 0x1) {
    append_pairs(this, &CVertexProgram::new_input_register, kGLInputs);
    append_pairs(this, &CVertexProgram::new_output_register, kGLOutputs);
    if (depth_output) new_output_register("Depth", "gl_FragDepth");
    // A point size written by the effect goes to GLSL's own output (left a
    // register, a float assigned to it does not compile).
    if (point_size_output) new_output_register("oSize", "gl_PointSize");
  }
}

// The per-effect records of the stages start empty for every translation.
void CVertexProgram::reset_stage_state() {
  memset(vertex_output_flags, 0, sizeof vertex_output_flags);
  vertex_header_flags = 0;
  register_high_mark = 0;
  memset(entry_line_marks, 0, sizeof entry_line_marks);
  memset(pass_vs_function_count, 0, sizeof pass_vs_function_count);
  memset(pass_ps_function_count, 0, sizeof pass_ps_function_count);
  memset(function_line_marks, 0, sizeof function_line_marks);
  memset(render_state_route, 0, sizeof render_state_route);
  memset(hlsl_pixel_copies, 0, sizeof hlsl_pixel_copies);
  memset(gl_pass_fsr_mode, 0, sizeof gl_pass_fsr_mode);
  memset(section_line_marks, 0, sizeof section_line_marks);
}

void CVertexProgram::clear_statement_state() {
  vector_variable_count = float_variable_count = 0;
  clear_symbols(variables);
  clear_symbols(macro_variables);
  named_register_count = 0;
  memset(reserved_registers, 0, sizeof reserved_registers);
  memset(busy_registers, 0, sizeof busy_registers);
}

int32_t CVertexProgram::pass_output_flags(int pass) const {
  int32_t flags = 0;
  for (int s = 0; s < 11; s++)
    if (section_texts[selected_technique][pass][SECTION_POSITION + s]) flags |= kSectionOutputBits[s];
  return flags;
}

// Prepends "float4 rN;" for every temporary the list assigns, lowest first.
// `consult_used` also asks the used flag of the register.
void CVertexProgram::declare_temporaries(CodeList* list, int highest, bool consult_used) {
  for (int n = highest; n >= 0; n--) {
    if (consult_used && !used_registers[n]) continue;
    if (!IsRegisterIn(n, list)) continue;
    char line[32];
    snprintf(line, sizeof line, "float4 r%d;", n);
    prepend(list, line);
  }
}

// The bone decoder at the top of the pass code, and its declarations (the
// Metal ones belong to the function wrapper: empty placeholders here).
void CVertexProgram::skinning_block(int pass, CodeList* list) {
  bool floats = force_model3 != 0;
  bool hlsl = !metal_output && pass == 0;
  if (hlsl) {
    AddInst2(&vertex_header_lines, "static int4 WInd;");
    if (floats) AddInst2(&vertex_header_lines, "static float4 Weights;");
  } else {
    AddInst2(&vertex_header_lines, "");
    if (floats) AddInst2(&vertex_header_lines, "");
  }
  if (floats) {
    prepend_block(list, kSkinningDecoder, 8);
    prepend(list, metal_output ? "float4 IWeights = indexed.v1;" : "float4 IWeights = i.v1;");
    prepend(list, "");
    prepend(list, "");
  } else {
    prepend_block(list, kByteDecoder, 5);
    prepend(list, "");
  }
}

// Compiles the shader functions of a pass into `out`: header, "{", the
// temporaries, the body, "}", an empty line each. `stage` 0 vertex, 1 pixel.
void CVertexProgram::compile_functions(Macro* table, int32_t count, int pass, CodeList* out, int stage) {
  int32_t (*marks)[VP_PASS_LISTS] = function_line_marks[stage];
  marks[0][pass] = 0;
  for (int k = 0; k < count && k < VP_FUNCTIONS; k++) {
    memset(reserved_registers, 0, sizeof reserved_registers);
    memset(busy_registers, 0, sizeof busy_registers);
    memset(used_registers, 0, sizeof used_registers);
    function_done = 0;
    if (stage == 0) compile_function(&table[k], &function_scratch_lines);
    else compile_psfunction(&table[k], &function_scratch_lines);
    function_done = 1;
    unused_variables();
    declare_temporaries(&function_scratch_lines, VP_REGISTERS - 1, true);
    prepend(&function_scratch_lines, "{");
    AddInst2(&function_scratch_lines, "}");
    Code header;
    if (!qor::str_copy(header.text, function_header)) syntax_error(table[k].name, "function header too long");
    function_scratch_lines.AddFirst(header);
    for (CElement<Code>* e = function_scratch_lines.first; e; e = e->next) out->Add(e->data);
    marks[k + 1][pass] = marks[k][pass] + function_scratch_lines.count + 1;
    function_scratch_lines.Free();
    AddInst2(out, "");
  }
}

void CVertexProgram::compile_vertex_stage(int pass, int32_t header_mode) {
  if (pass < 0 || pass >= VP_PASSES) return;
  char** sections = section_texts[selected_technique][pass];
  current_pass = pass;
  constant_use[pass] = ConstantUse{};
  if (sections[SECTION_SHADER]) parse_inner_func(sections[SECTION_SHADER], sections[SECTION_PSFUNCTIONS]);
  parse_inner_func_position(sections[SECTION_POSITION]);
  RS = pass_render_states[selected_technique][pass];
  clear_statement_state();
  int32_t flags = pass_output_flags(pass);
  vertex_output_flags[pass] = flags;

  if (target_family == TARGET_D3D && model3) {
    if (pass == 0) header_open_vsh(0, static_cast<uint32_t>(header_mode), static_cast<uint32_t>(flags));
  } else if (target_family == TARGET_GL) {
    header_open_vsh(pass, static_cast<uint32_t>(header_mode), static_cast<uint32_t>(flags));
  }
  // The OpenGL family and the CPU emulation have their own vertex stage.
  if (target_family == TARGET_GL) {
    compile_gl_vertex_stage(pass);
    return;
  }
  if (target_family == TARGET_EMULATION) {
    compile_emulation_vertex_stage(pass);
    return;
  }

  compile_render_state(selected_technique, pass, &render_state_lines[pass]);
  pixel_output_written = 0;
  pixel_stage = 0;
  statement_mode = 1;
  parse_script_vs_functions(sections[SECTION_FUNCTIONS]);
  memset(used_registers, 0, sizeof used_registers);
  defined_count = 0;

  CodeList* code = &vertex_lines[pass];
  for (int s = 0; s < 11; s++) {
    if (!sections[SECTION_POSITION + s]) continue;
    qor::str_copy(scope_name, kSectionNames[s]);
    compile_script(sections[SECTION_POSITION + s], code);
  }
  unused_variables();

  prepend(code, "");
  if (skinning) skinning_block(pass, code);
  prepend(code, "");
  if (!metal_output) {
    static const int32_t kClearBits[10] = {0x400000, 0x200000, 0x100000, 0x400, 0x200,
                                           0x100,    0x80,     0x40,     0x20,  0x10};
    static const char* const kClearNames[10] = {"t7", "t6", "t5", "t4", "t3", "t2", "t1", "t0", "v1", "v0"};
    for (int i = 0; i < 10; i++) {
      if (!(flags & kClearBits[i])) continue;
      char line[64];
      snprintf(line, sizeof line, "o.%s = float4(0.0f,0.0f,0.0f,0.0f);", kClearNames[i]);
      prepend(code, line);
    }
  }
  declare_temporaries(code, VP_REGISTERS - 1, true);
  prepend(code, "");
  char line[64];
  snprintf(line, sizeof line, "VS_OUTPUT%d o;", pass);
  prepend(code, line);
  if (metal_output) {
    if (vs_function_count > 0) prepend(code, "{");
  } else {
    snprintf(line, sizeof line, "VS_OUTPUT%d RenderPassVS%d(VS_INPUT i)", pass, pass);
    prepend(code, "{");
    prepend(code, line);
  }
  AddInst2(code, "");
  if (!metal_output) {
    if (flags & 0x10) AddInst2(code, "o.v0 = clamp( o.v0, 0.0f, 1.0f);");
    AddInst2(code, "return o;");
    AddInst2(code, "}");
  }

  pass_vs_function_count[pass] = vs_function_count;
  if (sections[SECTION_FUNCTIONS]) compile_functions(vs_functions, vs_function_count, pass, &vertex_function_lines[pass], 0);
  if (metal_output) assemble_vertex_function(pass);
}

// The alpha test at the end of the pixel code: the fragment is discarded
// when the pass's alpha function rejects its alpha.
void CVertexProgram::compile_alpha_test(int pass, bool render_state_route_taken) {
  if (RS.alpha_test != 508 || !force_model3) return;
  // A reference given as a variable reads the pixel vector REFALPHA, which
  // the declarations add when the first pass's reference is a variable.
  bool parameter = RS.alpha_ref == RS_UNKNOWN && is_psvector("REFALPHA") >= 0;
  const char* tested = (!render_state_route_taken && metal_output) ? "o.Out" : "r0";
  write_alpha_test(&pixel_lines[pass], tested, parameter);
}

void CVertexProgram::compile_pixel_stage(int pass) {
  if (pass < 0 || pass >= VP_PASSES) return;
  if (target_family == TARGET_GL) {
    compile_gl_pixel_stage(pass);
    return;
  }
  if (target_family != TARGET_D3D) return;
  char** sections = section_texts[selected_technique][pass];
  uint32_t header_flags = static_cast<uint32_t>(vertex_format) | 0x2;
  uint32_t outputs = static_cast<uint32_t>(vertex_output_flags[pass]);
  CodeList* code = &pixel_lines[pass];
  current_pass = pass;

  if (sections[SECTION_SHADER]) {
    header_open_psh(pass, header_flags, outputs);
    parse_script_ps_functions(sections[SECTION_PSFUNCTIONS]);
    pixel_stage = 1;
    statement_mode = 1;
    defined_count = 0;
    // The pixel program declares its own floats and matrices: a name the
    // vertex program declared is still undeclared here.
    vector_variable_count = float_variable_count = 0;
    qor::str_copy(scope_name, "SHADER");
    compile_script(sections[SECTION_SHADER], code);
    unused_variables();
    compile_alpha_test(pass, false);
    if (!metal_output) AddInst2(code, "o.Out = r0;");
    prepend(code, "");
    declare_temporaries(code, VP_REGISTERS - 1, true);
    prepend(code, "");

    pass_ps_function_count[pass] = ps_function_count;
    if (sections[SECTION_PSFUNCTIONS]) {
      pixel_stage = 1;
      compile_functions(ps_functions, ps_function_count, pass, &pixel_function_lines[pass], 1);
    }
    pixel_stage = 0;
    if (metal_output) {
      if (ps_function_count > 0 || fsr) assemble_fragment_class(pass);
      else assemble_fragment_flat(pass);
    } else {
      compile_hlsl_pixel_main(pass, false);
    }
  } else if (force_model3) {
    render_state_route[pass] = 1;
    header_open_psh(pass, header_flags, outputs);
    statement_mode = 1;
    if (compile_render_state_pixelshader(selected_technique, pass, code)) {
      if (!metal_output) write_hlsl_pixel_statics(pass);
      compile_alpha_test(pass, true);
      AddInst2(code, "o.Out = r0;");
      prepend(code, "");
      declare_temporaries(code, 4, false);
      prepend(code, "");
      if (metal_output) assemble_fragment_render_state(pass);
      else compile_hlsl_pixel_main(pass, true);
    }
  } else {
    write_interpolator_record(pass, outputs);
  }
  pixel_output_written = 0;
}
