#include "editor/clipboard.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "animation/skinning.h"
#include "animation/tree.h"
#include "editor/editor_input.h"
#include "foundation/datacontainer.h"
#include "foundation/inflate.h"
#include "mesh/object3d.h"
#include "render/api/api.h"
#include "scene/classQOR.h"

const char* signCP = "TARNWICKCOPY";
const char* COPYPASTE = "0123456789ABCDEF";

namespace {

constexpr int kNameBytes = 64;
constexpr int kVertexBytes = 48;
constexpr int kFaceBytes = 26;
constexpr int kKeyVertexBytes = 12;
constexpr uint32_t kSourceWorld = 0, kSourceAdded = 1;
constexpr char kEndMark[] = "END";

void put_u32(uint8_t*& p, uint32_t v) {
  p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
  p += 4;
}
void put_f32(uint8_t*& p, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  put_u32(p, v);
}
void put_u16(uint8_t*& p, uint16_t v) {
  p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
  p += 2;
}

uint32_t clip_number(short n, const int* map) {
  const uint16_t slot = uint16_t(n);
  return slot < CLIPBOARD_TEXTURE_SLOTS ? uint32_t(std::max(map[slot], 0)) : 0u;
}

void register_slot(short n, int* map, int& next) {
  const uint16_t slot = uint16_t(n);
  if (slot < CLIPBOARD_TEXTURE_SLOTS && map[slot] == -1) map[slot] = next++;
}

void put_vertices(const CObject3D& o, CDataContainer& out, bool full) {
  std::vector<uint8_t> bytes(size_t(o.nVertices) * kVertexBytes, 0);
  uint8_t* p = bytes.data();
  for (int i = 0; i < o.nVertices; i++) {
    const CVertex& v = o.Vertices[i];
    uint8_t* const start = p;
    put_f32(p, v.Stok.x), put_f32(p, v.Stok.y), put_f32(p, v.Stok.z);
    put_f32(p, v.Map.x), put_f32(p, v.Map.y);
    uint16_t bones[4];
    UnpackBones(v.Map2, bones);
    for (uint16_t b : bones) put_u16(p, b);
    if (full) {
      put_f32(p, v.Diffuse.r), put_f32(p, v.Diffuse.g), put_f32(p, v.Diffuse.b), put_f32(p, v.Diffuse.a);
      for (uint16_t b : bones) *p++ = uint8_t(b);
    }
    p = start + kVertexBytes;
  }
  out.storeData(bytes.data(), bytes.size());
}

void put_faces(const CObject3D& o, CDataContainer& out, const int* map, bool second) {
  std::vector<uint8_t> bytes(size_t(o.nFaces) * kFaceBytes, 0);
  uint8_t* p = bytes.data();
  for (int i = 0; i < o.nFaces; i++) {
    const CFace& f = o.Faces[i];
    put_u32(p, uint32_t(f.n0)), put_u32(p, uint32_t(f.n1)), put_u32(p, uint32_t(f.n2));
    put_u32(p, clip_number(f.nT, map));
    put_u32(p, second ? clip_number(f.nT2, map) : 0u);
    *p++ = f.flag;
    *p++ = f.flag2;
    put_u32(p, uint32_t(f.tag));
  }
  out.storeData(bytes.data(), bytes.size());
}

// The stored bone tree, sized by the tree itself; false when it cannot be
// stored.
bool put_tree(CTree& tree, CDataContainer& out) {
  std::vector<CNode*> table;
  std::vector<int> lister;
  tree.WalkListers(table, lister);
  const size_t cap = CTree::StoredSize(int(table.size()));
  std::vector<char> buffer(cap);
  const int length = tree.Store(buffer.data(), cap);
  if (length <= 0) return false;
  out.storeUInt(uint32_t(length));
  out.storeData(buffer.data(), size_t(length));
  return true;
}

// The RGBA pixels of scene slot n: those the slot keeps, or, where the
// scene freed them after the upload (its default texture mode), the copy
// the render API holds. False when neither is there.
bool slot_pixels(QOR& s, int n, const uint8_t*& pixels, int& w, int& h, std::vector<uint8_t>& read_back) {
  const InfoTexture& t = s.Textures[n];
  if (!t.used || t.width < 0 || t.height < 0) return false;
  if (t.pixels) {
    pixels = t.pixels, w = t.width, h = t.height;
    return true;
  }
  if (!s.RenderApi || !s.RenderApi->ReadTexturePixels(n, read_back, &w, &h) || w <= 0 || h <= 0) return false;
  pixels = read_back.data();
  return true;
}

// The texture record of slot n; false when the slot holds no image. A bump
// map whose heights the scene no longer keeps (the GPU holds what was made
// of them, not the heights) is written as none.
bool put_texture(QOR& s, int n, CDataContainer& out) {
  const InfoTexture& t = s.Textures[n];
  const InfoTexture& bump = s.BumpTextures[n];
  const uint8_t* pixels = nullptr;
  int w = 0, h = 0;
  std::vector<uint8_t> read_back;
  if (!slot_pixels(s, n, pixels, w, h, read_back)) return false;
  out.storeUInt(1);
  out.storeUInt(uint32_t(w));
  out.storeUInt(uint32_t(h));
  out.storeChar(t.hasAlpha);
  out.storeChar(uint8_t(t.opacity));
  out.storeData(pixels, size_t(w) * size_t(h) * 4);
  if (bump.used && bump.pixels && bump.width >= 0 && bump.height >= 0) {
    out.storeUInt(1);
    out.storeUInt(uint32_t(bump.width));
    out.storeUInt(uint32_t(bump.height));
    out.storeData(bump.pixels, size_t(bump.width) * size_t(bump.height));
  } else {
    out.storeUInt(0);
  }
  return true;
}

CObject3D* pick(QOR& s, int kind, int index) {
  if (kind == 0) {
    if (index >= 0 && index < std::min(s.nbWorldObjects, QOR_MAX_OBJECTS)) return s.WorldObjects[index];
    return nullptr;
  }
  if (index >= 0 && index < std::min(s.nbAddedObjects, QOR_MAX_OBJECTS)) return s.AddedObjects[index];
  return nullptr;
}

void hex_text(const Inflate& packed, std::string& text) {
  uint8_t head[8];
  uint8_t* p = head;
  put_u32(p, packed.packed_length);
  put_u32(p, packed.raw_length);
  const size_t n = 8 + size_t(packed.packed_length);
  text.assign(12 + 2 * n + 3, '\0');
  char* out = text.data();
  std::memcpy(out, signCP, 12);
  out += 12;
  auto hex = [&](uint8_t b) {
    *out++ = COPYPASTE[b >> 4];
    *out++ = COPYPASTE[b & 15];
  };
  for (uint8_t b : head) hex(b);
  for (uint32_t i = 0; i < packed.packed_length; i++) hex(packed.data[i]);
  std::memcpy(out, kEndMark, 3);
}

void free_packed(Inflate* p) {
  if (!p) return;
  std::free(p->data);
  std::free(p);
}

}  // namespace

