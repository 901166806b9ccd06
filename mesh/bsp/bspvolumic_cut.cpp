// The working maps of a volume and the cutting of face maps along its
// planes: by every plane of the plane list, or down the tree cell by cell.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "mesh/bsp/bspvolumic.h"

namespace {

// How one strategy picks the lone vertex and when it cuts.
struct CutRule {
  bool largest;     // the lone vertex is the one farthest on its side (else the first)
  bool strictLone;  // s * d must pass s * e strictly (else s * d >= s * e)
  float graze;      // parameters this close to 0 or 1 count as the end point
  bool snap;        // a parameter near an end reuses that vertex
};

// The lone vertex of a straddling face, or -1.
int Lone(const float d[3], int n, float e, const CutRule& r) {
  const float s = n == 1 ? 1.0f : -1.0f;
  int L = -1;
  for (int i = 0; i < 3; i++) {
    bool ok = r.strictLone ? s * d[i] > s * e : s * d[i] >= s * e;
    if (!ok) continue;
    if (L < 0) L = i;
    else if (r.largest && s * d[i] > s * d[L]) L = i;
    if (!r.largest) break;
  }
  return L;
}

// All three corners within SMALLF of the plane.
bool OnPlane(const float d[3]) {
  return std::fabs(d[0]) <= SMALLF && std::fabs(d[1]) <= SMALLF && std::fabs(d[2]) <= SMALLF;
}

bool IsSplit(const CBSPNode* n) { return n && n->type == BSPV_SPLIT; }

}  // namespace

void CBSPVolumic::UseArrays(CShortFaceMap* faces, int faceCap, CShortVertexMap* vertices, int vertexCap) {
  ownFaces_.clear();
  ownVertices_.clear();
  lent_ = true;
  faceMaps = faces;
  vertexMaps = vertices;
  faceMapCapacity = faces ? (faceCap > 0 ? faceCap : 0) : 0;
  vertexMapCapacity = vertices ? (vertexCap > 0 ? vertexCap : 0) : 0;
  nbFaceMaps = nbVertexMaps = 0;
  overflow = false;
}

void CBSPVolumic::ClearMaps() {
  ownFaces_.clear();
  ownFaces_.shrink_to_fit();
  ownVertices_.clear();
  ownVertices_.shrink_to_fit();
  lent_ = false;
  faceMaps = nullptr;
  vertexMaps = nullptr;
  faceMapCapacity = vertexMapCapacity = 0;
  nbFaceMaps = nbVertexMaps = 0;
  overflow = false;
}

// Both append through one rule: lent arrays stop at their capacity, owned
// storage grows to BSPV_MAX_MAPS.
template <class T>
static int Append(const T& value, int& count, int& capacity, T*& data, std::vector<T>& own, bool lent, bool& overflow) {
  if (count >= capacity) {
    if (lent || count >= BSPV_MAX_MAPS) {
      overflow = true;
      return -1;
    }
    int64_t grown = capacity < 64 ? 64 : int64_t(capacity) * 2;
    if (grown > BSPV_MAX_MAPS) grown = BSPV_MAX_MAPS;
    own.resize((size_t)grown);
    data = own.data();
    capacity = (int)grown;
  }
  data[count] = value;
  return count++;
}

int CBSPVolumic::AddVertexMap(const CShortVertexMap& v) {
  return Append(v, nbVertexMaps, vertexMapCapacity, vertexMaps, ownVertices_, lent_, overflow);
}

int CBSPVolumic::AddFaceMap(const CShortFaceMap& f) {
  return Append(f, nbFaceMaps, faceMapCapacity, faceMaps, ownFaces_, lent_, overflow);
}

int CBSPVolumic::NewVertex(int from, int to, float t, bool mapping) {
  const CShortVertexMap& L = vertexMaps[from];
  const CShortVertexMap& A = vertexMaps[to];
  CShortVertexMap v{};
  v.position = L.position + t * (A.position - L.position);
  v.calc = L.calc + t * (A.calc - L.calc);
  if (mapping) {
    v.mapping[0] = L.mapping[0] + t * (A.mapping[0] - L.mapping[0]);
    v.mapping[1] = L.mapping[1] + t * (A.mapping[1] - L.mapping[1]);
    // Past the middle the segment's start still gives the source.
    v.source = t > 0.5f ? L.source : A.source;
  }
  return AddVertexMap(v);
}

// Face f = (L, A, B) becomes (L, P1, P2); (P2, P1, A) and (P2, A, B) are
// appended with f's other fields.
bool CBSPVolumic::SplitFace(int f, int lone, int p1, int p2) {
  if (p1 < 0 || p2 < 0) return false;
  CShortFaceMap F = faceMaps[f];
  const int L = F.index[lone], A = F.index[(lone + 1) % 3], B = F.index[(lone + 2) % 3];
  CShortFaceMap f1 = F, f2 = F;
  f1.index[0] = p2, f1.index[1] = p1, f1.index[2] = A;
  f2.index[0] = p2, f2.index[1] = A, f2.index[2] = B;
  if (AddFaceMap(f1) < 0 || AddFaceMap(f2) < 0) return false;
  CShortFaceMap& G = faceMaps[f];
  G.index[0] = L, G.index[1] = p1, G.index[2] = p2;
  return true;
}

