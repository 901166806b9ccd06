// The grid, populated, fractal and path-shaped generators and the
// interpreter's words for them.
#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <vector>

#include "foundation/matrix.h"
#include "foundation/random.h"
#include "mesh/object3d.h"
#include "scene/edit/edit_command.h"
#include "scene/builtins/toolbox/toolbox.h"
#include "scene/classQOR.h"
#include "scene/shaping.h"

int32_t POPULATED_numbers = 8, POPULATED_scale = 66, POPULATED_density = 10, POPULATED_seed = 0;
int64_t POPULATED_SHUFFLE_LIMIT = int64_t(1) << 32;
int32_t FRACTAL_DEPTH = 3, FRACTAL_NUMBERS = 10, FRACTAL_PERCENT = 66, FRACTAL_SEED = 0;

namespace {

constexpr float kDegToRad = 0.017453294f;
constexpr int kMetaballPositive = 666, kMetaballNegative = 667;

int room(const QOR& s) { return QOR_MAX_OBJECTS - std::clamp(s.nbWorldObjects, 0, QOR_MAX_OBJECTS); }

// n values drawn and thrown away: the shared source is a table read in
// turn, so this is a step of its position (a seed of two billion costs
// nothing).
void draw_discarded(int n) {
  if (n > 0) pos_RAND = int32_t((int64_t(pos_RAND & 0xFFFF) + n) % RAND_TABLE_SIZE);
}

CVector random_rotation() {
  const float x = float(DudedIzov::alea() % 360);
  const float y = float(DudedIzov::alea() % 360);
  const float z = float(DudedIzov::alea() % 360);
  return {x, y, z};
}

void scale_positions(CObject3D& o, float k) {
  for (int i = 0; i < o.nVertices; i++) o.Vertices[i].Stok = o.Vertices[i].Stok * k;
}

int children() { return std::clamp(FRACTAL_NUMBERS, 0, FRACTAL_CHILDREN); }

// A node of the tree at depth d, with its random rotation; null past the
// last level or the budget.
node* make_node(int d, CVector P, float size, int64_t& budget) {
  if (d >= FRACTAL_DEPTH || budget <= 0) return nullptr;
  node* n = new node;
  budget--;
  n->size = size;
  n->position = P;
  n->rotation = random_rotation();
  return n;
}

// Pre-order with an explicit stack: each child's two angles are drawn just
// before its subtree is built, as a recursion would draw them.
node* build(int d, CVector P, float size, int64_t& budget, float spread) {
  node* root = make_node(d, P, size, budget);
  if (!root) return nullptr;
  struct Frame {
    node* n;
    int depth;
    int next;
  };
  std::vector<Frame> stack{{root, d, 0}};
  while (!stack.empty()) {
    const size_t top = stack.size() - 1;
    Frame& f = stack[top];
    if (f.next >= children() || budget <= 0) {
      stack.pop_back();
      continue;
    }
    const int i = f.next++;
    node* parent = f.n;
    const float D = (1 + FRACTAL_PERCENT * spread) * parent->size;
    const float a = float(DudedIzov::alea() % 360) * kDegToRad;
    const float b = float(DudedIzov::alea() % 360) * kDegToRad;
    const CVector at = parent->position + CVector{std::cos(a) * std::sin(b), std::sin(a) * std::sin(b), std::cos(b)} * D;
    node* child = make_node(f.depth + 1, at, FRACTAL_PERCENT * (0.01f * parent->size), budget);
    parent->children[i] = child;
    if (child) stack.push_back({child, stack[top].depth + 1, 0});
  }
  return root;
}

float path_length(const std::vector<CVector>& pts) {
  float L = 0;
  for (size_t i = 0; i + 1 < pts.size(); i++) L += (pts[i + 1] - pts[i]).Norme();
  return L;
}

}  // namespace

// ---- GRID ----

