#pragma once
// The OBJ converter: a Wavefront OBJ file rewritten as a second OBJ text in
// which every triangle has its own three positions and texture pairs and
// the triangles are grouped per material, and the small text helpers it
// uses.
#include <string>

// Writes "<path>.txt" and returns that name; empty when the input or the
// output does not open. Faces of more than three corners are fanned,
// negative corners count back from the positions (texture pairs) read so
// far, a triangle naming a position outside the list is dropped, and a
// corner without a texture pair (or naming none that exists) gets (0, 0).
std::string OBJ_Convert(const char* path);
// Parses a corner "p", "p/t", "p/t/n", "p//n" or "p//n//m": the position
// and texture numbers (0 for none; p//n has no texture number). False when
// the token is no corner.
bool OBJ_GetFace(const char* token, int* vertex, int* texture);
// False when some block of "v" statements before its faces holds a single
// position (or the file is a single "v"); true otherwise, and for an empty
// or unreadable file.
bool OBJ_Conform(const char* path);

int nbslash(const char* s);
int nbslashdouble(const char* s);
bool doubleslash(const char* s);
// Keeps in place only the letters, digits, '-' and '_' of the first 64
// characters of s.
void namecheck(char* s);
