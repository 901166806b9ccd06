// Random contours through the ear clipper, the hole joining and the contour
// BSP. The input: a byte of flags, then points as pairs of int8 coordinates
// (a small grid, so coincident and collinear points are common), with the
// value -128 as x closing one contour and starting the next.
#include <cstdint>
#include <cstring>
#include <vector>

#include "mesh/bsp/bsp2d.h"
#include "mesh/bsp/triangularisation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint8_t flags = data[0];
  std::vector<CVertex> v;
  std::vector<std::vector<int>> contours(1);
  for (size_t i = 1; i + 1 < size && v.size() < 300; i += 2) {
    int8_t x = (int8_t)data[i], y = (int8_t)data[i + 1];
    if (x == -128) {
      contours.emplace_back();
      continue;
    }
    CVertex c;
    memset((void*)&c, 0, sizeof c);
    c.Stok = {x * 0.25f, y * 0.25f, 0};
    c.tag = y & 1;
    // Repeat an earlier vertex index now and then, as keyholes do.
    if ((flags & 4) && x % 7 == 0 && !v.empty()) {
      contours.back().push_back((int)((uint8_t)y % v.size()));
      continue;
    }
    v.push_back(c);
    contours.back().push_back((int)v.size() - 1);
  }
  TriInput in{v.data(), (int)v.size()};
  const CVector normal{0, 0, (flags & 1) ? 1.0f : -1.0f};
  TriParams prm = TriParams::Current();
  prm.forDegen = flags & 2;
  // Small output arrays now and then, to exercise the refusals.
  // The large arrays are made once: clearing 4096 vertices per input was
  // half of each run. Both sizes are exact, so a write past either is seen.
  const int cap = (flags & 8) ? 8 : 4096;
  static std::vector<CVertex> large_v(4096);
  static std::vector<CShortFace> large_f(4096);
  std::vector<CVertex> small_v;
  std::vector<CShortFace> small_f;
  if (cap == 8) small_v.resize(8), small_f.resize(8);
  CVertex* ov = cap == 8 ? small_v.data() : large_v.data();
  CShortFace* of = cap == 8 ? small_f.data() : large_f.data();
  TriOutput out;
  out.vertices = ov;
  out.vertexCapacity = cap;
  out.faces = of;
  out.faceCapacity = cap;

  CList<CFigure> figs;
  for (auto& c : contours) figs.InsertLast()->SetPoints(c);
  Triangularisation(in, &figs, normal, out, {}, prm);
  CFigure f;
  f.SetPoints(contours[0]);
  if (flags & 16) TriangularisationSimpleTag(in, &f, normal, out, {}, prm);
  else if (flags & 32) TriangularisationSimplePreserve(in, &f, normal, out, prm);
  if (out.faceCount > out.faceCapacity || out.vertexCount > out.vertexCapacity) __builtin_trap();
  int limit = (flags & 32) && (int)v.size() > out.vertexCount ? (int)v.size() : out.vertexCount;
  for (int i = 0; i < out.faceCount; i++) {
    const CShortFace& s = of[i];
    if (s.vertex0 < 0 || s.vertex0 >= limit || s.vertex1 < 0 || s.vertex1 >= limit || s.vertex2 < 0 ||
        s.vertex2 >= limit)
      __builtin_trap();
  }

  CBSP2D bsp;
  f.SetPoints(contours[0]);
  if (bsp.Build(&f, v.data(), (int)v.size(), normal))
    for (const CVertex& p : v) (void)bsp.Inside(p.Stok);
  return 0;
}
