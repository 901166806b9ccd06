// Multi-group vertex buffers: a mesh becomes one vertex and index buffer
// whose faces are reordered into material groups (texture, lightmap pages,
// second texture, render bits), each group one index range that the draw
// binds its textures for. Also the point-cloud sprites and triangle strips.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "mesh/object3d.h"
#include "render/api/api.h"
#include "render/api/lightmap_atlas.h"
#include "render/api/multigroup.h"
#include "render/api/vertexbuffer.h"

namespace {

// Flag bits read by the builder beyond the stream bits of vertexbuffer.h.
constexpr uint32_t MG_LIGHTMAP1 = VB_TEX1_FORMAT6;  // second coordinates from the first tile
constexpr uint32_t MG_LIGHTMAP2 = VB_TEX2;          // third coordinates from the second tile
constexpr uint32_t MG_VERTEX_TABLE = 0x2000;        // buffer vertex -> mesh vertex table
constexpr uint32_t MG_TEXTURE2_KEY = 0x10000;       // second texture joins the key
constexpr uint32_t MG_SHARED = 0x800000;            // one buffer vertex per mesh vertex
constexpr uint32_t MG_KEY_BITS = VB_TEX1 | MG_LIGHTMAP1 | MG_LIGHTMAP2 | VB_ENVMAP | MG_TEXTURE2_KEY;
constexpr uint32_t MG_TEXTURE2_BITS = VB_TEX1 | VB_ENVMAP | MG_TEXTURE2_KEY;
// Shared vertices without second, third or fourth coordinates: the case
// that may become a single group.
constexpr uint32_t MG_SINGLE_MASK = 0x840e40;
constexpr uint32_t MG_PLAIN_MAPPED = 0x40400;  // & this == MG_LIGHTMAP2: colour, position, mapping only

constexpr int kFieldBits = 11;        // width of each key field
constexpr long long kFieldMask = (1 << kFieldBits) - 1;

// Tiles the faces name: the caller's array, or none.
struct Tiles {
  CLightmap* const* list = nullptr;
  int count = 0;
  // Tile n; a number outside the list takes tile 0; null when there is none.
  const CLightmap* get(int n) const {
    if (count <= 0) return nullptr;
    return list[(n >= 0 && n < count) ? n : 0];
  }
};

int count_tiles(CLightmap* const* tiles) {
  int n = 0;
  if (tiles)
    while (tiles[n]) n++;
  return n;
}

// Lightmap coordinates (s, t) of a tile become coordinates of its page.
CVector2 tile_uv(const CLightmap& l, const CVector2& st) {
  const float ratio = float(SIZE_LIGHTMAPS) / float(TILE_LIGHTMAPS);
  const float quarter = ratio / 4.0f;
  return {st.x * float(l.width) * quarter + float(l.offsetX) * quarter + float(l.tileX) * ratio,
          st.y * float(l.width) * quarter + float(l.offsetY) * quarter + float(l.tileY) * ratio};
}

// The part number of a face: the builder has eight face lists and eight
// vertex tables, so a tag outside 0..7 is masked into them.
int part_of(const CFace& f) { return f.tag & (MG_PARTS - 1); }

long long group_key(const CFace& f, uint32_t flags, const Tiles& tiles) {
  const int bits = f.flag;
  if (!(flags & MG_KEY_BITS)) return (long long)bits + (long long)f.nT * (1LL << 24);
  long long k = (long long)f.nT * 2048;
  if (flags & MG_LIGHTMAP1)
    if (const CLightmap* l = tiles.get(f.nL)) k += l->page & kFieldMask;
  if (flags & MG_TEXTURE2_BITS) k += f.nT2 & kFieldMask;
  k *= 2048;
  if (flags & MG_LIGHTMAP2)
    if (const CLightmap* l = tiles.get(f.nLV)) k += l->page & kFieldMask;
  return k * 4 + bits;
}

// +1 when the mapping of the face's corners turns counter-clockwise.
float mapping_sign(const CObject3D* mesh, const CFace& f) {
  const CVector2& a = mesh->Vertices[f.n0].Map;
  const CVector2& b = mesh->Vertices[f.n1].Map;
  const CVector2& c = mesh->Vertices[f.n2].Map;
  return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y) > 0 ? 1.0f : -1.0f;
}

