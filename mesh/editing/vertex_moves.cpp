// Tagged-vertex moves, extrusion of the selected faces, averaged normals
// of coincident marked vertices and origin moves.
#include "mesh/editing/vertex_moves.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "mesh/editing/repair.h"
#include "mesh/object3d.h"

namespace {

CVector move_unit(CVector v) {
  v.Normalise();
  return v;
}

CVector move_axis(const CVector& n, int k) {
  CVector e;
  e.Base(n, k);
  return move_unit(e);
}

// The ring: untagged vertices of a face with at least one tagged corner.
std::vector<uint8_t> move_ring_of(CObject3D* o) {
  o->Modified = 1;
  std::vector<uint8_t> ring(size_t(o->nVertices), 0);
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    const int c[3] = {F.n0, F.n1, F.n2};
    if (!o->Vertices[c[0]].tag && !o->Vertices[c[1]].tag && !o->Vertices[c[2]].tag) continue;
    for (int v : c)
      if (!o->Vertices[v].tag) ring[size_t(v)] = 1;
  }
  return ring;
}

// The keys a move reaches: [first, last).
void move_key_range(const CObject3D* o, VertexMoveKeys k, int& first, int& last) {
  const int n = std::clamp(o->nKeys, 0, MESH_MAX_KEYS);
  if (!k.shift) {
    first = 0, last = n;
  } else if (k.currentKey >= 0 && k.currentKey < n) {
    first = k.currentKey, last = k.currentKey + 1;
  } else {
    first = last = 0;
  }
}

bool move_usable(const CObject3D* o) { return o && o->nVertices > 0 && MeshFacesSound(o); }

void move_apply_origin(CObject3D* o, bool highest) {
  if (!o) return;
  o->Modified = 1;
  if (o->nVertices <= 0 || !o->Vertices) return;
  float m = o->Vertices[0].Stok.y;
  for (int v = 1; v < o->nVertices; v++)
    m = highest ? std::max(m, o->Vertices[v].Stok.y) : std::min(m, o->Vertices[v].Stok.y);
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].Stok.y -= m;
  const int keys = std::clamp(o->nKeys, 0, MESH_MAX_KEYS);
  for (int k = 0; k < keys; k++)
    if (o->Keys[k])
      for (int v = 0; v < o->nVertices; v++) o->Keys[k][v].Stok.y -= m;
  o->Coo.y += m;
}

}  // namespace

void MoveVerticesN(CObject3D* o, CVector d, VertexMoveKeys keys) {
  if (!move_usable(o)) return;
  const std::vector<uint8_t> ring = move_ring_of(o);
  const int n = o->nVertices;
  std::vector<CVector> N(size_t(n), CVector{0, 0, 0});
  std::vector<uint8_t> flagged(size_t(n), 0);
  for (int v = 0; v < n; v++) o->Vertices[v].Calc2 = o->Vertices[v].Stok;
  const CVector D = d * 0.25f;
  bool selection = false;
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    if (!F.tag2) continue;
    selection = true;
    for (int c : {F.n0, F.n1, F.n2}) N[size_t(c)] = F.Norm, flagged[size_t(c)] = 1;
  }
  if (selection) {
    // A tagged vertex off the selected faces takes the normal of the last
    // flagged vertex at its place (a seam copy of a selected corner).
    std::vector<int> flags;
    for (int v = 0; v < n; v++)
      if (flagged[size_t(v)]) flags.push_back(v);
    for (int j = 0; j < n; j++) {
      if (!o->Vertices[j].tag || flagged[size_t(j)]) continue;
      for (auto it = flags.rbegin(); it != flags.rend(); ++it)
        if ((o->Vertices[*it].Stok - o->Vertices[j].Stok).NormeCarree() < SMALLF) {
          N[size_t(j)] = N[size_t(*it)];
          break;
        }
    }
  } else {
    for (int v = 0; v < n; v++) N[size_t(v)] = o->Vertices[v].Norm;
  }
  const auto in_frame = [&D](const CVector& normal) {
    return move_axis(normal, 0) * D.x + move_unit(normal) * D.y + move_axis(normal, 1) * D.z;
  };
  int first = 0, last = 0;
  move_key_range(o, keys, first, last);
  for (int v = 0; v < n; v++) {
    if (!o->Vertices[v].tag) continue;
    o->Vertices[v].Stok += in_frame(N[size_t(v)]);
    for (int k = first; k < last; k++) {
      if (!o->Keys[k]) continue;
      CShortVertex& kv = o->Keys[k][v];
      kv.Stok += in_frame(selection ? N[size_t(v)] : kv.Norm);
    }
  }
  if (keys.shift && o->nKeys == 0) {
    const CVector H = D * 0.5f;
    for (int v = 0; v < n; v++)
      if (ring[size_t(v)])
        o->Vertices[v].Stok += move_axis(N[size_t(v)], 0) * H.x + move_unit(N[size_t(v)]) * H.y + move_axis(N[size_t(v)], 1) * H.z;
  }
  o->CalculateNormals(-1);
}

