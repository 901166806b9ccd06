// The translator's intrinsic expansions (their Metal lines, with R = r0 and
// the operands A, B, C as pixel vectors) run through the converter and the
// driver; the pixel read back is compared with the value computed here.
// The shader writes r0 * S + O so that every result lands in 0..1.
#include <cmath>
#include <functional>

#include "value_draw.h"

namespace {

struct Intrinsic {
  const char* name;
  std::vector<std::string> lines;
  V4 a, b, c;
  std::function<V4(const V4&, const V4&, const V4&)> want;
  float scale = 1, offset = 0;
};

V4 each(const V4& x, float (*f)(float)) { return {f(x[0]), f(x[1]), f(x[2]), f(x[3])}; }
V4 all(float v) { return {v, v, v, v}; }
float dot3(const V4& a, const V4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float sat(float x) { return x < 0 ? 0 : x > 1 ? 1 : x; }

class IntrinsicTest : public GLTest {
 protected:
  void run(const std::vector<Intrinsic>& cases) {
    ValueDraw draw;
    for (const Intrinsic& c : cases) {
      PassText p;
      p.inputs = {"packed_float3 v0;", "packed_float2 v7;"};  // format code 1
      p.vertex = {"o.p0 = float4(float3(indexed.v0),1.0);"};
      p.pixel = {"float4 r0;", "r0 = 0.0f;"};
      for (const std::string& l : c.lines) p.pixel.push_back(l + ";");
      p.pixel.push_back("o.Out = r0 * S + O;");
      TestEffect e;
      e.text = metal_text({}, {"Unused"}, {"A", "B", "C", "S", "O"}, {p});
      e.names = {"Unused"};
      e.types = {2};
      e.values = {nullptr};
      e.ps_vectors = {"A", "B", "C", "S", "O"};
      e.finish(1);
      std::string error;
      ASSERT_TRUE(draw.attach(e, error)) << c.name << ": " << error;
      set_vector(e, "A", c.a);
      set_vector(e, "B", c.b);
      set_vector(e, "C", c.c);
      set_vector(e, "S", all(c.scale));
      set_vector(e, "O", all(c.offset));
      RGBA got = draw.draw();
      V4 w = c.want(c.a, c.b, c.c);
      int g[4] = {got.r, got.g, got.b, got.a};
      for (int k = 0; k < 4; k++) {
        float v = sat(w[k] * c.scale + c.offset);
        EXPECT_NEAR(g[k], v * 255, 2.5) << c.name << " component " << k << " (want " << w[k] << ")";
      }
      draw.release_program();
    }
  }
};

const V4 kX = {0.2f, 0.45f, 0.7f, 0.9f};
const V4 kY = {0.8f, 0.3f, 0.5f, 0.1f};
const V4 kT = {0.25f, 0.5f, 0.75f, 1.0f};

}  // namespace

std::vector<Intrinsic> trigonometric() {
  return {
      {"atan2", {"r0 = atan2( A, B )"}, kX, kY, kT,
       [](const V4& a, const V4& b, const V4&) {
         return V4{std::atan2(a[0], b[0]), std::atan2(a[1], b[1]), std::atan2(a[2], b[2]), std::atan2(a[3], b[3])};
       }, 0.5f},
      {"atan", {"r0 = atan( A )"}, kX, kY, kT, [](const V4& a, const V4&, const V4&) { return each(a, std::atan); }},
      {"tanh", {"r0 = tanh( A )"}, kX, kY, kT, [](const V4& a, const V4&, const V4&) { return each(a, std::tanh); }},
      {"tan", {"r0 = tan( A )"}, kX, kY, kT, [](const V4& a, const V4&, const V4&) { return each(a, std::tan); }, 0.5f},
      {"asin", {"r0 = asin( A )"}, kX, kY, kT, [](const V4& a, const V4&, const V4&) { return each(a, std::asin); }, 0.5f},
      {"sinh", {"r0 = sinh( A )"}, kX, kY, kT, [](const V4& a, const V4&, const V4&) { return each(a, std::sinh); }, 0.5f},
      {"sin", {"r0 = sin( A )"}, kX, kY, kT, [](const V4& a, const V4&, const V4&) { return each(a, std::sin); }},
      {"acos", {"r0 = acos( A )"}, kX, kY, kT, [](const V4& a, const V4&, const V4&) { return each(a, std::acos); }, 0.5f},
      {"cosh", {"r0 = cosh( A )"}, kX, kY, kT, [](const V4& a, const V4&, const V4&) { return each(a, std::cosh); }, 0.5f},
      {"cos", {"r0 = cos( A )"}, kX, kY, kT, [](const V4& a, const V4&, const V4&) { return each(a, std::cos); }},
      {"degrees", {"r0 = degrees( A )"}, kX, kY, kT,
       [](const V4& a, const V4&, const V4&) { return V4{a[0] * 57.29578f, a[1] * 57.29578f, a[2] * 57.29578f, a[3] * 57.29578f}; }, 0.01f},
      {"radians", {"r0 = radians( A )"}, kX, kY, kT,
       [](const V4& a, const V4&, const V4&) { return V4{a[0] * 0.0174533f, a[1] * 0.0174533f, a[2] * 0.0174533f, a[3] * 0.0174533f}; }, 50.0f},
  };
}

std::vector<Intrinsic> component_wise() {
  auto fmodf_ = [](const V4& a, const V4& b, const V4&) {
    return V4{std::fmod(a[0], b[0]), std::fmod(a[1], b[1]), std::fmod(a[2], b[2]), std::fmod(a[3], b[3])};
  };
  V4 neg = {-0.7f, 0.7f, -0.45f, 0.9f}, half = all(0.5f);
  return {
      {"fract", {"r0 = fract( A * 3.0f )"}, kX, kY, kT,
       [](const V4& a, const V4&, const V4&) { V4 r; for (int i = 0; i < 4; i++) r[i] = a[i] * 3 - std::floor(a[i] * 3); return r; }},
      {"log2", {"r0 = log2( A )"}, kX, kY, kT, [](const V4& a, const V4&, const V4&) { return each(a, std::log2); }, 0.25f, 1.0f},
      {"log", {"r0 = log( A )"}, kX, kY, kT, [](const V4& a, const V4&, const V4&) { return each(a, std::log); }, 0.5f, 1.0f},
      {"exp2", {"r0 = exp2( A )"}, kX, kY, kT, [](const V4& a, const V4&, const V4&) { return each(a, std::exp2); }, 0.5f},
      {"exp", {"r0 = exp( A )"}, kX, kY, kT, [](const V4& a, const V4&, const V4&) { return each(a, std::exp); }, 0.4f},
      {"abs", {"r0 = abs( A )"}, neg, kY, kT, [](const V4& a, const V4&, const V4&) { return each(a, std::fabs); }},
      {"trunc", {"r0 = trunc( A * 4.0f )"}, neg, kY, kT,
       [](const V4& a, const V4&, const V4&) { V4 r; for (int i = 0; i < 4; i++) r[i] = std::trunc(a[i] * 4); return r; }, 0.1f, 0.5f},
      {"round", {"r0 = round( A * 4.0f )"}, kX, kY, kT,
       [](const V4& a, const V4&, const V4&) { V4 r; for (int i = 0; i < 4; i++) r[i] = std::round(a[i] * 4); return r; }, 0.2f},
      {"floor", {"r0 = floor( A * 4.0f )"}, neg, kY, kT,
       [](const V4& a, const V4&, const V4&) { V4 r; for (int i = 0; i < 4; i++) r[i] = std::floor(a[i] * 4); return r; }, 0.1f, 0.5f},
      {"sqrt", {"r0 = sqrt( A )"}, kX, kY, kT, [](const V4& a, const V4&, const V4&) { return each(a, std::sqrt); }},
      {"rsqrt", {"r0 = rsqrt( A )"}, kX, kY, kT,
       [](const V4& a, const V4&, const V4&) { V4 r; for (int i = 0; i < 4; i++) r[i] = 1 / std::sqrt(a[i]); return r; }, 0.4f},
      {"mod keeps the sign of x", {"r0 = fmod( A , B )"}, neg, half, kT, fmodf_, 1.0f, 0.5f},
      {"clamp", {"r0 = clamp( A , 0.3f , 0.6f )"}, kX, kY, kT,
       [](const V4& a, const V4&, const V4&) { V4 r; for (int i = 0; i < 4; i++) r[i] = std::fmin(std::fmax(a[i], 0.3f), 0.6f); return r; }},
      {"saturate", {"r0 = saturate( A * 2.0f - 0.5f )"}, kX, kY, kT,
       [](const V4& a, const V4&, const V4&) { V4 r; for (int i = 0; i < 4; i++) r[i] = sat(a[i] * 2 - 0.5f); return r; }},
      {"compare", {"r0.x = ( A.x >= 0.0f ) ? B.x : C.x", "r0.y = ( A.y >= 0.0f ) ? B.y : C.y",
                   "r0.z = ( A.z >= 0.0f ) ? B.z : C.z", "r0.w = ( A.w >= 0.0f ) ? B.w : C.w"},
       neg, kY, kT, [](const V4& a, const V4& b, const V4& c) { V4 r; for (int i = 0; i < 4; i++) r[i] = a[i] >= 0 ? b[i] : c[i]; return r; }},
  };
}

std::vector<Intrinsic> vectors_and_encodings() {
  return {
      {"dot_sat", {"r0.x = saturate( dot( A.xyz , B.xyz ) )", "r0 = r0.xxxx"}, kX, kY, kT,
       [](const V4& a, const V4& b, const V4&) { return all(sat(dot3(a, b))); }},
      {"dot4", {"r0 = dot( A , B )"}, kX, kY, kT,
       [](const V4& a, const V4& b, const V4&) { return all(dot3(a, b) + a[3] * b[3]); }},
      {"normalize", {"r0.xyz = normalize( A.xyz )", "r0.w = 0.0f"}, kX, kY, kT,
       [](const V4& a, const V4&, const V4&) { float l = std::sqrt(dot3(a, a)); return V4{a[0] / l, a[1] / l, a[2] / l, 0}; }},
      {"norm", {"r0 = length( A )"}, kX, kY, kT,
       [](const V4& a, const V4&, const V4&) { return all(std::sqrt(dot3(a, a) + a[3] * a[3])); }, 0.5f},
      {"inv", {"r0 = 1.0f / length(A.xyz)"}, kX, kY, kT,
       [](const V4& a, const V4&, const V4&) { return all(1 / std::sqrt(dot3(a, a))); }, 0.5f},
      {"normecarree", {"r0 = A.x*A.x + A.y*A.y + A.z*A.z "}, kX, kY, kT,
       [](const V4& a, const V4&, const V4&) { return all(dot3(a, a)); }, 0.5f},
      {"lit", {"r0 = A;"}, kX, kY, kT, [](const V4& a, const V4&, const V4&) { return a; }},
      {"mix", {"r0 =  mix( A , B , C  )"}, kX, kY, kT,
       [](const V4& a, const V4& b, const V4& c) { V4 r; for (int i = 0; i < 4; i++) r[i] = a[i] + (b[i] - a[i]) * c[i]; return r; }},
      {"smoothstep", {"r0 = smoothstep( A , B , C )"}, {0, 0, 0, 0}, {1, 1, 1, 1}, kT,
       [](const V4&, const V4&, const V4& c) { V4 r; for (int i = 0; i < 4; i++) r[i] = c[i] * c[i] * (3 - 2 * c[i]); return r; }},
      {"refract", {"r0.xyz = refract( A.xyz , B.xyz , 0.5f)", "r0.w = 1.0f"}, {0, -1, 0, 0}, {0, 1, 0, 0}, kT,
       [](const V4&, const V4&, const V4&) { return V4{0, -1, 0, 1}; }, 0.5f, 0.5f},
      {"mul_sat", {"r0 = clamp( A * B , 0.0f, 1.0f)"}, kX, kY, kT,
       [](const V4& a, const V4& b, const V4&) { V4 r; for (int i = 0; i < 4; i++) r[i] = a[i] * b[i]; return r; }},
      {"mul_x2", {"r0 = 2.0 * A * B"}, kX, kY, kT,
       [](const V4& a, const V4& b, const V4&) { V4 r; for (int i = 0; i < 4; i++) r[i] = 2 * a[i] * b[i]; return r; }, 0.5f},
      {"rcp", {"r0 = 1.0f / A.w"}, kX, kY, kT, [](const V4& a, const V4&, const V4&) { return all(1 / a[3]); }, 0.5f},
      {"RGBToIntensity", {"r0 = 0.3f * A.r + 0.6f * A.g + 0.1f * A.b"}, kX, kY, kT,
       [](const V4& a, const V4&, const V4&) { return all(0.3f * a[0] + 0.6f * a[1] + 0.1f * a[2]); }},
      {"Value16ToRGB", {"r0.x = fract( 255.0f * A.x )", "r0.y = floor( 255.0f * A.x) / 255.0f", "r0.zw = float2(0.0f,0.0f)"},
       {0.3f, 0, 0, 0}, kY, kT,
       [](const V4& a, const V4&, const V4&) {
         float v = 255 * a[0];
         return V4{v - std::floor(v), std::floor(v) / 255, 0, 0};
       }},
      {"ValueToRGB", {"r0 = fract(A * float4(256.0f*256.0f*256.0f, 256.0f*256.0f, 256.0f, 1.0f))",
                      "r0.yzw -= r0.xyz * float3(1.0f/256.0f, 1.0f/256.0f, 1.0f/256.0f)"},
       all(0.40625f), kY, kT,
       [](const V4& a, const V4&, const V4&) {
         V4 r;
         const float k[4] = {256.0f * 256 * 256, 256.0f * 256, 256, 1};
         for (int i = 0; i < 4; i++) r[i] = a[i] * k[i] - std::floor(a[i] * k[i]);
         for (int i = 3; i > 0; i--) r[i] -= r[i - 1] / 256;
         return r;
       }},
  };
}

// Each test compiles a handful of effects, so that none takes long.
std::vector<Intrinsic> slice(std::vector<Intrinsic> all, size_t from, size_t to) {
  if (to > all.size()) to = all.size();
  return std::vector<Intrinsic>(all.begin() + from, all.begin() + to);
}

TEST_F(IntrinsicTest, Trigonometric1) { run(slice(trigonometric(), 0, 6)); }
TEST_F(IntrinsicTest, Trigonometric2) { run(slice(trigonometric(), 6, 99)); }
TEST_F(IntrinsicTest, ComponentWise1) { run(slice(component_wise(), 0, 5)); }
TEST_F(IntrinsicTest, ComponentWise2) { run(slice(component_wise(), 5, 10)); }
TEST_F(IntrinsicTest, ComponentWise3) { run(slice(component_wise(), 10, 99)); }
TEST_F(IntrinsicTest, Vectors1) { run(slice(vectors_and_encodings(), 0, 6)); }
TEST_F(IntrinsicTest, Vectors2) { run(slice(vectors_and_encodings(), 6, 11)); }
TEST_F(IntrinsicTest, Encodings) { run(slice(vectors_and_encodings(), 11, 99)); }
