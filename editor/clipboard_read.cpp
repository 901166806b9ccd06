// The reading side of the object clipboard. A clipboard text can come from
// any program: every count and size is checked against the bytes left
// before anything is allocated, and the first refusal ends the read.
#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "animation/skinning.h"
#include "editor/clipboard.h"
#include "foundation/datacontainer.h"
#include "mesh/object3d.h"

namespace {

constexpr int kNameBytes = 64;
constexpr uint64_t kVertexBytes = 48, kFaceBytes = 26, kKeyVertexBytes = 12;
constexpr size_t kKeywordLength = 12, kEndLength = 3;

uint32_t left(const CDataReader& in) { return in.size > in.position ? in.size - in.position : 0; }

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The attribute text: at most CLIPBOARD_TEXT_MAX characters and its NUL.
bool read_text(CDataReader& in, char** out) {
  const uint32_t room = std::min<uint32_t>(left(in), CLIPBOARD_TEXT_MAX + 1);
  if (!in.data || !std::memchr(in.data + in.position, 0, room)) return false;
  *out = in.readString();
  return *out && !in.failed;
}

bool read_vertices(CObject3D& o, CDataReader& in) {
  for (int i = 0; i < o.nVertices; i++) {
    CVertex& v = o.Vertices[i];
    v.Stok = in.readVector();
    v.Map = in.readMap();
    uint8_t wide[8];
    in.readData(wide, sizeof wide);  // the 16-bit numbers, replaced below
    uint16_t bones[4];
    v.Diffuse.r = in.readFloat(), v.Diffuse.g = in.readFloat(), v.Diffuse.b = in.readFloat();
    v.Diffuse.a = in.readFloat();
    // The low bytes that follow replace the 16-bit numbers.
    for (uint16_t& b : bones) b = uint16_t(in.readChar());
    PackBones(v.Map2, bones);
  }
  return !in.failed;
}

bool read_faces(CObject3D& o, CDataReader& in, int base) {
  for (int i = 0; i < o.nFaces; i++) {
    CFace& f = o.Faces[i];
    const uint32_t a = in.readUInt(), b = in.readUInt(), c = in.readUInt();
    if (a >= uint32_t(o.nVertices) || b >= uint32_t(o.nVertices) || c >= uint32_t(o.nVertices)) return false;
    f.n0 = int(a), f.n1 = int(b), f.n2 = int(c);
    f.nT = short(uint16_t(in.readUInt() + uint32_t(base)));
    f.nT2 = short(uint16_t(in.readUInt() + uint32_t(base)));
    f.flag = uint8_t(in.readChar());
    f.flag2 = uint8_t(in.readChar());
    f.tag = int(in.readUInt());
    f.tag2 = 0;
  }
  return !in.failed;
}

bool read_object(CObject3D* o, CDataReader* in, int base) {
  char name[kNameBytes];
  if (in->readData(name, kNameBytes) != 0) return false;
  const uint32_t V = in->readUInt(), F = in->readUInt();
  const CVector coo = in->readVector(), rot = in->readVector();
  const uint32_t build = in->readUInt(), property = in->readUInt(), status = in->readUInt();
  const uint32_t group = in->readUInt(), spare = in->readUInt();
  CPlane planes[MESH_MAX_PLANES];
  for (CPlane& p : planes) p.a = in->readFloat(), p.b = in->readFloat(), p.c = in->readFloat(), p.d = in->readFloat();
  const uint32_t nPlanes = in->readUInt(), pvs = in->readUInt(), K = in->readUInt();
  const int env = in->readChar();
  if (in->failed || nPlanes > uint32_t(MESH_MAX_PLANES) || K > uint32_t(MESH_MAX_KEYS)) return false;
  if (V == 0 && F > 0) return false;
  char* text = nullptr;
  if (!read_text(*in, &text)) return false;
  const uint64_t need = uint64_t(V) * kVertexBytes + uint64_t(F) * kFaceBytes + uint64_t(K) * V * kKeyVertexBytes;
  if (need > left(*in)) {
    std::free(text);
    return false;
  }
  o->Init(int(V), int(F));
  std::memcpy(o->Name, name, kNameBytes);
  o->Name[kNameBytes] = 0;
  o->Coo = coo, o->Rot = rot;
  o->Attribut2 = int(build), o->Status = int(property), o->Attribut = int(status);
  o->Group = int(group), o->nGroup = int(spare);
  std::memcpy(o->Planes, planes, sizeof planes);
  o->nPlanes = int(nPlanes);
  o->Attribut4 = int(pvs);
  o->Env = uint8_t(env);
  std::free(o->AnimString);
  o->AnimString = text;
  if (!read_vertices(*o, *in) || !read_faces(*o, *in, base)) return false;
  if (!o->AllocKeys(int(K))) return false;
  for (uint32_t k = 0; k < K; k++)
    for (uint32_t i = 0; i < V; i++) o->Keys[k][i].Stok = in->readVector();
  if (in->failed) return false;
  o->SetFaces();
  o->CalculateNormals(-1);
  o->Modified = 1;
  return true;
}

bool read_texture(CDataReader& in, ClipboardTexture& t) {
  if (in.readUInt() != 1) return false;
  const uint32_t w = in.readUInt(), h = in.readUInt();
  t.alpha = uint8_t(in.readChar());
  t.opacity = uint8_t(in.readChar());
  if (in.failed || uint64_t(w) * h * 4 > left(in)) return false;
  t.width = int(w), t.height = int(h);
  t.pixels.resize(size_t(w) * h * 4);
  if (in.readData(t.pixels.data(), uint32_t(t.pixels.size())) != 0) return false;
  const uint32_t hasBump = in.readUInt();
  if (in.failed || hasBump > 1) return false;
  t.hasBump = hasBump == 1;
  if (!t.hasBump) return true;
  const uint32_t bw = in.readUInt(), bh = in.readUInt();
  if (in.failed || uint64_t(bw) * bh > left(in)) return false;
  t.bumpWidth = int(bw), t.bumpHeight = int(bh);
  t.bump.resize(size_t(bw) * bh);
  return in.readData(t.bump.data(), uint32_t(t.bump.size())) == 0;
}

}  // namespace

