// The texture clipboard and the slot tools of the primary scene: copy and
// paste, alpha from brightness, seam blending, comparison, release by use,
// regrouping by texture and the coplanar region walk.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/maths.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "scene/anim_paths.h"
#include "scene/classQOR.h"
#include "scene/current_object.h"
#include "scene/preview_buffers.h"
#include "scene/slots_internal.h"
#include "scene/texture_tools.h"

namespace {

constexpr int REMODEL_TEXTURES = 4096;

// The clipboard: one texture image and its bump map. Only used, pixels,
// width and height are meaningful.
InfoTexture* temp_texture = nullptr;
InfoTexture* temp_bump = nullptr;

bool SlotOk(int n) { return n >= 0 && n < QOR_TEXTURE_SLOTS; }

// A face texture number as the slot it names, -1 when it names none.
int FaceSlot(const CFace& f) {
  const int t = (uint16_t)f.nT;
  return t < QOR_TEXTURE_SLOTS ? t : -1;
}

uint8_t* CopyOf(const uint8_t* p, size_t bytes) {
  if (!p || bytes == 0) return nullptr;
  uint8_t* c = (uint8_t*)malloc(bytes);
  if (c) memcpy(c, p, bytes);
  return c;
}

size_t Texels(const InfoTexture& t) {
  return t.width > 0 && t.height > 0 ? (size_t)t.width * (size_t)t.height : 0;
}

void ClearClip(InfoTexture* c) {
  if (!c) return;
  free(c->pixels);
  *c = InfoTexture{};
}

void Grab(InfoTexture* clip, const InfoTexture& slot, int channels) {
  if (!slot.used || !slot.pixels || Texels(slot) == 0) return;
  clip->pixels = CopyOf(slot.pixels, Texels(slot) * channels);
  if (!clip->pixels) return;
  clip->used = 1;
  clip->width = slot.width;
  clip->height = slot.height;
}

bool ClipHasImage() { return temp_texture && temp_texture->used && temp_texture->pixels && Texels(*temp_texture); }

// The slot a paste writes: n, or the first slot not in use for n < 0
// (-1 when all are used or n is beyond the table).
int PasteSlot(int n) {
  if (n >= QOR_TEXTURE_SLOTS) return -1;
  if (n >= 0) return n;
  for (int i = 0; i < QOR_TEXTURE_SLOTS; i++)
    if (Scene.Textures[i].used != 1) return i;
  return -1;
}

void EmptySlot(InfoTexture& t) {
  FreePackedCopies(t);
  FreeSlotBuffer(t.pixels);
  t.used = 0;
}

// A new image's settings: full opacity, no glow, no packed copies.
void FreshSettings(InfoTexture& t) {
  t.opacity = 100;
  t.powerType = 0;
  t.powerFactors = 0;
  FreePackedCopies(t);
  t.marker = 0;
  t.animation = 0;
  t.storageKind = 0;
}

CObject3D** Table(int added, int& count) {
  count = added ? Scene.nbAddedObjects : Scene.nbWorldObjects;
  count = std::max(0, std::min(count, QOR_MAX_OBJECTS));
  return added ? Scene.AddedObjects : Scene.WorldObjects;
}

// The number of the current object in the table in use, -1 when the
// current object is not of the primary scene's table in use.
int CurrentInTable(int added) {
  if (CurrentScene() != &Scene || !CurrentMesh()) return -1;
  if ((CurrentTable() == ObjectTable::Added) != (added != 0)) return -1;
  return CurrentNumber();
}

// One channel-generic seam blend over `channels` bytes per texel.
void Raccord(uint8_t*& pixels, int W, int H, int channels) {
  const float f = 1.0f / ((float)W * -0.001f + 6.0f);
  // Widths past 6000 texels make f negative (or infinite at 6000): no band.
  auto band = [f](int side) {
    const int b = trunc_to_int32((float)side * f);
    return b < 0 ? 0 : std::min(b, side);
  };
  const int bx = band(W), by = band(H);
  const size_t n = (size_t)W * (size_t)H;
  uint8_t* S = pixels;
  uint8_t* out = CopyOf(S, n * channels);
  if (!out) return;
  pixels = out;
  struct Weights {
    int32_t rowWeight, partnerRow, colWeight, partnerCol;
  };
  std::vector<Weights> w(n, Weights{0, 0, 0, 0});
  // A band of one texel has no inner step to fade over: it takes half of
  // its partner.
  auto weight = [](int i, int band) { return band > 1 ? (band - 1 - i) * 255 / (band - 1) : 128; };
  if (W >= 1)
    for (int i = 0; i < by && i < H; i++)
      for (int x = 0; x < W; x++) {
        w[(size_t)i * W + x].partnerRow = H - 1 - i;
        w[(size_t)i * W + x].rowWeight = weight(i, by);
        w[(size_t)(H - 1 - i) * W + x].partnerRow = i;
      }
  if (H >= 1)
    for (int j = 0; j < bx && j < W; j++)
      for (int y = 0; y < H; y++) {
        w[(size_t)y * W + j].partnerCol = W - 1 - j;
        w[(size_t)y * W + j].colWeight = weight(j, bx);
        w[(size_t)y * W + W - 1 - j].partnerCol = j;
      }
  auto at = [W, channels](const uint8_t* p, int x, int y, int c) { return (int)p[((size_t)y * W + x) * channels + c]; };
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const Weights& k = w[(size_t)y * W + x];
      for (int c = 0; c < channels; c++) {
        const int s = at(S, x, y, c);
        const int t = s + ((at(S, x, k.partnerRow, c) - s) * k.rowWeight) / 255;
        out[((size_t)y * W + x) * channels + c] = (uint8_t)(t + ((at(S, k.partnerCol, y, c) - t) * k.colWeight) / 255);
      }
    }
  memcpy(S, out, n * channels);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const Weights& k = w[(size_t)y * W + x];
      for (int c = 0; c < channels; c++) {
        const int s = at(S, x, y, c);
        out[((size_t)y * W + x) * channels + c] = (uint8_t)(s + ((at(S, k.partnerCol, y, c) - s) * k.colWeight) / 255);
      }
    }
  free(S);
}

}  // namespace

