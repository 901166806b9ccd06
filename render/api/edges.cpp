// Edge buffers for stencil shadow volumes: every edge of a mesh becomes a
// quad of zero area (two vertices on each end point) carrying the normals of
// the two faces that meet there, so a vertex effect can push the vertices of
// light-averted faces away and open only the silhouette into volume sides.
//
// Edges are paired through a directed-edge hash (face of each a -> b), linear
// in the faces and with 32-bit face numbers, whatever the vertex count.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "mesh/object3d.h"
#include "render/api/vertexbuffer.h"

namespace {

constexpr int kEdgesWithMaps = 0x2000;

// Open-addressed map from a directed edge (a, b) to the first face that runs
// it, or -1.
class DirectedEdges {
 public:
  explicit DirectedEdges(int edges) {
    size_t n = 16;
    while (n < size_t(edges) * 2) n <<= 1;
    keys_.assign(n, kEmpty);
    faces_.assign(n, -1);
    mask_ = n - 1;
  }
  // The face stored for a -> b, or -1.
  int find(int a, int b) const {
    const uint64_t k = key(a, b);
    for (size_t i = hash(k);; i = (i + 1) & mask_) {
      if (keys_[i] == k) return faces_[i];
      if (keys_[i] == kEmpty) return -1;
    }
  }
  // Stores f for a -> b unless a face is there; true when stored.
  bool insert(int a, int b, int f) {
    const uint64_t k = key(a, b);
    for (size_t i = hash(k);; i = (i + 1) & mask_) {
      if (keys_[i] == k) return false;
      if (keys_[i] == kEmpty) {
        keys_[i] = k;
        faces_[i] = f;
        return true;
      }
    }
  }

