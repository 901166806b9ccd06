// The chunked model file (version 1.1): a plain header, two compressed
// blocks whose joined contents are a stream of tagged chunks. The reader
// fills a model of its own and hands it over only when the whole stream
// read soundly, so a bad file leaves the model as it was.
#include <cstdio>
#include <cstring>

#include "foundation/bytereader.h"
#include "foundation/datacontainer.h"
#include "formats/models/model.h"

namespace {

constexpr size_t MODEL_FILE_CAP = size_t(1) << 30;
constexpr size_t STRING_CAP = 2047;
constexpr uint32_t MORPH_BIT = 64;

struct ChunkReader {
  qor::ByteReader in;
  BASIC3D& m;  // the staging model
  BASIC3D& model;  // the caller's, for its settings

  bool refuse(const char* why) { return m.refuse(why, in.pos); }

  bool string(std::string& s) {
    const size_t left = in.left();
    const void* end = left ? memchr(in.data + in.pos, 0, left) : nullptr;
    if (!end) return refuse("string without its end");
    const size_t n = (const uint8_t*)end - (in.data + in.pos);
    if (n > STRING_CAP) return refuse("string longer than 2047 characters");
    s.assign((const char*)in.data + in.pos, n);
    in.skip(n + 1);
    return true;
  }
  CVector vec() {
    CVector v;
    v.x = in.get_f32();
    v.y = in.get_f32();
    v.z = in.get_f32();
    return v;
  }
  // Stored x, y, z, w.
  CQuaternion quat() {
    CQuaternion q;
    const float x = in.get_f32(), y = in.get_f32(), z = in.get_f32(), w = in.get_f32();
    q.Init(w, x, y, z);
    return q;
  }
  bool transform(BASIC3D_Mesh& M) {
    std::string name;
    if (!string(name)) return false;
    M.name = name;
    M.hasName = true;
    M.parent = in.get_i32();
    M.position = vec();
    M.rotation = quat();
    M.rotation.Normalise();
    M.scale = vec();
    M.pivot = vec();
    M.pivotRotation = quat();
    M.pivotRotation.Normalise();
    M.pivotScale = vec();
    return !in.failed || refuse("transform cut off");
  }

