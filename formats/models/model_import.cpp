// Reading interchange files into the model container: Wavefront OBJ text
// (one mesh per "o" or "g" group) and 3DS chunk files (one mesh per
// triangle-mesh object). Every count is checked against what the file has
// left and the container's caps before anything is allocated; corners that
// name nothing refuse the file. Positions are stored so that the
// container's frame (which turns y and z) places them where the file has
// them, and faces are wound the engine's way (clockwise from outside).
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/bytereader.h"
#include "foundation/textbuf.h"
#include "formats/models/model.h"
#include "formats/models/obj.h"

namespace {

// Per file: at most this many vertices and faces over all meshes.
constexpr size_t kMaxVertices = size_t(1) << 24;
constexpr size_t kMaxFaces = size_t(1) << 24;

struct MeshData {
  std::string name;
  std::vector<CVector> positions;
  std::vector<CVector2> maps;
  std::vector<int> corners;  // three per face, into positions
};

// The container's frame turns y and z: stored that way, a mesh lands
// where the file puts it.
CVector framed(const CVector& p) { return {p.x, -p.y, -p.z}; }

void add_mesh(BASIC3D& m, int id, MeshData& d) {
  auto* o = new CObject3D();
  o->Init(int(d.positions.size()), int(d.corners.size() / 3));
  for (size_t v = 0; v < d.positions.size(); v++) {
    CVertex& x = o->Vertices[v];
    x.Stok = framed(d.positions[v]);
    x.Map = v < d.maps.size() ? d.maps[v] : CVector2{0, 0};
  }
  for (size_t f = 0; f < d.corners.size() / 3; f++) {
    o->Faces[f].Init(d.corners[3 * f], d.corners[3 * f + 2], d.corners[3 * f + 1]);
    CFace& F = o->Faces[f];
    F.tag = F.tag2 = 0;
    F.nT = F.nT2 = 0;
    F.mark = 0;
  }
  o->SetFaces();
  o->CalculateNormals(-1);
  qor::str_copy(o->Name, d.name.c_str());
  BASIC3D_Mesh& M = m.Mesh(id);
  M.FreeObject();
  M.object = o;
  M.name = d.name;
  M.hasName = !d.name.empty();
  M.flags = 1;
  M.position = M.pivot = {0, 0, 0};
  M.rotation.Id();
  M.pivotRotation.Id();
  M.scale = M.pivotScale = {1, 1, 1};
}

// ---- OBJ ----

struct ObjModel : ObjStatements {
  std::vector<CVector> positions;
  std::vector<CVector2> maps;
  std::vector<MeshData> meshes;
  // Per mesh: (position, texture) pairs to the mesh's own vertex numbers.
  std::map<std::pair<int, int>, int> shared;
  size_t vertices = 0, faces = 0;
  std::string error;

  bool refuse(const std::string& why) {
    error = "line " + std::to_string(line) + ": " + why;
    return false;
  }
  MeshData& current() {
    if (meshes.empty()) meshes.push_back(MeshData{"OBJ", {}, {}, {}});
    return meshes.back();
  }
  bool Position(const std::vector<std::string>& a) override {
    CVector v;
    if (a.size() < 3 || !ObjNumber(a[0], &v.x) || !ObjNumber(a[1], &v.y) || !ObjNumber(a[2], &v.z))
      return refuse("a vertex needs three numbers");
    if (positions.size() >= kMaxVertices) return refuse("too many vertices");
    positions.push_back(v);
    return true;
  }
  bool Texture(const std::vector<std::string>& a) override {
    CVector2 t{0, 0};
    if (a.size() < 2 || !ObjNumber(a[0], &t.x) || !ObjNumber(a[1], &t.y)) return refuse("a texture pair needs two numbers");
    if (maps.size() >= kMaxVertices) return refuse("too many texture pairs");
    maps.push_back(t);
    return true;
  }
  bool Group(const std::string& name) override {
    // A group that repeats the one just opened (an "o" then a "g" of the
    // same name) or one before any face keeps the current mesh.
    if (!meshes.empty() && meshes.back().corners.empty()) {
      if (!name.empty()) meshes.back().name = name;
      return true;
    }
    meshes.push_back(MeshData{name.empty() ? "OBJ" : name, {}, {}, {}});
    shared.clear();
    return true;
  }
  int corner(const std::string& word) {
    int v = 0, t = 0;
    if (!OBJ_GetFace(word.c_str(), &v, &t)) return -1;
    const int p = ObjResolve(v, positions.size());
    const int q = t ? ObjResolve(t, maps.size()) : -1;
    if (p < 0 || (t && q < 0)) return -1;
    MeshData& d = current();
    const auto it = shared.find({p, q});
    if (it != shared.end()) return it->second;
    if (vertices >= kMaxVertices) return -1;
    const int k = int(d.positions.size());
    d.positions.push_back(positions[size_t(p)]);
    d.maps.push_back(q >= 0 ? maps[size_t(q)] : CVector2{0, 0});
    shared.emplace(std::make_pair(p, q), k);
    vertices++;
    return k;
  }
  bool Face(const std::vector<std::string>& a) override {
    if (a.size() < 3) return refuse("a face needs three corners");
    std::vector<int> c;
    for (const std::string& w : a) {
      const int k = corner(w);
      if (k < 0) return refuse("a corner names no vertex");
      c.push_back(k);
    }
    MeshData& d = current();
    for (size_t k = 1; k + 1 < c.size(); k++) {  // polygons fanned
      if (faces >= kMaxFaces) return refuse("too many faces");
      d.corners.insert(d.corners.end(), {c[0], c[k], c[k + 1]});
      faces++;
    }
    return true;
  }
};

// ---- 3DS ----

constexpr uint16_t kMain = 0x4D4D, kEditor = 0x3D3D, kObject = 0x4000, kTriMesh = 0x4100, kVertices = 0x4110,
                   kFaces = 0x4120, kMapping = 0x4140;
constexpr int kMaxDepth = 8;

struct Reader3DS {
  qor::ByteReader in;
  BASIC3D& m;
  std::vector<MeshData> meshes;
  size_t vertices = 0, faces = 0;
  bool refuse(const char* why) { return m.refuse(why, in.pos); }

