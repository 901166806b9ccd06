// The scene-editing command interpreter: one command line of an edit batch
// ("GenScriptDo") cleaned, cut into words and run against a scene. Word 1
// is the command word, the words after it its arguments; commands act on
// the current object of the active table (added objects while TOGGLE_ADDED
// is set), on every selected object while TOGGLE_SELECTION is set, or on
// the interpreter's own modes.
//
// Built here: the kind and mode commands, the object switches with the
// selection flip and the face creation, the scene light and link
// commands, the selection and tagging commands, the face selections by
// corner, the contour and proximity selections and the face sorting, the
// mapping scaling, the centring and snapping commands, the
// face and vertex mark edits (mark switches, vertex copies and merges,
// face removal and subdivision, detached and extracted parts, doubled
// faces, split corners, normalisation), the exchange of two objects, the
// shape and mapping tools, the placement, merge and replacement commands,
// the alignments and the scene displacement, the cloud relief, shaping
// curve and scatter words, and the numbered step moves, rotations, copies,
// rebuilds, merges, deletions, status and option switches. A line that no
// command takes logs once per scene run why (`edit command refused: "LINE": why`) and
// answers 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/maths.h"
#include "mesh/toolbox/face_tag_reset.h"

class QOR;
class CObject3D;
struct Variable;

// Generation parameters that the object-adding commands read: the style
// (STYLE1 0, STYLE2 1) and the position mode (POS1 0, POS2 1, POS3 2). The
// edit-batch built-ins put both back to 0.
struct GenerationParams {
  int32_t style = 0;
  int32_t position = 0;
};
extern GenerationParams PGActif;
// The factor of MAPPERFULLSCENESCALING (1 at start); a line without a
// number uses the last one again.
extern float SCALING_FACTOR;
// The axis factors of FULLSCENESCALING (1 at start).
extern float SCALING_FACTORX, SCALING_FACTORY, SCALING_FACTORZ;
// Option switches of the boolean commands, flipped by GHOST and FULLBOOL.
extern int32_t GHOST_MANIA, FULLBOOL_MANIA;
// The group number (nGroup) that objects made by the commands get.
extern int32_t CurrentSceneGroup;
// Light editing: while TOGGLE_AMPOULES is set, DELETE removes light
// SelectedLight of the render API's table.
extern int32_t TOGGLE_AMPOULES, SelectedLight;

constexpr int EDIT_LINE_MAX = 2047;  // characters of a cleaned line
constexpr int EDIT_WORD_MAX = 127;   // characters of a word
constexpr int EDIT_WORDS_MAX = 4096;

// The words of one line, numbered from 1; a word the line does not have
// reads as the empty string.
struct EditWords {
  std::vector<std::string> words;
  int count() const { return static_cast<int>(words.size()); }
  const char* operator[](int k) const {
    return k >= 1 && k <= count() ? words[static_cast<size_t>(k - 1)].c_str() : "";
  }
  bool is(int k, const char* literal) const;
};

// Runs one line against the scene: 1 when a command took it, 0 otherwise.
// The line is cleaned in place (tabs, carriage returns and line feeds go).
int script_command(char* line, QOR* scene);

// Cuts a text at spaces outside parentheses, one space per cut: two spaces
// give an empty word, a leading space an empty word 1, a trailing space no
// further word. Words are cut at EDIT_WORD_MAX characters; a piece over
// 256 characters or the 4,096th word ends the cutting. Answers the count.
int str_parse_space2(const char* text, EditWords& out);

// The numbered keys, one list (edit_keys.inc: text, name, undoable):
// edit_key::NAME is a key's number, script_strings its text (ended by a
// null entry), test_undo_ok whether it can be undone.
namespace edit_key {
enum : int {
#define X(text, name, undoable) name,
#include "scene/edit/edit_keys.inc"
#undef X
  COUNT
};
}  // namespace edit_key
extern const char* const script_strings[];
int script_getIdstr(const char* key);  // -666 when no key equals it
// The numbers each ADD shape reads from word 3 on, by its key's number (1,
// "ADD CUBE", to 16, "ADD DOME"; entry 0 is empty): what the refusal of a
// line that lacks them names.
extern const char* const* const ADD_SHAPE_WORDS;
constexpr int ADD_SHAPE_LAST = 16;
int test_undo_ok(int number);          // 1 for the commands that can be undone

