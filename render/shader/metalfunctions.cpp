// The Metal vertex and fragment functions of a pass, wrapped around the
// compiled code: "RenderPassVS<n>" in its class form (with vertex shader
// functions) or flat form, and "RenderPassPS<n>" in its class, flat and
// render-state forms. The binding numbers are the ones the GPU back end
// binds: vertex records at buffer 0 (second stream 1), vertex constants at
// buffer 1 (2 with two streams), pixel constants at buffer 0, textures in
// declaration order, the linear sampler at 0 and the point sampler at 1.
//
// Every line goes through the bounded line formatting: a name too long for
// a line fails the translation with an error instead of overrunning it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/textbuf.h"
#include "render/shader/stages.h"

namespace {

// Parameter-list continuation lines.
const char* const kIndent32 = "                                ";
const char* const kIndent29 = "                             ";

bool is_matrix_constant(const CVertexProgram* vp, int i) {
  return vp->ps_constant_names[i] && vp->ps_constant_values[i] && vp->ps_constant_kinds[i] != 1;
}

// Puts every line of `head` in front of `list`, in order.
void put_in_front(CodeList* list, CodeList& head) {
  for (CElement<Code>* e = head.last; e; e = e->prev) list->AddFirst(e->data);
}

void append_all(CodeList* to, CodeList& from) {
  for (CElement<Code>* e = from.first; e; e = e->next) to->Add(e->data);
}

}  // namespace

void CVertexProgram::write_constant_defines(CodeList* list, const char* instance) {
  for (int i = 0; i < vs_constant_slots && i < VP_CONSTANT_SLOTS; i++)
    if (vs_constant_names[i] && !vs_constant_values[i])
      AddInst2F(list, "#define %s %s.%s", vs_constant_names[i], instance, vs_constant_names[i]);
}

// --- vertex function ------------------------------------------------------------

