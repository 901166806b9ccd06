#pragma once
// Small readers and releases shared by the object commands: a number word
// read as "%f" or "%d" reads (false, value unchanged, for no number), and
// the release of an owned mesh.
#include "mesh/object3d.h"
#include "scene/edit/edit_command.h"

namespace edit_words {

// A float word (ReadFloat): NaN and infinities read as no number, so that
// no command spreads them into positions, colours or factors.
inline bool Float(const char* word, float& v) { return ReadFloat(word, v); }

inline bool Int(const char* word, int& v) { return ReadInt(word, v); }

inline void Release(CObject3D*& o) {
  if (!o) return;
  o->Free();
  delete o;
  o = nullptr;
}

inline bool IsMarker(const CObject3D* o) { return o && o->Name[0] == 'T' && o->Name[1] == 'A' && o->Name[2] == 'G' && !o->Name[3]; }

}  // namespace edit_words
