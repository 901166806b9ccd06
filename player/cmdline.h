#pragma once
// The player's command line:
//   QORPlayer [SCENE.qor] [--headless] [--frames N] [--screenshot FILE] [--seed N] [--video-cache MB] [--help] [--version]
// Without a scene the configuration "data/player.conf" names it. Headless,
// the player draws on SDL's offscreen driver with a fixed frame time of a
// sixtieth of a second, a fixed seed and its clocks read from the frame
// count, so frame N is the same on every run.
#include <string>

struct PlayerOptions {
  std::string scene;       // absolute; empty: the configuration's
  bool headless = false;
  int frames = 0;          // frames to draw before the player ends; 0: until it is stopped
  std::string screenshot;  // absolute; the last frame drawn is written there as PNG
  bool seeded = false;
  unsigned seed = 0;
  int video_cache_mb = 0;  // the video frame cache's bound; 0: its default (256 MiB)
  bool help = false;
  bool version = false;  // print the version and the commit of the build, then end
};
extern PlayerOptions PlayerCommandLine;

extern const char PLAYER_USAGE[];
// Reads the arguments (argv[0] aside), making paths absolute against
// `cwd`. False, with `why`, for an unknown option, a missing or bad value
// or a second scene.
bool ParsePlayerOptions(int argc, const char* const* argv, const char* cwd, PlayerOptions& out, std::string& why);

// The scene file can be read and the screenshot written, checked before
// the player opens its window: false with `why` ("cannot read PATH:
// REASON", "cannot write PATH: REASON").
bool CheckPlayerFiles(const PlayerOptions& options, std::string& why);

// The exit status of a headless run once the scene script is known:
// 3 when the scene's script did not compile, 4 after a run-time fault of
// the script (a stop by the statement budget or the watchdog among them),
// else 0.
int HeadlessScriptStatus();