 private:
  static constexpr uint64_t kEmpty = ~uint64_t(0);
  static uint64_t key(int a, int b) { return (uint64_t(uint32_t(a)) << 32) | uint32_t(b); }
  size_t hash(uint64_t k) const { return size_t((k * 0x9E3779B97F4A7C15ull) >> 29) & mask_; }
  std::vector<uint64_t> keys_;
  std::vector<int> faces_;
  size_t mask_ = 0;
};

struct Edge {
  int a, b;
  int face1, face2;  // face2 -1: open edge
};

const int* corners(const CFace& f, int out[3]) {
  out[0] = f.n0;
  out[1] = f.n1;
  out[2] = f.n2;
  return out;
}

bool mesh_sound(const CObject3D* mesh) {
  return mesh && mesh->nVertices > 0 && mesh->nFaces > 0 && mesh->Vertices && mesh->Faces;
}

bool corners_valid(const CObject3D* mesh, const CFace& f) {
  const unsigned n = unsigned(mesh->nVertices);
  return unsigned(f.n0) < n && unsigned(f.n1) < n && unsigned(f.n2) < n;
}

// The directed edges of a mesh grouped by their start vertex (a compressed
// row table): the edges leaving vertex v are ends[start[v] .. start[v+1]),
// in the order the faces run them, each with its place 3 * face + corner.
// Lookups scan the few edges of one vertex in a contiguous row, where a hash
// of all edges would miss the cache on nearly every probe.
struct EdgeRows {
  std::vector<int> start;
  std::vector<int> ends;
  std::vector<int> places;
  // The place of the first edge a -> b, or -1.
  int first(int a, int b) const {
    for (int i = start[size_t(a)], n = start[size_t(a) + 1]; i < n; i++)
      if (ends[size_t(i)] == b) return places[size_t(i)];
    return -1;
  }
};

// Whether face f takes part in the pairing, with its corners in c.
bool paired_face(const CObject3D* mesh, int f, bool skip_degenerate, int c[3]) {
  const CFace& face = mesh->Faces[f];
  if (!corners_valid(mesh, face)) return false;
  corners(face, c);
  return !(skip_degenerate && (c[0] == c[1] || c[1] == c[2] || c[2] == c[0]));
}

EdgeRows edge_rows(const CObject3D* mesh, bool skip_degenerate) {
  EdgeRows rows;
  const size_t V = size_t(mesh->nVertices);
  rows.start.assign(V + 2, 0);
  int c[3];
  for (int f = 0; f < mesh->nFaces; f++) {
    if (!paired_face(mesh, f, skip_degenerate, c)) continue;
    for (int k = 0; k < 3; k++)
      if (c[k] != c[(k + 1) % 3]) rows.start[size_t(c[k]) + 2]++;
  }
  for (size_t v = 2; v < V + 2; v++) rows.start[v] += rows.start[v - 1];
  const size_t total = size_t(rows.start[V + 1]);
  rows.ends.resize(total);
  rows.places.resize(total);
  // start[v + 1] runs as the fill cursor of row v and ends at row v's end.
  for (int f = 0; f < mesh->nFaces; f++) {
    if (!paired_face(mesh, f, skip_degenerate, c)) continue;
    for (int k = 0; k < 3; k++) {
      const int a = c[k], b = c[(k + 1) % 3];
      if (a == b) continue;
      const size_t at = size_t(rows.start[size_t(a) + 1]++);
      rows.ends[at] = b;
      rows.places[at] = 3 * f + k;
    }
  }
  return rows;
}

// Every undirected edge once, in the order faces first run it; first face
// the first running a -> b, second the first running b -> a. Faces naming a
// vertex outside the mesh are left out, and so are faces with a repeated
// corner when skip_degenerate (else only their zero-length edges).
std::vector<Edge> pair_edges(const CObject3D* mesh, bool skip_degenerate) {
  const EdgeRows rows = edge_rows(mesh, skip_degenerate);
  std::vector<Edge> edges;
  edges.reserve(size_t(mesh->nFaces) * 3 / 2 + 4);
  int c[3];
  for (int f = 0; f < mesh->nFaces; f++) {
    if (!paired_face(mesh, f, skip_degenerate, c)) continue;
    for (int k = 0; k < 3; k++) {
      const int a = c[k], b = c[(k + 1) % 3];
      if (a == b) continue;
      // Listed at the first run of a -> b unless b -> a came earlier.
      const int place = 3 * f + k;
      if (rows.first(a, b) != place) continue;
      const int back = rows.first(b, a);
      if (back >= 0 && back < place) continue;
      edges.push_back({a, b, f, back >= 0 ? back / 3 : -1});
    }
  }
  return edges;
}

CVector face_normal(const CObject3D* mesh, int f) { return mesh->Faces[f].Norm; }

CVector second_normal(const CObject3D* mesh, const Edge& e) {
  if (e.face2 >= 0) return face_normal(mesh, e.face2);
  CVector n = face_normal(mesh, e.face1);
  n.neg();
  return n;
}

int streams_of(const CObject3D* mesh, int mask) {
  if (!(mask & VB_MORPH)) return 0;
  return (mask & VB_MORPH_KEYS) ? mesh->nKeys : 1;
}

// Representative of each vertex: itself, or the last earlier vertex that is
// its own representative and lies within 1e-5 (cells of that side, so only
// the 27 cells around a vertex are looked at).
std::vector<int> weld_map(const CObject3D* mesh) {
  constexpr float kWeld = 1e-5f;
  const int n = mesh->nVertices;
  std::vector<int> weld(static_cast<size_t>(n));
  std::unordered_map<uint64_t, std::vector<int>> cells;
  auto cell_of = [&](const CVector& p, int dx, int dy, int dz) {
    const int64_t x = int64_t(std::floor(p.x / kWeld)) + dx, y = int64_t(std::floor(p.y / kWeld)) + dy,
                  z = int64_t(std::floor(p.z / kWeld)) + dz;
    return (uint64_t(x) * 73856093u) ^ (uint64_t(y) * 19349663u) ^ (uint64_t(z) * 83492791u);
  };
  for (int i = 0; i < n; i++) {
    const CVector& p = mesh->Vertices[i].Stok;
    int best = -1;
    if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) {
      for (int dx = -1; dx <= 1; dx++)
        for (int dy = -1; dy <= 1; dy++)
          for (int dz = -1; dz <= 1; dz++) {
            auto it = cells.find(cell_of(p, dx, dy, dz));
            if (it == cells.end()) continue;
            for (int j : it->second)
              if (j > best && (mesh->Vertices[j].Stok - p).Norme() < kWeld) best = j;
          }
    }
    weld[size_t(i)] = best >= 0 ? best : i;
    if (best < 0 && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
      cells[cell_of(p, 0, 0, 0)].push_back(i);
  }
  return weld;
}

}  // namespace

