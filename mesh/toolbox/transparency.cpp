#include "mesh/toolbox/transparency.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/texel_view.h"
#include "mesh/object3d.h"

namespace {

// "DRAWFLAT" is matched; the character after it goes with it.
constexpr size_t kMarkerMatch = 8;
constexpr size_t kMarkerLength = 9;

// A text of n characters from two parts, NUL-terminated, allocated at its
// exact size.
char* joined(const char* a, size_t na, const char* b, size_t nb) {
  char* t = static_cast<char*>(malloc(na + nb + 1));
  if (!t) return nullptr;
  if (na) memcpy(t, a, na);
  if (nb) memcpy(t + na, b, nb);
  t[na + nb] = 0;
  return t;
}

void replace_text(CObject3D* o, char* text) {
  if (!text) return;  // out of memory: the old text stays
  free(o->AnimString);
  o->AnimString = text;
}

}  // namespace

bool TextureWithAlpha(TexelTable slots, int n) {
  const TexelView* t = TexelSlot(slots, n);
  if (!t) return false;
  const size_t texels = size_t(t->width) * size_t(t->height);
  for (size_t i = 0; i < texels; i++)
    if (t->pixels[4 * i + 3] < ALPHA_OPAQUE_FROM) return true;
  return false;
}

bool ObjectWithAlpha(const CObject3D* o, TexelTable slots) {
  if (!o || !o->Faces) return false;
  // Each slot is scanned once, however many faces use it.
  std::vector<bool> noted(slots.size());
  for (int f = 0; f < o->nFaces; f++) {
    const int n = o->Faces[f].nT;
    if (n >= 0 && size_t(n) < slots.size()) noted[size_t(n)] = true;
  }
  for (size_t n = 0; n < noted.size(); n++)
    if (noted[n] && TextureWithAlpha(slots, int(n))) return true;
  return false;
}

void Attribs(CObject3D* dst, const CObject3D* src) {
  if (!dst || !src || dst == src) return;
  // The name is copied within its field and always ends with a NUL, even
  // when the source's does not.
  const size_t n = strnlen(src->Name, MESH_NAME_SIZE - 1);
  memcpy(dst->Name, src->Name, n);
  dst->Name[n] = 0;
  dst->Rot = src->Rot;
  dst->Coo = src->Coo;
  memcpy(dst->Planes, src->Planes, sizeof(dst->Planes));
  dst->nPlanes = src->nPlanes;
  memcpy(dst->Params, src->Params, 16 * sizeof(int));
  dst->nGroup = src->nGroup;
  dst->Status = src->Status;
  dst->Attribut = src->Attribut;
  dst->Attribut2 = src->Attribut2;
  dst->Attribut3 = src->Attribut3;
  dst->Env = src->Env;
  dst->Group = src->Group;
}

void ToggleDrawFlat(CObject3D* o) {
  if (!o) return;
  if (!o->AnimString) {
    replace_text(o, joined(DRAWFLAT_MARKER, kMarkerLength, nullptr, 0));
    return;
  }
  const char* s = o->AnimString;
  const size_t len = strlen(s);
  // Everything the object's attribute text holds (one string per morph
  // key when it has keys).
  const size_t whole = size_t(anim_stringlen(o));
  for (size_t p = 0; len >= kMarkerLength && p <= len - kMarkerLength; p++) {
    if (memcmp(s + p, DRAWFLAT_MARKER, kMarkerMatch) != 0) continue;
    replace_text(o, joined(s, p, s + p + kMarkerLength, whole - p - kMarkerLength));
    return;
  }
  replace_text(o, joined(s, whole, DRAWFLAT_MARKER, kMarkerLength));
}
