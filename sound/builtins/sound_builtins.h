#pragma once
// The sound built-ins of the registry, bound at start, and the file lookup
// that they and the music built-ins share.
#include <cstdint>
#include <vector>

// 1 while a script's Ogg music runs (loadOGG to stopOGG or killSound).
extern int32_t PLAY_OGG;
// The tracker player's part of initSound and of killSound or shutdown
// (empty the song list; stop its thread); null until it is installed.
extern void (*sound_start_music)();
extern void (*sound_stop_music)();

// A sound file that a script names: the current scene's embedded file of
// that name first (data and size, owned by the scene), else the disk file
// below the scene folder (path), only when it opens.
struct SoundFile {
  const uint8_t* data = nullptr;
  int32_t size = 0;
  char path[4096] = {};
};
bool FindSoundFile(const char* name, SoundFile* f);
// The same, the file's bytes copied into bytes.
bool ReadSoundFile(const char* name, std::vector<uint8_t>* bytes, SoundFile* f);

// Binds the sound built-ins to their registry rows and the scene script's
// start, frame and stop to the positioned sounds; the rows bound.
int SoundBuiltinsInstall();
// At the player's end: the music stops, then the device closes.
void SoundShutdown();
