#pragma once
// Core OpenGL 4.5 entry points. They are pointers, not the dispatch
// library's functions: linking that library loaded it, and the dispatch
// library it needs, at the start of every program built on the engine,
// GL context or none (an empty script run spent a tenth of its time there).
// The library is opened on the first call of any entry point, or when a
// context is made, and every entry then reaches the same function the
// linked library gave, on whichever context is current: EGL or SDL.
#include <GL/glcorearb.h>

namespace qor_gl {
#define QOR_GL_ENTRY(name, type) extern type name;
#include "platform/gl/gl_entries.inc"
#undef QOR_GL_ENTRY

// Opens the GL dispatch library and points every entry at its function
// (once; later calls return at once). A missing library ends the program
// with a message: nothing can be drawn without it.
void load();
}  // namespace qor_gl

#define QOR_GL_ENTRY(name, type) using qor_gl::name;
#include "platform/gl/gl_entries.inc"
#undef QOR_GL_ENTRY
