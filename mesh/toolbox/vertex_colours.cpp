#include "mesh/toolbox/vertex_colours.h"

#include <cmath>

#include "formats/texel_view.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/colour_select.h"

int32_t COLOR_SS = 16;
float COLOR_DD = 2.5f;

namespace {

constexpr CRGBA kWhite{1, 1, 1, 1};
constexpr int kBrightSum = 2110;
constexpr int kFaintChannel = 9;
constexpr int kBandDivisor = 640;
// Colori's classes: the hues and COLOUR_DARK of Colorymetry, and 0 for a
// bright colour or none.
constexpr int kBrightOrNone = 0;
constexpr int kClasses = COLOUR_DARK + 1;
// The mean of a face's three corner colours, as the tools have always
// weighed it.
constexpr float kThird = 0.33333334f;

// The texel index under m, or -1.
long long texel_index(int w, int h, CVector2 m) {
  int x, y;
  if (!ColourTexel(m.x, w, &x) || !ColourTexel(m.y, h, &y)) return -1;
  return (long long)x + (long long)w * y;
}

// A colour channel as a byte value, (int)(255 c) kept within 0..255 (a
// NaN gives 0).
int channel(float c) {
  const int v = trunc_to_int32(255.0f * c);
  return v < 0 ? 0 : v > 255 ? 255 : v;
}

// Steps shared by Colorie and Intensity: tags and marks cleared, every
// face's mean texture colour on its corners (tag 1).
void mean_face_colours(CObject3D* o, TexelTable slots) {
  for (int i = 0; i < o->nVertices; i++) o->Vertices[i].tag = 0, o->Vertices[i].mark = -1;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    CVertex* c[3] = {&o->Vertices[F.n0], &o->Vertices[F.n1], &o->Vertices[F.n2]};
    CRGBA sum{0, 0, 0, 0};
    for (CVertex* v : c) {
      v->Diffuse = Couleur(slots, F.nT, v->Map);
      sum.r += v->Diffuse.r, sum.g += v->Diffuse.g, sum.b += v->Diffuse.b, sum.a += v->Diffuse.a;
    }
    for (CVertex* v : c) {
      v->Diffuse = {sum.r * kThird, sum.g * kThird, sum.b * kThird, sum.a * kThird};
      v->tag = 1;
    }
  }
}

bool usable(const CObject3D* o) { return o && MeshFacesSound(o); }

}  // namespace

bool ColourTexel(float u, int size, int* texel) {
  if (size < 1 || !std::isfinite(u)) return false;
  const float t = u >= 0 ? float(size) * (u - std::trunc(u)) : float(size) * (std::trunc(-u) + u) + 1.0f;
  const int c = trunc_to_int32(t);
  if (c < 0 || c >= size) return false;
  *texel = c;
  return true;
}

CRGBA Couleur(const uint8_t* pixels, int w, int h, CVector2 m) {
  if (!pixels || w <= 0 || h <= 0) return kWhite;
  const long long i = texel_index(w, h, m);
  if (i < 0) return kWhite;
  const uint8_t* p = pixels + 4 * i;
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

CRGBA Couleur(TexelTable slots, int nT, CVector2 m) {
  const TexelView* t = TexelSlot(slots, nT);
  return t ? Couleur(t->pixels, t->width, t->height, m) : kWhite;
}

int32_t ColorMapping(TexelTable slots, int nT, CVector2 m) {
  const TexelView* t = TexelSlot(slots, nT);
  if (!t) return COLOUR_NO_TEXEL;
  const long long i = texel_index(t->width, t->height, m);
  if (i < 0) return COLOUR_NO_TEXEL;
  const uint8_t* p = t->pixels + 4 * i;
  return p[0] + 256 * p[1] + 65536 * p[2];
}

int Colori(int r, int g, int b) {
  const int s = 3 * r + 6 * g + b;
  const int L = s / 10;
  if (L < COLOR_SS || L <= 0) return COLOUR_DARK;
  if (s >= kBrightSum) return kBrightOrNone;
  const int R = r * 255 / L, G = g * 255 / L, B = b * 255 / L;
  if (R <= kFaintChannel && G <= kFaintChannel && B <= kFaintChannel) return COLOUR_DARK;
  return DominantHue(float(R), float(G), float(B), COLOR_DD, kBrightOrNone);
}

void Colories(CObject3D* o, TexelTable slots) {
  if (!usable(o)) return;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    for (int n : {F.n0, F.n1, F.n2}) o->Vertices[n].Diffuse = Couleur(slots, F.nT, o->Vertices[n].Map);
  }
}

int Colorie(CObject3D* o, TexelTable slots) {
  if (!usable(o)) return 0;
  mean_face_colours(o, slots);
  int count[kClasses] = {};
  for (int i = 0; i < o->nVertices; i++) {
    CVertex& v = o->Vertices[i];
    if (!v.tag) continue;
    const int c = Colori(channel(v.Diffuse.r), channel(v.Diffuse.g), channel(v.Diffuse.b));
    v.mark = short(c);
    count[c]++;
  }
  int best = 0, result = 0;
  for (int c = 0; c < kClasses; c++)
    if (count[c] > 0 && count[c] >= best) best = count[c], result = c;
  return result;
}

void Intensity(CObject3D* o, TexelTable slots) {
  if (!usable(o)) return;
  mean_face_colours(o, slots);
  for (int i = 0; i < o->nVertices; i++) {
    CVertex& v = o->Vertices[i];
    if (!v.tag) continue;
    v.mark = short((3 * channel(v.Diffuse.r) + 6 * channel(v.Diffuse.g) + channel(v.Diffuse.b)) / kBandDivisor);
  }
}
