#pragma once
// Rows that set one field of the current scene's frame record from their
// first argument. Without a current scene they answer FAILED and change
// nothing.
#include <cmath>
#include <cstdint>

#include "scene/builtins/object_lookup.h"
#include "scene/classQOR.h"
#include "scene/draw/draw_frame.h"
#include "script/runtime/builtin_kit.h"

namespace frame_rows {

// How an int argument turns a switch on.
enum class On { WhenOne, WhenNotZero, WhenZero };

template <auto Field, On when>
int32_t Switch(Variable* v) {
  if (!builtins::ActingScene()) return builtins::FAILED;
  const int32_t x = v[0].value_int;
  DrawFrameOf(*builtins::ActingScene()).*Field = when == On::WhenOne       ? x == 1
                                                 : when == On::WhenNotZero ? x != 0
                                                                           : x == 0;
  return builtins::DONE;
}

// A float field: an argument that is not a finite number is refused.
template <float QORDrawFrame::*Field>
int32_t FiniteFloat(Variable* v) {
  if (!builtins::ActingScene() || !std::isfinite(v[0].value_float)) return builtins::FAILED;
  DrawFrameOf(*builtins::ActingScene()).*Field = v[0].value_float;
  return builtins::DONE;
}

}  // namespace frame_rows
