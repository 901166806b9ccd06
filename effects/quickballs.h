#pragma once
// Quickballs: a list of up to 65,536 spheres (centre and radius) that a
// script fills and asks to be drawn as merged screen-space blobs. This is
// the list, its settings, the spheres kept for a frame in depth order and
// the fall-off sprite every sphere lays into the density image.
#include <cstdint>

#include "foundation/maths.h"
#include "foundation/matrix.h"

constexpr int QUICKBALLS_MAX = 65536;
constexpr int QUICKBALL_SPRITE_SIZE = 512;
constexpr int QUICKBALL_FALLOFF_TEXTURE = 1030;

struct QuickBall {
  float x, y, z, R;
};

extern QuickBall QuickBalls[QUICKBALLS_MAX];
extern int32_t nQuickBalls;
extern CVector QB_VolumMin, QB_VolumMax;
extern CVector CST_QUICKBALLS;  // (derivate, mapping, param)
extern float SCALE_QUICKBALLS;
extern int32_t texture_sprite_quickballs;  // -1: the fall-off texture
extern float QUICKBALLS_f, QUICKBALLS_a;   // lum and add of the density sprites
extern int32_t QUICKBALLS_DrawSilhouette, ENVIRONMENT_QUICKBALLS, DiffuseQuickBalls;
// Script effect slots for the silhouettes of still and morphing objects;
// -1 for the built-in ones.
extern int32_t QUICKBALLS_ShaderBlack, QUICKBALLS_ShaderBlackMorph;

// The spheres kept for a frame: index and view depth, ascending depth once
// sorted.
extern int32_t qbtab[QUICKBALLS_MAX];
extern float qbtabz[QUICKBALLS_MAX];

// Appends a sphere and grows the box of the centres; -1 (nothing changes)
// when 65,536 are held.
int QuickBallAdd(float x, float y, float z, float R);
// Empties the list; CST = (0.0075, 0.35, param); the box of the centres is
// reset only when `box` is set.
void QuickBallReset(float param, bool box);

// Keeps the spheres in list order whose centre, by the view matrix V, lies
// beyond the near distance (strictly), with a positive finite radius and a
// finite centre; their indices and depths go to qbtab/qbtabz. The count kept.
int QuickBallsKeep(const CMatrix& V, float znear);
// Sorts the n kept entries by ascending depth; equal depths keep their list
// order.
void QZ_Sort(int n);

// The 512 x 512 RGBA fall-off sprite: grey trunc(255 (1 - sin(min(d, 1) pi/2))^3)
// at distance d from the centre, alpha 255.
void QuickBallFalloff(uint8_t* rgba);

class C3DAPI;
// Makes the fall-off sprite texture 1030 of the render API when it is not
// there (the first time, and whenever it has gone); the script start calls
// it.
void INIT_QUICKBALLS(C3DAPI& api);
