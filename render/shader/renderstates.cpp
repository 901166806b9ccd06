// Render-state lines: a [RENDER_STATE] section fills the global record `RS`
// through the shared state and value tables; a stored record is made current
// for a pass, written as effect assignments, or turned into pixel statements.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "foundation/textbuf.h"
#include "foundation/textparse.h"
#include "render/shader/vertexprogram.h"

constinit thread_local char s_tmp_error[1024]{};

namespace {

// The code of a value word, in upper case; false when no form accepts it.
bool value_code(const char* word, int32_t* code) {
  if (strncmp(word, "VAR", 3) == 0 || rs_find_value(word)) {
    *code = str_int_value(word);
    return true;
  }
  if (word[0] == '0' && word[1] == 'X') {
    if (strlen(word) != 4 || !isxdigit(static_cast<unsigned char>(word[2])) ||
        !isxdigit(static_cast<unsigned char>(word[3])))
      return false;
    *code = str_int_value(word);
    return true;
  }
  int value = 0;
  if (*word && numb(word) && sscanf(word, "%d", &value) == 1) {
    *code = value;
    return true;
  }
  return false;
}

// Stage number of "PREFIX[n]" for n in 0..15, or -1.
int stage_word(const char* word, const char* prefix) {
  size_t n = strlen(prefix);
  if (strncmp(word, prefix, n) != 0) return -1;
  int stage = -1;
  char close = 0, extra = 0;
  if (sscanf(word + n, "%d%c%c", &stage, &close, &extra) != 2 || close != ']') return -1;
  char canonical[32];
  snprintf(canonical, sizeof canonical, "%s%d]", prefix, stage);
  if (strcmp(canonical, word) != 0) return -1;
  return (stage >= 0 && stage < VP_TEXTURES) ? stage : -1;
}

char* find_name(char* const (&names)[VP_TEXTURES], const char* name) {
  for (char* n : names)
    if (n && strcmp(n, name) == 0) return n;
  return nullptr;
}

struct Reader {
  const char* text;
  int* pos;
  bool ok = true;

  void fail(const char* word) {
    if (ok) qor::str_copy(s_tmp_error, word);
    ok = false;
  }

  // The next word, cleaned; null at the end or at a section tag (the position
  // then stays before it). A word too long to read is failed and skipped.
  char* next(char* buf, size_t cap, bool upper) {
    int start = *pos;
    char* w = str_parse(text, pos);
    if (!w) {
      if (text[*pos]) {
        fail("word longer than 256 characters");
        while (text[*pos]) (*pos)++;
      }
      return nullptr;
    }
    qor::str_copy(buf, cap, w);
    str_clean(buf);
    if (upper) str_upcase(buf);
    if (buf[0] == '[') {
      *pos = start;
      return nullptr;
    }
    return buf;
  }
};

}  // namespace

bool str_get_RS(const char* text, int* pos, CVertexProgram* vp) {
  s_tmp_error[0] = 0;
  Reader r{text, pos};
  char word[300], value[300];
  while (r.next(word, sizeof word, true)) {
    if (!word[0]) continue;
    int vs_stage = strstr(word, "TEXTUREVS[") ? stage_word(word, "TEXTUREVS[") : -2;
    int ps_stage = vs_stage == -2 && strstr(word, "TEXTURE[") ? stage_word(word, "TEXTURE[") : -2;
    if (vs_stage == -1 || ps_stage == -1) {
      r.fail(word);
      continue;
    }
    const RenderStateVar* row = (vs_stage < 0 && ps_stage < 0) ? rs_find_var(word) : nullptr;
    if (vs_stage < 0 && ps_stage < 0 && !row) {
      r.fail(word);
      continue;
    }
    if (!r.next(value, sizeof value, row != nullptr)) {
      r.fail(word);  // a state word without its value
      break;
    }
    if (vs_stage >= 0 || ps_stage >= 0) {
      char* name = vs_stage >= 0 ? find_name(vp->vs_texture_names, value)
                                 : find_name(vp->texture_names, value);
      if (!name) {
        r.fail(value);
        continue;
      }
      if (vs_stage >= 0)
        RS.vs_textures[vs_stage] = name;
      else
        RS.textures[ps_stage] = name;
      continue;
    }
    int32_t code = 0;
    if (!value_code(value, &code)) {
      r.fail(value);
      continue;
    }
    *rs_field(row) = code;
  }
  if (RS.blend != RS_UNDEFINED && RS.src_blend == RS_UNDEFINED) {
    RS.src_blend = 519;
    RS.dst_blend = 520;
  }
  return r.ok;
}

// --- making a record current; effect assignments ------------------------------