bool GRID(QOR& s, int nx, int ny, int nz, int spacing, bool shift) {
  if (nx < 0 || ny < 0 || nz < 0) return true;
  GeneratorModel model;
  if (!TakeGeneratorModel(s, model)) return s.nbWorldObjects < QOR_MAX_OBJECTS;
  CObject3D* m = model.mesh;
  CVector lo{10000, 10000, 10000}, hi{-10000, -10000, -10000};
  for (int i = 0; i < m->nVertices; i++) {
    const CVector& p = m->Vertices[i].Stok;
    lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
    hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
  }
  const CVector O = ProcessGenerateParameters(s);
  const float r = float(int64_t(spacing) + 100) * 0.01f;
  const CVector step{(hi.x - lo.x) * r, (hi.y - lo.y) * r, (hi.z - lo.z) * r};
  // The loops run in 64 bits and stop once the table is full.
  for (int64_t i = -int64_t(nx); i <= nx; i++)
    for (int64_t j = -int64_t(ny); j <= ny; j++)
      for (int64_t k = -int64_t(nz); k <= nz; k++) {
        const bool made = AppendGenerated(s, m, "GRID", shift, [&](CObject3D& o) {
          o.Rot = {0, 0, 0};
          o.Coo = {O.x + float(i) * step.x, O.y + float(j) * step.y, O.z + float(k) * step.z};
          if (model.fromBank && o.Status != kMetaballPositive && o.Status != kMetaballNegative) o.Status = 0;
        });
        if (!made) return false;
      }
  return true;
}

// ---- POPULATED ----

namespace {

// The cells of POPULATED's lattice (N^3), -1 when the settings make none or
// more than it holds.
int64_t populated_cells() {
  const int N = POPULATED_numbers;
  if (N < 0 || POPULATED_density < 0) return -1;
  const int64_t T = int64_t(N) * N * N;
  return T > INT_MAX ? -1 : T;
}

// The copies POPULATED makes of its cells: the density's share of them.
int64_t populated_copies(int64_t T) { return T < 0 ? 0 : std::min(T * POPULATED_density / 100, T); }

}  // namespace

void POPULATED(QOR& s, bool shift) {
  const int N = POPULATED_numbers;
  const int64_t T = populated_cells();
  if (T < 0) return;
  // T passes of T (T - 1) / 2 draws: a lattice whose shuffle would not end
  // in any useful time is refused.
  const double draws = double(T) * double(T) * double(T - 1) * 0.5;
  if (draws > double(POPULATED_SHUFFLE_LIMIT)) return;
  // The cells first: a lattice that cannot be held is refused before the
  // model step.
  std::vector<CVector> cells;
  try {
    cells.resize(size_t(T));
  } catch (const std::bad_alloc&) {
    return;
  }
  GeneratorModel model;
  if (!TakeGeneratorModel(s, model)) return;
  draw_discarded(POPULATED_seed);
  const CVector O = ProcessGenerateParameters(s);
  const float R = model.mesh->CalculateRadius();
  const float l = float(POPULATED_scale + 100) * R * 0.01f;
  const float h = float(N) * 0.5f;
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++)
      for (int k = 0; k < N; k++)
        cells[size_t(i + int64_t(N) * (j + int64_t(N) * k))] = {(float(i) - h) * l, (float(j) - h) * l,
                                                                (float(k) - h) * l};
  for (int64_t pass = 0; pass < T; pass++)
    for (int64_t a = 0; a + 1 < T; a++)
      for (int64_t b = a + 1; b < T; b++)
        if (DudedIzov::alea() % 1000 > 500) std::swap(cells[size_t(a)], cells[size_t(b)]);
  const int64_t K = populated_copies(T);
  for (int64_t n = 0; n < K; n++) {
    const bool made = AppendGenerated(s, model.mesh, "POPULATED", shift, [&](CObject3D& o) {
      scale_positions(o, 1 + float(DudedIzov::alea() % 100) * 0.005f);
      o.Rot = random_rotation();
      o.Coo = O + cells[size_t(n)];
    });
    if (!made) return;
  }
}

// ---- FRACTAL ----

node* genere_fractal(int d, CVector position, float size, int64_t& budget) {
  return build(d, position, size, budget, 0.01f);
}

node* genere_fractal2(int d, CVector position, float size, int64_t& budget) {
  return build(d, position, size, budget, 0.02f);
}

