#pragma once
// The preview of a scene without computed lighting (ComputeLighting not
// 1): each world and added object drawn from its preview buffer, the
// farthest first.
#include <cstdint>

extern int32_t ENABLEALPHATEST;  // 1: the preview's objects are alpha-tested

// The whole preview of the primary scene into the begun surface.
void DrawPreview();
// World object i / added object j of the primary scene from its preview
// buffer; the four floats are not used.
void do_aff_wo(int i, float, float, float, float);
void do_aff_woadded(int j, float, float, float, float);
// Bit `layer` (0 to 3) of the current layer's visibility mask; other
// layers are always shown.
bool PreviewLayerShown(int layer);
// The next preview takes the added objects anew (a new scene).
void ResetPreview();
