#include "scene/acting_scene.h"

#include "scene/classQOR.h"

namespace builtins {

QOR* ActingScene() { return ActualScene; }

QOR& ActiveScene() { return ActualScene ? *ActualScene : Scene; }

}  // namespace builtins
