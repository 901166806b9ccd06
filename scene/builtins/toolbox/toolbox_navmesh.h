#pragma once
// Navigation-mesh objects: one simplified box per source object, appended
// to the added objects under a name that carries the source's number
// ("NAV%d" for world object k, "NAVADD%d" for added object k), the command
// that makes them for the current or the selected objects, a nearest-object
// query, and the renaming rule that keeps those numbers right when objects
// are deleted. A navigation mesh whose source is gone is left as "TRASH" or
// "TRASH%d".
#include "foundation/maths.h"

class CObject3D;
class QOR;

// Box navigation mesh of world object k (kind 0) or added object k (kind
// 1). mode >= 0: an oriented box of the faces whose texture is not mode;
// -777: an oriented box of the selected faces (all when none is selected);
// -666 and other negatives: the axis-aligned box of the vertices (-666 with
// exchanged corners and the turned rotation). Returns the number of added
// objects afterwards; nothing is appended for a source number outside its
// table, an instance whose source slot is empty, a source without faces,
// no face left by the texture, or a full added table.
int NavMesh(QOR& s, int kind, int k, int mode);
// NavMesh for every selected object of the active table (TOGGLE_SELECTION),
// the count read again after each one; else for the current object. The
// visited table's count, or the result of the single call.
int NavigationMeshes(QOR& s, int mode);
// The object whose position is nearest to p: added objects other than n
// when TOGGLE_ADDED is set, else every world object. -1 when none lies
// nearer than 10,000,000; the lowest number wins a tie.
int WorldObjectNearest(QOR& s, int n, const CVector& p);
// The selection state every navigation builder fits to: vertex marks
// cleared, face tags from the face selections, the three vertices of every
// selected face marked; with no face selected every vertex is marked and
// every face tagged 1. lo, hi receive the model bounds of the vertices.
void NavMeshPrepareSelection(CObject3D* g, CVector& lo, CVector& hi);
// Appends o to the added objects as a navigation mesh of source k ("NAV%d"
// or, with kindAdded, "NAVADD%d"): scene group, tags cleared, state 2.
// False, with o disposed, when the table is full.
bool AppendNavMesh(QOR& s, CObject3D* o, bool kindAdded, int k);
// The renaming rule for world object n and added object n, called by the
// deletions just before object n leaves its table. Each looks at its own
// table only.
void WorldManageNavMeshWhenDeleted(QOR& s, int n);
void AddedManageNavMeshWhenDeleted(QOR& s, int n);
