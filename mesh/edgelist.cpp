#include "mesh/edgelist.h"

#include <cstring>

// ---- EdgeList ---------------------------------------------------------------

EdgeList::~EdgeList() { Free(); }

void EdgeList::Init(int n) {
  delete[] Items;
  if (n < 0) n = 0;
  Items = n ? new EdgeListItem[n] : nullptr;
  nItems = 0;
  maxItems = n;
}

void EdgeList::Free() {
  delete[] Items;
  Items = nullptr;
  nItems = 0;
  maxItems = 0;
}

static bool SamePair(const EdgeListItem& e, int a, int b) {
  return (e.a == a && e.b == b) || (e.a == b && e.b == a);
}

int EdgeList::WitchEdge2(unsigned start, int a, int b) const {
  int key = a + b;
  for (int i = (int)start; i < nItems && start < (unsigned)nItems; i++)
    if (Items[i].key == key && SamePair(Items[i], a, b)) return i;
  return -1;
}

int EdgeList::WitchEdge(int a, int b) const { return WitchEdge2(0, a, b); }

int EdgeList::Append(int a, int b) {
  if (nItems >= maxItems) return -1;
  EdgeListItem& e = Items[nItems];
  e.a = a;
  e.b = b;
  e.used = 0;
  e.face1 = -1;
  e.face2 = -1;
  e.key = a + b;
  e.RestLength = 0;
  return nItems++;
}

int EdgeList::AddEdge(int a, int b) {
  int i = WitchEdge(a, b);
  return i >= 0 ? i : Append(a, b);
}

int EdgeList::iAddEdge(int a, int b) {
  int i = WitchEdge(a, b);
  return i >= 0 ? ~i : Append(a, b);
}

int EdgeList::AddEdge_(int a, int b) {
  int i = WitchEdge(a, b);
  if (i >= 0) {
    Items[i].used = 1;
    return i;
  }
  return Append(a, b);
}

int EdgeList::AddEdge2(int a, int b) { return Append(a, b); }
int EdgeList::AddEdgeR(int a, int b) { return Append(a, b); }

void EdgeList::Del(int i) {
  if (i < 0 || i >= nItems) return;
  memmove(Items + i, Items + i + 1, sizeof(EdgeListItem) * (nItems - i - 1));
  nItems--;
}

void EdgeList::DelDoubleEdges() {
  for (int j = 0; j < nItems; j++)
    for (int k = j + 1; k < nItems; k++)
      if (SamePair(Items[k], Items[j].a, Items[j].b)) {
        Del(k);
        Del(j);
        return;
      }
}

// ---- EdgeList2 --------------------------------------------------------------

EdgeList2::~EdgeList2() { Free(); }

uint64_t EdgeList2::Key(unsigned a, unsigned b) {
  unsigned lo = a < b ? a : b, hi = a < b ? b : a;
  return ((uint64_t)lo << 32) | hi;
}

void EdgeList2::Init(int n) {
  delete[] Items;
  if (n < 0) n = 0;
  Items = n ? new EdgeList2Item[n] : nullptr;
  nItems = 0;
  maxItems = n;
}

void EdgeList2::Free() {
  delete[] Items;
  Items = nullptr;
  nItems = 0;
  maxItems = 0;
}

int EdgeList2::WitchEdge(unsigned a, unsigned b) const {
  uint64_t key = Key(a, b);
  for (int i = 0; i < nItems; i++)
    if (Items[i].key == key) return i;
  return -1;
}

int EdgeList2::AddEdge(unsigned a, unsigned b) {
  int i = WitchEdge(a, b);
  if (i >= 0) return i;
  if (nItems >= maxItems) return -1;
  Items[nItems] = {a, b, Key(a, b)};
  return nItems++;
}

// ---- EdgeListD --------------------------------------------------------------

EdgeListD::~EdgeListD() { Free(); }

void EdgeListD::Init(int n) {
  delete[] Items;
  delete[] ItemsD;
  if (n < 0) n = 0;
  Items = n ? new EdgeListDItem[n] : nullptr;
  ItemsD = n ? new EdgeListDItem[n] : nullptr;
  nItems = nItemsD = 0;
  maxItems = n;
}

void EdgeListD::Free() {
  delete[] Items;
  delete[] ItemsD;
  Items = ItemsD = nullptr;
  nItems = nItemsD = 0;
  maxItems = 0;
}

int EdgeListD::QuelEdge(int a, int b) const { return QuelEdge0(b, a); }

