#pragma once
// Welding and simplifying meshes before light projection, the receivers
// and buffers both projections (emitters and tree shadows) build, and the
// release of a node table.
#include <functional>
#include <memory>

class CGenerator;
class CObject3D;
class CNode;
class CVertexBuffer;
class QOR;

// A new mesh where vertices closer than distance whose texture coordinates
// lie within mapping (squared) are merged; collapsed faces are dropped.
CObject3D* _ConvertLinear(CObject3D* object, float distance, float mapping);
CObject3D* _ConvertLinear(CObject3D* object);
// A welded, coplanar-merged copy (two passes); the object is not changed.
CObject3D* _Optimize(CObject3D* object);
// Frees a mesh and its arrays (null does nothing).
void FreeMesh(CObject3D* object);
// The receiver of a projection: copy gathered into the work pool (grown to
// hold it whole, never below pool), welded and simplified, with its normals,
// at the origin; null when nothing is left. The copy is freed.
CObject3D* GatherReceiver(std::unique_ptr<CGenerator>& work, CObject3D* copy, int pool);
// A new buffer in vb that project(vb, vertices, indices) fills, its room
// doubled from (vertices, indices) until the projection fits (up to 2^24
// vertices); vb is left null when nothing was written.
void ProjectGrown(CVertexBuffer*& vb, int vertices, int indices,
                  const std::function<int(CVertexBuffer*, int, int)>& project);
// Deletes the 1,024 nodes of a node table and clears it.
void QORFREENODEARRAY(CNode** nodes);