void MAJ(char* s);   // a to z into capitals, in place
void FORM(char* s);  // the engine's naming form, in place

// The context of one call, shared by the command units.
struct EditCall {
  QOR& scene;
  const EditWords& w;
  bool continued = false;  // a command that lets the later tests run has run
  const char* line = "";   // the cleaned line, for the messages of refusals
};

// The table the commands act on and its current object (null when absent).
CObject3D** ActiveTable(QOR& scene, int* count);
CObject3D* CurrentObject(QOR& scene);
// Appends o to the world table as its new last object and makes it the
// current one, the world table the active one (TOGGLE_ADDED 0) and the
// object current until then the previous one: whichever table was active
// before, the commands that follow act on the new object (after a
// CONVERT_TO_ADDED too). Every command that makes a new world object
// current goes through here. False, with nothing changed, when the table
// is full.
bool AppendCurrentWorldObject(QOR& scene, CObject3D* o);
// Calls f on every target: the selected objects of the active table under
// multiple selection, else the current object when present.
void ForEachTarget(QOR& scene, const std::function<void(CObject3D*)>& f);

// The command groups, in the order of the tests: true when one ended the
// call.
bool KindAndModeCommands(EditCall& c);        // edit_command_kinds.cpp
bool ObjectSwitchCommands(EditCall& c);       // edit_command_objects.cpp
bool SceneLightAndLinkCommands(EditCall& c);  // edit_command_scene.cpp
bool SceneScalingCommand(EditCall& c);        // edit_command_scaling.cpp
bool SelectionCommands(EditCall& c);          // edit_command_select.cpp
bool FaceSelectionCommands(EditCall& c);      // edit_command_faces.cpp
bool SortingCommands(EditCall& c);            // edit_command_sorting.cpp
bool CentringCommands(EditCall& c);           // edit_command_centre.cpp
bool MarkEditCommands(EditCall& c);           // edit_command_marks.cpp
bool PartEditCommands(EditCall& c);           // edit_command_parts.cpp
bool RebuildCommands(EditCall& c);            // edit_command_rebuild.cpp
bool RefineCommands(EditCall& c);             // edit_command_refine.cpp
bool BooleanFractureCommands(EditCall& c);    // edit_command_booleans.cpp
bool ObjectCreationCommands(EditCall& c);     // edit_command_create.cpp
bool ImportCommands(EditCall& c);             // edit_command_import.cpp
bool ConversionCommands(EditCall& c);         // edit_command_convert.cpp
bool TextureCommands(EditCall& c);            // edit_command_texture.cpp
bool ShapeToolCommands(EditCall& c);          // edit_command_shape.cpp
bool PlacementCommands(EditCall& c);          // edit_command_place.cpp
bool AlignmentCommands(EditCall& c);          // edit_command_align.cpp
bool GeneratorWordCommands(EditCall& c);      // edit_command_generate.cpp
// The numbered commands: the handler of key `number` of script_strings
// (-666 for none); true when one took the line.
bool NumberedCommands(EditCall& c, int number);  // edit_command_steps.cpp
bool TableCommands(EditCall& c, int number);     // edit_command_table.cpp
// XCHG: swaps the current and the previous object; the line ends unknown.
bool ExchangeCommand(EditCall& c);  // edit_command_table.cpp
// The numbered commands that rebuild or remove objects
// (edit_command_merge.cpp): OPTIMIZE, MERGE (world) and MERGEADDED
// (added: true), DELETE.
void OptimizeCommand(QOR& s);
void MergeCommand(QOR& s, bool added);
void DeleteCommand(QOR& s);
// resetobjecttags (mesh/toolbox/face_tag_reset.h) clears the faces' marks.

