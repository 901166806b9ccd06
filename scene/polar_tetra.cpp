// The polar tetrahedron of the four shadow maps: a tetrahedron subdivided
// four times and pushed onto the unit sphere, laid out flat by longitude
// and latitude (u = atan2(z, x) / 2 pi wrapped to 0 .. 1, v = asin(y) / pi
// + 0.5). Face group q is the part of the sphere on tetrahedron face q,
// which lies within the cone of map q (the identity orientation of the four
// maps: each face's farthest corner is under 72 degrees from its map's
// direction), so drawing group q with map q folds the four maps of a light into one map addressed by
// direction. The effect finds the direction of each layout point again and
// reads map q there through "REF" (the map's coordinates of a direction
// from the light, in the four maps' own frame); SCALE and DECAL place the
// layout on the surface.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mesh/object3d.h"
#include "render/api/vertexbuffer.h"
#include "scene/classQOR.h"

namespace {

constexpr int kTetraBufferFormat = 135;

// The fold: the layout point (u, v) is placed on the surface by SCALE and
// DECAL; its direction (cos lat cos lon, sin lat, cos lat sin lon), lon =
// 2 pi u, lat = pi (v - 0.5), goes through REF to map q's homogeneous
// coordinates, and the map's texel there is copied point-sampled (a
// filtered read would mix the packed digits). MAP and MAPBASE choose the
// part of the layout a surface receives.
const char kPolarEffect[] =
    "[VERTEXFORMAT]\n    XYZ DIFFUSE TEX0\n"
    "[DEFINES]\n    TEXTURE Tex;\n    MATRIX PROJ;\n    MATRIX REF;\n    VECTOR SCALE;\n    VECTOR MAP;\n"
    "    VECTOR MAPBASE;\n    VECTOR DECAL;\n"
    "[TECHNIQUE] Model3\n[PASS0]\n"
    "    [POSITION]\n        tPos = (iPos * SCALE) + DECAL;\n        tPos.w = 1.0;\n        oPos = tPos *4 PROJ;\n"
    "    [MAPPING0]\n        a = iPos * MAP;\n        a = a + MAPBASE;\n        a.x = a.x * 6.2831853;\n"
    "        a.y = a.y * 3.1415927;\n        a.y = a.y - 1.5707963;\n        b.x = cos(a.y);\n"
    "        b.y = sin(a.y);\n        b.z = cos(a.x);\n        b.w = sin(a.x);\n"
    "        d.x = b.x * b.z;\n        d.y = b.y;\n        d.z = b.x * b.w;\n        d.w = 1.0;\n"
    "        oTexture0 = d *4 REF;\n"
    "    [SHADER]\n        t = Tex0;\n        r.x = 1.0 / t.w;\n        t.xy = t.xy * r.xx;\n"
    "        Out = sample(0,t.xy);\n"
    "    [RENDER_STATE]\n        Blend False\n        Texture[0] Tex\n        MIN[0] POINT\n"
    "        TextureCoordinate[0] TexCoo0\n"
    "[END]\n";

// Subdivides the mesh once, freeing it.
CObject3D* Tess(CObject3D* o) {
  CObject3D* t = o->Tesselate2();
  o->Free();
  delete o;
  return t;
}

// The tetrahedron of the four maps' identity orientation, its faces in the
// order of the maps: 0 and 1 the sides about +z and -z, 2 the side about +x,
// 3 the base about +y, made of three triangles about its centre so that the
// pole +y is a vertex of the sphere. Texture coordinates: the sides' corners
// at (0.5, 1), (1, 0), (0, 0), the base's at (0, 0.5), (1, 1), (1, 0) and
// its centre at their mean.
CObject3D* tetrahedron() {
  const CVector apex{0, -1, 0}, b0{-1, 0.5f, 0}, b1{0.5f, 0.5f, 0.8660254f}, b2{0.5f, 0.5f, -0.8660254f};
  const CVector centre = (b0 + b1 + b2) * (1.0f / 3.0f);
  const CVector2 side[3] = {{0.5f, 1}, {1, 0}, {0, 0}}, base[3] = {{0, 0.5f}, {1, 1}, {1, 0}};
  const CVector2 mid{2.0f / 3.0f, 0.5f};
  struct Tri {
    CVector p[3];
    CVector2 t[3];
    short group;
  };
  const Tri tris[6] = {{{apex, b0, b1}, {side[0], side[1], side[2]}, 0},
                       {{apex, b2, b0}, {side[0], side[1], side[2]}, 1},
                       {{apex, b1, b2}, {side[0], side[1], side[2]}, 2},
                       {{b0, b2, centre}, {base[0], base[1], mid}, 3},
                       {{b2, b1, centre}, {base[1], base[2], mid}, 3},
                       {{b1, b0, centre}, {base[2], base[0], mid}, 3}};
  CObject3D* o = new CObject3D();
  o->Init(18, 6);
  for (int f = 0; f < 6; f++) {
    for (int k = 0; k < 3; k++) {
      CVertex& v = o->Vertices[3 * f + k];
      v = CVertex{};
      v.Stok = tris[f].p[k];
      v.Map = tris[f].t[k];
    }
    o->Faces[f] = CFace{};
    o->Faces[f].Init(3 * f, 3 * f + 1, 3 * f + 2);
    o->Faces[f].nT = tris[f].group;
  }
  o->SetFaces();
  o->CalculateNormals(-1);
  // The centre of the four corners (the base's centre counts as none).
  const CVector g = (apex + b0 + b1 + b2) * 0.25f;
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Stok = o->Vertices[v].Stok - g;
  return o;
}

// Longitude and latitude of a unit point as (u, v).
CVector2 polar(const CVector& p) {
  const float phi = std::asin(std::fmax(-1.0f, std::fmin(1.0f, p.y)));
  float lambda = std::atan2(p.z, p.x);
  if (lambda < 0) lambda += 2 * PI;
  if (lambda >= 2 * PI) lambda -= 2 * PI;
  return {lambda / (2 * PI), phi / PI + 0.5f};
}

bool at_pole(const CVector& p) { return std::fabs(p.y) > 0.99999f; }

struct Corner {
  CVector at;  // (u, v, 0.5)
  CVector2 map;
};

// The flat layout of the sphere: every face at its corners' (u, v); a face
// across the seam u = 0 = 1 twice, each copy continuous on one side. A
// corner at a pole takes the mean longitude of the face's other two, so
// that the faces about a pole fill the strip up to it.
CObject3D* polar_mesh(const CObject3D* sphere) {
  std::vector<Corner> corners;
  std::vector<short> groups;
  auto emit = [&](Corner c[3], const bool pole[3], short group) {
    float sum = 0;
    int n = 0;
    for (int k = 0; k < 3; k++)
      if (!pole[k]) sum += c[k].at.x, n++;
    for (int k = 0; k < 3; k++)
      if (pole[k] && n) c[k].at.x = sum / float(n);
    for (int k = 0; k < 3; k++) corners.push_back(c[k]);
    groups.push_back(group);
  };
  for (int f = 0; f < sphere->nFaces; f++) {
    const CFace& face = sphere->Faces[f];
    const int idx[3] = {face.n0, face.n1, face.n2};
    Corner c[3];
    bool pole[3];
    int above = 0, others = 0;
    float lo = 2, hi = -1;
    for (int k = 0; k < 3; k++) {
      const CVertex& v = sphere->Vertices[idx[k]];
      const CVector2 uv = polar(v.Stok);
      c[k] = {{uv.x, uv.y, 0.5f}, v.Map};
      pole[k] = at_pole(v.Stok);
      if (pole[k]) continue;
      others++;
      above += uv.x > 0.5f;
      lo = std::fmin(lo, uv.x);
      hi = std::fmax(hi, uv.x);
    }
    if (hi - lo > 0.49f && above > 0 && above < others) {
      Corner a[3] = {c[0], c[1], c[2]}, b[3] = {c[0], c[1], c[2]};
      for (int k = 0; k < 3; k++) {
        if (pole[k]) continue;
        if (a[k].at.x < 0.5f) a[k].at.x += 1;
        if (b[k].at.x > 0.5f) b[k].at.x -= 1;
      }
      emit(a, pole, face.nT);
      emit(b, pole, face.nT);
    } else {
      emit(c, pole, face.nT);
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
