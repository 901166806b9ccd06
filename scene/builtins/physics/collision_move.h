#pragma once
// Moves of one added object that stop at the scene around it. Each call
// builds a private physics world whose one static collision mesh gathers
// the world and added objects whose boxes meet a cube around the moving
// object (half side 1.5 x its radius), stands the object in by a rigid
// body, and either takes the whole move (nothing is touched at the target)
// or runs 50 short steps in which the move pushes the body and contacts
// take away the part of each step that goes into the geometry and turn
// the body. The new position and rotation are written to the object; the
// world is reset, freed and its workers stopped before the call returns.
//
// The body of the last moved object is kept between calls (keyed by its
// added-object number alone): moving the same number again reuses it, its
// velocities included; moving another number replaces it.
#include "foundation/maths.h"

class QOR;
class CObject3D;
class CPhysic;
struct CPhysicBody;

// Closed-interval overlap of the boxes (XMin .. ZMax) of a and b; a bound
// that is not a number makes it false.
bool inter(const CObject3D* a, const CObject3D* b);

// A new full-mesh body for obj (a copy of its mesh, a box tree over all
// its faces, mass 1, no restitution, at the object's position and
// rotation, at rest), added to world w as a temporary body. Null for an
// object without faces.
CPhysicBody* AddProp(CPhysic* w, CObject3D* obj);
// Frees a body of AddProp with what it owns (box tree, sphere tree, mesh
// copy); it leaves the world that lists it.
void DelProp(CPhysicBody* body);
// The body's mesh copy placed by its current matrices, each face's centre
// at the mean of its placed corners.
void Calc(CPhysicBody* body);

// Moves added object n of scene by `move` as above; nothing happens for a
// number outside the added table or an empty slot.
void PhysicCollisionFastWorld(QOR* scene, int n, const CVector& move);
// The same for the scene's SelectedObject (a number of the added table).
void MoveSelectedADDPhi(QOR* scene, float x, float y, float z);

// The body cache: the number it was made for (-1: none), and whether the
// last call ran the contact steps (the target was touched). For tests and
// tools.
int CollisionMoveCachedNumber();
const CPhysicBody* CollisionMoveCachedBody();
bool CollisionMoveLastStepped();
// Releases the cached body (a scene that goes away, a test that ends).
void CollisionMoveForget();

// Binds the script row movePhysicCollision.
void PhysicsCollisionMoveBuiltinsInstall();