namespace {

struct StateLines {
  int32_t code;
  const char* lines[20];
};

#define STENCIL_WRITE "StencilRef = 0x1;", "StencilMask = 0xffffffff;", "StencilWriteMask = 0xffffffff;"
const StateLines kStencilLines[] = {
    {535, {STENCIL_WRITE, "StencilPass = Incr;"}},
    {536, {STENCIL_WRITE, "StencilPass = Decr;"}},
    {537, {STENCIL_WRITE, "StencilPass = Replace;"}},
    {538, {"StencilRef = 0x0;", "StencilFunc = Equal;", "StencilPass = Replace;"}},
    {539, {"StencilRef = 0x1;", "StencilFunc = Equal;", "StencilPass = Replace;"}},
    {540, {"StencilRef = 0x1;", "StencilFunc = Always;", "StencilPass = Replace;"}},
    {541, {"StencilRef = 0x1;", "StencilFunc = NotEqual;", "StencilPass = Replace;"}},
    {542, {"StencilRef = 0x0;", "StencilFunc = NotEqual;", "StencilPass = Replace;"}},
    {543, {"StencilRef = 0x1;", "StencilFunc = LessEqual;", "StencilPass = Replace;"}},
    {544, {"StencilRef = 0x1;", "StencilFunc = GreaterEqual;", "StencilPass = Replace;"}},
};
#undef STENCIL_WRITE

#define STENCIL_MASK "AlphaBlendEnable = True;", "SrcBlend = Zero;", "DestBlend = One;"
const StateLines kTargetLines[] = {
    {RS_STENCIL, {STENCIL_MASK, "StencilFunc = Always;", "StencilZFail = Keep;", "StencilFail = Keep;",
           "StencilEnable = True;", "ShadeMode = Flat;"}},
    {RS_STENCIL_NOZTEST, {STENCIL_MASK, "StencilFunc = Always;", "StencilZFail = Replace;", "StencilFail = Keep;",
           "StencilEnable = True;", "ShadeMode = Flat;"}},
    {RS_RENDER, {"StencilEnable = False;", "ShadeMode = Gouraud;"}},
    {RS_BOTH, {"StencilEnable = True;", "StencilZFail = Keep;", "StencilFail = Keep;", "ShadeMode = Gouraud;"}},
    {RS_BOTHZ, {"StencilEnable = True;", "StencilZFail = Keep;", "StencilFail = Keep;", "ShadeMode = Gouraud;"}},
    {RS_ZBUFFER, {STENCIL_MASK, "ZWriteEnable = True;"}},
    {RS_TWOSIDED, {STENCIL_MASK, "StencilEnable = True;", "ShadeMode = Flat;", "StencilRef = 0x1;",
           "StencilMask = 0xffffffff;", "StencilWriteMask = 0xffffffff;", "TwoSidedStencilMode = True;",
           "StencilPass = Incr;", "StencilZFail = Keep;", "StencilFunc = Always;", "StencilFail = Keep;",
           "Ccw_StencilPass = Decr;", "Ccw_StencilZFail = Keep;", "Ccw_StencilFunc = Always;",
           "Ccw_StencilFail = Keep;", "CullMode = None;\n"}},
};
#undef STENCIL_MASK

template <size_t N>
void write_state_lines(CVertexProgram* vp, CodeList* list, const StateLines (&table)[N], int32_t code) {
  for (const StateLines& row : table) {
    if (row.code != code) continue;
    for (const char* line : row.lines)
      if (line) vp->AddInst2(list, line);
    return;
  }
}

}  // namespace

void CVertexProgram::compile_render_state(int technique, int pass, CodeList* list) {
  if (technique < 0 || technique >= VP_TECHNIQUES || pass < 0 || pass >= VP_PASSES) return;
  RS = pass_render_states[technique][pass];
  if (force_model3) return;
  char* base = reinterpret_cast<char*>(&RS);
  for (int k = 0; k < RS_VARS_COUNT; k++) {
    int32_t* field = reinterpret_cast<int32_t*>(base + k * sizeof(int32_t));
    if (*field == RS_UNDEFINED) continue;
    const RenderStateVar* row = rs_find_var_field(field);
    if (!row || !row->flag || !row->effect_name || !row->effect_name[0]) continue;
    const char* value;
    if (*field > 255) {
      const RenderStateValue* v = rs_find_value_code(*field);
      if (!v || !v->effect_name[0]) continue;  // a code without an effect-file name
      value = v->effect_name;
    } else {
      value = str_convert_dec_to_hex(*field);
    }
    AddInstF(list, "%s = %s;", row->effect_name, value);
  }
  write_state_lines(this, list, kStencilLines, RS.stencil);
  write_state_lines(this, list, kTargetLines, RS.render_target);
  AddInst2(list, "");
}

// --- texture-stage operations as pixel statements -----------------------------

