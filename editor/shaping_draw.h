#pragma once
// The shaping tool on the screen: the shape and its point markers drawn over
// the scene, the point under the mouse, and the rectangle selection of its
// points (the shape itself is scene/shaping.h).

// The segments of the shape (cyan while SELECTSHAPE is above 0, else blue)
// and a diamond at every point but the last (red for point 0), red again
// for a selected point while TOGGLE_SELECTSHAPE is set; depth test on and a
// depth bias of 4 while it draws, the bias back to 0 after.
void DrawShapingShape(bool unused = false);
// True when a point projects less than 10 pixels from the mouse in x and
// in y; the last such point in the shape's order goes to PointerShaping.
bool IfShaping();
// Draws the rectangle (a half-transparent grey quad with a white outline)
// and tags exactly the points that project strictly inside it; the points
// past the tag table are never tagged.
void SelectVerticesShaping(int x1, int y1, int x2, int y2);
