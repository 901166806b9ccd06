#pragma once
// The full welded copy: vertices within a distance of an earlier vertex of
// their neighbourhood merge into it, collapsed faces are dropped, and every
// vertex, face and object attribute the mesh carries follows into the copy.
#include <vector>

class CObject3D;

// The welded copy of o at merge distance d (strict on squared distances).
// The source is cleaned of NaN first (CleanNaN) and reordered (ReorderY);
// its vertex words then hold the weld's work values: tag 1 for a vertex
// that stays and 0 for a merged one, Mass the int bits of -1 or the index
// of the vertex it was merged into, Fixed the copy index of a vertex that
// stays. When sourceFace is given it receives, per copy face, the index of
// the source face it was made from (the copy's nL keeps the source's own).
// Null when no face survives, or when a face names a missing vertex.
CObject3D* FullConvertLinear(CObject3D* o, float d, std::vector<int>* sourceFace = nullptr);