// The per-face coordinates written into the three buffer vertices of a face.
void write_face_coordinates(CVertexBuffer* vb, const CObject3D* mesh, const CFace& f, const int corner[3],
                            uint32_t flags, const Tiles& tiles) {
  const int src[3] = {f.n0, f.n1, f.n2};
  const CLightmap* l1 = (flags & MG_LIGHTMAP1) ? tiles.get(f.nL) : nullptr;
  const CLightmap* l2 = (flags & MG_LIGHTMAP2) ? tiles.get(f.nLV) : nullptr;
  const float sign = (flags & VB_TEX3) ? mapping_sign(mesh, f) : 0.0f;
  for (int c = 0; c < 3; c++) {
    const CVector2& st = mesh->Vertices[src[c]].Map2;
    if (l1) vb->SetTexCoo2(corner[c], tile_uv(*l1, st));
    if (l2) vb->SetTexCoo3(corner[c], tile_uv(*l2, st));
    if (flags & VB_TEX3) vb->SetTexCoo4(corner[c], sign, 1.0f);
  }
}

void write_skinning(CVertexBuffer* vb, const CVertex& v, int bi) {
  uint16_t bones[4];
  memcpy(bones, &v.Map2, sizeof bones);
  const float w[4] = {v.Diffuse.r, v.Diffuse.g, v.Diffuse.b, v.Diffuse.a};
  for (int j = 0; j < 4; j++) {
    vb->SetWeights(bi, j, w[j]);
    vb->SetMatrixIndex(bi, j, bones[j]);
  }
}

// One buffer vertex from mesh vertex mi. The shared layout paints white;
// the split layout takes the mesh's colours, and so do splat clouds (format
// 8), whose colour is each splat's own.
void write_vertex(CVertexBuffer* vb, const CObject3D* mesh, int mi, int bi, uint32_t flags, bool shared) {
  const CVertex& v = mesh->Vertices[mi];
  if (flags & VB_FORMAT8) shared = false;
  const bool calc = (flags & VB_CALC) != 0;
  if ((flags & MG_PLAIN_MAPPED) == MG_LIGHTMAP2) {
    if (shared) vb->SetColor(bi, 1.0f, 1.0f, 1.0f);
    else vb->SetColor(bi, v.Diffuse.r, v.Diffuse.g, v.Diffuse.b);
    vb->SetVertex(bi, v.Stok);
    vb->SetTexCoo(bi, v.Map);
    return;
  }
  if (flags & VB_COLOR) {
    if (shared) vb->SetColor(bi, 1.0f, 1.0f, 1.0f, 1.0f);
    else if (flags & VB_COLOR_FROM_CALC2) vb->SetColor(bi, v.Calc2.x, v.Calc2.y, v.Calc2.z, v.Mass);
    else vb->SetColor(bi, v.Diffuse.r, v.Diffuse.g, v.Diffuse.b, v.Diffuse.a);
  }
  if (flags & VB_NORMAL) vb->SetNormal(bi, calc ? v.NormCalc : v.Norm);
  vb->SetVertex(bi, calc ? v.Calc : v.Stok);
  if ((flags & MG_VERTEX_TABLE) && vb->VertexSource) vb->VertexSource[bi] = mi;
  if (flags & VB_TEX0) vb->SetTexCoo(bi, v.Map);
  if (flags & VB_TEX1) vb->SetTexCoo2(bi, v.Map2);
  if (flags & VB_SKINNING) write_skinning(vb, v, bi);
}

}  // namespace

// ---------------------------------------------------------------- group table

CMapSort<long long, TmpFaces>::~CMapSort() {
  while (head) {
    Node* n = head->next;
    for (int*& l : head->value.faces) free(l);
    delete head;
    head = n;
  }
}

CMapSort<long long, TmpFaces>::Node* CMapSort<long long, TmpFaces>::operator[](long long key) {
  Node* last = nullptr;
  if (cursor) {
    const bool backwards = key < cursor->key;
    for (Node* n = cursor; n; n = backwards ? n->prev : n->next) {
      last = n;
      if (n->key == key) break;
    }
    cursor = last;
  } else {
    for (Node* n = head; n; n = n->next) {
      last = n;
      if (n->key == key) break;
    }
    cursor = tail;
  }
  if (last && last->key == key) return last;
  Node* node = new Node();
  node->key = key;
  if (last && last == head && head->next) {
    node->next = head;
    head->prev = node;
    head = node;
  } else {
    node->prev = tail;
    if (tail) tail->next = node;
    else head = node;
    tail = node;
  }
  count++;
  return node;
}