void CVertexProgram::assemble_vertex_function(int pass) {
  CodeList* e = &entry_lines[pass];
  CodeList* code = &vertex_lines[pass];
  bool two = (vertex_format & VF_MORPH) != 0;
  bool textures = vs_texture_count > 0;
  const char* in1 = two ? "VS_INPUT1" : "VS_INPUT";
  int constants_buffer = two ? 2 : 1;

  if (vs_function_count > 0) {
    AddInst2F(e, "struct VertexShader%d", pass);
    AddInst2(e, "{");
    AddInst2(e, "constant constants_t &cb;");
    AddInst2(e, "");
    for (const char* t : vs_texture_names)
      if (t) AddInst2F(e, "texture2d<float> %s;", t);
    AddInst2(e, "sampler s0;");
    write_constant_defines(e, "cb");
    AddInst2(e, "");
    if (skinning) {
      AddInst2(e, "int4 WInd;");
      AddInst2(e, "float4 Weights;");
    }
    AddInst2F(e, "thread %s &indexed;", in1);
    if (two) AddInst2(e, "thread VS_INPUT2 &indexed2;");
    AddInst2(e, "");
    const char* streams = two ? "thread VS_INPUT1 &v,thread VS_INPUT2 &v2," : "thread VS_INPUT &v,";
    if (textures) {
      AddInst2F(e, "VertexShader%d(%sconstant constants_t& c,", pass, streams);
      for (int i = 0; i < VP_TEXTURES; i++)
        if (vs_texture_names[i]) AddInst2F(e, "thread texture2d<float>& tex%d,", i);
      AddInst2(e, "thread sampler& smp0) :");
    } else {
      AddInst2F(e, "VertexShader%d(%sconstant constants_t& c) :", pass, streams);
    }
    AddInst2(e, "indexed(v),");
    if (two) AddInst2(e, "indexed2(v2),");
    if (textures) {
      AddInst2(e, "cb(c),");
      for (int i = 0; i < VP_TEXTURES; i++)
        if (vs_texture_names[i]) AddInst2F(e, "%s(tex%d),", vs_texture_names[i], i);
      AddInst2(e, "s0(smp0)");
    } else {
      AddInst2(e, "cb(c)");
    }
    AddInst2(e, "{");
    AddInst2(e, "};");
    AddInst2(e, "");
    append_all(e, vertex_function_lines[pass]);
    AddInst2(e, "");
    AddInst2F(e, "VS_OUTPUT%d main()", pass);
    put_in_front(code, *e);

    if (vertex_output_flags[pass] & 0x10) AddInst2(code, "o.v0 = clamp( o.v0, 0.0f, 1.0f);");
    AddInst2(code, "return o;");
    AddInst2(code, "}");
    AddInst2(code, "};");
    AddInst2(code, "");
    AddInst2F(code, "vertex VS_OUTPUT%d RenderPassVS%d(const device %s *vertex_array[[buffer(0)]],", pass, pass, in1);
    if (two) AddInst2F(code, "%sconst device VS_INPUT2 *vertex_array2[[ buffer(1) ]],", kIndent32);
    AddInst2F(code, "%sconstant constants_t& constants[[ buffer(%d) ]],", kIndent32, constants_buffer);
    if (textures) {
      for (int i = 0; i < VP_TEXTURES; i++)
        if (vs_texture_names[i]) AddInst2F(code, "%stexture2d<float> %s[[texture(%d)]],", kIndent32, vs_texture_names[i], i);
      AddInst2F(code, "%ssampler texsampler0[[sampler(1)]],", kIndent32);
    }
    AddInst2F(code, "%sunsigned int vid[[ vertex_id ]])", kIndent32);
    AddInst2(code, "{");
    AddInst2F(code, "%s vert(vertex_array[vid]);", in1);
    if (two) AddInst2(code, "VS_INPUT2 vert2(vertex_array2[vid]);");
    const char* args = two ? "vert,vert2,constants" : "vert,constants";
    if (textures) {
      AddInst2F(code, "VertexShader%d vs(%s,", pass, args);
      for (const char* t : vs_texture_names)
        if (t) AddInst2F(code, "%s,", t);
      AddInst2(code, "texsampler0);");
    } else {
      AddInst2F(code, "VertexShader%d vs(%s);", pass, args);
    }
    AddInst2(code, "return vs.main();");
    AddInst2(code, "}");
    return;
  }

  AddInst2F(e, "vertex VS_OUTPUT%d RenderPassVS%d(const device %s *vertex_array[[buffer(0)]],", pass, pass, in1);
  if (two) AddInst2F(e, "%sconst device VS_INPUT2 *vertex_array2[[ buffer(1) ]],", kIndent32);
  AddInst2F(e, "%sconstant constants_t& constants[[ buffer(%d) ]],", kIndent32, constants_buffer);
  int written = 0;
  for (const char* t : vs_texture_names)
    if (t) AddInst2F(e, "%stexture2d<float> %s[[texture(%d)]],", kIndent32, t, written++);
  AddInst2F(e, "%ssampler s0[[sampler(0)]],", kIndent32);
  AddInst2F(e, "%sunsigned int vid[[ vertex_id ]])", kIndent32);
  AddInst2(e, "{");
  AddInst2(e, "#define indexed vertex_array[vid]");
  if (two) AddInst2(e, "#define indexed2 vertex_array2[vid]");
  write_constant_defines(e, "constants");
  AddInst2(e, "");
  if (skinning) {
    AddInst2(e, "int4 WInd;");
    AddInst2(e, "float4 Weights;");
  }
  put_in_front(code, *e);
  if (vertex_output_flags[pass] & 0x10) AddInst2(code, "o.v0 = clamp( o.v0, 0.0f, 1.0f);");
  AddInst2(code, "return o;");
  AddInst2(code, "}");
}

// --- fragment function ------------------------------------------------------------

namespace {

// One line of an FSR text, the names FSR_SOURCE0 and FSR_SOURCE1 replaced by
// the textures of stages 0 and 1.
void append_fsr_line(CVertexProgram& vp, CodeList* list, std::string line) {
  const char* names[2] = {"FSR_SOURCE0", "FSR_SOURCE1"};
  const char* textures[2] = {vp.fsr_source0, vp.fsr_source1};
  for (int s = 0; s < 2; s++) {
    size_t n = strlen(names[s]);
    for (size_t at = line.find(names[s]); at != std::string::npos; at = line.find(names[s], at)) {
      const char* t = textures[s] ? textures[s] : "";
      line.replace(at, n, t);
      at += strlen(t);
    }
  }
  vp.AddInst2F(list, "%s", line.c_str());
}

}  // namespace

