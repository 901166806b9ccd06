#pragma once
// The built-ins of secondary scenes, bound to their registry rows at start
// by ScriptBuiltinsInstall.

// The table, loads, classes, background loads, runs and calls (secondary.cpp).
void SecondaryBuiltinsInstall();
// Clones, base placement, the value stacks, drawing flags and drawing
// (secondary_clones.cpp).
void SecondaryClonesInstall();
