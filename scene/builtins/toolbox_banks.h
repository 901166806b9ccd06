#pragma once
// Object bank files: an object of the bank (Bank_Object, slots 0 to 3)
// written to "bank<slot>.tmp" in the data folder as fixed-width
// little-endian fields, and read back as a new mesh; and whether any
// object of a scene uses a texture number.
//
// The file: V, F, K, state, parameter, drawing flag (0/1), third state
// word and text length T (eight int32); T bytes of attribute text; V
// vertices of x, y, z, u, v (float32); K x V key positions x, y, z
// (float32, only when V > 0); F faces of three indices, texture, second
// texture, flag byte, tag and selection (eight int32). Name, placement and
// normals are not stored.
#include <cstddef>
#include <cstdint>
#include <vector>

class CObject3D;
class QOR;

// The file of bank slot `slot`: false for a slot outside 0..3 or when the
// text does not fit.
bool BankFilePath(int slot, char* out, size_t cap);
// Writes bank object `slot` (0..3) to its file; nothing for another slot,
// an empty slot or a file that cannot be created.
void SaveBank(int slot);
// The bytes SaveBank writes for o.
std::vector<uint8_t> BankBytes(const CObject3D& o);
// A new object read from the file of `slot`, owned by the caller; null for
// a missing or refused file.
CObject3D* LoadBank(int slot);
// The reader of LoadBank over bytes in memory: null when the bytes end
// before their counts say, a count is negative or larger than the bytes
// left could hold, there are more than 1,024 keys, a face index lies
// outside the vertices. Bytes after the faces are not read.
CObject3D* ReadBank(const uint8_t* data, size_t size);
// True when a world object has a face of texture `texture`, or an added
// object has one of that texture or, with its drawing flag set, of that
// second texture.
bool isThereAnObjectWithNT(QOR& s, int texture);