namespace {

// The stage-operation statements in Metal and in GLSL 1.20 (the fragment
// program reads the fixed inputs and has no literal suffixes).
struct StageForms {
  const char* white;
  const char* sample;  // register, texture, stage
  const char* diffuse;
  const char* specular;
  const char* signed_args[2];
  const char* dot_scale;
  const char* alpha_one;
};

const StageForms kMetalStageForms = {
    "r0 = float4(1.0f,1.0f,1.0f,1.0f)",
    "r%d = float4(%s.sample(texsampler0, pixel.t%d.xy))",
    "pixel.v0",
    "pixel.v1",
    {"r3 = r1 - float4(0.5f,0.5f,0.5f,0.0)", "r4 = r2 - float4(0.5f,0.5f,0.5f,0.0)"},
    "r0.x = 2.0 * dot(r3.xyz,r4.xyz)",
    "r0.w = 1.0",
};

const StageForms kGLStageForms = {
    "r0 = vec4(1.0,1.0,1.0,1.0)",
    "r%d = texture2D(%s, gl_TexCoord[%d].xy)",
    "gl_Color",
    "gl_SecondaryColor",
    {"r3 = r1 - vec4(0.5,0.5,0.5,0.0)", "r4 = r2 - vec4(0.5,0.5,0.5,0.0)"},
    "r0.x = 2.0 * dot(r3.xyz,r4.xyz)",
    "r0.w = 1.0",
};

}  // namespace

bool CVertexProgram::compile_render_state_pixelshader(int technique, int pass, CodeList* list) {
  if (technique < 0 || technique >= VP_TECHNIQUES || pass < 0 || pass >= VP_PASSES) return false;
  const vpRenderState& rec = pass_render_states[technique][pass];
  const StageForms& f = target_family == TARGET_GL ? kGLStageForms : kMetalStageForms;
  if (rec.color_op[0] == RS_UNDEFINED) {
    AddInst(list, f.white);
    return true;
  }
  for (int n = 0; n < 4; n++) {
    if (n > 0 && rec.color_op[n] == RS_UNDEFINED) continue;
    const int32_t args[2] = {rec.color_arg1[n], rec.color_arg2[n]};
    for (int a = 0; a < 2; a++) {
      int reg = a + 1;
      switch (args[a]) {
        case 510:  // TEXTURE
          if (!rec.textures[n]) {
            syntax_error("RENDER_STATE", "texture stage operation without a texture");
            return false;
          }
          AddInstF(list, f.sample, reg, rec.textures[n], n);
          break;
        case 511:  // DIFFUSE
          AddInstF(list, "r%d = %s", reg, f.diffuse);
          break;
        case 512:  // SPECULAR
          AddInstF(list, "r%d = %s", reg, f.specular);
          break;
        case 513:  // CURRENT
          if (n > 0) AddInstF(list, "r%d = r0", reg);
          break;
        default:
          break;
      }
    }
    switch (rec.color_op[n]) {
      case 501: AddInst(list, "r0.xyz = r1.xyz * r2.xyz"); break;
      case 502: AddInst(list, "r0.xyz = r1.xyz + r2.xyz"); break;
      case 507: AddInst(list, "r0.xyz = r1.xyz - r2.xyz"); break;
      case 506: AddInst(list, "r0.xyz = 2.0 * r1.xyz * r2.xyz"); break;
      case 564: AddInst(list, "r0.xyz = r1.xyz"); break;
      case 565: AddInst(list, "r0.xyz = r2.xyz"); break;
      case 503:
        AddInst(list, f.signed_args[0]);
        AddInst(list, f.signed_args[1]);
        AddInst(list, f.dot_scale);
        AddInst(list, "r0.xyz = r0.xxx");
        break;
      case 505:
        AddInst(list, f.signed_args[0]);
        AddInst(list, f.signed_args[1]);
        AddInst(list, "r0.xyz = r3.xyz + r4.xyz");
        break;
      case 570:
        AddInst(list, f.signed_args[0]);
        AddInst(list, f.signed_args[1]);
        AddInst(list, "r0.xyz = 2.0 * (r3.xyz + r4.xyz)");
        break;
      default: break;
    }
    switch (rec.alpha_op[n]) {
      case 501: AddInst(list, "r0.w = r1.w * r2.w"); break;
      case 502: AddInst(list, "r0.w = r1.w + r2.w"); break;
      case 507: AddInst(list, "r0.w = r1.w - r2.w"); break;
      case 564: AddInst(list, "r0.w = r1.w"); break;
      case 565: AddInst(list, "r0.w = r2.w"); break;
      case 504:
        if (n == 0) AddInst(list, f.alpha_one);
        break;
      default: break;
    }
  }
  return true;
}