void ObjectsFractal(QOR& s, node* tree, CObject3D* model, bool shift) {
  // Depth first, each node before its children, with an explicit stack.
  std::vector<node*> stack;
  if (tree) stack.push_back(tree);
  while (!stack.empty() && room(s) > 0) {
    node* n = stack.back();
    stack.pop_back();
    AppendGenerated(s, model, "FRACTAL", shift, [&](CObject3D& o) {
      const float r = o.CalculateRadius();
      // A model of radius 0 cannot be brought to a size: it keeps its own.
      if (r > 0 && std::isfinite(r)) {
        scale_positions(o, 1 / r);
        CMatrix M, N;
        M.Id();
        M.Scaling(n->size, n->size, n->size);
        N.Id();
        o.Apply(M, N);
      }
      o.Rot = n->rotation;
      o.Coo = n->position;
    });
    for (int i = children() - 1; i >= 0; i--)
      if (n->children[i]) stack.push_back(n->children[i]);
  }
}

void free_fractal(node* tree) {
  std::vector<node*> stack;
  if (tree) stack.push_back(tree);
  while (!stack.empty()) {
    node* n = stack.back();
    stack.pop_back();
    for (node* c : n->children)
      if (c) stack.push_back(c);
    delete n;
  }
}

void FRACTALIZED(QOR& s, int variant, bool shift) {
  if (!GeneratorModelCandidate(s)) return;
  draw_discarded(FRACTAL_SEED);
  GeneratorModel model;
  if (!TakeGeneratorModel(s, model)) return;
  const CVector O = ProcessGenerateParameters(s);
  const float R = model.mesh->CalculateRadius();
  int64_t budget = room(s);
  node* tree = variant == 0 ? genere_fractal(0, O, R, budget) : genere_fractal2(0, O, R, budget);
  ObjectsFractal(s, tree, model.mesh, shift);
  free_fractal(tree);
}

// ---- SHAPED ----

int posShape(const std::vector<CVector>& path, float p, float& q) {
  q = 0;
  if (path.size() < 2) return -1;
  for (size_t i = 0; i + 1 < path.size(); i++) {
    const float len = (path[i + 1] - path[i]).Norme();
    if (q <= p && p < q + len) return int(i);
    q += len;
  }
  return -1;
}

namespace {

std::vector<CVector> path_of(const CList<CVector>& list) {
  std::vector<CVector> path;
  for (const CElement<CVector>* e = list.first; e; e = e->next) path.push_back(e->data);
  return path;
}

// The copies along a path of length L, one every factor x R.
int shaped_copies(float L, float factor, float R) {
  const double count = std::floor(double(L) / double(factor * R));
  return count >= 1 ? int(std::min<double>(count, QOR_MAX_OBJECTS)) : 0;
}

float shaped_factor(int spacing) { return float(int64_t(spacing) + 100) * 0.01f; }

}  // namespace

void SHAPED(QOR& s, int type, int spacing, const CList<CVector>& list, bool shift) {
  const std::vector<CVector> path = path_of(list);
  float R = 0;
  const float factor = shaped_factor(spacing);
  // A model without size or a spacing of no length would give L / 0
  // copies: refused before anything changes.
  GeneratorModel model;
  const bool taken = TakeGeneratorModel(s, model, [&](const CObject3D& candidate) {
    R = const_cast<CObject3D&>(candidate).CalculateRadius();
    return R > 0 && std::isfinite(R) && factor > 0;
  });
  if (!taken) return;
  const float L = path_length(path);
  const int K = shaped_copies(L, factor, R);
  for (int i = 0; i < K; i++) {
    const float m = float(i) * L * (1.0f / float(K));
    float q = 0;
    int o = posShape(path, m, q);
    if (o < 0) {
      // A sample rounding pushed past the end lies on the last segment.
      o = int(path.size()) - 2;
      q = L - (path[size_t(o) + 1] - path[size_t(o)]).Norme();
    }
    const CVector A = path[size_t(o)], B = path[size_t(o) + 1], D = B - A;
    const float len = D.Norme();
    const CVector at = len > 0 ? A + D * ((m - q) / len) : A;
    const CVector side{D.z, 0, -D.x};
    const bool made = AppendGenerated(s, model.mesh, "SHAPED", shift, [&](CObject3D& c) {
      c.Rot = {0, 0, 0};
      c.Coo = at;
      // A segment along y has no side: the copy stays unturned.
      if (side.x == 0 && side.z == 0) return;
      const CVector zero{0, 0, 0};
      CMatrix M;
      M.Id();
      if (type == 1) {
        M.RotationDegre(90, 0, 0);
        M.Orientation_y(zero, side);
      } else if (type == 2) {
        M.Orientation_z(zero, side);
      } else if (type == 3) {
        M.RotationDegre(180, 0, 0);
        M.RotationDegre(0, 180, 0);
        M.Orientation_x(zero, side);
      } else {
        return;
      }
      c.Apply(M, M);
    });
    if (!made) return;
  }
}

