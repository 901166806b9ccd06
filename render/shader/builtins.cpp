// Names every effect may use without declaring them: the alpha reference and
// texture-size pixel vectors with their sampling helpers, the constants of
// the trigonometric approximations, and the family declaration lines.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/maths.h"
#include "render/shader/vertexprogram.h"

namespace {

struct SamplingFunction {
  const char* gl;     // the OpenGL family
  const char* other;  // every other family
};

const SamplingFunction kTiledSample0 = {
    "TiledSample0(vec2 m)\n{\n c=sample(0,m.xy);\n c;\n};\n",
    "TiledSample0(float2 m)\n{\n c=sample(0,m.xy);\n c;\n};\n"};
const SamplingFunction kFSRSample0 = {
    "FSRSample0(vec2 m)\n{\n c=sample(0,m.xy);\n c;\n};\n",
    "FSRSample0(float2 m)\n{\n c=sample(0,m.xy);\n c;\n};\n"};
const SamplingFunction kFSRSample1 = {
    "FSRSample1(vec2 m)\n{\n c=sample(1,m.xy);\n c;\n};\n",
    "FSRSample1(float2 m)\n{\n c=sample(1,m.xy);\n c;\n};\n"};

struct BuiltinConstant {
  const char* name;
  float v[4];
};


const BuiltinConstant kTrigoConstants[] = {
    {"trigo_mod", {PI, 1.0f / (2.0f * PI), 2.0f * PI, 3.0f * PI / 2.0f}},
    {"trigo_cst", {0.0f, PI / 2.0f, 1.0f, PI}},
    {"trigo_cst2", {1.0f / 6.0f, 1.0f / 120.0f, 1.0f / 5040.0f, 0.5f}},
    {"trigo_cst3", {1.0f / 3.0f, 2.0f / 15.0f, 17.0f / 315.0f, 0.1f}},
    {"trigo_cst4", {-1.0f / 3.0f, 0.2f, -1.0f / 7.0f, 0.25f}},
};

}  // namespace

char* CVertexProgram::float4_text(const float* v, bool suffix) {
  char buf[256];
  snprintf(buf, sizeof buf, suffix ? "%3.8ff,%3.8ff,%3.8ff,%3.8ff" : "%3.8f,%3.8f,%3.8f,%3.8f",
           static_cast<double>(v[0]), static_cast<double>(v[1]), static_cast<double>(v[2]),
           static_cast<double>(v[3]));
  return strdup(buf);
}

void CVertexProgram::add_sampling_function(const char* fn) {
  int pos = 0;
  char* prepared = str_get_scriptfns(fn, &pos);
  if (!prepared) return;
  char*& kept = section_texts[0][0][SECTION_PSFUNCTIONS];
  std::string joined = kept ? kept : "";
  joined += prepared;
  free(prepared);
  free(kept);
  kept = strdup(joined.c_str());
}

void CVertexProgram::add_builtin_pixel_vectors() {
  const vpRenderState& first = pass_render_states[0][0];
  bool gl = target_family == TARGET_GL;
  if (first.alpha_ref == RS_UNKNOWN && new_psvector("REFALPHA") >= 0) refalpha = RS_UNKNOWN;
  if (tiled && first.textures[0] && new_psvector("SIZEDESTZ") >= 0) {
    size_dest_z = 1;
    if (fsr_level0 == 0) add_sampling_function(gl ? kTiledSample0.gl : kTiledSample0.other);
  }
  if (fsr_level0 && first.textures[0] && new_psvector("SIZEDEST0") >= 0) {
    size_dest0 = 1;
    add_sampling_function(gl ? kFSRSample0.gl : kFSRSample0.other);
  }
  if (fsr_level1 && first.textures[1] && new_psvector("SIZEDEST1") >= 0) {
    size_dest1 = 1;
    add_sampling_function(gl ? kFSRSample1.gl : kFSRSample1.other);
  }
}

void CVertexProgram::add_builtin_constants() {
  bool suffix = (translation_flags & 0x2) != 0;
  for (const BuiltinConstant& c : kTrigoConstants) {
    if (new_constant(c.name, VP_TYPE_VECTOR) < 0) return;
    set_translate_constant(c.name, float4_text(c.v, suffix));
    if (!suffix) memcpy(vs_constant_floats[found_slot], c.v, sizeof c.v);
  }
}

void CVertexProgram::write_effect_declarations() {
  if (target_family != TARGET_D3D) return;
  static const char* const kForms[4] = {nullptr, "MATRIX %s;", "VECTOR %s;", "DWORD %s;"};
  for (int i = 0; i < vs_constant_slots; i++) {
    if (!vs_constant_names[i] || vs_constant_values[i]) continue;
    int code = vs_constant_types[i] & 0xFFFF;
    if (code >= 1 && code <= 3) AddInst2F(&output_lines, kForms[code], vs_constant_names[i]);
  }
}

void CVertexProgram::write_technique_declarations() {
  if (translation_flags & 0x2) {
    if (new_ps_constant("zerocinq") >= 0) set_translate_ps_constant("zerocinq", strdup("0.5f,0.5f,0.5f,0.0f"));
  }
  if (target_family != TARGET_GL) return;
  for (char* name : vs_texture_names)
    if (name) AddInst2F(&gl_declaration_lines, "uniform sampler2D %s;", name);
  for (int i = 0; i < vs_constant_slots; i++) {
    const char* name = vs_constant_names[i];
    if (!name) continue;
    int code = vs_constant_types[i] & 0xFFFF;
    int count = (vs_constant_types[i] >> 16) & 0xFFFF;
    if (vs_constant_values[i])
      AddInst2F(&gl_declaration_lines, "const vec4 %s = vec4( %s );", name, vs_constant_values[i]);
    else if (code == 3)
      AddInst2F(&gl_declaration_lines, "uniform int %s;", name);  // GLSL 1.20 has no uint
    else if (code == 2 && count)
      AddInst2F(&gl_declaration_lines, "uniform vec4 %s[%d];", name, count);
    else if (code == 2)
      AddInst2F(&gl_declaration_lines, "uniform vec4 %s;", name);
    else if (code == 1 && count)
      AddInst2F(&gl_declaration_lines, "uniform mat4 %s[%d];", name, count);
    else if (code == 1)
      AddInst2F(&gl_declaration_lines, "uniform mat4 %s;", name);
  }
  for (char* name : texture_names)
    if (name) AddInst2F(&gl_pixel_declaration_lines, "uniform sampler2D %s;", name);
  for (int i = 0; i < ps_constant_count; i++) {
    if (!ps_constant_names[i]) continue;
    const char* value = ps_constant_values[i] ? ps_constant_values[i] : "";
    AddInst2F(&gl_pixel_declaration_lines,
              ps_constant_kinds[i] == 1 ? "vec4 %s = vec4 ( %s );" : "mat4 %s = mat4 ( %s );",
              ps_constant_names[i], value);
  }
  for (int i = 0; i < ps_vector_count; i++)
    AddInst2F(&gl_pixel_declaration_lines, "uniform vec4 %s;", ps_vector_names[i]);
}
