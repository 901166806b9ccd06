// The HLSL outputs of a translated effect: the pixel main function of each
// pass (written while the pass compiles) and the stand-alone shader-model-4
// vertex and pixel programs of one pass (get_string_mega_vs / _ps).
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/textbuf.h"
#include "render/shader/stages.h"

namespace {

void append_every(CodeList* to, const CodeList& from) {
  for (CElement<Code>* e = from.first; e; e = e->next) to->Add(e->data);
}

// The interpolated values of the pixel stage, in the order the statics are
// declared and the copies prepended.
struct Interpolated {
  int32_t bit;
  const char* name;  // static and field: "t7" gives "it7" and "i.t7"
};
const Interpolated kInterpolated[10] = {
    {0x400000, "t7"}, {0x200000, "t6"}, {0x100000, "t5"}, {0x400, "t4"}, {0x200, "t3"},
    {0x100, "t2"},    {0x80, "t1"},     {0x40, "t0"},     {0x20, "v1"},  {0x10, "v0"},
};

struct InterpolatorField {
  int32_t bit;
  const char* line;
};
const InterpolatorField kInterpolatorFields[10] = {
    {0x10, "float4 v0 : COLOR0;"},        {0x20, "float4 v1 : COLOR1;"},
    {0x40, "float4 t0 : TEXCOORD0;"},     {0x80, "float4 t1 : TEXCOORD1;"},
    {0x100, "float4 t2 : TEXCOORD2;"},    {0x200, "float4 t3 : TEXCOORD3;"},
    {0x400, "float4 t4 : TEXCOORD4;"},    {0x100000, "float4 t5 : TEXCOORD5;"},
    {0x200000, "float4 t6 : TEXCOORD6;"}, {0x400000, "float4 t7 : TEXCOORD7;"},
};

struct InputField {
  int32_t bit;
  const char* line;
};
const InputField kInputFields[] = {
    {VF_XYZ, "float4 v0 : POSITION;"},     {VF_BLEND, "float4 v1 : BLENDWEIGHT;"},
    {VF_BLEND, "DWORD v2 : BLENDINDICES;"}, {VF_NORMAL, "float3 v3 : NORMAL;"},
    {VF_DIFFUSE, "float4 v5 : COLOR0;"},   {VF_SPECULAR, "float4 v6 : COLOR1;"},
    {VF_TEX0, "float2 v7 : TEXCOORD0;"},   {VF_TEX1, "float2 v8 : TEXCOORD1;"},
    {VF_TEX2, "float2 v9 : TEXCOORD2;"},   {VF_TEX3, "float2 v10 : TEXCOORD3;"},
};
const char* const kMorphInputFields[] = {
    "float4 v0 : POSITION0;", "float3 v3 : NORMAL0;", "float2 v7 : TEXCOORD0;",
    "float4 v1 : POSITION1;", "float3 v4 : NORMAL1;", "float2 v8 : TEXCOORD1;",
};

bool trigo_used(const ConstantUse& u, const char* name) {
  if (!strcmp(name, "trigo_mod")) return u.trigo_mod;
  if (!strcmp(name, "trigo_cst")) return u.trigo_cst;
  if (!strcmp(name, "trigo_cst2")) return u.trigo_cst2;
  if (!strcmp(name, "trigo_cst3")) return u.trigo_cst3;
  return u.trigo_cst4;
}

// The FSR texts that the pass's pixel code and shader functions call, put
// before its shader functions (each filter once: the texts are guarded).
void prepend_fsr_texts(CVertexProgram& vp, int pass) {
  CodeList& functions = vp.pixel_function_lines[pass];
  auto calls = [&](const char* name) {
    return names_word_in(vp.pixel_lines[pass], name) || names_word_in(functions, name);
  };
  const bool easu = calls("FsrEasuF"), rcas = calls("FsrRcasF");
  if (!easu && !rcas && !vp.fsr_level0 && !vp.fsr_level1) return;
  CodeList merged;
  if (easu || !rcas) vp.append_fsr_texts(&merged, easu ? 1 : 0);
  if (rcas) vp.append_fsr_texts(&merged, 2);
  vp.AddInst2(&merged, "");
  append_every(&merged, functions);
  functions.Free();
  append_every(&functions, merged);
  merged.Free();
}

}  // namespace

