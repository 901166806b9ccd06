#pragma once
// The player fills the hooks through which the script runtime, the scene
// and the GUI reach the platform layer and the render API.

// Sets every entry of engine_hooks, the windowing host's module test, the
// clone files' bone-tree count and the lighting presets' sun key.
void InstallRuntimeHooks();
