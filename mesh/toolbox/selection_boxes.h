#pragma once
// Selection boxes: a selected part of a mesh replaced by a closed box that
// encloses it (axis-aligned, in the frame of a fitted plane or mean normal,
// or upright along the part's main horizontal direction), or, in the
// keep mode, the box handed back alone with the mesh untouched; and the
// point-cloud form that moves the selected points into a box.
//
// The scene rows (scene/builtins/toolbox_boxes.h) choose the selection
// unit, read the Shift key and store the boxes the keep mode and the
// point-cloud form hand back. An empty selection (or a singular plane fit)
// changes nothing.
#include "foundation/matrix.h"

class CObject3D;

struct SelectionBoxCall {
  bool faceMode = false;       // the selection is the selected faces (tag2), else the selected vertices (Fixed)
  bool keep = false;           // hand the box back and leave the mesh (the Shift branch)
  bool seenFromInside = false; // reverse the box's faces
};

// The frames of the member vertices (marked in vertex tag by the selection
// step): rows Base(N, 1), N, Base(N, 0), with N the normal of the
// least-squares plane z = a x + b y + c, or the normalised sum of the
// members' normals. False (frame untouched) without members or for a
// singular fit.
bool PlaneSelected(CObject3D* o, CMatrix& frame);
bool NormalsSelected(CObject3D* o, CMatrix& frame);

// Each returns the box when call.keep (the caller owns it; the mesh is not
// changed) and null otherwise; the mesh then holds its unselected part
// plus the box, only the box's vertices selected. Null and nothing changed
// for an empty selection or a singular frame. PastaBoxOriented's frame is
// NormalsSelected with keep, else PlaneSelected.
CObject3D* PastaBox(CObject3D* o, const SelectionBoxCall& call);
CObject3D* PastaBoxOriented(CObject3D* o, const SelectionBoxCall& call);
CObject3D* PastaBoxHorizontalOriented(CObject3D* o, const SelectionBoxCall& call);

// Drops the selected vertices of a point cloud (faces are not renumbered);
// nothing when no vertex would remain.
void PCDeleteVertices(CObject3D* o);
// The box (placed at its centre, every vertex selected) of the selected
// points without a NaN coordinate, which then leave the cloud as
// PCDeleteVertices drops them. Null, nothing changed, without such a
// point. The caller owns the box.
CObject3D* PCPastaBox(CObject3D* o);