void MoveTaggedQuarter(CObject3D* o, CVector d, VertexMoveKeys keys) {
  if (!o || o->nVertices <= 0 || !o->Vertices) return;
  const CVector D = d * 0.25f;
  int first = 0, last = 0;
  move_key_range(o, keys, first, last);
  for (int v = 0; v < o->nVertices; v++) {
    CVertex& x = o->Vertices[v];
    if (!x.tag) continue;
    x.Stok += D;
    if (first >= last) continue;
    // The move in the vertex's own normal frame, carried into each key's.
    const float c0 = dot(move_axis(x.Norm, 0), D), c1 = dot(move_axis(x.Norm, 1), D), cn = dot(move_unit(x.Norm), D);
    for (int k = first; k < last; k++) {
      if (!o->Keys[k]) continue;
      CShortVertex& kv = o->Keys[k][v];
      kv.Stok += move_axis(kv.Norm, 0) * c0 + move_axis(kv.Norm, 1) * c1 + move_unit(kv.Norm) * cn;
    }
  }
}

void MoveVertices(CObject3D* o, CVector d, VertexMoveKeys keys) {
  if (!move_usable(o)) return;
  const std::vector<uint8_t> ring = move_ring_of(o);
  MoveTaggedQuarter(o, d, keys);
  if (keys.shift && o->nKeys == 0)
    for (int v = 0; v < o->nVertices; v++)
      if (ring[size_t(v)]) o->Vertices[v].Stok += d * 0.125f;
  // The normals' computation may use the vertex tags: they come back.
  std::vector<int> tags(size_t(o->nVertices));
  for (int v = 0; v < o->nVertices; v++) tags[size_t(v)] = o->Vertices[v].tag;
  o->CalculateNormals(-1);
  for (int v = 0; v < o->nVertices; v++) o->Vertices[v].tag = tags[size_t(v)];
}

CVector NormalTemp777(const CObject3D* o, int a) {
  const CVector zero{0, 0, 0};
  if (!o || a < 0 || a >= o->nVertices) return zero;
  const CVector P = o->Vertices[a].Calc2;
  for (int pass = 0; pass < 2; pass++) {
    CVector sum = zero;
    int n = 0;
    for (int v = 0; v < o->nVertices; v++) {
      const CVertex& x = o->Vertices[v];
      if ((pass == 0 && x.mark != 777) || (x.Calc2 - P).Norme() >= SMALLF2) continue;
      sum += x.Norm;
      n++;
    }
    if (n) return sum * (1.0f / float(n));
  }
  return zero;
}

CVector NormalTemp777K(const CObject3D* o, int key, int a) {
  const CVector zero{0, 0, 0};
  if (!o || a < 0 || a >= o->nVertices || key < 0 || key >= std::clamp(o->nKeys, 0, MESH_MAX_KEYS) || !o->Keys[key])
    return zero;
  const CVector P = o->Vertices[a].Calc2;
  CVector sum = zero;
  int n = 0;
  for (int v = 0; v < o->nVertices; v++) {
    const CVertex& x = o->Vertices[v];
    if (x.mark != 777 || (x.Calc2 - P).Norme() >= SMALLF2) continue;
    sum += o->Keys[key][v].Norm;
    n++;
  }
  return n ? sum * (1.0f / float(n)) : zero;
}