  bool mesh();
  bool influences(CObject3D* o, int v);
  bool morph(const char* tag);
  bool keys(BASIC3D_Mesh& M, uint32_t count, uint32_t aflags);
  bool run();
};

bool ChunkReader::influences(CObject3D* o, int v) {
  if (in.get_i32() < 0) return !in.failed || refuse("influences cut off");
  auto* inf = new BASIC3D_Influence[v > 0 ? v : 1];
  o->Influences = inf;
  for (int i = 0; i < v; i++) {
    const uint32_t c = in.get_u32();
    if (c > BASIC3D_MAX_INFLUENCES) return refuse("vertex with more than 32 influences");
    if (!in.fits(c, 24, BASIC3D_MAX_INFLUENCES)) return refuse("influences cut off");
    inf[i].count = (uint16_t)c;
    for (uint32_t j = 0; j < c; j++) inf[i].offsets[j] = vec();
    for (uint32_t j = 0; j < c; j++) {
      inf[i].bones[j] = (uint16_t)in.get_u32();
      inf[i].bones2[j] = (uint16_t)in.get_u32();
      inf[i].weights[j] = in.get_f32();
    }
  }
  const int32_t L = in.get_i32();
  if (L >= 0 && !in.skip((size_t)L)) return refuse("influence extra bytes cut off");
  return !in.failed || refuse("influences cut off");
}

bool ChunkReader::mesh() {
  const uint32_t flags = in.get_u32();
  const int id = in.get_i32();
  if (in.failed) return refuse("mesh chunk cut off");
  BASIC3D_Mesh& M = m.Mesh(id);
  M.flags = flags;
  M.info[0] = m.info[0];
  M.info[1] = m.info[1];
  if (!transform(M)) return false;
  if (flags & BASIC3D_NO_GEOMETRY) return true;
  const int32_t v = in.get_i32();
  if (in.failed) return refuse("mesh chunk cut off");
  if (v < 0) return true;
  const uint32_t f = in.get_u32();
  if (!in.fits((uint64_t)v, 20, 1u << 26)) return refuse("vertex count larger than the chunk");
  if (!in.fits(f, 20, 1u << 26)) return refuse("face count larger than the chunk");
  if (v == 0 && f > 0) return refuse("faces without vertices");
  auto* o = new CObject3D();
  // The mesh keeps its object even when a later check fails: the staging
  // model is dropped whole then.
  M.FreeObject();
  M.object = o;
  o->Coo = M.position;
  o->Init(v, (int)f);
  for (int i = 0; i < v; i++) {
    CVertex& x = o->Vertices[i];
    x.Stok = vec();
    x.Map.x = in.get_f32();
    x.Map.y = in.get_f32();
    x.Diffuse = {1, 1, 1, 1};
  }
  for (uint32_t i = 0; i < f; i++) {
    CFace& F = o->Faces[i];
    const uint32_t a = in.get_u32(), b = in.get_u32(), c = in.get_u32();
    if (a >= (uint32_t)v || b >= (uint32_t)v || c >= (uint32_t)v) return refuse("face corner outside the vertices");
    F.Init((int)a, (int)b, (int)c);
    F.tag = (int)in.get_u32();
    F.nT = (short)in.get_u32();
    F.mark = 0;
  }
  if ((flags & BASIC3D_SKINNED) && !influences(o, v)) return false;
  o->SetFaces();
  if (model.smoothing == 0) o->CalculateNormalsSmoothingGroups();
  else o->CalculateNormalsSmoothingGroups2();
  for (int i = 0; i < o->nFaces; i++) {
    o->Faces[i].tag = 0;
    o->Faces[i].mark = 0;
  }
  o->nKeys = 0;
  return true;
}

bool ChunkReader::keys(BASIC3D_Mesh& M, uint32_t count, uint32_t aflags) {
  const size_t rec = (aflags & 1) ? 20 : (aflags & 2) ? 16 : 32;
  if (!in.fits(count, rec, 1u << 24)) return refuse("key count larger than the chunk");
  M.morphNameLength = m.info[2];
  for (uint32_t i = 0; i < count; i++) {
    const int frame = in.get_i32();
    BASIC3D_Key& k = M.Key(frame);
    if (!(aflags & 1)) {
      k.position = std::make_unique<CVector>(vec());
      if ((aflags & 2) && !k.rotation) {
        k.rotation = std::make_unique<CQuaternion>();
        k.rotation->Id();
      }
    }
    if (!(aflags & 2) || (aflags & 1)) {
      k.rotation = std::make_unique<CQuaternion>(quat());
      k.rotation->Normalise();
      if (!k.position) k.position = std::make_unique<CVector>(CVector{0, 0, 0});
    }
  }
  return true;
}

bool ChunkReader::morph(const char* tag) {
  const int id = in.get_i32();
  const uint32_t count = in.get_u32();
  in.get_u32();
  const uint32_t aflags = in.get_u32();
  if (in.failed) return refuse("animation chunk cut off");
  BASIC3D_Mesh& M = m.Mesh(id);
  if (!(aflags & MORPH_BIT)) {
    if (strcmp(tag, "ANIM") == 0) return keys(M, count, aflags);
    return true;
  }
  const uint32_t n = in.get_u32(), v = in.get_u32();
  std::string text;
  if (strcmp(tag, "ANIM") != 0) {
    if (!in.fits(n, 1, MODEL_FILE_CAP)) return refuse("morph text longer than the chunk");
    text.assign((const char*)in.data + in.pos, n);
    in.skip(n);
  }
  const bool packed = strcmp(tag, "ANI2") == 0;
  CVector lo{0, 0, 0}, hi{0, 0, 0};
  if (packed) {
    lo = vec();
    hi = vec();
  }
  const size_t per = packed ? 4 : 12;
  if (in.failed || (v && !in.fits(count, per * v, MESH_MAX_KEYS)) || (!v && count > MESH_MAX_KEYS))
    return refuse(count > MESH_MAX_KEYS ? "more than 1024 morph frames" : "morph frames larger than the chunk");
  CObject3D* o = M.object;
  if (!o || (int)v != o->nVertices) {
    // Frames for a mesh without matching geometry are passed over.
    in.skip(per * v * count);
    return true;
  }
  if (!text.empty()) {
    free(o->AnimString);
    o->AnimString = (char*)malloc(n + 1);
    if (o->AnimString) {
      memcpy(o->AnimString, text.data(), n);
      o->AnimString[n] = 0;
    }
  }
  o->FreeKeys();
  o->AllocKeys((int)count);
  const CVector d = hi - lo;
  for (uint32_t k = 0; k < count; k++) {
    for (uint32_t i = 0; i < v; i++) {
      CVector p;
      if (packed) {
        const uint32_t w = in.get_u32();
        p = {lo.x + (float)((w >> 20) & 1023) * d.x / 1023.0f, lo.y + (float)((w >> 10) & 1023) * d.y / 1023.0f,
             lo.z + (float)(w & 1023) * d.z / 1023.0f};
      } else {
        p = vec();
      }
      o->Keys[k][i].InitStok(p.x, p.y, p.z);
    }
  }
  M.morphNameLength = n;
  M.morphFrames = count;
  return true;
}

bool ChunkReader::run() {
  while (in.left() > 0) {
    char tag[5] = {0};
    if (!in.read(tag, 4)) return refuse("chunk tag cut off");
    if (!strcmp(tag, "ENDF")) break;
    if (!strcmp(tag, "HDR_")) {
      if (!in.skip(24)) return refuse("header chunk cut off");
    } else if (!strcmp(tag, "MAT_")) {
      BASIC3D_Material mat;
      if (!in.get(mat)) return refuse("material chunk cut off");
      m.materials.push_back(mat);
    } else if (!strcmp(tag, "INFO")) {
      for (uint32_t& i : m.info) i = in.get_u32();
      if (in.failed) return refuse("information chunk cut off");
      for (int i = 0; i < 3; i++) model.info[i] = m.info[i];
    } else if (!strcmp(tag, "TEX_") || !strcmp(tag, "TE2_")) {
      BASIC3D_Texture t;
      t.id = in.get_u32();
      if (!string(t.name)) return false;
      if (tag[2] == '2') {
        t.params[0] = in.get_u32();
        t.params[1] = in.get_u32();
        for (float& f : t.uv) f = in.get_f32();
        for (float& f : t.transform.m) f = in.get_f32();
      }
      if (in.failed) return refuse("texture chunk cut off");
      m.textures.push_back(std::move(t));
    } else if (!strcmp(tag, "ANI2") || !strcmp(tag, "ANI3") || !strcmp(tag, "ANIM")) {
      if (!morph(tag)) return false;
    } else if (!strcmp(tag, "CAM_")) {
      const uint32_t flags = in.get_u32();
      in.get_u32();
      in.get_f32();
      const int id = in.get_i32();
      if (in.failed) return refuse("camera chunk cut off");
      BASIC3D_Mesh& M = m.Mesh(id);
      M.flags = flags;
      if (!transform(M)) return false;
      if (!in.skip(12)) return refuse("camera chunk cut off");
    } else if (!strcmp(tag, "LIGH")) {
      const uint32_t flags = in.get_u32();
      const int id = in.get_i32();
      if (in.failed) return refuse("light chunk cut off");
      BASIC3D_Mesh& M = m.Mesh(id);
      M.flags = flags;
      if (!transform(M)) return false;
      if (!in.skip((flags & 64 ? 4 : 0) + 20)) return refuse("light chunk cut off");
    } else if (!strcmp(tag, "MESH")) {
      if (!mesh()) return false;
    }
    // Any other tag is passed over by its four bytes.
  }
  return true;
}

}  // namespace

