#pragma once
// Closes the seams of a two-part boolean result (a union or a difference
// assembled from two Boolean calls). Each call cuts its own mesh along the
// other's surface, so the two halves meet along the same curve but with
// vertices computed apart (a few ulps away) and with cut points on one side
// that the other side's edges pass through (T-junctions). The stitch makes
// the corners of open edges that lie within a small distance of each other
// one position, then splits every open edge at the open corners lying on it,
// until every edge of the two halves is shared by two faces. Faces folded
// onto themselves (two corners at one place, or two faces of one mesh on the
// same corners wound opposite ways: fins where slivers of two cuts meet) are
// dropped, so that no edge is left shared by four or six faces.
class CObject3D;

// Works on the calculated positions of both meshes (b may be null: the
// open edges of a alone are stitched); the model positions follow through
// each mesh's placement. Faces keep their texture, lightmap and flags;
// vertices added on an edge take the attributes interpolated along it.
// Meshes with morph keys are left as they are. The corners the two meshes
// share get model positions that calculate back to them exactly, so the
// seam stays closed when a placed mesh is calculated again (when both are
// placed, a corner with no such float on both sides stays as it is).
// Returns the number of face splits, corner moves and folded faces dropped.
int StitchSeams(CObject3D* a, CObject3D* b);