void ClearTextureClipboard() {
  ClearClip(temp_texture);
  ClearClip(temp_bump);
}

void CopyTexture(int n) {
  if (!temp_texture) temp_texture = new InfoTexture{};
  if (!temp_bump) temp_bump = new InfoTexture{};
  ClearTextureClipboard();
  if (!SlotOk(n)) return;
  Grab(temp_texture, Scene.Textures[n], 4);
  Grab(temp_bump, Scene.BumpTextures[n], 1);
}

int PasteTexture(int n) {
  if (!ClipHasImage()) return -1;
  n = PasteSlot(n);
  if (n < 0) return -1;
  InfoTexture& t = Scene.Textures[n];
  InfoTexture& b = Scene.BumpTextures[n];
  uint8_t* image = CopyOf(temp_texture->pixels, Texels(*temp_texture) * 4);
  if (!image) return -1;
  EmptySlot(t);
  EmptySlot(b);
  t.pixels = image;
  t.used = temp_texture->used;
  t.width = temp_texture->width;
  t.height = temp_texture->height;
  FreshSettings(t);
  const bool bump = temp_bump && temp_bump->used && temp_bump->pixels;
  b.pixels = bump ? CopyOf(temp_bump->pixels, Texels(*temp_bump)) : nullptr;
  b.used = bump && b.pixels ? temp_bump->used : 0;
  b.width = bump ? temp_bump->width : 0;
  b.height = bump ? temp_bump->height : 0;
  FreshSettings(b);
  return n;
}

int PasteTextureAlpha(int n) {
  if (!ClipHasImage()) return -1;
  n = PasteSlot(n);
  if (n < 0) return -1;
  InfoTexture& t = Scene.Textures[n];
  // A slot without an image gets one of the clipboard's size, black, for
  // the alpha to go into.
  if (!t.pixels || Texels(t) == 0) {
    FreeSlotBuffer(t.pixels);
    t.width = temp_texture->width;
    t.height = temp_texture->height;
    t.pixels = (uint8_t*)calloc(Texels(t), 4);
    if (!t.pixels) {
      t.used = 0;
      return -1;
    }
  }
  t.used = 1;
  const int W = t.width, H = t.height, CW = temp_texture->width, CH = temp_texture->height;
  for (int i = 0; i < H; i++)
    for (int j = 0; j < W; j++) {
      const int cx = (int)((long long)j * (CW - 1) / W), cy = (int)((long long)i * (CH - 1) / H);
      const uint8_t* c = temp_texture->pixels + ((size_t)cy * CW + cx) * 4;
      t.pixels[((size_t)i * W + j) * 4 + 3] = (uint8_t)((3 * c[0] + 6 * c[1] + c[2]) / 10);
    }
  FreshSettings(t);
  return n;
}

void RaccordTexture(int n) {
  if (!SlotOk(n)) return;
  InfoTexture& t = Scene.Textures[n];
  if (!t.used || !t.pixels || Texels(t) == 0) return;
  Raccord(t.pixels, t.width, t.height, 4);
  InfoTexture& b = Scene.BumpTextures[n];
  if (b.used && b.pixels && Texels(b)) Raccord(b.pixels, b.width, b.height, 1);
}

bool CmpTex(int a, int b) {
  if (!SlotOk(a) || !SlotOk(b)) return false;
  const InfoTexture &A = Scene.Textures[a], &B = Scene.Textures[b];
  if (!A.used || !B.used || A.width != B.width || A.height != B.height) return false;
  const size_t n = Texels(A);
  if (n == 0) return true;
  if (!A.pixels || !B.pixels) return A.pixels == B.pixels;
  return memcmp(A.pixels, B.pixels, n * 4) == 0;
}

void NTSTexturesObject(CObject3D* o, int* flags) {
  if (!o || !flags) return;
  for (int i = 0; i < o->nFaces; i++)
    if (FaceSlot(o->Faces[i]) >= 0) flags[FaceSlot(o->Faces[i])] = 1;
}

