// The binary mesh stream and the sleep, pack and wake of meshes.
#include "mesh/stream.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/bytereader.h"
#include "foundation/datacontainer.h"
#include "foundation/textbuf.h"
#include "mesh/object3d.h"

std::atomic<int> ID_TEMPORARY_FILES{-1};
static std::atomic<int> g_swapHighWater{0};

// ---- writer ----------------------------------------------------------------

namespace {

struct Out {
  std::vector<uint8_t>& b;
  void raw(const void* p, size_t n) {
    const uint8_t* s = (const uint8_t*)p;
    b.insert(b.end(), s, s + n);
  }
  void i32(int v) { raw(&v, 4); }
  void f32(float v) { raw(&v, 4); }
  void u16(int v) {
    uint16_t w = (uint16_t)v;
    raw(&w, 2);
  }
  void vec(const CVector& v) { raw(&v, 12); }
  void vec2(const CVector2& v) { raw(&v, 8); }
};

constexpr size_t kHeader = 436;

size_t VertexBytes(bool full) { return full ? 64 : 20; }
size_t FaceBytes(bool full) { return full ? 84 : 12; }
size_t KeyBytes(bool full) { return full ? 24 : 12; }

}  // namespace

static void WriteStream(const CObject3D* o, std::vector<uint8_t>& buf) {
  const bool full = o->FullStream == 1;
  Out w{buf};
  int L = o->AnimString ? anim_stringlen(o) : -1;
  buf.reserve(buf.size() + kHeader + (L > 0 ? L : 0) + o->nVertices * VertexBytes(full) +
              o->nFaces * FaceBytes(full) + (size_t)o->nKeys * o->nVertices * KeyBytes(full));
  w.i32(MESH_STREAM_TAG);
  w.i32(o->nVertices);
  w.i32(o->nFaces);
  w.i32(o->nKeys);
  w.i32(o->Velocities ? 1 : 0);
  w.i32(o->Forces ? 1 : 0);
  w.vec(o->Coo);
  w.vec(o->Rot);
  w.i32(o->Env);
  w.raw(o->Name, MESH_NAME_SIZE);
  w.i32(o->nPlanes);
  w.raw(o->Planes, sizeof(o->Planes));
  w.raw(o->Params, sizeof(o->Params));
  w.f32(o->Radius);
  w.i32(o->Status);
  w.i32(o->Attribut);
  w.i32(o->Attribut2);
  w.i32(o->Attribut3);
  w.i32(o->Attribut4);
  w.i32(L);
  if (L > 0) w.raw(o->AnimString, L);
  for (int i = 0; i < o->nVertices; i++) {
    const CVertex& v = o->Vertices[i];
    w.vec(v.Stok);
    w.vec2(v.Map);
    if (!full) continue;
    w.vec(v.Norm);
    w.f32(v.Mass);
    w.raw(&v.Map2, 8);
    w.raw(&v.Diffuse, 16);
    w.u16(v.tag);
    w.u16(v.Fixed);
  }
  for (int i = 0; i < o->nFaces; i++) {
    const CFace& f = o->Faces[i];
    w.i32(f.n0);
    w.i32(f.n1);
    w.i32(f.n2);
    if (!full) continue;
    w.vec(f.Norm);
    w.raw((const uint8_t*)&f.mp0 + 12, 12);
    w.f32(f.coef);
    w.vec2(f.mp0);
    w.vec2(f.mp1);
    w.vec2(f.mp2);
    w.u16(f.tag);
    w.u16(f.tag2);
    w.u16(f.nT);
    w.u16(f.nT2);
    w.i32(f.nL);
    w.i32(f.nLV);
    w.u16(f.mark);
    w.u16(f.flag);
  }
  for (int k = 0; k < o->nKeys; k++)
    for (int i = 0; i < o->nVertices; i++) {
      static const CShortVertex zeroKey{};
      const CShortVertex& s = o->Keys[k] ? o->Keys[k][i] : zeroKey;
      w.vec(s.Stok);
      if (full) w.vec(s.Norm);
    }
}

void CObject3D::storeBytes(uint8_t** out, int* size) {
  std::vector<uint8_t> buf;
  WriteStream(this, buf);
  *out = (uint8_t*)malloc(buf.size() ? buf.size() : 1);
  memcpy(*out, buf.data(), buf.size());
  *size = (int)buf.size();
}

void CObject3D::store(CDataContainer* c) {
  std::vector<uint8_t> buf;
  WriteStream(this, buf);
  c->storeData(buf.data(), buf.size());
}

// ---- reader ----------------------------------------------------------------

