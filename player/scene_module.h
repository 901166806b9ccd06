#pragma once
// The scene module: a secondary scene held outside the table in
// SCENEMODULE, viewed with the orbit camera of its own scene object and
// driven by its own script. The player loads no module itself; whoever
// sets SCENEMODULE (and scenerendering, the shadow level the primary scene
// takes back when the module stops) runs it with these calls.
#include <cstdint>

#include "editor/texture_queries.h"  // SELECTED_TEXTURE_MODULE, -1 none
#include "foundation/maths.h"

extern CRGBA color_window;
extern int32_t scenerendering;
extern int32_t RELOAD_TEXTUREWINDOW;

// Resets the selected module texture; the player has no module loader, so
// the names and the option are not used.
void LoadQORModule(const char* name, const char* folder, int option);
// (1, 1, 1, 1), kept in color_window.
CRGBA getColorWindow();
// One frame of the module: its orbit view, the grid on request and its
// script's LOOP inside its own world; the primary scene's world after.
void PlayQORModule();
// The module's CLOSE, then the module freed with everything it owns and
// SCENEMODULE cleared.
void StopQORModule();
