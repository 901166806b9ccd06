// Relief from the bump maps of a mesh's textures, and bump maps made from
// the brightness of the scene's textures.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/maths.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/classQOR.h"
#include "scene/current_object.h"
#include "scene/preview_buffers.h"
#include "scene/texture_tools.h"

namespace {

void BumpRelease(CObject3D*& o) {
  if (!o) return;
  o->Free();
  delete o;
  o = nullptr;
}

int Wrap(int x, int n) { return x >= 0 ? x % n : n - 1 - ((-(long long)x - 1) % n); }

// The height under (u, v) of bump slot t, 0..1; false without a usable map.
bool HeightAt(int t, const CVector2& m, float& height) {
  if (t < 0 || t >= QOR_TEXTURE_SLOTS) return false;
  const InfoTexture& b = Scene.BumpTextures[t];
  if (b.used != 1 || b.width < 1 || b.height < 1 || !b.pixels) return false;
  const int X = trunc_to_int32((float)b.width * m.x), Y = trunc_to_int32((float)b.height * m.y);
  if (X == INT32_MIN || Y == INT32_MIN) return false;
  const int x = Wrap(X, b.width), y = Wrap(Y, b.height);
  height = (float)((double)b.pixels[(size_t)y * b.width + x] * (1.0 / 255.0));
  return true;
}

// The texture slots the chosen objects use: the current object of the
// table in use, or every selected object with multiple selection.
void FlagUsedTextures(bool flags[QOR_TEXTURE_SLOTS]) {
  const bool added = TOGGLE_ADDED != 0;
  CObject3D** table = added ? Scene.AddedObjects : Scene.WorldObjects;
  const int count = std::max(0, std::min<int>(added ? Scene.nbAddedObjects : Scene.nbWorldObjects, QOR_MAX_OBJECTS));
  auto flag_object = [flags](const CObject3D* o) {
    if (!o) return;
    for (int i = 0; i < o->nFaces; i++) {
      const int t = (uint16_t)o->Faces[i].nT;
      if (t < QOR_TEXTURE_SLOTS) flags[t] = true;
    }
  };
  if (TOGGLE_SELECTION) {
    for (int i = 0; i < count; i++)
      if (WorldObjectSelected[i]) flag_object(table[i]);
  } else if (CurrentScene() == &Scene && CurrentMesh() && (CurrentTable() == ObjectTable::Added) == added) {
    const int n = CurrentNumber();
    if (n >= 0 && n < count) flag_object(table[n]);
  }
}

template <class Height>
void GenerateBumpMaps(Height height) {
  bool flags[QOR_TEXTURE_SLOTS] = {};
  FlagUsedTextures(flags);
  bool any = false;
  for (bool f : flags) any |= f;
  for (int i = 0; i < QOR_TEXTURE_SLOTS; i++) {
    if (any && !flags[i]) continue;
    const InfoTexture& t = Scene.Textures[i];
    if (!t.used || !t.pixels || t.width < 1 || t.height < 1) continue;
    const size_t n = (size_t)t.width * (size_t)t.height;
    std::vector<uint8_t> heights(n);
    for (size_t k = 0; k < n; k++) {
      const uint8_t* p = t.pixels + k * 4;
      heights[k] = (uint8_t)height(3 * p[0] + 6 * p[1] + p[2]);
    }
    Scene.InitBump(i, heights.data(), t.width, t.height, n);
    const InfoTexture& b = Scene.BumpTextures[i];
    if (b.used && b.pixels) Scene.CreateBumpMap(i, b.pixels, b.width, b.height);
  }
}

}  // namespace

CObject3D* TextureBump(int passes, float factor, CObject3D* source, int flag) {
  if (!source || !MeshFacesSound(source)) return nullptr;
  const float radius = source->CalculateRadius();
  source->SetFaces();
  source->CalculateNormals2(-1);
  CObject3D* M = source->Duplicate2();
  for (int p = 1; p < passes && M; p++) {
    CObject3D* next = M->TesselateSelected2(1);
    BumpRelease(M);
    M = next;
  }
  if (!M) return nullptr;
  CObject3D* R = M->Duplicate2();
  BumpRelease(M);
  R->SetFaces();
  const float A = radius * -0.2f * factor;
  std::vector<int> texture((size_t)R->nVertices, -1);
  std::vector<uint8_t> border((size_t)R->nVertices, 0);
  if (flag) {
    R->ReorderY();
    R->SetFaces();
    R->SetF012();
    for (int i = 0; i < R->nFaces; i++) {
      const CFace& f = R->Faces[i];
      if (f.nf01 == -1) border[(size_t)f.n0] = border[(size_t)f.n1] = 1;
      if (f.nf12 == -1) border[(size_t)f.n1] = border[(size_t)f.n2] = 1;
      if (f.nf20 == -1) border[(size_t)f.n2] = border[(size_t)f.n0] = 1;
    }
  }
  for (int i = 0; i < R->nFaces; i++) {
    const CFace& f = R->Faces[i];
    if (f.tag != 0) texture[(size_t)f.n0] = texture[(size_t)f.n1] = texture[(size_t)f.n2] = f.nT;
  }
  for (int v = 0; v < R->nVertices; v++) {
    CVertex& V = R->Vertices[v];
    float h = 0;
    if (texture[(size_t)v] < 0 || border[(size_t)v] || !HeightAt(texture[(size_t)v], V.Map, h)) continue;
    V.Stok += V.Norm * (A * h);
  }
  R->CalculateNormals(-1);
  return R;
}

void AutomaticGenerateBumpMaps() {
  GenerateBumpMaps([](int s) { return s / 10; });
}

void AutomaticGenerateBumpMapsLow() {
  GenerateBumpMaps([](int s) { return s / 40 + 64; });
}

void AutomaticGenerateBumpMapsVeryLow() {
  GenerateBumpMaps([](int s) { return s / 100 + 64; });
}

void TAG_FacesObject(CObject3D* o) {
  if (o) o->SetF012();
}
