#pragma once
// The editor camera's focus. Before it runs, the caller has put `Camera`
// on the orbit as an offset from the origin; the focus integrates the wheel
// into the scene's orbit distance through a damped zoom velocity, moves
// `Target` to the selected object (or vegetation item) plus `Decalage`,
// and adds `Target` to `Camera` so that the camera orbits the selection.
class QOR;

// Zoom velocity in scene units per 60 Hz frame; both entry points share it.
extern float velZoom;

// The focus the player's orbit camera runs every frame on the primary
// scene: the velocity is damped by 0.85^dt only when dt is above 0.5, then
// the wheel adds to it and the distance grows by velocity x dt.
void SetFocus(QOR& scene);
// The focus the view set-ups run on the current scene: the wheel adds to
// the velocity, the distance grows by the velocity, then the velocity is
// damped by 0.85^dt whatever dt is.
void SetFocusAS(QOR& scene);
// The focus step of either form on the given scene (as: the SetFocusAS
// form).
void FocusScene(QOR& scene, bool as);