// The one reader of number words for the whole language. A word reads as
// "%d" or "%f" reads it (leading blanks, then the longest number, then
// anything): no number leaves the command's preset; a number that has no
// finite value in its type (NaN, an infinity, a float past the float
// range, an int past the int range) is refused. A whole number past the
// int range is a float like any other where a float is read. The
// interpreter refuses a line that holds a number without a value in its
// word's type before any command sees it (RefusedNumber), so the readers
// below only ever meet one when called from elsewhere; they then answer
// false, v unchanged, as for no number.
enum class NumberRead { None, Number, Refused };
NumberRead ReadIntWord(const char* word, int& v);
NumberRead ReadFloatWord(const char* word, float& v);
bool ReadInt(const char* word, int& v);      // true for a number
bool ReadFloat(const char* word, float& v);  // true for a finite number
// Whether the line's command reads word k as a float.
bool FloatWord(const EditWords& w, int k);
// Whether ADD shape `number` (its key, 1 "ADD CUBE" to 16 "ADD DOME")
// reads word k as a float.
bool AddShapeFloatWord(int number, int k);
// Why the line is refused for a number word: a piece of an argument word
// (words 2 on, cut at spaces, commas and parentheses) that is a number
// with no finite value as a float, a whole number past the int range in a
// word not read as a float, or a number with a fraction or an exponent in
// a word read as an int (where "%d" would drop it). Empty when the line
// has none.
std::string RefusedNumber(const EditWords& w);
// The command a line names, for its refusals: word 1, with word 2 where
// that is one of word 1's forms or makes a numbered key ("ROT X", "ADD
// CUBE").
std::string CommandName(const EditWords& w);
// Why the line holds more than the `most` words its command reads:
// "MOVETO reads no word after word 4: word 5 is one too many". A single
// number after a lone command word that acts on the current object
// ("DELETE 2") is taken for the object the user meant, and the refusal says
// how to make it current (SELECTED 2 first). Empty when the line holds no
// more.
std::string ExtraWords(const EditWords& w, const std::string& command, int most, bool actsOnCurrent);
// Logs once per scene run that a command is not built yet.
void NotAvailable(const char* what);
// Logs once per scene run that a line was refused, and why: a batch that a
// LOOP sends every frame says each refusal once, and the same wrong line in
// the next scene (or after ResetEditNotices) is said again.
void RefuseLine(const char* line, const char* why);
// Forgets the lines told so far, as the start of a scene run does.
void ResetEditNotices();
// Whether the line's command chooses what the later lines act on: the
// current and the previous object, the selection flags, the active table,
// the selected light or a bank (SELECTED, WOS, TOGGLE, SETSEL, the SELECT
// and ALL words, SELECTLIGHT, GETBANK, the conversions, ADD, DUPLICATE,
// CLOUDS). Such a line
// that is refused, by the frame or by its command, chooses nothing
// (ChooseNothing), and its log line says so: the lines after it are
// refused in turn rather than carried out on what an earlier line chose.
bool ChoosesTargets(const EditWords& w);
// No object current or previous (-1), no selection flag set, no light
// selected (-1); the tables, the toggles and the banks stay.
void ChooseNothing(QOR& scene);
// Why words first to last cannot be read as the numbers the command needs
// (whole numbers when `whole`): "COMMAND needs WHAT as words 2, 3 and 4,
// separated by blanks: word 3 is missing" (or "is not a number"), for the
// first word that holds none. Empty when every word holds one.
std::string MissingNumber(const EditWords& w, const std::string& command, int first, int last, const char* what,
                          bool whole);
constexpr const char* WORLD_TABLE_FULL = "the world table is full (8,192 world objects)";
// Refuses the line with `why` when it is not empty; whether it did.
bool Refused(EditCall& c, const std::string& why);
// "there is no world object 9 (the world table holds 4)"; the added table
// when `added`.
std::string NoSuchObject(int number, bool added, int count);
// "there is no current world object" (added when `added`).
std::string NoCurrentObject(bool added);
// "multiple selection is on and no world object is selected (WOS k selects
// object k)" (added when `added`).
std::string NoSelectedObject(bool added);
// Why a command that acts on the targets has none: "there is no current
// world object", or under multiple selection NoSelectedObject. Empty when
// it has one.
std::string MissingTarget(QOR& scene);
// Why word 2 names none of the forms of its command word (ROT: X, Y or Z):
// "ROT takes X, Y or Z as word 2, not "Q"", or "ROT needs X, Y or Z as word
// 2" for an empty one. Empty when word 1 has no forms or word 2 is one.
std::string UnknownForm(const EditWords& w);

// ---- what the libraries above the language use: the toolbox, the
// physics rows and the player ----

// The keys held down that steer the editor's transform tools, read once per
// command from the player's key table (engine_hooks.key_table) and passed
// to the tools as an argument: no tool reads the key table itself, so a
// test or a script-driven edit can hand any combination in.
struct EditModifiers {
  bool halfStep = false;   // left Shift (key 329): half moves, node tools, skeletons left alone
  bool bake = false;       // Return (key 13): group rotation baked into the vertices, placement-only scaling
  bool worldAxis = false;  // key 18: an added object's rotation axis stays in world space
  bool rightShift = false; // right Shift (key 330): the vertex cards' enlarging and jitter
  bool control = false;    // left Control (key 332): the star cards' widening
};