void unNTSTexturesObject(CObject3D* o, int* flags) {
  if (!o || !flags) return;
  for (int i = 0; i < o->nFaces; i++)
    if (FaceSlot(o->Faces[i]) >= 0) flags[FaceSlot(o->Faces[i])] = 0;
}

static void FreeFlagged(const int* flags) {
  for (int s = 0; s < QOR_TEXTURE_SLOTS; s++)
    if (flags[s] && Scene.Textures[s].used) Scene.FreeTexture(s);
}

void ClearTexturesObject(CObject3D* o) {
  int flags[QOR_TEXTURE_SLOTS] = {};
  NTSTexturesObject(o, flags);
  FreeFlagged(flags);
}

void ClearTextureSelection() {
  int count = 0;
  CObject3D** table = Table(TOGGLE_ADDED, count);
  int flags[QOR_TEXTURE_SLOTS] = {};
  if (TOGGLE_SELECTION) {
    for (int i = 0; i < count && i < 8192; i++)
      if (WorldObjectSelected[i]) NTSTexturesObject(table[i], flags);
    for (int i = 0; i < count; i++)
      if (i >= 8192 || !WorldObjectSelected[i]) unNTSTexturesObject(table[i], flags);
  } else {
    const int current = CurrentInTable(TOGGLE_ADDED);
    if (current >= 0 && current < count) {
      NTSTexturesObject(table[current], flags);
      for (int i = 0; i < count; i++)
        if (i != current) unNTSTexturesObject(table[i], flags);
    }
  }
  FreeFlagged(flags);
}

void RemodelizeTex(int n, int added) {
  int count = 0;
  CObject3D** table = Table(added, count);
  if (n < 0 || n >= count || !table[n]) return;
  CObject3D* o = table[n];
  // Morph keys are records per vertex that the regrouping cannot follow:
  // an object that has them stays as it is.
  if (o->nFaces == 0 || o->nKeys > 0 || !MeshFacesSound(o)) return;
  std::vector<uint8_t> present(REMODEL_TEXTURES, 0);
  bool outside = false;
  for (int i = 0; i < o->nFaces; i++) {
    const int t = o->Faces[i].nT;
    if (t >= 0 && t < REMODEL_TEXTURES) present[(size_t)t] = 1;
    else outside = true;
  }
  o->SetFaces();
  std::vector<CObject3D*> copies;
  auto cut = [o, &copies](auto pick) {
    for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = pick(o->Faces[i].nT) ? 1 : 0;
    if (CObject3D* c = o->DuplicateSelected2(1)) copies.push_back(c);
  };
  for (int t = 0; t < REMODEL_TEXTURES; t++)
    if (present[(size_t)t]) cut([t](int nT) { return nT == t; });
  // Faces of texture numbers outside the grouped range follow as one last
  // group rather than vanish.
  if (outside) cut([](int nT) { return nT < 0 || nT >= REMODEL_TEXTURES; });
  if (copies.empty()) return;
  for (size_t i = 1; i < copies.size(); i++) copies[0]->Add(copies[i]);
  CObject3D* first = copies[0];
  CVertex* v = new CVertex[(size_t)std::max(first->nVertices, 1)];
  CFace* f = new CFace[(size_t)std::max(first->nFaces, 1)];
  memcpy(v, first->Vertices, sizeof(CVertex) * (size_t)first->nVertices);
  memcpy(f, first->Faces, sizeof(CFace) * (size_t)first->nFaces);
  delete[] o->Vertices;
  delete[] o->Faces;
  o->Vertices = v;
  o->Faces = f;
  o->nVertices = first->nVertices;
  o->nFaces = first->nFaces;
  for (CObject3D* c : copies) {
    c->Free();
    delete c;
  }
  o->SetFaces();
  o->Modified = 1;
}

void TagyCoplanarFaces(CObject3D* o, int start, int reference, int value) {
  if (!o || reference < 0 || reference >= o->nFaces) return;
  const CVector R = o->Faces[reference].Norm;
  // Depth first, as the recursion would visit: n0-n1 first, then n1-n2,
  // then n2-n0; an explicit stack keeps deep regions off the call stack.
  std::vector<int> stack{start};
  while (!stack.empty()) {
    int current = stack.back();
    stack.pop_back();
    while (current >= 0 && current < o->nFaces) {
      CFace& f = o->Faces[current];
      if (f.tag != 0) break;
      const float d = dot(R, f.Norm);
      if (!(d > 1.0f - SMALLF2 || f.Norm.NormeCarree() < 0.01f)) break;
      f.tag = value;
      if (value == 0) break;  // a zero value would walk the region forever
      const int a = f.nf01, b = f.nf12, c = f.nf20;
      // The n2-n0 neighbour runs last: pushed first.
      if (c != -1) stack.push_back(c);
      if (b != -1) stack.push_back(b);
      current = a;
      if (a == -1) break;
    }
  }
}

int getnRT(int value, const int* pairs, int count) {
  if (!pairs) return -1;
  for (int i = 0; i < count; i++)
    if (pairs[i * 2] == value) return i;
  return -1;
}
