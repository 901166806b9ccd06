#pragma once
// The bundled demo scene: a lit, textured room of six world objects with
// five added shapes, one point light and a script that turns one shape and
// moves another. make_demo writes it to the data folder with QOR::Save;
// the tests build the same scene to check the committed files and the
// frames the player draws of it.
#include <cstdint>
#include <string>
#include <vector>

class CObject3D;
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
constexpr int ADDED_PYRAMID = 2;
constexpr int ADDED_PRISM = 3;
constexpr int ADDED_TORUS = 4;
constexpr int ADDED_OBJECTS = 5;
// One small procedural tree on the floor by the left wall, in the player's
// starting view; its leaves are a pure green.
constexpr float TREE_X = -4.2f, TREE_Z = -0.5f;
constexpr int SLOT_TREE_WOOD = 11, SLOT_TREE_LEAVES = 12;

// The engine's world up is -y (the player's orbit camera and the physics
// both take +y as down): the floor lies at the larger y.
constexpr float ROOM_HALF = 6.0f;   // the room spans -6..6 in x and z
constexpr float FLOOR_Y = 2.0f;
constexpr float CEILING_Y = -4.0f;

// The hue of each wall's texture (RGB, 0..255), in world-object order
// from WORLD_WALL_BACK on.
struct Hue {
  int r, g, b;
};
extern const Hue WALL_HUES[4];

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

// Fills an empty scene with the demo: objects, textures, light, lightmap,
// description, thumbnail and script. Everything it allocates is the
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
// The one point light and the neutral lightmap page the demo is lit by.
void AddLighting(QOR& scene);
// The demo's module: two patterns of a bass, a lead with vibrato and a
// drum on a 4-channel "M.K." module.
std::vector<uint8_t> MusicModule();
// Saves with the writer the demo uses; false, with the reason, on failure.
bool SavePackage(QOR& scene, const std::string& path, std::string* error);

// Writes the package and the splash picture into folder (which must
// exist). False, with the reason in *error, when a write failed.
bool Write(const std::string& folder, std::string* error);

}  // namespace demo