// The FSR helper functions that the sampling intrinsics called, one code
// line per non-empty line of each text: `mode` 1 the upscaler, 2 the
// sharpener; the Metal texts, the GLSL ones for the OpenGL family or the
// HLSL ones for the HLSL output.
void CVertexProgram::append_fsr_texts(CodeList* list, int32_t mode) {
  const bool hlsl = target_family == TARGET_D3D && !metal_output;
  const FsrTextSet set = target_family == TARGET_GL ? shader_functions_FSR_glsl
                         : hlsl                     ? shader_functions_FSR_hlsl
                                                    : shader_functions_FSR_metal();
  const char* texts[8];
  int n = 0;
  if (mode == 1 || mode == 2) {
    texts[n++] = set.header;
    texts[n++] = mode == 1 ? set.easu : set.rcas;
  }
  if (fsr_level0 || fsr_level1) texts[n++] = set.header_01;
  if (fsr_level0 && fsr_source0) texts[n++] = set.rcas_0;
  std::string warp;
  if (tiled && fsr_level0 && fsr_source0 && set.rcas_0_warp_samplebump) {
    const char* fmt = set.rcas_0_warp_samplebump;
    int size = snprintf(nullptr, 0, fmt, valueFSRRCASSample);
    if (size > 0) {
      warp.resize(static_cast<size_t>(size) + 1);
      snprintf(&warp[0], warp.size(), fmt, valueFSRRCASSample);
      warp.resize(static_cast<size_t>(size));
      texts[n++] = warp.c_str();
    }
  }
  if (fsr_level1 && fsr_source1) texts[n++] = set.rcas_1;
  for (int k = 0; k < n; k++) {
    if (!texts[k]) continue;
    for (const char* p = texts[k]; *p;) {
      const char* end = strchr(p, '\n');
      size_t len = end ? static_cast<size_t>(end - p) : strlen(p);
      if (len > 0) append_fsr_line(*this, list, std::string(p, len));
      p += len;
      if (*p) p++;
    }
  }
  // The texts guard their shared filter so that two of them fit one struct;
  // the next pass's struct needs the filter again. The HLSL effect file
  // holds every pass in one scope: there the first definitions stand.
  if (!hlsl && n > 0 && (mode == 1 || mode == 2 || fsr_level0 || fsr_level1))
    AddInst2(list, "#undef FSR_RCAS_CORE");
}

void CVertexProgram::assemble_fragment_class(int pass) {
  CodeList* e = &pixel_entry_lines[pass];
  CodeList* code = &pixel_lines[pass];
  bool vectors = ps_vector_count > 0;

  AddInst2F(e, "struct PixelShader%d", pass);
  AddInst2(e, "{");
  AddInst2F(e, "thread VS_OUTPUT%d &pixel;", pass);
  if (vectors) AddInst2(e, "constant constants_ps& ps;");
  for (const char* t : texture_names)
    if (t) AddInst2F(e, "texture2d<float> %s;", t);
  for (int i = 0; i < ps_vector_count && i < VP_PS_VECTORS; i++)
    AddInst2F(e, "#define %s ps.%s", ps_vector_names[i], ps_vector_names[i]);
  AddInst2(e, "sampler s0;");
  AddInst2(e, "sampler s1;");
  for (int i = 0; i < ps_constant_count && i < VP_PS_CONSTANTS; i++)
    if (is_matrix_constant(this, i)) AddInst2F(e, "float4x4  %s;", ps_constant_names[i]);
  AddInst2(e, "");
  AddInst2F(e, "PixelShader%d(thread VS_OUTPUT%d& in,", pass, pass);
  if (vectors) AddInst2(e, "constant constants_ps& c,");
  for (int k = 0; k < VP_TEXTURES; k++)
    if (texture_names[k]) AddInst2F(e, "thread texture2d<float>& tex%d,", k);
  AddInst2(e, "thread sampler& smp0,");
  AddInst2(e, "thread sampler& smp1) :");
  AddInst2(e, "pixel(in),");
  if (vectors) AddInst2(e, "ps(c),");
  for (int k = 0; k < VP_TEXTURES; k++)
    if (texture_names[k]) AddInst2F(e, "%s(tex%d),", texture_names[k], k);
  AddInst2(e, "s0(smp0),");
  AddInst2(e, "s1(smp1)");
  AddInst2(e, "{");
  for (int i = 0; i < ps_constant_count && i < VP_PS_CONSTANTS; i++) {
    if (!is_matrix_constant(this, i)) continue;
    const char* m = ps_constant_names[i];
    AddInst2F(e, "%s=float4x4(%sA,%sB,%sC,%sD);", m, m, m, m, m);
  }
  AddInst2(e, "};");
  AddInst2(e, "");
  append_all(e, pixel_function_lines[pass]);
  AddInst2(e, "");
  append_fsr_texts(e, fsr_mode);
  AddInst2(e, "");
  AddInst2(e, "PS_OUTPUT main()");

  prepend_line(code, "");
  prepend_line(code, "PS_OUTPUT o;");
  prepend_line(code, "{");
  put_in_front(code, *e);
  AddInst2(code, "return o;");
  AddInst2(code, "}");
  AddInst2(code, "};");
  AddInst2(code, "");
  AddInst2F(code, "fragment %s RenderPassPS%d(VS_OUTPUT%d in [[stage_in]],", depth_output ? "PS_OUTPUT" : "float4",
            pass, pass);
  if (vectors) AddInst2F(code, "%sconstant constants_ps& constants[[ buffer(0) ]],", kIndent29);
  int i = 0;
  for (const char* t : texture_names)
    if (t) AddInst2F(code, "%stexture2d<float> %s[[texture(%d)]],", kIndent29, t, i++);
  AddInst2F(code, "%ssampler texsampler0[[sampler(0)]],", kIndent32);
  AddInst2F(code, "%ssampler texsampler1[[sampler(1)]])", kIndent32);
  AddInst2(code, "{");
  AddInst2F(code, "PixelShader%d ps(in,", pass);
  if (vectors) AddInst2(code, "constants,");
  for (const char* t : texture_names)
    if (t) AddInst2F(code, "%s,", t);
  AddInst2(code, "texsampler0,texsampler1);");
  if (depth_output) {
    AddInst2(code, "return ps.main();");
  } else {
    AddInst2(code, "PS_OUTPUT o=ps.main();");
    AddInst2(code, "return float4(o.Out);");
  }
  AddInst2(code, "}");
}

