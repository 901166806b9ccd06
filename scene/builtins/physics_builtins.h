#pragma once
// The rows of the physics environments beyond the props of
// physics_props.cpp: creating and deleting environments, placing their
// static meshes, and the matrix utilities of the prop rows. Bound by
// ScriptBuiltinsInstall.
void PhysicsBuiltinsInstall();
