#pragma once
// The group table of the multi-group builder (C3DAPIBASE::CreateMultiGroupFrom)
// and the strip walk over a mesh's faces.
#include <cstdint>

class CObject3D;

constexpr int MG_PARTS = 8;                          // part numbers 0..7 of the split layout
constexpr uint32_t MG_POINT_CLOUD_FORMAT = 0x200087; // stream flags of a point-cloud buffer

// The faces of one group: one list per part number, each sized for every
// face of the mesh when first used.
struct TmpFaces {
  int* faces[MG_PARTS] = {};
  int counts[MG_PARTS] = {};
};

template <class K, class V>
struct CMapSort;

// A doubly linked list of groups keyed by their 64-bit key. It is not
// sorted: a lookup walks from the node last examined towards the key, and a
// new key lands before the head or after the tail (see operator[]).
template <>
struct CMapSort<long long, TmpFaces> {
  struct Node {
    TmpFaces value;
    long long key = 0;
    Node* next = nullptr;
    Node* prev = nullptr;
  };
  Node* head = nullptr;
  Node* tail = nullptr;
  Node* cursor = nullptr;
  int count = 0;

  CMapSort() = default;
  ~CMapSort();
  CMapSort(const CMapSort&) = delete;
  CMapSort& operator=(const CMapSort&) = delete;
  // The node of key, created zeroed when missing.
  Node* operator[](long long key);
};

// Writes a triangle strip of vertex indices starting at a face, marking the
// faces it takes in their tag; returns the number of indices written (0 when
// the face is already marked). out holds at least 3 x the face count.
int GetListIndexGroupStrip(CObject3D* mesh, int* out, int face);