void PutObject(CObject3D* o, CDataContainer* out, const int* map, int full) {
  char name[kNameBytes] = {};
  std::memcpy(name, o->Name, std::min<size_t>(kNameBytes, sizeof o->Name));
  out->storeData(name, kNameBytes);
  out->storeUInt(uint32_t(o->nVertices));
  out->storeUInt(uint32_t(o->nFaces));
  out->storeVector(o->Coo);
  out->storeVector(o->Rot);
  out->storeUInt(uint32_t(o->Attribut2));  // build flag
  out->storeUInt(uint32_t(o->Status));     // property code
  out->storeUInt(uint32_t(o->Attribut));   // status bits
  out->storeUInt(uint32_t(o->Group));      // scene group
  out->storeUInt(uint32_t(o->nGroup));     // the spare word, copied with the object
  for (const CPlane& pl : o->Planes) {
    out->storeFloat(pl.a), out->storeFloat(pl.b), out->storeFloat(pl.c), out->storeFloat(pl.d);
  }
  out->storeUInt(uint32_t(o->nPlanes));
  out->storeUInt(uint32_t(o->Attribut4));  // visibility value
  out->storeUInt(uint32_t(o->nKeys));
  out->storeChar(o->Env);
  // A reader takes at most CLIPBOARD_TEXT_MAX characters: a longer text is
  // cut so that the record stays whole.
  const char* text = o->AnimString ? o->AnimString : "";
  const size_t length = strnlen(text, CLIPBOARD_TEXT_MAX);
  out->storeData(text, length);
  out->storeChar(0);
  put_vertices(*o, *out, full != 0);
  put_faces(*o, *out, map, full != 0 || o->Env != 0);
  for (int k = 0; k < o->nKeys; k++) {
    std::vector<uint8_t> bytes(size_t(o->nVertices) * kKeyVertexBytes, 0);
    uint8_t* p = bytes.data();
    for (int i = 0; i < o->nVertices && o->Keys[k]; i++) {
      const CVector& v = o->Keys[k][i].Stok;
      put_f32(p, v.x), put_f32(p, v.y), put_f32(p, v.z);
    }
    out->storeData(bytes.data(), bytes.size());
  }
}

