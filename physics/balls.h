#pragma once
// The BALLSv1 file of a sphere tree: the magic "BALLSv1" and a NUL, the
// int32 node count, the int32 depth, then 56-byte node records (centre,
// radius, three int16 children, the level, 33 reserved bytes), little-endian.
#include <cstddef>
#include <cstdint>

class CSphereTree;

// Nodes a read tree may hold.
constexpr int BALLS_MAX_NODES = 15000;

// Writes the tree; 0 when the file cannot be created, else the status of
// closing it (0 when all went well).
int SaveSphereTree(const CSphereTree& tree, const char* path);
// Reads a tree into an empty one, scaling centres and radii. A file that
// cannot be opened or is refused leaves the tree unchanged and answers
// false: a count below 0, above the room or beyond the file, a child that
// is neither -1 nor an earlier node, or a non-finite number.
bool LoadSphereTree(CSphereTree* tree, const char* path, float scale);
bool ReadSphereTree(CSphereTree* tree, const uint8_t* data, size_t size, float scale);
