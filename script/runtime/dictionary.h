#pragma once
// The script dictionaries: 64 trees from words to int tags, one node per
// word beginning, each node with a link for every byte value. Trees live
// until their number is initialised again or the process ends.
#include <cstdint>

constexpr int DICO_COUNT = 64;
// Nodes one tree may hold (about 2 KB each); insertions past it are refused.
constexpr int32_t DICO_MAX_NODES = 16384;

struct Noeud {
  Noeud* children[256] = {};
  int32_t tag = -1;
};

struct Dictionary {
  Noeud* root = nullptr;
  int32_t nodes = 0;
};

extern Dictionary Arbre[DICO_COUNT];

// Releases the tree below the node and the node itself.
void FreeArbre(Noeud* root);
