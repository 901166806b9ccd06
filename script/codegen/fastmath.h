#pragma once
// Scalar rules of compiled script arithmetic shared by the interpreter and
// the generators: truncating conversion, int division and remainder with
// the language's answers for the cases C leaves undefined, and the fast
// and quick sine and cosine the scripts ask for by name.
#include <cstdint>
#include <limits>
#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

// Float to int, dropping the fraction. NaN and values outside the int range
// give INT_MIN, the value the processor's truncating conversion produces.
// On x86-64 that conversion is the whole rule: one instruction, no range
// tests on the path of every element store and int result.
inline int32_t ScriptTruncate(float v) {
#if defined(__SSE__) || defined(__x86_64__)
  return _mm_cvtt_ss2si(_mm_set_ss(v));
#else
  if (v >= -2147483648.0f && v < 2147483648.0f) return static_cast<int32_t>(v);
  return std::numeric_limits<int32_t>::min();
#endif
}

// Int quotient truncated toward zero; by zero 999999; INT_MIN / -1 wraps to INT_MIN.
inline int32_t ScriptDivide(int32_t a, int32_t b) {
  if (b == 0) return 999999;  // SCRIPT_INT_DIVIDED_BY_ZERO of the compiler
  if (b == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
  return a / b;
}

// Remainder with the sign of a; by zero a; INT_MIN % -1 is 0.
inline int32_t ScriptModulo(int32_t a, int32_t b) {
  if (b == 0) return a;
  if (b == -1) return 0;
  return a % b;
}

// Fast (refined) and quick parabola sine and cosine, every step in float.
float BytecodeSin(float a, bool refine, bool cosine);
// The script's abs: a value below 0 negated, any other (-0.0 and NaN
// among them) kept as it is, on every path.
inline float ScriptAbs(float a) { return a < 0 ? -a : a; }

inline float sinfast_bc(float a) { return BytecodeSin(a, true, false); }
inline float cosfast_bc(float a) { return BytecodeSin(a, true, true); }
inline float sinquick_bc(float a) { return BytecodeSin(a, false, false); }
inline float cosquick_bc(float a) { return BytecodeSin(a, false, true); }
