// Filling vertex buffers from meshes, and the CPU sphere-map lighting.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "mesh/object3d.h"
#include "platform/gl/mtl_bridge.h"
#include "render/api/vertexbuffer.h"

namespace {

// Bone indices share the second texture coordinates' eight bytes.
void bone_indices(const CVertex& v, uint16_t out[4]) { memcpy(out, &v.Map2, 8); }

const CVector2* corner_maps(const CFace& f) { return &f.mp0; }

}  // namespace

void CVertexBuffer::ReadVertex(const CObject3D* mesh, int mi, int bi, int mask, bool model_only) {
  const CVertex& v = mesh->Vertices[mi];
  const bool calc = (mask & VB_CALC) != 0;
  SetVertex(bi, calc ? v.Calc : v.Stok);
  if (mask & VB_VERTEX_MAPPING) {
    SetTexCoo(bi, v.Map);
    if (mask & VB_TEX1) SetTexCoo2(bi, v.Map2);
  }
  if (mask & VB_NORMAL) SetNormal(bi, (calc && !model_only) ? v.NormCalc : v.Norm);
  if (mask & VB_COLOR) {
    if ((mask & VB_COLOR_FROM_CALC2) && !model_only)
      SetColor(bi, v.Calc2.x, v.Calc2.y, v.Calc2.z, v.Mass);
    else
      SetColor(bi, v.Diffuse.r, v.Diffuse.g, v.Diffuse.b, v.Diffuse.a);
  }
  if (mask & VB_SKINNING) CopySkin(mesh, mi, bi);
}

void CVertexBuffer::CopySkin(const CObject3D* mesh, int mi, int bi) {
  const CVertex& v = mesh->Vertices[mi];
  uint16_t bones[4];
  bone_indices(v, bones);
  const float w[4] = {v.Diffuse.r, v.Diffuse.g, v.Diffuse.b, v.Diffuse.a};
  for (int j = 0; j < 4; j++) {
    Bones[4 * bi + j] = uint8_t(bones[j] & 0xFF);
    Weights[4 * bi + j] = w[j];
    Skin[4 * bi + j] = float(Bones[4 * bi + j]) * 2.0f + w[j];
  }
}

void CVertexBuffer::CreateFrom2(CObject3D* mesh, int mask) {
  int streams = 0;
  if (mask & VB_MORPH_KEYS) streams = mesh->nKeys;
  else if ((mask & VB_MORPH) && (mask & VB_NORMAL)) streams = 1;
  Type = uint32_t(mask);
  InitForFill(mesh->nVertices, 3 * mesh->nFaces, streams);
  LockTarget = -1;
  for (int i = 0; i < mesh->nVertices; i++) ReadVertex(mesh, i, i, mask, false);
  if (mask & VB_MORPH_KEYS) {
    for (int k = 0; k < mesh->nKeys && k < nStreams; k++) {
      LockStream(k);
      for (int i = 0; i < mesh->nVertices; i++) {
        SetVertex(i, mesh->Keys[k][i].Stok);
        SetNormal(i, mesh->Keys[k][i].Norm);
      }
      UnlockStream();
    }
  }
  const bool face_maps = (mask & VB_TEX0) && !(mask & VB_VERTEX_MAPPING);
  for (int f = 0; f < mesh->nFaces; f++) {
    const CFace& face = mesh->Faces[f];
    SetIndices(f, face.n0, face.n1, face.n2);
    if (face_maps) {
      const int corner[3] = {face.n0, face.n1, face.n2};
      for (int c = 0; c < 3; c++) SetTexCoo(corner[c], corner_maps(face)[c]);
    }
  }
  UnlockVertices();
  UnlockIndices();
}

void CVertexBuffer::CreateFrom(CObject3D* mesh, int tag, int mask) {
  for (int i = 0; i < mesh->nVertices; i++) mesh->Vertices[i].mark = 0;
  int faces = 0;
  for (int f = 0; f < mesh->nFaces; f++) {
    const CFace& face = mesh->Faces[f];
    if (face.tag != tag) continue;
    faces++;
    mesh->Vertices[face.n0].mark = mesh->Vertices[face.n1].mark = mesh->Vertices[face.n2].mark = 1;
  }
  int vertices = 0;
  for (int i = 0; i < mesh->nVertices; i++) vertices += mesh->Vertices[i].mark;
  if (faces == 0 || vertices == 0) return;

  Type = uint32_t(mask);
  Init(vertices, 3 * faces, 0);
  LockTarget = -1;
  int* map = static_cast<int*>(malloc(sizeof(int) * size_t(mesh->nVertices)));
  for (int i = 0, next = 0; i < mesh->nVertices; i++) {
    map[i] = -1;
    if (!mesh->Vertices[i].mark) continue;
    map[i] = next;
    ReadVertex(mesh, i, next++, mask, true);
  }
  const bool face_maps = (mask & VB_TEX0) && !(mask & VB_VERTEX_MAPPING);
  for (int f = 0, t = 0; f < mesh->nFaces; f++) {
    const CFace& face = mesh->Faces[f];
    if (face.tag != tag) continue;
    const int corner[3] = {map[face.n0], map[face.n1], map[face.n2]};
    SetIndices(t++, corner[0], corner[1], corner[2]);
    if (face_maps)
      for (int c = 0; c < 3; c++) SetTexCoo(corner[c], corner_maps(face)[c]);
  }
  free(map);
  UnlockVertices();
  UnlockIndices();
}

