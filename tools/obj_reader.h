#pragma once
// A reader of Wavefront OBJ text for the scene packer: positions ("v"),
// texture coordinates ("vt") and polygons ("f", split into fans of
// triangles, 1-based or negative indexes, "a", "a/b", "a//c", "a/b/c");
// every other line (normals, groups, materials, comments) is skipped.
// The file's +y up becomes the engine's -y up. The statements are read by
// the OBJ reader of formats/models, which the converter reads with too.
// Counts are capped and every index is checked, so a damaged file gives a
// message naming its line, never a wild read.
#include <cstddef>
#include <string>

class CObject3D;

constexpr size_t OBJ_MAX_VERTICES = 1u << 20;
constexpr size_t OBJ_MAX_FACES = 1u << 20;

// Parses `text` into a new mesh (the caller owns it): one vertex per face
// corner, so each corner keeps its own texture coordinates. Null, with
// "line N: reason" in *error, when the text is refused.
CObject3D* ReadObjText(const char* text, size_t size, std::string* error);