// The vertex input names of the HLSL programs (the fields of VS_INPUT).
void CVertexProgram::hlsl_input_names(uint32_t header_flags) {
  empty_stage_inputs();
  if (header_flags & VF_MORPH) {
    new_input_register("iPos", "i.v0");
    new_input_register("iPos2", "i.v1");
    new_input_register("iNorm", "float3(i.v3)");
    new_input_register("iNorm2", "float3(i.v4)");
    new_input_register("iTexture0", "float2(i.v7)");
    return;
  }
  new_input_register("iPos", "i.v0");
  if (header_flags & VF_BLEND) {
    new_input_register("iWeights", force_model3 ? "Weights" : "i.v1");
    new_input_register("iWIndices", "WInd");
  }
  // The narrower fields are read through their constructor, so that the
  // statement compiler knows their width (HLSL widens no vector).
  new_input_register("iNorm", "float3(i.v3)");
  new_input_register("iDiffuse", "i.v5");
  new_input_register("iSpecular", "i.v6");
  new_input_register("iTexture0", "float2(i.v7)");
  new_input_register("iTexture1", "float2(i.v8)");
  new_input_register("iTexture2", "float2(i.v9)");
  new_input_register("iTexture3", "float2(i.v10)");
}

// Pass 0 declares the global copies of the interpolated values that the
// shader functions read (they cannot see the input record).
void CVertexProgram::write_hlsl_pixel_statics(int pass) {
  if (pass < 0 || pass >= VP_PASS_LISTS) return;
  hlsl_pixel_copies[pass] = pixel_output_written ? 1 : 0;
  if (pass != 0) return;
  int32_t outputs = vertex_output_flags[pass];
  if (pixel_output_written)
    for (const Interpolated& v : kInterpolated)
      if (outputs & v.bit) AddInst2F(&vertex_header_lines, "static float4 i%s;", v.name);
  if (depth_output) AddInst2(&vertex_header_lines, "static float4 ip0;");
}

void CVertexProgram::write_hlsl_vertex_header(uint32_t header_flags) {
  // The Metal pixel-vector block has no place in the HLSL header.
  ps_block_mark = -1;
  CodeList* h = &vertex_header_lines;
  for (char* const* names : {texture_names, vs_texture_names}) {
    AddInst2(&output_lines, "");
    for (int i = 0; i < VP_TEXTURES; i++)
      if (names[i]) AddInst2F(h, force_model3 ? "Texture2D %s;" : "Texture %s;", names[i]);
  }
  AddInst2(&output_lines, "");
  for (int i = 0; i < vs_constant_slots && i < VP_CONSTANT_SLOTS; i++) {
    const char* name = vs_constant_names[i];
    if (!name) continue;
    if (vs_constant_values[i]) {
      if (!is_trigo_constant(name)) AddInst2F(h, "float4 %s = { %s };", name, vs_constant_values[i]);
      continue;
    }
    int code = vs_constant_types[i] & 0xFFFF;
    int count = (vs_constant_types[i] >> 16) & 0xFFFF;
    int length = (code >= 0 && code < 4) ? LENGTH_VAR[code] : 0;
    if (length != 1 && length != 4) continue;
    const char* type = length == 4 ? "float4x4" : "float4";
    if (count) AddInst2F(h, "%s %s[%d];", type, name, count);
    else AddInst2F(h, "%s %s;", type, name);
  }
  CodeList* in = &input_struct_lines;
  AddInst2(in, "struct VS_INPUT");
  AddInst2(in, "{");
  if (header_flags & VF_MORPH) {
    for (const char* line : kMorphInputFields) AddInst2(in, line);
  } else {
    for (const InputField& f : kInputFields) {
      if (!(header_flags & static_cast<uint32_t>(f.bit))) continue;
      if (force_model3 && !strncmp(f.line, "DWORD", 5)) continue;
      AddInst2(in, f.line);
    }
  }
  AddInst2(in, "};");
}

