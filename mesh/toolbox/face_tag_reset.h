#pragma once
// The reset of a mesh's per-face marks that the editing commands and the
// generation operations run on every mesh they build or change.
class CObject3D;

// Every face gets tag 0 and tag2 0; a flag of 3 or more becomes 0 (the
// flags 0, 1 and 2 are kept). Nothing for a null mesh.
void resetobjecttags(CObject3D* o);
