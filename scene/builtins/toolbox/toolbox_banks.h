#pragma once
// Object bank files: an object of the bank (Bank_Object, slots 0 to 3)
// written to "bank<slot>.tmp" in the data folder as fixed-width
// little-endian fields, and read back as a new mesh; and whether any
// object of a scene uses a texture number. The file's layout is read and
// written by mesh/toolbox/bank_file.h.
#include <cstddef>

#include "mesh/toolbox/bank_file.h"

class CObject3D;
class QOR;

// The file of bank slot `slot`: false for a slot outside 0..3 or when the
// text does not fit.
bool BankFilePath(int slot, char* out, size_t cap);
// Writes bank object `slot` (0..3) to its file; nothing for another slot,
// an empty slot or a file that cannot be created.
void SaveBank(int slot);
// A new object read from the file of `slot`, owned by the caller; null for
// a missing or refused file.
CObject3D* LoadBank(int slot);
// True when a world object has a face of texture `texture`, or an added
// object has one of that texture or, with its drawing flag set, of that
// second texture.
bool isThereAnObjectWithNT(QOR& s, int texture);
