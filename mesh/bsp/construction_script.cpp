// The mesh construction script's interpreter.
#include "mesh/bsp/construction_script.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <utility>

#include "mesh/bsp/bspvolumic.h"
#include "mesh/bsp/optimize.h"
#include "mesh/bsp/seam_stitch.h"
#include "mesh/editing/generator.h"
#include "mesh/object3d.h"

namespace {

enum : int {
  RES_NONE = -1,
  RES_X = 1111,
  RES_Y = 1112,
  RES_Z = 1113,
  RES_A0 = 2019,
  RES_A3 = 2022,
  RES_RGB0 = 3001,
  RES_RGB3 = 3004,
  RES_ADD = 5012,
  RES_SUB = 5013,
};

enum : int {
  OP_END = -1,
  OP_NONE = 0,
  OP_CUBE = 1,
  OP_SPHERE,
  OP_PLANE,
  OP_CYLINDER,
  OP_CENTER,
  OP_INVERSE,
  OP_TESSELATE,
  OP_DUPLICATE,
  OP_ADD,
  OP_BOOLEEN,
  OP_DUPLICATE_SELECTED,
  OP_TAG_NT,
  OP_POS,
  OP_ROT,
  OP_RESET,
  OP_TEXTURE,
  OP_TESSELATE_SELECTED,
  OP_NORMALIZE,
  OP_RADIUS,
  OP_DIFFUSE,
  OP_NEG,
  OP_MUL,
  OP_DIV,
  OP_SUB,
  OP_MOV,
};

constexpr int kUnnamed = 4;

void Release(CObject3D*& o) {
  if (!o) return;
  o->Free();
  delete o;
  o = nullptr;
}

struct Run {
  const char* text;
  int pos = 0;
  char token[SCRIPT_TOKEN_SIZE];
  CObject3D* reg[5] = {};
  float A[4] = {};
  CRGBA RGB[4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
  // Operand slots keep their last value: a number that does not parse
  // leaves what the slot held.
  float x = 0, y = 0, z = 0, lo = 0, hi = 0;
  int ix = 0;
  int booleansRun = 0;
  float lastRadius = 0;
  CVector axis{0, 1, 0};
  std::unique_ptr<CGenerator> merge;  // made by the first merge
  CBSPVolumic volume;

  explicit Run(const char* t) : text(t) { token[0] = 0; }
  ~Run() {
    for (CObject3D*& o : reg) Release(o);
  }

  bool AtEnd() const { return text[pos] == 0; }
  const char* Next() { return ParseScript(text, &pos, token, SCRIPT_TOKEN_SIZE); }

  // A value: a number register's content, or a float.
  void Value(float& slot) {
    const char* t = Next();
    const int r = WitchRes(t);
    if (r >= RES_A0 && r <= RES_A3) {
      slot = A[r - RES_A0];
      return;
    }
    char* end = nullptr;
    const float v = strtof(t, &end);
    if (end != t) slot = v;
  }
  void Int(int& slot) {
    const char* t = Next();
    char* end = nullptr;
    const long v = strtol(t, &end, 10);
    if (end != t && v >= -2147483647L - 1 && v <= 2147483647L) slot = int(v);
  }
  // An object operand: its register index, or -1 when the word names a
  // number, colour, axis or mode word (the statement is then skipped).
  int Object() {
    const int r = WitchRes(Next());
    if (r == RES_NONE) return kUnnamed;
    return r >= 0 && r <= 3 ? r : -1;
  }
  int Colour() {
    const int r = WitchRes(Next());
    return r >= RES_RGB0 && r <= RES_RGB3 ? r - RES_RGB0 : -1;
  }

  void Replace(int r, CObject3D* o) {
    Release(reg[r]);
    reg[r] = o;
  }

  void NumberStatement(int n, int op) {
    float& An = A[n];
    switch (op) {
      case OP_ADD: Value(x), Value(y), An = x + y; break;
      case OP_SUB: Value(x), Value(y), An = x - y; break;
      case OP_MUL: Value(x), Value(y), An = x * y; break;
      case OP_DIV: Value(x), Value(y), An = x / y; break;
      case OP_NEG: An = -An; break;
      case OP_MOV: Value(x), An = x; break;
      case OP_RADIUS: {
        const int s = Object();
        if (s >= 0 && reg[s]) lastRadius = reg[s]->CalculateRadius();
        An = lastRadius;
        break;
      }
      default: break;  // not a number operation: nothing consumed
    }
  }

  void ColourStatement(int c) {
    // The second word is the red value.
    float r = RGB[c].r, g = RGB[c].g, b = RGB[c].b;
    char* end = nullptr;
    float v = strtof(token, &end);
    if (end != token) r = v;
    const char* t = Next();
    v = strtof(t, &end);
    if (end != t) g = v;
    t = Next();
    v = strtof(t, &end);
    if (end != t) b = v;
    RGB[c].Init(r, g, b);
  }

  static bool Tessellable(const CObject3D* o) { return (long long)o->nFaces * 4 <= SCRIPT_LIMITS.tessellatedFaces; }
  static bool SegmentsAllowed(int n) { return SCRIPT_LIMITS.segments < 0 || n <= SCRIPT_LIMITS.segments; }

  void Boolean(bool add) {
    const int s1 = Object(), s2 = Object();
    if (s1 < 0 || s2 < 0 || s1 == s2 || !reg[s1] || !reg[s2]) return;
    CObject3D* a = reg[s1];
    CObject3D* b = reg[s2];
    const long long most = SCRIPT_LIMITS.booleanFaces;
    if (most >= 0 && (a->nFaces > most || b->nFaces > most)) return;
    // Each boolean of a script costs far more than its other statements: a
    // short text repeating one would run for seconds.
    if (SCRIPT_LIMITS.booleans >= 0 && booleansRun >= SCRIPT_LIMITS.booleans) return;
    booleansRun++;
    const float ra = a->CalculateRadius(), rb = b->CalculateRadius();
    const float p = add ? -1.0f : 1.0f, q = ra <= rb ? 1.0f : -1.0f;
    CObject3D* g = volume.Boolean(a, b, 2, p, q, false);
    CObject3D* h = volume.Boolean(b, a, 2, p, -q, false);
    Release(reg[s1]);
    Release(reg[s2]);
    // Each side is cleaned keeping the corners of its seam, then the two
    // seams are stitched: they meet at corners computed twice and at cut
    // points of one side that the other's edges pass through. A side of
    // which nothing is left holds an empty mesh.
    CObject3D* kept[2] = {};
    for (int k = 0; k < 2; k++) {
      CObject3D*& m = k == 0 ? g : h;
      kept[k] = m ? OptimizeBooleanKeepOutline(m) : nullptr;
      Release(m);
    }
    if (kept[0] && kept[1] && kept[0]->nFaces > 0 && kept[1]->nFaces > 0) {
      kept[0]->Calculate();
      kept[1]->Calculate();
      StitchSeams(kept[0], kept[1]);
    }
    reg[s1] = kept[0] ? kept[0] : new CObject3D;
    reg[s2] = kept[1] ? kept[1] : new CObject3D;
  }

  void Diffuse(CObject3D* o) {
    const char* w = Next();
    const int a = WitchRes(w);
    if (a == RES_X) axis = {1, 0, 0};
    else if (a == RES_Y) axis = {0, 1, 0};
    else if (a == RES_Z) axis = {0, 0, 1};
    Value(lo);
    Value(hi);
    const int c1 = Colour(), c2 = Colour();
    if (!o || c1 < 0 || c2 < 0) return;
    const CRGBA C1 = RGB[c1], C2 = RGB[c2];
    for (int i = 0; i < o->nVertices; i++) {
      const float d = dot(axis, o->Vertices[i].Stok);
      CRGBA& c = o->Vertices[i].Diffuse;
      if (d < lo) {
        c.Init(C1.r, C1.g, C1.b);
      } else if (d > hi) {
        c.Init(C2.r, C2.g, C2.b);
      } else if (!(hi > lo)) {
        c.Init(C1.r, C1.g, C1.b);  // equal bounds: the low colour, no division by zero
      } else {
        const float t = (d - lo) / (hi - lo);
        c.Init(C1.r + (C2.r - C1.r) * t, C1.g + (C2.g - C1.g) * t, C1.b + (C2.b - C1.b) * t);
      }
    }
  }

  // The register's copy of another register's selected faces.
  void DuplicateSelected(int r) {
    const int s = Object();
    int t = 0;
    Int(t);
    if (r < 0 || s < 0 || !reg[s]) return;
    CObject3D* o = reg[s]->DuplicateSelected2(t);
    if (o) Replace(r, o);
  }

  // The register holds the two operands' faces together.
  void Sum(int r) {
    const int s1 = Object(), s2 = Object();
    if (r < 0 || s1 < 0 || s2 < 0) return;
    // Sized to the two meshes: the default accumulator claims room for
    // 150,000 vertices, which every script's first sum paid for.
    int nv = 0, nf = 0;
    for (int s : {s1, s2})
      if (reg[s]) nv += reg[s]->nVertices, nf += reg[s]->nFaces;
    if (!merge || merge->maxVertices < nv || merge->maxFaces < nf)
      merge = std::make_unique<CGenerator>(std::max(nv, 1), std::max(nf, 1));
    merge->nVertices = merge->nFaces = 0;
    for (int s : {s1, s2})
      if (reg[s]) {
        reg[s]->Calculate();
        merge->AddCalc(reg[s]);
      }
    CObject3D* o = merge->pResObjet();
    Replace(r, o ? o : new CObject3D);
  }

  // Clears the tags of every face, or of the faces of texture nT.
  static void ClearFaceTags(CObject3D* R, bool every, int nT = 0) {
    if (R)
      for (int f = 0; f < R->nFaces; f++)
        if (every || R->Faces[f].nT == nT) R->Faces[f].tag = 0;
  }

  // r: the statement's register (-1 when its first word names an axis or a
  // mode word: only BOOLEEN has a meaning then, and its operands are still
  // read for the others).
  void ObjectStatement(int r, int res, int op) {
    CObject3D* R = r >= 0 ? reg[r] : nullptr;
    auto make = [&](auto build) {
      CObject3D* o = new CObject3D;
      build(o);
      if (r >= 0) Replace(r, o);
      else Release(o);
    };
    auto transform = [&](auto fn) {
      if (!R) return;
      CObject3D* o = fn(R);
      if (o) Replace(r, o);
    };
    switch (op) {
      case OP_CUBE: Value(x), Value(y), Value(z), make([&](CObject3D* o) { o->Cube2(x, y, z); }); break;
      case OP_SPHERE:
        Value(x), Int(ix);
        if (SegmentsAllowed(ix)) make([&](CObject3D* o) { o->Sphere(x, ix); });
        break;
      case OP_PLANE: Value(x), make([&](CObject3D* o) { o->Plane(x); }); break;
      case OP_CYLINDER:
        Value(x), Value(y), Int(ix);
        if (SegmentsAllowed(ix)) make([&](CObject3D* o) { o->Cylindre(x, y, ix); });
        break;
      case OP_CENTER:
        if (R) (void)R->Center();
        break;
      case OP_INVERSE: transform([](CObject3D* o) { return o->Inverse2(); }); break;
      case OP_TESSELATE:
        transform([](CObject3D* o) { return Tessellable(o) ? o->Tesselate2() : nullptr; });
        break;
      case OP_TESSELATE_SELECTED: {
        int t = 0;
        Int(t);
        transform([t](CObject3D* o) { return Tessellable(o) ? o->TesselateSelected2(t) : nullptr; });
        break;
      }
      case OP_NORMALIZE: transform([](CObject3D* o) { return o->Normalize2(); }); break;
      case OP_DUPLICATE: {
        const int s = Object();
        if (r >= 0 && s >= 0 && reg[s]) Replace(r, reg[s]->Duplicate2());
        break;
      }
      case OP_DUPLICATE_SELECTED: DuplicateSelected(r); break;
      case OP_ADD: Sum(r); break;
      case OP_BOOLEEN: Boolean(res == RES_ADD); break;
      case OP_TAG_NT: {
        int n = 0;
        Int(n);
        ClearFaceTags(R, false, n);
        break;
      }
      case OP_RESET: ClearFaceTags(R, true); break;
      case OP_POS:
        Value(x), Value(y), Value(z);
        if (R) R->Coo = {x, y, z};
        break;
      case OP_ROT:
        Value(x), Value(y), Value(z);
        if (R) R->Rot = {x, y, z};
        break;
      case OP_TEXTURE: {
        int n = 0;
        Int(n);
        if (R) R->SetTexture(n);
        break;
      }
      case OP_DIFFUSE: Diffuse(R); break;
      default: break;  // not an object operation: nothing consumed
    }
  }
};

}  // namespace

ScriptLimits SCRIPT_LIMITS;

int WitchRes(const char* w) {
  static const struct {
    const char* word;
    int code;
  } table[] = {{"OBJ1", 0},      {"OBJ2", 1},      {"OBJ3", 2},      {"OBJ4", 3},      {"A0", 2019},
               {"A1", 2020},     {"A2", 2021},     {"A3", 2022},     {"X", 1111},      {"Y", 1112},
               {"Z", 1113},      {"RGB0", 3001},   {"RGB1", 3002},   {"RGB2", 3003},   {"RGB3", 3004},
               {"ADD", RES_ADD}, {"SUB", RES_SUB}};
  for (const auto& e : table)
    if (strcmp(w, e.word) == 0) return e.code;
  return RES_NONE;
}

int WitchOp(const char* w) {
  static const char* const words[] = {"CUBE",     "SPHERE",  "PLANE",   "CYLINDER",           "CENTER",
                                      "INVERSE",  "TESSELATE", "DUPLICATE", "ADD",            "BOOLEEN",
                                      "DUPLICATE_SELECTED", "TAG_NT", "POS", "ROT",           "RESET",
                                      "TEXTURE",  "TESSELATE_SELECTED", "NORMALIZE", "RADIUS", "DIFFUSE",
                                      "NEG",      "MUL",     "DIV",     "SUB",                "MOV"};
  if (strcmp(w, "END") == 0) return OP_END;
  for (int i = 0; i < int(sizeof words / sizeof words[0]); i++)
    if (strcmp(w, words[i]) == 0) return i + 1;
  return OP_NONE;
}

char* ParseScript(const char* text, int* pos, char* out, int size) {
  int n = 0;
  int p = *pos;
  while (text[p] && text[p] != ' ' && text[p] != '\n') {
    if (n < size - 1) out[n++] = text[p];
    p++;
  }
  out[n] = 0;
  if (text[p]) p++;  // the separator
  *pos = p;
  return out;
}

void ReadScript(CGenerator* g, const char* text, CObject3D* o1, CObject3D* o2, CObject3D* o3, CObject3D* o4) {
  if (!g || !text) return;
  Run run(text);
  CObject3D* given[4] = {o1, o2, o3, o4};
  for (int i = 0; i < 4; i++)
    if (given[i]) run.reg[i] = given[i]->Duplicate2();
  while (!run.AtEnd()) {
    const char* first = run.Next();
    if (WitchOp(first) == OP_END) break;
    const int r = WitchRes(first);
    run.Next();
    if (r >= RES_A0 && r <= RES_A3) {
      run.NumberStatement(r - RES_A0, WitchOp(run.token));
    } else if (r >= RES_RGB0 && r <= RES_RGB3) {
      run.ColourStatement(r - RES_RGB0);
    } else {
      const int reg = r == RES_NONE ? kUnnamed : (r >= 0 && r <= 3 ? r : -1);
      run.ObjectStatement(reg, r, WitchOp(run.token));
    }
  }
  for (int i = 0; i < 4; i++) Release(run.reg[i]);
  if (CObject3D*& out = run.reg[kUnnamed]) {
    out->Calculate();
    g->AddCalc(out);
    Release(out);
  }
}