// ---- the interpreter's words ----

namespace {

// Word k of the line as "%d" reads it; `fallback` when absent.
int word_int(const EditWords& w, int k, int fallback) {
  int v = fallback;
  ReadInt(w[k], v);
  return v;
}

void read_setting(const EditWords& w, int k, int32_t& setting) {
  int v = 0;
  if (ReadInt(w[k], v)) setting = v;
}

// Refuses the line when the generator has no model to copy.
bool no_model(EditCall& c) {
  std::string why;
  if (GeneratorModelCandidate(c.scene, &why)) return false;
  return Refused(c, std::string(c.w[1]) + " copies nothing: " + why);
}

// The copies FRACTAL makes: every node of its tree (a root, its children,
// theirs ... for FRACTAL_DEPTH levels) while the world table has room; the
// model step may free the current object's slot for one more.
int64_t fractal_copies(const QOR& s) {
  const int64_t most = room(s) + 1;
  int64_t level = 1, total = 0;
  for (int d = 0; d < FRACTAL_DEPTH && total < most; d++) {
    total += level;
    level = std::min(level * children(), most);
  }
  return std::min(total, most);
}

// Why a generator's copies would make too many faces, or "" when they fit:
// the copies together (at most what the world table has room for, plus
// the slot the model step may free) hold at most kGeneratedMostFaces faces.
std::string too_many_faces(QOR& s, const char* command, int64_t copies, const char* cure) {
  const CObject3D* model = GeneratorModelCandidate(s);
  copies = std::min<int64_t>(copies, room(s) + 1);
  const int64_t faces = model ? std::max(model->nFaces, 0) : 0;
  if (copies * faces <= kGeneratedMostFaces) return {};
  return std::string(command) + " would make up to " + std::to_string(copies) + " copies of a model of " +
         std::to_string(faces) + " faces, more than " + std::to_string(kGeneratedMostFaces) + " faces together (" +
         cure + "); nothing is made";
}

std::string fractal_too_large(QOR& s) {
  const std::string why = too_many_faces(s, "FRACTAL", fractal_copies(s), "fewer levels or children make fewer copies");
  return why.empty() ? why : why + " and the line's settings are not kept";
}

// GRID's copies: (2nx + 1) (2ny + 1) (2nz + 1), each factor capped at what
// the table could hold so that the product cannot overflow.
int64_t grid_copies(int nx, int ny, int nz) {
  int64_t copies = 1;
  for (int n : {nx, ny, nz}) copies = std::min<int64_t>(copies * (2 * int64_t(n) + 1), QOR_MAX_OBJECTS + 1);
  return copies;
}

// SHAPED's copies along the shaping curve, from the model it would take.
int64_t shaped_copies_of(QOR& s, int spacing) {
  CObject3D* model = GeneratorModelCandidate(s);
  const float R = model ? model->CalculateRadius() : 0;
  if (!(R > 0 && std::isfinite(R)) || shaped_factor(spacing) <= 0) return 0;
  return shaped_copies(path_length(path_of(SHAPING)), shaped_factor(spacing), R);
}

}  // namespace