int EdgeListD::QuelEdge0(int a, int b) const {
  for (int i = 0; i < nItems; i++)
    if (Items[i].a == a && Items[i].b == b) return i;
  return -1;
}

static bool Joins(const EdgeListDItem& e, int a, int b) {
  return (e.a == a && e.b == b) || (e.a == b && e.b == a);
}

int EdgeListD::WitchEdge(int a, int b) const {
  for (int i = 0; i < nItems; i++)
    if (Joins(Items[i], a, b)) return i;
  return -1;
}

int EdgeListD::QuelEdgeD(int a, int b) const {
  for (int i = 0; i < nItemsD; i++)
    if (Joins(ItemsD[i], a, b)) return i;
  return -1;
}

int EdgeListD::QuelEdgeD2(int a, int b) const {
  for (int i = 0; i < nItemsD; i++)
    if (ItemsD[i].a == a && ItemsD[i].b == b) return i;
  return -1;
}

int EdgeListD::Suivant(int v) const {
  for (int i = 0; i < nItems; i++)
    if (Items[i].a == v && Items[i].used == 0) return i;
  return -1;
}

int EdgeListD::Nextz(int v) const {
  for (int i = 0; i < nItems; i++)
    if (Items[i].a == v) return i;
  return -1;
}

int EdgeListD::nbEdge(int a, int b) const {
  int n = 0;
  for (int i = 0; i < nItems; i++) n += Joins(Items[i], a, b);
  return n;
}

int EdgeListD::nbEdgeD(int a, int b) const {
  int n = 0;
  for (int i = 0; i < nItemsD; i++) n += Joins(ItemsD[i], a, b);
  return n;
}

int EdgeListD::Open(int a, int b, int u) {
  if (nItems >= maxItems) return -1;
  Items[nItems++] = {a, b, u};
  return 0;
}

// Moves open item i to the paired array, closing the hole either by shifting
// (open order kept) or with the last open item.
int EdgeListD::Pair(int i, bool keepOrder) {
  if (nItemsD >= maxItems) return -1;
  ItemsD[nItemsD++] = Items[i];
  if (keepOrder)
    memmove(Items + i, Items + i + 1, sizeof(EdgeListDItem) * (nItems - i - 1));
  else if (i != nItems - 1)
    Items[i] = Items[nItems - 1];
  nItems--;
  return 0;
}

int EdgeListD::AddEdge(int a, int b) {
  int i = QuelEdge(a, b);
  return i >= 0 ? Pair(i, true) : Open(a, b, 0);
}

int EdgeListD::AddEdge22(int a, int b) {
  int i = QuelEdge(a, b);
  return i >= 0 ? Pair(i, false) : Open(a, b, 0);
}

int EdgeListD::AddEdgeD(int a, int b) {
  int i = QuelEdge(a, b);
  if (i >= 0) return Pair(i, true);
  return QuelEdgeD(a, b) >= 0 ? 1 : Open(a, b, 0);
}

int EdgeListD::AddEdgeD2(int a, int b) {
  int i = QuelEdge(a, b);
  if (i >= 0) return Pair(i, false);
  return QuelEdgeD(a, b) >= 0 ? 1 : Open(a, b, 0);
}

int EdgeListD::AddEdge2(int a, int b) { return QuelEdge(a, b) >= 0 ? 1 : Open(a, b, 0); }
int EdgeListD::AddEdge3(int a, int b) { return WitchEdge(a, b) >= 0 ? 1 : Open(a, b, 0); }
int EdgeListD::AddEdge0(int a, int b, int u) { return Open(a, b, u); }

void EdgeListD::Elimine(int i) {
  if (i >= 0 && i < nItems) Pair(i, true);
}

void EdgeListD::Elimine2(int i) {
  if (i >= 0 && i < nItems) Pair(i, false);
}

int EdgeListD::Next2(int v) {
  for (int i = 0; i < nItems; i++) {
    EdgeListDItem& e = Items[i];
    if (e.used == 0 && (e.a == v || e.b == v)) {
      e.used = 1;
      return e.a == v ? e.b : e.a;
    }
  }
  return -1;
}

int EdgeListD::Next2(int v, const int* cls) {
  for (int i = 0; i < nItems; i++) {
    EdgeListDItem& e = Items[i];
    if (e.used != 0) continue;
    if (cls[e.a] == cls[v]) {
      e.used = 1;
      return e.b;
    }
    if (cls[e.b] == cls[v]) {
      e.used = 1;
      return e.a;
    }
  }
  return -1;
}

void memcopy(void* dst, const void* src, int n) {
  if (n > 0) memcpy(dst, src, (size_t)n);
}
