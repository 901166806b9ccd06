// Writers of a model's meshes in other programs' formats: the 3DS chunk
// file, the ASCII tri-mesh listing and the DirectX text file. Meshes
// without an object have nothing to write and are passed over.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/textbuf.h"
#include "formats/models/model.h"

namespace {

struct Bytes {
  std::vector<uint8_t> b;
  void put(const void* p, size_t n) {
    const size_t at = b.size();
    b.resize(at + n);
    memcpy(b.data() + at, p, n);
  }
  void u16(uint16_t v) { put(&v, 2); }
  void u32(uint32_t v) { put(&v, 4); }
  void f32(float v) { put(&v, 4); }
  void chunk(uint16_t id, uint32_t length) {
    u16(id);
    u32(length);
  }
};

bool WriteAll(const char* path, const char* mode, const void* data, size_t n) {
  FILE* f = fopen(path, mode);
  if (!f) return false;
  const bool ok = fwrite(data, 1, n, f) == n;
  return fclose(f) == 0 && ok;
}

// printf into a growing text.
void Add(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Add(std::string& out, const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  const int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n > 0) out.append(buf, (size_t)n < sizeof buf ? (size_t)n : sizeof buf - 1);
}

}  // namespace

std::string spaces_number(int n) {
  char buf[16];
  qor::str_format(buf, sizeof buf, "%4d", n);
  return buf;
}

