#pragma once
// The editor camera's focus. Before it runs, the caller has put `Camera`
// on the orbit as an offset from the origin; the focus integrates the wheel
// into the scene's orbit distance through a damped zoom velocity, moves
// `Target` to the selected object (or vegetation item) plus `Decalage`,
// and adds `Target` to `Camera` so that the camera orbits the selection.
class QOR;

// Zoom velocity in scene units per 60 Hz frame; both entry points share it.
extern float velZoom;

// The focus of the primary scene `Scene`, run by the player's orbit camera
// every frame: the velocity is damped by 0.85^dt only when dt is above 0.5,
// then the wheel adds to it and the distance grows by velocity x dt.
void SetFocus();
// The focus of the current scene (`ActualScene`, else `Scene`), run by the
// view set-ups: the wheel adds to the velocity, the distance grows by the
// velocity, then the velocity is damped by 0.85^dt whatever dt is.
void SetFocusAS();
// The focus step of either form on the given scene (as: the SetFocusAS
// form).
void FocusScene(QOR& scene, bool as);
