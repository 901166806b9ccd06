#pragma once
// The drawing and the lighting libraries (scene/draw/, scene/lighting/) sit
// above the scene core and keep their state in the scene record; the core
// reaches that state only through these hooks. Each library fills its
// record in when a program links it (its hooks unit is always linked: see
// its CMakeLists.txt). A null hook means the program draws or lights
// nothing, and the core skips the call.
#include <cstdint>

class CVertexBuffer;
class QOR;

struct QORDrawHooks {
  void (*release)(QOR&) = nullptr;      // frees the frame state (QOR::Frame)
  void (*prepare)(QOR&) = nullptr;      // the objects' marks of the next frame
  void (*loaded)(QOR&) = nullptr;       // a load ended: the objects' effect marks
  void (*scriptStart)(QOR&) = nullptr;  // the primary scene's script starts
  void (*makeEffects)(QOR*) = nullptr;     // the built-in effects of the whole-scene draw
  void (*makeOwnEffects)(QOR*) = nullptr;  // the effects a secondary scene keeps its own
  // The holder of one of the draw's own slots that makeEffects left to its
  // first use; null when the text does not translate.
  CVertexBuffer* (*makeEffect)(QOR*, int slot) = nullptr;
};

struct QORLightingHooks {
  void (*release)(QOR&) = nullptr;          // light trees, accumulators, pending maps
  void (*cleanGenerators)(QOR&) = nullptr;  // the build accumulators and the workers' tree copies
  void (*atLoad)(QOR&, uint32_t flags) = nullptr;  // lighting of a package that brings none
  void (*initLightmaps)(QOR&) = nullptr;
  // The trees of a package that brings its lighting: the sun's when plain,
  // every light's at half reach.
  void (*buildTrees)(QOR&, bool plain) = nullptr;
  void (*computeAll)(QOR&) = nullptr;        // every step of the computation, on this thread
  void (*startScene)(QOR&) = nullptr;        // vegetation shadow maps and projected lightmaps
  void (*reloadTextures)(QOR&) = nullptr;    // vegetation shadow textures after a texture reload
};

extern QORDrawHooks QORDraw;
extern QORLightingHooks QORLighting;

// The core's calls through the hooks.
inline void DrawRelease(QOR& s) { if (QORDraw.release) QORDraw.release(s); }
inline void DrawPrepare(QOR& s) { if (QORDraw.prepare) QORDraw.prepare(s); }
inline void DrawLoaded(QOR& s) { if (QORDraw.loaded) QORDraw.loaded(s); }
inline void DrawScriptStart(QOR& s) { if (QORDraw.scriptStart) QORDraw.scriptStart(s); }
inline void LightingRelease(QOR& s) { if (QORLighting.release) QORLighting.release(s); }
inline void LightingCleanGenerators(QOR& s) { if (QORLighting.cleanGenerators) QORLighting.cleanGenerators(s); }
inline void LightingAtLoad(QOR& s, uint32_t flags) { if (QORLighting.atLoad) QORLighting.atLoad(s, flags); }
inline void LightingInitLightmaps(QOR& s) { if (QORLighting.initLightmaps) QORLighting.initLightmaps(s); }
inline void LightingBuildTrees(QOR& s, bool plain) { if (QORLighting.buildTrees) QORLighting.buildTrees(s, plain); }
inline void LightingComputeAll(QOR& s) { if (QORLighting.computeAll) QORLighting.computeAll(s); }
inline void LightingStartScene(QOR& s) { if (QORLighting.startScene) QORLighting.startScene(s); }
inline void LightingReloadTextures(QOR& s) { if (QORLighting.reloadTextures) QORLighting.reloadTextures(s); }
