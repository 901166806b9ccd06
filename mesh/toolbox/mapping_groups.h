#pragma once
// Mapping layout by face groups (faces joined by shared edges): each group
// packed into its own cell of a grid over the unit square, relaxed or as
// it stands; one group's mapping fitted into a rectangle; a mesh split
// along the border of its face selection.
class CObject3D;

struct MappingGrid {
  int cols = 1, rows = 1;
};
// The grid for G groups: up to 16 from a table, then floor(sqrt G)
// columns and G / cols + 1 rows.
MappingGrid MappingGridFor(int G);
// The cell of group g (1..G), filled row by row from (0, 0).
void MappingCell(const MappingGrid& grid, int g, float& ul, float& vl, float& uh, float& vh);

// Groups numbered in the face tags and vertex marks, each relaxed and
// fitted into its cell.
void MappingParadize2(CObject3D* o);
// The same packing without relaxation; sets the modified flag.
void MappingParts(CObject3D* o);
// The mapping of the vertices marked `group` scaled into the rectangle; an
// axis without extent is centred in it.
void DecalMapping(CObject3D* o, int group, float ul, float vl, float uh, float vh);
// The unselected faces, then the selected ones with vertices of their own
// (selection flag 1); nothing unless some but not all faces are selected.
void DissociateVerticesMappingSelected(CObject3D* o);
