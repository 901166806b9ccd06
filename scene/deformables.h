#pragma once
// The scene's deformable table (ScenePhysics::Deformables) as the frame's bone
// mapping reads it, and the conversion tunables that scene starts reset.
#include "scene/classQOR.h"

struct RagdollBodies;

// The conversion tunables: sphere scale, prop shape of the bone bodies,
// their joint friction in the plain and the fixed-up modes, whether bodies
// of one deformable collide with each other; chained links allowed and
// joint relaxation (kept over scene starts); relaxation of a clone's chain.
extern float SCALE_DEFORM;
extern int32_t MESH_STYLE_DEFORMABLE;
extern float DEFORMABLE_FRICTION;
extern float DEFORMABLE_FRICTION_FIXED;
extern bool BOOLEAN_LINKED_COLLISION;
extern int32_t REAL_LINK_DEFORM;
extern int32_t DEFORMABLE_RELAXATION;
// Stiffness of the next conversion's links (above 0: springs) and its
// fixed-up mode; the last conversion row's values.
extern float JointsNodeSpring;
extern bool JointsNodeUpFixed;
// The ground level of the conversion under way.
extern float valuemaxJointsNodeUpFixed;

// The tunables a scene start resets.
void ResetDeformableTunables();

// Whether d names a deformable of s.
inline bool DeformableNumber(const QOR& s, int d) { return d >= 0 && d < s.Physics.nbDeformables && d < QOR_MAX_DEFORMABLES; }

// The bodies of the deformable last made from world object wo, for the
// frame's bone mapping; false when that deformable is gone or was made
// for a clone of another object. A body's matrix is its prop's, while
// the added object and its prop exist.
bool DeformableBodies(QOR& s, int wo, RagdollBodies* bodies);