template <bool Mapping>
int CBSPVolumic::CutByPlanes(int i0, int k, float x) {
  const float e = x * SMALLF;
  const CutRule rule = Mapping ? CutRule{false, false, SMALLF, true} : CutRule{true, true, SMALLF2, true};
  if (k > nbFaceMaps) k = nbFaceMaps;
  for (int i = i0 < 0 ? 0 : i0; i < plans.count && !overflow; i++) {
    const CPlane P = plans[i]->data;
    for (int v = 0; v < nbVertexMaps; v++) vertexMaps[v].distance = P.Distance(vertexMaps[v].calc);
    // The pieces this plane makes are cut by the following planes only.
    const int kPlane = k;
    for (int f = 0; f < kPlane && !overflow; f++) {
      const int* idx = faceMaps[f].index;
      float d[3];
      int n = 0;
      for (int c = 0; c < 3; c++) {
        d[c] = vertexMaps[idx[c]].distance;
        n += d[c] > e;
      }
      if (n != 1 && n != 2) continue;
      // The unmapped cut takes its lone vertex among those past -SMALLF on
      // its side (s * d > -s * SMALLF).
      int L = Lone(d, n, Mapping ? e : -SMALLF, rule);
      if (L < 0) continue;
      const int A = (L + 1) % 3, B = (L + 2) % 3;
      const float t1 = d[L] / (d[L] - d[A]), t2 = d[L] / (d[L] - d[B]);
      if (!Mapping && !((t1 >= SMALLF3 || t2 >= SMALLF3) && (1 - t1 >= SMALLF3 || 1 - t2 >= SMALLF3))) continue;
      auto point = [&](int end, float t) {
        if (t < rule.graze) return idx[L];
        if (t > 1 - rule.graze) return idx[end];
        int nv = NewVertex(idx[L], idx[end], t, Mapping);
        if (nv >= 0) vertexMaps[nv].distance = P.Distance(vertexMaps[nv].calc);
        return nv;
      };
      int p1 = point(A, t1);
      int p2 = p1 < 0 ? -1 : point(B, t2);
      if (!SplitFace(f, L, p1, p2)) break;
      k += 2;
    }
  }
  return k;
}

int CBSPVolumic::CutFacesMap(int i0, int count, float x) { return CutByPlanes<true>(i0, count, x); }

int CBSPVolumic::CutFaces(int i0, int count, float x) { return CutByPlanes<false>(i0, count, x); }

