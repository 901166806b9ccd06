// The polar tetrahedron of the four shadow maps: a tetrahedron subdivided
// four times and pushed onto the unit sphere, laid out flat by longitude
// and latitude. Each of its four face groups keeps the texture coordinates
// of its tetrahedron face, so drawing group q with map q folds the four
// maps of a light into one map addressed by direction (u = longitude / 2 pi,
// v = latitude / pi + 0.5); the effect places the layout on a surface.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mesh/object3d.h"
#include "render/api/vertexbuffer.h"
#include "scene/classQOR.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kTetraBufferFormat = 135;

// The projection of the layout: SCALE and DECAL place (u, v) on the
// surface, MAP and MAPBASE choose the part of the map read.
const char kPolarEffect[] =
    "[VERTEXFORMAT]\n    XYZ DIFFUSE TEX0\n"
    "[DEFINES]\n    TEXTURE Tex;\n    MATRIX PROJ;\n    VECTOR SCALE;\n    VECTOR MAP;\n    VECTOR MAPBASE;\n"
    "    VECTOR DECAL;\n"
    "[TECHNIQUE] Model3\n[PASS0]\n"
    "    [POSITION]\n        tPos = (iPos * SCALE) + DECAL;\n        tPos.w = 1.0;\n        oPos = tPos *4 PROJ;\n"
    "    [MAPPING0]\n        oTexture0.xy = MAPBASE.xy + iTexture0.xy * MAP.xy;\n"
    "    [SHADER]\n        map=coord(Tex0);\n        map.xy=frac(map.xy);\n        Out = sample(0,map.xy);\n"
    "    [RENDER_STATE]\n        Blend False\n        Texture[0] Tex\n        TextureCoordinate[0] TexCoo0\n"
    "[END]\n";

// Subdivides the mesh once, freeing it.
CObject3D* Tess(CObject3D* o) {
  CObject3D* t = o->Tesselate2();
  o->Free();
  delete o;
  return t;
}

CObject3D* tetrahedron() {
  const CVector apex{0, -1, 0}, b0{-1, 0.5f, 0}, b1{0.5f, 0.5f, 0.8660254f}, b2{0.5f, 0.5f, -0.8660254f};
  const CVector corners[4][3] = {{apex, b0, b1}, {apex, b1, b2}, {apex, b2, b0}, {b0, b2, b1}};
  const CVector2 side[3] = {{0.5f, 1}, {1, 0}, {0, 0}}, base[3] = {{0, 0.5f}, {1, 1}, {1, 0}};
  CObject3D* o = new CObject3D();
  o->Init(12, 4);
  for (int f = 0; f < 4; f++) {
    for (int k = 0; k < 3; k++) {
      CVertex& v = o->Vertices[3 * f + k];
      v = CVertex{};
      v.Stok = corners[f][k];
      v.Map = f < 3 ? side[k] : base[k];
    }
    o->Faces[f] = CFace{};
    o->Faces[f].Init(3 * f, 3 * f + 1, 3 * f + 2);
    o->Faces[f].nT = short(f);
  }
  o->SetFaces();
  o->CalculateNormals(-1);
  o->Centered();
  return o;
}

// Longitude and latitude of a unit point as (u, v); `turn` is added to the
// longitude before it is wrapped.
CVector2 polar(const CVector& p, float turn) {
  float phi;
  if (p.y > 0.999999f) phi = kPi / 2;
  else if (p.y < -0.999999f) phi = -kPi / 2;
  else phi = std::asin(p.y);
  float lambda;
  if (std::fabs(p.z) >= 0.000001f) {
    if (std::fabs(p.x) < 0.000001f) {
      lambda = p.z <= 0 ? 3 * kPi / 2 : kPi / 2;
    } else {
      const float c = std::cos(phi);
      const float a = std::acos(std::fmax(-1.0f, std::fmin(1.0f, p.x / c)));
      lambda = p.z >= 0 ? a : 2 * kPi - a;
    }
  } else {
    lambda = p.x > 0 ? 0 : kPi;
  }
  lambda += turn;
  lambda = std::fmod(lambda, 2 * kPi);
  if (lambda < 0) lambda += 2 * kPi;
  return {lambda / (2 * kPi), phi / kPi + 0.5f};
}

