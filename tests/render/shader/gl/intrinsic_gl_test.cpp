// The intrinsic table of the translator (tests/render/shader/intrinsic_cases.h)
// as whole effects: each case translated, converted to GLSL, compiled by the
// driver and drawn into one pixel; the value read back is compared with the
// value the case gives. The cases that sample read textures of one colour K,
// for which the values below hold; so do those that discard or call the
// library. The cases whose value depends on texels that differ, on the matrix
// or on the shadow and texture-space library are drawn again with inputs of
// their own (intrinsic_inputs.h) and checked against the CPU model there.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/render/shader/gl/intrinsic_models.h"
#include "tests/render/shader/gl/translated_effect.h"
#include "tests/render/shader/intrinsic_cases.h"

namespace {

constexpr V4 kTexel = {0.2f, 0.4f, 0.6f, 0.8f};  // 51, 102, 153, 204 of 255

// 2K - 1, and the 16-bit pair read of K (x: 2K.x - 1, y: 2(255 K.z + K.y)/255 - 1).
constexpr float kHalf[4] = {-0.6f, -0.2f, 0.2f, 0.6f};
constexpr float kHalf16Y = 2.0f * (255.0f * 0.6f + 0.4f) / 255.0f - 1.0f;

struct SampledValue {
  const char* effect;
  const char* checked;
  float want[4];
};

const SampledValue kSampledValues[] = {
    {"b=sample(0,A)", "xyzw", {0.2f, 0.4f, 0.6f, 0.8f}},
    {"b=sample(1,A.xy)", "xyzw", {0.2f, 0.4f, 0.6f, 0.8f}},
    {"b.xyz=sample.xyz(0,A)", "xyz", {0.2f, 0.4f, 0.6f, 0}},
    {"b=sampleLOD(0,A)", "xyzw", {0.2f, 0.4f, 0.6f, 0.8f}},
    {"b=samplehalf(0,A)", "xyzw", {kHalf[0], kHalf[1], kHalf[2], 0.8f}},
    {"b=samplehalf.xyz(0,A)", "xyzw", {kHalf[0], kHalf[1], kHalf[2], 0.8f}},
    {"b=samplehalf16(0,A)", "xyzw", {kHalf[0], kHalf16Y, 0, 0}},
    {"b=samplesecondary(0,A)", "xyzw", {0.2f, 0.4f, 0.6f, 0.8f}},
    {"b=samplesecondaryhalf(0,A)", "xyzw", {kHalf[0], kHalf[1], kHalf[2], kHalf[3]}},
    {"b=samplesecondaryhalf16(0,A)", "xyzw", {kHalf[0], kHalf16Y, 0, 0}},
    {"b=sampleVS(0,A)", "xyzw", {0.2f, 0.4f, 0.6f, 0.8f}},
    {"b=sampleVShalf(0,A)", "xyzw", {kHalf[0], kHalf[1], kHalf[2], kHalf[3]}},
    {"b=sampleVShalf16(0,A)", "xyzw", {kHalf[0], kHalf16Y, 0, 0}},
    {"b=sampleVShalf.xy(0,A)", "xyzw", {kHalf[0], kHalf[1], 0.6f, 0.8f}},
    {"b=samplesecondaryVS(0,A)", "xyzw", {0.2f, 0.4f, 0.6f, 0.8f}},
    {"b=samplesecondaryVShalf(0,A)", "xyzw", {kHalf[0], kHalf[1], kHalf[2], kHalf[3]}},
    {"b=samplesecondaryVShalf16(0,A)", "xyzw", {kHalf[0], kHalf16Y, 0, 0}},
    {"b=sampleVSOffset(0,A.xy,B.xy)", "xyzw", {0.2f, 0.4f, 0.6f, 0.8f}},
    {"b=sampleVSOffsetClamp(0,A.xy,B.xy)", "xyzw", {0.2f, 0.4f, 0.6f, 0.8f}},
    {"b=fsrEASU(A)", "xyzw", {0.2f, 0.4f, 0.6f, 1.0f}},
    {"b=fsrRCAS(B.x,A)", "xyzw", {0.2f, 0.4f, 0.6f, 1.0f}},
    {"b=gatherRed(0,A)", "xyzw", {0.2f, 0.2f, 0.2f, 0.2f}},
    {"b=gatherGreen(0,A)", "xyzw", {0.4f, 0.4f, 0.4f, 0.4f}},
    {"b=gatherBlue(0,A)", "xyzw", {0.6f, 0.6f, 0.6f, 0.6f}},
    // A discarded fragment keeps the clear colour (0.5); drawn, it would be B or C.
    {"b=B b=InsideBall(A)", "xyzw", {0.5f, 0.5f, 0.5f, 0.5f}},
    {"b=B b=InsideCube(A)", "xyzw", {0.5f, 0.5f, 0.5f, 0.5f}},
    {"b=C b=InsideBox(A,B)", "xyzw", {0.5f, 0.5f, 0.5f, 0.5f}},
    {"b=Polynomial(A,0.5,0.0,1.0,-1.0)", "xyz", {-0.7944f, -0.5424f, -0.1624f, 0}},
};

// What a case is checked against: the table's value, or the sampled one.
struct Expected {
  const char* checked = nullptr;
  const float* want = nullptr;
};

Expected expected(const IntrinsicCase& c) {
  if (c.checked) return {c.checked, c.want};
  for (const SampledValue& s : kSampledValues)
    if (strcmp(s.effect, c.effect) == 0) return {s.checked, s.want};
  return {};
}

// Vertex-stage cases read vertex textures or the matrix WORLD; their value
// reaches the pixel through the first texture coordinates.
bool vertex_stage(const IntrinsicCase& c) {
  return strstr(c.effect, "VS") != nullptr || strstr(c.effect, "WORLD") != nullptr;
}

// The case's statements (separated by blanks), one per line.
std::string statements(const char* effect) {
  std::string out = "\t\t";
  for (const char* p = effect; *p; p++) out += *p == ' ' ? std::string(";\n\t\t") : std::string(1, *p);
  return out + ";\n";
}

std::string case_effect(const IntrinsicCase& c) {
  bool vertex = vertex_stage(c);
  const char* kind = vertex ? "VECTOR" : "PSVECTOR";
  std::string t = "[VERTEXFORMAT]\n\tXYZ TEX0\n[DEFINES]\n\tMATRIX WORLD;\n";
  for (const char* name : {"A", "B", "C"}) t += std::string("\t") + kind + " " + name + ";\n";
  // The shadow library compares with the two constants its effects declare.
  t += "\tPSVECTOR S;\n\tPSVECTOR O;\n\tPSCONST psone = 1.0,1.0,1.0,1.0;\n\tPSCONST pszero = 0.0,0.0,0.0,0.0;\n";
  t += vertex ? "\tTEXTUREVS VBase;\n" : "\tTEXTURE Base;\n\tTEXTURE Detail;\n";
  // The FSR reads are member functions of the pixel shader of FSR techniques.
  t += strstr(c.effect, "fsr") ? "[TECHNIQUE]\n\tFSR\n" : "[TECHNIQUE]\n";
  t += "[PASS0]\n\t[POSITION]\n\t\toPos = iPos;\n";
  if (vertex) {
    t += statements(c.effect) + "\t[MAPPING0]\n\t\toTexture0 = b;\n\t[SHADER]\n\t\tOut = Tex0 * S + O;\n";
    t += "\t[RENDER_STATE]\n\t\tTEXTUREVS[0] VBase\n";
  } else {
    t += "\t[SHADER]\n" + statements(c.effect) + "\t\tOut = b * S + O;\n";
    t += "\t[RENDER_STATE]\n\t\tTEXTURE[0] Base\n\t\tTEXTURE[1] Detail\n\t\tMIN[1] POINT\n";
  }
  return t + "[END]\n";
}

int component(char c) { return c == 'x' ? 0 : c == 'y' ? 1 : c == 'z' ? 2 : 3; }

// Maps the checked values into 0.1 .. 0.9 (or leaves them when they fit 0..1),
// so that the 8-bit target holds them.
void fit(const Expected& x, float& scale, float& offset) {
  scale = 1;
  offset = 0;
  if (!x.checked) return;
  float lo = 1e30f, hi = -1e30f;
  for (const char* k = x.checked; *k; k++) {
    lo = std::fmin(lo, x.want[component(*k)]);
    hi = std::fmax(hi, x.want[component(*k)]);
  }
  if (lo >= 0 && hi <= 1) return;
  scale = hi > lo ? 0.8f / (hi - lo) : 1.0f;
  offset = 0.1f - lo * scale;
}

// A matrix with a translation, so that the position forms (w = 1) and the
// normal forms (w = 0) differ.
const float kWorld[16] = {0.5f, 0.1f, 0, 0, 0, 0.8f, 0.2f, 0, 0.1f, 0, 0.6f, 0, 0.2f, -0.1f, 0.3f, 1};

// What one draw of a case reads.
struct Inputs {
  V4 a, b, c;
  const float* world = nullptr;  // null: the identity
  int base = 0, detail = 0;      // texture handles
};

const IntrinsicCase* find_case(const char* effect) {
  for (const IntrinsicCase& c : kIntrinsicCases)
    if (strcmp(c.effect, effect) == 0) return &c;
  return nullptr;
}

class IntrinsicEffects : public GLTest {
 protected:
  int texel_texture = 0;

