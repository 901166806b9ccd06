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
// storage grows to `limit` (at most BSPV_MAX_MAPS).
template <class T>
static int Append(const T& value, int& count, int& capacity, T*& data, std::vector<T>& own, bool lent, int64_t limit,
                  bool& overflow) {
  if (limit > BSPV_MAX_MAPS) limit = BSPV_MAX_MAPS;
  if (count >= capacity || (!lent && count >= limit)) {
    if (lent || count >= limit) {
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
  return Append(v, nbVertexMaps, vertexMapCapacity, vertexMaps, ownVertices_, lent_, mapLimit, overflow);
}

int CBSPVolumic::AddFaceMap(const CShortFaceMap& f) {
  return Append(f, nbFaceMaps, faceMapCapacity, faceMaps, ownFaces_, lent_, mapLimit, overflow);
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
  for (int i = i0 < 0 ? 0 : i0; i < plans.count && !Abandoned(); i++) {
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

// Classifies the face maps of a cell down a tree: each split node places
// the faces of its cell on its sides, cutting those it crosses, and each
// leaf marks what reaches it in (-1) or out (-2).
template <bool Mapping>
class CellClassifier {
 public:
  CellClassifier(CBSPVolumic& v, float x)
      : v_(v), e_(x * SMALLF),
        rule_(Mapping ? CutRule{false, false, SMALLF, true} : CutRule{true, true, SMALLF3, false}),
        stamp_((size_t)v.nbVertexMaps, -1) {
    // The faces of each cell code, in ascending face order: a node takes
    // the faces whose tag is its cell's code, whichever subtree gave it to
    // them, without scanning every face map at every node (a deep chain of
    // planes made that quadratic). Faces with negative tags are settled and
    // never taken again.
    for (int f = 0; f < v.nbFaceMaps; f++)
      if (v.faceMaps[f].tag >= 0) cells_[v.faceMaps[f].tag].push_back(f);
  }

  void Run(int side0, int depth0, CBSPNode* node0) {
    std::vector<Work> stack;
    if (node0) stack.push_back({side0, depth0, node0});
    while (!stack.empty() && !v_.Abandoned()) {
      const Work w = stack.back();
      stack.pop_back();
      TakeCell(2 * w.depth + w.side);
      if (w.node->type != BSPV_SPLIT) {
        const int mark = w.node->type == BSPV_IN ? -1 : -2;
        for (int f : taken_) v_.faceMaps[f].tag = mark;
        continue;
      }
      SplitCell(w);
      // The front subtree runs to its end before the back one: cell codes
      // repeat across subtrees, so each cell's faces must be settled first.
      const CBSPNode& N = *w.node;
      if (nBack_ > 0 && N.right) stack.push_back({0, w.depth + 1, N.right});
      if (nFront_ > 0 && N.left) stack.push_back({1, w.depth + 1, N.left});
    }
    // A vertex's flag says whether its distance is the last node's.
    if (nodeNo_ >= 0)
      for (int i = 0; i < v_.nbVertexMaps; i++) v_.vertexMaps[i].computed = stamp_[(size_t)i] == nodeNo_ ? 1 : 0;
  }

 private:
  struct Work {
    int side, depth;
    CBSPNode* node;
  };

  void TakeCell(int cell) {
    cell_ = cell;
    taken_.clear();
    if (auto found = cells_.find(cell); found != cells_.end()) taken_.swap(found->second);
  }

  // A vertex's distance to the current node's plane is known when its
  // stamp is the node's number.
  float Distance(int i) {
    if (stamp_[(size_t)i] != nodeNo_) {
      CShortVertexMap& m = v_.vertexMaps[i];
      m.distance = node_->Distance(m.calc);
      stamp_[(size_t)i] = nodeNo_;
    }
    return v_.vertexMaps[i].distance;
  }

  void Settle(int f, bool toFront) {
    v_.faceMaps[f].tag = toFront ? frontTag_ : backTag_;
    (toFront ? *front_ : *back_).push_back(f);
    (toFront ? nFront_ : nBack_)++;
  }

  // Places the cell's faces on the node's sides.
  void SplitCell(const Work& w) {
    node_ = w.node;
    frontTag_ = 2 * (w.depth + 1) + 1, backTag_ = 2 * (w.depth + 1);
    front_ = &cells_[frontTag_];
    back_ = &cells_[backTag_];
    // Faces already holding a side's code (left by another subtree) come
    // before the ones this node adds; faces made here come after all.
    const size_t frontHad = front_->size(), backHad = back_->size();
    newFront_.clear();
    newBack_.clear();
    nodeNo_++;
    nFront_ = nBack_ = 0;
    kept_.clear();
    size_t next = 0;
    for (; next < taken_.size() && !v_.overflow; next++)
      if (!PlaceFace(taken_[next])) break;
    // Faces no plane test placed keep the cell's code, as do those a full
    // storage left untouched.
    kept_.insert(kept_.end(), taken_.begin() + (ptrdiff_t)std::min(next, taken_.size()), taken_.end());
    if (!kept_.empty()) {
      std::vector<int>& stay = cells_[cell_];
      const size_t had = stay.size();
      stay.insert(stay.end(), kept_.begin(), kept_.end());
      std::inplace_merge(stay.begin(), stay.begin() + (ptrdiff_t)had, stay.end());
    }
    Join(*front_, frontHad, newFront_);
    Join(*back_, backHad, newBack_);
  }

  static void Join(std::vector<int>& to, size_t had, const std::vector<int>& made) {
    std::inplace_merge(to.begin(), to.begin() + (ptrdiff_t)had, to.end());
    to.insert(to.end(), made.begin(), made.end());
  }

  // Puts face f on a side of the node, or cuts it in three there; false
  // when the storage is full.
  bool PlaceFace(int f) {
    const CBSPNode& N = *node_;
    int idx[3] = {v_.faceMaps[f].index[0], v_.faceMaps[f].index[1], v_.faceMaps[f].index[2]};
    float d[3];
    int n = 0;
    for (int c = 0; c < 3; c++) {
      d[c] = Distance(idx[c]);
      n += d[c] > e_;
    }
    if (n == 3 || n == 0) {
      bool toFront = n == 3;
      if (v_.cutCoplanarBeyond && OnPlane(d)) {
        const CBSPNode* here = toFront ? N.left : N.right;
        const CBSPNode* other = toFront ? N.right : N.left;
        if (!IsSplit(here) && IsSplit(other)) toFront = !toFront;
      }
      Settle(f, toFront);
      return true;
    }
    int L = Lone(d, n, e_, rule_);
    if (L < 0) {
      kept_.push_back(f);
      return true;
    }
    const bool loneFront = n == 1;
    const int A = (L + 1) % 3, B = (L + 2) % 3;
    const float t1 = d[L] / (d[L] - d[A]), t2 = d[L] / (d[L] - d[B]);
    const float g = rule_.graze;
    bool toOther, toLone = false;
    if (Mapping)
      toOther = (t1 < g && t2 < g) || (t1 < g && 1 - t2 < g) || (1 - t1 < g && t2 < g);
    else
      toOther = t1 < g && t2 < g;
    if (!toOther) toLone = 1 - t1 < g && 1 - t2 < g;
    if (toOther || toLone) {
      Settle(f, toOther ? !loneFront : loneFront);
      return true;
    }
    auto point = [&](int end, float t) {
      if (rule_.snap && t < g) return idx[L];
      if (rule_.snap && t > 1 - g) return idx[end];
      int nv = v_.NewVertex(idx[L], idx[end], t, Mapping);
      if (nv >= 0) {
        v_.vertexMaps[nv].distance = N.Distance(v_.vertexMaps[nv].calc);
        stamp_.push_back(nodeNo_);
      }
      return nv;
    };
    int p1 = point(A, t1);
    int p2 = p1 < 0 ? -1 : point(B, t2);
    if (!v_.SplitFace(f, L, p1, p2)) return false;
    Settle(f, loneFront);
    for (int made : {v_.nbFaceMaps - 2, v_.nbFaceMaps - 1}) {
      v_.faceMaps[made].tag = loneFront ? backTag_ : frontTag_;
      (loneFront ? newBack_ : newFront_).push_back(made);
    }
    (loneFront ? nBack_ : nFront_) += 2;
    return true;
  }

  CBSPVolumic& v_;
  const float e_;
  const CutRule rule_;
  std::unordered_map<int, std::vector<int>> cells_;
  std::vector<int> stamp_;
  int nodeNo_ = -1;  // the number of the split node being placed
  const CBSPNode* node_ = nullptr;
  int cell_ = 0, frontTag_ = 0, backTag_ = 0;
  std::vector<int>* front_ = nullptr;
  std::vector<int>* back_ = nullptr;
  int nFront_ = 0, nBack_ = 0;
  std::vector<int> taken_, kept_, newFront_, newBack_;
};

template <bool Mapping>
void CBSPVolumic::Classify(int side0, int depth0, CBSPNode* node0, float x) {
  CellClassifier<Mapping>(*this, x).Run(side0, depth0, node0);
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
