#pragma once
// Edge flattening of a patch-like mesh (much thinner along one axis than
// along the two others): the mesh is welded, the vertices of its open
// border are moved to one level along the thin axis and the vertices near
// the border are pulled toward the level of their nearest border vertex
// with a linear falloff. Afterwards the mesh is the welded copy, its border
// vertices selected (Fixed) and marked (tag) and the others not, and it is
// marked modified. Every entry point below is the one procedure
// FlattenEdgesWith under another rule.
class CObject3D;
struct CVector;

// The level the border vertices take along the axis.
enum class FlattenLevel {
  Extreme,        // the box minimum when the faces face up the axis on average, else the maximum
  Fraction,       // each border coordinate moved the fraction t toward that extreme
  Centre,         // the middle of the box on the axis
  CentrePartial,  // a third of the way toward the middle
};

struct FlattenRule {
  float reach = 1.0f;           // multiplies the falloff radius
  float radius = 0.075f;        // falloff radius as a fraction of the box diagonal
  bool checkEdges = false;      // open edges must pass CheckFaceEdge
  bool redOnly = false;         // only faces whose corners' red is above 0.9 count
  FlattenLevel level = FlattenLevel::Extreme;
  float t = 1.0f;               // the fraction of FlattenLevel::Fraction
};

// Falloff fractions of the long and the short forms.
constexpr float FLATTEN_RADIUS = 0.075f;
constexpr float FLATTEN_RADIUS_SHORT = 0.015f;

void FlattenEdgesWith(CObject3D* o, const FlattenRule& rule);

// mode 1: open edges must pass CheckFaceEdge; any other value takes every
// open edge.
void FlattenEdges(CObject3D* o, float reach, int mode);
void FlattenEdges(CObject3D* o, int mode);
void FlattenEdgesShort(CObject3D* o, float reach, int mode);
void FlattenEdgesShort(CObject3D* o, int mode);
void FlattenEdgesT(CObject3D* o, float reach, int mode, float t);
// check non-zero: open edges must pass CheckFaceEdge.
void FlattenEdgesZero(CObject3D* o, int check);
void FlattenEdgesShortZero(CObject3D* o, int check);
void FlattenEdgesAverage(CObject3D* o, int partial, int check);
// FlattenEdges (reach 1) in the frame of an oriented box fitted to all
// faces; the mesh is turned back afterwards. Every vertex tag and face tag
// ends 1 before the flattening rewrites them.
void FlattenEdgesPob(CObject3D* o, int mode);

// The open edge a -> b of face `self` is a true border: false when another
// face has an edge touching one of its ends (within sqrt(SMALLF)) that runs
// back along it (cosine below -0.99). Positions are the stored ones. An
// edge no longer than SMALLF is a border.
bool CheckFaceEdge(CObject3D* o, const CVector& a, const CVector& b, int self);
