#pragma once
// The music built-ins: the module player, the song list, rendering a piece
// of a module into a sound, sounds from raw samples, the current song's
// position and cells, and the beat following over the level meter.
#include <cstdint>

constexpr int SCRIPT_MUSICS = 8;

extern int32_t TAG_MODPLAYER;
extern int32_t MUSIC[SCRIPT_MUSICS];
// The frame time of the calls that found a beat; 0 at each script start.
extern float stats_sat;

// Binds the 31 music rows, and puts the song list into initSound and the
// player's stop into killSound and shutdown; the rows bound.
int MusicBuiltinsInstall();

// The beat following state that the tests read.
struct GoldSynchroState {
  int32_t base_seuil1, base_seuil2, seuil1, seuil2, left, right, value, average, avalue, avalue2, avalue2a, aleft,
      aright, decal, incdecal, decal2, incdecal2, beat, pos;
  float fade_cyl, ang, incang;
};
extern GoldSynchroState gold;
void ResetGoldSynchro();
// One step of the beat following over the level meter (goldSynchro).
void GoldSynchro();
