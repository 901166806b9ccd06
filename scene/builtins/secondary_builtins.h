#pragma once
// The built-ins of secondary scenes, bound to their registry rows at start
// by ScriptBuiltinsInstall.

// The table, loads, classes, background loads, runs and calls (secondary.cpp).
void SecondaryBuiltinsInstall();
// Clones, base placement, the value stacks, drawing flags and drawing
// (secondary_clones.cpp).
void SecondaryClonesInstall();
// The virtual objects of the acting scene, the on-screen pad's switches,
// the scene's colours and the section-1 variables of the animation and the
// primary scene (scene_manager.cpp).
void SceneManagerBuiltinsInstall();
