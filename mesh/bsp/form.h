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
#include <cstdint>
#include <vector>

#include "foundation/list.h"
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

// ---- booleans of forms (form_boolean.cpp) ----

struct CSegment2D0 {
  CVector2 start, end;
};

struct CSegment2D0i {
  int start, end;  // indices into a point array
  int used;
};

enum : uint8_t { BSP2D0_SPLIT = 1, BSP2D0_INSIDE = 2, BSP2D0_OUTSIDE = 3 };

struct CBSP2D0Node {
  uint8_t type = BSP2D0_OUTSIDE;
  float a = 0, b = 0, d = 0;
  CBSP2D0Node* front = nullptr;
  CBSP2D0Node* back = nullptr;
  float Distance(const CVector2& p) const { return a * p.x + b * p.y + d; }
};

// Limits of one boolean: the points of both forms with the cut points, and
// the pieces a chain may walk.
constexpr int FORM_CLIP_MAX_POINTS = 10000;

// The BSP of a form's edges (offset by its position): the inside of a
// counter-clockwise form lies behind each edge line.
class CBSP2D0 {
 public:
  CBSP2D0Node* root = nullptr;
  CList<CSegment2D0i> outside;
  CList<CSegment2D0i> inside;
  std::vector<CVector2> points;  // read and extended by Apply

  CBSP2D0() = default;
  ~CBSP2D0() { FreeNode(root); }
  CBSP2D0(const CBSP2D0&) = delete;
  CBSP2D0& operator=(const CBSP2D0&) = delete;

  void Build(const CForm* form, float sign);
  CBSP2D0Node* BuildNode(CList<CSegment2D0>* segments, float sign);
  // False when the cut points would pass FORM_CLIP_MAX_POINTS.
  bool Apply(const CBSP2D0Node* node, CList<CSegment2D0i>* segments);
  static void FreeNode(CBSP2D0Node* node);
  int pointCount() const { return (int)points.size(); }
};

// The mode of Boolean: 1 the union, 0 the difference A minus B.
extern int BOOLEAN_ADD;

// The union or difference of A and B traced as one closed contour into
// `result`. False (result emptied) when the clipping passes its point
// limit, the chain passes the form's capacity or does not close within as
// many steps as there are pieces. A form without points gives an empty
// result.
bool Boolean(const CForm* A, const CForm* B, CForm* result, int add = BOOLEAN_ADD);
// A's points followed by B's, simplified; false (result unchanged) when
// they do not fit one form (or the result is B itself).
bool Add(const CForm* A, const CForm* B, CForm* result);
// The end of the first segment starting at i, marked used; -1 for none.
int GetNext(int i, CList<CSegment2D0i>* segments);
