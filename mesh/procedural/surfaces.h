#pragma once
// Implicit surfaces: the iso level of a field f(x, y, z) written as a
// script expression (with optional declarations), sampled over the box
// -16 .. 16 on each axis and meshed by the polygoniser into "Surfaces",
// recentred on the mean of its vertices.
//
// The field program is compiled and run by the script side, reached
// through surface_program_compiler; the scene's inside-test set-up through
// surface_scene_prepare.
#include <memory>
#include <string>

#include "mesh/procedural/polygoniser.h"

// A compiled field: the value at a point.
struct SurfaceField {
  virtual ~SurfaceField() = default;
  virtual float Eval(float x, float y, float z) = 0;
  // The values at n points (xs[i], y, z), each the bits Eval gives; false,
  // nothing written, for a field sampled point by point only.
  virtual bool EvalRow(const float* xs, float y, float z, int n, float* out) {
    (void)xs, (void)y, (void)z, (void)n, (void)out;
    return false;
  }
  // Around one mesh's samples, all taken on this thread with nothing else
  // in between: the field may set up once what every Eval would (the
  // same values).
  virtual void BeginSeries() {}
  virtual void EndSeries() {}
};

// Compiles a field program text; null when it does not compile. Set by
// the script side at start; null: no surface compiles.
extern std::unique_ptr<SurfaceField> (*surface_program_compiler)(const std::string& text);
// Run before each sampling so inside tests see the scene as it is now.
extern void (*surface_scene_prepare)();

// The program text of an expression and its declarations.
std::string SurfaceProgramText(const char* expression, const char* declarations);

class CSurfaces : public CPolygoniser {
 public:
  static constexpr int64_t MAX_SURFACE_CELLS = int64_t(1) << 24;

  std::unique_ptr<SurfaceField> field;
  uint8_t useVB = 1;          // no vertex buffer of its own: the callers copy the mesh
  uint8_t normalMapping = 1;  // normals into the texture coordinates
  CVector centre{0, 0, 0};
  bool plainArithmetic = false;  // set by Init from the texts

  // Composes and compiles the field program; false when it does not
  // compile (or nothing compiles programs).
  bool Init(const char* expression, const char* declarations);
  // Level and tolerance: L = level, the crossing tolerance 0.01 x second.
  void SetEquipotentielle(float level, float second);
  float Potentiel(const CVector* p);
  float Sample(const CVector& p) override { return Potentiel(&p); }
  // True for a field that is plain arithmetic of x, y, z, numbers and PI
  // with no declarations: it reads nothing but the point (no call, no
  // variable of its own), so a crossing search of a grid edge gives the
  // same position in every cube that meets it.
  bool PureField() const override { return plainArithmetic; }
  // Meshes the box; the number of cells n^3, or -1 without a field, with a
  // step that is not finite and above 0, or past 2^24 cells. A second run
  // rebuilds the mesh.
  int Calculate();
  void Free();
};
