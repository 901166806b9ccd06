#pragma once
// Positioned sounds: a script gives a playing sound emitters in the world
// with set3DSound; once a frame, after the script's LOOP, each sound takes
// the volume and pan of its nearest emitter from the listener's point of
// view (the caller gives the camera's position and view matrix).
// The sources themselves have no rolloff: distance and pan are worked out
// here.
#include "foundation/list.h"
#include "foundation/maths.h"
#include "foundation/matrix.h"

struct dynamicSound3D {
  int sound = 0;       // script sound number
  float volume = 0;    // the emitter's own factor
  CVector position{};  // world coordinates
};

// Emitters beyond this many drop the oldest: a script that calls
// set3DSound every frame on a looping sound must not grow the list for ever.
constexpr int SOUND3D_MAX_EMITTERS = 4096;

extern CList<dynamicSound3D> Sounds3D;

// Appends an emitter when sound is started and the number holds a sound.
void Add3DSound(int sound, CVector position, float volume);
// Once a frame: volume and pan of every sound from its nearest emitter to
// the listener at camera, the pan through the view matrix.
void Process3DSounds(const CVector& camera, const CMatrix& view);
void Reset3DSounds();

// The distance factor of a layout scaled by scale, and the pan of a
// position seen from the camera through the view matrix.
float volumSound3D(float distance, float scale);
float panSound3D(CVector position, CVector camera, CVector unused, const CMatrix& view);
