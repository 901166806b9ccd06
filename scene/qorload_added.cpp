// The added-object record in its three layouts (raw, full-precision,
// quantised) and the level-of-detail mesh record: one reader each, whether
// the loading thread reads the record from the package or from a block, or
// a job from the bytes it inflated.
#include <cstdlib>
#include <cstring>

#include "foundation/textbuf.h"
#include "mesh/object3d.h"
#include "scene/qor_jobs.h"
#include "scene/qorload_internal.h"

namespace {

constexpr uint32_t KIND_SMOOTHING_GROUPS = 0x10;
constexpr uint32_t END_OF_KEYS = 0xFFFFFFFFu;
constexpr size_t RAW_TEXT_BUFFER = QOR_NAME_SIZE * 4;  // with its NUL
constexpr float INV_255 = 1.0f / 255.0f;

CRGBA unpacked(uint32_t c) {
  return {(float)(c & 255) * INV_255, (float)((c >> 8) & 255) * INV_255, (float)((c >> 16) & 255) * INV_255,
          (float)(c >> 24) * INV_255};
}

// The record's mesh in o; the status read before Init is kept, since the
// vertex extras depend on it. Faces without vertices could name none.
bool allocate(QORReader& r, CObject3D* o, int64_t nv, int64_t nf) {
  if (nf > 0 && nv == 0) return r.refuse("a face names a vertex the object does not have");
  const int status = o->Status;
  o->Init((int)nv, (int)nf);
  o->Status = status;
  if ((nv && !o->Vertices) || (nf && !o->Faces)) return r.refuse("no memory for the mesh");
  return true;
}

// The attribute text: bytes up to its NUL. The raw layout's text fills a
// buffer of 4,096 bytes, so a longer one, or one without its NUL, is
// refused; an empty text leaves none.
bool read_text(QORValues& k, CObject3D* o) {
  QORReader& r = k.r;
  free(o->AnimString);
  o->AnimString = nullptr;
  if (k.packed) {
    o->AnimString = r.block.readString();
    if (!k.ok()) return false;
  } else {
    const size_t left = r.in.left();
    const uint8_t* p = r.in.data + r.in.pos;
    const void* end = memchr(p, 0, left < RAW_TEXT_BUFFER ? left : RAW_TEXT_BUFFER);
    if (!end) return r.refuse("an attribute text is longer than 4,095 bytes or has no end");
    const size_t n = (const uint8_t*)end - p;
    if (n && (o->AnimString = (char*)malloc(n + 1))) {
      memcpy(o->AnimString, p, n);
      o->AnimString[n] = 0;
    }
    r.in.skip(n + 1);
  }
  if (o->AnimString && !o->AnimString[0]) {
    free(o->AnimString);
    o->AnimString = nullptr;
  }
  return true;
}

// The key list after the text: each key replaces the object's point light
// of that number (0 to 3).
bool read_point_lights(QORValues& k, int slot) {
  QOR& s = k.r.s;
  for (;;) {
    const uint32_t key = k.u32();
    if (!k.ok()) return false;
    if (key == END_OF_KEYS) return true;
    if (key >= (uint32_t)QOR_POINT_LIGHTS) return k.r.refuse("a point light names a slot other than 0 to 3");
    QORPointLight light;
    for (CVector& v : light.v) v = k.vec();
    if (!k.ok()) return false;
    if (slot < 0) continue;
    QORPointLight*& dst = s.AddedPointLights[slot][key];
    delete dst;
    dst = new QORPointLight(light);
  }
}

// Per vertex a normal (status 88) and a colour word (88 and 99).
void read_vertex_extras(QORValues& k, CObject3D* o) {
  const bool normals = o->Status == QOR_TYPE_NORMALS_COLOURS;
  if (!normals && o->Status != QOR_TYPE_COLOURS) return;
  for (int v = 0; v < o->nVertices; v++) {
    if (normals) o->Vertices[v].Norm = k.vec();
    o->Vertices[v].Diffuse = unpacked(k.u32());
  }
}

void read_vertices(QORValues& k, CObject3D* o, int64_t keys, bool quantised, bool extras) {
  const int nv = o->nVertices;
  CVector lo{}, hi{};
  auto bounds = [&]() {
    if (quantised) lo = k.vec(), hi = k.vec();
  };
  auto position = [&]() { return quantised ? k.quantised(lo, hi) : k.vec(); };
  if (keys) {
    for (int v = 0; v < nv; v++) o->Vertices[v].Map = k.map();
    o->AllocKeys((int)keys);
    for (int64_t key = 0; key < keys; key++) {
      bounds();
      for (int v = 0; v < nv; v++) o->Keys[key][v].Stok = position();
    }
    for (int v = 0; v < nv; v++) o->Vertices[v].Stok = o->Keys[0][v].Stok;
    return;
  }
  bounds();
  for (int v = 0; v < nv; v++) {
    o->Vertices[v].Stok = position();
    o->Vertices[v].Map = k.map();
  }
  if (extras) read_vertex_extras(k, o);
}

bool faces_in_range(QORReader& r, const CObject3D* o) {
  return FacesInRange(o) || r.refuse("a face names a vertex the object does not have");
}

bool read_added(QORValues& k, CObject3D* o, int layout, int slot, bool extras, uint32_t& kind) {
  QORReader& r = k.r;
  QOR& s = r.s;
  const QORHeader& h = s.Header;
  const bool raw = layout == LZ_RAW;
  const bool quantised = layout == LZ_QUANTISED;
  // Quantised records of pack mode 3 number their vertices in 16 bits.
  const bool shortIndex = quantised && h.PackMode == 3;
  const bool shortTexture = quantised || raw;
  auto index = [&]() -> int64_t { return shortIndex ? k.u16() : k.u32(); };
  auto texture = [&]() { return (short)(shortTexture ? k.u16() : k.u32()); };

  memset(o->Name, 0, sizeof o->Name);
  if (!k.bytes(o->Name, quantised ? 64 : MESH_NAME_SIZE)) return false;
  o->Name[MESH_NAME_SIZE - 1] = 0;
  kind = h.AddedKindWords ? k.u32() : 2;
  const int64_t nv = index(), nf = index();
  if (!raw && h.SettingsLevel >= 2) o->Attribut2 = (int)k.u32();
  o->Coo = k.vec();
  o->Rot = k.vec();
  o->Status = (int)(quantised ? k.u16() : k.u32());
  const int64_t keys = quantised ? k.u16() : k.u32();
  const uint8_t hasTexture2 = !raw && h.AddedFaceExtras ? (uint8_t)k.u8() : 0;
  if (!k.ok()) return false;
  if (h.AddedTexts && (!read_text(k, o) || !read_point_lights(k, slot))) return false;
  // The raw layout stores both texture numbers of every face and no
  // reflective byte.
  const bool tex2 = raw || (h.AddedFaceExtras && hasTexture2);
  const bool refByte = !raw && h.AddedFaceExtras == 2;
  const uint64_t faceBytes = 3 * (shortIndex ? 2 : 4) + (shortTexture ? 2 : 4) * (tex2 ? 2 : 1) + (refByte ? 1 : 0);
  const uint64_t vertexBytes = keys ? 8 + (quantised ? 6 : 12) * (uint64_t)keys : (quantised ? 14 : 20);
  if (!k.count(keys, MESH_MAX_KEYS, 0, "too many morph keys") ||
      !k.count(nv, LZ_MAX_VERTICES, vertexBytes, "the vertex count exceeds the record") ||
      !k.count(nf, LZ_MAX_FACES, faceBytes, "the face count exceeds the record"))
    return false;
  if (slot >= 0) {
    s.AddedObjectKinds[slot] = (uint8_t)kind;
    if (!raw) s.AddedHasTexture2[slot] = hasTexture2;
  }
  if (!allocate(r, o, nv, nf)) return false;
  read_vertices(k, o, keys, quantised, extras);
  for (int i = 0; i < o->nFaces; i++) {
    CFace& f = o->Faces[i];
    f.n0 = (int)index();
    f.n1 = (int)index();
    f.n2 = (int)index();
    f.nT = texture();
    f.nT2 = tex2 ? texture() : 0;
    f.flag = refByte ? (uint8_t)k.u8() : 0;
    f.nT = merged_texture(r, f.nT);
    f.nT2 = raw ? merged_texture2(r, f.nT2) : merged_texture(r, f.nT2);
    f.tag = 0;
  }
  return k.ok() && faces_in_range(r, o);
}

// Normals by smoothing groups, whose groups are the face textures, or over
// all faces; the tags are 0 again after.
void added_normals(CObject3D* o, uint32_t kind) {
  if (!(kind & KIND_SMOOTHING_GROUPS)) {
    o->CalculateNormals(-1);
    return;
  }
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = o->Faces[i].nT;
  o->CalculateNormalsSmoothingGroups2();
  for (int i = 0; i < o->nFaces; i++) o->Faces[i].tag = 0;
}

}  // namespace

