#pragma once
// Built-ins of the script effect slots (effects.cpp) and of their
// parameters (shader_params.cpp). Each unit binds its own rows; the
// library's install calls these.

// createShader(FromString) and its variants, freeShader(s), sharing and
// the translator's sampling switches.
void EffectBuiltinsInstall();
// Shader contexts of objects and materials, shader references, the
// shadow-map sizes and sameShaderForLOD.
void ShaderContextBuiltinsInstall();
// The value, matrix, texture and quad-effect setters of script effects.
void ShaderParamBuiltinsInstall();
// Points through the render API's matrices, the camera, the projection.
void ViewMatrixBuiltinsInstall();
// The text parameter list, immediate lines, triangles and quads, the
// point-cloud settings and the timers.
void ImmediateBuiltinsInstall();
// The quad family and the quad colours.
void QuadBuiltinsInstall();
// quadExposure and calculateExposition.
void ExposureBuiltinsInstall();
// The FSR passes and globalFSR.
void FsrQuadBuiltinsInstall();
// The automatic sharpening of a full-screen quad of secondary surface 4, 5
// or 6 drawn on the screen while globalFSR is on: true when it drew the
// quad (the caller then draws nothing else).
bool AutomaticQuadFSR(int nt, int x, int y, int w, int h);
