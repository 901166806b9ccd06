#pragma once
// Procedural textures: a user text with the functions Color() and Bump()
// (both int) over the point's position x, y, z and texture coordinates u,
// v, compiled once against the formula table and evaluated point by point.
// The samplers' sources are process-wide: one procedural texture is active
// at a time.
#include <cstdint>
#include <string>

#include "foundation/maths.h"
#include "script/compiler/program.h"

class Procedural {
 public:
  Program program;
  Variable *x = nullptr, *y = nullptr, *z = nullptr, *col = nullptr, *height = nullptr, *alpha = nullptr,
           *u = nullptr, *v = nullptr;

  ~Procedural();
  // Composes and compiles the program; false (released) on any error.
  bool Init(const char* text);
  // (alpha << 24) + col for one point; 0 before a successful Init.
  int32_t Eval(const CVector& position, const CVector2& uv);
  // The low byte of the last evaluation's height.
  int Bump() const;
  void SetTexture(uint8_t* pixels, int w, int h);
  void SetBump(uint8_t* pixels, int w, int h);
  // Releases the program; the sampler sources and alphavar become null.
  void Free();

 private:
  bool ready = false;
};

// The program text of a user text.
std::string ProceduralProgramText(const char* text);