bool BASIC3D::Save3DS(const char* path) {
  error.clear();
  uint64_t S = 0;
  for (auto& m : meshes) {
    const CObject3D* o = m->object;
    if (!o) continue;
    if (o->nVertices > 65535 || o->nFaces > 65535)
      return refuse("a mesh of more than 65535 vertices or faces does not fit a 3DS file", 0);
    S += 20ull * o->nVertices + 8ull * o->nFaces + 97;
  }
  if (S + 12 > UINT32_MAX) return refuse("model too large for a 3DS file", 0);
  Bytes w;
  w.chunk(0x4D4D, (uint32_t)(S + 12));
  w.chunk(0x3D3D, (uint32_t)(S + 6));
  int number = 0;
  for (auto& m : meshes) {
    const CObject3D* o = m->object;
    if (!o) continue;
    const uint32_t v = (uint32_t)o->nVertices, f = (uint32_t)o->nFaces;
    if (number > 999999) return refuse("more than 1000000 meshes for a 3DS file", 0);
    w.chunk(0x4000, 20 * v + 8 * f + 97);
    char name[16] = {};
    qor::str_format(name, sizeof name, "%06u", (unsigned)number++);
    for (char* c = name; *c == '0' && c[1]; c++) *c = 'X';
    w.put(name, 7);
    w.chunk(0x4100, 20 * v + 8 * f + 84);
    w.chunk(0x4110, 12 * v + 8);
    w.u16((uint16_t)v);
    for (uint32_t i = 0; i < v; i++) {
      const CVector p = o->Vertices[i].Stok + m->position;
      w.f32(p.x);
      w.f32(-p.z);
      w.f32(-p.y);
    }
    w.chunk(0x4140, 8 * v + 8);
    w.u16((uint16_t)v);
    for (uint32_t i = 0; i < v; i++) {
      w.f32(o->Vertices[i].Map.x);
      w.f32(1 - o->Vertices[i].Map.y);
    }
    w.chunk(0x4120, 8 * f + 8);
    w.u16((uint16_t)f);
    for (uint32_t i = 0; i < f; i++) {
      w.u16((uint16_t)o->Faces[i].n0);
      w.u16((uint16_t)o->Faces[i].n1);
      w.u16((uint16_t)o->Faces[i].n2);
      w.u16(0xFFFF);
    }
    w.chunk(0x4160, 54);
    const float id[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    w.put(id, sizeof id);
  }
  // The end marker is an empty chunk: its length counts its own header, as
  // readers of the format require of every chunk.
  w.chunk(0xFFFF, 6);
  if (!WriteAll(path, "wb", w.b.data(), w.b.size())) return refuse("3DS file does not open for writing", 0);
  return true;
}

bool BASIC3D::SaveASC(const char* path) {
  std::string t;
  for (auto& m : meshes) {
    const CObject3D* o = m->object;
    if (!o) continue;
    t += "Named object: \"" + m->name + "\"\n";
    Add(t, "Tri-mesh, Vertices: %d     Faces: %d\n", o->nVertices, o->nFaces);
    t += "Vertex list\n";
    for (int i = 0; i < o->nVertices; i++) {
      const CVertex& x = o->Vertices[i];
      Add(t, "Vertex %s:\t X:%6.6f\t Y:%6.6f\t Z:%6.6f\t U:%6.6f\t V:%6.6f\t\n", spaces_number(i).c_str(), x.Stok.x,
          x.Stok.y, x.Stok.z, x.Map.x, x.Map.y);
    }
    t += "Face list\n";
    for (int i = 0; i < o->nFaces; i++) {
      const CFace& F = o->Faces[i];
      Add(t, "Face %s:\t A:%d\t B:%d\t C:%d\t AB:1\t BC:1\t CA:1\n", spaces_number(i).c_str(), F.n0, F.n1, F.n2);
    }
    t += "\n\n";
  }
  return WriteAll(path, "w", t.data(), t.size());
}

// The faces are written as stored and the normals negated, from the
// object as it is: the model is not changed, so every call writes the same.
bool BASIC3D::SaveX(const char* path) {
  std::string t = "xof 0303txt 0032\n\nFrame SCENE_ROOT {\n\n\tFrameTransformMatrix {\n";
  t += "\t1.000,0.000,0.000,0.000,0.000,1.000,0.000,0.000,0.000,0.000,1.000,0.000,0.000,0.000,0.000,1.000;;\n";
  t += "\t}\n\n";
  auto list = [&](const char* tabs, int n, auto&& item) {
    for (int i = 0; i < n; i++) {
      t += tabs;
      item(i);
      t += i + 1 < n ? ",\n" : ";\n";
    }
  };
  for (auto& m : meshes) {
    const CObject3D* o = m->object;
    if (!o) continue;
    std::string name = m->name.empty() ? "MESH_" + std::to_string(m->id) : m->name;
    for (char& c : name)
      if (c == ' ') c = '_';
    t += "\n\tFrame " + name + " {\n\n\t\tFrameTransformMatrix {\n\t\t";
    CMatrix M;
    M.Id();
    M.RotationDegre(o->Rot);
    M.Translation(o->Coo);
    for (int i = 0; i < 16; i++) Add(t, i < 15 ? "%3.3f," : "%3.3f;;\n", M.m[i]);
    t += "\t\t}\n\n\t\tMesh {\n";
    Add(t, "\t\t\t%d;\n", o->nVertices);
    list("\t\t\t", o->nVertices, [&](int i) {
      const CVector& p = o->Vertices[i].Stok;
      Add(t, "%3.3f;%3.3f;%3.3f;", p.x, p.y, p.z);
    });
    Add(t, "\t\t\t%d;\n", o->nFaces);
    auto face = [&](int i) { Add(t, "%d;%d,%d,%d;", 3, o->Faces[i].n0, o->Faces[i].n1, o->Faces[i].n2); };
    list("\t\t\t", o->nFaces, face);
    t += "\n\t\t\tMeshNormals {\n";
    Add(t, "\t\t\t\t%d;\n", o->nVertices);
    list("\t\t\t\t", o->nVertices, [&](int i) {
      const CVector& n = o->Vertices[i].Norm;
      Add(t, "%3.3f;%3.3f;%3.3f;", -n.x, -n.y, -n.z);
    });
    Add(t, "\t\t\t\t%d;\n", o->nFaces);
    list("\t\t\t\t", o->nFaces, face);
    t += "\t\t\t}\n\n\t\t\tMeshTextureCoords {\n";
    Add(t, "\t\t\t\t%d;\n", o->nVertices);
    list("\t\t\t\t", o->nVertices, [&](int i) { Add(t, "%3.3f;%3.3f;", o->Vertices[i].Map.x, o->Vertices[i].Map.y); });
    t += "\t\t\t}\n\n\t\t\tMeshMaterialList {\n";
    int K = 1;
    for (int i = 0; i < o->nFaces; i++) K = std::max(K, o->Faces[i].nT + 1);
    Add(t, "\t\t\t\t%d;\n\t\t\t\t%d;\n", K, o->nFaces);
    for (int i = 0; i < o->nFaces; i++) Add(t, i + 1 < o->nFaces ? "\t\t\t\t%d,\n" : "\t\t\t\t%d;\n", o->Faces[i].nT < 0 ? 0 : o->Faces[i].nT);
    for (int k = 0; k < K; k++)
      t += "\n\t\t\t\tMaterial {\n\t\t\t\t1.000;1.000;1.000;1.000;;\n\t\t\t\t0.000;\n\t\t\t\t1.000;1.000;1.000;;\n"
           "\t\t\t\t0.000;0.000;0.000;;\n\t\t\t\t}\n";
    t += "\n\t\t\t}\n\t\t}\n\t}\n";
  }
  t += "}\n";
  return WriteAll(path, "w", t.data(), t.size());
}
