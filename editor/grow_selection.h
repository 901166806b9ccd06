#pragma once
// A vertex selection grown from one picked face over its smooth or folding
// neighbours within a radius of the face.
class CObject3D;

// The keys held during the growth (the caller reads both cases of each).
struct GrowKeys {
  bool q;  // along the main axis of the vertex selection, smoothness relaxed
  bool w;  // faces turned away from the camera are left out
  bool x;  // every reached face is accepted
};

// Makes the face links (`nf01`, `nf12`, `nf20`) current before a growth;
// null (the default): the links are used as the caller left them.
extern void (*GrowSelectionLinks)(CObject3D* obj);

// Marks in the vertices' `tag` the region grown from face `seed` (faces in
// the region get `tag` 1). side is +1 for outward normals, -1 reverses the
// facing and fold tests. A seed outside the object's faces does nothing.
void TagCloseToCloseFacesVertexSelect(CObject3D* obj, int seed, float radius, float side, GrowKeys keys);