bool CDED_Valid(CObject3D* mesh, int a, int b, const int* weld) {
  if (!mesh_sound(mesh) || !weld) return false;
  const int wa = weld[a], wb = weld[b];
  int f1 = -1, f2 = -1;
  for (int f = 0; f < mesh->nFaces && (f1 < 0 || f2 < 0); f++) {
    const CFace& face = mesh->Faces[f];
    if (!corners_valid(mesh, face)) continue;
    int c[3];
    corners(face, c);
    for (int k = 0; k < 3; k++) {
      const int p = weld[c[k]], q = weld[c[(k + 1) % 3]];
      if (f1 < 0 && p == wa && q == wb) f1 = f;
      if (f2 < 0 && p == wb && q == wa) f2 = f;
    }
  }
  if (f1 < 0 || f2 < 0) return false;
  return dot(mesh->Faces[f1].Norm, mesh->Faces[f2].Norm) <= 1.0f - 0.001f;
}

int CDED_WitchEdge(EdgeList* list, const int* weld, int a, int b) {
  if (a == b || !list || list->nItems <= 0 || !weld) return -1;
  const int wa = weld[a], wb = weld[b];
  for (int i = 0; i < list->nItems; i++) {
    const int p = weld[list->Items[i].a], q = weld[list->Items[i].b];
    if ((p == wa && q == wb) || (p == wb && q == wa)) return i;
  }
  return -1;
}

void CVertexBuffer::CreateDegeneratedEdges(CObject3D* mesh, int mask) {
  if (!mesh_sound(mesh)) return;
  const std::vector<Edge> edges = pair_edges(mesh, false);
  const int E = int(edges.size());
  Type = uint32_t(mask);
  Init(4 * E, 6 * E, 0);
  LockTarget = -1;
  static const float tex[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < E; i++) {
    const Edge& e = edges[size_t(i)];
    const int at[4] = {e.a, e.b, e.b, e.a};
    const CVector n1 = face_normal(mesh, e.face1), n2 = second_normal(mesh, e);
    for (int k = 0; k < 4; k++) {
      SetVertex(4 * i + k, mesh->Vertices[at[k]].Stok);
      if (Normals) SetNormal(4 * i + k, k < 2 ? n1 : n2);
      if (TexCoo[0]) SetTexCoo(4 * i + k, tex[k][0], tex[k][1]);
    }
    SetIndices(2 * i, 4 * i, 4 * i + 1, 4 * i + 2);
    SetIndices(2 * i + 1, 4 * i, 4 * i + 2, 4 * i + 3);
  }
  EdgeVertices = 4 * E;
  EdgeTriangles = 2 * E;
  UnlockVertices();
  UnlockIndices();
}

