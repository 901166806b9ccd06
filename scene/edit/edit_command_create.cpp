// The object creation commands: ADD (a generated shape or a copy of one of
// the four banks, appended to the world table and made current),
// CREATETAG (a marker cube in the added table) and PLUME / PLUME4 (the
// current world object covered with feathers).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/matrix.h"
#include "foundation/reserved.h"
#include "mesh/editing/repair.h"
#include "mesh/object3d.h"
#include "mesh/toolbox/face_tag_reset.h"
#include "mesh/toolbox/plume.h"
#include "scene/anim_paths.h"
#include "scene/edit/edit_command.h"
#include "scene/edit/edit_command_tools.h"
#include "scene/edit/edit_toolbox.h"
#include "scene/edit/edit_words.h"
#include "scene/classQOR.h"
#include "scene/current_object.h"


namespace edit_ops {
void (*CreatePlumes)(QOR*, CObject3D*, CVector, int, int, int, int, int) = nullptr;
}  // namespace edit_ops

CVector furdir = {0, 0, 0};
int32_t furdens = 100, furdens2 = 100, furdensity = 100, furhazard = 100, furseed = 100;

namespace {

using edit_words::Float;
using edit_words::Int;
using edit_words::Release;

constexpr int kAddFirst = edit_key::ADD_CUBE, kAddLast = edit_key::ADD_OBJ4, kBankFirst = edit_key::ADD_OBJ1;

enum AddFlags { kBevel = 1, kGroup = 2, kExtraBevel = 4 };

struct Shape {
  int status;
  int flags;
};

// Status and options by shape number (edit_key::ADD_CUBE to ADD_DOME).
const Shape kShapes[edit_key::ADD_DOME + 1] = {{},
                           {0, kBevel | kGroup},               // CUBE
                           {0, kBevel | kGroup},               // CYLINDER
                           {0, 0},                             // TUNNEL
                           {0, kBevel | kGroup},               // STAIRS1
                           {0, kBevel | kGroup},               // STAIRS2
                           {1, kBevel | kGroup},               // SPHERE
                           {2, kBevel | kGroup},               // GRID
                           {0, kBevel | kGroup},               // PRISM
                           {1, kBevel | kGroup},               // ARC
                           {1, kBevel | kGroup},               // SPHERETRI
                           {1, kGroup},                        // ENVIRO
                           {1, kBevel | kGroup | kExtraBevel},  // HALFPIPE
                           {1, kBevel | kGroup | kExtraBevel},  // CONE
                           {1, kBevel | kGroup | kExtraBevel},  // TORUS
                           {2, kBevel | kGroup},               // DISK
                           {2, kBevel | kGroup}};              // DOME

// The argument words of a shape, read from word 3 on: floats f, ints i in
// the order the row lists them. False when one is missing.
struct Args {
  const EditWords& w;
  int next = 3;
  bool ok = true;
  float f() {
    float v = 0;
    ok = Float(w[next++], v) && ok;
    return v;
  }
  int i() {
    int v = 0;
    ok = Int(w[next++], v) && ok;
    return v;
  }
};

// Welds a temporary shape turned inside out into the entry's object.
CObject3D* weld_inverse(CObject3D* t) {
  CObject3D* inv = t->Inverse2();
  CObject3D* out = inv ? inv->OptimizeMeshBoolean() : nullptr;
  if (out && inv) std::memcpy(out->Name, inv->Name, sizeof out->Name);
  Release(inv);
  return out;
}

// The kinds of the numbers each shape reads from word 3 on, in order, as
// build_shape reads them: s a size, a float that must be above 0 (a size
// of 0 makes a flat shape, a negative one a mirrored shape turned inside
// out); f a float that only the shape's own rules bound (shape_rules); i
// an int; a digit an int that must be at least that digit (fewer
// divisions make a flat object: a cylinder of two sides, an arc of one
// division, a sphere of two). Past a count's upper end the generator
// builds nothing, which the refusal of an empty object catches.
const char* const kShapeNumbers[edit_key::ADD_DOME + 1] = {
    "", "sss", "ss3", "sssii", "fssf2ff", "fssf2ff", "s3", "ss1", "ss", "ff2", "s3", "s", "s2", "ss2", "ss3", "s31", "s3"};

bool float_kind(char kind) { return kind == 's' || kind == 'f'; }

// The rules among a shape's numbers (v, in the order of its words, the
// counts too) that make it a shape rather than one folded through itself.
bool shape_rules(int number, const float* v) {
  switch (number) {
    case edit_key::ADD_TUNNEL:  // the vault above the floor; form 0 needs 1 count, the other form 3
      return v[1] >= 0.5f * v[0] && v[3] >= (v[4] != 0 ? 3 : 1);
    case edit_key::ADD_STAIRS1:
    case edit_key::ADD_STAIRS2: {
      const float run = v[0], width = v[2], rise = v[3], radius = v[5], turn = v[6];
      if (rise < 0) return false;       // the risers would face into the steps
      if (radius <= 0) return run > 0;  // a straight staircase
      // A winding one: the inner side off the far side of the axis, or a
      // step of half a turn or more, crosses its own treads.
      return radius >= 0.5f * width && turn > 0 && turn < 180;
    }
    case edit_key::ADD_ARC:  // the band between the radii r and r + t, both on the arc's side of the axis
      return v[0] >= 0 && v[1] != 0 && v[0] + v[1] >= 0;
    case edit_key::ADD_TORUS:  // the tube inside the ring
      return v[1] < v[0];
    default:
      return true;
  }
}

// Whether the shape's numbers make a shape. A missing or non-numeric word
// passes here: build_shape refuses it.
bool numbers_make_shape(int number, const EditWords& w) {
  const char* kinds = kShapeNumbers[number];
  float v[8] = {};
  for (int k = 0; kinds[k]; k++) {
    const char kind = kinds[k];
    int count = 0;
    if (float_kind(kind) ? !Float(w[3 + k], v[k]) : !Int(w[3 + k], count)) return true;
    if (!float_kind(kind)) v[k] = float(count);
    if (kind == 's' && !(v[k] > 0)) return false;
    if (kind >= '0' && kind <= '9' && count < kind - '0') return false;
  }
  return shape_rules(number, v);
}

// Builds shape `number` (1..16) from its words; null when a word is
// missing or the generator left nothing.
CObject3D* build_shape(int number, const EditWords& w) {
  Args a{w};
  auto* o = new CObject3D();
  switch (number) {
    case edit_key::ADD_CUBE: { const float x = a.f(), y = a.f(), z = a.f(); if (a.ok) o->Cube2i(x, y, z); break; }
    case edit_key::ADD_CYLINDER: {
      const float p = a.f(), q = a.f();
      const int n = a.i();
      if (a.ok) o->Cylindre2pair(p, q, n);
      break;
    }
    case edit_key::ADD_TUNNEL: {
      const float u = a.f(), v = a.f(), x = a.f();
      const int n = a.i(), f = a.i();
      if (a.ok) f ? o->Tunnel2(u, v, x, n) : o->Tunnel(u, v, x, n);
      break;
    }
    case edit_key::ADD_STAIRS1:
    case edit_key::ADD_STAIRS2: {  // STAIRS2 builds what STAIRS1 builds
      const float s1 = a.f(), s2 = a.f(), s3 = a.f(), s4 = a.f();
      const int n = a.i();
      const float s5 = a.f(), s6 = a.f();
      if (a.ok) o->Escalier(s1, s2, s3, s4, n, s5, s6);
      break;
    }
    case edit_key::ADD_SPHERE: { const float r = a.f(); const int n = a.i(); if (a.ok) o->OpenSphere(r, n); break; }
    case edit_key::ADD_GRID: {
      const float p = a.f(), q = a.f();
      const int n = a.i();
      if (a.ok) Grid(o, p, q, n);
      break;
    }
    case edit_key::ADD_PRISM: { const float p = a.f(), q = a.f(); if (a.ok) o->Prism(p, q); break; }
    case edit_key::ADD_ARC: {
      const float p = a.f(), q = a.f();
      const int n = a.i();
      if (!a.ok) break;
      CObject3D t;
      t.Arc(p, q, n);
      CObject3D* r = weld_inverse(&t);
      t.Free();
      Release(o);
      return r;
    }
    case edit_key::ADD_SPHERETRI: {
      const float r = a.f();
      const int n = a.i();
      if (a.ok) o->OpenSphereTri(r, n);
      break;
    }
    case edit_key::ADD_ENVIRO: {
      const float r = a.f();
      if (a.ok) o->OpenSphere2(r, 32), o->InverseOrientation();
      break;
    }
    case edit_key::ADD_HALFPIPE: {
      const float r = a.f();
      const int n = a.i();
      if (!a.ok) break;
      CObject3D t;
      t.Arc1(0.8f * r, r, 2 * r, n);
      CMatrix m;
      m.Id();
      m.Scaling(1, -1, 1);
      t.Apply(m, m);
      t.Centered();
      CObject3D* inv = t.Inverse2();
      CObject3D* out = inv ? inv->OptimizeMeshBoolean() : nullptr;
      if (out) {
        out->SetRefTexture();
        std::memcpy(out->Name, inv->Name, sizeof out->Name);
      }
      Release(inv);
      t.Free();
      Release(o);
      return out;
    }
    case edit_key::ADD_CONE: {
      const float p = a.f(), q = a.f();
      const int n = a.i();
      // A count whose double leaves the int range builds nothing (the
      // object stays empty) rather than being doubled into it.
      if (a.ok && n <= (1 << 29) && n >= -(1 << 29)) o->Cone(p, q, 2 * n), o->InverseOrientation(), o->SetRefTexture();
      break;
    }
    case edit_key::ADD_TORUS: {
      const float p = a.f(), q = a.f();
      const int n = a.i();
      if (a.ok) o->Tore(p, q, n), o->SetRefTexture();
      break;
    }
    case edit_key::ADD_DISK: {
      const float r = a.f();
      const int n = a.i(), m = a.i();
      if (a.ok) o->Disk(r, n, m);
      break;
    }
    case edit_key::ADD_DOME: { const float r = a.f(); const int n = a.i(); if (a.ok) o->Dome(r, n); break; }
    default: a.ok = false;
  }
  if (!a.ok) Release(o);
  return o;
}

// Generation style 1: the entry's object bevelled, welded and merged.
CObject3D* bevel(CObject3D* o, const CVector& P, bool extra) {
  CObject3D* b = o->ApplyBevel2(0.4f);
  if (!b) return o;
  Release(o);
  CObject3D* wl = ConvertLinear(b);
  CObject3D* f = wl ? wl->OptimizeMeshBoolean() : nullptr;
  Release(wl);
  if (!f) return b;
  std::memcpy(f->Name, b->Name, sizeof f->Name);
  Release(b);
  if (extra) {
    f->Rot = {0, 0, 0};
    f->Coo = P;
    f->Status = 0;
    for (int k = 0; k < f->nFaces; k++) f->Faces[k].tag2 = 0;
  }
  return f;
}

// Both staircase words read the same numbers.
constexpr const char* kStairsWords =
    "a run, a slab thickness and a width (the thickness and the width above 0), a total rise (0 or above), a step "
    "count (2 to 47,662), a winding radius and a turn per step in degrees (a radius of 0 or below makes a straight "
    "staircase, its run above 0; a radius above 0 a winding one, the radius at least half the width and the turn "
    "above 0 and below 180)";

// The argument words each shape reads (1 to 16), with the numbers that
// make a shape: what the document's table of shapes and the message of a
// refused line say. Below a count's lowest end the shape is flat; past the
// generators' caps (2^20 vertices, 2^21 faces) they build nothing.
const char* const kShapeWords[ADD_SHAPE_LAST + 1] = {"",
    "sizes x y z, each above 0",
    "a height and a radius, each above 0, and a side count n (3 to 174,762): n side quads and two caps of n triangles, 4n faces",
    "a width, a height and a length, each above 0, the height at least half the width (the vault above the floor), a count and a form (form 0: count 1 to 87,380; any other form: count 3 to 174,761)",
    kStairsWords,
    kStairsWords,
    "a radius above 0 and a division count (3 to 1,023)",
    "two sizes, each above 0, and a division count (1 to 1,023)",
    "a radius and a height, each above 0",
    "an inner radius r and a thickness t, the band lying between the radii r and r + t (each 0 or above, t not 0), and a division count (2 to 131,070)",
    "a radius above 0 and a division count (3 to 1,023)",
    "a radius above 0",
    "a radius above 0 and a division count (2 to 131,070)",
    "a height and a base radius, each above 0, and a side count n (2 to 262,143): the cone is built with 2n sides: 2n triangles to its point and a base of 2n, 4n faces",
    "the ring's radius and the tube's radius, each above 0, the tube's below the ring's, and a division count n (3 to 836): n around the tube, 3n/2 around the ring",
    "a radius above 0 and two division counts, n round (at least 3) and m across (at least 1), (n + 1)(m + 1) at most 1,048,576",
    "a radius above 0 and a division count (3 to 1,447)"};

bool table_full(EditCall& c, int n) {
  if (n >= 0 && n < QOR_MAX_OBJECTS) return false;
  RefuseLine(c.line, WORLD_TABLE_FULL);
  return true;
}

void add_shape(EditCall& c, int number) {
  QOR& s = c.scene;
  const int n = s.nbWorldObjects;
  if (table_full(c, n)) return;
  const CVector P = ProcessGenerateParametersS(s);
  const bool styled = PGActif.style == 1;
  const bool sized = numbers_make_shape(number, c.w);
  CObject3D* o = sized ? build_shape(number, c.w) : nullptr;
  // Counts outside a shape's range leave the generator's object empty: no
  // world object is made of it, nor of sizes that are not above 0.
  const bool empty = !sized || (o && o->nFaces <= 0);
  if (o && empty) Release(o);
  if (!o) {
    const std::string why = std::string(empty ? "these numbers make no shape: " : "") + c.w[1] + " " + c.w[2] +
                            " needs " + kShapeWords[number];
    RefuseLine(c.line, why.c_str());
    return;
  }
  const Shape& row = kShapes[number];
  o->Rot = {0, 0, 0};
  o->Coo = P;
  o->Status = row.status;
  if (number == edit_key::ADD_HALFPIPE || number == edit_key::ADD_DISK || number == edit_key::ADD_DOME)
    o->InverseOrientation();
  if ((row.flags & kBevel) && styled) o = bevel(o, P, row.flags & kExtraBevel);
  resetobjecttags(o);
  if (row.flags & kGroup) o->nGroup = CurrentSceneGroup;
  o->Modified = 1;
  AppendCurrentWorldObject(s, o);
}

void add_bank_copy(EditCall& c, int bank) {
  QOR& s = c.scene;
  CObject3D* b = Bank_Object[bank];
  const int n = s.nbWorldObjects;
  if (!b) return RefuseLine(c.line, "the bank is empty");
  if (table_full(c, n)) return;
  const CVector P = ProcessGenerateParametersS(s);
  CObject3D* o = b->Duplicate2();
  if (!o) return;
  o->SetRefTexture();
  o->Rot = {0, 0, 0};
  o->Coo = P;
  o->Status = 0;
  o->Modified = 1;
  AppendCurrentWorldObject(s, o);
}

void create_tag(EditCall& c) {
  QOR& s = c.scene;
  const EditWords& w = c.w;
  CVector p{0, 0, 0};
  // A marker needs its place: a missing coordinate refuses the line.
  if (Refused(c, MissingNumber(w, "CREATETAG", 2, 4, "x y z", false))) return;
  Float(w[2], p.x);
  Float(w[3], p.y);
  Float(w[4], p.z);
  const int n = s.nbAddedObjects;
  if (n < 0 || n >= QOR_MAX_OBJECTS) return RefuseLine(c.line, "the added table is full (8,192 added objects)");
  auto* o = new CObject3D();
  o->Cube(0.5f, 0.5f, 0.5f);
  for (int k = 0; k < o->nFaces; k++) o->Faces[k].nT = TEXTURE_WHITE;
  std::strcpy(o->Name, "TAG");
  o->nKeys = 0;
  o->Env = 0;
  o->nGroup = CurrentSceneGroup;
  o->Rot = {0, 0, 0};
  o->Coo = p;
  o->Status = 0;
  o->Modified = 1;
  s.AddedObjects[n] = o;
  s.nbAddedObjects = n + 1;
  std::memset(s.WorldVisible, 1, size_t(std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS)));
  std::memset(s.AddedVisible, 1, size_t(s.nbAddedObjects));
}