  void SetUp() override {
    GLTest::SetUp();
    if (IsSkipped()) return;
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 16; i++)
      for (float v : kTexel) rgba.push_back(uint8_t(std::lround(v * 255)));
    texel_texture = MTLAddTexture(rgba.data(), 4, 4);
  }

  // Translates, draws and (when x names components) compares one case.
  void check(ValueDraw& draw, const IntrinsicCase& c, const Inputs& in, const Expected& x) {
    TranslatedEffect t;
    std::string error;
    if (!t.translate(case_effect(c), error)) {
      ADD_FAILURE() << error << "\n" << case_effect(c);
      return;
    }
    if (!draw.attach(t.effect, error)) {
      ADD_FAILURE() << error << "\n" << t.effect.text;
      return;
    }
    float scale, offset;
    fit(x, scale, offset);
    set_vector(t.effect, "A", in.a);
    set_vector(t.effect, "B", in.b);
    set_vector(t.effect, "C", in.c);
    set_vector(t.effect, "S", {scale, scale, scale, scale});
    set_vector(t.effect, "O", {offset, offset, offset, offset});
    set_vector(t.effect, "SIZETEX", {4, 4, 0.25f, 0.25f});
    set_vector(t.effect, "SIZEDEST", {1, 1, 1, 1});
    float world[16];
    identity(world);
    memcpy(t.effect.param("WORLD", 1).matrix, in.world ? in.world : world, sizeof world);
    t.texture("Base", in.base);
    t.texture("Detail", in.detail);
    t.texture("VBase", in.base, true);
    RGBA got = draw.draw(0.5f);
    draw.release_program();
    if (!x.checked) return;  // compiled and drawn; no value to compare
    const int g[4] = {got.r, got.g, got.b, got.a};
    for (const char* k = x.checked; *k; k++) {
      int n = component(*k);
      float want = x.want[n] * scale + offset;
      EXPECT_NEAR(g[n] / 255.0f, want, 2.5f / 255) << "component " << *k << " (value " << x.want[n] << ")";
    }
  }