void CVertexBuffer::CreateDegeneratedEdgesDynamic(CObject3D* mesh, int mask) {
  if (!mesh_sound(mesh)) return;
  const std::vector<int> weld = weld_map(mesh);
  // Directed welded edges with their first face; then the welded pairs in
  // the order faces first run them, kept when both directions exist and the
  // two first faces are not coplanar.
  DirectedEdges directed(3 * mesh->nFaces);
  DirectedEdges listed(3 * mesh->nFaces);
  std::vector<Edge> candidates;
  for (int f = 0; f < mesh->nFaces; f++) {
    const CFace& face = mesh->Faces[f];
    if (!corners_valid(mesh, face)) continue;
    int c[3];
    corners(face, c);
    for (int k = 0; k < 3; k++) {
      const int a = c[k], b = c[(k + 1) % 3];
      const int wa = weld[size_t(a)], wb = weld[size_t(b)];
      if (wa == wb) continue;
      directed.insert(wa, wb, f);
      const int lo = wa < wb ? wa : wb, hi = wa < wb ? wb : wa;
      if (listed.insert(lo, hi, f)) candidates.push_back({a, b, f, -1});
    }
  }
  std::vector<Edge> edges;
  for (Edge e : candidates) {
    const int wa = weld[size_t(e.a)], wb = weld[size_t(e.b)];
    const int f1 = directed.find(wa, wb), f2 = directed.find(wb, wa);
    if (f1 < 0 || f2 < 0) continue;
    if (dot(mesh->Faces[f1].Norm, mesh->Faces[f2].Norm) > 1.0f - 0.001f) continue;
    e.face1 = f1;
    e.face2 = f2;
    edges.push_back(e);
  }
  const int E = int(edges.size());
  Type = uint32_t(mask);
  InitForFill(4 * E, 6 * E, streams_of(mesh, mask & ~VB_MORPH_KEYS));
  free(VertexSource);
  free(NormalSource);
  VertexSource = static_cast<int32_t*>(calloc(size_t(4 * E) + 1, sizeof(int32_t)));
  NormalSource = static_cast<int32_t*>(calloc(size_t(4 * E) + 1, sizeof(int32_t)));
  LockTarget = -1;
  static const float tex[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < E; i++) {
    const Edge& e = edges[size_t(i)];
    const int at[4] = {e.a, e.b, e.b, e.a};
    const int nf[4] = {e.face1, e.face1, e.face2, e.face2};
    for (int k = 0; k < 4; k++) {
      SetVertex(4 * i + k, mesh->Vertices[at[k]].Stok);
      if (Normals) SetNormal(4 * i + k, face_normal(mesh, nf[k]));
      if (TexCoo[0]) SetTexCoo(4 * i + k, tex[k][0], tex[k][1]);
      VertexSource[4 * i + k] = at[k];
      NormalSource[4 * i + k] = nf[k];
    }
    SetIndices(2 * i, 4 * i, 4 * i + 1, 4 * i + 2);
    SetIndices(2 * i + 1, 4 * i, 4 * i + 2, 4 * i + 3);
  }
  EdgeVertices = 4 * E;
  EdgeTriangles = 2 * E;
  UnlockVertices();
  UnlockIndices();
}

namespace {

// Writes the four vertices of edge i of a facing or merged buffer (positions
// and normals; texture coordinates and the rest by the caller's flags), into
// the arrays of the stream the buffer has locked: the model arrays, or a
// morph key's positions and normals.
struct EdgeWriter {
  CVertexBuffer* vb;
  CObject3D* mesh;
  struct Target {
    float* pos;
    float* nrm;  // null without normals
    float* tex;  // null without texture coordinates or in a morph stream
  };
  Target target() const {
    const int t = vb->LockTarget;
    Target o;
    o.pos = t < 0 ? vb->Positions : vb->MorphPositions[t];
    o.nrm = (vb->Type & VB_NORMAL) ? (t < 0 ? vb->Normals : vb->MorphNormals[t]) : nullptr;
    o.tex = t == -1 ? vb->TexCoo[0] : nullptr;
    return o;
  }
  static void put3(float* p, int v, const CVector& x) {
    p[3 * v] = x.x;
    p[3 * v + 1] = x.y;
    p[3 * v + 2] = x.z;
  }
  static void put2(float* p, int v, float u, float w) {
    p[2 * v] = u;
    p[2 * v + 1] = w;
  }
  void quad(int i, const Edge& e, bool extras) {
    const Target o = target();
    const int at[4] = {e.a, e.b, e.b, e.a};
    const CVector n1 = face_normal(mesh, e.face1), n2 = second_normal(mesh, e);
    const float s = e.face2 >= 0 ? 1.0f : 0.0f;
    for (int k = 0; k < 4; k++) {
      const int v = 4 * i + k;
      put3(o.pos, v, mesh->Vertices[at[k]].Stok);
      if (o.nrm) put3(o.nrm, v, k < 2 ? n1 : n2);
      if (!extras) continue;
      if (o.tex) put2(o.tex, v, k < 2 ? 1.0f : s, 0.0f);
      if (vb->VertexSource) {
        vb->VertexSource[v] = at[k];
        vb->NormalSource[v] = k < 2 ? e.face1 : (e.face2 >= 0 ? e.face2 : -e.face1 - 1);
      }
    }
  }
  // Cap of face k at vertex u: its corners, with normal sign `sign`.
  void cap(int u, int k, float sign, bool extras, int normal_code) {
    const Target o = target();
    const CFace& f = mesh->Faces[k];
    const int c[3] = {f.n0, f.n1, f.n2};
    const CVector n = f.Norm * sign;
    for (int j = 0; j < 3; j++) {
      put3(o.pos, u + j, mesh->Vertices[c[j]].Stok);
      if (o.nrm) put3(o.nrm, u + j, n);
      if (!extras) continue;
      if (o.tex) put2(o.tex, u + j, 1.0f, 1.0f);
      if (vb->VertexSource) {
        vb->VertexSource[u + j] = c[j];
        vb->NormalSource[u + j] = normal_code;
      }
    }
  }
};

void alloc_maps(CVertexBuffer* vb, int n) {
  free(vb->VertexSource);
  free(vb->NormalSource);
  vb->VertexSource = static_cast<int32_t*>(calloc(size_t(n) + 1, sizeof(int32_t)));
  vb->NormalSource = static_cast<int32_t*>(calloc(size_t(n) + 1, sizeof(int32_t)));
}

}  // namespace

