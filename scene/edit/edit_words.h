#pragma once
// Small readers and releases shared by the object commands: a number word
// read as "%f" or "%d" reads (false, value unchanged, for no number), and
// the release of an owned mesh.
#include <cmath>
#include <cstdio>

#include "mesh/object3d.h"
#include "scene/edit/edit_command.h"

namespace edit_words {

// A float word; NaN and infinities are refused like a missing number, so
// that no command spreads them into positions, colours or factors.
inline bool Float(const char* word, float& v) {
  float r = 0;
  if (std::sscanf(word, "%f", &r) != 1 || !std::isfinite(r)) return false;
  v = r;
  return true;
}

inline bool Int(const char* word, int& v) { return ReadInt(word, v); }

inline void Release(CObject3D*& o) {
  if (!o) return;
  o->Free();
  delete o;
  o = nullptr;
}

inline bool IsMarker(const CObject3D* o) { return o && o->Name[0] == 'T' && o->Name[1] == 'A' && o->Name[2] == 'G' && !o->Name[3]; }

}  // namespace edit_words
