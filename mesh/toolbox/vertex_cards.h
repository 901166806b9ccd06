#pragma once
// Vertex impostors: a cloud of small cards, one per vertex of a mesh,
// merged into one mesh. A card is a star of three crossed double-sided
// squares, a vertical star of two, or a point quad whose corners differ
// only in their texture coordinates (the drawing spreads them).
class CObject3D;

enum class CardKind { Star, VerticalStar, Quad };

// The keys that shape the cloud, read by the caller: right Shift enlarges
// star cards and jitters and turns them, left Shift turns the cards, left
// Control widens star cards.
struct CardKeys {
  bool rightShift = false;
  bool leftShift = false;
  bool leftControl = false;
};

// Vertices and faces of one card of each kind.
int CardVertices(CardKind kind);
int CardFaces(CardKind kind);

// The merged cloud over the vertices of the working mesh (level 0 the
// source, 2 the source split twice, any other positive level split once),
// each card scaled by a quarter of the mean longest edge of the working
// mesh's faces. Turns and jitters draw from the C library's rand. Null when
// the level is negative, the working mesh has no face or the cloud would
// pass the int range. The caller owns the result.
CObject3D* BuildVertexCards(CObject3D* source, CardKind kind, int level, const CardKeys& keys);