bool FacesInRange(const CObject3D* o) {
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    for (int v : {f.n0, f.n1, f.n2})
      if (v < 0 || v >= o->nVertices) return false;
  }
  return true;
}

short merged_texture(const QORReader& r, short t) {
  if (!r.s.MergeLoad) return t;
  if (r.s.FixedTextureSet) return (r.flags & LOAD_KEEP_MERGED_TEXTURES) ? t : 0;
  return (short)(uint16_t)((uint16_t)t + (uint16_t)r.textureBase);
}

short merged_texture2(const QORReader& r, short t) {
  if (!r.s.MergeLoad) return t;
  if (r.s.FixedTextureSet) return 0;
  return (r.flags & LOAD_KEEP_MERGED_TEXTURES) ? t : (short)(uint16_t)((uint16_t)t + (uint16_t)r.textureBase);
}

bool ReadAddedRecord(QORValues& k, CObject3D* o, int layout, int slot, bool vertexExtras) {
  uint32_t kind = 0;
  if (!read_added(k, o, layout, slot, vertexExtras, kind)) return false;
  o->SetFaces();
  if (!(k.r.flags & LOAD_END_BEFORE_FILES)) k.r.s.StatusIT(o);
  if (layout != LZ_RAW) added_normals(o, kind);
  return true;
}