int getCOPYPASTE(char digit) {
  const int c = uint8_t(digit);
  if (uint8_t(c - '0') < 10) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int uncompressZLIB(CDataReader* in, const uint8_t* block, size_t size) {
  in->clean();
  in->failed = true;
  if (!block || size < 8) return -1;
  const uint32_t P = le32(block), R = le32(block + 4);
  if (uint64_t(P) + 8 != size || R == 0 || R > CLIPBOARD_RAW_MAX) return -1;
  uint8_t* raw = static_cast<uint8_t*>(std::malloc(size_t(R) + 1));
  if (!raw) return -1;
  uLongf length = R;
  if (uncompress(raw, &length, block + 8, P) != Z_OK || length != R) {
    std::free(raw);
    return -1;
  }
  in->data = raw;
  in->size = R;
  in->position = 0;
  in->failed = false;
  return 0;
}

bool SetObject(CObject3D* object, CDataReader* in, int textureBase) {
  if (!object || !in || in->failed) return false;
  if (read_object(object, in, textureBase)) return true;
  object->Free();
  object->Init(0, 0);
  return false;
}

bool ReadClipboardText(const char* text, CObject3D* object, ClipboardContent* content) {
  if (!text || !object || !content) return false;
  const size_t n = std::strlen(text);
  if (n < kKeywordLength + kEndLength || std::memcmp(text, signCP, kKeywordLength) != 0) return false;
  if (std::memcmp(text + n - kEndLength, "END", kEndLength) != 0) return false;
  const size_t digits = n - kKeywordLength - kEndLength;
  if (digits % 2 != 0) return false;
  std::vector<uint8_t> block(digits / 2);
  for (size_t i = 0; i < block.size(); i++) {
    const int hi = getCOPYPASTE(text[kKeywordLength + 2 * i]), lo = getCOPYPASTE(text[kKeywordLength + 2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    block[i] = uint8_t(hi << 4 | lo);
  }
  CDataReader in;
  if (uncompressZLIB(&in, block.data(), block.size()) != 0) return false;
  // A copy that named no object holds the texture count alone.
  if (in.size > 4) {
    const uint32_t kind = in.readUInt();
    if (in.failed || kind > 1) return false;
    content->kind = int(kind);
    bool full = false;
    const uint32_t count = in.readUInt();
    if (count != 1) return false;
    if (kind == 0) full = in.readUInt() == 1;
    if (!SetObject(object, &in, 0)) return false;
    content->hasObject = true;
    if (full) {
      const uint32_t L = in.readUInt();
      if (in.failed || L > left(in)) return false;
      content->tree.resize(L);
      if (in.readData(content->tree.data(), L) != 0) return false;
    }
  }
  const uint32_t G = in.readUInt();
  if (in.failed || G > uint32_t(CLIPBOARD_TEXTURE_SLOTS)) return false;
  content->textures.resize(G);
  for (ClipboardTexture& t : content->textures)
    if (!read_texture(in, t)) return false;
  return in.position == in.size;
}
