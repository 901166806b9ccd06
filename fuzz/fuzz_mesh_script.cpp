// The mesh construction script on any text, over two small given meshes:
// it must end, never read or write outside its registers, and leave the
// accumulator sound (every face naming pooled vertices).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mesh/bsp/construction_script.h"
#include "mesh/editing/generator.h"
#include "mesh/object3d.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;  // scripts are short; long inputs only repeat statements
  // Booleans and dense shapes cost far more under the sanitizers than the
  // statements around them: small ones keep each run under the time limit.
  SCRIPT_LIMITS.booleanFaces = 300;
  SCRIPT_LIMITS.segments = 12;
  SCRIPT_LIMITS.tessellatedFaces = 3000;
  SCRIPT_LIMITS.booleans = 4;
  const std::string text(reinterpret_cast<const char*>(data), size);
  CObject3D cube, ball;
  cube.Cube2(1, 1, 1);
  ball.Sphere(0.7f, 6);
  CGenerator g(4096, 4096);  // room for a script of this size: more only costs memory per input
  ReadScript(&g, text.c_str(), &cube, &ball);
  if (g.nVertices < 0 || g.nVertices > g.maxVertices || g.nFaces < 0 || g.nFaces > g.maxFaces) abort();
  for (int i = 0; i < g.nFaces; i++) {
    const CFace& f = g.Faces[i];
    if (f.n0 < 0 || f.n1 < 0 || f.n2 < 0 || f.n0 >= g.nVertices || f.n1 >= g.nVertices || f.n2 >= g.nVertices)
      abort();
  }
  if (cube.nFaces != 12) abort();  // the given meshes are only copied
  cube.Free();
  ball.Free();
  return 0;
}
