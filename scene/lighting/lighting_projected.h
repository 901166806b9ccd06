#pragma once
// Welding and simplifying meshes before light projection, and the release
// of a node table.
class CObject3D;
class CNode;
class QOR;

// A new mesh where vertices closer than distance whose texture coordinates
// lie within mapping (squared) are merged; collapsed faces are dropped.
CObject3D* _ConvertLinear(CObject3D* object, float distance, float mapping);
CObject3D* _ConvertLinear(CObject3D* object);
// A welded, coplanar-merged copy (two passes); the object is not changed.
CObject3D* _Optimize(CObject3D* object);
// Deletes the 1,024 nodes of a node table and clears it.
void QORFREENODEARRAY(CNode** nodes);
