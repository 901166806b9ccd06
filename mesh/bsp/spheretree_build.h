#pragma once
// The interior sphere tree of a closed mesh (a member of the mesh in the
// design, here a free function over the solid BSP).
class CObject3D;
class CSphereTree;

// A new tree owned by the caller (hand it to mesh->Physic.SphereTree to
// keep it with the mesh): leaves inside the solid that do not crowd each
// other, then their parents. The mesh is not changed; centres are in the
// frame where the mean of its vertices is the origin. A mesh with fewer than
// two vertices or no faces gives an empty tree. Meshes with more than 650
// vertices after welding are searched on a copy welded at growing
// distances until it has at most 650.
CSphereTree* CalculateSphereTree(CObject3D* mesh);