struct Corner {
  CVector at;  // (u, v, 0.5)
  CVector2 map;
};

// The flat layout of the sphere: every face at its corners' (u, v); a face
// across the seam u = 0 = 1 twice, each copy continuous on one side.
CObject3D* polar_mesh(const CObject3D* sphere) {
  std::vector<Corner> corners;
  std::vector<short> groups;
  auto emit = [&](const Corner c[3], short group) {
    for (int k = 0; k < 3; k++) corners.push_back(c[k]);
    groups.push_back(group);
  };
  for (int f = 0; f < sphere->nFaces; f++) {
    const CFace& face = sphere->Faces[f];
    const int idx[3] = {face.n0, face.n1, face.n2};
    const float turn = face.nT == 3 ? -2 * kPi / 3 : 0;
    Corner c[3];
    int above = 0;
    for (int k = 0; k < 3; k++) {
      const CVertex& v = sphere->Vertices[idx[k]];
      const CVector2 uv = polar(v.Stok, turn);
      c[k] = {{uv.x, uv.y, 0.5f}, v.Map};
      above += uv.x > 0.5f;
    }
    const float lo = std::fmin(c[0].at.x, std::fmin(c[1].at.x, c[2].at.x));
    const float hi = std::fmax(c[0].at.x, std::fmax(c[1].at.x, c[2].at.x));
    if (hi - lo > 0.49f && (above == 1 || above == 2)) {
      Corner a[3] = {c[0], c[1], c[2]}, b[3] = {c[0], c[1], c[2]};
      for (int k = 0; k < 3; k++) {
        if (a[k].at.x < 0.5f) a[k].at.x += 1;
        if (b[k].at.x > 0.5f) b[k].at.x -= 1;
      }
      emit(a, face.nT);
      emit(b, face.nT);
    } else {
      emit(c, face.nT);
    }
  }
  CObject3D* o = new CObject3D();
  const int nf = int(groups.size());
  o->Init(3 * nf, nf);
  for (int f = 0; f < nf; f++) {
    for (int k = 0; k < 3; k++) {
      CVertex& v = o->Vertices[3 * f + k];
      v = CVertex{};
      v.Stok = corners[size_t(3 * f + k)].at;
      v.Map = corners[size_t(3 * f + k)].map;
      v.Norm = {0, 0, -1};
    }
    o->Faces[f] = CFace{};
    o->Faces[f].Init(3 * f, 3 * f + 1, 3 * f + 2);
    o->Faces[f].nT = groups[size_t(f)];
  }
  o->SetFaces();
  o->CalculateNormals(-1);
  return o;
}

void release(CObject3D* o) {
  if (!o) return;
  o->Free();
  delete o;
}

}  // namespace

void QOR::CreatePolarMappingTetra() {
  if (TetraEffectBuffer) return;
  CObject3D* sphere = tetrahedron();
  for (int k = 0; k < 4 && sphere; k++) sphere = Tess(sphere);
  if (!sphere) return;
  for (int v = 0; v < sphere->nVertices; v++) sphere->Vertices[v].Stok.Normalise();
  CObject3D* flat = polar_mesh(sphere);
  for (int l = 0; l < 4; l++) {
    for (int f = 0; f < flat->nFaces; f++) flat->Faces[f].tag = flat->Faces[f].nT == l ? 1 : 0;
    CObject3D* part = flat->DuplicateSelected2(1);
    if (!part) continue;
    for (int v = 0; v < part->nVertices; v++) {
      part->Vertices[v].SetDiffuse(1, 1, 1, 1);
      part->Vertices[v].Map.y = 1 - part->Vertices[v].Map.y;
    }
    part->InverseOrientation();
    CVertexBuffer* vb = new CVertexBuffer();
    vb->CreateFrom2(part, kTetraBufferFormat);
    TetraBuffers[l] = vb;
    TetraMeshes[l] = part;
  }
  CVertexBuffer* e = new CVertexBuffer();
  e->BasicEffect();
  const char* failure = e->SetVertexProgram(kPolarEffect);
  if (failure && strcmp(failure, "ERROR SHADER") != 0) free(const_cast<char*>(failure));
  TetraEffectBuffer = e;
  TetraBorrowed = 0;
  release(flat);
  release(sphere);
}
