#pragma once
// The scene the script rows act on: ActualScene, the primary scene unless a
// secondary-scene row switched to another. Every row library (the built-in
// rows and the shape, physics and other rows above or beside them) reads it
// only through these two, so they sit with the scene core that owns
// ActualScene, below all of them. ActingScene is null when no scene acts
// (the rows that then refuse ask it); ActiveScene falls back on the primary
// scene.
class QOR;

namespace builtins {

QOR* ActingScene();
QOR& ActiveScene();

}  // namespace builtins