namespace {

struct Header {
  int nv, nf, nk, vel, frc;
  CVector coo, rot;
  int env;
  char name[MESH_NAME_SIZE];
  int nPlanes;
  CPlane planes[MESH_MAX_PLANES];
  int params[32];
  float radius;
  int status[5];
  int L;
  const uint8_t* text;
};

bool ReadHeader(qor::ByteReader& r, Header& h) {
  r.get(h.nv);
  r.get(h.nf);
  r.get(h.nk);
  r.get(h.vel);
  r.get(h.frc);
  r.read(&h.coo, 12);
  r.read(&h.rot, 12);
  r.get(h.env);
  r.read(h.name, MESH_NAME_SIZE);
  r.get(h.nPlanes);
  r.read(h.planes, sizeof(h.planes));
  r.read(h.params, sizeof(h.params));
  r.get(h.radius);
  r.read(h.status, sizeof(h.status));
  r.get(h.L);
  if (r.failed) return false;
  if (h.nv < 0 || h.nf < 0 || h.nk < 0 || h.nk > MESH_MAX_KEYS) return false;
  if (h.nv == 0 && h.nf > 0) return false;
  if (h.nPlanes < 0 || h.nPlanes > MESH_MAX_PLANES) return false;
  if (!memchr(h.name, 0, MESH_NAME_SIZE)) return false;
  if (h.L < -1) return false;
  h.text = h.L > 0 ? r.take((size_t)h.L) : nullptr;
  if (r.failed) return false;
  // With morph keys the text holds one name per key: fewer separators than
  // that would send every later reader of the names past the text.
  if (h.nk > 1) {
    if (!h.text) return false;
    int nuls = 0;
    for (int i = 0; i < h.L; i++) nuls += h.text[i] == 0;
    if (nuls < h.nk - 1) return false;
  }
  return true;
}

// Checks that the entries the header announces are all there and that every
// face index names a vertex, before anything is allocated.
bool CheckBody(const qor::ByteReader& r, const Header& h, bool full) {
  uint64_t need = (uint64_t)h.nv * VertexBytes(full) + (uint64_t)h.nf * FaceBytes(full) +
                  (uint64_t)h.nk * h.nv * KeyBytes(full);
  if (need > r.left()) return false;
  const uint8_t* faces = r.data + r.pos + (size_t)h.nv * VertexBytes(full);
  for (int i = 0; i < h.nf; i++) {
    int32_t n[3];
    memcpy(n, faces + (size_t)i * FaceBytes(full), 12);
    for (int c = 0; c < 3; c++)
      if (n[c] < 0 || n[c] >= h.nv) return false;
  }
  return true;
}

void ReadVertex(qor::ByteReader& r, CVertex& v, bool full) {
  memset(&v, 0, sizeof(v));
  r.read(&v.Stok, 12);
  r.read(&v.Map, 8);
  if (!full) return;
  r.read(&v.Norm, 12);
  r.get(v.Mass);
  r.read(&v.Map2, 8);
  r.read(&v.Diffuse, 16);
  v.tag = r.get_u16();
  v.Fixed = r.get_u16();
}

void ReadFace(qor::ByteReader& r, CFace& f, bool full) {
  memset(&f, 0, sizeof(f));
  r.get(f.n0);
  r.get(f.n1);
  r.get(f.n2);
  if (!full) return;
  r.read(&f.Norm, 12);
  r.skip(12);  // the tail of the corner area, overwritten by the pairs below
  r.get(f.coef);
  r.read(&f.mp0, 8);
  r.read(&f.mp1, 8);
  r.read(&f.mp2, 8);
  f.tag = r.get_u16();
  f.tag2 = (short)r.get_u16();
  f.nT = (short)r.get_u16();
  f.nT2 = (short)r.get_u16();
  r.get(f.nL);
  r.get(f.nLV);
  f.mark = (uint8_t)r.get_u16();
  f.flag = (uint8_t)r.get_u16();
}

CVector* ZeroVectors(int n) {
  if (n <= 0) return nullptr;
  CVector* v = new CVector[n];
  memset(v, 0, sizeof(CVector) * n);
  return v;
}

}  // namespace

