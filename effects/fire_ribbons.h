#pragma once
// Fire motion and ribbons. The fire step advances one flame particle that a
// script keeps in its own variables, with a cheap parabolic sine wobble. A
// ribbon is a textured band through a polyline of up to 64 points: two
// vertices a point, either side of it, drawn double-sided in one call
// through one shared mesh.
#include <cstdint>

#include "foundation/maths.h"
#include "foundation/matrix.h"

class C3DAPI;

constexpr float qFASTTRIGO_B = 1.2732395f;    // 4 / pi
constexpr float qFASTTRIGO_C = -0.40528473f;  // -4 / pi^2
constexpr int RIBBON_POINTS = 64;

// Approximates sin(pi x): exact (0) at the integers and (+-1) at the
// half-integers.
float fs(float x);

// One step of the flame (p, v) of size R at time t by DT; p changes, the
// new size is answered. The basic step first lowers v.y by 0.005 DT (v
// changes) and shrinks twice as fast.
float FireCalculate(CVector& p, const CVector& v, float R, float t, float DT);
float FireCalculateBasic(CVector& p, CVector& v, float R, float t, float DT);

// The band's vertices for nb points (1..64): vertex 2i and 2i + 1 lie at
// h_i either side of point i along the side axis S = N x D of the point's
// frame (D the unit direction to the next point, N the point's normal); the
// last point takes the frame axes of the one before. Texture coordinates
// (0, i/nb) and (1, i/nb). False (nothing written) for nb outside 1..64; a
// point of which a coordinate is not finite leaves its pair on the previous
// pair (a degenerate, invisible segment).
struct RibbonVertex {
  CVector p;
  float u, v;
};
bool RibbonVertices(const CVector* pos, const CVector* norms, const float* half_widths, int nb,
                    RibbonVertex* out);

// The world matrix of the band: identity, rotated by rot degrees, scaled by
// scl, then translated by coo.
CMatrix RibbonWorld(const CVector& coo, const CVector& scl, const CVector& rot);

// Draws the band of nb points (their 2 nb vertices) with texture nt (an API
// texture number), colour (r, g, b, a) and world matrix M, culling off for
// the draw and back on (counter-clockwise) after, no effect left set.
void RibbonDraw(C3DAPI& api, const RibbonVertex* verts, int nb, int nt, const CMatrix& M, float r, float g, float b,
                float a);
// Whether the shared mesh exists (made by the first draw).
bool RibbonMeshMade();
