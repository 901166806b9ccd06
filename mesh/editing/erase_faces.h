#pragma once
// Removal of faces that claim a side of an edge another face already
// claims: a repeat of an earlier face (in any rotation of its corners), or
// a face running along an earlier face's edge in the same direction. The
// test is on vertex indices alone; booleans and cuts leave such faces.
class CObject3D;

// A new mesh without the faces that repeat an earlier face's directed edge
// (faces removed this way still count for the later ones); the result's
// face tags and selection marks are cleared. O's face tags end 1 for kept
// faces, 0 for removed ones. A plain copy when every face would go; null
// for a null mesh or one whose faces name vertices it lacks.
CObject3D* EraseBuggyFacesObject(CObject3D* o);

// True when a face other than face a uses the first vertex of face b (face
// b itself counts). False for a face number b outside the mesh.
bool connected(const CObject3D* o, int a, int b);
