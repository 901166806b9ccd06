#pragma once
// The second batch of visual-effect and scene-level built-ins, a unit each:
// quickballs, sprites, fire and ribbons, clouds and grass with the lattice
// generator, field grids, probes, object heights and planes, and the
// scene-level rows. ScriptBuiltinsInstall binds their rows.
void QuickballBuiltinsInstall();
void SpriteBuiltinsInstall();
void RibbonBuiltinsInstall();
void CloudGrassBuiltinsInstall();
void FieldGridBuiltinsInstall();
void ProbeBuiltinsInstall();
void ObjectHeightBuiltinsInstall();
void SceneLevelBuiltinsInstall();

// Destroys the held scene backup (scene_level.cpp).
void SceneBackupClean();