bool CObject3D::read(qor::ByteReader& r) {
  const size_t start = r.pos;
  const bool full = FullStream == 1;
  int tag = 0;
  Header h;
  if (!r.get(tag) || tag != MESH_STREAM_TAG || !ReadHeader(r, h) || !CheckBody(r, h, full)) {
    r.pos = start;
    r.failed = true;
    return false;
  }
  // Earlier arrays of a mesh that was not freed are released here.
  delete[] Vertices;
  delete[] Faces;
  FreeKeys();
  delete[] Velocities;
  delete[] Forces;
  Velocities = h.vel ? ZeroVectors(h.nv) : nullptr;
  Forces = h.frc ? ZeroVectors(h.nv) : nullptr;
  Init(h.nv, h.nf);
  Coo = h.coo;
  Rot = h.rot;
  Env = h.env ? 1 : 0;
  memcpy(Name, h.name, MESH_NAME_SIZE);
  nPlanes = h.nPlanes;
  memcpy(Planes, h.planes, sizeof(Planes));
  memcpy(Params, h.params, sizeof(Params));
  Radius = h.radius;
  Status = h.status[0];
  Attribut = h.status[1];
  Attribut2 = h.status[2];
  Attribut3 = h.status[3];
  Attribut4 = h.status[4];
  free(AnimString);
  AnimString = nullptr;
  if (h.L > 0) {
    AnimString = (char*)calloc((size_t)h.L + 1, 1);
    memcpy(AnimString, h.text, (size_t)h.L);
  }
  for (int i = 0; i < nVertices; i++) ReadVertex(r, Vertices[i], full);
  for (int i = 0; i < nFaces; i++) ReadFace(r, Faces[i], full);
  AllocKeys(h.nk);
  for (int k = 0; k < nKeys; k++)
    for (int i = 0; i < nVertices; i++) {
      CShortVertex& s = Keys[k][i];
      memset(&s, 0, sizeof(s));
      r.read(&s.Stok, 12);
      if (full) r.read(&s.Norm, 12);
    }
  SetFaces();
  CalculateNormals(-1);
  return true;
}

bool CObject3D::read(CDataReader* r) {
  if (!r->data || r->position > r->size) {
    r->failed = true;
    return false;
  }
  qor::ByteReader br(r->data, r->size);
  br.pos = r->position;
  if (!read(br)) {
    r->failed = true;
    return false;
  }
  r->position = (uint32_t)br.pos;
  return true;
}

// ---- sleep images --------------------------------------------------------

static void BuildImage(CObject3D* o, std::vector<uint8_t>& img) {
  Out w{img};
  w.i32(o->ObjBoolean ? 1 : 0);
  w.i32(o->ObjLighting ? 1 : 0);
  w.i32(o->ObjSecond ? 1 : 0);
  WriteStream(o, img);
  CObject3D* att[3] = {o->ObjBoolean, o->ObjLighting, o->ObjSecond};
  for (CObject3D* a : att)
    if (a) WriteStream(a, img);
}

// Releases the arrays of a mesh whose sleep block must survive.
static void ReleaseArraysKeepBlock(CObject3D* o) {
  void* block = o->Packed;
  o->Packed = nullptr;
  o->Free();
  o->Packed = block;
}

// Rebuilds a sleeping mesh and its attached meshes; on failure the mesh is
// left without arrays and the image's owner keeps the image.
static bool ReadImage(CObject3D* o, const uint8_t* data, size_t size) {
  qor::ByteReader r(data, size);
  int flags[3] = {r.get_i32(), r.get_i32(), r.get_i32()};
  if (r.failed || !o->read(r)) return false;
  CObject3D** slots[3] = {&o->ObjBoolean, &o->ObjLighting, &o->ObjSecond};
  for (int i = 0; i < 3; i++) {
    if (!flags[i]) continue;
    CObject3D* a = new CObject3D;
    a->FullStream = o->FullStream;
    if (!a->read(r)) {
      a->Free();
      delete a;
      ReleaseArraysKeepBlock(o);
      return false;
    }
    *slots[i] = a;
  }
  return true;
}

static bool SwapPath(int number, char* out, size_t cap) {
  return qor::str_format(out, cap, "%sfile_%d.temp", TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK, number);
}

static bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= (size_t)w;
  }
  return true;
}

// Writes the image to a new swap file of its own; the number of the file,
// or -1 when it could not be created or fully written (nothing is left on
// disk then).
static int WriteSwapFile(const std::vector<uint8_t>& img) {
  char path[4096 + 64];
  for (int attempt = 0; attempt < 1000; attempt++) {
    int number = ID_TEMPORARY_FILES.fetch_add(1);
    if (number < 0 || number == INT_MAX) return -1;
    if (!SwapPath(number, path, sizeof(path))) return -1;
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;  // a file of someone else: next number
      return -1;
    }
    bool ok = WriteAll(fd, img.data(), img.size());
    ok = (::close(fd) == 0) && ok;
    if (ok) return number;
    ::unlink(path);
    return -1;
  }
  return -1;
}

static int SleepToFile(CObject3D* o) {
  std::vector<uint8_t> img;
  BuildImage(o, img);
  int number = WriteSwapFile(img);
  if (number < 0) return -1;  // the mesh stays awake
  o->SwapFile = number;
  o->Free();
  return (int)img.size();
}