Inflate* compressZLIB(CDataContainer* c) {
  const uint32_t raw = c->getLength();
  const uint8_t* data = c->getData();
  if (!data || c->failed) return nullptr;
  uLongf packed = compressBound(raw);
  uint8_t* bytes = static_cast<uint8_t*>(std::malloc(packed ? packed : 1));
  if (!bytes) return nullptr;
  if (compress2(bytes, &packed, data, raw, Z_DEFAULT_COMPRESSION) != Z_OK) {
    std::free(bytes);
    return nullptr;
  }
  Inflate* r = static_cast<Inflate*>(std::malloc(sizeof(Inflate)));
  if (!r) {
    std::free(bytes);
    return nullptr;
  }
  *r = Inflate{0, uint32_t(packed), raw, bytes};
  return r;
}

int CopySelectedText(QOR& s, int kind, int index, std::string& text) {
  int map[CLIPBOARD_TEXTURE_SLOTS];
  std::fill(std::begin(map), std::end(map), -1);
  CDataContainer out;
  int next = 0;
  CObject3D* o = pick(s, kind, index);
  if (o) {
    CTree* tree = kind == 0 ? s.WorldTrees[index] : nullptr;
    const bool full = tree != nullptr;
    for (int f = 0; f < o->nFaces; f++) register_slot(o->Faces[f].nT, map, next);
    if (o->Env || full)
      for (int f = 0; f < o->nFaces; f++) register_slot(o->Faces[f].nT2, map, next);
    out.storeUInt(kind == 0 ? kSourceWorld : kSourceAdded);
    out.storeUInt(1);
    if (kind == 0) out.storeUInt(full ? 1 : 0);
    PutObject(o, &out, map, full ? 1 : 0);
    if (tree && !put_tree(*tree, out)) return -1;
  }
  out.storeUInt(uint32_t(next));
  for (int j = 0; j < next; j++) {
    const int n = int(std::find(std::begin(map), std::end(map), j) - std::begin(map));
    if (!put_texture(s, n, out)) return -1;
  }
  Inflate* packed = compressZLIB(&out);
  if (!packed) return -1;
  hex_text(*packed, text);
  free_packed(packed);
  return 0;
}

int CopySelected(QOR& scene, int kind, int index) {
  if (!EditorPasteboard) return -1;
  std::string text;
  if (CopySelectedText(scene, kind, index, text) != 0) return -1;
  EditorPasteboard(text.c_str());
  return 0;
}
