// Triangulation of a region with holes: each hole is joined to the outline
// by a bridge (two coincident cuts), and the single contour that results is
// ear clipped.
#include <vector>

#include "mesh/bsp/triangularisation.h"
#include "mesh/bsp/triangulation_tests.h"

std::atomic<int> count_number_of_triangularisation{0};

namespace {

// The longest bridge that can be chosen, squared.
constexpr float BRIDGE_MAX2 = 10000000.0f;

using Points = std::vector<int>;

float LongestEdge2(const CVertex* v, const Points& f) {
  float best = 0;
  for (size_t i = 0; i < f.size(); i++) {
    float d = (v[f[(i + 1) % f.size()]].Stok - v[f[i]].Stok).NormeCarree();
    if (d > best) best = d;
  }
  return best;
}

struct Bridge {
  int po = -1, ph = -1;
};

class HoleJoiner {
 public:
  HoleJoiner(TriInput in, const CVector& normal, const TriParams& prm, Points& working,
             std::vector<Points>& holes)
      : in_(in), normal_(normal), prm_(prm), working_(working), holes_(holes) {}

  // Joins holes in passes until a pass joins none; what is left in `holes`
  // had no bridge.
  void JoinAll() {
    const float s3 = SMALLF3 * SMALLF3;
    bool joined = true;
    while (joined && !holes_.empty()) {
      joined = false;
      for (size_t i = 0; i < holes_.size();) {
        if (LongestEdge2(in_.vertices, holes_[i]) <= s3) {
          holes_.erase(holes_.begin() + (long)i);
          continue;
        }
        Bridge b = Search(i, true);
        if (b.po < 0) b = Search(i, false);
        if (b.po < 0) {
          i++;
          continue;
        }
        Insert(b, holes_[i]);
        holes_.erase(holes_.begin() + (long)i);
        joined = true;
      }
    }
  }

 private:
  tri::Contour Of(const Points& p) const { return tri::Contour{in_.vertices, p, normal_, prm_}; }

  bool Crosses(int p, int h, bool touching) const {
    for (const Points& f : holes_)
      if (tri::SegmentCrosses(Of(f), p, h, touching)) return true;
    return tri::SegmentCrosses(Of(working_), p, h, touching);
  }

  Bridge Search(size_t holeIndex, bool touching) const {
    const Points& hole = holes_[holeIndex];
    tri::Contour w = Of(working_), hc = Of(hole);
    float best = BRIDGE_MAX2;
    Bridge found;
    size_t nw = working_.size(), nh = hole.size();
    for (size_t po = 0; po < nw; po++) {
      int p = working_[po];
      if (tri::Recurrence(hc, p) > 1 || tri::Recurrence(w, p) > 1) continue;
      if (tri::DegenerateCorner(w, p, working_[(po + nw - 1) % nw], working_[(po + 1) % nw])) continue;
      for (size_t ph = 0; ph < nh; ph++) {
        int h = hole[ph];
        float d = (in_.vertices[h].Stok - in_.vertices[p].Stok).NormeCarree();
        if (!(d < best)) continue;
        if (tri::Recurrence(w, h) > 1 || tri::Recurrence(hc, h) > 1) continue;
        if (tri::DegenerateCorner(hc, h, hole[(ph + nh - 1) % nh], hole[(ph + 1) % nh])) continue;
        if (Crosses(p, h, touching)) continue;
        best = d;
        found = {(int)po, (int)ph};
      }
    }
    return found;
  }

  // After the outline point at po: the hole from ph round to ph again, then
  // the outline point once more.
  void Insert(const Bridge& b, const Points& hole) {
    Points out(working_.begin(), working_.begin() + b.po + 1);
    for (size_t i = (size_t)b.ph; i < hole.size(); i++) out.push_back(hole[i]);
    for (int i = 0; i <= b.ph; i++) out.push_back(hole[i]);
    out.push_back(working_[b.po]);
    out.insert(out.end(), working_.begin() + b.po + 1, working_.end());
    working_ = std::move(out);
  }

  TriInput in_;
  CVector normal_;
  const TriParams& prm_;
  Points& working_;
  std::vector<Points>& holes_;
};

}  // namespace

bool Triangularisation0(TriInput in, CList<CFigure>* figures, const CVector& normal, TriOutput& out,
                        const TriAttributes& attr, const TriParams& prm) {
  count_number_of_triangularisation++;
  std::vector<Points> figs;
  for (CElement<CFigure>* e = figures->first; e; e = e->next) figs.push_back(e->data.Points());
  figures->Free();
  for (const Points& f : figs)
    if (!tri::IndicesValid(in, f)) {
      out.refused = true;
      return false;
    }
  CFigure work;
  if (figs.size() == 1) {
    work.SetPoints(figs[0]);
    return TriangularisationSimple(in, &work, normal, out, attr, prm);
  }
  if (figs.empty()) return true;
  // The outline holds the longest edge (the first such figure on a tie).
  float longest = 0;
  size_t outer = figs.size();
  for (size_t i = 0; i < figs.size(); i++) {
    float d = LongestEdge2(in.vertices, figs[i]);
    if (d > longest) {
      longest = d;
      outer = i;
    }
  }
  if (outer == figs.size()) return true;  // no edge of positive length: nothing to write
  Points working = figs[outer];
  figs.erase(figs.begin() + (long)outer);
  HoleJoiner(in, normal, prm, working, figs).JoinAll();
  out.droppedHoles += (int)figs.size();
  work.SetPoints(working);
  return TriangularisationSimple(in, &work, normal, out, attr, prm);
}
