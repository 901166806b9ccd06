#pragma once
// Binds setEnvironmentImage, setDayNight and setTimeMachine
// (scene_level_builtins.cpp).
void SceneLevelPlayerBuiltinsInstall();
