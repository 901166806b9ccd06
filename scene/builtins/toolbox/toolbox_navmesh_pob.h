#pragma once
// Navigation meshes from trees of oriented boxes: the faces of a source
// are split into a tree of boxes (mesh/editing/pobfit.h), a level of the tree is
// chosen, and its boxes become box meshes welded into one object or
// metaball tubes whose iso-surface is the object. The result goes to the
// added objects as "NAV%d" (world source) or "NAVADD%d" (added source).
// A stack of horizontal slices through a source's box ("STACK") is made
// here too. A source without faces makes no object.
#include "mesh/toolbox/pob_choice.h"  // POBValid, ChoosePOBBoxes

class CObject3D;
class CMetaballs;
class QOR;
struct CPOB;

// Box meshes at three quarters of the boxes (1.5 x the half extents) while
// set, else the whole boxes.
extern bool genpobmeshscale;

// A new box mesh (Cube2) of the box, its transformed positions where the
// box lies in the world of the source; its own placement stays 0.
CObject3D* genPOBMesh(CObject3D* source, CPOB* box);
// Tubes along the box's longest axis or axes, ends 0.6 x the half extent.
void AddPOBMeta(CMetaballs* field, CObject3D* source, CPOB* box);
// mode 2: metaballs over a depth-4 tree; other modes: box meshes over a
// tree of depth 2 mode + 2. addedFlag 0 names it "NAV%d".
void CreateNavMeshPOB(QOR& s, int index, CObject3D* source, int mode, int addedFlag);
// The same with boxes of the one-sided split at three-quarter size; mode
// 2 makes a star of vertical double-sided quads instead. genpobmeshscale
// is cleared after a box-mesh mode.
void CreateNavMeshPOB2(QOR& s, int index, CObject3D* source, int mode, int addedFlag);
// n + 1 two-sided slices through the source's box from its bottom to its
// top, appended as "STACK"; the number of added objects afterwards (nothing
// for a negative n).
int SpriteStack(QOR& s, int, CObject3D* source, int, int, int n);