void CVertexBuffer::CreateDegeneratedEdgesDynamicFacing(CObject3D* mesh, int mask) {
  if (!mesh_sound(mesh)) return;
  const std::vector<Edge> edges = pair_edges(mesh, true);
  const int E = int(edges.size());
  const bool caps = !(mask & VB_NO_CAPS);
  const int stored = mask & ~int(VB_NO_CAPS);
  const int streams = streams_of(mesh, mask & ~VB_MORPH_KEYS);
  Type = uint32_t(stored);
  InitForFill(4 * E, 6 * E, streams);
  alloc_maps(this, 4 * E);
  LockTarget = -1;
  EdgeWriter w{this, mesh};
  for (int i = 0; i < E; i++) {
    const Edge& e = edges[size_t(i)];
    w.quad(i, e, true);
    if (stored & VB_SKINNING) {
      const int at[4] = {e.a, e.b, e.b, e.a};
      for (int k = 0; k < 4; k++) CopySkin(mesh, at[k], 4 * i + k);
    }
    SetIndices(2 * i, 4 * i, 4 * i + 2, 4 * i + 1);
    SetIndices(2 * i + 1, 4 * i, 4 * i + 3, 4 * i + 2);
  }
  EdgeVertices = 4 * E;
  EdgeTriangles = 2 * E;
  UnlockVertices();
  UnlockIndices();
  DELETEVERTEXBUFFER(Companion);
  Companion = nullptr;
  if (!caps) return;
  // The caps go into a companion buffer: each face with its own three
  // vertices, the face normal as it is, sequential indices.
  CVertexBuffer* c = new CVertexBuffer;
  c->Api = Api;
  c->Type = uint32_t(stored);
  const int F = mesh->nFaces;
  c->InitForFill(3 * F, 3 * F, streams);
  alloc_maps(c, 3 * F);
  c->LockTarget = -1;
  EdgeWriter cw{c, mesh};
  for (int k = 0; k < F; k++) {
    if (!corners_valid(mesh, mesh->Faces[k])) {
      c->SetIndices(k, 0, 0, 0);
      continue;
    }
    cw.cap(3 * k, k, 1.0f, true, k);
    if (stored & VB_SKINNING) {
      const CFace& f = mesh->Faces[k];
      const int cc[3] = {f.n0, f.n1, f.n2};
      for (int j = 0; j < 3; j++) c->CopySkin(mesh, cc[j], 3 * k + j);
    }
    c->SetIndices(k, 3 * k, 3 * k + 1, 3 * k + 2);
  }
  c->UnlockVertices();
  c->UnlockIndices();
  Companion = c;
}

