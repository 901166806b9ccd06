#pragma once
#include <cstdint>

#include "script/compiler/program.h"

// The rows of the physics environments: creating and deleting
// environments, placing their static meshes, and the matrix utilities of
// the prop rows, with the props and settings of physics_props.cpp and the
// units below. Programs bind them beside ScriptBuiltinsInstall.
void PhysicsBuiltinsInstall();
// The props and the physics settings (physics_props.cpp); bound by the
// above.
void PhysicsPropBuiltinsInstall();
// The rows of a prop's motion state and delProp (physics_prop_state.cpp),
// and the matrix utilities (physics_matrix.cpp); bound by the above.
void PhysicsPropStateBuiltinsInstall();
void PhysicsMatrixBuiltinsInstall();
// The rows of static meshes and planes (physics_meshes.cpp).
void PhysicsMeshBuiltinsInstall();
// The props of clones and impostor clones (physics_clone_props.cpp).
void PhysicsClonePropBuiltinsInstall();
// The motion of props, clone props and impostor props (physics_motion.cpp).
void PhysicsMotionBuiltinsInstall();
// Duplicates, impostors, prop shapes and the fixed objects
// (physics_fixed.cpp).
void PhysicsFixedBuiltinsInstall();
// The contact events, rest states and immediate overlap tests
// (physics_events.cpp).
void PhysicsEventBuiltinsInstall();
// The link joints between props (physics_links.cpp).
void PhysicsLinkBuiltinsInstall();
// The fluid particles of an environment (physics_fluid.cpp).
void PhysicsFluidBuiltinsInstall();
// The 2D physics worlds, bodies, outlines and joints (physics2d.cpp).
void Physics2DBuiltinsInstall();
// The voxel object's rows (voxel_objects.cpp).
void VoxelObjectBuiltinsInstall();
// The voxel object's wire frame as drawStuffsObjects draws it: for each face
// with a corner in front of the viewer (view matrix `view`) and none at
// height 1000 or more, its three edges handed to `line`. Answers the number
// of lines.
struct CVector;
struct CMatrix;
class CObject3D;
// The face boxes of s's voxel object on its calculated positions, kept
// until it changes (its change count, arrays or counts) or these rows make
// another; null without a voxel object.
struct FaceBoxTree;
class QOR;
const FaceBoxTree* VoxelFaceTree(const QOR& s);
int VoxelWireFrame(const CObject3D& o, const CMatrix& view, void (*line)(const CVector&, const CVector&, void*),
                   void* user);
// The destruction of props into pieces and the restore of the added
// objects (physics_destroy.cpp).
void PhysicsDestroyBuiltinsInstall();
// Deformables: bone trees of world objects and clones turned into bodies
// and joints, their deletion, rest test and forces (physics_deformable.cpp).
void PhysicsDeformableBuiltinsInstall();
// One physics step of a bone tree, and props skinned to another object's
// tree (bones_physics.cpp).
void BonesPhysicsBuiltinsInstall();
// Non-zero: every joint the links texts and the deformable conversions
// make is relaxed.
extern int32_t LINK_RELAX;

// ---- physics props (physics_props.cpp): createEnvPhysicWOParams, addProp
// and calculateEnvPhysic, and the physics settings ----
int32_t script_create_env_physic3(Variable* v);
int32_t script_add_prop(Variable* v);
int32_t script_calculate_env_physic(Variable* v);
// The physics settings: setEnvGravity, setEnvParams, setObjParams,
// setIterations, setStatic, setStaticMinValues, setKMass, setMulMass,
// setApproximation, enableScaleTime, setScaleTimeParams,
// setOrthoDimension2D, setOrthoLimit and setSingleThreadPhysic.
int32_t script_set_env_physic_gravity(Variable* v);
int32_t script_set_env_params(Variable* v);
int32_t script_set_obj_params(Variable* v);
int32_t script_iterations(Variable* v);
int32_t script_set_static_method(Variable* v);
int32_t script_velocity_min(Variable* v);
int32_t script_prop_set_K_mass(Variable* v);
int32_t script_setmulmass(Variable* v);
int32_t script_set_approximation(Variable* v);
int32_t script_set_scale_time(Variable* v);
int32_t script_set_scale_time_params(Variable* v);
int32_t script_env_physic_2d(Variable* v);
int32_t script_env_physic_dim(Variable* v);
int32_t script_singlethread_physic(Variable* v);
