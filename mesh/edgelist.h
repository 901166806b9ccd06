#pragma once
// Fixed-capacity edge registries over vertex index pairs.
//
// EdgeList keeps undirected edges with the faces on either side, EdgeList2
// unique undirected pairs under a packed key, EdgeListD and _EdgeListD
// directed registries that separate the border of a face set (open edges)
// from its interior (paired edges). Every add checks the capacity given to
// Init: an add into a full list stores nothing and reports -1.
#include <cstdint>

struct EdgeListItem {
  int a, b;
  int used;
  int face1, face2;
  int key;  // a + b, a cheap filter for the undirected search
  float RestLength;  // spring length of a cloth edge (set by the cloth set-up)
};

class EdgeList {
 public:
  EdgeListItem* Items = nullptr;
  int nItems = 0;
  int maxItems = 0;

  EdgeList() = default;
  ~EdgeList();
  EdgeList(const EdgeList&) = delete;
  EdgeList& operator=(const EdgeList&) = delete;

  void Init(int n);
  void Free();
  int WitchEdge(int a, int b) const;
  int WitchEdge2(unsigned start, int a, int b) const;
  // Adds return the new item's index, or -1 when the list is full.
  int AddEdge(int a, int b);
  int iAddEdge(int a, int b);
  int AddEdge_(int a, int b);
  int AddEdge2(int a, int b);
  int AddEdgeR(int a, int b);
  void Del(int i);
  void DelDoubleEdges();

 private:
  int Append(int a, int b);
};

struct EdgeList2Item {
  unsigned a, b;
  uint64_t key;  // smaller index in the high word, larger in the low word
};

class EdgeList2 {
 public:
  EdgeList2Item* Items = nullptr;
  int nItems = 0;
  int maxItems = 0;

  EdgeList2() = default;
  ~EdgeList2();
  EdgeList2(const EdgeList2&) = delete;
  EdgeList2& operator=(const EdgeList2&) = delete;

  static uint64_t Key(unsigned a, unsigned b);
  void Init(int n);
  void Free();
  int WitchEdge(unsigned a, unsigned b) const;
  int AddEdge(unsigned a, unsigned b);  // index, or -1 when full
};

struct EdgeListDItem {
  int a, b;
  int used;
};

// The directed registry. _EdgeListD below shares the implementation.
class EdgeListD {
 public:
  EdgeListDItem* Items = nullptr;
  int nItems = 0;
  EdgeListDItem* ItemsD = nullptr;
  int nItemsD = 0;
  int maxItems = 0;

  EdgeListD() = default;
  ~EdgeListD();
  EdgeListD(const EdgeListD&) = delete;
  EdgeListD& operator=(const EdgeListD&) = delete;

  void Init(int n);
  void Free();

  int QuelEdge(int a, int b) const;
  int QuelEdge0(int a, int b) const;
  int WitchEdge(int a, int b) const;
  int QuelEdgeD(int a, int b) const;
  int QuelEdgeD2(int a, int b) const;
  int Suivant(int v) const;
  int Next(int v) const { return Suivant(v); }
  int Nextz(int v) const;
  int nbEdge(int a, int b) const;
  int nbEdgeD(int a, int b) const;

  // Adds return 0 when the edge was stored or paired, 1 when nothing was
  // needed, -1 when the array that should receive it is full.
  int AddEdge(int a, int b);
  int AddEdge22(int a, int b);
  int AddEdgeD(int a, int b);
  int AddEdgeD2(int a, int b);
  int AddEdge2(int a, int b);
  int AddEdge3(int a, int b);
  int AddEdge0(int a, int b, int u);
  void Elimine(int i);
  void Elimine2(int i);
  int Next2(int v);
  int Next2(int v, const int* cls);

 private:
  int Open(int a, int b, int u);
  int Pair(int i, bool keepOrder);
};

class _EdgeListD : public EdgeListD {};

// Copies n bytes from src to dst (nothing when n <= 0).
void memcopy(void* dst, const void* src, int n);
