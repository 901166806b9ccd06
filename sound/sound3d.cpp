// The emitter list and the per-frame volume and pan of positioned sounds.
#include "sound/sound3d.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "sound/sound.h"

CList<dynamicSound3D> Sounds3D;

namespace {

constexpr float FAR_AWAY = 10000.0f;
constexpr float NEAR_DISTANCE = 16.0f;  // full volume below
constexpr float FADE_LENGTH = 32.0f;    // silent from 16 + 32 on
constexpr float REACH = 64.0f;          // sounds farther keep what they had
constexpr float MIN_VOLUME = 0.05f;

float distance_factor(float d) {
  if (d < NEAR_DISTANCE) return 1.0f;
  if (d > NEAR_DISTANCE + FADE_LENGTH) return 0.0f;
  return (NEAR_DISTANCE - d) / FADE_LENGTH + 1.0f;
}

// The emitter's direction after the view transform: 0.25 x^3 + 0.5 of its
// normalised x, so the pan stays between 0.25 and 0.75. The view matrix
// already moves the camera to the origin (its last row is the eye's
// translation), so the transformed point is the direction from the
// listener; taking the camera away a second time turned every sound
// towards one side by the camera's own coordinates (the demo's loop,
// straight ahead, came out 7 dB to the left).
float pan_of(const CVector& position, const CMatrix& view) {
  const float* m = view.m;
  const float x = position.x, y = position.y, z = position.z;
  CVector v{x * m[0] + y * m[4] + z * m[8] + m[12],
            x * m[1] + y * m[5] + z * m[9] + m[13],
            x * m[2] + y * m[6] + z * m[10] + m[14]};
  v.Normalise();
  return 0.25f * v.x * v.x * v.x + 0.5f;
}

}  // namespace

void Add3DSound(int sound, CVector position, float volume) {
  if (!TAGSOUND || !ScriptSound(sound)) return;
  while (Sounds3D.count >= SOUND3D_MAX_EMITTERS) Sounds3D.Del(0);
  Sounds3D.Add({sound, volume, position});
}

void Process3DSounds(const CVector& camera, const CMatrix& view) {
  if (!TAGSOUND) return;
  float nearest[SCRIPT_SOUNDS], volume[SCRIPT_SOUNDS], pan[SCRIPT_SOUNDS];
  std::fill(std::begin(nearest), std::end(nearest), FAR_AWAY);
  // Each sound's state is asked of the device once a pass, however many
  // emitters it has: every query takes the device's lock.
  int8_t playing[SCRIPT_SOUNDS];
  std::fill(std::begin(playing), std::end(playing), int8_t(-1));
  Sounds3D.cursor = Sounds3D.first;
  while (Sounds3D.cursor) {
    const dynamicSound3D& e = Sounds3D.cursor->data;
    const int s = e.sound;
    SOUNDBUFFER* b = ScriptSound(s);
    if (b && playing[s] < 0) playing[s] = b->IsPlaying() ? 1 : 0;
    if (!b || !playing[s]) {
      Sounds3D.DeleteAndGetNext();
      continue;
    }
    const float dx = e.position.x - camera.x, dy = e.position.y - camera.y, dz = e.position.z - camera.z;
    const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (dist < nearest[s]) {
      nearest[s] = dist;
      pan[s] = pan_of(e.position, view);
      volume[s] = std::clamp(distance_factor(dist) * e.volume, MIN_VOLUME, 1.0f);
    }
    Sounds3D.cursor = Sounds3D.cursor->next;
  }
  for (int i = 0; i < SCRIPT_SOUNDS; i++) {
    if (nearest[i] >= REACH) continue;
    Sound[i]->SetVolume(volume[i]);
    Sound[i]->SetPan(pan[i]);
  }
}

void Reset3DSounds() {
  Sounds3D.Free();
  Sounds3D.cursor = nullptr;
}

float volumSound3D(float distance, float scale) {
  if (distance < NEAR_DISTANCE * scale) return 1.0f;
  if (distance > (NEAR_DISTANCE + FADE_LENGTH) * scale) return 0.0f;
  return (NEAR_DISTANCE * scale - distance) / (FADE_LENGTH * scale) + 1.0f;
}

float panSound3D(CVector position, CVector, CVector, const CMatrix& view) {
  return pan_of(position, view);
}
