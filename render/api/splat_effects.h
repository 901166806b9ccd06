#pragma once
// The effect texts of the splat clouds of the preview: Gaussian splats
// (added objects of kind 88: "Tex", "Noise", "Color", "Ambient", "WORLD",
// "VIEWPROJ", "VIEW") and noisy disc splats (kind 99: "Tex", "Noise",
// "WORLD", "VIEWPROJ"), each for buffers of positions, normals, colours and
// two texture-coordinate sets.
extern const char* const shader_gaussiansplats;
extern const char* const shader_splats;