void plume(QOR& s, const EditWords& w, bool four) {
  Float(w[2], furdir.x);
  Float(w[3], furdir.y);
  Float(w[4], furdir.z);
  int mode = 0;
  Int(w[5], mode);
  Int(w[6], furdens);
  Int(w[7], furdens2);
  Int(w[8], furdensity);
  Int(w[9], furhazard);
  Int(w[10], furseed);
  const int i = s.SelectedObject;
  if (i < 0 || i >= std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS) || !s.WorldObjects[i]) return;
  if (!edit_ops::CreatePlumes) return NotAvailable(four ? "PLUME4" : "PLUME");
  const float r = s.WorldObjects[i]->CalculateRadius();
  CObject3D* feather = Plume(0.001f * r * float(furhazard), r * 0.0007142857f * float(furseed));
  if (!feather) return;
  const auto cover = [&](const CVector& d) {
    edit_ops::CreatePlumes(&s, feather, d, furdens, furdens2, furdensity, 0, mode);
  };
  if (!four) {
    cover(furdir);
  } else {
    CVector side;
    side.Base(furdir, 1);
    CMatrix m;
    m.Id();
    m.RotationDegre(90, 0, 0);
    feather->Apply(m, m);
    cover(side);
    cover(side * -1.0f);
    m.Id();
    m.RotationDegre(0, 90, 0);
    feather->Apply(m, m);
    cover(furdir);
    cover(furdir * -1.0f);
  }
  Release(feather);
}

