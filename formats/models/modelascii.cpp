// The ASCII tri-mesh listing reader (with its point-cloud form) and the
// builders that add meshes and materials to a model.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/bytereader.h"
#include "formats/models/model.h"

namespace {

constexpr size_t ASC_FILE_CAP = size_t(1) << 30;
constexpr int ASC_COUNT_CAP = 1 << 24;

struct ObjectRelease {
  void operator()(CObject3D* o) const {
    o->Free();
    delete o;
  }
};
using Owned = std::unique_ptr<CObject3D, ObjectRelease>;

struct Read {
  std::string name;
  Owned object;
};

// The lines of a text, each cut to 1,023 characters.
std::vector<std::string> Lines(const std::vector<uint8_t>& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = at;
    while (end < text.size() && text[end] != '\n') end++;
    std::string line((const char*)text.data() + at, end - at);
    if (line.size() > 1023) line.resize(1023);
    out.push_back(std::move(line));
    at = end + 1;
  }
  return out;
}

}  // namespace

bool ASC_Load(const char* path, BASIC3D* model) {
  model->error.clear();
  std::vector<uint8_t> text;
  if (!qor::read_whole_file(path, text, ASC_FILE_CAP)) return model->refuse("listing does not open", 0);
  text.push_back(0);
  const std::vector<std::string> lines = Lines(text);
  auto refuse = [&](const char* why, size_t line) {
    model->error = std::string("listing refused: ") + why + " (line " + std::to_string(line + 1) + ")";
    return false;
  };

  std::vector<Read> done;
  bool named = false;
  std::string name;
  Owned current;
  int v = 0, f = 0;
  std::vector<bool> faceSeen, vertexSeen;
  for (size_t n = 0; n < lines.size(); n++) {
    const char* s = lines[n].c_str();
    int k = 0, a = 0, b = 0, c = 0, ab = 0, bc = 0, ca = 0;
    float x = 0, y = 0, z = 0, u = 0, w = 0;
    if (strstr(s, "Named object")) {
      const char* q = strchr(s, '"');
      const char* e = q ? strchr(q + 1, '"') : nullptr;
      name = e ? std::string(q + 1, e) : std::string();
      named = true;
    } else if (strstr(s, "Tri-mesh,")) {
      if (sscanf(strstr(s, "Tri-mesh,"), "Tri-mesh, Vertices: %d Faces: %d", &v, &f) != 2)
        return refuse("unreadable Tri-mesh line", n);
      if (v <= 0 || f < 0 || v > ASC_COUNT_CAP || f > ASC_COUNT_CAP) return refuse("vertex or face count out of range", n);
      // The listing holds a line per vertex and per face.
      if ((size_t)v + (size_t)f > lines.size() - n) return refuse("counts larger than the listing", n);
      current.reset(new CObject3D());
      current->Init(v, f);
      for (int i = 0; i < v; i++) {
        current->Vertices[i].Stok = {0, 0, 0};
        current->Vertices[i].Map = {0, 0};
        current->Vertices[i].Diffuse = {1, 1, 1, 1};
      }
      faceSeen.assign((size_t)f, false);
      vertexSeen.assign((size_t)v, false);
    } else if (strstr(s, "Vertex") && !strstr(s, "Vertex list") &&
               sscanf(strstr(s, "Vertex"), "Vertex %d: X:%f Y:%f Z:%f U:%f V:%f", &k, &x, &y, &z, &u, &w) >= 4) {
      // A vertex without texture coordinates keeps its position; the
      // coordinates it lacks are 0.
      if (!current) return refuse("vertex before its Tri-mesh line", n);
      if (k < 0 || k >= v) return refuse("vertex number outside the count", n);
      current->Vertices[k].Stok = {x, y, z};
      current->Vertices[k].Map = {u, w};
      vertexSeen[(size_t)k] = true;
    } else if (strstr(s, "Face") && !strstr(s, "Face list") &&
               sscanf(strstr(s, "Face"), "Face %d: A:%d B:%d C:%d AB:%d BC:%d CA:%d", &k, &a, &b, &c, &ab, &bc, &ca) ==
                   7) {
      if (!current) return refuse("face before its Tri-mesh line", n);
      if (k < 0 || k >= f) return refuse("face number outside the count", n);
      if (a < 0 || b < 0 || c < 0 || a >= v || b >= v || c >= v) return refuse("face corner outside the vertices", n);
      current->Faces[k].Init(a, c, b);
      faceSeen[(size_t)k] = true;
      if (k + 1 == f) {
        for (bool seen : faceSeen)
          if (!seen) return refuse("object with a face statement missing", n);
        // Every vertex of the object has its statement: none is left unset.
        for (bool seen : vertexSeen)
          if (!seen) return refuse("object with a vertex statement missing", n);
        done.push_back({name, std::move(current)});
      }
    }
  }

  CMatrix I;
  I.Id();
  if (named) {
    for (size_t i = 0; i < done.size(); i++) ADD2BASIC3D(model, (int)i, done[i].name.c_str(), done[i].object.get(), I);
    return true;
  }
  // No named object: one point per line with its colour.
  std::vector<CVertex> points;
  for (const std::string& line : lines) {
    float x, y, z;
    int r = 255, g = 255, b = 255;
    if (sscanf(line.c_str(), "%f %f %f %d %d %d", &x, &y, &z, &r, &g, &b) < 3) continue;
    CVertex p{};
    p.Stok = {x, y, z};
    p.Diffuse = {r / 255.0f, g / 255.0f, b / 255.0f, 1};
    points.push_back(p);
  }
  if (points.empty()) return refuse("neither named objects nor points", 0);
  Owned cloud(new CObject3D());
  cloud->Init((int)points.size(), 0);
  for (size_t i = 0; i < points.size(); i++) {
    cloud->Vertices[i].Stok = points[i].Stok;
    cloud->Vertices[i].Diffuse = points[i].Diffuse;
    cloud->Vertices[i].Map = {0, 0};
  }
  ADD2BASIC3D(model, 0, "ASC Point Cloud", cloud.get(), I);
  return true;
}

