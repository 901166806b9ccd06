// Arithmetic of generic values; every unsupported pair of operand types
// gives zeros of the result type the type evaluation expects.
#include "script/compiler/generic.h"

#include <cstring>

constinit thread_local float temp_sc_generic[SC_GENERIC_SCRATCH]{};
constinit thread_local int pos_temp_sc_generic = 0;
constinit thread_local bool sc_generic_overflow = false;

namespace {
constinit thread_local float spare[SC_MATRIX_FLOATS]{};
}

void ScGenericReset() {
  pos_temp_sc_generic = 0;
  sc_generic_overflow = false;
}

float* ScGenericTake(int n) {
  if (pos_temp_sc_generic < 0 || pos_temp_sc_generic + n > SC_GENERIC_SCRATCH) {
    sc_generic_overflow = true;
    std::memset(spare, 0, sizeof spare);
    return spare;
  }
  float* r = temp_sc_generic + pos_temp_sc_generic;
  pos_temp_sc_generic += n;
  return r;
}

ScGeneric ScGeneric::Float(float v) {
  ScGeneric g;
  g.type = SC_FLOAT;
  g.f = v;
  return g;
}

ScGeneric ScGeneric::Of(uint8_t t, float* data) {
  ScGeneric g;
  g.type = t;
  g.p = data;
  return g;
}

namespace {

int floats_of(uint8_t t) {
  return t == SC_MATRIX ? SC_MATRIX_FLOATS : t == SC_PIXEL ? SC_PIXEL_FLOATS : SC_VECTOR_FLOATS;
}

// A zeroed value of the given type: the answer for unsupported pairs.
ScGeneric zero(uint8_t t) {
  if (t == SC_FLOAT) return ScGeneric::Float(0);
  if (t == SC_NOTYPE) {
    ScGeneric g = ScGeneric::Float(0);
    g.type = SC_NOTYPE;
    return g;
  }
  float* d = ScGenericTake(floats_of(t));
  std::memset(d, 0, sizeof(float) * floats_of(t));
  return ScGeneric::Of(t, d);
}

bool is(const ScGeneric& a, uint8_t t) { return a.type == t; }

// Row vector [x y z 1] times the matrix, fourth column dropped. Storage
// element 4 (j - 1) + (i - 1) holds a_ij.
ScGeneric transform(const float* v, const float* m) {
  float* d = ScGenericTake(SC_VECTOR_FLOATS);
  for (int j = 0; j < 3; j++)
    d[j] = ((v[0] * m[4 * j + 0] + v[1] * m[4 * j + 1]) + v[2] * m[4 * j + 2]) + m[4 * j + 3];
  return ScGeneric::Of(SC_VECTOR, d);
}

ScGeneric matmul(const float* a, const float* b) {
  float* d = ScGenericTake(SC_MATRIX_FLOATS);
  auto A = [a](int i, int j) { return a[4 * (j - 1) + (i - 1)]; };
  auto B = [b](int i, int j) { return b[4 * (j - 1) + (i - 1)]; };
  float r[16];
  for (int i = 1; i <= 4; i++)
    for (int j = 1; j <= 4; j++)
      r[4 * (j - 1) + (i - 1)] =
          (A(i, 1) * B(1, j) + A(i, 2) * B(2, j)) + (A(i, 3) * B(3, j) + A(i, 4) * B(4, j));
  std::memcpy(d, r, sizeof r);
  return ScGeneric::Of(SC_MATRIX, d);
}

enum class Op { Mul, Div, Add, Sub };

float apply(Op op, float a, float b) {
  switch (op) {
    case Op::Mul: return a * b;
    case Op::Div: return a / b;
    case Op::Add: return a + b;
    default: return a - b;
  }
}

// Component-wise over n floats; a null side stands for a float operand.
ScGeneric each(uint8_t t, int n, Op op, const float* a, float s, const float* b, float u,
               int take = 0) {
  float* d = ScGenericTake(take ? take : n);
  for (int k = 0; k < n; k++) d[k] = apply(op, a ? a[k] : s, b ? b[k] : u);
  return ScGeneric::Of(t, d);
}

// x times the reciprocal of s, computed once.
ScGeneric scale_reciprocal(uint8_t t, int n, const float* a, float s) {
  float r = 1.0f / s;
  return each(t, n, Op::Mul, a, 0, nullptr, r);
}

}  // namespace

ScGeneric ScGeneric::operator*(ScGeneric r) const {
  const ScGeneric& l = *this;
  if (is(l, SC_VECTOR) && is(r, SC_MATRIX)) return transform(l.p, r.p);
  if (is(l, SC_MATRIX) && is(r, SC_VECTOR)) return transform(r.p, l.p);
  if (is(l, SC_VECTOR) && is(r, SC_VECTOR)) return each(SC_VECTOR, 3, Op::Mul, l.p, 0, r.p, 0);
  if (is(l, SC_FLOAT) && is(r, SC_VECTOR)) return each(SC_VECTOR, 3, Op::Mul, nullptr, l.f, r.p, 0);
  if (is(l, SC_VECTOR) && is(r, SC_FLOAT)) return each(SC_VECTOR, 3, Op::Mul, l.p, 0, nullptr, r.f);
  if (is(l, SC_FLOAT) && is(r, SC_PIXEL)) return each(SC_PIXEL, 2, Op::Mul, nullptr, l.f, r.p, 0);
  if (is(l, SC_PIXEL) && is(r, SC_FLOAT)) return each(SC_PIXEL, 2, Op::Mul, l.p, 0, nullptr, r.f);
  if (is(l, SC_PIXEL) && is(r, SC_PIXEL)) return each(SC_PIXEL, 2, Op::Mul, l.p, 0, r.p, 0);
  if (is(l, SC_MATRIX) && is(r, SC_MATRIX)) return matmul(l.p, r.p);
  if (is(l, SC_FLOAT) && is(r, SC_FLOAT)) return Float(l.f * r.f);
  return zero(static_cast<uint8_t>(l.type | r.type));
}

