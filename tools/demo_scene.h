#pragma once
// The bundled demo scene: a lit, textured room of six world objects with
// five added shapes, one point light whose shadows the shapes cast, and a
// script that turns one shape and moves another. The package stores no
// lightmap page: the load computes the lighting. make_demo writes it to the data folder with QOR::Save;
// the tests build the same scene to check the committed files and the
// frames the player draws of it.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/maths.h"

class CObject3D;
class CTree;
class QOR;

namespace demo {

// File names inside the data folder.
constexpr const char* PACKAGE_NAME = "scene.qor";
constexpr const char* SPLASH_NAME = "Splash.png";
// The embedded sound that the script loops at the cube.
constexpr const char* LOOP_NAME = "loop.wav";
constexpr int LOOP_RATE = 22050;
constexpr double LOOP_HZ = 245.0;
// The embedded 4-channel module that the script plays.
constexpr const char* MUSIC_NAME = "demo.mod";

// Object numbers the script and the frame checks refer to.
constexpr int WORLD_FLOOR = 0;
constexpr int WORLD_CEILING = 1;
constexpr int WORLD_WALL_BACK = 2;   // z = -ROOM_HALF, red
constexpr int WORLD_WALL_RIGHT = 3;  // x = +ROOM_HALF, green
constexpr int WORLD_WALL_FRONT = 4;  // z = +ROOM_HALF, blue
constexpr int WORLD_WALL_LEFT = 5;   // x = -ROOM_HALF, yellow
constexpr int WORLD_OBJECTS = 6;
constexpr int ADDED_CUBE = 0;     // turned by the script
constexpr int ADDED_SPHERE = 1;   // moved by the script
constexpr int ADDED_PYRAMID = 2;  // these three fall (the script's physics)
constexpr int ADDED_PRISM = 3;
constexpr int ADDED_TORUS = 4;
constexpr int ADDED_OBJECTS = 5;
// OPEN's turning speed of the cube, in degrees a sixtieth of a second, and
// the speed of the sphere's slide to and fro along x, in units a sixtieth.
constexpr float TURN_SPEED = 2.3f, SLIDE_SPEED = 0.12f;
// How far above its resting place on the floor each falling shape starts.
constexpr float DROP_HEIGHT = 3.0f;
// One small procedural tree on the floor by the left wall, in the player's
// starting view; its leaves are a pure green.
constexpr float TREE_X = -4.2f, TREE_Z = -0.5f;
constexpr int SLOT_TREE_WOOD = 11, SLOT_TREE_LEAVES = 12;

// A figure on the preset biped, world object WORLD_FIGURE, scaled down to
// stand on the floor by the back wall: OPEN writes a walk of
// FIGURE_POSES poses a half step into the keys from FIGURE_KEY on
// (setupWalkBiped), and LOOP poses the tree between two of them
// (setWorldBones), FIGURE_STEP keys a sixtieth of a second: a whole walk
// of 2 x FIGURE_POSES keys takes 26.7 sixtieths.
constexpr int WORLD_FIGURE = 6;
constexpr float FIGURE_X = 3.2f, FIGURE_Z = -3.6f, FIGURE_SCALE = 0.1f;
constexpr int FIGURE_KEY = 100, FIGURE_POSES = 4;
constexpr float FIGURE_STEP = 0.3f;
// setupWalkBiped's joints (elbows, knees) and sizes, as OPEN passes them.
constexpr int FIGURE_ELBOW_L = 3, FIGURE_ELBOW_R = 6, FIGURE_KNEE_L = 13, FIGURE_KNEE_R = 10;
constexpr float FIGURE_STEP_LENGTH = 1.2f, FIGURE_PELVIS = 5.0f, FIGURE_SPREAD = 4.0f;
constexpr int SLOT_FIGURE = 13;
// Two clones of the figure, FIGURE_CLONE and the next, stand beside it
// along the back wall, clone k moved by FIGURE_CLONE_SHIFT[k] in x, and
// walk its walk FIGURE_CLONE_LAG[k] keys behind (3 x (k + 1) in the
// script): OPEN and LOOP give each its key pair (setCloneAnim, walkClones)
// before they pose the figure (setWorldBones), as setCloneAnim poses the
// tree the clones share with the figure.
constexpr int FIGURE_CLONE = 64, FIGURE_CLONES = 2;
constexpr int FIGURE_CLONE_LAG[FIGURE_CLONES] = {3, 6};
constexpr float FIGURE_CLONE_SHIFT[FIGURE_CLONES] = {-2.0f, -4.0f};
// The point of the walk (keys from FIGURE_KEY, 0 .. 2 FIGURE_POSES) clone
// k shows while the figure shows `walk`, in the script's float arithmetic.
inline float FigureCloneWalk(float walk, int k) {
  float w = walk - float(FIGURE_CLONE_LAG[k]);
  if (w < 0.0f) w = w + float(2 * FIGURE_POSES);
  return w;
}
// A metaball blob of three balls by the left wall, which OPEN makes and turns into added
// object ADDED_BLOB (metaballReset, metaballAdd, metaballCalculate,
// metaballUploadAdded): its working region, balls (x, y, z, size), level
// and cell step as the script passes them.
constexpr int ADDED_BLOB = 5;
constexpr int SLOT_BLOB = 14;
constexpr float BLOB_REGION[4] = {-4.6f, 1.3f, 3.6f, 3.0f};
constexpr float BLOB_BALLS[3][4] = {{-4.9f, 1.4f, 3.6f, 0.3f}, {-4.3f, 1.3f, 3.8f, 0.25f}, {-4.6f, 0.9f, 3.4f, 0.2f}};
constexpr float BLOB_LEVEL = 1.0f, BLOB_STEP = 1.0f;

// 64 clones of the torus (added object ADDED_TORUS), which OPEN lays flat
// on the floor in a CLONE_SIDE x CLONE_SIDE grid between the torus and the
// front wall: clone n at column n % CLONE_SIDE and row n / CLONE_SIDE, x =
// CLONE_X0 + CLONE_STEP x column, z = CLONE_Z0 + CLONE_STEP x row, scaled
// by CLONE_SCALE, resting on the floor.
constexpr int CLONE_SIDE = 8, CLONE_COUNT = CLONE_SIDE * CLONE_SIDE;
constexpr float CLONE_X0 = -1.6f, CLONE_Z0 = 2.2f, CLONE_STEP = 0.45f, CLONE_SCALE = 0.13f;
constexpr float CLONE_Y = 1.9545f;  // FLOOR_Y less the scaled tube's half thickness (0.35 x 0.13)
// The clones draw through a script effect of their own: OPEN makes it in
// script effect slot CLONE_EFFECT_SLOT from the embedded file
// CLONE_EFFECT_NAME (the texel times the clone's pixel parameters) and
// gives it to every clone with a pre-shader (CLONE_PRESHADER) that sets the
// clone's pixel parameters to its tint before each of its draws: the
// base pass shows texel x tint, the light adds on top.
constexpr int CLONE_EFFECT_SLOT = 0;
constexpr const char* CLONE_EFFECT_NAME = "clones.fx";
constexpr const char* CLONE_PRESHADER = "tint";
// Clone n's tint (RGB, 0..1) as the pre-shader computes it: red grows
// along the grid's columns, green falls along its rows.
inline CVector CloneTint(int n) {
  const int row = n / CLONE_SIDE, col = n - CLONE_SIDE * row;
  return {0.3f + 0.1f * float(col), 0.9f - 0.1f * float(row), 0.35f};
}
// The torus itself draws through the clones' effect: OPEN makes it added
// object ADDED_TORUS's ambient and light-and-ambient shader contexts
// (setAddedShaderContextAmbient, setAddedShaderContextLightAndAmbient) and
// gives the torus TORUS_TINT as its pixel parameters (setAddedPSParam).
// The frame draws the added objects lit in one pass (light and ambient),
// so the torus shows texel x TORUS_TINT, unlit.
constexpr CVector TORUS_TINT = {0.95f, 0.55f, 0.3f};
// A second torus that glows, which the script draws itself: LOOP draws
// added object ADDED_TORUS again (drawAddedSetWO) at GLOW_TORUS_AT, scaled
// by GLOW_TORUS_SCALE and stood up by GLOW_TORUS_TURN degrees about x,
// through a script effect of its own (slot GLOW_EFFECT_SLOT from the
// embedded GLOW_EFFECT_NAME: a plain GLOW_TORUS_HUE). OPEN turns the
// frame's glow on (setGlow GLOW_LEVEL, GLOW_FOCUS) with the same drawing
// as its glow function (setGlowFunction GLOW_FUNCTION), so only this
// torus glows: its blurred picture is added over the frame. The blur
// reaches GLOW_REACH of the frame's width around the torus (the filter's
// last step, (focus - 1) / (48 x level), at the default divisor).
constexpr int GLOW_EFFECT_SLOT = 1;
constexpr const char* GLOW_EFFECT_NAME = "glow.fx";
constexpr const char* GLOW_FUNCTION = "glowTorus";
constexpr CVector GLOW_TORUS_AT = {1.2f, -2.8f, -5.0f};
constexpr float GLOW_TORUS_SCALE = 0.5f, GLOW_TORUS_TURN = 90.0f;
constexpr int GLOW_LEVEL = 2, GLOW_FOCUS = 4;
constexpr float GLOW_REACH = float(GLOW_FOCUS - 1) / (48.0f * float(GLOW_LEVEL));
// The exposure view: LOOP first draws the frame's scene again into
// secondary surface EXPOSURE_SURFACE (SECONDARY5), which OPEN sizes to
// 1/EXPOSURE_DIV of the frame (setupSecondarySurface), measures its
// brightness (calculateExposition: its mean luminance, 0..255) and draws
// it through the exposure curve (quadExposure) at the frame's top right,
// EXPOSURE_MARGIN pixels in from the top and the right edge: rgb grows by
// (EXPOSURE_TARGET - exposure) / 255 + luminance^EXPOSURE_POWER of itself,
// so a darker scene is brightened more.
constexpr int EXPOSURE_SURFACE = 50042, EXPOSURE_DIV = 4, EXPOSURE_MARGIN = 10;
constexpr float EXPOSURE_TARGET = 128.0f, EXPOSURE_POWER = 2.0f;
struct ExposureBox {
  int x, y, w, h;
};
inline ExposureBox ExposureView(int frameW, int frameH) {
  const int w = frameW / EXPOSURE_DIV, h = frameH / EXPOSURE_DIV;
  return {frameW - (w + EXPOSURE_MARGIN), EXPOSURE_MARGIN, w, h};
}
// The camera's orbit: LOOP swings the orbit's angle by ORBIT_SPEED steps
// (of the orbit's 4,096 a turn) per sixtieth of a second, out to
// ORBIT_SWING steps either side of where it was and back, adding each
// frame's change to the angle (a drag of the mouse still turns it). One
// swing takes 4 x ORBIT_SWING / ORBIT_SPEED sixtieths (76, ORBIT_SWING
// being a whole number of steps); the swing keeps the camera outside the
// corner of the front and right walls.
constexpr float ORBIT_SPEED = 3.0f, ORBIT_SWING = 57.0f;

// A fire and its smoke over the torus's ring, on the side facing the
// camera, and one thunderbolt by the back wall. Each LOOP emits one record
// into particle system 0 (fire, petalsAddFireLapse: rises and reddens
// over 200 x FIRE_LAPSE sixtieths, drawn added to the frame) and one into
// system 1 (smoke, petalsAddFireBlend: SMOKE_LAPSE, blended over the
// frame), both on texture SLOT_SPARK of radii FIRE_RADIUS and SMOKE_RADIUS
// (petalsSetRadius), and steps both (petalsCalculate). The bolt runs from
// BOLT_A to BOLT_B on texture SLOT_BOLT; its path and its wide sections
// come from fixed tables and the bolt's own seeded generator, so the
// frames repeat run to run.
constexpr int SLOT_SPARK = 16, SLOT_BOLT = 17;
constexpr int FIRE_SYSTEM = 0, SMOKE_SYSTEM = 1, PARTICLE_CAPACITY = 256;
constexpr CVector FIRE_AT = {-0.85f, 1.25f, 0.85f}, SMOKE_AT = {-0.85f, 0.7f, 0.85f};
// The fire's and the smoke's colours (RGB, 0..1) as the script emits them.
constexpr CVector FIRE_COLOUR = {1.0f, 0.55f, 0.16f}, SMOKE_COLOUR = {0.5f, 0.5f, 0.5f};
constexpr float FIRE_LAPSE = 0.5f, SMOKE_LAPSE = 0.8f, FIRE_RADIUS = 1.2f, SMOKE_RADIUS = 1.2f;
constexpr CVector BOLT_A = {-0.5f, -1.5f, -5.5f}, BOLT_B = {-0.5f, 1.95f, -5.5f};

// A text overlay (entry OVERLAY_ENTRY of the script's text list): the
// words OVERLAY_TEXT in magenta (OVERLAY_HUE) at OVERLAY_SCALE, resting at
// OVERLAY_REST (the overlay's screen units: -1..1 across and down from the
// top left) and sliding there from OVERLAY_FROM over the first key of the
// package's key-frame clock, by which LOOP draws it (playTextAnim). The
// package carries OVERLAY_KEYS + 1 still keys for that clock; it runs at
// OVERLAY_KEYS_PER_FRAME keys a sixtieth (OPEN sets SPEED, in thousandths
// of a key, to OVERLAY_CLOCK_SPEED: the slide ends after 34 sixtieths),
// the overlay's time wraps every OVERLAY_KEYS keys, and OPEN plays the
// clock in a loop (setParam(SINGLE,0)) and takes the added objects the script moves out of
// the keys' placement (toggleAddedAnim 0).
constexpr int OVERLAY_ENTRY = 0, OVERLAY_KEYS = 4;
constexpr const char* OVERLAY_TEXT = "QOR demo";
constexpr float OVERLAY_SCALE = 1.0f;
constexpr float OVERLAY_REST[2] = {0.55f, 0.72f}, OVERLAY_FROM[2] = {0.25f, 0.72f};
constexpr int OVERLAY_CLOCK_SPEED = 30;  // thousandths of a key a sixtieth
constexpr float OVERLAY_KEYS_PER_FRAME = 0.03f;

// The engine's world up is -y (the player's orbit camera and the physics
// both take +y as down): the floor lies at the larger y.
constexpr float ROOM_HALF = 6.0f;   // the room spans -6..6 in x and z
constexpr float FLOOR_Y = 2.0f;
constexpr float CEILING_Y = -4.0f;
// The light's attenuation, which only the ceiling's lightmap reads.
constexpr float DEMO_LIGHT_ATTENUATION = 0.5f;
// The grey of the scene's ambient and interior colours: what a surface the
// light does not reach still shows, dark but readable.
constexpr float DEMO_AMBIENT = 0.15f;

// The mirror in the left wall: from z = MIRROR_Z0 to MIRROR_Z1 and from
// the floor up to y = MIRROR_TOP (y grows downwards), on the wall's plane
// x = -ROOM_HALF, reflecting towards the room.
constexpr int WORLD_MIRROR = 7;
constexpr int SLOT_MIRROR = 15;
constexpr float MIRROR_Z0 = 0.0f, MIRROR_Z1 = 4.5f, MIRROR_TOP = -1.75f;
constexpr CPlane MIRROR_PLANE = {1, 0, 0, ROOM_HALF};

// The room's inside as a world object of its own: no area (its one face
// has its three corners on one point, at the floor's corner, which links
// it to the floor and the walls), its box the room's inside from the floor
// up to ROOM_SPACE_TOP, under the light. The shapes and the figure stand in
// it, so they take its lights, which the light's spread gives it from the
// floor: the room's light, as the room has.
constexpr int WORLD_ROOM_SPACE = 8;
constexpr float ROOM_SPACE_TOP = -2.9f;

// The hue of each wall's texture (RGB, 0..255), in world-object order
// from WORLD_WALL_BACK on.
struct Hue {
  int r, g, b;
};
extern const Hue WALL_HUES[4];
// The glowing torus's colour (its effect's constant).
constexpr Hue GLOW_TORUS_HUE = {255, 200, 60};
// The figure's and the blob's colours (their textures are plain).
constexpr Hue FIGURE_HUE = {230, 120, 180}, BLOB_HUE = {60, 200, 160};
// The text overlay's colour (setColor 1, 0, 1).
constexpr Hue OVERLAY_HUE = {255, 0, 255};

// A cloud layer under the ceiling and grass on a patch of the floor, both
// static particle systems OPEN makes once. OPEN puts the shared random
// sequence back to its start (randomRAZ), then fills system CLOUD_SYSTEM
// from the embedded density map CLOUD_MAP_NAME (petalsCreateClouds: x and z
// cover (-8 CLOUD_DIM, 8 CLOUD_DIM], so the map spans the room, at height
// CLOUD_HIGH, on the soft puff of texture SLOT_CLOUD), and system
// GRASS_SYSTEM with grass on the floor's faces of texture SLOT_LAWN
// (petalsCreateFurOrGrass, blades of texture SLOT_GRASS). The lawn is the
// floor's cells LAWN_I0..LAWN_I1 across x and LAWN_J0..LAWN_J1 across z
// (ROOM_CELLS_SIDE a side), drawn with the floor's own checker.
constexpr int CLOUD_SYSTEM = 6, GRASS_SYSTEM = 7;
constexpr int SLOT_CLOUD = 24, SLOT_LAWN = 25, SLOT_GRASS = 26;
constexpr const char* CLOUD_MAP_NAME = "clouds.png";
constexpr float CLOUD_DIM = 0.75f, CLOUD_HIGH = -1.4f;
// The puff's radius in world units, as the static billboards draw it: a
// disc standing on the particle's place.
constexpr float CLOUD_PUFF = 1.3f;
constexpr int ROOM_CELLS_SIDE = 8;  // the floor's cells a side
constexpr int LAWN_I0 = 1, LAWN_I1 = 2, LAWN_J0 = 7, LAWN_J1 = 7;
// The blades' colour (RGB, 0..255) and their height above the floor.
constexpr Hue GRASS_HUE = {150, 200, 60};
constexpr float GRASS_HEIGHT = 0.9f;
// The density map's 256 x 256 bytes (cell (u, v) is byte u + 256 v): a
// grey ramp that stays at 230 or below but in CLOUD_SPOTS cells, 255: the
// cells of the first CLOUD_SPOTS draws of the sequence from its start that
// fall in the window CLOUD_WINDOW (u0, v0, u1, v1, inclusive), above the
// back of the room. The package stores these bytes as the pixels of a
// 128 x 128 RGBA picture, which the cloud row reads in order.
constexpr int CLOUD_SPOTS = 3;
constexpr int CLOUD_WINDOW[4] = {80, 200, 100, 220};
std::vector<uint8_t> CloudMap();
// The world x (or z) of map cell u (or v): 8 dim - u dim / 16, the side of
// the cell nearest the map's origin.
inline float CloudCellAt(int u) { return 8.0f * CLOUD_DIM - float(u) * CLOUD_DIM / 16.0f; }

// The scene's script text.
extern const char* const SCRIPT;

// The frame-rate dialog the script opens, in pixels of the render surface
// (the script's newDialog call), and the place of its "Pause" button
// inside it, below the title bar.
struct DialogBox {
  int x, y, w, h;
};
constexpr DialogBox DIALOG = {10, 10, 180, 96};
constexpr DialogBox PAUSE_BUTTON = {8, 36, 80, 24};

// Fills an empty scene with the demo: objects, textures, light,
// description, thumbnail and script (no lightmap page: the load computes
// the lighting). Everything it allocates is the
// scene's own and is released by QOR::Clean.
void Build(QOR& scene);

// Pieces of the demo that other scene writers (qorpack) build with.
// A texture slot from RGBA pixels (w x h), kept with its PNG copy.
void AddTexture(QOR& scene, int slot, int w, int h, const unsigned char* rgba);
// A built-in shape by name ("cube", "sphere", "pyramid", "prism",
// "torus"), facing out, named "OBJ"; null for another name.
CObject3D* Shape(const char* name);
extern const char* const SHAPE_NAMES;  // "cube, sphere, pyramid, prism, torus"
// Added object n: every face on texture `slot`, white vertices, its matrix
// from its position and rotation.
void PlaceAdded(QOR& scene, int n, CObject3D* object, int slot);
// The demo's one point light, which casts shadows.
void AddLight(QOR& scene);
// That light and one neutral (white) lightmap page, so that a package
// loads with its world lighting and nothing is computed at load.
void AddLighting(QOR& scene);
// The demo's module: two patterns of a bass, a lead with vibrato and a
// drum on a 4-channel "M.K." module.
std::vector<uint8_t> MusicModule();
// The figure's tree: the preset biped scaled and stood at its place, in
// world coordinates.
CTree* FigureTree();
// The figure's mesh on that tree, in world coordinates: a box along each
// bone, bound to the bone's node and, toward its far end, partly to the
// next node. The weights are in the vertices' diffuse colour and the bones
// in their second texture coordinates, as skinned world objects carry them.
CObject3D* FigureMesh(const CTree& tree);
// Saves with the writer the demo uses; false, with the reason, on failure.
bool SavePackage(QOR& scene, const std::string& path, std::string* error);

// Writes the package and the splash picture into folder (which must
// exist). False, with the reason in *error, when a write failed.
bool Write(const std::string& folder, std::string* error);

}  // namespace demo