  // The chunks in [in.pos, end): the containers are entered, the rest
  // skipped.
  bool chunks(size_t end, int depth) {
    if (depth > kMaxDepth) return refuse("3DS chunks nested too deep");
    while (in.pos + 6 <= end) {
      const size_t at = in.pos;
      const uint16_t id = in.get_u16();
      const uint32_t len = in.get_u32();
      if (in.failed || len < 6 || len > end - at) return refuse("3DS chunk longer than its parent");
      const size_t stop = at + len;
      if (!chunk(id, stop, depth)) return false;
      if (!in.seek(stop)) return refuse("3DS chunk cut off");
    }
    return true;
  }

  bool chunk(uint16_t id, size_t stop, int depth) {
    switch (id) {
      case kMain:
      case kEditor:
      case kTriMesh:
        return chunks(stop, depth + 1);
      case kObject: {
        std::string name;
        while (in.pos < stop) {
          const char c = char(in.get_u8());
          if (in.failed) return refuse("3DS object name cut off");
          if (!c) break;
          if (name.size() < 127) name += c;
        }
        meshes.push_back(MeshData{name, {}, {}, {}});
        return chunks(stop, depth + 1);
      }
      case kVertices:
      case kMapping: {
        if (meshes.empty()) return refuse("3DS mesh data outside an object");
        MeshData& d = meshes.back();
        const uint16_t n = in.get_u16();
        const size_t each = id == kVertices ? 12 : 8;
        if (!in.fits(n, each, 65535) || vertices + n > kMaxVertices) return refuse("3DS list longer than its chunk");
        if (in.pos + n * each > stop) return refuse("3DS list longer than its chunk");
        for (uint16_t k = 0; k < n; k++) {
          if (id == kVertices) {
            CVector p;
            p.x = in.get_f32(), p.y = in.get_f32(), p.z = in.get_f32();
            d.positions.push_back(p);
          } else {
            CVector2 t;
            t.x = in.get_f32(), t.y = in.get_f32();
            d.maps.push_back(t);
          }
        }
        if (id == kVertices) vertices += n;
        return !in.failed || refuse("3DS list cut off");
      }
      case kFaces: {
        if (meshes.empty()) return refuse("3DS mesh data outside an object");
        MeshData& d = meshes.back();
        const uint16_t n = in.get_u16();
        if (!in.fits(n, 8, 65535) || faces + n > kMaxFaces || in.pos + size_t(n) * 8 > stop)
          return refuse("3DS face list longer than its chunk");
        for (uint16_t k = 0; k < n; k++) {
          const uint16_t a = in.get_u16(), b = in.get_u16(), c = in.get_u16();
          in.get_u16();  // edge flags
          if (a >= d.positions.size() || b >= d.positions.size() || c >= d.positions.size())
            return refuse("3DS face corner outside the vertices");
          d.corners.insert(d.corners.end(), {int(a), int(b), int(c)});
        }
        faces += n;
        return !in.failed || refuse("3DS face list cut off");
      }
      default:
        return true;
    }
  }
};

// Meshes with faces become records 1, 2, ... of the model.
bool keep(BASIC3D& m, std::vector<MeshData>& meshes) {
  int id = 1;
  for (MeshData& d : meshes) {
    if (d.corners.empty() || d.positions.empty()) continue;
    add_mesh(m, id++, d);
  }
  if (id == 1) return m.refuse("model without faces", 0);
  return true;
}

}  // namespace

bool BASIC3D::LoadOBJ(const uint8_t* data, size_t size) {
  error.clear();
  ObjModel r;
  if (!r.Read(reinterpret_cast<const char*>(data), size)) return refuse(r.error.c_str(), 0);
  BASIC3D read;
  if (!keep(read, r.meshes)) return refuse(read.error.c_str(), 0);
  Merge(read);
  return true;
}

bool BASIC3D::Load3DS(const uint8_t* data, size_t size) {
  error.clear();
  BASIC3D read;
  Reader3DS r{qor::ByteReader(data, size), read, {}};
  if (size < 6 || r.in.get_u16() != kMain) return refuse("not a 3DS file", 0);
  r.in.seek(0);
  if (!r.chunks(size, 0) || !keep(read, r.meshes)) {
    error = read.error;
    return false;
  }
  Merge(read);
  return true;
}

bool Is3DS(const uint8_t* data, size_t size) {
  if (size < 6 || data[0] != 0x4D || data[1] != 0x4D) return false;
  uint32_t len = 0;
  std::memcpy(&len, data + 2, 4);
  return len >= 6 && len <= size;
}
