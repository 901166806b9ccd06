#pragma once
// A small model of the shading-language types and functions the FSR helper
// texts use, enough to compile them as C++ and run them on the CPU.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#define thread

namespace msl {

// Components and swizzles read and written through the vector's storage.
template <int N, int I>
struct Component {
  float v[N];
  operator float() const { return v[I]; }
  Component& operator=(float f) {
    v[I] = f;
    return *this;
  }
};

}  // namespace msl

struct uint2 {
  uint32_t x, y;
};

struct float2 {
  union {
    float v[2];
    msl::Component<2, 0> x;
    msl::Component<2, 1> y;
  };
  float2() : v{0, 0} {}
  explicit float2(float s) : v{s, s} {}
  float2(float a, float b) : v{a, b} {}
  explicit float2(uint2 u) : v{static_cast<float>(u.x), static_cast<float>(u.y)} {}
  float& operator[](int i) { return v[i]; }
};

struct float3 {
  union {
    float v[3];
    msl::Component<3, 0> x, r;
    msl::Component<3, 1> y, g;
    msl::Component<3, 2> z, b;
  };
  float3() : v{0, 0, 0} {}
  explicit float3(float s) : v{s, s, s} {}
  float3(float a, float b_, float c) : v{a, b_, c} {}
  float& operator[](int i) { return v[i]; }
};

namespace msl {

template <int A, int B>
struct Swizzle2 {
  float v[4];
  operator float2() const { return float2(v[A], v[B]); }
};

struct SwizzleRgb {
  float v[4];
  operator float3() const { return float3(v[0], v[1], v[2]); }
};

}  // namespace msl

struct float4 {
  union {
    float v[4];
    msl::Component<4, 0> x, r;
    msl::Component<4, 1> y, g;
    msl::Component<4, 2> z, b;
    msl::Component<4, 3> w, a;
    msl::Swizzle2<0, 1> xy;
    msl::Swizzle2<2, 3> zw;
    msl::SwizzleRgb rgb;
  };
  float4() : v{0, 0, 0, 0} {}
  float4(float a_, float b_, float c_, float d_) : v{a_, b_, c_, d_} {}
  float4(float3 c, float d_) : v{c[0], c[1], c[2], d_} {}
  float& operator[](int i) { return v[i]; }
};

inline uint2 make_uint2(float2 p) { return {static_cast<uint32_t>(p[0]), static_cast<uint32_t>(p[1])}; }
#define uint2(v) make_uint2(v)

#define MODEL_OPS(T, N)                                                                 \
  inline T each(T a, T b, float (*f)(float, float)) {                                   \
    T r;                                                                                \
    for (int i = 0; i < N; i++) r[i] = f(a[i], b[i]);                                   \
    return r;                                                                           \
  }                                                                                     \
  inline T operator+(T a, T b) { return each(a, b, [](float p, float q) { return p + q; }); } \
  inline T operator-(T a, T b) { return each(a, b, [](float p, float q) { return p - q; }); } \
  inline T operator*(T a, T b) { return each(a, b, [](float p, float q) { return p * q; }); } \
  inline T operator/(T a, T b) { return each(a, b, [](float p, float q) { return p / q; }); } \
  inline T min(T a, T b) { return each(a, b, [](float p, float q) { return std::min(p, q); }); } \
  inline T max(T a, T b) { return each(a, b, [](float p, float q) { return std::max(p, q); }); } \
  inline T operator+(T a, float s) { return a + T(s); }                                 \
  inline T operator-(T a, float s) { return a - T(s); }                                 \
  inline T operator*(T a, float s) { return a * T(s); }                                 \
  inline T operator/(T a, float s) { return a / T(s); }                                 \
  inline T operator+(float s, T a) { return T(s) + a; }                                 \
  inline T operator-(float s, T a) { return T(s) - a; }                                 \
  inline T operator*(float s, T a) { return T(s) * a; }                                 \
  inline T operator/(float s, T a) { return T(s) / a; }                                 \
  inline T operator-(T a) { return T(0.0f) - a; }                                       \
  inline T& operator+=(T& a, T b) { return a = a + b; }                                 \
  inline T& operator-=(T& a, T b) { return a = a - b; }                                 \
  inline T& operator*=(T& a, float s) { return a = a * s; }                             \
  inline T floor(T a) {                                                                 \
    for (int i = 0; i < N; i++) a[i] = std::floor(a[i]);                                \
    return a;                                                                           \
  }                                                                                     \
  inline T fract(T a) { return a - floor(a); }

MODEL_OPS(float2, 2)
MODEL_OPS(float3, 3)
#undef MODEL_OPS

inline float min(float a, float b) { return std::min(a, b); }
inline float max(float a, float b) { return std::max(a, b); }
inline float clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

struct sampler {
  bool linear;
};

// An RGBA image of floats, sampled with clamped addressing.
template <class T>
struct texture2d {
  int width = 0, height = 0;
  std::vector<float4> texels;

  float4 texel(int x, int y) const {
    if (width <= 0 || height <= 0) return float4();
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    return texels[static_cast<size_t>(y * width + x)];
  }
  float4 sample(sampler s, float2 c) const {
    float fx = c[0] * static_cast<float>(width) - 0.5f;
    float fy = c[1] * static_cast<float>(height) - 0.5f;
    if (!s.linear) return texel(static_cast<int>(std::floor(fx + 0.5f)), static_cast<int>(std::floor(fy + 0.5f)));
    int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
    float4 out;
    for (int k = 0; k < 4; k++) {
      float v00 = texel(x0, y0)[k], v10 = texel(x0 + 1, y0)[k];
      float v01 = texel(x0, y0 + 1)[k], v11 = texel(x0 + 1, y0 + 1)[k];
      out[k] = (v00 * (1 - tx) + v10 * tx) * (1 - ty) + (v01 * (1 - tx) + v11 * tx) * ty;
    }
    return out;
  }
};