bool BASIC3D::LoadBASIC3D(const uint8_t* data, size_t size) {
  error.clear();
  qor::ByteReader f(data, size);
  if (size < 37 || memcmp(data + 3, "3Dv1.1", 6) != 0) return refuse("not a version 1.1 model file", 0);
  f.seek(37);
  CDataReader b1, b2;
  const long n1 = b1.getLZ(data + f.pos, f.left());
  if (n1 < 0) return refuse("first block damaged", f.pos);
  f.skip((size_t)n1);
  const long n2 = b2.getLZ(data + f.pos, f.left());
  if (n2 < 0) return refuse("second block damaged", f.pos);
  std::vector<uint8_t> stream((size_t)b1.getSize() + b2.getSize());
  if (b1.getSize()) memcpy(stream.data(), b1.getData(), b1.getSize());
  if (b2.getSize()) memcpy(stream.data() + b1.getSize(), b2.getData(), b2.getSize());
  b1.clean();
  b2.clean();

  BASIC3D staged;
  staged.smoothing = smoothing;
  for (int i = 0; i < 3; i++) staged.info[i] = info[i];
  const uint32_t oldInfo[3] = {info[0], info[1], info[2]};
  ChunkReader r{qor::ByteReader(stream.data(), stream.size()), staged, *this};
  if (!r.run()) {
    error = "model file refused: " + staged.error;
    for (int i = 0; i < 3; i++) info[i] = oldInfo[i];
    return false;
  }
  Merge(staged);
  return true;
}