void CVertexBuffer::UploadTarget(int target) {
  if (target == 0) UnlockVertices();
  else UnlockStream();
}

void CVertexBuffer::FillMorphStream(int target, CObject3D* mesh, int key) {
  LockTarget = target - 1;
  const CShortVertex* k = mesh->Keys[key];
  for (int i = 0; i < nVertices; i++) {
    SetVertex(i, k[i].Stok);
    if (Type & VB_NORMAL) SetNormal(i, k[i].Norm);
  }
  UploadTarget(target);
}

void CVertexBuffer::FillEdges(int target, CObject3D* mesh, bool calc) {
  LockTarget = target - 1;
  for (int j = 0; j < nVertices; j++) {
    const CVertex& v = mesh->Vertices[VertexSource[j]];
    SetVertex(j, calc ? v.Calc : v.Stok);
    const int n = NormalSource[j];
    const CFace& f = mesh->Faces[n >= 0 ? n : -n - 1];
    CVector normal = calc ? f.NormCalc : f.Norm;
    if (n < 0) normal.neg();
    SetNormal(j, normal);
  }
  UploadTarget(target);
}

void CVertexBuffer::FillMorphStreamEDGESDG(int target, CObject3D* mesh) { FillEdges(target, mesh, false); }

void CVertexBuffer::FillMorphStreamEDGESDGCalc(int target, CObject3D* mesh) { FillEdges(target, mesh, true); }

// One pass of the sphere-map lighting: k scales the grey level, w blends
// towards white and the texture centre.
void CVertexBuffer::PhongPass(const CMatrix& m, CObject3D* mesh, float k, float w) {
  for (int i = 0; i < nVertices; i++) {
    CVector t = mesh->Vertices[i].Norm * m;
    mesh->Vertices[i].NormCalc = t;
    const float u = 0.5f + 0.5f * t.x, v = 0.5f + 0.5f * t.y;
    if (LockTarget == -1) SetTexCoo(i, u * (1.0f - w) + 0.5f * w, v * (1.0f - w) + 0.5f * w);
    const float g = w + std::max(0.5f, -t.z) * k * (1.0f - w);
    SetColor(i, g, g, g, 1.0f);
  }
  UnlockVertices();
}

void CVertexBuffer::ApplyPhong(const CMatrix& m, CObject3D* mesh) { PhongPass(m, mesh, 1.0f, 0.0f); }

void CVertexBuffer::ApplyPhong(const CMatrix& m, CObject3D* mesh, float k) { PhongPass(m, mesh, k, 0.0f); }

void CVertexBuffer::ApplyWhitePhong(const CMatrix& m, CObject3D* mesh, float w) { PhongPass(m, mesh, 1.0f, w); }

void CVertexBuffer::ApplySimplePhong(const CMatrix& m, CObject3D* mesh) { PhongPass(m, mesh, 1.0f, 0.0f); }

void CVertexBuffer::PhongVertexBuffer(CObject3D* mesh) {
  for (int i = 0; i < mesh->nVertices; i++) {
    CVertex& v = mesh->Vertices[i];
    v.Map2 = v.Map;
    v.Map.Init(0.5f + 0.5f * v.Norm.x, 0.5f + 0.5f * v.Norm.y);
    const float g = std::max(0.0f, v.Norm.z);
    v.SetDiffuse(g, g, g, 1.0f);
  }
  CreateFrom2(mesh, 199);
  Source = mesh;
}

void CVertexBuffer::ApplyMorph(CObject3D* a, CObject3D* b, float t) {
  LockTarget = -1;
  for (int i = 0; i < nVertices; i++) {
    const CVector& pa = a->Vertices[i].Stok;
    SetVertex(i, pa + (b->Vertices[i].Stok - pa) * t);
  }
  UnlockVertices();
}