// ---------------------------------------------------------------- the builder

namespace {

struct Builder {
  CObject3D* mesh;
  uint32_t flags;
  Tiles tiles;
  bool split_masks;  // the split layout of the two-argument form
  CVertexBuffer* vb = nullptr;
  CMapSort<long long, TmpFaces> groups;
  int* tables[MG_PARTS] = {};  // split layout: mesh vertex -> buffer vertex per part
  int parts = 1;
  // A morphing mesh shares its vertices between the parts its face tags
  // number (a world object's light slots): each part keeps its own groups.
  bool shared_parts = (flags & VB_MORPH_KEYS) != 0;

  Builder(CObject3D* m, uint32_t f, Tiles t, bool masks)
      : mesh(m), flags(f), tiles(t), split_masks(masks), vb(new CVertexBuffer()) {}
  ~Builder() {
    for (int*& t : tables) free(t);
  }

  void file_face(CMapSort<long long, TmpFaces>::Node*& last, long long key, int part, int face) {
    if (!last || last->key != key) last = groups[key];
    TmpFaces& t = last->value;
    if (!t.faces[part]) t.faces[part] = static_cast<int*>(malloc(sizeof(int) * size_t(mesh->nFaces)));
    t.faces[part][t.counts[part]++] = face;
  }

  void shared_layout(bool morph_streams);
  void split_layout();
  void write_ranges(bool split);
  CIndicesSE* range(long long key, int first_face, int faces, int part, int lo, int hi) const;
};

void Builder::shared_layout(bool morph_streams) {
  const int streams = morph_streams ? mesh->nKeys : 0;
  // Every vertex gets its position (write_vertex), whatever the mask asks.
  vb->Type = (flags & ~MG_SHARED) | VB_POSITION;
  vb->InitForFill(mesh->nVertices, 3 * mesh->nFaces, streams);
  if (flags & MG_VERTEX_TABLE)
    vb->VertexSource = static_cast<int32_t*>(calloc(size_t(mesh->nVertices), sizeof(int32_t)));
  vb->LockVertices();
  for (int i = 0; i < mesh->nVertices; i++) write_vertex(vb, mesh, i, i, flags, true);
  const bool per_face = (flags & MG_KEY_BITS) != 0;
  if (shared_parts)
    for (int f = 0; f < mesh->nFaces; f++) parts = std::max(parts, part_of(mesh->Faces[f]) + 1);
  CMapSort<long long, TmpFaces>::Node* last = nullptr;
  for (int f = 0; f < mesh->nFaces; f++) {
    const CFace& face = mesh->Faces[f];
    if (per_face) {
      const int corner[3] = {face.n0, face.n1, face.n2};
      write_face_coordinates(vb, mesh, face, corner, flags, tiles);
    }
    file_face(last, group_key(face, flags, tiles), shared_parts ? part_of(face) : 0, f);
  }
  for (int k = 0; k < vb->nStreams; k++) {
    vb->LockStream(k);
    for (int i = 0; i < mesh->nVertices; i++) {
      vb->SetVertex(i, mesh->Keys[k][i].Stok);
      vb->SetNormal(i, mesh->Keys[k][i].Norm);
    }
    vb->UnlockStream();
  }
  vb->LockVertices();  // back to the main arrays, which write_ranges uploads
}

void Builder::split_layout() {
  parts = 1;
  for (int f = 0; f < mesh->nFaces; f++) parts = std::max(parts, part_of(mesh->Faces[f]) + 1);
  int total = 0;
  for (int p = 0; p < parts; p++) {
    tables[p] = static_cast<int*>(malloc(sizeof(int) * size_t(mesh->nVertices)));
    for (int i = 0; i < mesh->nVertices; i++) {
      mesh->Vertices[i].mark = 0;
      tables[p][i] = -1;
    }
    for (int f = 0; f < mesh->nFaces; f++) {
      const CFace& face = mesh->Faces[f];
      if (part_of(face) != p) continue;
      mesh->Vertices[face.n0].mark = mesh->Vertices[face.n1].mark = mesh->Vertices[face.n2].mark = 1;
    }
    for (int i = 0; i < mesh->nVertices; i++)
      if (mesh->Vertices[i].mark) tables[p][i] = total++;
  }
  vb->Type = flags | VB_POSITION;
  vb->InitForFill(total, 3 * mesh->nFaces, 0);
  if (flags & MG_VERTEX_TABLE) vb->VertexSource = static_cast<int32_t*>(calloc(size_t(total), sizeof(int32_t)));
  vb->LockVertices();
  for (int p = 0; p < parts; p++)
    for (int i = 0; i < mesh->nVertices; i++)
      if (tables[p][i] >= 0) write_vertex(vb, mesh, i, tables[p][i], flags, false);
  CMapSort<long long, TmpFaces>::Node* last = nullptr;
  for (int f = 0; f < mesh->nFaces; f++) {
    const CFace& face = mesh->Faces[f];
    const int p = part_of(face);
    const int corner[3] = {tables[p][face.n0], tables[p][face.n1], tables[p][face.n2]};
    write_face_coordinates(vb, mesh, face, corner, flags, tiles);
    file_face(last, group_key(face, flags, tiles), p, f);
  }
}

CIndicesSE* Builder::range(long long key, int first_face, int faces, int part, int lo, int hi) const {
  const long long texture_mask = split_masks ? 2047 : 1023;
  const long long other_mask = split_masks ? 511 : 1023;
  CIndicesSE* g = new CIndicesSE();
  g->start_index = 3 * first_face;
  g->end_index = g->start_index + 3 * faces;
  g->start_vertex = std::max(lo - 1, 0);
  g->end_vertex = std::min(hi + 1, vb->nVertices);
  g->nt = int32_t((key >> 24) & texture_mask);
  g->nt2 = (flags & MG_TEXTURE2_BITS) ? int32_t((key >> 13) & other_mask) : -1;
  if (flags & MG_LIGHTMAP1) g->nl = int32_t((key >> 13) & other_mask);
  if (flags & MG_LIGHTMAP2) g->nlv = int32_t((key >> 2) & other_mask);
  g->render_bits = int32_t(key & 3);
  g->part = part;
  g->tag = -1;
  g->strip = 0;
  return g;
}

void Builder::write_ranges(bool split) {
  int written = 0;
  for (auto* n = groups.head; n; n = n->next) {
    for (int p = 0; p < parts; p++) {
      const int count = n->value.counts[p];
      if (count == 0) continue;
      int lo = vb->nVertices, hi = -1;
      for (int k = 0; k < count; k++) {
        const CFace& face = mesh->Faces[n->value.faces[p][k]];
        const int c[3] = {split ? tables[p][face.n0] : face.n0, split ? tables[p][face.n1] : face.n1,
                          split ? tables[p][face.n2] : face.n2};
        vb->SetIndices(written + k, c[0], c[1], c[2]);
        for (int v : c) {
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
      }
      vb->Groups.Add(range(n->key, written, count, p, lo, hi));
      written += count;
    }
  }
  vb->HasGroups = 1;
  vb->UnlockVertices();
  vb->UnlockIndices();
}

// Every face shares texture and render bits (and the second texture when it
// is part of the key).
bool one_group(const CObject3D* mesh, uint32_t flags) {
  const CFace& a = mesh->Faces[0];
  for (int f = 1; f < mesh->nFaces; f++) {
    const CFace& b = mesh->Faces[f];
    if (b.nT != a.nT || b.flag != a.flag) return false;
    if ((flags & VB_MORPH_KEYS) && part_of(b) != part_of(a)) return false;
    if ((flags & MG_TEXTURE2_KEY) && b.nT2 != a.nT2) return false;
  }
  return true;
}

CVertexBuffer* single_group(CObject3D* mesh, uint32_t flags) {
  CVertexBuffer* vb = new CVertexBuffer();
  vb->CreateFrom2(mesh, int(flags & ~MG_SHARED));
  CIndicesSE* g = new CIndicesSE();
  g->start_index = 0;
  g->end_index = 3 * mesh->nFaces;
  g->start_vertex = 0;
  g->end_vertex = mesh->nVertices;
  g->nt = mesh->Faces[0].nT;
  g->nt2 = (flags & MG_TEXTURE2_KEY) ? mesh->Faces[0].nT2 : -1;
  g->render_bits = mesh->Faces[0].flag;
  if (flags & VB_MORPH_KEYS) g->part = part_of(mesh->Faces[0]);
  g->tag = -1;
  vb->Groups.Add(g);
  vb->HasGroups = 1;
  return vb;
}

}  // namespace

CVertexBuffer* C3DAPIBASE::CreateMultiGroupFrom(CObject3D* mesh, unsigned int flags) {
  CLightmap** tiles = AtlasTiles();
  CVertexBuffer* vb = CreateMultiGroupFrom(mesh, flags, tiles, true);
  free(tiles);
  return vb;
}

CVertexBuffer* C3DAPIBASE::CreateMultiGroupFrom(CObject3D* mesh, unsigned int flags, CLightmap** tiles) {
  return CreateMultiGroupFrom(mesh, flags, tiles, false);
}

CVertexBuffer* C3DAPIBASE::CreateMultiGroupFrom(CObject3D* mesh, unsigned int flags, CLightmap** tiles,
                                                bool atlas) {
  if (!mesh || mesh->nFaces <= 0 || mesh->nVertices <= 0 || !mesh->Vertices || !mesh->Faces) return nullptr;
  if (atlas && (flags & MG_SINGLE_MASK) == MG_SHARED && one_group(mesh, flags)) return single_group(mesh, flags);
  Builder b(mesh, flags, {tiles, count_tiles(tiles)}, atlas && !(flags & MG_SHARED));
  const bool shared = (flags & MG_SHARED) || (atlas && (flags & VB_MORPH_KEYS));
  if (shared) b.shared_layout(atlas && (flags & VB_MORPH_KEYS));
  else b.split_layout();
  b.write_ranges(!shared);
  return b.vb;
}

CVertexBuffer* C3DAPIBASE::CreatePointCloudVertexBuffer(CObject3D* mesh, unsigned int) {
  if (!mesh || mesh->nVertices <= 0 || !mesh->Vertices) return nullptr;
  static const CVector2 kCorner[3] = {{0.5f, -0.5f}, {1.3660254f, 1.0f}, {-0.3660254f, 1.0f}};
  CVertexBuffer* vb = new CVertexBuffer();
  vb->Type = MG_POINT_CLOUD_FORMAT;
  vb->Init(3 * mesh->nVertices, 3 * mesh->nVertices, 0);
  vb->LockVertices();
  for (int i = 0; i < mesh->nVertices; i++) {
    const CVertex& v = mesh->Vertices[i];
    for (int c = 0; c < 3; c++) {
      vb->SetVertex(3 * i + c, v.Stok);
      vb->SetColor(3 * i + c, v.Diffuse.r, v.Diffuse.g, v.Diffuse.b, v.Diffuse.a);
      vb->SetTexCoo(3 * i + c, kCorner[c]);
    }
    vb->SetIndices(i, 3 * i, 3 * i + 2, 3 * i + 1);
  }
  vb->UnlockVertices();
  vb->UnlockIndices();
  return vb;
}

// ---------------------------------------------------------------- strips

namespace {

// The face across the edge (a, b), given as the face's neighbour slot k.
int neighbour(const CFace& f, int k) { return k == 0 ? f.nf01 : k == 1 ? f.nf12 : f.nf20; }

// Slot of the edge of face f that joins a and b in that order; -1 none.
int edge_slot(const CFace& f, int a, int b) {
  const int v[3] = {f.n0, f.n1, f.n2};
  for (int k = 0; k < 3; k++)
    if (v[k] == a && v[(k + 1) % 3] == b) return k;
  return -1;
}

}  // namespace

int GetListIndexGroupStrip(CObject3D* mesh, int* out, int face) {
  if (!mesh || !out || face < 0 || face >= mesh->nFaces) return 0;
  CFace* f = &mesh->Faces[face];
  if (f->tag) return 0;
  int n = 0;
  out[n++] = f->n0;
  out[n++] = f->n1;
  out[n++] = f->n2;
  f->tag = 1;
  int next = neighbour(*f, 1);
  for (int step = 0; next >= 0 && next < mesh->nFaces && n < 3 * mesh->nFaces; step++) {
    CFace* g = &mesh->Faces[next];
    if (g->tag) break;
    const int a = out[n - 2], b = out[n - 1];
    const int k = (step % 2 == 0) ? edge_slot(*g, b, a) : edge_slot(*g, a, b);
    if (k < 0) break;
    const int v[3] = {g->n0, g->n1, g->n2};
    out[n++] = v[(k + 2) % 3];
    g->tag = 1;
    // The strip goes on across the edge of the new vertex and the one
    // before it, which sits on the other side of the face at every turn.
    next = neighbour(*g, step % 2 == 0 ? (k + 2) % 3 : (k + 1) % 3);
  }
  return n;
}
