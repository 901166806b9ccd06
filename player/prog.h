#pragma once
// The player program: configuration, main loop.

// The three lines of "data/player.conf".
struct PlayerConf {
  char scene[1024];
  char data_folder[1024];
  char display_mode[1024];
};
extern PlayerConf PlayerConfig;
// Reads the three lines (line ends removed); missing lines read empty.
// False when the file cannot be opened.
bool ReadPlayerConf(const char* path, PlayerConf& conf);

// Main loop runs while this stays 1.
extern int ANIMATION;
extern float TIME_DT;

void GAMES_PROGRAMME_PRINCIPAL();
// One frame: the render API's frame on the window, presented.
void Rendu();
// Creates the GL 4.5 context of the window (OpenWindowC made it) and the GPU
// back end on it; false, said on stderr, when either cannot be made (the
// player then runs without drawing).
bool OpenRendererC();
bool RendererOpenC();
