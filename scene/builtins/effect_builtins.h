#pragma once
// Built-ins of the script effect slots (effects.cpp) and of their
// parameters (shader_params.cpp). Each unit binds its own rows; the
// library's install calls these.

// createShader(FromString) and its variants, freeShader(s), sharing and
// the translator's sampling switches.
void EffectBuiltinsInstall();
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
