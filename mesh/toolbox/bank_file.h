#pragma once
// The object bank file layout, little-endian: V, F, K, state, parameter,
// drawing flag (0/1), third state word and text length T (eight int32); T
// bytes of attribute text; V vertices of x, y, z, u, v (float32); K x V key
// positions x, y, z (float32, only when V > 0); F faces of three indices,
// texture, second texture, flag byte, tag and selection (eight int32).
// Name, placement and normals are not stored.
#include <cstddef>
#include <cstdint>
#include <vector>

class CObject3D;

// The bytes of o in the bank layout.
std::vector<uint8_t> BankBytes(const CObject3D& o);
// The reader of LoadBank over bytes in memory: null when the bytes end
// before their counts say, a count is negative or larger than the bytes
// left could hold, there are more than 1,024 keys, a face index lies
// outside the vertices, or a text of a keyed object holds fewer strings
// than keys. Bytes after the faces are not read.
CObject3D* ReadBank(const uint8_t* data, size_t size);