  void run(size_t from, size_t to) {
    const size_t count = sizeof kIntrinsicCases / sizeof kIntrinsicCases[0];
    ValueDraw draw;
    const Inputs in = {{kIntrinsicA[0], kIntrinsicA[1], kIntrinsicA[2], kIntrinsicA[3]},
                       {kIntrinsicB[0], kIntrinsicB[1], kIntrinsicB[2], kIntrinsicB[3]},
                       {kIntrinsicC[0], kIntrinsicC[1], kIntrinsicC[2], kIntrinsicC[3]},
                       nullptr,
                       texel_texture,
                       texel_texture};
    for (size_t i = from; i < to && i < count; i++) {
      SCOPED_TRACE(kIntrinsicCases[i].effect);
      check(draw, kIntrinsicCases[i], in, expected(kIntrinsicCases[i]));
    }
  }
};

enum class Map { Plain, Depth, Colour };

// A case of the intrinsic table drawn with inputs of its own: the shadow map
// and colour map of intrinsic_models.h (16 different texels each), a matrix
// that is not the identity, and parameters that move the taps across texels.
struct OwnInputCase {
  const char* effect;
  const char* checked;
  V4 a, b, c;
  Map base, detail;
  V4 (*want)(const V4& a, const V4& b, const V4& c);
};