bool BASIC3D::LoadBASIC3D(const char* path) {
  std::vector<uint8_t> data;
  error.clear();
  if (!qor::read_whole_file(path, data, MODEL_FILE_CAP)) return refuse("model file does not open", 0);
  return LoadBASIC3D(data.data(), data.size());
}

bool BASIC3D::SaveBytes(std::vector<uint8_t>& out, int sflags) {
  CDataContainer c;
  if (!(sflags & 4)) {
    for (auto& mp : meshes) {
      const BASIC3D_Mesh& M = *mp;
      const CObject3D* o = M.object;
      BASIC3D_Influence* inf = M.Influences();
      // Without an object the chunk says it carries no geometry; influences
      // are written only when the object has them.
      uint32_t fl = M.flags;
      if (!o) fl = (fl | BASIC3D_NO_GEOMETRY) & ~BASIC3D_SKINNED;
      else if (!inf) fl &= ~(uint32_t)BASIC3D_SKINNED;
      if (o) fl &= ~(uint32_t)BASIC3D_NO_GEOMETRY;
      c.storeData("MESH", 4);
      c.storeUInt(fl);
      c.storeInt(M.id);
      c.storeString(M.name.c_str());
      c.storeInt(M.parent);
      c.storeVector(M.position);
      c.storeVector(M.rotation.n);
      c.storeFloat(M.rotation.s);
      c.storeVector(M.scale);
      c.storeVector(M.pivot);
      c.storeVector(M.pivotRotation.n);
      c.storeFloat(M.pivotRotation.s);
      c.storeVector(M.pivotScale);
      if (!o) continue;
      c.storeUInt((uint32_t)o->nVertices);
      c.storeUInt((uint32_t)o->nFaces);
      for (int i = 0; i < o->nVertices; i++) {
        c.storeVector(o->Vertices[i].Stok);
        c.storeMap(o->Vertices[i].Map);
      }
      for (int i = 0; i < o->nFaces; i++) {
        const CFace& F = o->Faces[i];
        c.storeUInt((uint32_t)F.n0);
        c.storeUInt((uint32_t)F.n1);
        c.storeUInt((uint32_t)F.n2);
        c.storeUInt(0);
        c.storeInt(F.nT);
      }
      if (inf) {
        c.storeInt(0);
        for (int i = 0; i < o->nVertices; i++) {
          const BASIC3D_Influence& in = inf[i];
          c.storeUInt(in.count);
          for (int j = 0; j < in.count; j++) c.storeVector(in.offsets[j]);
          for (int j = 0; j < in.count; j++) {
            c.storeUInt(in.bones[j]);
            c.storeUInt(in.bones2[j]);
            c.storeFloat(in.weights[j]);
          }
        }
        c.storeInt(-1);
      }
    }
  }
  if (!(sflags & 2)) {
    for (auto& mp : meshes) {
      const CObject3D* o = mp->object;
      if (!o || o->nKeys <= 0 || o->nVertices <= 0) continue;
      const int nk = o->nKeys < MESH_MAX_KEYS ? o->nKeys : MESH_MAX_KEYS;
      const uint32_t n = o->AnimString ? (uint32_t)strlen(o->AnimString) : 0;
      c.storeData("ANI2", 4);
      c.storeInt(mp->id);
      c.storeUInt((uint32_t)nk);
      c.storeUInt(0);
      c.storeUInt(MORPH_BIT);
      c.storeUInt(n);
      c.storeUInt((uint32_t)o->nVertices);
      if (n) c.storeData(o->AnimString, n);
      CVector lo{100000, 100000, 100000}, hi{-100000, -100000, -100000};
      for (int k = 0; k < nk; k++)
        for (int i = 0; i < o->nVertices; i++) {
          const CVector& p = o->Keys[k][i].Stok;
          lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
          hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
      const CVector e = (hi - lo) * 0.005f;
      lo = lo - e;
      hi = hi + e;
      c.storeVector(lo);
      c.storeVector(hi);
      auto q = [](float x, float a, float b) -> uint32_t {
        if (b - a == 0) return 0;
        const float r = (x - a) * 1023.0f / (b - a);
        // A position that is not a number (read from a damaged file) packs as 0.
        if (!(r > 0)) return 0;
        return r >= 1023 ? 1023 : (uint32_t)r;
      };
      for (int k = 0; k < nk; k++)
        for (int i = 0; i < o->nVertices; i++) {
          const CVector& p = o->Keys[k][i].Stok;
          c.storeUInt((q(p.x, lo.x, hi.x) << 20) | (q(p.y, lo.y, hi.y) << 10) | q(p.z, lo.z, hi.z));
        }
    }
  }
  if (!(sflags & 4)) {
    for (auto& t : textures) {
      c.storeData("TEX_", 4);
      c.storeUInt(t.id);
      c.storeString(t.name.c_str());
    }
    for (auto& mat : materials) {
      c.storeData("MAT_", 4);
      c.storeData(&mat, sizeof mat);
    }
  }
  const uint32_t raw = c.getLength();
  if (sflags & 1) c.compressFast();
  else c.compress();
  const uint8_t* packed = c.getLZData();
  if (c.failed || (!packed && raw)) return false;
  const uint32_t stored = raw ? c.getLZLength() : 0;
  // Header, block 1, then the empty block 2.
  out.assign(9 + 4 + 24 + 8 + (size_t)stored + 8, 0);
  uint8_t* w = out.data();
  const uint32_t head[8] = {(uint32_t)meshes.size(), 0, 0, 0, (uint32_t)materials.size(),
                            (uint32_t)textures.size(), stored, raw};
  memcpy(w, "XXX3Dv1.1HDR_", 13);
  memcpy(w + 13, head, sizeof head);
  if (stored) memcpy(w + 45, packed, stored);
  return true;
}

bool BASIC3D::Save(const char* path, int sflags) {
  std::vector<uint8_t> bytes;
  if (!SaveBytes(bytes, sflags)) return false;
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}
