// The intrinsic table of the translator (tests/render/shader/intrinsic_cases.h)
// as whole effects: each case translated, converted to GLSL, compiled by the
// driver and drawn into one pixel; the value read back is compared with the
// value the case gives. The cases that sample read textures of one colour K,
// for which the values below hold; so do those that discard or call the
// library.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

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

  void run(size_t from, size_t to) {
    const size_t count = sizeof kIntrinsicCases / sizeof kIntrinsicCases[0];
    ValueDraw draw;
    for (size_t i = from; i < to && i < count; i++) {
      const IntrinsicCase& c = kIntrinsicCases[i];
      SCOPED_TRACE(c.effect);
      TranslatedEffect t;
      std::string error;
      if (!t.translate(case_effect(c), error)) {
        ADD_FAILURE() << error << "\n" << case_effect(c);
        continue;
      }
      if (!draw.attach(t.effect, error)) {
        ADD_FAILURE() << error << "\n" << t.effect.text;
        continue;
      }
      Expected x = expected(c);
      float scale, offset;
      fit(x, scale, offset);
      set_vector(t.effect, "A", {kIntrinsicA[0], kIntrinsicA[1], kIntrinsicA[2], kIntrinsicA[3]});
      set_vector(t.effect, "B", {kIntrinsicB[0], kIntrinsicB[1], kIntrinsicB[2], kIntrinsicB[3]});
      set_vector(t.effect, "C", {kIntrinsicC[0], kIntrinsicC[1], kIntrinsicC[2], kIntrinsicC[3]});
      set_vector(t.effect, "S", {scale, scale, scale, scale});
      set_vector(t.effect, "O", {offset, offset, offset, offset});
      set_vector(t.effect, "SIZETEX", {4, 4, 0.25f, 0.25f});
      set_vector(t.effect, "SIZEDEST", {1, 1, 1, 1});
      float world[16];
      identity(world);
      memcpy(t.effect.param("WORLD", 1).matrix, world, sizeof world);
      for (const char* name : {"Base", "Detail"}) t.texture(name, texel_texture);
      t.texture("VBase", texel_texture, true);
      RGBA got = draw.draw(0.5f);
      draw.detach();
      if (!x.checked) continue;  // compiled and drawn; no value to compare
      const int g[4] = {got.r, got.g, got.b, got.a};
      for (const char* k = x.checked; *k; k++) {
        int n = component(*k);
        float want = x.want[n] * scale + offset;
        EXPECT_NEAR(g[n] / 255.0f, want, 2.5f / 255) << "component " << *k << " (value " << x.want[n] << ")";
      }
    }
  }
};

}  // namespace

// Groups of cases, so that ctest spreads them over the cores.
TEST_F(IntrinsicEffects, Arithmetic) { run(0, 30); }
TEST_F(IntrinsicEffects, ClampingAndVectors) { run(30, 60); }
TEST_F(IntrinsicEffects, EncodingsAndLighting) { run(60, 90); }
TEST_F(IntrinsicEffects, InterpolationAndBounds) { run(90, 115); }
TEST_F(IntrinsicEffects, Sampling) { run(115, 1000); }
