#pragma once
// The player's test package, written by the engine's own writer: a world
// box with its lit copy (so the package brings its lighting), an added box,
// one point light and a script.
#include <string>

class CObject3D;

struct TestPackageOptions {
  const char* script = nullptr;  // the scene script; none when null
  bool lighting = true;
  const char* world_name = "ground";
  const char* added_name = "crate";
  // The world box is a room (its faces turned in): false puts the light
  // outside it at (2, -3, -2), true inside it at (0.5, -0.5, -0.5), where
  // its walls face the light.
  bool light_inside = false;
  int added_count = 1;  // added boxes, the first at (0, -1.5, 0), each next 1 further along x
  int key_frames = -1;  // the last key of a still key-frame animation; none when negative
  const char* comment = nullptr;  // the scene's description text; none when null
};

// A script whose OPEN, LOOP and CLOSE do nothing.
constexpr char kEmptyScript[] =
    "int OPEN()\n{\n  return 0;\n}\n"
    "int LOOP()\n{\n  return 0;\n}\n"
    "int CLOSE()\n{\n  return 0;\n}\n";

// Writes the package; false when the writer failed.
bool WriteTestPackage(const std::string& path, const TestPackageOptions& options);

// A box of half-side `half` at the origin: 12 faces on the white texture,
// white vertices with normals pointing away from the centre (new; the
// caller frees it).
CObject3D* WhiteBox(float half);
