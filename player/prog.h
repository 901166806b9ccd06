#pragma once
// The player program: configuration, paths, start-up, the main loop with its
// scene-change and stop requests, and shutdown. The pieces are separate
// functions so that a program without a window (the headless runner) can
// drive the same start-up and frames.
#include <cstddef>

#include "foundation/conf_lines.h"

struct IMAGE_DATAS;

constexpr int PLAYER_CONF_LINE = qor::CONF_LINE;  // bytes per configuration line, end included

// The three lines of "data/player.conf".
struct PlayerConf {
  char scene[PLAYER_CONF_LINE];
  char data_folder[PLAYER_CONF_LINE];
  char display_mode[PLAYER_CONF_LINE];
};
extern PlayerConf PlayerConfig;

// Reads the three lines (qor::read_conf_lines, which the platform layer's
// display-mode reader shares), each cut at its first carriage return or line
// feed and otherwise kept as it stands. False when the file does not open, holds
// fewer than three lines or a line longer than the line buffer; `why`
// (optional) then says which line and what it should hold.
bool ReadPlayerConf(const char* path, PlayerConf& conf, char* why = nullptr, std::size_t why_cap = 0);
// The checks of lines that were read: an empty scene path or data folder,
// or a data folder that does not exist, give false and `why`; a display
// mode other than window, fullscreen and fullscreenlowres gives a `note`
// (a window opens, as for any other text) and true.
bool CheckPlayerConf(const PlayerConf& conf, char* why, std::size_t why_cap, char* note, std::size_t note_cap);
bool PlayerDisplayModeKnown(const char* mode);
// Reads and checks the file; each refusal or note goes to stderr naming
// the file by its absolute path and the line. False when the player
// cannot go on.
bool LoadPlayerConf(const char* path, PlayerConf& conf);
// The configuration PlayerStart reads when no scene was given: "data/player.conf"
// of the bundle unless a program names another file (the headless runner's
// --conf, which the tests use to play the demo whatever the user's file names).
extern const char* PlayerConfPath;
int LowResolutionFromMode(const char* mode);

// Path globals (1,024 bytes each).
extern char FILENAMEQOR[1024];
extern char EXEPATH[1024];
extern char ExecutablePath[1024];
extern char CommandLine[1024];
extern char qor_file_directory[1024];
// The folder of a scene path: the text before its last "/" when that slash
// is past the first character, else `fallback`. False when it does not fit.
bool SceneFolderOf(const char* scene_path, const char* fallback, char* out, std::size_t cap);
// Sets CommandLine, qor_file_directory, current_path and SceneFolderPrefix
// from a scene path and the data folder.
bool DerivePlayerPaths(const char* scene_path, const char* data_folder);

// Utilities.
void str_parse_slash(char* s);
int POWof2(int n);
void RESAMPLEIMG(IMAGE_DATAS* img);
int _CheckErrorsTexturesScene(void* scene, char* text);

// The load progress: the splash picture and a bar of `fraction`, presented.
void fnct_progress_loadqor(const char* text, float fraction);
// Called with each drawn progress picture before it is shown (the headless
// runner writes them out); null in the player.
extern void (*PlayerProgressDrawn)(float fraction);
extern int Startupsplash;

// Scene start state, used after every (re)load: ANIM on, clocks reset,
// physics environments cleared, added objects named "TAG" hidden.
void SceneStartBlock();
// The stop of the player (a 666 request, or a scene file that does not open).
void StopBlock();
// The F5 key: the next stencil-shadow variant, and every object casts shadows.
void F5Key();

// Binds the registry rows of every library the player links, in the
// order the player binds them (a later library's row of a name wins).
void PlayerBuiltinsInstall();
// Points the editor tools at the input snapshot and the system clipboard,
// and installs them in the scene's hooks (part of PlayerBuiltinsInstall).
void PlayerEditorToolsInstall();
// The frame, render-target, scene-camera and progress-bar rows
// (render_frame_builtins.cpp), and the frame start's reset of the surfaces
// setRenderTarget left.
int RenderFrameBuiltinsInstall();
void RenderTargetsForget();

// Start-up up to the main loop: configuration, engine initialisation, the
// configured scene loaded and its script started. False when the player
// must end at once (its reason already said on stderr).
bool PlayerStart();
// One turn of the main loop: the scene-change and stop requests, then a
// frame unless the user has asked to quit. False when the loop ends after
// this turn (a stop, or a quit asked for before the turn ended).
bool PlayerTurn();
// Shutdown after the loop, whichever way it ended: the script stopped
// (CLOSE run) unless a stop request already did, every engine thread
// joined, the sound devices closed.
void PlayerShutdown();
// The last presented frame, RGBA, top row first (malloc'd into img->data);
// false when there is no video surface.
bool PlayerReadFrame(IMAGE_DATAS* img);

// True when every pixel of an RGBA frame has the colour (r, g, b), alpha
// aside: a frame in which nothing was drawn over the clear colour. A frame
// without pixels counts as such.
bool FrameHoldsOnly(const IMAGE_DATAS& frame, unsigned char r, unsigned char g, unsigned char b);
// Without a display nobody sees the frames: the first presented frame of
// the scene is read back, and stderr says whether it shows anything
// ("QORPlayer: the first frame shows the scene") or holds only the clear
// colour ("QORPlayer: the first frame holds only the clear colour").
void CheckFirstFrame();

void GAMES_PROGRAMME_PRINCIPAL();