static int SleepToMemory(CObject3D* o, bool compressed) {
  std::vector<uint8_t> img;
  BuildImage(o, img);
  if (img.size() > (size_t)INT_MAX - 16) return -1;
  int32_t rawLen = (int32_t)img.size();
  uint8_t* block = nullptr;
  int32_t packedLen = -1;
  size_t blockSize;
  if (compressed) {
    uLongf cap = compressBound((uLong)img.size());
    block = (uint8_t*)malloc(8 + cap);
    if (!block) return -1;
    z_stream z{};
    bool ok = deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    if (ok) {
      z.next_in = img.data();
      z.avail_in = (uInt)img.size();
      z.next_out = block + 8;
      z.avail_out = (uInt)cap;
      ok = deflate(&z, Z_FINISH) == Z_STREAM_END;
      packedLen = (int32_t)z.total_out;
      deflateEnd(&z);
    }
    if (!ok) {
      free(block);
      return -1;
    }
    blockSize = 8 + (size_t)packedLen;
  } else {
    blockSize = 8 + img.size();
    block = (uint8_t*)malloc(blockSize);
    if (!block) return -1;
    memcpy(block + 8, img.data(), img.size());
  }
  memcpy(block, &packedLen, 4);
  memcpy(block + 4, &rawLen, 4);
  o->Free();
  o->Packed = block;
  return (int)blockSize;
}

static bool WakeFromFile(CObject3D* o) {
  char path[4096 + 64];
  if (!SwapPath(o->SwapFile, path, sizeof(path))) return false;
  std::vector<uint8_t> img;
  if (!qor::read_whole_file(path, img, (size_t)INT_MAX)) return false;
  if (!ReadImage(o, img.data(), img.size())) return false;
  ::unlink(path);
  o->SwapFile = -1;
  return true;
}

static bool Inflate(const uint8_t* src, size_t n, std::vector<uint8_t>& out) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = (Bytef*)src;
  z.avail_in = (uInt)n;
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  int rc = inflate(&z, Z_FINISH);
  bool ok = rc == Z_STREAM_END && z.total_out == out.size();
  inflateEnd(&z);
  return ok;
}

static bool WakeFromMemory(CObject3D* o) {
  const uint8_t* block = (const uint8_t*)o->Packed;
  int32_t packedLen, rawLen;
  memcpy(&packedLen, block, 4);
  memcpy(&rawLen, block + 4, 4);
  if (rawLen < 0) return false;
  bool ok;
  if (packedLen == -1) {
    ok = ReadImage(o, block + 8, (size_t)rawLen);
  } else {
    std::vector<uint8_t> img((size_t)rawLen);
    ok = packedLen >= 0 && Inflate(block + 8, (size_t)packedLen, img) && ReadImage(o, img.data(), img.size());
  }
  if (!ok) return false;
  free(o->Packed);
  o->Packed = nullptr;
  return true;
}

// The form a sleeping mesh wakes from is its own (a swap file or a memory
// block), whatever the protocol's state now.
int CObject3D::SetForm(int form) {
  if (form == 1 || form == 2) {
    if (SwapFile >= 0 || Packed) return -1;
    if (TemporaryFilesProtocol()) return SleepToFile(this);
    return SleepToMemory(this, form == 1);
  }
  if (SwapFile >= 0) return WakeFromFile(this) ? -1 : -2;
  if (Packed) return WakeFromMemory(this) ? -1 : -2;
  return -1;
}

int CObject3D::sleep() {
  if (nFaces == 0) return 0;
  Sleeping = 1;
  int r = SetForm(1);
  if (r < 0) Sleeping = (SwapFile >= 0 || Packed) ? 1 : 0;
  return r;
}

int CObject3D::pack() {
  Sleeping = 1;
  int r = SetForm(2);
  if (r < 0) Sleeping = (SwapFile >= 0 || Packed) ? 1 : 0;
  return r;
}

// -1 once awake; -2 when the stored image could not be read back, in which
// case the mesh stays asleep with its image kept.
int CObject3D::awake() {
  if (Sleeping != 1) return 0;
  Sleeping = 0;
  int r = SetForm(0);
  if (r == -2) Sleeping = 1;
  return r;
}

// ---- the protocol ----------------------------------------------------------

// Without a folder from the platform layer the protocol stays off.
void InitTemporaryFilesProtocol() {
  if (!TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK[0]) return;
  if (ID_TEMPORARY_FILES.load() < 0) ID_TEMPORARY_FILES = g_swapHighWater.load();
}

void FreeTemporaryFilesProtocol() {
  int next = ID_TEMPORARY_FILES.exchange(-1);
  if (next > g_swapHighWater.load()) g_swapHighWater = next;
}

bool TemporaryFilesProtocol() {
  return TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK[0] != 0 && ID_TEMPORARY_FILES.load() >= 0;
}
