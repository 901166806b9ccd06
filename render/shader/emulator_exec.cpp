// Execution of a recorded vertex program: the opcode routines (a plain one
// writing all four components, a masked one honouring the destination mask)
// and the per-vertex loop over the attribute arrays.
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "render/shader/emulator_program.h"

namespace {

// The operand an index outside its bank reads.
const CVector4 kZeroVector = {0, 0, 0, 0};
const CMatrix kZeroMatrix = {};

inline float comp(const CVector4& v, int i) { return (&v.x)[i]; }

// Source rule of the component-wise opcodes: a one-component mask stands for
// that component in all four places; any other mask reads the register as is.
inline CVector4 src_prime(const CVector4& v, int mask) {
  switch (mask) {
    case 1: return {v.x, v.x, v.x, v.x};
    case 2: return {v.y, v.y, v.y, v.y};
    case 4: return {v.z, v.z, v.z, v.z};
    case 8: return {v.w, v.w, v.w, v.w};
    default: return v;
  }
}

inline void write_masked(CVector4* d, const CVector4& r, int mask) {
  if (mask & 1) d->x = r.x;
  if (mask & 2) d->y = r.y;
  if (mask & 4) d->z = r.z;
  if (mask & 8) d->w = r.w;
}

inline CVector4 splat(float s) { return {s, s, s, s}; }

// The processor's reciprocal square root estimate refined by one Newton step.
inline float rsq(float x) {
#if defined(__SSE__)
  float r = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
#else
  float r = 1.0f / std::sqrt(x);
#endif
  return -0.5f * r * (x * r * r - 3.0f);
}

// Truncation toward zero through a 32-bit signed integer; values that do not
// fit one (and NaN) are truncated as floats instead of overflowing.
inline float trunc_int(float v) {
  if (v > -2147483648.0f && v < 2147483648.0f) return static_cast<float>(static_cast<int32_t>(v));
  return std::trunc(v);
}

// The scalar of the trigonometric opcodes: x with the full mask, else the
// highest component the source mask names.
inline float trig_scalar(const CS_Code* c) {
  const CVector4& s = *c->src1;
  int m = c->src1Mask;
  if (m == 15) return s.x;
  if (m & 8) return s.w;
  if (m & 4) return s.z;
  if (m & 2) return s.y;
  return s.x;
}

// --- values of opcodes 0 to 13 -------------------------------------------------
inline CVector4 v_mov(const CS_Code* c) { return src_prime(*c->src1, c->src1Mask); }
inline CVector4 v_add(const CS_Code* c) {
  CVector4 a = src_prime(*c->src1, c->src1Mask), b = src_prime(*c->src2, c->src2Mask);
  return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline CVector4 v_sub(const CS_Code* c) {
  CVector4 a = src_prime(*c->src1, c->src1Mask), b = src_prime(*c->src2, c->src2Mask);
  return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
inline CVector4 v_mul(const CS_Code* c) {
  CVector4 a = src_prime(*c->src1, c->src1Mask), b = src_prime(*c->src2, c->src2Mask);
  return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
}
inline CVector4 v_rcp(const CS_Code* c) { return splat(1.0f / c->src1->w); }
inline CVector4 v_rsq(const CS_Code* c) { return splat(rsq(std::fabs(c->src1->w))); }
inline CVector4 v_sge(const CS_Code* c) {
  const CVector4 &a = *c->src1, &b = *c->src2;
  return {a.x >= b.x ? 1.0f : 0.0f, a.y >= b.y ? 1.0f : 0.0f, a.z >= b.z ? 1.0f : 0.0f,
          a.w >= b.w ? 1.0f : 0.0f};
}
inline CVector4 v_slt(const CS_Code* c) {
  const CVector4 &a = *c->src1, &b = *c->src2;
  return {a.x < b.x ? 1.0f : 0.0f, a.y < b.y ? 1.0f : 0.0f, a.z < b.z ? 1.0f : 0.0f,
          a.w < b.w ? 1.0f : 0.0f};
}
inline CVector4 v_m4x4(const CS_Code* c) {
  const CVector4& s = *c->src1;
  const float* m = c->matrix->m;
  CVector4 r;
  r.x = s.x * m[0] + s.y * m[4] + s.z * m[8] + s.w * m[12];
  r.y = s.x * m[1] + s.y * m[5] + s.z * m[9] + s.w * m[13];
  r.z = s.x * m[2] + s.y * m[6] + s.z * m[10] + s.w * m[14];
  r.w = s.x * m[3] + s.y * m[7] + s.z * m[11] + s.w * m[15];
  return r;
}
inline CVector4 v_m3x3(const CS_Code* c) {
  const CVector4& s = *c->src1;
  const float* m = c->matrix->m;
  CVector4 r;
  r.x = s.x * m[0] + s.y * m[4] + s.z * m[8];
  r.y = s.x * m[1] + s.y * m[5] + s.z * m[9];
  r.z = s.x * m[2] + s.y * m[6] + s.z * m[10];
  r.w = 0.0f;
  return r;
}
inline CVector4 v_cross(const CS_Code* c) {
  const CVector4 &a = *c->src1, &b = *c->src2;
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
inline CVector4 v_max(const CS_Code* c) {
  CVector4 a = src_prime(*c->src1, c->src1Mask), b = src_prime(*c->src2, c->src2Mask);
  return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z, a.w > b.w ? a.w : b.w};
}
inline CVector4 v_min(const CS_Code* c) {
  CVector4 a = src_prime(*c->src1, c->src1Mask), b = src_prime(*c->src2, c->src2Mask);
  return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z, a.w < b.w ? a.w : b.w};
}
inline CVector4 v_dp3(const CS_Code* c) {
  const CVector4 &a = *c->src1, &b = *c->src2;
  return splat(a.x * b.x + a.y * b.y + a.z * b.z);
}

// Plain and masked routines of opcodes 0 to 13.
#define EVP_PAIR(Name, value)                                                      \
  void EVP_##Name(CS_Code* c) { *c->dst = value(c); }                              \
  void EVPm_##Name(CS_Code* c) { write_masked(c->dst, value(c), c->dstMask); }

EVP_PAIR(Mov, v_mov)
EVP_PAIR(Add, v_add)
EVP_PAIR(Sub, v_sub)
EVP_PAIR(Mul, v_mul)
EVP_PAIR(Rcp, v_rcp)
EVP_PAIR(Rsq, v_rsq)
EVP_PAIR(Sge, v_sge)
EVP_PAIR(Slt, v_slt)
EVP_PAIR(M4x4, v_m4x4)
EVP_PAIR(M3x3, v_m3x3)
EVP_PAIR(Cross, v_cross)
EVP_PAIR(Max, v_max)
EVP_PAIR(Min, v_min)
EVP_PAIR(Dp3, v_dp3)
#undef EVP_PAIR

// Opcodes 14 to 23: one routine, always honouring the destination mask.
#define EVP_TRIG(Name, fn) \
  void EVP_##Name(CS_Code* c) { write_masked(c->dst, splat(fn(trig_scalar(c))), c->dstMask); }
EVP_TRIG(SIN, std::sin)
EVP_TRIG(COS, std::cos)
EVP_TRIG(TAN, std::tan)
EVP_TRIG(ASIN, std::asin)
EVP_TRIG(ACOS, std::acos)
EVP_TRIG(ATAN, std::atan)
#undef EVP_TRIG

void EVP_EXP(CS_Code* c) { write_masked(c->dst, splat(std::exp2(c->src1->w)), c->dstMask); }
void EVP_LOG(CS_Code* c) {
  float w = c->src1->w;
  float r = (w != 0.0f && w == w) ? std::log(std::fabs(w)) * 1.442695f : -1000000000.0f;
  write_masked(c->dst, splat(r), c->dstMask);
}
void EVP_TGT(CS_Code* c) {
  const CVector4 &a = *c->src1, &b = *c->src2;
  float d = a.x * b.x + a.y * b.y + a.z * b.z;
  write_masked(c->dst, {a.x - b.x * d, a.y - b.y * d, a.z - b.z * d, 0.0f}, c->dstMask);
}
void EVP_FLOOR(CS_Code* c) {
  const CVector4& a = *c->src1;
  write_masked(c->dst, {std::trunc(a.x), trunc_int(a.y), trunc_int(a.z), trunc_int(a.w)}, c->dstMask);
}

// Opcodes 24 to 27: one routine, always writing all four components.
void EVP_LIT(CS_Code* c) {
  const CVector4& s = *c->src1;
  float a = s.x, b = s.y, p = s.w;
  if (p < -127.9961f) p = -127.9961f;
  if (p > 127.9961f) p = 127.9961f;
  if (!(a > 0.0f)) {
    *c->dst = {1.0f, 0.0f, 0.0f, 1.0f};
    return;
  }
  *c->dst = {1.0f, a, b > 0.0f ? std::pow(b, p) : 0.0f, 1.0f};
}
void EVP_PLANE(CS_Code* c) {
  const CVector4 &a = *c->src1, &b = *c->src2;
  *c->dst = splat(b.x * a.x + b.y * a.y + b.z * a.z + b.w);
}
void EVP_EQPLANE(CS_Code* c) {
  const CVector4 &a = *c->src1, &b = *c->src2;
  *c->dst = {a.x, a.y, a.z, -(a.x * b.x + a.y * b.y + a.z * b.z)};
}
void EVP_ABS(CS_Code* c) {
  const CVector4& a = *c->src1;
  *c->dst = {f_abs(a.x), f_abs(a.y), f_abs(a.z), f_abs(a.w)};
}

struct OpcodeRow {
  CS_Handler plain, masked;
  bool two_sources;  // reads src2
  bool matrix;       // reads the matrix operand
};

const OpcodeRow kOpcodes[EVP_OP_COUNT] = {
    {EVP_Mov, EVPm_Mov, false, false},       {EVP_Add, EVPm_Add, true, false},
    {EVP_Sub, EVPm_Sub, true, false},        {EVP_Mul, EVPm_Mul, true, false},
    {EVP_Rcp, EVPm_Rcp, false, false},       {EVP_Rsq, EVPm_Rsq, false, false},
    {EVP_Sge, EVPm_Sge, true, false},        {EVP_Slt, EVPm_Slt, true, false},
    {EVP_M4x4, EVPm_M4x4, false, true},     {EVP_M3x3, EVPm_M3x3, false, true},
    {EVP_Cross, EVPm_Cross, true, false},  {EVP_Max, EVPm_Max, true, false},
    {EVP_Min, EVPm_Min, true, false},        {EVP_Dp3, EVPm_Dp3, true, false},
    {EVP_SIN, EVP_SIN, false, false},        {EVP_COS, EVP_COS, false, false},
    {EVP_TAN, EVP_TAN, false, false},        {EVP_ASIN, EVP_ASIN, false, false},
    {EVP_ACOS, EVP_ACOS, false, false},     {EVP_ATAN, EVP_ATAN, false, false},
    {EVP_EXP, EVP_EXP, false, false},        {EVP_LOG, EVP_LOG, false, false},
    {EVP_TGT, EVP_TGT, true, false},         {EVP_FLOOR, EVP_FLOOR, false, false},
    {EVP_LIT, EVP_LIT, false, false},      {EVP_PLANE, EVP_PLANE, true, false},
    {EVP_EQPLANE, EVP_EQPLANE, true, false}, {EVP_ABS, EVP_ABS, false, false},
};

// trunc(v) as an index; false for a value no bank can hold (NaN included).
inline bool index_of(float v, int& out) {
  if (!(v > -1.0e6f && v < 1.0e6f)) return false;
  out = static_cast<int>(v);
  return true;
}

// A register advanced by `k` within its bank (constants or temporaries);
// the zero vector when the result leaves the bank or the register is in none.
const CVector4* advance_vector(const CEmulatedVertexProgram& p, const CVector4* r, int k) {
  if (r >= p.constants && r < p.constants + CEmulatedVertexProgram::MAX_CONSTANTS) {
    long i = (r - p.constants) + static_cast<long>(k);
    return (i >= 0 && i < CEmulatedVertexProgram::MAX_CONSTANTS) ? &p.constants[i] : &kZeroVector;
  }
  if (r >= p.temps && r < p.temps + CEmulatedVertexProgram::MAX_TEMPS) {
    long i = (r - p.temps) + static_cast<long>(k);
    return (i >= 0 && i < CEmulatedVertexProgram::MAX_TEMPS) ? &p.temps[i] : &kZeroVector;
  }
  return k == 0 ? r : &kZeroVector;
}

const CMatrix* advance_matrix(const CEmulatedVertexProgram& p, const CMatrix* m, int k) {
  long i = (m - p.matrices) + static_cast<long>(k);
  return (i >= 0 && i < CEmulatedVertexProgram::MAX_CONSTANTS) ? &p.matrices[i] : &kZeroMatrix;
}

// True when the instruction has every operand its opcode reads.
bool complete(const CS_Code& c) {
  if (c.op < 0 || c.op >= EVP_OP_COUNT || !c.handler || !c.dst || !c.src1) return false;
  const OpcodeRow& row = kOpcodes[c.op];
  if (row.two_sources && !c.src2) return false;
  if (row.matrix && !c.matrix) return false;
  return true;
}

}  // namespace

CS_Handler CSVP_handler(int opcode, bool masked) {
  if (opcode < 0 || opcode >= EVP_OP_COUNT) return nullptr;
  return masked ? kOpcodes[opcode].masked : kOpcodes[opcode].plain;
}

const char* const op_str[24] = {"MOV", "ADD", "SUB",  "MUL",  "RCP",  "RSQ", "SGE", "SLT",
                                "M4X4", "M3X3", "CROSS", "MAX", "MIN", "DP3", "SIN", "COS",
                                "TAN", "ASIN", "ACOS", "ATAN", "EXP", "LOG", "TGT", "FLOOR"};

float ff_abs(float x) { return x > -x ? x : -x; }

int CEmulatedVertexProgram::Exec(int n, const float* positions, const float* normals, const float* weights3,
                                 const float* normals2, const float* diffuse, const float* specular,
                                 const float* tex0, const float* tex1, int colourComponents, int,
                                 const unsigned char* indices, const float* weights4, unsigned flags) {
  if (!outPositions || !outDiffuse || !outSpecular || !outTex0 || !outTex1) return -1;
  int result = n;
  if (n > MAX_VERTICES) {
    n = MAX_VERTICES;
    result = -1;
  }
  if (n < 0) n = 0;

  // The instructions that can run: an operand that names no register skips
  // its instruction. Those without an indexed operand are used as recorded.
  CS_Code run[MAX_CODE];
  int runnable = 0;
  int limit = count < MAX_CODE ? count : MAX_CODE;
  for (int i = 0; i < limit; i++)
    if (complete(code[i])) run[runnable++] = code[i];

  for (int v = 0; v < n; v++) {
    size_t i3 = 3 * static_cast<size_t>(v), i4 = 4 * static_cast<size_t>(v), i2 = 2 * static_cast<size_t>(v);
    if (positions) iPos.Init(positions[i3], positions[i3 + 1], positions[i3 + 2], 1.0f);
    if (normals) iNorm.Init(normals[i3], normals[i3 + 1], normals[i3 + 2], 0.0f);
    if (weights3) iWeights.Init(weights3[i3], weights3[i3 + 1], weights3[i3 + 2], 1.0f);
    if (normals2) iNorm2.Init(normals2[i3], normals2[i3 + 1], normals2[i3 + 2], 0.0f);
    if (diffuse) {
      if (colourComponents == 3) iDiffuse.Init(diffuse[i3], diffuse[i3 + 1], diffuse[i3 + 2], 0.0f);
      else iDiffuse.Init(diffuse[i4], diffuse[i4 + 1], diffuse[i4 + 2], diffuse[i4 + 3]);
    }
    if (specular) {
      if (colourComponents == 3) iSpecular.Init(specular[i3], specular[i3 + 1], specular[i3 + 2], 0.0f);
      else iSpecular.Init(specular[i4], specular[i4 + 1], specular[i4 + 2], specular[i4 + 3]);
    }
    if (weights4) iWeights.Init(weights4[i4], weights4[i4 + 1], weights4[i4 + 2], weights4[i4 + 3]);
    if (indices)
      iWIndices.Init(indices[i4], indices[i4 + 1], indices[i4 + 2], indices[i4 + 3]);
    if (tex0) iTexCoo.Init(tex0[i2], tex0[i2 + 1], 0.0f, 0.0f);
    if (tex1) iTexCoo2.Init(tex1[i2], tex1[i2 + 1], 0.0f, 0.0f);

    for (int i = 0; i < runnable; i++) {
      CS_Code* c = &run[i];
      if (c->indexed == 0) {
        c->handler(c);
        continue;
      }
      CS_Code resolved = *c;
      int k = 0;
      bool ok = index_of(a0.x, k);
      if (c->indexed == 1) {
        resolved.src1 = const_cast<CVector4*>(ok ? advance_vector(*this, c->src1, k) : &kZeroVector);
      } else if (c->src2) {
        resolved.src2 = const_cast<CVector4*>(ok ? advance_vector(*this, c->src2, k) : &kZeroVector);
      } else if (c->matrix) {
        int km = 0;
        ok = index_of(a0.x * 0.5f, km);
        resolved.matrix = const_cast<CMatrix*>(ok ? advance_matrix(*this, c->matrix, km) : &kZeroMatrix);
      }
      // The routines write only the destination; the zero operands stay zero.
      resolved.handler(&resolved);
    }

    outPositions[i3] = oPos.x;
    outPositions[i3 + 1] = oPos.y;
    outPositions[i3 + 2] = oPos.z;
    std::memcpy(outDiffuse + i4, &oDiffuse, sizeof(float) * 4);
    if (flags & 0x20) std::memcpy(outSpecular + i4, &oSpecular, sizeof(float) * 4);
    if (flags & 0x40) {
      outTex0[i2] = oTexCoo.x;
      outTex0[i2 + 1] = oTexCoo.y;
    }
    if (flags & 0x80) {
      outTex1[i2] = oTexCoo2.x;
      outTex1[i2 + 1] = oTexCoo2.y;
    }
  }
  return result;
}
