// Texture slot packing and duplicate merging.
#include "scene/texture_maintenance.h"

#include <cstring>

#include "mesh/object3d.h"
#include "scene/slots_internal.h"

namespace {

// Entries of the renumbering table: face numbers from the slot table's end
// up to this bound map to themselves.
constexpr int RENUMBER_ENTRIES = 4096;

struct Renumbering {
  int to[RENUMBER_ENTRIES];
  int operator()(int n) const { return n >= 0 && n < RENUMBER_ENTRIES ? to[n] : n; }
};

bool slot_in_table(int n) { return n >= 0 && n < QOR_TEXTURE_SLOTS; }

void free_slot_render_textures(QOR& s, int i) {
  FreeRenderTexture(s, i);
  FreeRenderTexture(s, i + TEX_GLOW);
  if (s.BumpLitTextures) FreeRenderTexture(s, i + TEX_BUMP_LIT);
  FreeRenderTexture(s, i + TEX_NORMAL_MAP);
  FreeRenderTexture(s, i + TEX_FLAT_HEIGHT);
  FreeRenderTexture(s, i + TEX_HORIZON);
}

// Calls f on the slot numbers of every face (nT of world faces, nT and nL
// of added faces, and of the added objects' second meshes when asked),
// marking each object modified.
template <class F>
void for_each_face_slot(QOR& s, bool secondMeshes, F f) {
  for (int i = 0; i < s.nbWorldObjects && i < QOR_MAX_OBJECTS; i++) {
    CObject3D* o = s.WorldObjects[i];
    if (!o) continue;
    o->Modified = 1;
    for (int k = 0; k < o->nFaces; k++) f(o->Faces[k].nT);
  }
  for (int i = 0; i < s.nbAddedObjects && i < QOR_MAX_OBJECTS; i++) {
    CObject3D* o = s.AddedObjects[i];
    if (!o) continue;
    o->Modified = 1;
    CObject3D* meshes[2] = {o, secondMeshes ? o->ObjSecond : nullptr};
    for (CObject3D* m : meshes) {
      if (!m) continue;
      for (int k = 0; k < m->nFaces; k++) {
        f(m->Faces[k].nT);
        f(m->Faces[k].nL);
      }
    }
  }
}

// The table of step one: used slots numbered in order, unused ones -1.
void build_renumbering(const QOR& s, Renumbering& r) {
  int next = 0;
  for (int n = 0; n < RENUMBER_ENTRIES; n++)
    r.to[n] = n >= QOR_TEXTURE_SLOTS ? n : (s.Textures[n].used ? next++ : -1);
}

void move_slot(QOR& s, int from, int to) {
  s.Textures[to] = s.Textures[from];
  s.BumpTextures[to] = s.BumpTextures[from];
  s.Textures[from] = InfoTexture{};
  s.BumpTextures[from] = InfoTexture{};
  for (int k = 0; k < 2; k++) {
    s.SlotDecodedImages[k][to] = s.SlotDecodedImages[k][from];
    s.SlotDecodedImages[k][from] = nullptr;
  }
}

bool same_picture(const InfoTexture& a, const InfoTexture& b) {
  if (!a.used || !b.used || a.width != b.width || a.height != b.height) return false;
  const size_t texels = (size_t)(a.width > 0 ? a.width : 0) * (size_t)(a.height > 0 ? a.height : 0);
  if (texels == 0) return true;
  // Pixels already released to the GPU cannot be compared: not a duplicate.
  return a.pixels && b.pixels && memcmp(a.pixels, b.pixels, texels * 4) == 0;
}

}  // namespace

void ReorderingTextures(QOR& s) {
  Renumbering r;
  build_renumbering(s, r);
  for (int i = 0; i < QOR_TEXTURE_SLOTS; i++) {
    const int m = r.to[i];
    if (m == -1) continue;
    if (m < i) move_slot(s, i, m);
    free_slot_render_textures(s, i);
  }
  s.ReloadTextures();
  for_each_face_slot(s, true, [&](auto& n) { n = r(n); });
}

void DeleteDuplicates(int n, QOR& s) {
  if (slot_in_table(n)) {
    for (int i = 0; i < QOR_TEXTURE_SLOTS; i++) {
      if (i == n || !same_picture(s.Textures[n], s.Textures[i])) continue;
      s.EraseTexture(i);
      s.EraseBump(i);
      for_each_face_slot(s, false, [&](auto& v) {
        if (v == i) v = n;
      });
    }
  }
  s.ReloadTextures();
}
