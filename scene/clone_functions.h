#pragma once
// The script functions a clone holds (QORClone::functions), by slot:
// shader, shadowed shader, pre-shader, shadow-map pre-shader, particle
// generation, method.
enum QORCloneFunction {
  CLONE_FN_SHADER,
  CLONE_FN_SHADER_SHADOW,
  CLONE_FN_PRESHADER,
  CLONE_FN_PRESHADER_SHADOW,
  CLONE_FN_GENERATE,
  CLONE_FN_METHOD
};