void CVertexProgram::write_hlsl_pixel_header(int pass) {
  CodeList* h = &pixel_header_lines;
  // The declarations are shared by the passes of the effect file: pass 0
  // writes them (the pixel vectors too, so that a later pass does not
  // declare them again).
  if (pass == 0) {
    for (int i = 0; i < ps_constant_count && i < VP_PS_CONSTANTS; i++) {
      if (!ps_constant_names[i] || !ps_constant_values[i]) continue;
      AddInst2F(h, ps_constant_kinds[i] == 1 ? "float4  %s = { %s };" : "float4x4  %s = { %s };",
                ps_constant_names[i], ps_constant_values[i]);
    }
    AddInst2(h, "");
    for (int i = 0; i < ps_vector_count && i < VP_PS_VECTORS; i++)
      if (ps_vector_names[i]) AddInst2F(h, "float4 %s;", ps_vector_names[i]);
    AddInst2(h, "");
    AddInst2(h, "struct PS_OUTPUT");
    AddInst2(h, "{");
    AddInst2(h, force_model3 ? "float4 Out : SV_Target;" : "float4 Out : COLOR0;");
    if (depth_output) AddInst2(h, force_model3 ? "float Depth : SV_Depth;" : "float Depth : DEPTH;");
    AddInst2(h, "};");
    AddInst2(h, "");
  }
  write_interpolator_record(pass, static_cast<uint32_t>(vertex_output_flags[pass]));
  if (pass != 0) return;
  if (force_model3) {
    static const char* const kSamplers[] = {"SamplerState smp",   "{", "Filter = MIN_MAG_MIP_LINEAR;",
                                            "AddressU = Wrap;",   "AddressV = Wrap;", "};", "",
                                            "SamplerState smpvs", "{", "Filter = MIN_MAG_LINEAR_MIP_POINT;",
                                            "AddressU = Wrap;",   "AddressV = Wrap;", "};", ""};
    for (const char* line : kSamplers) AddInst2(h, line);
    return;
  }
  for (int pass_kind = 0; pass_kind < 2; pass_kind++) {
    char* const* names = pass_kind ? vs_texture_names : texture_names;
    const int count = pass_kind ? vs_texture_count : texture_count;
    for (int i = 0; i < count && i < VP_TEXTURES; i++) {
      AddInst2F(h, pass_kind ? "sampler svs%d = " : "sampler s%d = ", i);
      AddInst2(h, "sampler_state");
      AddInst2(h, "{");
      AddInst2F(h, "Texture = <%s>;", names[i] ? names[i] : "");
      AddInst2(h, pass_kind ? "MipFilter = POINT;" : "MipFilter = LINEAR;");
      AddInst2(h, "MinFilter = LINEAR;");
      AddInst2(h, "MagFilter = LINEAR;");
      AddInst2(h, "};");
    }
    AddInst2(h, "");
  }
}

