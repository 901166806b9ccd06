#pragma once
// Engine state and engine functions of the built-ins unit that other
// subsystems use directly: the random stream reset and random texture, the
// key-frame animation clock, the restart switch, the scene-change request,
// texture-number mapping and a few small helpers.
#include <cstdint>

// ---- random stream and random texture ----
constexpr int RANDOM_TEXTURE_SIZE = 256;
constexpr int RANDOM_TEXTURE_BYTES = RANDOM_TEXTURE_SIZE * RANDOM_TEXTURE_SIZE * 4;
constexpr int RANDOM_TEXTURE_NUMBER = 999;  // the texture that NOISE names
constexpr int PRIME1 = 41;                  // G is R shifted by 41 columns
constexpr int PRIME2 = 19;                  // and 19 rows, wrapping

// Texels RGBA, texel (x, y) at y * 256 + x; and the copy randomReset restores.
extern uint8_t ptr_rand[RANDOM_TEXTURE_BYTES];
extern uint8_t ptr_rand_backup[RANDOM_TEXTURE_BYTES];
// The published permutation of the improved-noise reference.
extern const int32_t perm[256];
// Set once getRealRandom has seeded its generator.
extern int32_t initrand;

// Puts the shared random position back to 0 (every script start, and every
// generator that must give the same output on each run).
void initrandom();
// Seeds the generator of getRealRandom, which otherwise takes the clock at
// its first draw.
void ScriptSeedRealRandom(unsigned seed);
// Builds the random texture from a 256 x 256 noise image of one byte per
// texel: R = noise, G rebuilt from R, B = A = 0; then saves the copy.
void random_texture_init(const uint8_t* noise);
// G of texel ((x + 41) mod 256, (y + 19) mod 256) = R of texel (x, y).
void random_texture_rebuild_green();

// ---- switches and requests ----
extern float ANIM_DT;                     // key-frame animation time step
extern int32_t RESTART_ENABLE;            // restart key combination allowed; 1
extern int32_t load_another_qor;          // scene-change request; 666 stops
extern int32_t VALUE_MEMORY_RECENT_ANDROID;  // answer of isRecentPlatform; 1
constexpr int32_t STOP_PLAYER_REQUEST = 666;
constexpr int32_t STOP_MODULE_REQUEST = 777;  // a running scene module is asked to stop

// ---- small engine functions ----
// 50038..50058 (SECONDARY1..21) -> -1..-21; other numbers unchanged.
int GetTextureNT(int number);
// Binds GetTextureNT(number) through the render hook.
void SetTextureQuad(int number);
// Gives up the processor once.
void TARNWICKYIELD();
// Size in bytes of the file at path; -1 when it cannot be opened.
long fsize(const char* path);

// Clears the once-per-name log of staged built-ins (tests).
void staged_log_reset();

// The GPU benchmark load that the player's hook draws.
constexpr int GFLOPS_RUNS = 4;
constexpr int GFLOPS_QUADS = 16;
constexpr int GFLOPS_MIXED_DRAWS = 1024;
constexpr int GFLOPS_TAIL_DRAWS = 480;
constexpr unsigned GFLOPS_EFFECT_PATTERN = 0xA8D2;
constexpr float GFLOPS_LOAD = 8091.0f;  // score = load / milliseconds
// The score of one run of t milliseconds, held in 0..INT32_MAX (a run the
// timer reads as 0 ms scores the most).
int32_t gflops_score(float ms);
// The effect texts of the GPU benchmark: 0 the first effect, 1 the second.
const char* gflops_effect_text(int which);

// ---- player switches (setParam 1 to 8) ----
extern int32_t TAG_ANIM_DRAWENV;        // 1: draw the environment background
extern int32_t TAG_ANIM_CAMERA;         // 1: the key-frame camera drives the view
extern int32_t TAG_ANIM_SHOWINFOS;
extern int32_t TAG_ANIM_SHOWGRID;       // draw the grid while the scene runs
extern int32_t TAG_ANIM_EXECUTESCRIPT;  // 0 stops the per-frame and closing calls
extern int32_t TAG_ANIM_SINGLE;         // 1: passing the last key stops the scene
extern int32_t TAG_ANIM_LIGHTS;
extern int32_t TAG_ANIM_OBJINFOS;

// ---- sorts of keys with their indices ----
// The first nb keys of V from the largest to the smallest (QuickSortIV) or
// the reverse (QuickSortIVm); I follows every move of V.
void QuickSortIV(float* V, int32_t* I, int32_t nb);
void QuickSortIVm(float* V, int32_t* I, int32_t nb);
