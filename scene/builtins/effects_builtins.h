#pragma once
// The visual-effect built-ins of this library: particle systems
// (particles.cpp), texture pixels (texture_pixels.cpp) and thunderbolts
// (bolts.cpp). ScriptBuiltinsInstall binds their rows.
void ParticleBuiltinsInstall();
void TexturePixelBuiltinsInstall();
void BoltBuiltinsInstall();
