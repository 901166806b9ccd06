// Texture reads of both stages: plain, secondary-scene (flipped), signed and
// 16-bit decodes, level 0, offset and clamp, gathers, bump normals from tiled
// heights and the two FSR passes.

#include <cstdlib>

#include "foundation/renderstate.h"
#include "foundation/textbuf.h"
#include "render/shader/intr_common.h"

namespace {

using intr::metal;

// The stage number and the coordinate operand of name(n, C).
struct Read {
  int stage;
  char* coord;
};

bool read_arguments(CVertexProgram& p, const char* e, char* r, CodeList* l, Read& rd) {
  char* text = p.intrinsic_argument_text(e);
  int comma = str_char_prt(text, ',');
  if (comma < 0) return false;
  text[comma] = 0;
  rd.stage = std::atoi(text);
  const char* c = text + comma + 1;
  if (str_simple(c)) {
    rd.coord = p.var(c, 0);
  } else {
    char* t = intr::temp(p, TempShape::Plain, r);
    if (!t) return false;
    rd.coord = p.compile(p.temp_expression(c), t, l);
  }
  if (!p.correct_modifier_texture2d(rd.coord)) p.error_modifiers = 1;
  return true;
}

// The coordinate as a two-component operand: ".xy" appended unless it has
// its own selection.
char* coord_xy(CVertexProgram& p, const char* c) {
  if (str_last_char(c, '.') < 0 || std::strstr(c, "pixel.")) return p.pool_format("%s.xy", c);
  return p.pool_text(c);
}

const char* texture(CVertexProgram& p, int stage, bool vertex) {
  char* const* table = vertex ? RS.vs_textures : RS.textures;
  const char* name = stage >= 0 && stage < 16 ? table[stage] : nullptr;
  if (!name || !name[0]) {
    p.error_syntax = 1;
    return "";
  }
  return name;
}

// The plain reads and the FSR reads have a GLSL form and an HLSL
// shader-model-4 form besides the Metal one; the other intrinsics of this
// file are Metal only.
bool gl(const CVertexProgram& p) { return p.target_family == TARGET_GL; }
bool hlsl4(const CVertexProgram& p) {
  return p.target_family == TARGET_D3D && !p.metal_output && p.model3 && p.force_model3;
}
bool plain_read_form(const CVertexProgram& p) { return metal(p) || gl(p) || hlsl4(p); }

void emit_read(CVertexProgram& p, CodeList* l, const char* r, int stage, const char* coord,
               bool vertex, bool point_sampler) {
  const char* t = texture(p, stage, vertex);
  if (!t[0]) return;
  bool point = point_sampler || (!vertex && stage >= 0 && stage < 16 && RS.min_filter[stage] == 572);
  if (gl(p)) {
    p.emit(l, vertex ? "%s = texture2DLod(%s, vec2(%s),0.0)" : "%s = texture2D(%s, vec2(%s))", r, t, coord);
    return;
  }
  if (hlsl4(p)) {
    if (vertex) p.emit(l, "%s = %s.SampleLevel(smpvs, %s,0)", r, t, coord_xy(p, coord));
    else if (point) p.emit(l, "%s = %s.SampleLevel(smp, %s,0)", r, t, coord_xy(p, coord));
    else p.emit(l, "%s = %s.Sample(smp, %s)", r, t, coord_xy(p, coord));
    return;
  }
  p.emit(l, "%s = float4(%s.sample(%s, %s))", r, t, point ? "s1" : "s0", coord_xy(p, coord));
}

// Secondary-scene targets are stored upside down: the coordinate is copied
// and flipped first.
char* flipped(CVertexProgram& p, CodeList* l, const char* r, const char* coord) {
  char* s = intr::temp(p, TempShape::Plain, r);
  if (!s) return nullptr;
  p.emit(l, str_last_char(coord, '.') < 0 ? "%s.xy = %s.xy" : "%s.xy = %s", s, coord);
  p.emit(l, "%s.y = 1.0 - %s.y", s, s);
  return s;
}

void decode_whole(CVertexProgram& p, CodeList* l, const char* r) {
  if (gl(p)) p.emit(l, "%s = 2.0 * %s.xyzw - vec4(1.0,1.0,1.0,1.0)", r, r);
  else p.emit(l, "%s = 2.0f * %s - float4(1.0f,1.0f,1.0f,1.0f)", r, r);
}
void decode_xyz(CVertexProgram& p, CodeList* l, const char* r) {
  if (gl(p)) p.emit(l, "%s.xyz = 2.0 * %s.xyz - vec3(1.0,1.0,1.0)", r, r);
  else p.emit(l, "%s.xyz = 2.0f * %s.xyz - float3(1.0f,1.0f,1.0f)", r, r);
}
void decode_pair(CVertexProgram& p, CodeList* l, const char* r) {
  if (gl(p)) {
    p.emit(l, "%s.x = 2.0 * %s.x - 1.0", r, r);
    p.emit(l, "%s.y = 2.0*(255.0 * %s.z + %s.y)/255.0 - 1.0", r, r, r);
    p.emit(l, "%s.zw = vec2(0.0,0.0)", r);
    return;
  }
  p.emit(l, "%s.x = 2.0f * %s.x - 1.0f", r, r);
  p.emit(l, "%s.y = 2.0f*(255.0f * %s.z + %s.y)/255.0f - 1.0f", r, r, r);
  p.emit(l, "%s.zw = float2(0.0f,0.0f)", r);
}

// The selection written between "name." and "(" (with its dot), or null.
char* name_selection(CVertexProgram& p, const char* e, const char* name) {
  const char* s = e + std::strlen(name) - 1;  // at the '.'
  const char* open = std::strchr(s, '(');
  int n = open ? static_cast<int>(open - s) - 1 : 0;
  if (n < 1 || n > 4) return nullptr;
  return p.pool_format("%.*s", n + 1, s);
}

void decode_selection(CVertexProgram& p, CodeList* l, const char* r, const char* sel) {
  int n = static_cast<int>(std::strlen(sel)) - 1;
  if (gl(p)) {
    static const char* const ones[5] = {"1.0", "1.0", "vec2(1.0,1.0)", "vec3(1.0,1.0,1.0)", "vec4(1.0,1.0,1.0,1.0)"};
    p.emit(l, "%s%s = 2.0 * %s%s - %s", r, sel, r, sel, ones[n >= 1 && n <= 4 ? n : 1]);
    return;
  }
  p.emit(l, "%s%s = 2.0f * %s%s - %s", r, sel, r, sel, intr::float_constant(p, n, "1.0f"));
}

// Plain reads, with the FSR sharpening of stages 0 and 1 inside the pixel
// stage's own code.
char* pixel_read(CVertexProgram& p, const char* e, char* r, CodeList* l, bool decode) {
  Read rd;
  if (!read_arguments(p, e, r, l, rd)) return p.missing_comma();
  if (!plain_read_form(p)) return r;
  bool fsr0 = rd.stage == 0 && p.fsr_level0, fsr1 = rd.stage == 1 && p.fsr_level1;
  if ((metal(p) || hlsl4(p)) && p.function_done == 1 && (fsr0 || fsr1)) {
    const char* v = fsr0 ? "gxy" : "bxy";
    p.emit_block(l, "{");
    p.emit(l, "AU2 %s = AU2(%s * SIZEDEST%d.xy)", v, coord_xy(p, rd.coord), rd.stage);
    p.emit(l, "%s = FsrRcasF%d(float2(%s),%s)", r, rd.stage, v, valueFSRRCASSample);
    p.emit_block(l, "}");
  } else {
    emit_read(p, l, r, rd.stage, rd.coord, false, false);
  }
  if (decode) decode_xyz(p, l, r);
  return r;
}
char* sample(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return pixel_read(p, e, r, l, false);
}
char* samplehalf(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return pixel_read(p, e, r, l, true);
}

enum Decode { None, Whole, Pair };

char* simple_read(CVertexProgram& p, const char* e, char* r, CodeList* l, bool vertex,
                  bool secondary, Decode decode, bool level0 = false) {
  Read rd;
  if (!read_arguments(p, e, r, l, rd)) return p.missing_comma();
  if (!plain_read_form(p)) return r;
  const char* coord = rd.coord;
  if (secondary && !(coord = flipped(p, l, r, coord))) return p.register_exhausted();
  emit_read(p, l, r, rd.stage, coord, vertex, level0);
  if (decode == Whole) decode_whole(p, l, r);
  if (decode == Pair) decode_pair(p, l, r);
  return r;
}

char* sample_vs(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return simple_read(p, e, r, l, true, false, None);
}
char* sample_vs_half(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return simple_read(p, e, r, l, true, false, Whole);
}
char* sample_vs_half16(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return simple_read(p, e, r, l, true, false, Pair);
}
char* sample_secondary_vs(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return simple_read(p, e, r, l, true, true, None);
}
char* sample_secondary_vs_half(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return simple_read(p, e, r, l, true, true, Whole);
}
char* sample_secondary_vs_half16(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return simple_read(p, e, r, l, true, true, Pair);
}
char* sample_half16(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return simple_read(p, e, r, l, false, false, Pair);
}
char* sample_secondary(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return simple_read(p, e, r, l, false, true, None);
}
char* sample_secondary_half(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return simple_read(p, e, r, l, false, true, Whole);
}
char* sample_secondary_half16(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return simple_read(p, e, r, l, false, true, Pair);
}
char* sample_lod(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return simple_read(p, e, r, l, false, false, None, true);
}

// sample.xyz(n, C): the read goes to a temporary and only the named
// components are returned.
char* sample_selected(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* sel = name_selection(p, e, "sample.");
  if (!sel) return p.parameters_error(e);
  Read rd;
  if (!read_arguments(p, e, r, l, rd)) return p.missing_comma();
  char* t = intr::temp(p, TempShape::Plain, r);
  if (!t) return p.register_exhausted();
  if (!plain_read_form(p)) return r;
  emit_read(p, l, t, rd.stage, rd.coord, false, false);
  return p.pool_format("%s%s", t, sel);
}

char* half_selected(CVertexProgram& p, const char* e, char* r, CodeList* l, const char* name,
                    bool vertex) {
  char* sel = name_selection(p, e, name);
  if (!sel) return p.parameters_error(e);
  Read rd;
  if (!read_arguments(p, e, r, l, rd)) return p.missing_comma();
  if (!plain_read_form(p)) return r;
  emit_read(p, l, r, rd.stage, rd.coord, vertex, false);
  decode_selection(p, l, r, sel);
  return r;
}
char* samplehalf_selected(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return half_selected(p, e, r, l, "samplehalf.", false);
}
char* sample_vs_half_selected(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return half_selected(p, e, r, l, "sampleVShalf.", true);
}

// sampleVSOffset(n, A, B): the vertex read at (A + 0.5) * B, clamped to the
// unit square by the Clamp form.
char* offset_read(CVertexProgram& p, const char* e, char* r, CodeList* l, bool clamp) {
  char* text = p.intrinsic_argument_text(e);
  char* a[8];
  if (!text[0] || multiple_argument_parse_virg(text, a, 8) != 3) return p.parameters_error(e);
  int stage = std::atoi(a[0]);
  char* A = p.var(a[1], 0);
  char* B = p.var(a[2], 0);
  char* t = intr::temp(p, TempShape::Plain, r);
  if (!t) return p.register_exhausted();
  if (!metal(p)) return r;
  p.emit(l, "%s.xy = (%s+float2(0.5f,0.5f)) * %s", t, A, B);
  if (clamp) {
    p.emit(l, "%s.x = clamp(%s.x, 0.0f, 1.0f)", t, t);
    p.emit(l, "%s.y = clamp(%s.y, 0.0f, 1.0f)", t, t);
  }
  emit_read(p, l, r, stage, t, true, false);
  return r;
}
char* sample_vs_offset_clamp(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return offset_read(p, e, r, l, true);
}
char* sample_vs_offset(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return offset_read(p, e, r, l, false);
}

// --- FSR ---------------------------------------------------------------------
// The scratch names (gxy, col, gth, a00 ...) are declared inside a block of
// their own, so that two reads in one function do not declare them twice.

// One FSR read: its constants, the output pixel of the coordinates c, the
// filter, and the colour into r. GLSL 1.20 has no unsigned vectors: there
// the pixel is floored. HLSL reads the Metal lines (its FSR texts define
// the same type names).
void fsr_block(CVertexProgram& p, CodeList* l, const char* constants, const char* filter, const char* c, char* r) {
  p.emit_block(l, "{");
  p.emit(l, "%s", constants);
  if (gl(p)) {
    p.emit(l, "vec2 gxy = floor(%s.xy * SIZEDEST.xy)", c);
    p.emit(l, "vec3 col = %s(gxy)", filter);
    p.emit(l, "%s = vec4(col.xyz,1.0)", r);
  } else {
    p.emit(l, "AU2 gxy = AU2(%s.xy * SIZEDEST.xy)", c);
    p.emit(l, "AF3 col = %s(gxy)", filter);
    p.emit(l, "%s = float4(col.xyz,1.0f)", r);
  }
  p.emit_block(l, "}");
}

char* fsr_easu(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* c = p.var(p.intrinsic_argument_text(e), 0);
  p.fsr_mode = 1;
  if (!metal(p) && !gl(p) && !hlsl4(p)) return r;
  p.use_psvector("SIZETEX");
  p.use_psvector("SIZEDEST");
  fsr_block(p, l, "FsrEasuCon(SIZETEX.x,SIZETEX.y,SIZETEX.x,SIZETEX.y,SIZEDEST.x,SIZEDEST.y)", "FsrEasuF", c, r);
  return r;
}

char* fsr_rcas(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* text = p.intrinsic_argument_text(e);
  int comma = str_char_prt(text, ',');
  if (comma < 0) return p.missing_comma();
  text[comma] = 0;
  char* sharp = p.var(text, 0);
  char* c = p.var(text + comma + 1, 0);
  p.fsr_mode = 2;
  if (!metal(p) && !gl(p) && !hlsl4(p)) return r;
  p.use_psvector("SIZEDEST");
  fsr_block(p, l, p.pool_format("FsrRcasCon(%s)", sharp), "FsrRcasF", c, r);
  return r;
}

// --- gathers -------------------------------------------------------------------

char* gather(CVertexProgram& p, const char* e, char* r, CodeList* l, const char* channel) {
  Read rd;
  if (!read_arguments(p, e, r, l, rd)) return p.missing_comma();
  if (!metal(p)) return r;
  const char* t = texture(p, rd.stage, false);
  if (!t[0]) return r;
  static const char* const offsets[4] = {"float2(-0.5,0.5)", "float2(0.5,0.5)",
                                         "float2(0.5,-0.5)", "float2(-0.5,-0.5)"};
  static const char letters[] = "xyzw";
  p.use_psvector("SIZETEX");
  p.emit_block(l, "{");
  if (p.force_model3) p.emit(l, "float4 gth");
  for (int i = 0; i < 4; ++i) {
    p.emit(l, "gth.xy = floor(%s.xy * SIZETEX.xy) + %s", rd.coord, offsets[i]);
    p.emit(l, "%s.%c = %s.sample(s1, gth.xy * SIZETEX.zw)%s", r, letters[i], t, channel);
  }
  p.emit_block(l, "}");
  return r;
}
char* gather_red(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return gather(p, e, r, l, ".r");
}
char* gather_green(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return gather(p, e, r, l, ".g");
}
char* gather_blue(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  return gather(p, e, r, l, ".b");
}

// --- bump normals of tiled effects ------------------------------------------------

const char kLuminance[] = "%s.%c = 0.3f * %s.r + 0.6f * %s.g + 0.1f * %s.b";

// samplebumpy(n, C, K): the normal from the luminance of K and of its two
// neighbours along x and y.
char* samplebumpy(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* text = p.intrinsic_argument_text(e);
  char* a[8];
  if (!text[0] || multiple_argument_parse_virg(text, a, 8) != 3) return p.parameters_error(e);
  int stage = std::atoi(a[0]);
  if (stage >= 16) {
    p.error_syntax = 1;
    return p.pool_text("");
  }
  char* c = p.var(a[1], 0);
  char* k = p.var(a[2], 0);
  char* t = intr::temp(p, TempShape::Plain, r);
  if (!t) return p.register_exhausted();
  if (!metal(p) || stage != 0 || !p.tiled || p.function_done != 1) return r;
  p.emit(l, kLuminance, r, 'x', k, k, k);
  p.emit(l, "%s.xy = %s.xy + float2(SIZEDESTZ.z,0.0)", t, c);
  p.emit(l, "%s = TiledSample0(%s.xy)", t, t);
  p.emit(l, kLuminance, r, 'y', t, t, t);
  p.emit(l, "%s.xy = %s.xy + float2(0.0,SIZEDESTZ.w)", t, c);
  p.emit(l, "%s = TiledSample0(%s.xy)", t, t);
  p.emit(l, kLuminance, r, 'z', t, t, t);
  p.emit(l, "%s.xy = %s.yz - %s.xx", t, r, r);
  p.emit(l, "%s.z = %sf", t, value_bumpy_str);
  p.emit(l, "%s.xyz = normalize( %s.xyz )", r, t);
  return r;
}

// samplebump(C): four corner normals from the alpha heights around the
// texel, blended bilinearly.
char* samplebump(CVertexProgram& p, const char* e, char* r, CodeList* l) {
  char* text = p.intrinsic_argument_text(e);
  if (!str_simple(text)) {
    p.error_syntax = 1;
    return p.pool_text("");
  }
  char* c = p.var(text, 0);
  char* P = intr::temp(p, TempShape::Plain, r);
  char* H = intr::temp(p, TempShape::Plain, r);
  char* S = intr::temp(p, TempShape::Plain, r);
  if (!P || !H || !S) return p.register_exhausted();
  if (!metal(p) || !p.tiled || p.function_done != 1) return r;
  p.emit_block(l, "{");
  p.emit(l, "float3 a00,a10,a11,a01");
  p.emit(l, "%s.xy = floor(%s.xy * SIZEDESTZ.xy) * SIZEDESTZ.zw", P, c);
  struct Corner {
    const char* name;
    const char* offsets[3];
  };
  static const Corner corners[4] = {
      {"a00", {"-SIZEDESTZ.z,-SIZEDESTZ.w", "0.0f,-SIZEDESTZ.w", "-SIZEDESTZ.z,0.0f"}},
      {"a10", {"0.0f,-SIZEDESTZ.w", "SIZEDESTZ.z,-SIZEDESTZ.w", "0.0f,0.0f"}},
      {"a01", {"-SIZEDESTZ.z,0.0f", "0.0f,0.0f", "-SIZEDESTZ.z,SIZEDESTZ.w"}},
      {"a11", {"0.0f,0.0f", "SIZEDESTZ.z,0.0f", "0.0f,SIZEDESTZ.w"}},
  };
  static const char letters[] = "xyz";
  for (const Corner& k : corners) {
    for (int i = 0; i < 3; ++i) {
      p.emit(l, "%s.xy = %s.xy+float2(%s)", S, P, k.offsets[i]);
      p.emit(l, "%s = TiledSample0(%s.xy)", S, S);
      p.emit(l, "%s.%c = %s.a", H, letters[i], S);
    }
    p.emit(l, "%s.xy = %s.yz - %s.xx", H, H, H);
    p.emit(l, "%s.z = %sf", H, value_bumpy_str);
    p.emit(l, "%s.xyz = normalize( %s.xyz )", k.name, H);
  }
  p.emit(l, "%s.xy = floor(%s.xy * SIZEDESTZ.xy )", S, c);
  p.emit(l, "%s.xy = %s.xy * SIZEDESTZ.xy - %s.xy", S, c, S);
  p.emit(l, "%s.xyz = a00.xyz + %s.x*(a10.xyz - a00.xyz)", P, S);
  p.emit(l, "%s.xyz = a01.xyz + %s.x*(a11.xyz - a01.xyz)", H, S);
  p.emit(l, "%s.xyz = %s.xyz + %s.y*(%s.xyz - %s.xyz)", r, P, S, H, P);
  p.emit(l, "%s.xyz *= float3(-1.0f,-1.0f,0.2f)", r);
  p.emit_block(l, "}");
  return r;
}

const IntrinsicEntry kSamplingTable[] = {
    {"sampleVShalf.", true, sample_vs_half_selected},
    {"samplesecondaryVShalf16", false, sample_secondary_vs_half16},
    {"sampleVShalf16", false, sample_vs_half16},
    {"samplehalf16", false, sample_half16},
    {"samplehalf.", true, samplehalf_selected},
    {"sample.", true, sample_selected},
    {"sampleLOD", false, sample_lod},
    {"samplebumpy", false, samplebumpy},
    {"samplebump", false, samplebump},
    {"samplehalf", false, samplehalf},
    {"sampleVSOffsetClamp", false, sample_vs_offset_clamp},
    {"sampleVSOffset", false, sample_vs_offset},
    {"sampleVShalf", false, sample_vs_half},
    {"samplesecondaryVShalf", false, sample_secondary_vs_half},
    {"samplesecondaryVS", false, sample_secondary_vs},
    {"sampleVS", false, sample_vs},
    {"samplesecondaryhalf16", false, sample_secondary_half16},
    {"samplesecondaryhalf", false, sample_secondary_half},
    {"samplesecondary", false, sample_secondary},
    {"sample", false, sample},
    {"fsrEASU", false, fsr_easu},
    {"fsrRCAS", false, fsr_rcas},
    {"gatherRed", false, gather_red},
    {"gatherGreen", false, gather_green},
    {"gatherBlue", false, gather_blue},
};

}  // namespace

namespace intr {
INTR_FAMILY(kSampling, kSamplingTable);
}  // namespace intr
