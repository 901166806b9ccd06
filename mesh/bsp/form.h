#pragma once
// The 2D forms of the modelling built-ins: a polygon or polyline of up to
// FORM_MAX_POINTS points. Closed contours that enclose an area run
// counter-clockwise in a y-up frame (the interior to the left of each
// edge); the makers produce that orientation and the form booleans rely on
// it.
//
// Point counts come from script parameters: a maker or a subdivision whose
// result would pass the capacity is refused (false) and the form is left as
// it was, so the built-in can report failure.
#include "foundation/maths.h"

constexpr int FORM_MAX_POINTS = 4096;

struct CForm {
  CVector2 coords[FORM_MAX_POINTS];
  int nb = 0;
  int tag = 0;  // 1 an open polyline, 0 a closed contour
  CVector2 position{0, 0};  // offset the booleans add to every point
  float param = 0;
  float arrayLength[FORM_MAX_POINTS];  // one length per point, 1.0 after each shape operation

  CForm() = default;
  ~CForm() { nb = 0; }

  // A count of 0 or less stores no points (nb 0) and the tag.
  bool circle(float r, int n);
  void quad(float a, float b);
  void tri(float s);
  bool spiral(int n, int turns, float r);
  void copy(const CForm* source);
  // The points at one and two thirds of each edge of another form.
  bool subdivise(const CForm* source);
  void reverse();
  void del(int i);
  // Removes repeated points and points on a straight line through their
  // neighbours (or a spike back along it), keeping at least two.
  void optimize();
  int getNb() const { return nb; }
  float* getArrayLength() { return arrayLength; }

 private:
  void ResetLengths();
};

void FORM_SCALE(CForm* f, float sx, float sy);
// A clockwise turn by the angle in degrees (y up).
void FORM_ROTATE(CForm* f, float degrees);
