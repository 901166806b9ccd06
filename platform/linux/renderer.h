#pragma once
// The GPU back end on the one window, and the pace of the frames shown in
// it. The player draws through the bridge functions only; the window's GL
// context and the clock stay here.

// Creates the GL 4.5 context of the window (OpenWindowC made it) and the
// back end on it, once, and says on stderr at what size it draws. False,
// said on stderr, when either cannot be made: the player then runs without
// drawing.
bool OpenWindowRendererC();
// True once OpenWindowRendererC made the context and the back end.
bool HasWindowRendererC();
// Size of the window's drawing area in pixels; 0 x 0 without a renderer.
void GetDrawableSizeC(int& w, int& h);
// Holds the loop at 60 frames a second when presenting does not wait for
// the display (no vertical sync, or no display at all).
void PaceFrameC();