void CVertexProgram::compile_hlsl_pixel_main(int pass, bool render_state_route_taken) {
  if (pass < 0 || pass >= VP_PASS_LISTS) return;
  if (!render_state_route_taken) write_hlsl_pixel_statics(pass);
  if (!render_state_route_taken && model3 && force_model3) prepend_fsr_texts(*this, pass);
  // Pixel vectors that the pass code asked for after pass 0 wrote the
  // declarations (the FSR sizes) are declared with them.
  for (int i = 0; i < ps_vector_count && i < VP_PS_VECTORS; i++) {
    const char* name = ps_vector_names[i];
    if (name && !names_word_in(pixel_header_lines, name)) AddInst2F(&pixel_header_lines, "float4 %s;", name);
  }
  CodeList* code = &pixel_lines[pass];
  int32_t outputs = vertex_output_flags[pass];
  if (hlsl_pixel_copies[pass])
    for (const Interpolated& v : kInterpolated) {
      if (!(outputs & v.bit)) continue;
      char line[32];
      snprintf(line, sizeof line, "i%s = i.%s;", v.name, v.name);
      prepend_line(code, line);
    }
  if (depth_output) prepend_line(code, "ip0 = i.p0;");
  AddInst2(code, "return o;");
  AddInst2(code, "}");
  prepend_line(code, "PS_OUTPUT o;");
  prepend_line(code, "{");
  char header[64];
  snprintf(header, sizeof header, "PS_OUTPUT RenderPassPS%d(VS_OUTPUT%d i)", pass, pass);
  prepend_line(code, header);
}

void CVertexProgram::write_mega_interpolators(int pass) {
  CodeList* out = &output_lines;
  AddInst2F(out, "struct VS_OUTPUT%d", pass);
  AddInst2(out, "{");
  AddInst2(out, force_model3 ? "float4 p0 : SV_POSITION;" : "float4 p0 : POSITION;");
  for (const InterpolatorField& f : kInterpolatorFields)
    if (vertex_output_flags[pass] & f.bit) AddInst2(out, f.line);
  AddInst2(out, "};");
  AddInst2(out, "");
}

char* CVertexProgram::get_string_mega_vs(int pass) {
  if (pass < 0 || pass >= VP_PASS_LISTS) return nullptr;
  uint8_t failed_before = error_syntax;
  output_lines.Free();
  CodeList* out = &output_lines;

  AddInst2(out, "cbuffer vs_constants : register(b0)");
  AddInst2(out, "{");
  for (int i = 0; i < vs_constant_slots && i < VP_CONSTANT_SLOTS; i++) {
    if (!vs_constant_names[i] || vs_constant_values[i]) continue;
    int code = vs_constant_types[i] & 0xFFFF;
    int count = (vs_constant_types[i] >> 16) & 0xFFFF;
    int length = (code >= 0 && code < 4) ? LENGTH_VAR[code] : 0;
    if (length != 1 && length != 4) continue;
    const char* type = length == 4 ? "float4x4" : "float4";
    if (count) AddInst2F(out, "%s %s[%d];", type, vs_constant_names[i], count);
    else AddInst2F(out, "%s %s;", type, vs_constant_names[i]);
  }
  AddInst2(out, "};");
  AddInst2(out, "");

  bool any = false;
  const ConstantUse& use = constant_use[pass];
  for (int i = 0; i < vs_constant_slots && i < VP_CONSTANT_SLOTS; i++) {
    const char* name = vs_constant_names[i];
    if (!name || !vs_constant_values[i]) continue;
    if (is_trigo_constant(name) && !trigo_used(use, name)) continue;
    AddInst2F(out, "static const float4 %s = { %s };", name, vs_constant_values[i]);
    any = true;
  }
  if (any) AddInst2(out, "");

  any = false;
  for (int i = 0; i < VP_TEXTURES; i++) {
    if (!vs_texture_names[i]) continue;
    AddInst2F(out, "Texture2D %s : register(t%d);", vs_texture_names[i], i);
    any = true;
  }
  AddInst2(out, "");
  if (any) {
    AddInst2(out, "SamplerState smpvs : register(s0);");
    AddInst2(out, "");
  }
  AddInst2(out, "");

  if (skinning) {
    AddInst2(out, "static int4 WInd;");
    AddInst2(out, "static float4 Weights;");
    AddInst2(out, "");
  }

  AddInst2(out, "struct VS_INPUT");
  AddInst2(out, "{");
  if (vertex_header_flags & VF_MORPH) {
    for (const char* line : kMorphInputFields) AddInst2(out, line);
  } else {
    for (const InputField& f : kInputFields) {
      if (!(vertex_header_flags & static_cast<uint32_t>(f.bit))) continue;
      if (force_model3 && !strncmp(f.line, "DWORD", 5)) continue;
      AddInst2(out, f.line);
    }
  }
  AddInst2(out, "};");
  AddInst2(out, "");

  write_mega_interpolators(pass);
  append_every(out, vertex_function_lines[pass]);
  AddInst2(out, "");
  append_every(out, vertex_lines[pass]);
  AddInst2(out, "");

  if (error_syntax && !failed_before) {
    translated = 0;
    return nullptr;
  }
  return join_output_lines();
}