// Key codes of the modifier keys in the key table.
constexpr int EDIT_KEY_SHIFT = 329;
constexpr int EDIT_KEY_RETURN = 13;
constexpr int EDIT_KEY_WORLD_AXIS = 18;
constexpr int EDIT_KEY_RIGHT_SHIFT = 330;
constexpr int EDIT_KEY_CONTROL = 332;

// The modifiers as the key table holds them now: a key counts as held when
// its entry is exactly 1. With no table installed (no player) none is held.
EditModifiers ReadEditModifiers();

// Whether Shift is held, for the scene scaling and the generator words:
// the editing modifiers' half step (left Shift) by default; null reads as
// not held.
extern bool (*GeneratorShiftHeld)();

// Removal of the current world or added object, or of every selected one
// (edit_delete.cpp).
void DeleteWorldSelected(QOR& s);
void DeleteWorld(QOR& s);
void DeleteAddedSelected(QOR& s);
void DeleteAdded(QOR& s);

// Bone-tree editing: the tools act on the tree of the current world object.
extern int32_t TOGGLE_TREEEDIT;

// One cut of added object n by the plane through p (world) of normal
// sign x v; the halves are appended to the added objects, n stays.
void AddedSimiliVoronoi(QOR* scene, int n, const CVector& p, const CVector& v, float sign);

// The generation parameters being edited: element 6 the vertical anchor
// of the generation origin (0 the object's position, 1 its box top less h,
// 2 its box bottom plus h), element 2 the anchor height, h = element 2 / 2.
// Nothing else writes it.
extern int32_t PGEdit[10];

// The path tool's step (the player's DoACTPaths): the step code and the
// path object. Null until the player installs it.
extern void (*PathToolStep)(int code, int object);

// The operations the toolbox hands the words (EditToolboxInstall). A null
// pointer means the operation is not in this build: the word logs that
// once (NotAvailable) and changes nothing.
namespace edit_ops {
// Copies of the source scattered over the faces of the scene's current
// world object (kind 0 plain, 1 vertical, 666 vertical single), after
// restarting the shared random sequence and skipping `skip` values.
extern void (*CreateImpostors)(QOR& s, CObject3D* source, int p1, int p2, int p3, int p4, int a, int b, int skip,
                               int noUnder, int kind);
// Grass quads over the faces of the scene's current world object.
extern void (*CreateGrass)(QOR& s, const int g[8], int noUnder);
// Feathers planted over the faces of the scene's current world object
// along the direction, merged into one added object.
extern void (*CreatePlumes)(QOR* s, CObject3D* feather, CVector direction, int width, int height, int density,
                            int seed, int texture);
// The renaming rule of the navigation meshes tied to world object (added
// object) n, run before that object is removed.
extern void (*WorldObjectRemoved)(QOR& s, int n);
extern void (*AddedObjectRemoved)(QOR& s, int n);
// The toolbox's replication generators ("GRID", "POPULATED", "FRACTAL",
// "SHAPED"), tried after every command group of this library: true when
// one took the line.
extern bool (*GeneratorCommands)(EditCall& c);
}  // namespace edit_ops

// Settings of the fur words (PLUME, PLUME4), kept between commands.
extern CVector furdir;
extern int32_t furdens, furdens2, furdensity, furhazard, furseed;

// The edit batch and scene clean rows (edit_batch.cpp), which the
// built-ins' installation binds (GenScriptClean, GenScriptAdd, GenScriptDo,
// SceneClean).
int32_t script_panel_genscriptclean(Variable* v);
int32_t script_panel_genscriptaddop(Variable* v);  // -1 for a line over 127 characters or a 513th
int32_t script_panel_genscriptdo2(Variable* v);
int32_t script_sceneclean(Variable* v);
// The arguments of the last SceneClean (1 keeps a kind).
extern int32_t tag_preserve1, tag_preserve2, tag_preserve3, tag_preserve4, tag_preserve5;
// Where a batch line goes: by default the scene-editing command
// interpreter (script_command) on a copy of the line.
extern void (*ScriptEditCommand)(const char* line, QOR& scene);
int32_t ScriptBatchLines();
const char* ScriptBatchLine(int i);  // null outside the batch
