#pragma once
// The generation toolbox over the scene's tables: the frame every generator
// shares (the model, the generation origin and the append of new world
// objects), the grid, populated, fractal and path-shaped generators, and
// the under-object test of the scatter tools.
//
// A generator takes one model: bank slot BANK_OBJ_NUMBER when that is 0 or
// more, else a copy of the current object of the active table, which is
// then removed from the scene. It appends its copies to the world table
// and leaves the last one current. Before anything changes it checks its
// input (counts, the bank slot, a current object, room in the table); a
// refused command changes nothing. The held Shift key (clear the copies'
// face tags, textures and lightmap references) is an argument: the
// caller reads it from its input.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/list.h"
#include "foundation/maths.h"
#include "scene/edit/edit_command.h"

class CObject3D;
class QOR;
struct EditCall;

// The generation parameters PGEdit (the anchor of the generation origin):
// scene/edit/edit_toolbox.h.
// Added to every generation origin.
extern CVector LOCAL_CREATE_OBJECT;
// The bank slot used as the model (0 to 3); negative: the current object.
// Written by the generator commands and kept for the next one.
extern int32_t BANK_OBJ_NUMBER;

// The generation origin of the table TOGGLE_ADDED selects, from its current
// object (the world variant refreshes that object's world box).
CVector ProcessGenerateParameters(QOR& s);
CVector ProcessGenerateParametersWorld(QOR& s);
CVector ProcessGenerateParametersAdded(QOR& s);

// The model of one generator call. `mesh` is the bank object itself or an
// owned copy of the removed current object.
struct GeneratorModel {
  CObject3D* mesh = nullptr;
  bool owned = false;
  bool fromBank = false;
  GeneratorModel() = default;
  GeneratorModel(const GeneratorModel&) = delete;
  GeneratorModel& operator=(const GeneratorModel&) = delete;
  ~GeneratorModel();
};

// The model step. The model candidate (bank object or current object) is
// checked first: false, with nothing changed, when the bank slot lies
// outside 0..3 or is empty, when no object is current, or when the world
// table would have no room for one copy. `accept`, when given, makes a
// further check on the candidate before anything changes.
bool TakeGeneratorModel(QOR& s, GeneratorModel& model,
                        const std::function<bool(const CObject3D&)>& accept = nullptr);
// The candidate the model step would take (null when the checks above
// fail), without changing anything; `why`, when given, says which check
// failed.
CObject3D* GeneratorModelCandidate(QOR& s, std::string* why = nullptr);

// The append step: a copy of the model at the end of the world table,
// cleared of its references when `shift`, named, shaped by `place`
// (rotation, position, scaling), given the scene group, then made current
// (the previous index kept, camera zoom 10). Null, with nothing appended,
// when the table is full.
CObject3D* AppendGenerated(QOR& s, CObject3D* model, const char* name, bool shift,
                           const std::function<void(CObject3D&)>& place);

// DeleteWorldSelected and DeleteAddedSelected: scene/edit/edit_delete.h.

// True when p lies strictly inside the x-z extent of the world box of an
// added object whose name does not begin with "NAV" or "TAG".
bool Starring(QOR& s, int unused, const CVector& p);

// ---- generators ----

// (2 nx + 1)(2 ny + 1)(2 nz + 1) copies "GRID" on a lattice around the
// origin, spaced by the model's extents times (spacing + 100) / 100, up to
// the table's capacity. Negative counts are refused. False when the world
// table had no room for every copy (the copies made so far stay).
bool GRID(QOR& s, int nx, int ny, int nz, int spacing, bool shift);

// Settings of POPULATED: cells per axis N, cell spacing (percentage added
// to 100 of the model radius), percentage of the N^3 cells filled, and
// values drawn before generating.
extern int32_t POPULATED_numbers, POPULATED_scale, POPULATED_density, POPULATED_seed;
// The most draws the shuffle of POPULATED may take (2^32: N up to 12).
extern int64_t POPULATED_SHUFFLE_LIMIT;
// Copies "POPULATED" on shuffled cells of an N^3 lattice, each scaled by 1
// to 1.495 and turned at random. At most N^3 copies; a negative N or
// density, a lattice past the int range or a shuffle past
// POPULATED_SHUFFLE_LIMIT draws is refused.
void POPULATED(QOR& s, bool shift);

// Settings of FRACTALIZED: tree levels, children per node (0 to 128),
// child size in percent of the parent, values drawn before generating.
extern int32_t FRACTAL_DEPTH, FRACTAL_NUMBERS, FRACTAL_PERCENT, FRACTAL_SEED;
constexpr int FRACTAL_CHILDREN = 128;
// Most faces the copies of one FRACTAL line may hold together (1,500,000):
// a line asking for more is refused whole.
constexpr int64_t kGeneratedMostFaces = 1'500'000;
struct node {
  float size = 0;
  CVector position{0, 0, 0};
  CVector rotation{0, 0, 0};
  node* children[FRACTAL_CHILDREN] = {};
};
// A random tree of at most `budget` nodes built in pre-order from depth d
// (null at FRACTAL_DEPTH or with no budget left); the budget goes down by
// the nodes made. genere_fractal2 places children twice as far.
node* genere_fractal(int d, CVector position, float size, int64_t& budget);
node* genere_fractal2(int d, CVector position, float size, int64_t& budget);
// One copy "FRACTAL" per node, depth first, scaled to the node's size
// (a model of radius 0 keeps its size), while the world table has room.
void ObjectsFractal(QOR& s, node* tree, CObject3D* model, bool shift);
void free_fractal(node* tree);
// Variant 0 builds the tree with genere_fractal, others with
// genere_fractal2; the tree holds at most what the world table can take.
void FRACTALIZED(QOR& s, int variant, bool shift);

// The segment of the polyline that holds distance p along it, with its
// start distance in q; -1 when none does.
int posShape(const std::vector<CVector>& path, float p, float& q);
// Copies "SHAPED" at even intervals of (spacing + 100) % of the model
// radius along the path, turned across it by type 1, 2 or 3. A model of
// radius 0 or a spacing of -100 or less is refused.
void SHAPED(QOR& s, int type, int spacing, const CList<CVector>& path, bool shift);

// The interpreter's generator words "GRID", "POPULATED", "FRACTAL" and
// "SHAPED" (along the shaping curve SHAPING): true when one took the line.
bool GeneratorCommands(EditCall& c);

// Hands the edit command language the toolbox operations its words run
// (edit_ops in scene/edit/edit_command_tools.h): the generator words, the
// grass, impostor and fur scatters and the navigation meshes' renaming on
// removal. Until then those words log that they are not available.
void EditToolboxInstall();
// Whether Shift is held (GeneratorShiftHeld): scene/edit/edit_command.h.
