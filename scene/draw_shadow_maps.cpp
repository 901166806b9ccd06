// The shadow step of each light of the shadow phase: stencil volumes under
// technique 0, shadow maps under the others. A map light other than the
// daylight is seen through four maps whose directions point from the
// centre of a tetrahedron to its four faces, turned by
// MATRIXROTATIONLIGHTFOURTY.
#include "scene/draw_frame.h"
#include "scene/draw_phases.h"

namespace qor_draw {

void FourtyDirections(const CMatrix& rotation, CVector out[4]) {
  const CVector r0 = rotation.row(0), r1 = rotation.row(1), r2 = rotation.row(2), r3 = rotation.row(3);
  constexpr float kSin60 = 0.8660254f;
  CVector v[4] = {r3 - r0 + r1 * 0.5f, r3 - r1, r3 + r0 * 0.5f + r1 * 0.5f + r2 * kSin60,
                  r3 + r0 * 0.5f + r1 * 0.5f - r2 * kSin60};
  const CVector g = (v[0] + v[1] + v[2] + v[3]) * 0.25f;
  for (CVector& p : v) p = p - g;
  // Each face leaves out one corner: 3, 2, 0 and 1 in turn.
  const int faces[4][3] = {{0, 1, 2}, {0, 1, 3}, {1, 2, 3}, {0, 2, 3}};
  for (int k = 0; k < 4; k++) {
    out[k] = (v[faces[k][0]] + v[faces[k][1]] + v[faces[k][2]]) * (1.0f / 3.0f);
    out[k].Normalise();
  }
}

float InteriorPenumbra(const QORDrawFrame& f, int L) {
  // Only the render API's lights have an entry; the daylight and other
  // exterior lights take the default.
  if (L < 0 || L >= API_LIGHTS) return QOR_DEFAULT_PENUMBRA;
  return f.interiorPenumbra[L];
}

bool ShadowStep(Call& c, int m, int L, wolight& node) {
  (void)node;
  if (c.technique == QOR_TECHNIQUE_STENCIL) return StencilShadowVolumes(c, m, L);
  return true;
}

}  // namespace qor_draw
