#pragma once
// The rows of the physics environments beyond the props of
// physics_props.cpp: creating and deleting environments, placing their
// static meshes, and the matrix utilities of the prop rows. Bound by
// ScriptBuiltinsInstall.
void PhysicsBuiltinsInstall();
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
// The destruction of props into pieces and the restore of the added
// objects (physics_destroy.cpp).
void PhysicsDestroyBuiltinsInstall();