namespace {

BASIC3D_Mesh& RootMesh(BASIC3D* model, int id, const char* name, CObject3D* object) {
  BASIC3D_Mesh& M = model->Mesh(id);
  M.FreeObject();
  M.object = object;
  M.flags = 1;
  M.parent = 0;
  M.position = {0, 0, 0};
  M.rotation.SetEuler(0, 0, 0);
  M.scale = {1, 1, 1};
  M.name = name ? name : "";
  M.hasName = name != nullptr;
  object->Coo = {0, 0, 0};
  object->Rot = {0, 0, 0};
  return M;
}

}  // namespace

BASIC3D_Mesh* ADD2BASIC3D(BASIC3D* model, int id, const char* name, CObject3D* source, const CMatrix& m) {
  CObject3D* o = source->Duplicate2();
  if (!o) return nullptr;
  CMatrix mr = m;
  mr.m[12] = mr.m[13] = mr.m[14] = 0;
  o->Apply(m, mr);
  return &RootMesh(model, id, name, o);
}

BASIC3D_Mesh* ADD2BASIC3DTAG(BASIC3D* model, int id, const char* name, CObject3D* source, const CMatrix& m, int tag) {
  CObject3D* o = source->DuplicateSelected2(tag);
  if (!o) return nullptr;
  CMatrix mr = m;
  mr.m[12] = mr.m[13] = mr.m[14] = 0;
  o->Apply(m, mr);
  return &RootMesh(model, id, name, o);
}

BASIC3D_Mesh* ADD2BASICVOID(BASIC3D* model, int id, const char* name, const char* text) {
  auto* o = new CObject3D();
  if (text) o->AnimString = strdup(text);
  return &RootMesh(model, id, name, o);
}

void ADD2BASIC3DMATERIAL(BASIC3D* model, int id, const char* file) {
  BASIC3D_Material mat;
  mat.id = (uint32_t)id;
  mat.texture = id;
  mat.texture2 = -1;
  mat.reserved = 0xFFFFFFFFu;
  model->materials.push_back(mat);
  BASIC3D_Texture t;
  t.id = (uint32_t)id;
  t.name = file ? file : "";
  model->textures.push_back(std::move(t));
}
