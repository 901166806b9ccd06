#pragma once
// Format words of the scene's vertex buffers (stream bits of
// render/api/vertexbuffer.h plus the multi-group builder's switches) and the
// object kinds and flags that choose them.
#include <cstdint>

class CObject3D;
class QOR;
class CVertexBuffer;
class CBSPLight;
class CGenerator;

enum : uint32_t {
  FORMAT_WORLD_LIGHTMAPPED = 0x200687,       // two-argument form: atlas tiles
  FORMAT_WORLD_LIGHTMAPPED_LIST = 0x200287,  // with the load's tile list
  FORMAT_BUMP_WORLD = 0x40008,               // added to both when the world is bump-mapped
  FORMAT_WORLD_SHADOW_MAPPED = 0x20008D,
  FORMAT_WORLD_DYNAMIC = 0xA0008D,
  FORMAT_WORLD_MORPH = 0x1A9008D,
  FORMAT_WORLD_SKINNED = 0x21808D,
  FORMAT_ADDED = 0xA1008D,
  FORMAT_ADDED_SKINNED = 0xA1808D,
  FORMAT_ADDED_MORPH = 0x1A9008D,
  FORMAT_GLASS = 0xA0008D,
  FORMAT_GLASS_MORPH = 0x1A8008D,
  FORMAT_SPRITE_TRIANGLES = 0x108000CF,
  FORMAT_SPRITE_QUADS = 0x10A000CF,
  FORMAT_EDGES_MORPH = 0x128000D,  // silhouette edges, one morph stream per key
  FORMAT_EDGES_ADDED = 0x300D,     // silhouette edges of a still added object
  FORMAT_EDGES_ADDED_NEW = 0x20100D,  // the same, built with the object's drawing buffer
  FORMAT_EDGES_SKINNED = 0x900D,   // silhouette edges with each vertex's bones and weights
};

// Object kinds (CObject3D::Status).
enum : int {
  STATUS_SOLID = 0,
  STATUS_VOID = 2,
  STATUS_GLASS = 4,
  STATUS_SPRITE_TRIANGLES = 88,
  STATUS_SPRITE_QUADS = 99,
};

// Bits of an object's flag word (CObject3D::Attribut).
enum : int {
  OBJECT_FLAG_SMOOTHING_GROUPS = 0x10,
  OBJECT_FLAG_NO_SHADOW_EDGES = 0x100,
};

// Objects over these counts get no buffer.
constexpr int QOR_BUFFER_MAX_VERTICES = 32768;
constexpr int QOR_BUFFER_MAX_FACES = 32768;

// Numbers the connected parts of a mesh (1, 2, ...) into each face's
// first lightmap word.
void tagNL(CObject3D* o);

// The silhouette-edge buffer of a mesh, built with its orientation reversed
// (and restored) and given the effect of slot `effect` of scene `effects`
// when that slot holds one (-1: none); null without a render API or for a
// mesh without faces.
CVertexBuffer* MakeEdgeBuffer(QOR* effects, CObject3D* o, uint32_t format, int effect);

// The silhouette-edge buffer of a skinned mesh whose vertices carry their
// packed bones and weights (orientation unchanged), with the skinned-edge
// effect of scene `effects`; null without faces.
CVertexBuffer* SkinnedEdgeBuffer(QOR* effects, CObject3D* weighted);
// A copy of skinned world object i with its cleaned bones and weights in
// the vertices, as its buffers take them; null without a tree.
CObject3D* SkinnedWeightedCopy(QOR& s, int i);

// The prepared copy of world object index that the lighting's buffer build
// draws (its WorldPrecalcObjects entry, and its second copy when the world
// is bump-mapped), without building a buffer. Mode 1: the object split by
// its three lights' trees (the sun's for -666), each face on the lightmap
// of its lights' on/off combination, regrouped through *generator (made
// when null). Other modes: a plain copy on the all-lights lightmap. False
// when no copy was made (no faces, morph keys, over the buffer limits).
bool PrepareLitCopy(QOR& s, int index, int mode, CBSPLight** lights, CBSPLight* sun, CGenerator** generator);

// World object i of the scene, or null.
CObject3D* qor_world(QOR* s, int i);

// Nonzero: added objects take their level-of-detail mesh before building.
extern int DOWNGRADEOBJECTSTOLODS;