void CVertexBuffer::CreateDegeneratedEdgesDynamicMerged(CObject3D* mesh, int mask) {
  if (!mesh_sound(mesh)) return;
  const std::vector<Edge> edges = pair_edges(mesh, true);
  const int E = int(edges.size());
  const int m = (mask & VB_NO_CAPS) ? 0 : mesh->nFaces;
  const bool keys = (mask & VB_MORPH) && (mask & VB_MORPH_KEYS);
  Type = uint32_t(mask);
  InitForFill(3 * m + 4 * E, 3 * (m + 2 * E), streams_of(mesh, mask));
  if (mask & kEdgesWithMaps) alloc_maps(this, 4 * E + 3 * m);
  LockTarget = -1;
  EdgeWriter w{this, mesh};
  for (int i = 0; i < E; i++) {
    const Edge& e = edges[size_t(i)];
    w.quad(i, e, true);
    if (mask & VB_SKINNING) {
      const int at[4] = {e.a, e.b, e.b, e.a};
      for (int k = 0; k < 4; k++) CopySkin(mesh, at[k], 4 * i + k);
    }
  }
  EdgeVertices = 4 * E;
  EdgeTriangles = 2 * E;
  for (int k = 0; k < m; k++) {
    const int u = 4 * E + 3 * k;
    if (!corners_valid(mesh, mesh->Faces[k])) continue;
    w.cap(u, k, -1.0f, true, -k - 1);
    if (mask & VB_SKINNING) {
      const CFace& f = mesh->Faces[k];
      const int cc[3] = {f.n0, f.n1, f.n2};
      for (int j = 0; j < 3; j++) CopySkin(mesh, cc[j], u + j);
    }
  }
  UnlockVertices();

  if (keys) {
    // One stream per morph key, its face normals recomputed from the key;
    // the mesh's model positions and normals come back as they were.
    for (int i = 0; i < mesh->nVertices; i++) {
      mesh->Vertices[i].Calc = mesh->Vertices[i].Stok;
      mesh->Vertices[i].NormCalc = mesh->Vertices[i].Norm;
    }
    for (int f = 0; f < mesh->nFaces; f++) mesh->Faces[f].NormCalc = mesh->Faces[f].Norm;
    for (int k = 0; k < mesh->nKeys && k < nStreams; k++) {
      const CShortVertex* key = mesh->Keys[k];
      if (!key) continue;
      for (int i = 0; i < mesh->nVertices; i++) {
        mesh->Vertices[i].Stok = key[i].Stok;
        mesh->Vertices[i].Norm = key[i].Norm;
      }
      for (int f = 0; f < mesh->nFaces; f++)
        if (corners_valid(mesh, mesh->Faces[f])) FaceNormalePrecalcBase(&mesh->Faces[f], mesh);
      LockStream(k);
      for (int i = 0; i < E; i++) w.quad(i, edges[size_t(i)], false);
      for (int f = 0; f < m; f++)
        if (corners_valid(mesh, mesh->Faces[f])) w.cap(4 * E + 3 * f, f, -1.0f, false, 0);
      UnlockStream();
    }
    for (int i = 0; i < mesh->nVertices; i++) {
      mesh->Vertices[i].Stok = mesh->Vertices[i].Calc;
      mesh->Vertices[i].Norm = mesh->Vertices[i].NormCalc;
    }
    for (int f = 0; f < mesh->nFaces; f++) mesh->Faces[f].Norm = mesh->Faces[f].NormCalc;
  }

  for (int i = 0; i < E; i++) {
    SetIndices(2 * i, 4 * i, 4 * i + 2, 4 * i + 1);
    SetIndices(2 * i + 1, 4 * i, 4 * i + 3, 4 * i + 2);
  }
  for (int k = 0; k < m; k++) {
    const int u = 4 * E + 3 * k;
    if (corners_valid(mesh, mesh->Faces[k])) SetIndices(2 * E + k, u, u + 2, u + 1);
    else SetIndices(2 * E + k, u, u, u);
  }
  UnlockIndices();
}
