#pragma once
// The edge table of the subdivisions: every undirected edge gets one dense
// number, in the order it was first added, so the faces on an edge share
// the vertex inserted on it. An edge lives in the list of its lower vertex
// index; lists are chains of records in one growing pool.
#include <vector>

class QuickEdges {
 public:
  // Room for three edges per vertex, about what a closed mesh has.
  explicit QuickEdges(int n) : nLists(n > 0 ? n : 0), head_((size_t)nLists, -1), tail_((size_t)nLists, -1) {
    recs_.reserve((size_t)nLists * 3);
  }

  // Registers edge a-b; adding it again marks it shared.
  void Add(int a, int b) {
    if (a > b) std::swap(a, b);
    for (int r = head_[(size_t)a]; r >= 0; r = recs_[(size_t)r].next)
      if (recs_[(size_t)r].other == b) {
        recs_[(size_t)r].shared = 1;
        return;
      }
    const int at = (int)recs_.size();
    recs_.push_back({b, nEdges++, 0, -1});
    if (tail_[(size_t)a] >= 0) recs_[(size_t)tail_[(size_t)a]].next = at;
    else head_[(size_t)a] = at;
    tail_[(size_t)a] = at;
  }
  // The number of edge a-b, -1 when it was never added.
  int Find(int a, int b) const {
    if (a > b) std::swap(a, b);
    if (a < 0 || a >= nLists) return -1;
    for (int r = head_[(size_t)a]; r >= 0; r = recs_[(size_t)r].next)
      if (recs_[(size_t)r].other == b) return recs_[(size_t)r].id;
    return -1;
  }
  void FillEdgeArrays() {
    EdgeA.assign((size_t)nEdges, 0);
    EdgeB.assign((size_t)nEdges, 0);
    EdgeShared.assign((size_t)nEdges, 0);
    for (int i = 0; i < nLists; i++)
      for (int r = head_[(size_t)i]; r >= 0; r = recs_[(size_t)r].next) {
        const Rec& e = recs_[(size_t)r];
        EdgeA[(size_t)e.id] = i;
        EdgeB[(size_t)e.id] = e.other;
        EdgeShared[(size_t)e.id] = e.shared;
      }
  }
  void Free() {
    std::vector<Rec>().swap(recs_);
    std::vector<int>().swap(head_);
    std::vector<int>().swap(tail_);
    std::vector<int>().swap(EdgeA);
    std::vector<int>().swap(EdgeB);
    std::vector<int>().swap(EdgeShared);
    nLists = 0;
    nEdges = 0;
  }

  int nLists = 0;
  int nEdges = 0;
  std::vector<int> EdgeA, EdgeB, EdgeShared;

 private:
  struct Rec {
    int other, id, shared, next;
  };
  std::vector<Rec> recs_;
  std::vector<int> head_, tail_;
};
