#include "tests/player/test_package.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/textbuf.h"
#include "mesh/object3d.h"
#include "scene/classQOR.h"

namespace {

// A box of side 2 x half centred on the origin: 8 corners, 12 faces.
CObject3D* box(const char* name, float half) {
  CObject3D* o = new CObject3D();
  std::memset(o->Name, 0, sizeof o->Name);
  qor::str_copy(o->Name, sizeof o->Name, name);
  o->Init(8, 12);
  for (int v = 0; v < 8; v++) {
    CVertex& x = o->Vertices[v];
    std::memset((void*)&x, 0, sizeof x);
    x.Stok = {(v & 1) ? half : -half, (v & 2) ? half : -half, (v & 4) ? half : -half};
    x.Norm = x.Stok;
    x.Norm.Normalise();
    x.Map = {(v & 1) ? 1.0f : 0.0f, (v & 2) ? 1.0f : 0.0f};
    x.Diffuse = {1, 1, 1, 1};
  }
  const int f[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                        {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
  for (int i = 0; i < 12; i++) {
    CFace& x = o->Faces[i];
    std::memset((void*)&x, 0, sizeof x);
    x.n0 = f[i][0];
    x.n1 = f[i][1];
    x.n2 = f[i][2];
    x.nT = -1;
    x.nT2 = -1;
    x.nL = -1;
    x.nLV = -1;
  }
  return o;
}

void drop(CObject3D*& o) {
  if (!o) return;
  o->Free();
  delete o;
  o = nullptr;
}

}  // namespace

bool WriteTestPackage(const std::string& path, const TestPackageOptions& options) {
  auto q = std::make_unique<QOR>();
  q->WorldObjects[0] = box(options.world_name, 1.0f);
  q->WorldPrecalcObjects[0] = box(options.world_name, 1.0f);
  q->nbWorldObjects = 1;
  const int added = options.added_count < 0 ? 0 : options.added_count < QOR_MAX_OBJECTS ? options.added_count : QOR_MAX_OBJECTS;
  for (int i = 0; i < added; i++) {
    q->AddedObjects[i] = box(options.added_name, 0.25f);
    q->AddedObjects[i]->Coo = {float(i), -1.5f, 0};
  }
  q->nbAddedObjects = added;
  q->Lights[0].Position = options.light_inside ? CVector{0.5f, -0.5f, -0.5f} : CVector{2, -3, -2};
  q->Lights[0].Color[0] = q->Lights[0].Color[1] = q->Lights[0].Color[2] = 1;
  q->Lights[0].Range = 100;
  q->Lights[0].Enabled = 1;
  q->nbLights = 1;
  // One white lightmap page: with the lit copy, the package brings its
  // lighting, and the lightmap leaves the lights' colour as it is.
  q->Lightmaps[0].factor = 4;
  const size_t side = size_t(q->Lightmaps[0].factor) * SIZE_LIGHTMAPS / 4;
  q->Lightmaps[0].pixels = static_cast<uint8_t*>(std::malloc(side * side * 4));
  if (q->Lightmaps[0].pixels) std::memset(q->Lightmaps[0].pixels, 255, side * side * 4);
  q->nbLightmaps = options.lighting ? 1 : 0;
  if (options.script) {
    const size_t n = std::strlen(options.script);
    std::free(q->TextBuffers[0]);
    q->TextBuffers[0] = static_cast<char*>(std::malloc(n + 1));
    std::memcpy(q->TextBuffers[0], options.script, n + 1);
  }
  if (options.key_frames >= 0) {
    // Every key of every track holds the scene as it stands.
    const int keys = options.key_frames + 1;
    auto* a = new QORAnimation();
    a->hasKeys = 1;
    a->nKeys = uint32_t(options.key_frames);
    a->cameraKeys = new QORAnimation::CameraKey[keys]();
    a->worldKeys[0] = new QORAnimation::ObjectKey[keys]();
    for (int i = 0; i < added; i++) a->addedKeys[i] = new QORAnimation::AddedKey[keys]();
    q->Animation = a;
  }
  if (options.comment) qor::str_copy(q->Comment, options.comment);
  const int status = q->Save(path.c_str(), options.lighting, 0, false, 0);
  if (QORAnimation* a = q->Animation) {
    delete[] a->cameraKeys;
    for (auto* k : a->worldKeys) delete[] k;
    for (auto* k : a->addedKeys) delete[] k;
    delete a;
    q->Animation = nullptr;
  }
  std::free(q->Lightmaps[0].pixels);
  q->Lightmaps[0].pixels = nullptr;
  drop(q->WorldObjects[0]);
  drop(q->WorldPrecalcObjects[0]);
  for (int i = 0; i < added; i++) drop(q->AddedObjects[i]);
  return status == QOR_SAVE_OK;
}

CObject3D* WhiteBox(float half) {
  CObject3D* o = new CObject3D();
  o->Init(8, 12);
  for (int v = 0; v < 8; v++) {
    o->Vertices[v] = CVertex{};
    o->Vertices[v].Stok = {v & 1 ? half : -half, v & 2 ? half : -half, v & 4 ? half : -half};
    o->Vertices[v].Norm = o->Vertices[v].Stok;
    o->Vertices[v].Norm.Normalise();
    o->Vertices[v].SetDiffuse(1, 1, 1, 1);
  }
  const int f[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                        {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
  for (int i = 0; i < 12; i++) {
    o->Faces[i] = CFace{};
    o->Faces[i].Init(f[i][0], f[i][1], f[i][2]);
    o->Faces[i].nT = 1023;
  }
  o->SetFaces();
  return o;
}
