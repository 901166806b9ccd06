#pragma once
// Core OpenGL 4.5 entry points, called straight through the system's GL
// dispatch library (they reach whichever context is current: EGL or SDL).
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