CObject3D* Extrude(CObject3D* o) {
  if (!o || !MeshFacesSound(o)) return nullptr;
  const CVector coo = o->Coo, rot = o->Rot;
  o->SetFaces();
  o->SetMappingFacesFromVertices();
  const int nv = o->nVertices;
  std::vector<int> q(size_t(nv), -1);
  for (int v = 0; v < nv; v++) o->Vertices[v].mark = 0;
  // The side faces take the fields of the last selected face (its texture
  // above all), with tag, mark and selection cleared.
  CFace side{};
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    if (!F.tag2) continue;
    side = F;
    for (int c : {F.n0, F.n1, F.n2}) o->Vertices[c].mark = 1;
  }
  int m = 0;
  for (int v = 0; v < nv; v++)
    if (o->Vertices[v].mark) q[size_t(v)] = nv + m++;
  // The border of the selection: each directed edge closes its open
  // reverse, else stays open; the open ones in the order they came.
  struct Open {
    int a, b;
    bool closed;
  };
  std::vector<Open> open;
  std::unordered_map<uint64_t, size_t> pending;
  const auto key = [](int a, int b) { return (uint64_t(uint32_t(a)) << 32) | uint32_t(b); };
  for (int f = 0; f < o->nFaces; f++) {
    const CFace& F = o->Faces[f];
    if (!F.tag2) continue;
    const int c[3] = {F.n0, F.n1, F.n2};
    for (int e = 0; e < 3; e++) {
      const int a = c[e], b = c[(e + 1) % 3];
      const auto rev = pending.find(key(b, a));
      if (rev != pending.end()) {
        open[rev->second].closed = true;
        pending.erase(rev);
      } else {
        pending[key(a, b)] = open.size();
        open.push_back({a, b, false});
      }
    }
  }
  side.tag = 0;
  side.mark = 0;
  side.tag2 = 0;
  std::vector<Open> border;
  for (const Open& e : open)
    if (!e.closed) border.push_back(e);
  const long long E = (long long)border.size();
  const long long vertices = nv + m + 4 * E, faces = o->nFaces + 2 * E;
  if (vertices > 0x7fffffff || faces > 0x7fffffff) return nullptr;
  auto* r = new CObject3D;
  r->Init(int(vertices), int(faces));
  for (int v = 0; v < nv; v++) {
    r->Vertices[v] = o->Vertices[v];
    r->Vertices[v].tag = 0;
    if (q[size_t(v)] >= 0) {
      r->Vertices[q[size_t(v)]] = o->Vertices[v];
      r->Vertices[q[size_t(v)]].tag = 1;
    }
  }
  int at = 0;
  for (int f = 0; f < o->nFaces; f++)
    if (!o->Faces[f].tag2) {
      r->Faces[at] = o->Faces[f];
      r->Faces[at++].tag2 = 0;
    }
  for (int f = 0; f < o->nFaces; f++)
    if (o->Faces[f].tag2) {
      CFace F = o->Faces[f];
      F.Init(q[size_t(F.n0)], q[size_t(F.n1)], q[size_t(F.n2)]);
      F.tag2 = 1;
      r->Faces[at++] = F;
    }
  int B = nv + m;
  for (const Open& e : border) {
    const int qa = q[size_t(e.a)], qb = q[size_t(e.b)];
    r->Vertices[B] = r->Vertices[e.a], r->Vertices[B].tag = 0;
    r->Vertices[B + 1] = r->Vertices[e.b], r->Vertices[B + 1].tag = 0;
    r->Vertices[B + 2] = r->Vertices[qb], r->Vertices[B + 2].tag = 1;
    r->Vertices[B + 3] = r->Vertices[qa], r->Vertices[B + 3].tag = 1;
    const CVector2 ma = o->Vertices[e.a].Map, mb = o->Vertices[e.b].Map;
    const CVector2 p{ma.y - mb.y, mb.x - ma.x};
    const CVector2 mbp{mb.x + p.x, mb.y + p.y}, map{ma.x + p.x, ma.y + p.y};
    for (int k = 0; k < 2; k++) {
      CFace F = side;
      if (k == 0) F.Init(B, B + 1, B + 2), F.mp0 = ma, F.mp1 = mb, F.mp2 = mbp;
      else F.Init(B, B + 2, B + 3), F.mp0 = ma, F.mp1 = mbp, F.mp2 = map;
      r->Faces[at++] = F;
    }
    B += 4;
  }
  r->SetFaces();
  r->CalculateNormals(-1);
  r->Coo = coo;
  r->Rot = rot;
  for (int f = 0; f < r->nFaces; f++) r->Faces[f].tag = 0, r->Faces[f].mark = 0;
  for (int v = 0; v < r->nVertices; v++) r->Vertices[v].mark = 0;
  // Splitting the side faces' own mappings off their vertices renumbers
  // the tags (corner counts): the cap's tags are kept through it.
  std::vector<int> tags(size_t(r->nVertices));
  for (int v = 0; v < r->nVertices; v++) tags[size_t(v)] = r->Vertices[v].tag;
  r->SetMappingVerticesFromFaces();
  for (int v = 0; v < r->nVertices; v++) r->Vertices[v].tag = v < int(tags.size()) ? tags[size_t(v)] : 0;
  naming(r->Name, o->Name);
  r->InheritSettings(o);
  r->Coo = coo;
  r->Rot = rot;
  for (int k = 0; k < 24 && k < 32; k++) r->Params[k] = o->Params[k];
  r->Attribut4 = o->Attribut4;
  r->BaseObject = o->BaseObject;
  return r;
}

void ApplyToGround(CObject3D* o) { move_apply_origin(o, true); }
void ApplyToTop(CObject3D* o) { move_apply_origin(o, false); }