bool ReadSecondMeshRecord(QORValues& k, CObject3D* o) {
  QORReader& r = k.r;
  const int64_t nv = k.u32(), nf = k.u32();
  const bool tex2 = k.u8() != 0;
  if (!k.ok() || !k.count(nv, LZ_MAX_VERTICES, 20, "the vertex count exceeds the record") ||
      !k.count(nf, LZ_MAX_FACES, tex2 ? 21 : 17, "the face count exceeds the record"))
    return false;
  if (!allocate(r, o, nv, nf)) return false;
  for (int v = 0; v < o->nVertices; v++) {
    o->Vertices[v].Stok = k.vec();
    o->Vertices[v].Map = k.map();
  }
  for (int i = 0; i < o->nFaces; i++) {
    CFace& f = o->Faces[i];
    f.n0 = (int)k.u32();
    f.n1 = (int)k.u32();
    f.n2 = (int)k.u32();
    f.nT = (short)k.u32();
    f.nT2 = tex2 ? (short)k.u32() : 0;
    f.flag = (uint8_t)k.u8();
    f.tag = 0;
  }
  if (!k.ok() || !faces_in_range(r, o)) return false;
  // It runs beside its object's record and reads no other job's result,
  // so it gets plain normals.
  o->SetFaces();
  o->CalculateNormals(-1);
  return true;
}

bool LZFinishRecord(LZJob* job, const uint8_t* raw, uint32_t size, char* error, size_t cap) {
  // The job's reader refuses into the job's own text, never the scene's.
  QORReader r(*job->scene, nullptr, 0);
  r.errorText = error;
  r.errorCap = cap;
  r.flags = job->loadFlags;
  r.textureBase = job->textureBase;
  r.shortBlock = "the record ends early";
  r.block.data = (uint8_t*)raw;
  r.block.size = size;
  r.block.position = 0;
  QORValues k{r, true};
  CObject3D* o = job->object;
  const bool ok = job->mode == LZ_SECOND_MESH ? ReadSecondMeshRecord(k, o)
                                              : ReadAddedRecord(k, o, job->mode, job->sceneNumber, job->vertexExtras);
  r.block.data = nullptr;  // the caller owns the bytes
  if (!ok) {
    // The reason alone: the job's report places it.
    qor::str_copy(error, cap, r.reason ? r.reason : "the record is refused");
    o->Free();
  }
  return ok;
}