bool GeneratorCommands(EditCall& c) {
  const EditWords& w = c.w;
  const bool shift = GeneratorShiftHeld && GeneratorShiftHeld();
  // The words are numbered from 1, the command word first.
  if (w.is(1, "GRID")) {
    const int32_t kept = BANK_OBJ_NUMBER;
    read_setting(w, 8, BANK_OBJ_NUMBER);
    const int nx = word_int(w, 3, 0), ny = word_int(w, 4, 0), nz = word_int(w, 5, 0);
    if (nx < 0 || ny < 0 || nz < 0) {
      BANK_OBJ_NUMBER = kept;
      return Refused(c, "GRID needs counts nx ny nz of 0 or more as words 3, 4 and 5 (2n + 1 copies along each "
                        "axis)"),
             true;
    }
    if (no_model(c)) return true;
    if (const std::string why =
            too_many_faces(c.scene, "GRID", grid_copies(nx, ny, nz), "smaller counts make fewer copies");
        !why.empty()) {
      BANK_OBJ_NUMBER = kept;
      return Refused(c, why + " and the line's settings are not kept"), true;
    }
    if (!GRID(c.scene, nx, ny, nz, word_int(w, 7, 0), shift))
      RefuseLine(c.line, "the world table is full: GRID stops at 8,192 world objects");
    return true;
  }
  if (w.is(1, "POPULATED")) {
    const int32_t kept[5] = {POPULATED_scale, POPULATED_numbers, POPULATED_density, POPULATED_seed, BANK_OBJ_NUMBER};
    read_setting(w, 2, POPULATED_scale);
    read_setting(w, 3, POPULATED_numbers);
    read_setting(w, 4, POPULATED_density);
    read_setting(w, 5, POPULATED_seed);
    read_setting(w, 6, BANK_OBJ_NUMBER);
    if (no_model(c)) return true;
    if (const std::string why = too_many_faces(c.scene, "POPULATED", populated_copies(populated_cells()),
                                               "a smaller count or density makes fewer copies");
        !why.empty()) {
      // A refused line leaves no setting of its own for the next POPULATED.
      POPULATED_scale = kept[0], POPULATED_numbers = kept[1], POPULATED_density = kept[2], POPULATED_seed = kept[3];
      BANK_OBJ_NUMBER = kept[4];
      return Refused(c, why + " and the line's settings are not kept"), true;
    }
    POPULATED(c.scene, shift);
    return true;
  }
  if (w.is(1, "FRACTAL")) {
    const int32_t kept[5] = {FRACTAL_DEPTH, FRACTAL_NUMBERS, FRACTAL_PERCENT, FRACTAL_SEED, BANK_OBJ_NUMBER};
    read_setting(w, 2, FRACTAL_DEPTH);
    read_setting(w, 3, FRACTAL_NUMBERS);
    read_setting(w, 4, FRACTAL_PERCENT);
    read_setting(w, 5, FRACTAL_SEED);
    const int variant = word_int(w, 6, 0);
    read_setting(w, 7, BANK_OBJ_NUMBER);
    if (no_model(c)) return true;
    if (const std::string why = fractal_too_large(c.scene); !why.empty()) {
      // A refused line leaves no setting of its own for the next FRACTAL.
      FRACTAL_DEPTH = kept[0], FRACTAL_NUMBERS = kept[1], FRACTAL_PERCENT = kept[2], FRACTAL_SEED = kept[3];
      BANK_OBJ_NUMBER = kept[4];
      return Refused(c, why), true;
    }
    FRACTALIZED(c.scene, variant, shift);
    return true;
  }
  if (w.is(1, "SHAPED")) {
    const int32_t kept = BANK_OBJ_NUMBER;
    read_setting(w, 2, BANK_OBJ_NUMBER);
    if (no_model(c)) return true;
    if (const std::string why = too_many_faces(c.scene, "SHAPED", shaped_copies_of(c.scene, word_int(w, 3, 0)),
                                               "a larger spacing makes fewer copies");
        !why.empty()) {
      BANK_OBJ_NUMBER = kept;
      return Refused(c, why + " and the line's settings are not kept"), true;
    }
    SHAPED(c.scene, word_int(w, 4, 0), word_int(w, 3, 0), SHAPING, shift);
    return true;
  }
  return false;
}
