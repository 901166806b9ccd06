#pragma once
// The reader of links texts: lines that say how added objects hang
// together (joints to the world and between two objects), found among an
// object's attribute lines. Text in, joint requests out; the caller
// resolves objects, anchors and bodies.
//
// A line holds one or more rule words, tested as substrings in this order:
// SLINK, SPIVOT, SSPRING (the text's own object to the world), DLINK,
// DPIVOT, DBALL, DSPRING (to the partner object named in the line's first
// [n]). Springs read their stiffness from the line's first (...) group (no
// number: 1.0); DPIVOTX/Y/Z give an axis, a plain DPIVOT takes three
// numbers from the first group; REL turns axes by the objects' rotations.
// The anchor is the first group, or the first after the first ")" when the
// line has a parameter group: with XYZ three numbers (a world point),
// MIDDLE, THIS, or a list of the own object's vertex numbers. A line of
// more than 256 characters ends the reading; a line without rule word is
// skipped; a SPIVOT line that names its axis with a DPIVOT word builds
// only the SPIVOT.
#include <cstddef>
#include <vector>

namespace links_text {

enum class Rule { SLINK, SPIVOT, SSPRING, DLINK, DPIVOT, DBALL, DSPRING };
enum class Anchor { POINT, MIDDLE, THIS, VERTICES };

constexpr size_t kMaxLine = 256;

struct Request {
  Rule rule = Rule::SLINK;
  int line = 0;            // 1 for the text's first line
  int partner = -1;        // the D rules' partner
  float stiffness = 1.0f;  // SSPRING, DSPRING
  float axis[3] = {0, 0, 0};
  bool relative = false;   // REL: axes in the objects' own frames
  Anchor anchor = Anchor::THIS;
  float point[3] = {0, 0, 0};  // POINT
  std::vector<int> vertices;   // VERTICES: distinct, in the order written
};

struct Reading {
  std::vector<Request> requests;  // in line order, rules of a line in rule order
  bool cut = false;               // a line over 256 characters ended the reading
  int badLine = 0;                // the first line that can build nothing (0: none); the reading stops there
};

// Reads at most `length` bytes of text (stopping at a NUL).
Reading Read(const char* text, size_t length);

}  // namespace links_text