template <bool Mapping>
void CBSPVolumic::Classify(int side0, int depth0, CBSPNode* node0, float x) {
  const float e = x * SMALLF;
  const CutRule rule = Mapping ? CutRule{false, false, SMALLF, true} : CutRule{true, true, SMALLF3, false};
  struct Work {
    int side, depth;
    CBSPNode* node;
  };
  // The faces of each cell code, in ascending face order: a node takes the
  // faces whose tag is its cell's code, whichever subtree gave it to them,
  // without scanning every face map at every node (a deep chain of planes
  // made that quadratic). Faces with negative tags are settled and never
  // taken again.
  std::unordered_map<int, std::vector<int>> cells;
  for (int f = 0; f < nbFaceMaps; f++)
    if (faceMaps[f].tag >= 0) cells[faceMaps[f].tag].push_back(f);
  // A vertex's distance to the current node's plane is known when its
  // stamp is the node's number; the flags are written once at the end, as
  // the last node left them.
  std::vector<int> stamp((size_t)nbVertexMaps, -1);
  int node = -1;
  std::vector<int> taken, kept, newFront, newBack;
  std::vector<Work> stack;
  if (node0) stack.push_back({side0, depth0, node0});
  while (!stack.empty() && !overflow) {
    const Work w = stack.back();
    stack.pop_back();
    const int cell = 2 * w.depth + w.side;
    auto found = cells.find(cell);
    taken.clear();
    if (found != cells.end()) taken.swap(found->second);
    if (w.node->type != BSPV_SPLIT) {
      const int mark = w.node->type == BSPV_IN ? -1 : -2;
      for (int f : taken) faceMaps[f].tag = mark;
      continue;
    }
    const CBSPNode& N = *w.node;
    const int frontTag = 2 * (w.depth + 1) + 1, backTag = 2 * (w.depth + 1);
    std::vector<int>& front = cells[frontTag];
    std::vector<int>& back = cells[backTag];
    // Faces already holding a side's code (left by another subtree) come
    // before the ones this node adds; faces made here come after all.
    const size_t frontHad = front.size(), backHad = back.size();
    newFront.clear();
    newBack.clear();
    node++;
    auto distance = [&](int v) {
      if (stamp[(size_t)v] != node) {
        CShortVertexMap& m = vertexMaps[v];
        m.distance = N.Distance(m.calc);
        stamp[(size_t)v] = node;
      }
      return vertexMaps[v].distance;
    };
    auto settle = [&](int f, bool toFront) {
      faceMaps[f].tag = toFront ? frontTag : backTag;
      (toFront ? front : back).push_back(f);
    };
    int nFront = 0, nBack = 0;
    kept.clear();
    size_t next = 0;
    for (; next < taken.size() && !overflow; next++) {
      const int f = taken[next];
      int idx[3] = {faceMaps[f].index[0], faceMaps[f].index[1], faceMaps[f].index[2]};
      float d[3];
      int n = 0;
      for (int c = 0; c < 3; c++) {
        d[c] = distance(idx[c]);
        n += d[c] > e;
      }
      if (n == 3 || n == 0) {
        bool toFront = n == 3;
        if (cutCoplanarBeyond && OnPlane(d)) {
          const CBSPNode* here = toFront ? N.left : N.right;
          const CBSPNode* other = toFront ? N.right : N.left;
          if (!IsSplit(here) && IsSplit(other)) toFront = !toFront;
        }
        settle(f, toFront);
        (toFront ? nFront : nBack)++;
        continue;
      }
      int L = Lone(d, n, e, rule);
      if (L < 0) {
        kept.push_back(f);
        continue;
      }
      const bool loneFront = n == 1;
      const int A = (L + 1) % 3, B = (L + 2) % 3;
      const float t1 = d[L] / (d[L] - d[A]), t2 = d[L] / (d[L] - d[B]);
      const float g = rule.graze;
      bool toOther, toLone = false;
      if (Mapping)
        toOther = (t1 < g && t2 < g) || (t1 < g && 1 - t2 < g) || (1 - t1 < g && t2 < g);
      else
        toOther = t1 < g && t2 < g;
      if (!toOther) toLone = 1 - t1 < g && 1 - t2 < g;
      if (toOther || toLone) {
        bool toFront = toOther ? !loneFront : loneFront;
        settle(f, toFront);
        (toFront ? nFront : nBack)++;
        continue;
      }
      auto point = [&](int end, float t) {
        if (rule.snap && t < g) return idx[L];
        if (rule.snap && t > 1 - g) return idx[end];
        int nv = NewVertex(idx[L], idx[end], t, Mapping);
        if (nv >= 0) {
          vertexMaps[nv].distance = N.Distance(vertexMaps[nv].calc);
          stamp.push_back(node);
        }
        return nv;
      };
      int p1 = point(A, t1);
      int p2 = p1 < 0 ? -1 : point(B, t2);
      if (!SplitFace(f, L, p1, p2)) break;
      settle(f, loneFront);
      for (int made : {nbFaceMaps - 2, nbFaceMaps - 1}) {
        faceMaps[made].tag = loneFront ? backTag : frontTag;
        (loneFront ? newBack : newFront).push_back(made);
      }
      (loneFront ? nFront : nBack)++;
      (loneFront ? nBack : nFront) += 2;
    }
    // Faces no plane test placed keep the cell's code, as do those a full
    // storage left untouched.
    kept.insert(kept.end(), taken.begin() + (ptrdiff_t)std::min(next, taken.size()), taken.end());
    auto join = [](std::vector<int>& to, size_t had, const std::vector<int>& made) {
      std::inplace_merge(to.begin(), to.begin() + (ptrdiff_t)had, to.end());
      to.insert(to.end(), made.begin(), made.end());
    };
    if (!kept.empty()) {
      std::vector<int>& stay = cells[cell];
      const size_t had = stay.size();
      stay.insert(stay.end(), kept.begin(), kept.end());
      std::inplace_merge(stay.begin(), stay.begin() + (ptrdiff_t)had, stay.end());
    }
    join(front, frontHad, newFront);
    join(back, backHad, newBack);
    // The front subtree runs to its end before the back one: cell codes
    // repeat across subtrees, so each cell's faces must be settled first.
    if (nBack > 0 && N.right) stack.push_back({0, w.depth + 1, N.right});
    if (nFront > 0 && N.left) stack.push_back({1, w.depth + 1, N.left});
  }
  if (node >= 0)
    for (int v = 0; v < nbVertexMaps; v++) vertexMaps[v].computed = stamp[(size_t)v] == node ? 1 : 0;
}

void CBSPVolumic::InOut(int side, int depth, CBSPNode* node, float x) { Classify<true>(side, depth, node, x); }

void CBSPVolumic::InOutNoMap(int side, int depth, CBSPNode* node, float x) { Classify<false>(side, depth, node, x); }

void _Box(const CBSPVolumic* volume, const CShortFaceMap* f, CVector* min, CVector* max) {
  *min = {10000, 10000, 10000};
  *max = {-10000, -10000, -10000};
  for (int c = 0; c < 3; c++) {
    const CVector& p = volume->vertexMaps[f->index[c]].calc;
    *min = {std::fmin(min->x, p.x), std::fmin(min->y, p.y), std::fmin(min->z, p.z)};
    *max = {std::fmax(max->x, p.x), std::fmax(max->y, p.y), std::fmax(max->z, p.z)};
  }
}