// An ADD line whose word 2 names no shape: the word named, an empty one
// (two blanks in a row) said as such.
void refuse_shape_word(EditCall& c) {
  const std::string why = c.w[2][0] ? std::string("ADD builds no object of the word \"") + c.w[2] + "\""
                                     : std::string("word 2 is empty (two blanks in a row make an empty word): ADD "
                                                   "needs its shape word there, after one blank");
  RefuseLine(c.line, why.c_str());
}

}  // namespace

const char* const* const ADD_SHAPE_WORDS = kShapeWords;

bool AddShapeFloatWord(int number, int k) {
  if (number < edit_key::ADD_CUBE || number > edit_key::ADD_DOME || k < 3) return false;
  const char* kinds = kShapeNumbers[number];
  return size_t(k - 3) < std::strlen(kinds) && float_kind(kinds[k - 3]);
}

bool ObjectCreationCommands(EditCall& c) {
  const EditWords& w = c.w;
  QOR& s = c.scene;
  if (w.is(1, "ADD")) {
    char key[2 * EDIT_WORD_MAX + 8];
    std::snprintf(key, sizeof key, "%s %s", w[1], w[2]);
    const int number = script_getIdstr(key);
    // A shape reads its numbers from word 3 on, a bank copy none.
    const bool shape = number >= kAddFirst && number < kBankFirst;
    const int most = 2 + (shape ? int(std::strlen(kShapeNumbers[number])) : 0);
    if (number >= kAddFirst && number <= kAddLast && Refused(c, ExtraWords(w, key, most, false))) return true;
    if (shape) add_shape(c, number);
    else if (number >= kBankFirst && number <= kAddLast) add_bank_copy(c, number - kBankFirst);
    else refuse_shape_word(c);
    return true;
  }
  if (w.is(1, "CREATETAG")) return create_tag(c), true;
  if (w.is(1, "PLUME") || w.is(1, "PLUME4")) {
    plume(s, w, w.is(1, "PLUME4"));
    c.continued = true;
  }
  return false;
}
