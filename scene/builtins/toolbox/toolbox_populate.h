#pragma once
// Copies of a model scattered over the selected vertices of the current
// object, each standing on its vertex with its up axis along the signed
// vertex normal (or that normal leaned towards the horizontal). The
// copies are merged into a world target that has a bone tree or editing
// nodes; otherwise they become one combined "IMPOSTOR" added object (more
// than 256 copies without allowMany, or more than the added table can
// take of 4,096) or one "IMPOSTOR" added object each. WorldObjectSelected
// ends flagging exactly the new objects. The result is 1 when the copies
// were merged, else 0; nothing is made without a current object, and
// nothing when the target and the model both have no extent.
class CObject3D;
class QOR;

int PopulateVertices(QOR& s, CObject3D* model, int percent, int byVertexCount, int allowMany);
// The candidates thinned first over a grid of up to 32 cells along the
// candidates' longest side, each cell giving at most N^2 of its vertices.
int PopulateVerticesDensity(QOR& s, CObject3D* model, int percent, int byVertexCount, int allowMany);
int PopulateVerticesHorizontal(QOR& s, CObject3D* model, int percent, int byVertexCount, int allowMany);
int PopulateVerticesDensityHorizontal(QOR& s, CObject3D* model, int percent, int byVertexCount, int allowMany);