V4 interpolation_of(const V4& a, const V4& b, const V4& c, bool lerp, float w) {
  V4 t{};
  for (int i = 0; i < 3; i++) t[i] = lerp ? a[i] + c[i] * (b[i] - a[i]) : a[i] * c[i] + b[i] * c[i];
  t[3] = w;
  return matrix_times(kWorld, t);
}

V4 quarter_of(const V4& a, const V4& b, const V4& c, float k) {
  const V4 rows[4] = {a, b, c, a};
  return {quarter_interpolate(a[0], a[1], rows, k), 0, 0, 0};
}

V4 all(float v) { return {v, v, v, v}; }

std::vector<OwnInputCase> own_input_cases() {
  const V4 A = {kIntrinsicA[0], kIntrinsicA[1], kIntrinsicA[2], kIntrinsicA[3]};
  const V4 B = {kIntrinsicB[0], kIntrinsicB[1], kIntrinsicB[2], kIntrinsicB[3]};
  const V4 C = {kIntrinsicC[0], kIntrinsicC[1], kIntrinsicC[2], kIntrinsicC[3]};
  // Texel centres of the 4 x 4 maps.
  auto at = [](int i, int j, float z, float w) { return V4{(i + 0.5f) / 4, (j + 0.5f) / 4, z, w}; };
  const float d12 = texel_depth(1, 2), d11 = texel_depth(1, 1), d20 = texel_depth(2, 0);
  // Extended soft shadow: the ring scale zval^2 * blur * spread set to 80,
  // so the outer rings reach the neighbouring texels.
  const float ez1 = d11 + 0.05f, ez2 = d11 - 0.05f;
  // Texture-space lookups land on texels (2, 1) and (2, 3): swapped
  // coordinates would read another texel.
  const V4 simple_space_at = {-0.3f, 0, 0.4f, 0}, space_at = {0.6f, 0.3f, 0.4f, 0};
  const V4 mouss = {0.1f, 0, -0.2f, 2};

  auto simple = [](const V4& a, const V4& b, const V4&) { return all(simple_shadow(a, b[0])); };
  auto soft = [](const V4& a, const V4& b, const V4&) { return all(soft_shadow(a, b[0])); };
  auto extended = [](const V4& a, const V4& b, const V4&) { return all(extended_shadow(a, b[0], b[1])); };
  auto bilinear = [](const V4& a, const V4& b, const V4& c) { return all(bilinear_shadow(a, b[0], c)); };
  auto simple_space = [](const V4& a, const V4&, const V4& c) { return texture_space(a, 0, 0, c, 0, 0, true); };
  auto space = [](const V4& a, const V4& b, const V4& c) { return texture_space(a, b[0], b[1], c, a[0], a[1], false); };
  auto integrate = [](const V4& a, const V4& b, const V4&) { return all(shadow_test(a, b[0], true)); };
  auto shadowed = [](const V4& a, const V4& b, const V4&) { return all(shadow_test(a, b[0], false)); };
  auto quarter = [](const V4& a, const V4& b, const V4& c) { return quarter_of(a, b, c, 0); };
  auto quarter_sin = [](const V4& a, const V4& b, const V4& c) { return quarter_of(a, b, c, c[0]); };
  auto displaced = [](const V4& a, const V4& b, const V4& c) {
    float t = 0.08f * (a[3] - 0.5f);
    return V4{c[0] + t * b[0], c[1] - t * b[1], c[2], c[3]};
  };
  const char* const qi = "b.x=QuarterInterpolate(A.x,A.y,A,B,C,A)";
  const char* const qs = "b.x=QuarterInterpolateSin(A.x,A.y,C.x,A,B,C,A)";
  const char* const cs = "b.x=CalculateShadowMapping(A,B.x,0)";
  const char* const ci = "b.x=CalculateShadowMappingIntegrate(A,B.x,0)";
  return {
      {"b=C b=borderize(A)", "xyzw", A, B, {-0.5f, 0.5f, 1.5f, 0.25f}, Map::Plain, Map::Plain,
       [](const V4&, const V4&, const V4& c) {
         V4 r;
         for (int i = 0; i < 4; i++) r[i] = std::fmin(std::fmax(c[i], 0.0001f), 0.9999f);
         return r;
       }},
      {"b=C b=AddDisplacementOffset(A,B)", "xyzw", {0, 0, 0, 1}, {4, 3, 0, 0}, C, Map::Plain, Map::Plain, displaced},
      {"b=C b=AddDisplacementOffset(A,B)", "xyzw", {0, 0, 0, 0.25f}, {4, 3, 0, 0}, C, Map::Plain, Map::Plain, displaced},
      {"b=interpolation(A,B,C,C,WORLD)", "xyzw", A, B, C, Map::Plain, Map::Plain,
       [](const V4& a, const V4& b, const V4& c) { return interpolation_of(a, b, c, false, 1); }},
      {"b=normal_interpolation(A,B,C,C,WORLD)", "xyzw", A, B, C, Map::Plain, Map::Plain,
       [](const V4& a, const V4& b, const V4& c) { return interpolation_of(a, b, c, false, 0); }},
      {"b=interpolate(A,B,C,WORLD)", "xyzw", A, B, C, Map::Plain, Map::Plain,
       [](const V4& a, const V4& b, const V4& c) { return interpolation_of(a, b, c, true, 1); }},
      {"b=normal_interpolate(A,B,C,WORLD)", "xyzw", A, B, C, Map::Plain, Map::Plain,
       [](const V4& a, const V4& b, const V4& c) { return interpolation_of(a, b, c, true, 0); }},
      // The first x cell of the second row, the second x cell of the third
      // row, the third x cell of the first row.
      {qi, "x", A, B, C, Map::Plain, Map::Plain, quarter},
      {qi, "x", {0.5f, 0.9f, 0.1f, 0.7f}, B, C, Map::Plain, Map::Plain, quarter},
      {qi, "x", {0.8f, 0.1f, 0.6f, 0.3f}, B, C, Map::Plain, Map::Plain, quarter},
      {qs, "x", A, B, C, Map::Plain, Map::Plain, quarter_sin},
      {qs, "x", {0.5f, 0.9f, 0.1f, 0.7f}, B, C, Map::Plain, Map::Plain, quarter_sin},
      {qs, "x", {0.8f, 0.1f, 0.6f, 0.3f}, B, C, Map::Plain, Map::Plain, quarter_sin},
      {"b=NormalReflection(A,B,C)", "xyzw", A, B, C, Map::Plain, Map::Plain,
       [](const V4& a, const V4& b, const V4& c) {
         V4 d = normalize4({b[0] - a[0], b[1] - a[1], b[2] - a[2], b[3] - a[3]});
         return normalize4({2 * c[0] - d[0], 2 * c[1] - d[1], 2 * c[2] - d[2], 2 * c[3] - d[3]});
       }},
      // Behind the stored depth, in front of it, outside the map.
      {"b=ShadowMappingSimple(1,A,B.x)", "xyzw", at(1, 2, 0.5f, 1), all(d12 + 0.02f), C, Map::Plain, Map::Depth, simple},
      {"b=ShadowMappingSimple(1,A,B.x)", "xyzw", at(1, 2, 0.5f, 1), all(d12 - 0.02f), C, Map::Plain, Map::Depth, simple},
      {"b=ShadowMappingSimple(1,A,B.x)", "xyzw", {0.9995f, 0.625f, 0.5f, 1}, all(d12 + 0.02f), C, Map::Plain,
       Map::Depth, simple},
      // Rings of radius 0.04 and 0.18 (the depth difference 0.02 scaled by
      // 100 and by w = 20); a point in front of the map keeps w = 40.
      {"b=ShadowMappingSoft(1,A,B.x)", "xyzw", at(1, 1, 0.5f, 20), all(d11 + 0.02f), C, Map::Plain, Map::Depth, soft},
      {"b=ShadowMappingSoft(1,A,B.x)", "xyzw", at(1, 1, 0.5f, 40), all(d11 - 0.05f), C, Map::Plain, Map::Depth, soft},
      {"b=ShadowMappingSoftExtended(1,A,B.x,B.y)", "xyzw", at(1, 1, 0.5f, 1), {ez1, 0.8f / (ez1 * ez1), 0, 0}, C,
       Map::Plain, Map::Depth, extended},
      {"b=ShadowMappingSoftExtended(1,A,B.x,B.y)", "xyzw", at(1, 1, 0.5f, 1), {ez2, 80 / (ez2 * ez2), 0, 0}, C,
       Map::Plain, Map::Depth, extended},
      // Four texels across, corners 0.26 apart: the corners fall inside
      // texels, and the shifted lookups reach past the border.
      {"b=ShadowMappingBilinear(1,A,B.x,C)", "xyzw", {0.3f, 0.45f, 0.5f, 1}, all(0.5f), {4, 0.26f, 0, 0}, Map::Plain,
       Map::Depth, bilinear},
      {"b=ShadowMappingBilinear(1,A,B.x,C)", "xyzw", {0.3f, 0.45f, 0.5f, 1}, all(0.3f), {4, 0.26f, 0, 0}, Map::Plain,
       Map::Depth, bilinear},
      {"b=TextureSpaceSimple(1,A,C)", "xyz", simple_space_at, B, mouss, Map::Plain, Map::Colour, simple_space},
      {"b=TextureSpaceSimple(1,A,C)", "xyz", simple_space_at, B, {0.1f, 0, -0.2f, 0.5f}, Map::Plain, Map::Colour,
       simple_space},
      {"b=TextureSpace(1,A,B.xy,C,A.xy)", "xyz", space_at, {20, -10, 0, 0}, mouss, Map::Plain, Map::Colour,
       space},
      {ci, "x", at(2, 0, 0.5f, 1), all(d20 + 0.02f), C, Map::Depth, Map::Plain, integrate},
      {ci, "x", at(2, 0, 0.5f, 1), all(d20 - 0.02f), C, Map::Depth, Map::Plain, integrate},
      {ci, "x", at(2, 0, 0.0005f, 1), all(d20 + 0.02f), C, Map::Depth, Map::Plain, integrate},
      {cs, "x", at(2, 0, 0.5f, 1), all(d20 + 0.02f), C, Map::Depth, Map::Plain, shadowed},
      {cs, "x", at(2, 0, 0.5f, 1), all(d20 - 0.02f), C, Map::Depth, Map::Plain, shadowed},
      {cs, "x", at(2, 0, 0.0005f, 1), all(d20 + 0.02f), C, Map::Depth, Map::Plain, shadowed},
  };
}

}  // namespace

