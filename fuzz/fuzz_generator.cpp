// The mesh accumulator under random appends into pools of random sizes:
// every append stays inside the pools, and every pooled face names pooled
// vertices, whatever was dropped.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/bytereader.h"
#include "mesh/editing/generator.h"
#include "mesh/object3d.h"

namespace {

// A small source mesh from the input: up to 64 vertices and 64 faces whose
// corners are taken modulo the vertex count (a sound source, as the engine
// builds them).
CObject3D* Source(qor::ByteReader& r) {
  const int nv = 1 + r.get_u8() % 64, nf = r.get_u8() % 65;
  CObject3D* o = new CObject3D;
  o->Init(nv, nf);
  for (int i = 0; i < nv; i++) {
    CVertex& v = o->Vertices[i];
    v = CVertex{};
    v.Stok = CVector{(float)(int8_t)r.get_u8() * 0.25f, (float)(int8_t)r.get_u8() * 0.25f,
                     (float)(int8_t)r.get_u8() * 0.25f};
    v.Map.Init((float)r.get_u8() / 64.0f, (float)r.get_u8() / 64.0f);
  }
  for (int i = 0; i < nf; i++) {
    CFace& f = o->Faces[i];
    f = CFace{};
    f.Init(r.get_u8() % nv, r.get_u8() % nv, r.get_u8() % nv);
    f.tag = r.get_u8() % 3;
    f.tag2 = r.get_u8() % 3;
  }
  o->SetFaces();
  o->CalculateNormals(-1);
  o->CalculateFaceNormals();
  o->Calculate();
  for (int i = 0; i < nf; i++) o->Faces[i].NormCalc = o->Faces[i].Norm;
  return o;
}

void Check(const CGenerator& g) {
  if (g.nVertices < 0 || g.nVertices > g.maxVertices || g.nFaces < 0 || g.nFaces > g.maxFaces) abort();
  for (int i = 0; i < g.nFaces; i++) {
    const CFace& f = g.Faces[i];
    if (f.n0 < 0 || f.n1 < 0 || f.n2 < 0 || f.n0 >= g.nVertices || f.n1 >= g.nVertices || f.n2 >= g.nVertices)
      abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qor::ByteReader r(data, size);
  CGenerator g(r.get_u16() % 512, r.get_u16() % 256);
  for (int step = 0; step < 32 && !r.failed; step++) {
    const int op = r.get_u8() % 20;
    CObject3D* o = Source(r);
    if (r.failed) {
      o->Free();
      delete o;
      break;
    }
    CMatrix m;
    m.Id();
    switch (op) {
      case 0: g.Add(o); break;
      case 1: g.AddCalc(o); break;
      case 2: g.AddCalcTess(o); break;
      case 3: g.AddMatrix(o, m); break;
      case 4: g.AddInverse(o); break;
      case 5: g.AddTri(o->Vertices[0].Stok, o->Vertices[0].Stok, o->Vertices[0].Stok); break;
      case 6: g.AddSelected(o, 1); break;
      case 7: g.AddSelectedCalc(o, 2); break;
      case 8: g.AddMinimized(o); break;
      case 9: g.AddMinimizedVerticesIndexing(o, (float)(r.get_u8() % 8) * 0.1f); break;
      case 10: g.AddConvertingFaceMappingToPerVertexMapping(o); break;
      case 11: g.AddPlanar(o); break;
      case 12: g.AddPlanarMod(o); break;
      case 13: g.AddWithOptimization(o); break;
      case 14:
        g.SetFaces();
        g.SetTopo();
        g.TagCoplanarFacesTopo(0, 0, 1);
        g.TagRecursNearToNear(r.get_u8(), 0, 2);
        break;
      case 15: {
        g.SetFaces();
        g.Tri(o->Vertices[0].Stok);
        g.Tric(o->Vertices[0].Stok);
        break;
      }
      case 16: {
        std::vector<int> out((size_t)g.nFaces + 1);
        int count = 0;
        g.Faces_01(r.get_u8(), out.data(), &count);
        g.TagAllCoplanarFaces(r.get_u8(), 3, 10);
        break;
      }
      case 17: {
        CObject3D* res = g.pResObjet();
        res->Free();
        delete res;
        break;
      }
      case 18: g.nVertices = g.nFaces = 0; break;
      default: g.AddTriNorm(o->Vertices[0].Stok, o->Vertices[0].Norm, o->Vertices[0].Stok, o->Vertices[0].Norm,
                            o->Vertices[0].Stok, o->Vertices[0].Norm);
    }
    Check(g);
    o->Free();
    delete o;
  }
  return 0;
}
