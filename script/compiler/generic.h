#pragma once
// Typed values of vector, matrix and pixel expressions. A value is a type
// code and either a float or a pointer to 3, 16 or 2 consecutive floats
// that lie in a variable's storage or in the scratch pool. Operators never
// modify their operands; their results are carved from the calling
// thread's scratch pool, which the caller empties before each statement.
#include <cstdint>

enum ScGenericType : uint8_t {
  SC_VECTOR = 0,
  SC_MATRIX = 1,
  SC_FLOAT = 2,
  SC_PIXEL = 3,
  SC_NOTYPE = 255,
};

enum {
  SC_GENERIC_SCRATCH = 1024,  // floats of one thread's scratch pool
  SC_VECTOR_FLOATS = 3,
  SC_MATRIX_FLOATS = 16,
  SC_PIXEL_FLOATS = 2,
};

struct ScGeneric {
  uint8_t type = SC_FLOAT;
  union {
    float f;
    float* p;
  };

  ScGeneric() : p(nullptr) {}
  static ScGeneric Float(float v);
  static ScGeneric Of(uint8_t type, float* data);

  ScGeneric operator*(ScGeneric r) const;
  ScGeneric operator/(ScGeneric r) const;
  ScGeneric operator+(ScGeneric r) const;
  ScGeneric operator-(ScGeneric r) const;
  ScGeneric operator^(ScGeneric r) const;   // cross product
  ScGeneric operator||(ScGeneric r) const;  // dot product
};

// Scratch pool of the calling thread. Results stay valid until the cursor
// is set back to 0 at the start of the next statement.
extern constinit thread_local float temp_sc_generic[SC_GENERIC_SCRATCH];
extern constinit thread_local int pos_temp_sc_generic;
// Set when a statement asked for more than the pool holds: the request got
// a zeroed spare area instead, and the compiler refuses the statement.
extern constinit thread_local bool sc_generic_overflow;

// Empties the calling thread's pool before a statement.
void ScGenericReset();
// Takes n floats (at most 16) from the pool.
float* ScGenericTake(int n);
