#pragma once
// Pieces of the full render shared by UpdateFrame (the primary scene, each
// frame) and RenderScene (the current scene, into any surface).
class CObject3D;
class QOR;

// Whether `object` stays out of the reflection drawn in `mirror` (a mirror
// of one nearly horizontal plane): an object standing more than 2 above
// the mirror's bottom and smaller than the mirror seen from above.
bool PlaneRefl(const CObject3D* object, const CObject3D* mirror);
// The exterior reflection pass that IsExteriorReflection set up: the
// scene drawn mirrored (inverted culling, no mirrors, no shadows) between
// the drawing hooks, its fog slices, the sun; then the reflection closed.
// The frame's pass leaves out PlaneRefl's objects while the scene is
// stopped; the render into targets also draws the fog of a capture.
enum class ExteriorReflectionOf { Frame, Render };
void SceneExteriorReflection(QOR& s, float width, float height, ExteriorReflectionOf caller);

// Clones drawn while the scene plays, the world objects' draw tags (no node
// graph and no morph keys), the tags of the artefacts and the camera.
void SceneTagsBeforeDraw(QOR& s);
// The whole-scene draw of the ordinary view with the frame's shadow level
// (with the planar mirrors unless told not to), then the stand-in light of
// the objects nothing else lights.
void SceneMainDraw(QOR& s, bool mirrors = true);
// Vegetation, dynamic lights and the flat objects after the main draw.
void SceneMainPassTail(QOR& s);
// The glow view: the scene at the glow distance with half its ambient
// light, its vegetation, lights and flat objects; the ambient light and
// the view distance are put back.
void SceneGlowView(QOR& s, int width, int height, bool dynamicShadows);
// The whole surface's viewport (the frame's size on a secondary surface),
// the projection, MVIEW and the blended depth-tested states the particles
// are drawn with.
void SceneViewForParticles(float width, float height);
// The draw tags of the steps after the scene: while it plays, world
// objects without graph, tree or morph keys that are visible, and added
// objects by the world object they stand in (addedByWorldObject) or all;
// every object otherwise.
void SceneTagsAfterDraw(QOR& s, bool addedByWorldObject);
// The environment sphere in the environment image, depth off: the
// background of the environment map (the scene's environment pass draws it
// through its hook).
void DrawEnvironmentSphere();
