// The older single-mesh model files (version 1.0, "B!" with morph frames,
// raw), the entry that recognises every model file, and the small byte
// helpers of the old readers.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "foundation/bytereader.h"
#include "foundation/textbuf.h"
#include "formats/models/model.h"

namespace {

constexpr size_t MODEL_FILE_CAP = size_t(1) << 30;

CVector Short3(qor::ByteReader& in) {
  const int16_t x = (int16_t)in.get_u16(), y = (int16_t)in.get_u16(), z = (int16_t)in.get_u16();
  return {x / 256.0f, -y / 256.0f, z / 256.0f};
}

// An object under construction, released whole when the file is refused.
struct ObjectRelease {
  void operator()(CObject3D* o) const {
    o->Free();
    delete o;
  }
};

struct OldReader {
  qor::ByteReader in;
  BASIC3D& m;
  bool refuse(const char* why) { return m.refuse(why, in.pos); }
};

}  // namespace

uint32_t __c4(const unsigned char* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

uint16_t __c2(const unsigned char* p) { return (uint16_t)(p[0] | p[1] << 8); }

void fread__mac_pc(void* dst, int size, int, FILE* file) {
  const size_t n = size == 1 ? 1 : size == 2 ? 2 : 4;
  unsigned char b[4] = {0, 0, 0, 0};
  if (fread(b, 1, n, file) != n) return;
  memcpy(dst, b, n);
}

bool testobj3Dold(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  char b[9] = {0};
  const size_t n = fread(b, 1, 9, f);
  fclose(f);
  return !(n == 9 && memcmp(b + 3, "3Dv1.1", 6) == 0);
}

bool BASIC3D::LoadOld(const uint8_t* data, size_t size) {
  error.clear();
  OldReader r{qor::ByteReader(data, size), *this};
  qor::ByteReader& in = r.in;
  std::unique_ptr<CObject3D, ObjectRelease> o(new CObject3D());
  const char* name = "OBJECT";
  auto vertexDone = [](CVertex& x) { x.Diffuse = {1, 1, 1, 1}; };

  if (size >= 6 && memcmp(data, "3Dv1.0", 6) == 0) {
    in.skip(10);
    const uint32_t v = in.get_u32(), f = in.get_u32();
    if (in.failed) return r.refuse("version 1.0 header cut off");
    if (!in.fits(v, 20, 1u << 26)) return r.refuse("vertex count larger than the file");
    if (!in.fits(f, 12, 1u << 26)) return r.refuse("face count larger than the file");
    if (v == 0) return r.refuse("model without vertices");
    o->Init((int)v, (int)f);
    for (uint32_t i = 0; i < v; i++) {
      CVertex& x = o->Vertices[i];
      x.Stok.x = in.get_f32();
      x.Stok.y = in.get_f32();
      x.Stok.z = in.get_f32();
      x.Map.x = in.get_f32();
      x.Map.y = in.get_f32();
      vertexDone(x);
    }
    for (uint32_t i = 0; i < f; i++) {
      const uint32_t a = in.get_u32(), b = in.get_u32(), c = in.get_u32();
      if (a >= v || b >= v || c >= v) return r.refuse("face corner outside the vertices");
      o->Faces[i].Init((int)a, (int)b, (int)c);
    }
  } else if (size >= 2 && data[0] == 'B' && data[1] == '!') {
    in.skip(4);
    const uint32_t v = in.get_u16(), f = in.get_u16();
    if (in.failed) return r.refuse("header cut off");
    if (!in.fits(v, 16, 65535)) return r.refuse("vertex count larger than the file");
    if (!in.fits(f, 16, 65535)) return r.refuse("face count larger than the file");
    if (v == 0) return r.refuse("model without vertices");
    o->Init((int)v, (int)f);
    for (uint32_t i = 0; i < v; i++) {
      CVertex& x = o->Vertices[i];
      x.Stok = Short3(in);
      in.skip(6);
      const uint16_t t = in.get_u16();
      in.skip(2);
      x.Map.x = (t & 0xFF) / 255.0f;
      x.Map.y = (t >> 8) / 255.0f;
      vertexDone(x);
    }
    for (uint32_t i = 0; i < f; i++) {
      in.skip(2);
      const uint32_t a = in.get_u16(), b = in.get_u16(), c = in.get_u16();
      in.skip(8);
      if (a >= v || b >= v || c >= v) return r.refuse("face corner outside the vertices");
      o->Faces[i].Init((int)a, (int)b, (int)c);
    }
    const size_t frames = in.left() / (16 * (size_t)v);
    if (frames > MESH_MAX_KEYS) return r.refuse("more than 1024 morph frames");
    if (frames > 0) {
      name = "MORPH";
      o->AllocKeys((int)frames);
      for (size_t k = 0; k < frames; k++)
        for (uint32_t i = 0; i < v; i++) {
          const CVector p = Short3(in);
          in.skip(10);
          o->Keys[k][i].InitStok(p.x, p.y, p.z);
        }
    }
  } else {
    name = "OBJ94";
    const uint32_t v = in.get_u16(), f = in.get_u16();
    if (in.failed) return r.refuse("header cut off");
    if (!in.fits(v, 6, 65535)) return r.refuse("vertex count larger than the file");
    if (v == 0) return r.refuse("model without vertices");
    const size_t at = in.pos;
    in.skip(6 * (size_t)v);
    if (!in.fits(f, 12, 65535)) return r.refuse("polygon count larger than the file");
    in.seek(at);
    o->Init((int)v, 2 * (int)f);
    for (uint32_t i = 0; i < v; i++) {
      o->Vertices[i].Stok = Short3(in);
      o->Vertices[i].Map = {0, 0};
      vertexDone(o->Vertices[i]);
    }
    int made = 0;
    for (uint32_t i = 0; i < f; i++) {
      const uint32_t n = in.get_u16();
      in.skip(2);
      const uint32_t a = in.get_u16(), b = in.get_u16(), c = in.get_u16(), d = in.get_u16();
      if (a >= v || b >= v || c >= v || (n > 3 && d >= v)) return r.refuse("polygon corner outside the vertices");
      o->Faces[made++].Init((int)a, (int)b, (int)c);
      if (n > 3) o->Faces[made++].Init((int)a, (int)c, (int)d);
    }
    o->nFaces = made;
  }
  if (in.failed) return r.refuse("model file cut off");
  for (int i = 0; i < o->nFaces; i++) {
    CFace& F = o->Faces[i];
    F.tag = 0;
    F.tag2 = 0;
    F.nT = F.nT2 = 0;
    F.mark = 0;
  }
  o->SetFaces();
  o->CalculateNormals(-1);
  qor::str_copy(o->Name, name);

  BASIC3D_Mesh& M = Mesh(0);
  M.FreeObject();
  M.object = o.release();
  M.name = name;
  M.hasName = true;
  M.flags = 1;
  M.info[0] = M.info[1] = 0;
  M.position = M.pivot = {0, 0, 0};
  M.rotation.Id();
  M.pivotRotation.Id();
  M.scale = M.pivotScale = {1, 1, 1};
  return true;
}

// model_import.cpp: a 3DS main chunk whose length fits the file.
bool Is3DS(const uint8_t* data, size_t size);

bool BASIC3D::Load(const char* path) {
  std::vector<uint8_t> data;
  error.clear();
  if (!qor::read_whole_file(path, data, MODEL_FILE_CAP)) return refuse("model file does not open", 0);
  const bool old10 = data.size() >= 6 && memcmp(data.data(), "3Dv1.0", 6) == 0;
  const bool bang = data.size() >= 2 && data[0] == 'B' && data[1] == '!';
  if (!old10 && !bang && data.size() >= 9 && memcmp(data.data() + 3, "3Dv1.1", 6) == 0)
    return LoadBASIC3D(data.data(), data.size());
  if (!old10 && !bang && Is3DS(data.data(), data.size())) return Load3DS(data.data(), data.size());
  const size_t n = strlen(path);
  if (n >= 4 && strcasecmp(path + n - 4, ".obj") == 0) return LoadOBJ(data.data(), data.size());
  return LoadOld(data.data(), data.size());
}