char* CVertexProgram::get_string_mega_ps(int pass) {
  if (pass < 0 || pass >= VP_PASS_LISTS) return nullptr;
  uint8_t failed_before = error_syntax;
  output_lines.Free();
  CodeList* out = &output_lines;

  if (ps_vector_count >= 1) {
    AddInst2(out, "cbuffer ps_constants : register(b0)");
    AddInst2(out, "{");
    for (int i = 0; i < ps_vector_count && i < VP_PS_VECTORS; i++)
      if (ps_vector_names[i]) AddInst2F(out, "float4 %s;", ps_vector_names[i]);
    AddInst2(out, "};");
    AddInst2(out, "");
  }

  bool textures = false;
  for (int i = 0; i < VP_TEXTURES; i++) {
    if (!texture_names[i]) continue;
    AddInst2F(out, "Texture2D %s : register(t%d);", texture_names[i], i);
    textures = true;
  }
  AddInst2(out, "");

  AddInst2(out, "struct PS_OUTPUT");
  AddInst2(out, "{");
  AddInst2(out, "float4 Out : SV_Target;");
  if (depth_output) AddInst2(out, "float Depth : SV_Depth;");
  AddInst2(out, "};");
  AddInst2(out, "");

  write_mega_interpolators(pass);

  if (textures) {
    AddInst2(out, "SamplerState smp : register(s0);");
    AddInst2(out, "");
  }

  bool any = false;
  for (int i = 0; i < ps_constant_count && i < VP_PS_CONSTANTS; i++) {
    const char* name = ps_constant_names[i];
    if (!name || !ps_constant_values[i]) continue;
    if (!strcmp(name, "zerocinq") && !constant_use[pass].zerocinq) continue;
    AddInst2F(out, ps_constant_kinds[i] == 1 ? "static const float4  %s = { %s };"
                                             : "static const float4x4  %s = { %s };",
              name, ps_constant_values[i]);
    any = true;
  }
  if (any) AddInst2(out, "");

  // The statics the pass's pixel main function copies into (the pass
  // remembers whether its shader functions named an interpolated value).
  any = false;
  if (hlsl_pixel_copies[pass])
    for (const Interpolated& v : kInterpolated)
      if (vertex_output_flags[pass] & v.bit) {
        AddInst2F(out, "static float4 i%s;", v.name);
        any = true;
      }
  if (depth_output) {
    AddInst2(out, "static float4 ip0;");
    any = true;
  }
  if (any) AddInst2(out, "");

  // The fixed-value constants of the effect that the pixel code reads (the
  // built-in trigonometric ones among them).
  any = false;
  for (int i = 0; i < vs_constant_slots && i < VP_CONSTANT_SLOTS; i++) {
    const char* name = vs_constant_names[i];
    if (!name || !vs_constant_values[i]) continue;
    if (!names_word_in(pixel_lines[pass], name) && !names_word_in(pixel_function_lines[pass], name)) continue;
    AddInst2F(out, "static const float4 %s = { %s };", name, vs_constant_values[i]);
    any = true;
  }
  if (any) AddInst2(out, "");

  append_every(out, pixel_function_lines[pass]);
  AddInst2(out, "");
  append_every(out, pixel_lines[pass]);
  AddInst2(out, "");

  if (error_syntax && !failed_before) {
    translated = 0;
    return nullptr;
  }
  return join_output_lines();
}
