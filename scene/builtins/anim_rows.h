#pragma once
// The animation, clone-shading and vertex-editing rows, one install per
// unit, bound by ScriptBuiltinsInstall through AnimationRowsInstall.
#include <cstdint>

class QOR;
struct Variable;

void AnimKeyRowsInstall();      // anim_keys.cpp
void CloneShadingRowsInstall();  // clone_shading.cpp
void CloneAnimRowsInstall();     // clone_anim.cpp
void CloneBoneRowsInstall();     // clone_bones.cpp
void BoneKeyRowsInstall();       // bone_keys.cpp
void KeyRangeRowsInstall();      // key_ranges.cpp
void VertexEditRowsInstall();    // vertex_edit.cpp
void AnimationRowsInstall();     // all of the above

// The morph of added object n of the scene between its morph keys key1 and
// key2 at t (installed as morph_added_hook): the keys held to the object's,
// the normals renormalised, grey levels from the transformed normals, and
// the drawing buffer rewritten; with the scene's morph-by-effect flag only
// the keys and t are stored. 0 always.
int MorphAdded(QOR* scene, int n, int key1, int key2, float t);

// Sets vertex nv of the locked buffer; reached by no name (the first row of
// setVertex is the mesh construction's).
int32_t script_set_vertex(Variable* v);