void CVertexProgram::assemble_fragment_flat(int pass) {
  CodeList* e = &pixel_entry_lines[pass];
  CodeList* code = &pixel_lines[pass];
  AddInst2F(e, "fragment %s RenderPassPS%d(VS_OUTPUT%d pixel[[stage_in]],", depth_output ? "PS_OUTPUT" : "float4",
            pass, pass);
  if (ps_vector_count > 0) AddInst2F(e, "%sconstant constants_ps& constants[[ buffer(0) ]],", kIndent29);
  int i = 0;
  for (const char* t : texture_names)
    if (t) AddInst2F(e, "%stexture2d<float> %s[[texture(%d)]],", kIndent29, t, i++);
  AddInst2F(e, "%ssampler s0[[sampler(0)]],", kIndent32);
  AddInst2F(e, "%ssampler s1[[sampler(1)]])", kIndent32);
  for (int k = 0; k < ps_vector_count && k < VP_PS_VECTORS; k++)
    AddInst2F(e, "#define %s constants.%s", ps_vector_names[k], ps_vector_names[k]);
  AddInst2(e, "{");
  AddInst2(e, "PS_OUTPUT o;");
  for (int k = 0; k < ps_constant_count && k < VP_PS_CONSTANTS; k++) {
    if (!is_matrix_constant(this, k)) continue;
    const char* m = ps_constant_names[k];
    AddInst2F(e, "float4x4 %s=float4x4(%sA,%sB,%sC,%sD);", m, m, m, m, m);
  }
  put_in_front(code, *e);
  AddInst2(code, depth_output ? "return o;" : "return float4(o.Out);");
  AddInst2(code, "}");
  AddInst2(code, "");
}

// The render-state form also maps the pixel vectors onto the constant block,
// so that an alpha reference given as a variable reads REFALPHA here too.
void CVertexProgram::assemble_fragment_render_state(int pass) {
  CodeList* e = &pixel_entry_lines[pass];
  CodeList* code = &pixel_lines[pass];
  AddInst2F(e, "fragment PS_OUTPUT RenderPassPS%d(VS_OUTPUT%d pixel [[stage_in]],", pass, pass);
  if (ps_vector_count > 0) AddInst2F(e, "%sconstant constants_ps& constants[[ buffer(0) ]],", kIndent32);
  int i = 0;
  for (const char* t : texture_names)
    if (t) AddInst2F(e, "%stexture2d<float> %s[[texture(%d)]],", kIndent32, t, i++);
  AddInst2F(e, "%ssampler texsampler0[[sampler(0)]],", kIndent32);
  AddInst2F(e, "%ssampler texsampler1[[sampler(1)]])", kIndent32);
  for (int k = 0; k < ps_vector_count && k < VP_PS_VECTORS; k++)
    AddInst2F(e, "#define %s constants.%s", ps_vector_names[k], ps_vector_names[k]);
  AddInst2(e, "{");
  for (int k = 0; k < ps_constant_count && k < VP_PS_CONSTANTS; k++) {
    if (!is_matrix_constant(this, k)) continue;
    const char* m = ps_constant_names[k];
    AddInst2F(e, "float4x4 %s=float4x4(%sA,%sB,%sC,%sD);", m, m, m, m, m);
  }
  prepend_line(code, "PS_OUTPUT o;");
  put_in_front(code, *e);
  AddInst2(code, "return o;");
  AddInst2(code, "}");
  AddInst2(code, "");
}
