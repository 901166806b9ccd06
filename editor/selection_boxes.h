#pragma once
// The selection display: a bracket of three short yellow ticks at each
// corner of the box around the selected object (its vertices turned by its
// rotation and scaled by 1.05 about its origin) or the selected vegetation
// item, and the two small companions of the display.
class CObject3D;
class CVegetal;
struct CVector;
class QOR;

// Phase of the selection animation.
extern float Ts;

// Stores the object's enlarged box in XMin..ZMax and draws its 24 ticks as
// strong lines (lighting switch off, depth test on). An object without
// vertices keeps the inverted box (100000 .. -100000).
void CubeEng(CObject3D* object);
// The box of the tree's level meshes (levels 0 to its last, within the
// level table; empty levels skipped) scaled by 1.05 about its foot, which
// it always holds; its ticks as plain 3D lines. Nothing is stored.
void CubeEng(const CVegetal* tree);
// Ts advances by LEVELEDIT_TIME_DT x 0.05.
void ANIM_SELECTION();
// Unless SELECTSHAPE is above 0, front faces are culled from now on when
// the scene's added object `index` is in a group the active layer
// shows (or in no group 0 to 3). The four floats are not used.
void do_aff_sel_woadded2(QOR& scene, int index, float, float, float, float);

// The 24 tick segments of a box, corner by corner ((x0,y0,z0), (x0,y1,z0),
// (x0,y0,z1), (x0,y1,z1), then the same with x1), x then y then z at each:
// ends[2k] to ends[2k + 1]. Each tick is one component of the box's unit
// diagonal long and points into the box.
void BoxTicks(const CVector& lo, const CVector& hi, CVector (&ends)[48]);
