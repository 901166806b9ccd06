#pragma once
// The player's built-in meshes, made once by the engine initialisation and
// kept for the whole run: the environment sphere drawn behind the scene
// with the sky effect, and the arrow that the overlay drawings place.
class CObject3D;
class CVertexBuffer;

extern CVertexBuffer vbEnv;
extern CVertexBuffer vbArrow;
extern CObject3D objArrow;

// Component mask of both buffers: positions, normals, texture coordinates
// taken from the vertices (0x20008D).
constexpr int BUILTIN_MESH_MASK = 2097293;
// The texture that the sky's value noise samples (the random texture).
constexpr int SKY_NOISE_TEXTURE = 999;

// The sky effect text in the engine's effect language.
extern const char* const SKY_EFFECT_TEXT;

// vbEnv: a sphere of radius 500 in 32 divisions, white, with the sky
// effect, "KOEF" 0 and "Noise" on texture 999; its mesh is released. The
// translator's message when the effect does not compile, else null.
const char* BuildEnvironmentSphere();
// objArrow (length 1.5, radius 0.025, eight sides, white) and vbArrow.
void BuildArrow();
