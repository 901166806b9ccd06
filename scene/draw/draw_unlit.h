#pragma once
// What the player draws after the whole-scene draw until its dynamic-light
// and sorted added-object passes exist: the frame's lights, through the
// buffers' effects, on what the whole-scene draw leaves unlit (world
// objects with neither a lightmap nor the smoothed effects, and the added
// objects when they are not drawn in its base pass).
class QOR;

void LightsLeftUnlit(QOR& scene);