ScGeneric ScGeneric::operator/(ScGeneric r) const {
  const ScGeneric& l = *this;
  if (is(l, SC_VECTOR) && is(r, SC_FLOAT)) return scale_reciprocal(SC_VECTOR, 3, l.p, r.f);
  if (is(l, SC_VECTOR) && is(r, SC_VECTOR)) return each(SC_VECTOR, 3, Op::Div, l.p, 0, r.p, 0);
  if (is(l, SC_FLOAT) && is(r, SC_VECTOR)) return each(SC_VECTOR, 3, Op::Div, nullptr, l.f, r.p, 0);
  if (is(l, SC_PIXEL) && is(r, SC_FLOAT)) return scale_reciprocal(SC_PIXEL, 2, l.p, r.f);
  if (is(l, SC_PIXEL) && is(r, SC_PIXEL)) return each(SC_PIXEL, 2, Op::Div, l.p, 0, r.p, 0);
  if (is(l, SC_FLOAT) && is(r, SC_PIXEL)) return each(SC_PIXEL, 2, Op::Div, nullptr, l.f, r.p, 0);
  if (is(l, SC_FLOAT) && is(r, SC_FLOAT)) return Float(l.f / r.f);
  return zero(static_cast<uint8_t>(l.type | r.type));
}

ScGeneric ScGeneric::operator+(ScGeneric r) const {
  const ScGeneric& l = *this;
  if (is(l, SC_VECTOR) && is(r, SC_VECTOR)) return each(SC_VECTOR, 3, Op::Add, l.p, 0, r.p, 0);
  if (is(l, SC_VECTOR) && is(r, SC_FLOAT)) return each(SC_VECTOR, 3, Op::Add, l.p, 0, nullptr, r.f);
  if (is(l, SC_PIXEL) && is(r, SC_PIXEL)) return each(SC_PIXEL, 2, Op::Add, l.p, 0, r.p, 0);
  if (is(l, SC_PIXEL) && is(r, SC_VECTOR)) return each(SC_PIXEL, 2, Op::Add, l.p, 0, r.p, 0);
  if (is(l, SC_VECTOR) && is(r, SC_PIXEL)) return each(SC_PIXEL, 2, Op::Add, l.p, 0, r.p, 0);
  if (is(l, SC_PIXEL) && is(r, SC_FLOAT)) return each(SC_PIXEL, 2, Op::Add, l.p, 0, nullptr, r.f);
  if (is(l, SC_FLOAT) && is(r, SC_FLOAT)) return Float(l.f + r.f);
  return zero(SC_VECTOR);
}

ScGeneric ScGeneric::operator-(ScGeneric r) const {
  const ScGeneric& l = *this;
  if (is(l, SC_VECTOR) && is(r, SC_VECTOR)) return each(SC_VECTOR, 3, Op::Sub, l.p, 0, r.p, 0);
  if (is(l, SC_VECTOR) && is(r, SC_FLOAT)) return each(SC_VECTOR, 3, Op::Sub, l.p, 0, nullptr, r.f);
  // The pixel-minus-float result takes three floats and uses two.
  if (is(l, SC_PIXEL) && is(r, SC_FLOAT))
    return each(SC_PIXEL, 2, Op::Sub, l.p, 0, nullptr, r.f, SC_VECTOR_FLOATS);
  if (is(l, SC_PIXEL) && is(r, SC_PIXEL)) return each(SC_PIXEL, 2, Op::Sub, l.p, 0, r.p, 0);
  if (is(l, SC_PIXEL) && is(r, SC_VECTOR)) return each(SC_PIXEL, 2, Op::Sub, l.p, 0, r.p, 0);
  if (is(l, SC_VECTOR) && is(r, SC_PIXEL)) return each(SC_PIXEL, 2, Op::Sub, l.p, 0, r.p, 0);
  if (is(l, SC_FLOAT) && is(r, SC_FLOAT)) return Float(l.f - r.f);
  return zero(SC_VECTOR);
}

ScGeneric ScGeneric::operator^(ScGeneric r) const {
  float* d = ScGenericTake(SC_VECTOR_FLOATS);
  if (is(*this, SC_VECTOR) && is(r, SC_VECTOR)) {
    const float* a = p;
    const float* w = r.p;
    d[0] = a[1] * w[2] - a[2] * w[1];
    d[1] = a[2] * w[0] - a[0] * w[2];
    d[2] = a[0] * w[1] - a[1] * w[0];
  } else {
    d[0] = d[1] = d[2] = 0;
  }
  return Of(SC_VECTOR, d);
}

ScGeneric ScGeneric::operator||(ScGeneric r) const {
  if (is(*this, SC_VECTOR) && is(r, SC_VECTOR))
    return Float((p[0] * r.p[0] + p[1] * r.p[1]) + p[2] * r.p[2]);
  if (is(*this, SC_PIXEL) && is(r, SC_PIXEL)) return Float(p[0] * r.p[0] + p[1] * r.p[1]);
  return Float(0);
}
