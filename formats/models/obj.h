#pragma once
// The OBJ converter: a Wavefront OBJ file rewritten as a second OBJ text in
// which every triangle has its own three positions and texture pairs and
// the triangles are grouped per material, and the small text helpers it
// uses.
#include <cstddef>
#include <string>
#include <vector>

// The statements of an OBJ text, read line by line the same way by every
// reader of the format (the converter here, the scene packer's mesh
// reader): the first word of a line names the statement, a '#' ends what
// the line says. Each reader keeps its own rules for what a statement
// holds; a callback answering false stops the reading.
class ObjStatements {
 public:
  virtual ~ObjStatements() = default;
  // False when a callback stopped it.
  bool Read(const char* text, size_t size);
  bool Read(const std::string& text) { return Read(text.data(), text.size()); }
  int line = 0;  // of the statement being read, from 1

 protected:
  // "v" and "vt" with the words after them; "f" with its corner words;
  // a word beginning with "usemtl" with the name after it; "o" and "g".
  virtual bool Position(const std::vector<std::string>&) { return true; }
  virtual bool Texture(const std::vector<std::string>&) { return true; }
  virtual bool Face(const std::vector<std::string>&) { return true; }
  virtual bool Material(const std::string&, const std::string&) { return true; }
  // "o" and "g" with the name after them (empty when none).
  virtual bool Group(const std::string&) { return true; }
};

// A whole number word as a finite float; false for anything else.
bool ObjNumber(const std::string& word, float* out);
// An OBJ number (1-based, or negative counting back from the count read so
// far) as a 0-based index; -1 when it names nothing in the list.
int ObjResolve(long n, size_t count);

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
