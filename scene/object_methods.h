#pragma once
// Script methods of objects and clones: a user function of the scene's
// script attached to a world object, an added object or a clone, called
// once after each LOOP of a secondary scene with the object's number and
// copies of its position and rotation.
#include <cstdint>

class QOR;
struct Fonction;

// Which kind of call runs, for "objectTypeMethod".
enum MethodCallKind {
  METHOD_ADDED = 1,
  METHOD_WORLD = -1,
  METHOD_CLONE = 666,
  METHOD_WORLD_FOR_CLONE = -2,
  METHOD_ADDED_FOR_CLONE = 2,
};
extern int32_t tag_clone_or_added;

// The switch value that calls the methods of hidden objects too.
constexpr int32_t METHODS_ALL_OBJECTS = 258;

// Clears both method tables and the four object switches of the scene,
// and the clone methods and their switch of the current scene.
void ResetAddedMethods(QOR* scene);
// Runs the methods of one scene (while it is the current scene).
void ProcessAddedMethods(QOR* scene);
// Whether f can be a method: it takes at most 16 parameters.
bool MethodFits(const Fonction* f);
