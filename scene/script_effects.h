#pragma once
// The script effect slots of a scene (QOR::LightEffects, 64 of them): the
// switches that effects created afterwards copy, and the release of a slot,
// which every user of its holder forgets first.
#include <cstdint>

class CVertexBuffer;
class QOR;

// When non-zero, effects created afterwards sample texture stage 0 (1)
// through the translator's sharpening sampler. 0 at script start.
extern int32_t FSRSampleLevel0, FSRSampleLevel1;
// File-created effects that joined an already translated one, since the
// count was last read.
extern int32_t last_shader_cloned;
// The last creation error: "Can not compile shader: " and the message.
extern char debug_str_shader_compilation[2048];

// The holder of script slot n of the scene; null for an empty slot, a
// number outside 0..63 or no scene.
CVertexBuffer* ScriptEffectSlot(const QOR* scene, int n);
// Releases slot n's holder after the render API's quad batch stops naming
// it (it draws the pending quads first) and every shader context and shader
// reference naming it is cleared; the slot's name is cleared too.
// False for a number outside the table (nothing changes).
bool ScriptEffectFree(QOR* scene, int n);
// Every filled slot, in order.
void ScriptEffectsFreeAll(QOR* scene);
// Script start and stop: sampling switches off, the bump strength and the
// sharpness at their default texts, effect sharing off.
void ScriptEffectSwitchesReset();