class IntrinsicOwnInputs : public IntrinsicEffects {
 protected:
  void run_own(size_t from, size_t to) {
    const int depth = MTLAddTexture(kDepthMap.rgba, 4, 4);
    const int colour = MTLAddTexture(kColourMap.rgba, 4, 4);
    auto handle = [&](Map m) { return m == Map::Depth ? depth : m == Map::Colour ? colour : texel_texture; };
    const std::vector<OwnInputCase> cases = own_input_cases();
    ValueDraw draw;
    for (size_t i = from; i < to && i < cases.size(); i++) {
      const OwnInputCase& o = cases[i];
      SCOPED_TRACE(o.effect);
      const IntrinsicCase* c = find_case(o.effect);
      ASSERT_NE(c, nullptr);
      const V4 want = o.want(o.a, o.b, o.c);
      check(draw, *c, {o.a, o.b, o.c, kWorld, handle(o.base), handle(o.detail)}, {o.checked, want.data()});
    }
  }
};

TEST_F(IntrinsicOwnInputs, ArithmeticMatrixAndGrid) { run_own(0, 14); }
TEST_F(IntrinsicOwnInputs, ShadowAndTextureSpaceLibrary) { run_own(14, 1000); }

// Groups of cases, so that ctest spreads them over the cores.
TEST_F(IntrinsicEffects, Arithmetic) { run(0, 30); }
TEST_F(IntrinsicEffects, ClampingAndVectors) { run(30, 60); }
TEST_F(IntrinsicEffects, EncodingsAndLighting) { run(60, 90); }
TEST_F(IntrinsicEffects, InterpolationAndBounds) { run(90, 115); }
TEST_F(IntrinsicEffects, Sampling) { run(115, 1000); }
